/*
 * Implements ustring, a 24-byte string that keeps up to 22 bytes inline and moves longer text into
 * one block from the small-block pool. Every change runs through a few private steps: Grow makes
 * room, SetLong or SetShortSize records the form, SetSize moves the terminating zero, and Release
 * frees a long block. Grow and append copy the old bytes into a new block before releasing the old
 * one. When the source text lies inside the string itself, assign and replace first copy it into a
 * separate ustring. Searching, comparing and printing go through a std::string_view of the bytes.
 * Conversions to and from UTF-16 and numbers, format and the arg placeholder family build new
 * ustrings on top of append and replace.
 */
#include "utils/ustring.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "utils/block_cache.h"

// In the long form, bit 63 of the capacity is the flag. Only on a little-endian machine does that
// bit land in byte 23, which is the short form's size byte. A short size is at most 22, so its bit
// 7 is clear.
static_assert(std::endian::native == std::endian::little,
              "ustring's layout keeps its long-form flag in the last byte");
static_assert(sizeof(ustring) == 24);

namespace tsu_detail {
void ThrowOutOfRange() { throw std::out_of_range("ustring"); }
void ThrowLength() { throw std::length_error("ustring"); }
}  // namespace tsu_detail

using tsu_detail::ThrowLength;
using tsu_detail::ThrowOutOfRange;

// ---- representation -------------------------------------------------------

namespace {

// A long text's block, with room for `cap` bytes and the closing zero: from
// the small-block cache, which is much cheaper than the general heap for the
// short long texts (up to 511 bytes) that messages hold by the thousand.
char* NewBlock(std::size_t cap) {
  // The extra byte holds the closing zero. Release must free with the same size, LongCap() + 1, so
  // the capacity stored by SetLong has to be the `cap` passed here.
  return static_cast<char*>(umessage_details::pool_allocate(cap + 1));
}

}  // namespace

void ustring::SetLong(char* ptr, size_type size, size_type cap) noexcept {
  // The capacity is at most max_size(), which is npos / 4 - 1, so it never reaches bit 63 and the
  // flag can be masked off cleanly.
  std::uint64_t c = static_cast<std::uint64_t>(cap) | kLongFlag;
  std::memcpy(rep_, &ptr, sizeof ptr);
  std::memcpy(rep_ + 8, &size, sizeof size);
  std::memcpy(rep_ + 16, &c, sizeof c);
}

void ustring::SetSize(size_type n) noexcept {
  if (IsLong()) {
    std::memcpy(rep_ + 8, &n, sizeof n);
    // n is within the capacity, so the zero at n stays inside the block of cap + 1 bytes.
    LongPtr()[n] = 0;
  } else {
    // n is at most 22, so the zero lands at byte 22 at most and the size byte 23 is not
    // overwritten.
    SetShortSize(n);
  }
}

void ustring::Release() noexcept {
  // A short text owns nothing. This does not reset rep_, so every caller must follow it with
  // SetLong or SetShortSize.
  if (IsLong()) umessage_details::pool_free(LongPtr(), LongCap() + 1);
}

void ustring::Grow(size_type need, size_type keep) {
  size_type cap = capacity();
  if (need <= cap) return;
  if (need > max_size()) ThrowLength();
  // The capacity at least doubles, capped by max_size(). For example, a short text (capacity 22)
  // needing 23 gets max(23, 44) = 44, while a capacity of 100 needing 300 gets exactly 300.
  size_type newCap = std::max(need, std::min(max_size(), cap * 2));
  char* p = NewBlock(newCap);
  // The old bytes are copied before Release, since Data() may still point into the block that
  // Release frees. Bytes past `keep` are dropped.
  std::memcpy(p, Data(), keep);
  p[keep] = 0;
  Release();
  SetLong(p, keep, newCap);
}

// ---- construction ---------------------------------------------------------

ustring::ustring(const char* text) : ustring(text, text ? std::strlen(text) : 0) {}

// Used only on an unset rep_, so there is nothing to release. The capacity is exactly `count`.
void ustring::InitLong(const char* bytes, size_type count) {
  if (count > max_size()) ThrowLength();
  char* p = NewBlock(count);
  std::memcpy(p, bytes, count);
  p[count] = 0;
  SetLong(p, count, count);
}

// Grow reads the current form, so rep_ must first be a valid empty short text. A count of 22 or
// less stays inline.
ustring::ustring(size_type count, char c) {
  SetShortSize(0);
  Grow(count, 0);
  std::memset(Data(), c, count);
  SetSize(count);
}

