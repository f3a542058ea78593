/*
 * Tests the 2D helpers: rectangles held as an origin and a signed size, how their edges,
 * intersection and union treat negative sizes and the null rectangle, and snapping to a grid. It
 * also checks comparisons that treat NaN unevenly, the unit table with its process-wide current
 * unit, rounding and formatting of decimals, and Base64 with positioned error messages. Rectangles
 * are built through R, which keeps each case on one line.
 */
#include "utils/Geometry2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

using tsu::Rect2D;

// Wraps tsu::Set so cases can be written inline as x, y, width, height.
Rect2D R(double x, double y, double w, double h) {
  Rect2D r;
  tsu::Set(r, x, y, w, h);
  return r;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Geometry2DTest, EdgesIgnoreTheSignOfTheSize) {
  // A width of -4 from x 10 spans 6 to 10, and a height of 6 from y 20 spans 20 to 26.
  Rect2D r = R(10, 20, -4, 6);
  EXPECT_EQ(tsu::MinX(r), 6);
  EXPECT_EQ(tsu::MaxX(r), 10);
  EXPECT_EQ(tsu::MinY(r), 20);
  EXPECT_EQ(tsu::MaxY(r), 26);
}

TEST(Geometry2DTest, NullAndNoArea) {
  EXPECT_TRUE(tsu::IsNull(tsu::NullRect));
  // Only the null rectangle itself is null, not one with an infinite origin. A negative width
  // still counts as area, and only a zero size has none.
  EXPECT_FALSE(tsu::IsNull(R(kInf, 0, 0, 0)));
  EXPECT_FALSE(tsu::IsNull(R(kInf, kInf, 1, 0)));
  EXPECT_TRUE(tsu::HasNoArea(tsu::NullRect));
  EXPECT_TRUE(tsu::HasNoArea(R(1, 1, 0, 5)));
  EXPECT_FALSE(tsu::HasNoArea(R(1, 1, -2, 5)));
}

