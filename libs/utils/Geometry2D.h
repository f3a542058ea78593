// Plane rectangles, measurement units and number text.
//
// Rectangles are an origin plus a size, in doubles; sizes may be negative, and
// the edge accessors (MinX, MaxX, MinY, MaxY) make every operation independent
// of the sign. NullRect (origin at +infinity, size 0) marks a rectangle that is
// not set.
//
// UUnits names one measurement unit of a fixed table; the process has one
// current unit (none until the plug-in starts and sets "mm").
//
// Number text: FormatNumber (a decimal without trailing zeros), RoundDecimals,
// base64 (RFC 4648, standard alphabet, "=" padding, no line breaks).
// Nothing here takes a lock; all of it is called from the host's main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/ustring.h"

namespace tsu {

struct Point2D {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point2D&, const Point2D&) = default;
};

struct Size2D {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size2D&, const Size2D&) = default;
};

struct Rect2D {
  Point2D origin;
  Size2D size;
  friend bool operator==(const Rect2D&, const Rect2D&) = default;
};

// Origin (+infinity, +infinity), size (0, 0): the rectangle not yet set.
extern const Rect2D NullRect;

void Set(Rect2D& rect, double x, double y, double width, double height);
double MinX(const Rect2D& r);
double MaxX(const Rect2D& r);
double MinY(const Rect2D& r);
double MaxY(const Rect2D& r);

// True when x and y are both +infinity and width and height are exactly 0.
bool IsNull(const Rect2D& r);
// True when the width or the height is exactly 0.
bool HasNoArea(const Rect2D& r);
// The overlap of a and b; rectangles that do not overlap (touching along an
// edge included) give origin (0, 0) size (0, 0).
Rect2D Intersect(const Rect2D& a, const Rect2D& b);
// The bounding rectangle; a rectangle without area does not count, and two
// without area give origin (0, 0) size (0, 0).
Rect2D Union(const Rect2D& a, const Rect2D& b);
// Each value rounded to the nearest multiple of 1/1024, halves up.
Rect2D Snap(const Rect2D& r);

// b only when b > a, else a (a NaN operand gives the first operand).
double Larger(double a, double b);
// b only when a > b, else a.
double Smaller(double a, double b);

// One measurement unit of the table below, by index.
//   0 "inches" 72 pt, 3 decimals      4 "pt" 1 pt, 2 decimals
//   1 "cm" 72/2.54 pt, 3 decimals     5 "agates" 72/14 pt, 2 decimals
//   2 "mm" 72/25.4 pt, 2 decimals     6 "ciceros" 12.789921259842519 pt, 3
//   3 "picas" 12 pt, 3 decimals
// An index outside the table throws std::out_of_range.
class UUnits {
 public:
  static constexpr int kCount = 7;
  explicit UUnits(int index);
  virtual ~UUnits() = default;

  int Index() const { return index_; }
  const char* Name() const;
  double PointsPerUnit() const;
  double ToPoints(double x) const { return x * PointsPerUnit(); }
  double FromPoints(double x) const { return x / PointsPerUnit(); }
  int Precision() const;
  // x (points) in this unit, rounded to its precision as FormatNumber prints
  // it, read back (a value that prints as zero gives 0).
  double RoundInUnits(double x) const;

  // The table index of a unit name, or -1.
  static int IndexOf(std::string_view name);

 private:
  std::int32_t index_;
};

// The process's current unit: null until set.
UUnits* CurrentUnits();
// Replaces the current unit (disposing of the previous one); null clears it.
void SetCurrentUnits(std::unique_ptr<UUnits> units);

// The integer part of x * 10^d + 0.5 (truncated toward zero) divided by
// 10^d, so negative halves round toward zero (-1.25, 1 gives -1.2). When the
// scaled value does not fit a 32-bit signed integer the same rule is applied
// in double precision; NaN and infinities come back unchanged.
double RoundDecimals(double x, int d);

// x printed with "%.*f" (C locale); a text that reads back as 0 becomes "0"
// and the flag false; otherwise trailing zeros (and then a trailing ".") are
// removed when decimals > 0, and the flag is true.
std::pair<ustring, bool> FormatNumber(double x, int decimals);

ustring Base64Encode(const void* bytes, std::size_t size);
inline ustring Base64Encode(std::string_view bytes) {
  return Base64Encode(bytes.data(), bytes.size());
}
// Strict decoder: the text's length is a multiple of 4, only the standard
// alphabet, "=" only as the last one or two characters, and unused bits zero.
// Anything else throws std::invalid_argument with a message naming the fault
// and its offset.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

}  // namespace tsu