ustring::ustring(ustring&& other) noexcept {
  // Takes other's bytes, including a long block pointer. Resetting other to empty short keeps its
  // destructor from freeing the block a second time.
  std::memcpy(rep_, other.rep_, sizeof rep_);
  other.SetShortSize(0);
}

ustring::ustring(const ustring& other, size_type pos, size_type count) {
  SetShortSize(0);
  size_type n = other.size();
  if (pos > n) ThrowOutOfRange();
  // Example: other "hello", pos 3, count npos gives min(npos, 2) = 2, so the result is "lo". A pos
  // equal to the size gives the empty text.
  assign(other.Data() + pos, std::min(count, n - pos));
}

ustring& ustring::operator=(const ustring& other) {
  if (this != &other) assign(std::string_view(other));
  return *this;
}

ustring& ustring::operator=(ustring&& other) noexcept {
  if (this != &other) {
    // Frees our own block before taking other's pointer, which would otherwise leak.
    Release();
    std::memcpy(rep_, other.rep_, sizeof rep_);
    other.SetShortSize(0);
  }
  return *this;
}

ustring& ustring::assign(std::string_view text) {
  const char* own = Data();
  // The branch below may free the block that text points into, so a separate copy is built and
  // swapped in. The old block then dies with `copy`.
  if (text.data() >= own && text.data() < own + size()) {  // a part of ourselves
    ustring copy(text);
    swap(copy);
    return *this;
  }
  // A text that fits reuses the current storage, and the capacity never shrinks here. Setting the
  // string to empty short before Grow makes Grow copy nothing from the old bytes.
  if (text.size() > capacity()) {
    Release();
    SetShortSize(0);
    Grow(text.size(), 0);
  }
  // An empty view may carry a null pointer, which memcpy must not receive.
  if (!text.empty()) std::memcpy(Data(), text.data(), text.size());
  SetSize(text.size());
  return *this;
}

ustring& ustring::assign(size_type count, char c) {
  if (count > capacity()) {
    Release();
    SetShortSize(0);
    Grow(count, 0);
  }
  std::memset(Data(), c, count);
  SetSize(count);
  return *this;
}

// ---- size and access ------------------------------------------------------

void ustring::reserve(size_type cap) { Grow(cap, size()); }

void ustring::shrink_to_fit() {
  // The (pointer, size) constructor puts up to 22 bytes inline and otherwise allocates exactly
  // `size`. The swap hands the old block to `copy`, which frees it.
  if (IsLong() && LongCap() > size()) {
    ustring copy(Data(), size());
    swap(copy);
  }
}

char& ustring::at(size_type i) {
  // Unlike operator[], which does no check.
  if (i >= size()) ThrowOutOfRange();
  return Data()[i];
}

const char& ustring::at(size_type i) const {
  if (i >= size()) ThrowOutOfRange();
  return Data()[i];
}

// ---- changing -------------------------------------------------------------

ustring& ustring::append(std::string_view text) {
  size_type n = size();
  // Written as a subtraction so that n + text.size() cannot wrap.
  if (text.size() > max_size() - n) ThrowLength();
  if (n + text.size() > capacity()) {
    // Grow keeps the old block alive until the copy, so `text` may point
    // into ourselves: copy it first into the new block.
    size_type need = n + text.size();
    size_type newCap = std::max(need, std::min(max_size(), capacity() * 2));
    char* p = NewBlock(newCap);
    // Both sources are still valid here, because the old block is released only after both copies.
    std::memcpy(p, Data(), n);
    std::memcpy(p + n, text.data(), text.size());
    p[need] = 0;
    Release();
    SetLong(p, need, newCap);
    return *this;
  }
  // memmove, because text may lie inside this string's own storage.
  if (!text.empty()) std::memmove(Data() + n, text.data(), text.size());
  SetSize(n + text.size());
  return *this;
}

ustring& ustring::append(size_type count, char c) {
  size_type n = size();
  if (count > max_size() - n) ThrowLength();
  Grow(n + count, n);
  std::memset(Data() + n, c, count);
  SetSize(n + count);
  return *this;
}

void ustring::push_back(char c) {
  size_type n = size();
  // Grows only when full, and Grow at least doubles, so repeated push_back calls reallocate
  // rarely, e.g. 22 → 44 → 88.
  if (n == capacity()) Grow(n + 1, n);
  Data()[n] = c;
  SetSize(n + 1);
}

