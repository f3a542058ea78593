/*
 * Implements the rectangle arithmetic, the unit table with its process-wide current unit, and the
 * number-text helpers. Rectangle operations read edges only through MinX/MaxX/MinY/MaxY, so a
 * negative size spans the same interval as its mirrored positive one. UUnits keeps just an index
 * into a constant table. RoundInUnits goes through FormatNumber, so a rounded value matches its
 * printed text. The current unit lives in one owning slot that SetCurrentUnits replaces, and
 * base64 decode faults all throw through one helper.
 */
#include "utils/Geometry2D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace tsu {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

const Rect2D NullRect{{kInf, kInf}, {0, 0}};

// ---- rectangles -----------------------------------------------------------

void Set(Rect2D& rect, double x, double y, double width, double height) {
  rect = Rect2D{{x, y}, {width, height}};
}

// With a negative size the origin is the far edge: origin.x 10 and width -4 give MinX 6 and MaxX
// 10.
double MinX(const Rect2D& r) { return std::min(r.origin.x, r.origin.x + r.size.width); }
double MaxX(const Rect2D& r) { return std::max(r.origin.x, r.origin.x + r.size.width); }
double MinY(const Rect2D& r) { return std::min(r.origin.y, r.origin.y + r.size.height); }
double MaxY(const Rect2D& r) { return std::max(r.origin.y, r.origin.y + r.size.height); }

bool IsNull(const Rect2D& r) {
  return r.origin.x == kInf && r.origin.y == kInf && r.size.width == 0 && r.size.height == 0;
}

bool HasNoArea(const Rect2D& r) { return r.size.width == 0 || r.size.height == 0; }

Rect2D Intersect(const Rect2D& a, const Rect2D& b) {
  // Each test is a negated less-than, so touching edges (a ending at x 10, b starting at 10) and
  // NaN edges both take the empty result.
  if (!(MinX(b) < MaxX(a)) || !(MinX(a) < MaxX(b)) || !(MinY(b) < MaxY(a)) ||
      !(MinY(a) < MaxY(b))) {
    return Rect2D{};
  }
  Rect2D r;
  // For positive sizes, a (0,0,10,10) and b (5,5,10,10) give origin (5,5) and size (10-5, 10-5) =
  // (5,5).
  r.origin.x = MinX(b) >= MinX(a) ? b.origin.x : a.origin.x;
  r.origin.y = MinY(b) >= MinY(a) ? b.origin.y : a.origin.y;
  r.size.width = (MaxX(b) <= MaxX(a) ? MaxX(b) : MaxX(a)) - r.origin.x;
  r.size.height = (MaxY(b) <= MaxY(a) ? MaxY(b) : MaxY(a)) - r.origin.y;
  return r;
}

Rect2D Union(const Rect2D& a, const Rect2D& b) {
  // Emptiness here is HasNoArea, so NullRect, whose size is zero, is skipped instead of pulling
  // the union toward infinity.
  bool aEmpty = HasNoArea(a);
  bool bEmpty = HasNoArea(b);
  if (aEmpty && bEmpty) return Rect2D{};
  if (aEmpty) return b;
  if (bEmpty) return a;
  Rect2D r;
  r.origin.x = std::min(MinX(a), MinX(b));
  r.origin.y = std::min(MinY(a), MinY(b));
  r.size.width = std::max(MaxX(a), MaxX(b)) - r.origin.x;
  r.size.height = std::max(MaxY(a), MaxY(b)) - r.origin.y;
  return r;
}

Rect2D Snap(const Rect2D& r) {
  // Adding 0.5 before floor rounds halves up: 0.3 scales to 307.2, becomes 307.7 and floors to
  // 307, giving 307/1024.
  auto snap = [](double v) { return std::floor(v * 1024 + 0.5) / 1024; };
  return Rect2D{{snap(r.origin.x), snap(r.origin.y)}, {snap(r.size.width), snap(r.size.height)}};
}

double Larger(double a, double b) { return b > a ? b : a; }
double Smaller(double a, double b) { return a > b ? b : a; }

// ---- units ----------------------------------------------------------------

namespace {

struct UnitRow {
  const char* name;
  double pointsPerUnit;
  int precision;
};

constexpr UnitRow kUnits[UUnits::kCount] = {
    {"inches", 72.0, 3},
    {"cm", 72.0 / 2.54, 3},
    {"mm", 72.0 / 25.4, 2},
    {"picas", 12.0, 3},
    {"pt", 1.0, 2},
    {"agates", 72.0 / 14.0, 2},
    {"ciceros", 12.789921259842519, 3},
};

// A function-local static is built on first use, so the slot is ready even when reached during
// other static initialisation.
std::unique_ptr<UUnits>& CurrentSlot() {
  static std::unique_ptr<UUnits> current;
  return current;
}

}  // namespace