// Disjoint or merely touching rectangles give (0,0,0,0) rather than the null rectangle. For
// example, (0,0,10,10) and (5,5,10,10) share x 5 to 10 and y 5 to 10.
TEST(Geometry2DTest, Intersect) {
  struct Case {
    Rect2D a, b, expected;
  } cases[] = {
      {R(0, 0, 10, 10), R(10, 0, 5, 5), R(0, 0, 0, 0)},  // touching edge
      {R(0, 0, 10, 10), R(5, 5, 10, 10), R(5, 5, 5, 5)},
      {R(5, 5, 10, 10), R(0, 0, 10, 10), R(5, 5, 5, 5)},
      {R(0, 0, 10, 10), R(2, 3, 4, 5), R(2, 3, 4, 5)},  // contained
      {R(0, 0, 10, 10), R(20, 20, 1, 1), R(0, 0, 0, 0)},
      {R(0, 0, 10, 10), tsu::NullRect, R(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tsu::Intersect(c.a, c.b), c.expected) << c.b.origin.x << "," << c.b.origin.y;
  }
}

TEST(Geometry2DTest, Union) {
  Rect2D a = R(1, 2, 3, 4);
  // A zero-area operand is ignored on either side, and a zero-area rectangle with the null one
  // gives zeros.
  EXPECT_EQ(tsu::Union(a, R(100, 100, 0, 9)), a);
  EXPECT_EQ(tsu::Union(R(100, 100, 9, 0), a), a);
  EXPECT_EQ(tsu::Union(R(1, 1, 0, 0), tsu::NullRect), R(0, 0, 0, 0));
  // x runs from 1 to 12 (10 + 2) and y from -5 to 6 (2 + 4), giving (1,-5,11,11).
  EXPECT_EQ(tsu::Union(a, R(10, -5, 2, 2)), R(1, -5, 11, 11));
  // (4,6,-3,-4) spans x 1 to 4 and y 2 to 6, so with (0,0,1,1) the result is normalised to
  // (0,0,4,6).
  EXPECT_EQ(tsu::Union(R(4, 6, -3, -4), R(0, 0, 1, 1)), R(0, 0, 4, 6));
}

TEST(Geometry2DTest, SnapRoundsToOneOver1024HalvesUp) {
  // Half a step, 1/2048, rounds up to 1/1024 and -1/2048 rounds up to 0. 3.0004 * 1024 is about
  // 3072.41, which rounds to 3072, giving exactly 3.
  EXPECT_EQ(tsu::Snap(R(1.0 / 2048, -1.0 / 2048, 3.0004, 0.1)),
            R(1.0 / 1024, 0, 3, std::floor(0.1 * 1024 + 0.5) / 1024));
}

TEST(Geometry2DTest, LargerAndSmallerKeepTheFirstOperandOnNaN) {
  EXPECT_EQ(tsu::Larger(1, 2), 2);
  EXPECT_EQ(tsu::Larger(2, 1), 2);
  EXPECT_EQ(tsu::Smaller(1, 2), 1);
  EXPECT_EQ(tsu::Smaller(2, 1), 1);
  // The second operand wins only when it compares larger (or smaller), so a NaN second gives back
  // the first and a NaN first stays NaN.
  EXPECT_EQ(tsu::Larger(3, kNaN), 3);
  EXPECT_TRUE(std::isnan(tsu::Larger(kNaN, 3)));
  EXPECT_EQ(tsu::Smaller(3, kNaN), 3);
  EXPECT_TRUE(std::isnan(tsu::Smaller(kNaN, 3)));
}

TEST(Geometry2DTest, UnitTable) {
  EXPECT_EQ(tsu::UUnits::IndexOf("mm"), 2);
  EXPECT_EQ(tsu::UUnits::IndexOf("ciceros"), 6);
  EXPECT_EQ(tsu::UUnits::IndexOf("MM"), -1);
  tsu::UUnits mm(2);
  EXPECT_STREQ(mm.Name(), "mm");
  EXPECT_EQ(mm.Precision(), 2);
  // 25.4 mm is 72 points. RoundInUnits keeps the unit's precision of 2 decimals, so 1 point
  // becomes about 0.3528, which rounds to 0.35.
  EXPECT_DOUBLE_EQ(mm.ToPoints(25.4), 72);
  EXPECT_DOUBLE_EQ(mm.FromPoints(72), 25.4);
  EXPECT_EQ(mm.RoundInUnits(72), 25.4);
  EXPECT_EQ(mm.RoundInUnits(1), 0.35);
  EXPECT_EQ(mm.RoundInUnits(0.001), 0);
  EXPECT_EQ(tsu::UUnits(0).RoundInUnits(100), 1.389);
  // Indexes outside 0 to 6 throw.
  EXPECT_THROW(tsu::UUnits(7), std::out_of_range);
  EXPECT_THROW(tsu::UUnits(-1), std::out_of_range);
}

TEST(Geometry2DTest, CurrentUnitIsReplacedAndCleared) {
  // The current unit is held as one owned object: a new one replaces it and nullptr clears it.
  tsu::SetCurrentUnits(std::make_unique<tsu::UUnits>(2));
  ASSERT_NE(tsu::CurrentUnits(), nullptr);
  EXPECT_EQ(tsu::CurrentUnits()->Index(), 2);
  tsu::SetCurrentUnits(std::make_unique<tsu::UUnits>(4));
  EXPECT_EQ(tsu::CurrentUnits()->Index(), 4);
  tsu::SetCurrentUnits(nullptr);
  EXPECT_EQ(tsu::CurrentUnits(), nullptr);
}

TEST(Geometry2DTest, RoundDecimals) {
  // Halves round toward positive infinity: 1.25 gives 1.3 and -1.25 gives -1.2.
  EXPECT_DOUBLE_EQ(tsu::RoundDecimals(1.25, 1), 1.3);
  EXPECT_DOUBLE_EQ(tsu::RoundDecimals(-1.25, 1), -1.2);
  EXPECT_DOUBLE_EQ(tsu::RoundDecimals(3.14159, 2), 3.14);
  // Beyond 32 bits the same rule holds instead of overflowing.
  EXPECT_DOUBLE_EQ(tsu::RoundDecimals(5e9 + 0.4, 0), 5e9);
  EXPECT_DOUBLE_EQ(tsu::RoundDecimals(-5e9 - 0.5, 0), -5e9);
  EXPECT_DOUBLE_EQ(tsu::RoundDecimals(123456.789, 5), 123456.789);
  // NaN and infinity pass through unchanged.
  EXPECT_TRUE(std::isnan(tsu::RoundDecimals(kNaN, 2)));
  EXPECT_EQ(tsu::RoundDecimals(kInf, 2), kInf);
}

TEST(Geometry2DTest, FormatNumber) {
  struct Case {
    double x;
    int decimals;
    const char* text;
    bool nonzero;
  } cases[] = {
      {1.5, 3, "1.5", true},    {2, 2, "2", true},        {10, 3, "10", true},
      {0.004, 2, "0", false},   {-0.0001, 3, "0", false}, {12.345, 0, "12", true},
      {-3.25, 1, "-3.2", true}, {100, 0, "100", true},    {0.125, 3, "0.125", true},
  };
  for (const auto& c : cases) {
    // Trailing zeros are dropped, and a value that rounds to zero prints "0" without a sign, with
    // nonzero false. -3.25 at 1 decimal gives "-3.2" under halves-up.
    auto [text, nonzero] = tsu::FormatNumber(c.x, c.decimals);
    EXPECT_EQ(text, c.text) << c.x << " " << c.decimals;
    EXPECT_EQ(nonzero, c.nonzero) << c.x << " " << c.decimals;
  }
}

TEST(Geometry2DTest, FormatNumberWithManyDigits) {
  // Texts longer than a few hundred characters are printed in full.
  EXPECT_EQ(tsu::FormatNumber(0.5, 2000), std::make_pair(ustring("0.5"), true));
  char whole[400];
  // "%.0f" of -1e308 has 310 characters, so the 400-character buffer holds it whole.
  std::snprintf(whole, sizeof whole, "%.0f", -1e308);
  EXPECT_EQ(tsu::FormatNumber(-1e308, 100), std::make_pair(ustring(whole), true));
  // The smallest subnormal has 1074 decimals; it reads as zero before the 324th.
  auto [tiny, nonzero] = tsu::FormatNumber(5e-324, 1074);
  EXPECT_TRUE(nonzero);
  // 1076 is "0." followed by the 1074 decimals.
  EXPECT_EQ(tiny.size(), 1076u);
  EXPECT_EQ(tsu::FormatNumber(5e-324, 323), std::make_pair(ustring("0"), false));
}

TEST(Geometry2DTest, Base64RoundTrip) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  // Each added input byte changes the padding: one byte ends in "==", two in "=", and three need
  // none.
  for (const auto& c : cases) {
    EXPECT_EQ(tsu::Base64Encode(std::string_view(c.bytes)), c.text);
    auto back = tsu::Base64Decode(c.text);
    EXPECT_EQ(std::string(back.begin(), back.end()), c.bytes);
  }
  const unsigned char all[] = {0x00, 0xff, 0xfb, 0x3e, 0x80};
  auto text = tsu::Base64Encode(all, sizeof all);
  EXPECT_EQ(text, "AP/7PoA=");
  EXPECT_EQ(tsu::Base64Decode(text), std::vector<std::uint8_t>(all, all + 5));
}

TEST(Geometry2DTest, Base64DecodeRejectsBadTextNamingTheOffset) {
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"Zm9", "length"},    {"Zm!v", "offset 2"},     {"Z===", "offset 1"}, {"Zg=a", "offset 2"},
      {"Zh==", "offset 1"}, {"Zg==Zg==", "offset 2"}, {"Zm9v\n", "length"},
  };
  // "Zh==" fails at offset 1 because 'h' leaves nonzero low bits that the padding would drop, and
  // "Zg==Zg==" fails at the first '=' because padding may only end the text.
  for (const auto& c : cases) {
    try {
      tsu::Base64Decode(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

}  // namespace