ustring& ustring::insert(size_type pos, size_type count, char c) {
  // The fill goes through a temporary text. Replacing zero bytes at pos inserts it there.
  return replace(pos, 0, ustring(count, c));
}

ustring& ustring::erase(size_type pos, size_type count) {
  size_type n = size();
  if (pos > n) ThrowOutOfRange();
  count = std::min(count, n - pos);
  char* d = Data();
  // Example: "abcdef" with erase(1, 2) moves the 3 bytes "def" to position 1, giving "adef".
  // SetSize then writes the zero at 4.
  std::memmove(d + pos, d + pos + count, n - pos - count);
  SetSize(n - count);
  return *this;
}

ustring& ustring::replace(size_type pos, size_type count, std::string_view text) {
  size_type n = size();
  if (pos > n) ThrowOutOfRange();
  count = std::min(count, n - pos);
  const char* own = Data();
  // Grow may free the block, and the memmove below shifts bytes under text. The recursive call
  // receives a separate object, so it takes the normal path.
  if (!text.empty() && text.data() >= own && text.data() < own + n) {
    ustring copy(text);  // a part of ourselves that the move below may shift
    return replace(pos, count, std::string_view(copy));
  }
  if (text.size() > max_size() - (n - count)) ThrowLength();
  size_type newSize = n - count + text.size();
  // All n bytes are kept, since the tail after pos + count is still needed.
  Grow(newSize, n);
  char* d = Data();
  // The tail moves first, then text fills the gap. Example: "abcdef" with replace(1, 2, "XYZW")
  // gives newSize 8, moves "def" from 3 to 5, writes "XYZW" at 1, and yields "aXYZWdef".
  std::memmove(d + pos + text.size(), d + pos + count, n - pos - count);
  if (!text.empty()) std::memcpy(d + pos, text.data(), text.size());
  SetSize(newSize);
  return *this;
}

void ustring::resize(size_type n, char c) {
  size_type old = size();
  if (n > old) {
    append(n - old, c);
  } else {
    // Shrinking keeps the capacity and only moves the zero.
    SetSize(n);
  }
}

void ustring::swap(ustring& other) noexcept {
  // A byte-wise swap fits both forms. A long block lives outside the object, and an inline text
  // moves along with the bytes.
  unsigned char tmp[sizeof rep_];
  std::memcpy(tmp, rep_, sizeof rep_);
  std::memcpy(rep_, other.rep_, sizeof rep_);
  std::memcpy(other.rep_, tmp, sizeof rep_);
}

// ---- searching ------------------------------------------------------------

ustring::size_type ustring::find(std::string_view text, size_type pos) const noexcept {
  // Positions past the end and not-found results behave exactly as in std::string_view, returning
  // npos.
  return std::string_view(*this).find(text, pos);
}
ustring::size_type ustring::find(char c, size_type pos) const noexcept {
  return std::string_view(*this).find(c, pos);
}
ustring::size_type ustring::rfind(std::string_view text, size_type pos) const noexcept {
  return std::string_view(*this).rfind(text, pos);
}
ustring::size_type ustring::rfind(char c, size_type pos) const noexcept {
  return std::string_view(*this).rfind(c, pos);
}
ustring::size_type ustring::find_first_of(std::string_view set, size_type pos) const noexcept {
  return std::string_view(*this).find_first_of(set, pos);
}
ustring::size_type ustring::find_last_of(std::string_view set, size_type pos) const noexcept {
  return std::string_view(*this).find_last_of(set, pos);
}
ustring::size_type ustring::find_first_not_of(std::string_view set, size_type pos) const noexcept {
  return std::string_view(*this).find_first_not_of(set, pos);
}
ustring::size_type ustring::find_last_not_of(std::string_view set, size_type pos) const noexcept {
  return std::string_view(*this).find_last_not_of(set, pos);
}

int ustring::compare(std::string_view other) const noexcept {
  // std::char_traits<char>::compare compares as unsigned char.
  int r = std::string_view(*this).compare(other);
  // The result is cut down to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// ---- UTF-16 ---------------------------------------------------------------

namespace {

// Callers pass only code points up to 0x10FFFF that are not surrogates. Example: U+00E9 is below
// 0x800, so it gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(ustring& out, char32_t cp) {
  char b[4];
  size_t n;
  if (cp < 0x80) {
    b[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6));
    b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12));
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (cp >> 18));
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(b, n);
}

}  // namespace

