// Property: any byte string read as a ".strings" table either reads or fails
// with the parse error "unexpected element in stream at line N"; anything else
// is a finding. Entries read before an error are kept, and reading the table
// written back from them (keys and values quoted, with escapes) gives the
// same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "utils/ustring_load.h"

namespace {

// A quoted string the reader gives back unchanged: quote and backslash
// escaped, line ends and tabs as escapes. CR has no escape of its own ("\r"
// reads as a line feed) and is left out of the comparison.
std::string Quote(const ustring& text) {
  std::string out = "\"";
  for (char c : text) {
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
        out += c;
    }
  }
  return out + "\"";
}

bool Writable(const ustring& text) {
  for (char c : text) {
    if (c == '\r' || c == '\b' || c == '\f' || c == 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  tsu::StringTable table;
  try {
    tsu::ReadStringTable(in, table);
  } catch (const std::runtime_error& e) {
    static const char kError[] = "unexpected element in stream at line ";
    if (std::strncmp(e.what(), kError, sizeof kError - 1) != 0) std::abort();
  }
  std::string written;
  tsu::StringTable expected;
  for (const auto& [key, value] : table) {
    // The reader never makes an empty key from a word; a quoted one may be empty.
    if (!Writable(key) || !Writable(value)) continue;
    written += Quote(key) + " = " + Quote(value) + ";\n";
    expected[key] = value;
  }
  std::istringstream again(written);
  tsu::StringTable reread;
  tsu::ReadStringTable(again, reread);
  if (reread != expected) std::abort();
  return 0;
}
