// The UTF-16 hex codec of window payloads.
#include "utils/HexCodec.h"

#include <gtest/gtest.h>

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
