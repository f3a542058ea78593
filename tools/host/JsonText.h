// The pieces of JSON text the host's dumps are written from.
#pragma once

#include <string>

#include "HostTypes.h"

namespace host {

// `text` as a JSON string: quotes around it; the quote, the backslash, line
// feed and tab as their short escapes, other control characters as \u00XX.
// Other bytes pass as they are (the host's texts are UTF-8).
std::string JsonString(const std::string& text);

std::string JsonBool(bool value);

// The members "result" (the code as a number) and "code" (as CodeText
// writes it) of an object that records a host code.
std::string ResultMembers(HostErr result);

}  // namespace host
