// Feeds arbitrary bytes to the UTF-16 hex decoder of window payloads and
// checks every byte it gives against the decoding rule, unit by unit: the
// decoder takes runs of well-formed digits many at a time, which must agree.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "utils/HexCodec.h"

namespace {

// A unit's digit value by the rule: decimal digits count their value, any
// other unit its code, upper-cased for "a"-"z" only, minus 55.
std::uint32_t Digit(std::uint32_t unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  return ((unit >= 'a' && unit <= 'z') ? unit - 32 : unit) - 55;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = tsu::DecodeUtf16Hex(data, size);
  if (bytes.size() != size / 4) std::abort();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t* at = data + 4 * i;
    const std::uint32_t first = at[0] | std::uint32_t{at[1]} << 8;
    const std::uint32_t second = at[2] | std::uint32_t{at[3]} << 8;
    if (bytes[i] != static_cast<std::uint8_t>(Digit(first) * 16 + Digit(second))) std::abort();
  }
  return 0;
}
