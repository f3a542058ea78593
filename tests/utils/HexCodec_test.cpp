// The UTF-16 hex codec of window payloads.
#include "utils/HexCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// UTF-16LE bytes of the units.
std::string Units(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::vector<std::uint8_t> Decode(const std::string& bytes, std::size_t length) {
  return tsu::DecodeUtf16Hex(bytes.data(), length);
}

TEST(HexCodec, DecodesPairsAndIgnoresWhatDoesNotFormOne) {
  struct Case {
    std::u16string text;
    std::size_t length;  // bytes given
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {u"4A6f", 8, {0x4A, 0x6F}},  // either letter case
      {u"4A6f", 6, {0x4A}},        // three units: the third is ignored
      {u"4A6f", 7, {0x4A}},        // an odd byte length rounds down
      {u"", 0, {}},                // empty payload
      {u"00FFff10", 16, {0x00, 0xFF, 0xFF, 0x10}},
      // Other units count their code (upper-cased for a-z only) minus 55,
      // and only the low 8 bits of first * 16 + second are kept.
      {u"GZ", 4, {static_cast<std::uint8_t>((('G' - 55) * 16 + ('Z' - 55)) & 0xFF)}},
      {u"gz", 4, {static_cast<std::uint8_t>((('G' - 55) * 16 + ('Z' - 55)) & 0xFF)}},
      {u" 0", 4, {static_cast<std::uint8_t>(((' ' - 55) * 16 + 0) & 0xFF)}},
      // A unit above ASCII is not upper-cased ("\u00e9" stays 0xE9).
      {u"\u00e91", 4, {static_cast<std::uint8_t>(((0xE9 - 55) * 16 + 1) & 0xFF)}},
      {u"\u12341", 4, {static_cast<std::uint8_t>(((0x1234 - 55) * 16 + 1) & 0xFF)}},
  };
  for (const Case& c : cases) {
    std::string bytes = Units(c.text);
    EXPECT_EQ(Decode(bytes, c.length), c.want) << c.length;
  }
}

// Well-formed digits are decoded many at a time, anything else unit by unit:
// generated texts (runs of digits of both cases, with units of every other
// kind at random places, and trailing bytes) decode as the rule says.
TEST(HexCodec, EveryTextDecodesByTheRule) {
  auto rule = [](std::uint32_t u) {
    if (u >= '0' && u <= '9') return u - '0';
    return ((u >= 'a' && u <= 'z') ? u - 32 : u) - 55;
  };
  const std::u16string digits = u"0123456789ABCDEFabcdef";
  using namespace std::string_literals;
  const std::u16string others = u"/:@G`gz \u0000\u007F\u0080\u00FF\u0100\u0130\u0141\u8030\uFFFF"s;
  std::mt19937 random(7);
  for (int n = 0; n < 3000; ++n) {
    const std::size_t units = random() % 90;
    const bool clean = n % 3 == 0;
    std::u16string text;
    for (std::size_t k = 0; k < units; ++k) {
      if (clean || random() % 16 != 0) {
        text += digits[random() % digits.size()];
      } else {
        text += random() % 2 ? others[random() % others.size()] : static_cast<char16_t>(random());
      }
    }
    // Trailing bytes that complete no pair: up to three after an even
    // number of units, one after an odd number.
    const std::string bytes = Units(text) + std::string(random() % (units % 2 ? 2 : 4), '7');
    std::vector<std::uint8_t> want;
    for (std::size_t k = 0; k + 1 < units; k += 2)
      want.push_back(static_cast<std::uint8_t>(rule(text[k]) * 16 + rule(text[k + 1])));
    EXPECT_EQ(Decode(bytes, bytes.size()), want) << n;
  }
}

TEST(HexCodec, EncodesUpperCaseDigitsThatDecodeBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string encoded = tsu::EncodeUtf16Hex(all.data(), all.size());
  ASSERT_EQ(encoded.size(), all.size() * 4);
  EXPECT_EQ(encoded.substr(4 * 0xAB, 4), Units(u"AB"));
  std::vector<std::uint8_t> back = Decode(encoded, encoded.size());
  EXPECT_EQ(std::string(back.begin(), back.end()), all);
  EXPECT_EQ(tsu::EncodeUtf16Hex(nullptr, 0), "");
}

}  // namespace