ustring::ustring(std::u16string_view utf16) {
  SetShortSize(0);
  // Each UTF-16 unit yields at least one byte, so this is a lower bound on the output.
  reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate without a following low one stops the loop, and the rest of the input is
      // dropped.
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) break;
      // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      break;
    }
    AppendUtf8(*this, u);
  }
}

ustring::ustring(const char16_t* utf16)
    : ustring(utf16 ? std::u16string_view(utf16) : std::u16string_view()) {}

std::u16string ustring::to_utf16() const {
  std::u16string out;
  out.reserve(size());
  // Read as unsigned so that bytes of 0x80 and above compare as large values.
  const auto* p = reinterpret_cast<const unsigned char*>(Data());
  const auto* end = p + size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      out.push_back(c);
      ++p;
      continue;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    // The lead byte fixes the length, its payload bits, and the smallest value that length may
    // encode. A stray continuation byte, or a byte of 0xF8 and above, ends the conversion.
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      break;
    }
    // A sequence cut off by the end of the text ends the conversion.
    if (static_cast<size_t>(end - p) < len) break;
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values beyond 0x10FFFF,
    // and surrogate code points.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) break;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Example: 0x1F600 - 0x10000 = 0xF600. The high 10 bits 0x3D give 0xD83D, and the low 10
      // bits 0x200 give 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    p += len;
  }
  return out;
}

// ---- numbers --------------------------------------------------------------

int ustring::to_int() const noexcept {
  // Scanning relies on the terminating zero rather than size(), so a zero byte inside the text
  // ends the number.
  const char* p = Data();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Accumulation stops once v passes INT_MAX + 1, but digits are still consumed. Since v is at
    // most 2147483648 before a step, v * 10 + 9 fits a long long. For example, "-2147483648"
    // becomes INT_MIN exactly, and "99999999999" clamps to INT_MAX.
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*p - '0');
  }
  if (neg) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double ustring::to_double() const noexcept {
  const char* p = Data();
  const char* end = p + size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  // from_chars does not accept a leading '+', so it is skipped here.
  bool plus = p < end && *p == '+';
  if (plus) ++p;
  double v = 0;
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // As strtod: overflow gives a signed infinity, underflow 0.
    errno = 0;
    // r.ptr marks the end of the matched number, so strtod re-reads exactly those bytes to get the
    // infinity or zero.
    v = std::strtod(std::string(p, r.ptr).c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    // No number at all yields 0.
    return 0;
  }
  return v;
}

// ---- format and arg -------------------------------------------------------

ustring ustring::format(const char* pattern, ...) {
  if (pattern == nullptr) return ustring();
  char small[256];
  va_list ap;
  va_start(ap, pattern);
  va_list ap2;
  // The first vsnprintf consumes `ap`, so the second pass needs this copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, pattern, ap);
  va_end(ap);
  ustring out;
  if (n < 0) {
    va_end(ap2);
    return out;
  }
  // n excludes the zero, so n < 256 means the whole output fit in `small`.
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    // resize(n) leaves room for the zero that ustring always keeps after the text, so vsnprintf
    // can write n bytes plus the zero directly in place.
    out.resize(static_cast<size_t>(n));
    std::vsnprintf(out.data(), static_cast<size_t>(n) + 1, pattern, ap2);
  }
  va_end(ap2);
  return out;
}

ustring ustring::ReplacePlaceholder(std::string_view value) const {
  const char* d = Data();
  size_type n = size();
  // Starting above every digit lets the first placeholder qualify. Example: in "%1 %0 %0", lowest
  // becomes 1 at index 0, then 0 at 3, then 0 again at 6, so index 6 is replaced.
  int lowest = 10;
  size_type at = npos;
  // A '%' as the last byte has no digit after it and is ignored.
  for (size_type i = 0; i + 1 < n; ++i) {
    if (d[i] == '%' && d[i + 1] >= '0' && d[i + 1] <= '9') {
      int k = d[i + 1] - '0';
      if (k <= lowest) {  // "<=": the last occurrence of the lowest wins
        lowest = k;
        at = i;
      }
    }
  }
  ustring out(*this);
  // Exactly two bytes, '%' and the digit, are replaced, so each call fills one placeholder.
  if (at != npos) out.replace(at, 2, value);
  return out;
}

