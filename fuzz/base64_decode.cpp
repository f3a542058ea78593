// Feeds arbitrary text to the strict base64 decoder: it either throws
// std::invalid_argument or returns bytes that encode back to the same text.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "utils/Geometry2D.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto bytes = tsu::Base64Decode(text);
    if (tsu::Base64Encode(bytes.data(), bytes.size()) != text) std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
