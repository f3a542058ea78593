/*
 * Builds the small JSON fragments the state dump is assembled from: escaped strings, the words
 * true and false, and the pair of members that records a host result code.
 */
#include "JsonText.h"

#include <cstdio>

#include "HostState.h"

namespace host {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonBool(bool value) { return value ? "true" : "false"; }

std::string ResultMembers(HostErr result) {
  return "\"result\": " + std::to_string(result) + ", \"code\": " + JsonString(CodeText(result));
}

}  // namespace host
