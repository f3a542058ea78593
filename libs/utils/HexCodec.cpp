#include "utils/HexCodec.h"

#include <array>

namespace tsu {

namespace {

// The low 8 bits of each unit's digit value, for every 16-bit unit.
struct DigitTable {
  std::array<std::uint8_t, 65536> value;
  DigitTable() {
    for (std::uint32_t u = 0; u < 65536; ++u) {
      std::uint32_t v;
      if (u >= '0' && u <= '9') {
        v = u - '0';
      } else {
        std::uint32_t upper = (u >= 'a' && u <= 'z') ? u - 32 : u;
        v = upper - 55;  // wraps below "7"; only the low 8 bits count
      }
      value[u] = static_cast<std::uint8_t>(v);
    }
  }
};

const DigitTable& Digits() {
  static const DigitTable table;
  return table;
}

}  // namespace

std::string EncodeUtf16Hex(const void* bytes, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  std::string out(size * 4, '\0');
  char* p = out.data();
  for (std::size_t i = 0; i < size; ++i) {
    p[0] = kHex[in[i] >> 4];
    p[2] = kHex[in[i] & 15];
    p += 4;
  }
  return out;
}

void DecodeUtf16Hex(const void* data, std::size_t byteLength, std::vector<std::uint8_t>& out) {
  const std::size_t count = byteLength / 4;
  out.resize(count);
  if (count == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(data);
  const std::uint8_t* table = Digits().value.data();
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < count; ++i, in += 4) {
    std::uint32_t first = in[0] | (std::uint32_t{in[1]} << 8);
    std::uint32_t second = in[2] | (std::uint32_t{in[3]} << 8);
    o[i] = static_cast<std::uint8_t>((table[first] << 4) + table[second]);
  }
}

std::vector<std::uint8_t> DecodeUtf16Hex(const void* data, std::size_t byteLength) {
  std::vector<std::uint8_t> out;
  DecodeUtf16Hex(data, byteLength, out);
  return out;
}

}  // namespace tsu