namespace {

ustring Padded(std::string_view body, int width, char fill) {
  ustring out;
  // A width of 0 or less, or a body already as long as the width, gives no padding. Example: "-42"
  // with width 5 and fill '0' gives "00-42".
  if (width > 0 && body.size() < static_cast<size_t>(width)) {
    out.append(static_cast<size_t>(width) - body.size(), fill);
  }
  out.append(body);
  return out;
}

// Digits of `magnitude` in base 8, 10 or 16 (lower-case), with a leading '-'
// when `negative`.
ustring Digits(unsigned long long magnitude, bool negative, int base) {
  // A 64-bit magnitude needs at most 22 octal digits, plus one byte for '-'.
  char buf[80];
  char* p = buf;
  if (negative) *p++ = '-';
  auto r = std::to_chars(p, buf + sizeof buf, magnitude, base);
  return ustring(buf, static_cast<size_t>(r.ptr - buf));
}

// Any base other than 8 or 16 becomes 10.
int StreamBase(int base) { return (base == 8 || base == 16) ? base : 10; }

}  // namespace

ustring ustring::arg(long long value, int width, int base, char fill) const {
  base = StreamBase(base);
  if (base != 10) {  // a stream writes a negative number in hex or octal as unsigned
    // Example: -1 in base 16 becomes ffffffffffffffff.
    return arg(static_cast<unsigned long long>(value), width, base, fill);
  }
  bool neg = value < 0;
  // The negation is done in unsigned arithmetic, so LLONG_MIN gives 9223372036854775808 without
  // signed overflow.
  unsigned long long mag =
      neg ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return ReplacePlaceholder(Padded(Digits(mag, neg, base), width, fill));
}

ustring ustring::arg(unsigned long long value, int width, int base, char fill) const {
  return ReplacePlaceholder(Padded(Digits(value, false, StreamBase(base)), width, fill));
}

ustring ustring::arg(int value, int width, int base, char fill) const {
  // Converting to unsigned keeps the width of int, so -1 in hex gives one f for every 4 bits of
  // unsigned, not the width of unsigned long long.
  if (StreamBase(base) != 10) return arg(static_cast<unsigned>(value), width, base, fill);
  return arg(static_cast<long long>(value), width, base, fill);
}

ustring ustring::arg(unsigned value, int width, int base, char fill) const {
  return arg(static_cast<unsigned long long>(value), width, base, fill);
}

ustring ustring::arg(long value, int width, int base, char fill) const {
  // Like the int overload: the value is converted to unsigned long so it keeps the width of long.
  if (StreamBase(base) != 10) return arg(static_cast<unsigned long>(value), width, base, fill);
  return arg(static_cast<long long>(value), width, base, fill);
}

ustring ustring::arg(unsigned long value, int width, int base, char fill) const {
  return arg(static_cast<unsigned long long>(value), width, base, fill);
}

ustring ustring::arg(std::string_view text, int width, char fill) const {
  return ReplacePlaceholder(Padded(text, width, fill));
}

// ---- free operators -------------------------------------------------------

bool operator==(const ustring& a, const ustring& b) noexcept {
  return std::string_view(a) == std::string_view(b);
}
bool operator==(const ustring& a, const char* b) noexcept {
  // A null pointer compares as the empty text.
  return std::string_view(a) == std::string_view(b ? b : "");
}
bool operator==(const ustring& a, std::string_view b) noexcept { return std::string_view(a) == b; }
std::strong_ordering operator<=>(const ustring& a, const ustring& b) noexcept {
  // compare gives -1, 0 or 1, and <=> 0 turns that into a std::strong_ordering.
  return a.compare(b) <=> 0;
}
std::strong_ordering operator<=>(const ustring& a, const char* b) noexcept {
  return a.compare(b ? b : "") <=> 0;
}

ustring operator+(const ustring& a, std::string_view b) {
  ustring r;
  // A single reservation, so the two appends do not reallocate.
  r.reserve(a.size() + b.size());
  r.append(a).append(b);
  return r;
}
ustring operator+(const ustring& a, const char* b) { return a + std::string_view(b ? b : ""); }
ustring operator+(const ustring& a, const ustring& b) { return a + std::string_view(b); }
ustring operator+(const char* a, const ustring& b) { return ustring(a) + std::string_view(b); }
ustring operator+(const ustring& a, char b) {
  ustring r(a);
  r.push_back(b);
  return r;
}

// Printing a string_view writes every byte, including zero bytes inside the text, and the stream's
// width and fill settings apply.
std::ostream& operator<<(std::ostream& os, const ustring& s) { return os << std::string_view(s); }
