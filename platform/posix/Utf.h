// UTF-8 <-> UTF-16 for the POSIX backend, which speaks UTF-8 to the system
// and UTF-16 to the code above it. An invalid or incomplete sequence (or an
// unpaired surrogate) ends the conversion: the rest is dropped.
#pragma once

#include <string>
#include <string_view>

namespace tsp::posix {

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

}  // namespace tsp::posix
