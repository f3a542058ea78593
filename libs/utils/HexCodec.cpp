#include "utils/HexCodec.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The eight bytes of sixteen units when every unit is "0"-"9", "A"-"F" or
// "a"-"f" (what an encoder sends), computed sixteen units at once; false,
// with nothing written, when any unit is something else.
bool DecodeEightDigitPairs(const std::uint8_t* in, std::uint8_t* out) {
  auto below = [](__m128i v, char bound) {  // unsigned v < bound, per byte
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    return _mm_cmplt_epi8(_mm_xor_si128(v, flip), _mm_xor_si128(_mm_set1_epi8(bound), flip));
  };
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  // One byte per unit; a unit above 255 becomes 255, which is no digit.
  const __m128i units = _mm_packus_epi16(low, high);
  const __m128i digit = _mm_sub_epi8(units, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(units, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isDigit = below(digit, 10);
  const __m128i isLetter = below(letter, 6);
  if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) return false;
  const __m128i value =
      _mm_or_si128(_mm_and_si128(isDigit, digit),
                   _mm_andnot_si128(isDigit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  // Each 16-bit lane holds a pair, the high digit in its low byte.
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0xFF)), 4),
                                     _mm_srli_epi16(value, 8));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
  return true;
}
#endif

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
  // The byte of the two units at `at`, through the table.
  auto pair = [table](const std::uint8_t* at) {
    const std::uint32_t first = at[0] | (std::uint32_t{at[1]} << 8);
    const std::uint32_t second = at[2] | (std::uint32_t{at[3]} << 8);
    return static_cast<std::uint8_t>((table[first] << 4) + table[second]);
  };
  std::uint8_t* o = out.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Runs of well-formed digits, eight bytes at a time; eight bytes with any
  // other unit among them go through the table.
  for (; i + 8 <= count; i += 8, in += 32) {
    if (DecodeEightDigitPairs(in, o + i)) continue;
    for (std::size_t j = 0; j < 8; ++j) o[i + j] = pair(in + 4 * j);
  }
#endif
  for (; i < count; ++i, in += 4) o[i] = pair(in);
}

std::vector<std::uint8_t> DecodeUtf16Hex(const void* data, std::size_t byteLength) {
  std::vector<std::uint8_t> out;
  DecodeUtf16Hex(data, byteLength, out);
  return out;
}

}  // namespace tsu
