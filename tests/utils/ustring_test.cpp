#include "utils/ustring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace {

// Whether the text lies inside the object: no block of its own.
bool Inline(const ustring& s) {
  const auto* text = s.data();
  const auto* object = reinterpret_cast<const char*>(&s);
  return text >= object && text < object + sizeof s;
}

TEST(UstringTest, TwentyTwoBytesStayInlineAndTwentyThreeAllocate) {
  ustring s("abcdefghijklmnopqrstuv");  // 22 bytes
  ustring copy(s);
  EXPECT_TRUE(Inline(s));
  EXPECT_TRUE(Inline(copy));
  EXPECT_EQ(s.size(), 22u);
  EXPECT_EQ(s.capacity(), 22u);
  s.push_back('w');  // 23: a block of its own
  EXPECT_FALSE(Inline(s));
  EXPECT_STREQ(s.c_str(), "abcdefghijklmnopqrstuvw");
  ustring longCopy(s);
  EXPECT_FALSE(Inline(longCopy));
  EXPECT_NE(longCopy.data(), s.data());
  ustring moved(std::move(longCopy));  // the block changes hands
  EXPECT_EQ(std::string_view(moved), "abcdefghijklmnopqrstuvw");
  EXPECT_TRUE(longCopy.empty());
}

// Short texts are copied in overlapping word moves: every length, from a
// block of exactly that size (the sanitizer lane sees a read past it). Each
// byte differs from the others and from the byte at its place in the text
// of the length before, which the object may be built over.
TEST(UstringTest, TextsOfEveryLengthCopyExactly) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string expected;
    for (std::size_t i = 0; i < n; ++i)
      expected.push_back(static_cast<char>('0' + (i + 3 * n) % 64));
    auto block = std::make_unique<char[]>(n);
    std::copy(expected.begin(), expected.end(), block.get());
    ustring s(block.get(), n);
    EXPECT_EQ(std::string_view(s), expected) << n;
    EXPECT_EQ(s.c_str()[n], '\0') << n;
  }
}

TEST(UstringTest, CopiesAreIndependentAcrossTheInlineBoundary) {
  for (std::size_t n : {0u, 1u, 21u, 22u, 23u, 100u}) {
    ustring a(n, 'x');
    ustring b(a);
    b.append("y");
    a = b;
    b[0] = 'z';
    EXPECT_EQ(a.size(), n + 1);
    EXPECT_EQ(a[0], n ? 'x' : 'y');
    EXPECT_EQ(a.c_str()[a.size()], '\0');
    ustring moved(std::move(b));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(moved[0], 'z');
  }
}

TEST(UstringTest, EditsMatchTheStandardString) {
  // Each step is applied to both and the results compared, across sizes
  // that cross the inline limit.
  ustring u("Hello");
  std::string s("Hello");
  auto same = [&] {
    ASSERT_EQ(std::string_view(u), s);
    ASSERT_EQ(u.c_str()[u.size()], '\0');
  };
  u.append(", world"), s.append(", world"), same();
  u.insert(5, " there"), s.insert(5, " there"), same();
  u.insert(0, 3, '>'), s.insert(0, 3, '>'), same();
  u.replace(3, 5, "Bye"), s.replace(3, 5, "Bye"), same();
  u.erase(2, 1), s.erase(2, 1), same();
  u.resize(40, '!'), s.resize(40, '!'), same();
  u.resize(4), s.resize(4), same();
  u.append(u), s.append(s), same();                // appending itself
  u.replace(0, 2, u), s.replace(0, 2, s), same();  // replacing with itself
  u.assign(u.c_str() + 2), s.assign(s.c_str() + 2), same();
  u.append(30, '-'), s.append(30, '-'), same();
  u.insert(u.size(), "end"), s.insert(s.size(), "end"), same();
  u.erase(10), s.erase(10), same();
  u.pop_back(), s.pop_back(), same();
  u.clear(), s.clear(), same();
}

TEST(UstringTest, Searching) {
  ustring s("a,b;c,d");
  EXPECT_EQ(s.find(','), 1u);
  EXPECT_EQ(s.find(',', 2), 5u);
  EXPECT_EQ(s.find("c,"), 4u);
  EXPECT_EQ(s.rfind(','), 5u);
  EXPECT_EQ(s.rfind(',', 4), 1u);
  EXPECT_EQ(s.find_first_of(";,", 2), 3u);
  EXPECT_EQ(s.find_last_of(";,"), 5u);
  EXPECT_EQ(s.find_first_not_of("a,"), 2u);
  EXPECT_EQ(s.find_last_not_of("d"), 5u);
  EXPECT_EQ(s.find("x"), ustring::npos);
  EXPECT_EQ(ustring::npos, static_cast<std::size_t>(-1));
  EXPECT_EQ(s.substr(2, 3), "b;c");
  EXPECT_EQ(s.substr(4), "c,d");
  EXPECT_EQ(ustring(s, 5, 100), ",d");  // the count is cut to what is there
}

TEST(UstringTest, ComparisonIsBytewiseUnsigned) {
  EXPECT_LT(ustring("abc"), ustring("abd"));
  EXPECT_LT(ustring("ab"), ustring("abc"));      // a prefix sorts first
  EXPECT_LT(ustring("z"), ustring("\xC3\xA4"));  // 0xC3 is above 'z'
  EXPECT_GT(ustring("\x80"), ustring("\x7F"));
  EXPECT_EQ(ustring("abc").compare("abc"), 0);
  EXPECT_TRUE(ustring("abc") == "abc");
  EXPECT_FALSE(ustring("abc") == "ab");
  EXPECT_EQ(ustring(std::string("a\0b", 3)).size(), 3u);
  std::unordered_set<ustring> set{ustring("x"), ustring("y")};
  EXPECT_EQ(set.count(ustring("x")), 1u);
}

