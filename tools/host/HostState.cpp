/*
 * Holds the one host state and gives the text for lifecycle states and result codes. ParseCode
 * reads a code as four characters or as a number; CodeText writes four printable characters back
 * as text and any other code in decimal.
 */
#include "HostState.h"

#include <cstdlib>

namespace host {

HostState& TheHost() {
  static HostState state;
  return state;
}

namespace {

struct LifecycleTexts {
  const char* name;
  const char* place;
};

LifecycleTexts TextsOf(Lifecycle lifecycle) {
  switch (lifecycle) {
    case Lifecycle::kLoaded:
      return {"loaded", "before Startup"};
    case Lifecycle::kStarted:
      return {"started", "while started"};
    case Lifecycle::kUnloaded:
      return {"unloaded", "while unloaded"};
    case Lifecycle::kShutDown:
      return {"shut down", "after Shutdown"};
  }
  // Reached only for a value outside the enum; both texts are then empty.
  return {"", ""};
}

}  // namespace

const char* LifecycleName(Lifecycle lifecycle) { return TextsOf(lifecycle).name; }

const char* LifecyclePlace(Lifecycle lifecycle) { return TextsOf(lifecycle).place; }

bool ParseCode(const std::string& text, HostErr& code) {
  // A four-character text that starts with neither a digit nor a minus is packed as a code; "1234"
  // is read as a number.
  if (text.size() == 4 && !(text[0] >= '0' && text[0] <= '9') && text[0] != '-') {
    code = HOST_FOURCC(text[0], text[1], text[2], text[3]);
    return true;
  }
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 takes decimal, 0x-hex and leading-zero octal.
  long long v = std::strtoll(text.c_str(), &end, 0);
  // Both signed and unsigned 32-bit ranges are accepted: -1 and 0xFFFFFFFF give the same code.
  if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  code = static_cast<HostErr>(static_cast<std::uint32_t>(v));
  return true;
}

std::string CodeText(std::int32_t code) {
  auto u = static_cast<std::uint32_t>(code);
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((u >> shift) & 0xFF);
    // One unprintable byte makes the whole code decimal, so code 0 prints as "0".
    if (c < 0x20 || c > 0x7E) return std::to_string(code);
    s += c;
  }
  return s;
}

}  // namespace host