UUnits::UUnits(int index) : index_(index) {
  if (index < 0 || index >= kCount) throw std::out_of_range("UUnits: no such unit");
}

const char* UUnits::Name() const { return kUnits[index_].name; }
double UUnits::PointsPerUnit() const { return kUnits[index_].pointsPerUnit; }
int UUnits::Precision() const { return kUnits[index_].precision; }

double UUnits::RoundInUnits(double x) const {
  // The result stays in the unit, not points: 10 pt in mm is 3.5277..., printed with 2 decimals as
  // "3.53" and read back as 3.53.
  return FormatNumber(FromPoints(x), Precision()).first.to_double();
}

int UUnits::IndexOf(std::string_view name) {
  for (int i = 0; i < kCount; ++i) {
    if (name == kUnits[i].name) return i;
  }
  return -1;
}

UUnits* CurrentUnits() { return CurrentSlot().get(); }
void SetCurrentUnits(std::unique_ptr<UUnits> units) { CurrentSlot() = std::move(units); }

// ---- number text ----------------------------------------------------------

double RoundDecimals(double x, int d) {
  if (!std::isfinite(x)) return x;
  double scale = std::pow(10.0, d);
  // 1.25 with d 1 scales to 12.5, plus 0.5 gives 13.0, which truncates to 13 and divides back to
  // 1.3.
  double scaled = x * scale + 0.5;
  // Casting a double to int32 is defined only when the truncated value fits; this open range holds
  // exactly those values, e.g. -2147483648.5 truncates to -2147483648.
  if (scaled > -2147483649.0 && scaled < 2147483648.0) {
    return static_cast<std::int32_t>(scaled) / scale;
  }
  return std::trunc(scaled) / scale;
}

std::pair<ustring, bool> FormatNumber(double x, int decimals) {
  // "%.*f" with a negative precision behaves as if none were given: 6.
  // A double has at most 1074 decimals that are not zero; the zeros beyond
  // them are trimmed below anyway, so the printed precision can stop there.
  int precision = decimals < 0 ? 6 : std::min(decimals, 1100);
  // Room for the largest double's 309 integer digits, sign, point and the
  // decimals.
  std::string buf(static_cast<size_t>(precision) + 320, '\0');
  // Fixed format with an explicit precision gives the digits that printf's "%.*f" prints, without
  // depending on the locale.
  auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, precision);
  ustring text(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
  // A value that prints as zero, such as -0.001 with 2 decimals printing "-0.00", becomes "0", so
  // no negative zero is shown.
  if (text.to_double() == 0) return {ustring("0"), false};
  if (decimals <= 0) return {text, true};
  // Trailing zeros go first, then a bare point: "2.500" becomes "2.5" and "3.000" becomes "3".
  if (text.find('.') != ustring::npos) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '0') --end;
    if (end > 0 && text[end - 1] == '.') --end;
    text.resize(end);
  }
  return {text, true};
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

[[noreturn]] void Base64Error(const char* what, size_t offset) {
  throw std::invalid_argument(ustring::format("base64: %s at offset %zu", what, offset).str());
}
}  // namespace

ustring Base64Encode(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  ustring out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    char q[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                 kAlphabet[v & 63]};
    out.append(q, 4);
  }
  // One leftover byte gives two characters and "==" (byte 255 becomes "/w=="); two leftover bytes
  // give three characters and "=".
  if (size - i == 1) {
    std::uint32_t v = p[i] << 16;
    char q[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    out.append(q, 4);
  } else if (size - i == 2) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    char q[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    out.append(q, 4);
  }
  return out;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) Base64Error("length is not a multiple of 4", text.size());
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    // Only the last quartet may be padded: "ab==" gives pad 2 and "abc=" pad 1, while "a=b=" gets
    // pad 1 and then fails at its second character as misplaced padding.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int d = 0;
      if (k < 4u - pad) {
        d = DecodeChar(text[i + k]);
        if (d < 0) {
          Base64Error(text[i + k] == '=' ? "misplaced padding" : "invalid character", i + k);
        }
      }
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    // The unused low bits must be zero: "QR==" has pad 2 but R's low four bits are set, so it
    // fails at offset i+1, the second character.
    if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) {
      Base64Error("non-zero unused bits", i + 3 - pad);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace tsu