TEST(UstringTest, PositionAndSizeErrors) {
  ustring s("abc");
  auto expectOutOfRange = [](auto&& f) {
    try {
      f();
      FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "ustring");
    }
  };
  expectOutOfRange([&] { (void)s.at(3); });
  expectOutOfRange([&] { s.erase(4); });
  expectOutOfRange([&] { s.insert(4, "x"); });
  expectOutOfRange([&] { s.replace(4, 1, "x"); });
  expectOutOfRange([&] { (void)s.substr(4); });
  EXPECT_EQ(s.substr(3), "");  // the end itself is a valid position
  try {
    s.reserve(ustring::max_size() + 1);
    FAIL() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "ustring");
  }
}

TEST(UstringTest, Utf16RoundTrip) {
  // "Größe €" and a character outside the BMP (U+1F600).
  ustring text(
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80");
  std::u16string wide = text.to_utf16();
  EXPECT_EQ(wide, u"Größe € \U0001F600");
  EXPECT_EQ(ustring(wide), text);
}

TEST(UstringTest, Utf16ConversionStopsAtBrokenInput) {
  EXPECT_EQ(ustring(std::u16string_view(u"ab\xD800"
                                        "cd",
                                        5)),
            "ab");  // unpaired high
  const char16_t lowFirst[] = {u'x', 0xDC00, u'y', 0};
  EXPECT_EQ(ustring(lowFirst), "x");
  EXPECT_EQ(ustring("ab\xC3").to_utf16(), u"ab");  // incomplete
  EXPECT_EQ(ustring("a\xFF"
                    "b")
                .to_utf16(),
            u"a");                                       // invalid lead byte
  EXPECT_EQ(ustring("a\xC0\x80").to_utf16(), u"a");      // overlong
  EXPECT_EQ(ustring("a\xED\xA0\x80").to_utf16(), u"a");  // encoded surrogate
}

TEST(UstringTest, NumberConversions) {
  struct Case {
    const char* text;
    int asInt;
    double asDouble;
  } cases[] = {
      {"42", 42, 42},
      {"  -17xyz", -17, -17},
      {"+5", 5, 5},
      {"3.75", 3, 3.75},
      {"abc", 0, 0},
      {"", 0, 0},
      {"1e3", 1, 1000},
      {"99999999999", 2147483647, 99999999999.0},
      {"-99999999999", -2147483647 - 1, -99999999999.0},
      {"\t-0.5", 0, -0.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ustring(c.text).to_int(), c.asInt) << c.text;
    EXPECT_DOUBLE_EQ(ustring(c.text).to_double(), c.asDouble) << c.text;
  }
}

TEST(UstringTest, Format) {
  EXPECT_EQ(ustring::format("%d-%s", 7, "x"), "7-x");
  // long is 32 bits on Windows: 64-bit values take "ll".
  EXPECT_EQ(
      ustring::format("%hd|%ld|%lld|%5d|%-3d|", short(-2), -2147483647L, 123456789012LL, 42, 1),
      "-2|-2147483647|123456789012|   42|1  |");
  EXPECT_EQ(ustring::format("%.*f", 2, 3.14159), "3.14");
  const char* null = nullptr;
  EXPECT_EQ(ustring::format("[%s]", null), "[(null)]");
  ustring longText = ustring::format("%0300d", 1);  // beyond the internal first try
  EXPECT_EQ(longText.size(), 300u);
  EXPECT_EQ(longText.back(), '1');
}

TEST(UstringTest, ArgReplacesTheLowestPlaceholder) {
  EXPECT_EQ(ustring("%2 then %1").arg("one"), "%2 then one");
  EXPECT_EQ(ustring("%2 then %1").arg("one").arg("two"), "two then one");
  EXPECT_EQ(ustring("no placeholder").arg(5), "no placeholder");
  EXPECT_EQ(ustring("%1 and %1").arg("x"), "%1 and x");  // the last occurrence
  EXPECT_EQ(ustring("100%").arg(1), "100%");
  EXPECT_EQ(ustring("%0").arg(-42), "-42");
}

TEST(UstringTest, ArgWidthBaseAndFill) {
  struct Case {
    ustring got;
    const char* want;
  } cases[] = {
      {ustring("[%1]").arg(42, 5), "[   42]"},
      {ustring("[%1]").arg(42, 5, 10, '0'), "[00042]"},
      {ustring("[%1]").arg(255, 0, 16), "[ff]"},
      {ustring("[%1]").arg(8, 4, 8, '.'), "[..10]"},
      {ustring("[%1]").arg(-1, 0, 16), "[ffffffff]"},  // as a stream writes it
      {ustring("[%1]").arg(10, 0, 7), "[10]"},         // other bases are decimal
      {ustring("[%1]").arg(123456, 3), "[123456]"},
      {ustring("[%1]").arg(static_cast<unsigned long long>(-1)), "[18446744073709551615]"},
      {ustring("[%1]").arg("ab", 4, '*'), "[**ab]"},
      {ustring("[%1]").arg("abcdef", 4), "[abcdef]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
