// ustring: the system's one string type.
//
// UTF-8 text held as bytes, with the interface of the standard byte string:
// sizes and positions count bytes, `npos` is the largest size value, the text
// is always followed by a zero byte (c_str), and copies are independent.
//
// Texts of up to kInlineCapacity (22) bytes live inside the 24-byte object and
// never allocate; longer ones live in one heap block.
//
// Errors: a position past the end throws std::out_of_range("ustring"); a size
// beyond max_size() throws std::length_error("ustring").
//
// Extras over the standard string:
//  - conversion from and to UTF-16 (for the Windows calls);
//  - to_int (as C's atoi) and to_double (as C's atof, locale independent);
//  - format(pattern, ...): printf into a new ustring;
//  - arg(value): replace the lowest-numbered placeholder "%0".."%9".
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// The printf dialect format() is checked against: mingw-w64's C++ library
// formats with its own printf (C99: %zu, %lld), which is not MS printf.
#if defined(__MINGW_PRINTF_FORMAT)
#define TSU_PRINTF __MINGW_PRINTF_FORMAT
#else
#define TSU_PRINTF printf
#endif

namespace tsu_detail {
[[noreturn]] void ThrowOutOfRange();
[[noreturn]] void ThrowLength();

// Copies n bytes (at most 24) in a few word moves that may overlap, without
// a call: texts this short are copied by the thousand when a message is read.
inline void CopyShort(unsigned char* to, const char* from, std::size_t n) noexcept {
  auto move = [&](std::size_t at, std::size_t width) { std::memcpy(to + at, from + at, width); };
  if (n >= 8) {
    move(0, 8);
    if (n > 16) move(8, 8);
    move(n - 8, 8);
  } else if (n >= 4) {
    move(0, 4);
    move(n - 4, 4);
  } else if (n > 0) {
    to[0] = static_cast<unsigned char>(from[0]);
    to[n / 2] = static_cast<unsigned char>(from[n / 2]);
    to[n - 1] = static_cast<unsigned char>(from[n - 1]);
  }
}
}  // namespace tsu_detail

class ustring {
 public:
  using size_type = std::size_t;
  using value_type = char;
  using iterator = char*;
  using const_iterator = const char*;
  static constexpr size_type npos = static_cast<size_type>(-1);
  static constexpr size_type kInlineCapacity = 22;

  // ---- construction ------------------------------------------------------
  ustring() noexcept { SetShortSize(0); }
  ustring(const char* text);  // a null pointer gives the empty text
  ustring(const char* bytes, size_type count) {
    if (count <= kInlineCapacity) {
      tsu_detail::CopyShort(rep_, bytes, count);
      SetShortSize(count);
    } else {
      InitLong(bytes, count);
    }
  }
  ustring(size_type count, char c);
  ustring(const ustring& other) {
    if (other.IsLong()) {
      InitLong(other.LongPtr(), other.LongSize());
    } else {
      std::memcpy(rep_, other.rep_, sizeof rep_);
    }
  }
  ustring(ustring&& other) noexcept;
  // The part of `other` from `pos`; `count` is cut to what is there.
  ustring(const ustring& other, size_type pos, size_type count = npos);
  ustring(const std::string& text) : ustring(text.data(), text.size()) {}
  explicit ustring(std::string_view text) : ustring(text.data(), text.size()) {}
  // From UTF-16: surrogate pairs become one 4-byte character; an unpaired
  // surrogate ends the conversion (the rest is dropped).
  explicit ustring(std::u16string_view utf16);
  explicit ustring(const char16_t* utf16);
  ~ustring() { Release(); }

  ustring& operator=(const ustring& other);
  ustring& operator=(ustring&& other) noexcept;
  ustring& operator=(const char* text) { return assign(text); }
  ustring& operator=(std::string_view text) { return assign(text); }
  ustring& operator=(char c) { return assign(1, c); }

  ustring& assign(std::string_view text);
  ustring& assign(const char* text) { return assign(std::string_view(text ? text : "")); }
  ustring& assign(const char* bytes, size_type count) {
    return assign(std::string_view(bytes, count));
  }
  ustring& assign(size_type count, char c);

  // ---- size and access ---------------------------------------------------
  size_type size() const noexcept { return IsLong() ? LongSize() : ShortSize(); }
  size_type length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  size_type capacity() const noexcept { return IsLong() ? LongCap() : kInlineCapacity; }
  static constexpr size_type max_size() noexcept { return (npos >> 2) - 1; }
  void reserve(size_type cap);
  void shrink_to_fit();
  void clear() noexcept { SetSize(0); }

  const char* c_str() const noexcept { return Data(); }
  const char* data() const noexcept { return Data(); }
  char* data() noexcept { return Data(); }
  char& operator[](size_type i) noexcept { return Data()[i]; }
  const char& operator[](size_type i) const noexcept { return Data()[i]; }
  char& at(size_type i);
  const char& at(size_type i) const;
  char& front() noexcept { return Data()[0]; }
  const char& front() const noexcept { return Data()[0]; }
  char& back() noexcept { return Data()[size() - 1]; }
  const char& back() const noexcept { return Data()[size() - 1]; }
  iterator begin() noexcept { return Data(); }
  iterator end() noexcept { return Data() + size(); }
  const_iterator begin() const noexcept { return Data(); }
  const_iterator end() const noexcept { return Data() + size(); }

  operator std::string_view() const noexcept { return {Data(), size()}; }
  std::string str() const { return std::string(Data(), size()); }

  // ---- changing ----------------------------------------------------------
  ustring& append(std::string_view text);
  ustring& append(const char* bytes, size_type count) {
    return append(std::string_view(bytes, count));
  }
  ustring& append(size_type count, char c);
  ustring& operator+=(std::string_view text) { return append(text); }
  ustring& operator+=(const char* text) { return append(std::string_view(text ? text : "")); }
  ustring& operator+=(const ustring& text) { return append(std::string_view(text)); }
  ustring& operator+=(char c) {
    push_back(c);
    return *this;
  }
  void push_back(char c);
  void pop_back() noexcept { SetSize(size() - 1); }

  ustring& insert(size_type pos, std::string_view text) { return replace(pos, 0, text); }
  ustring& insert(size_type pos, const char* bytes, size_type count) {
    return replace(pos, 0, std::string_view(bytes, count));
  }
  ustring& insert(size_type pos, size_type count, char c);
  ustring& erase(size_type pos = 0, size_type count = npos);
  // Replaces the bytes [pos, pos + count) (count cut to what is there).
  ustring& replace(size_type pos, size_type count, std::string_view text);
  ustring& replace(size_type pos, size_type count, const char* bytes, size_type n) {
    return replace(pos, count, std::string_view(bytes, n));
  }
  void resize(size_type n, char c = '\0');
  void swap(ustring& other) noexcept;

  // ---- searching ---------------------------------------------------------
  size_type find(std::string_view text, size_type pos = 0) const noexcept;
  size_type find(char c, size_type pos = 0) const noexcept;
  size_type rfind(std::string_view text, size_type pos = npos) const noexcept;
  size_type rfind(char c, size_type pos = npos) const noexcept;
  size_type find_first_of(std::string_view set, size_type pos = 0) const noexcept;
  size_type find_last_of(std::string_view set, size_type pos = npos) const noexcept;
  size_type find_first_not_of(std::string_view set, size_type pos = 0) const noexcept;
  size_type find_last_not_of(std::string_view set, size_type pos = npos) const noexcept;
  bool starts_with(std::string_view text) const noexcept {
    return std::string_view(*this).starts_with(text);
  }
  bool ends_with(std::string_view text) const noexcept {
    return std::string_view(*this).ends_with(text);
  }
  bool contains(std::string_view text) const noexcept { return find(text) != npos; }

  ustring substr(size_type pos = 0, size_type count = npos) const {
    return ustring(*this, pos, count);
  }

  // Byte-wise, unsigned; a prefix sorts before the longer text.
  int compare(std::string_view other) const noexcept;

  // ---- conversions -------------------------------------------------------
  // UTF-8 to UTF-16; an invalid or incomplete sequence ends the conversion.
  std::u16string to_utf16() const;
  // As C's atoi: leading white space, an optional sign, decimal digits; stops
  // at the first other byte. Values beyond the int range are clamped to it.
  int to_int() const noexcept;
  // As C's atof in the C locale ("." is the decimal point); 0 when no number.
  double to_double() const noexcept;

  // A new ustring made like C's printf; "%s" with a null pointer gives "(null)".
  static ustring format(const char* pattern, ...) __attribute__((format(TSU_PRINTF, 1, 2)));

  // Replaces the lowest-numbered placeholder "%0".."%9" (its last occurrence
  // when it occurs more than once) by the value; a text without placeholder
  // is returned unchanged. Integers are written as a standard output stream
  // writes them with that field width, fill and base (8, 10 or 16; any other
  // base is 10), right-aligned. Texts are right-aligned to `width` too (filled
  // on the left); a text longer than the width is kept whole.
  ustring arg(long long value, int width = 0, int base = 10, char fill = ' ') const;
  ustring arg(unsigned long long value, int width = 0, int base = 10, char fill = ' ') const;
  ustring arg(int value, int width = 0, int base = 10, char fill = ' ') const;
  ustring arg(unsigned value, int width = 0, int base = 10, char fill = ' ') const;
  ustring arg(long value, int width = 0, int base = 10, char fill = ' ') const;
  ustring arg(unsigned long value, int width = 0, int base = 10, char fill = ' ') const;
  ustring arg(std::string_view text, int width = 0, char fill = ' ') const;
  ustring arg(const char* text, int width = 0, char fill = ' ') const {
    return arg(std::string_view(text ? text : ""), width, fill);
  }
  ustring arg(const ustring& text, int width = 0, char fill = ' ') const {
    return arg(std::string_view(text), width, fill);
  }

 private:
  // Layout (little-endian, 24 bytes):
  //   short: bytes 0..22 text and its zero, byte 23 the size (0..22);
  //   long:  pointer, size, capacity with bit 63 set (so byte 23 has 0x80).
  static constexpr std::uint64_t kLongFlag = std::uint64_t(1) << 63;
  alignas(8) unsigned char rep_[24];

  bool IsLong() const noexcept { return (rep_[23] & 0x80) != 0; }
  size_type ShortSize() const noexcept { return rep_[23]; }
  void SetShortSize(size_type n) noexcept {
    rep_[23] = static_cast<unsigned char>(n);
    rep_[n] = 0;
  }
  char* LongPtr() const noexcept {
    char* p;
    std::memcpy(&p, rep_, sizeof p);
    return p;
  }
  size_type LongSize() const noexcept {
    size_type n;
    std::memcpy(&n, rep_ + 8, sizeof n);
    return n;
  }
  size_type LongCap() const noexcept {
    std::uint64_t c;
    std::memcpy(&c, rep_ + 16, sizeof c);
    return static_cast<size_type>(c & ~kLongFlag);
  }
  void SetLong(char* ptr, size_type size, size_type cap) noexcept;
  char* Data() noexcept { return IsLong() ? LongPtr() : reinterpret_cast<char*>(rep_); }
  const char* Data() const noexcept {
    return IsLong() ? LongPtr() : reinterpret_cast<const char*>(rep_);
  }
  // Sets the size (within the capacity) and writes the terminating zero.
  void SetSize(size_type n) noexcept;
  // Construction of a text longer than kInlineCapacity.
  void InitLong(const char* bytes, size_type count);
  void Release() noexcept;
  // Makes room for `need` bytes, keeping the first `keep` bytes.
  void Grow(size_type need, size_type keep);
  ustring ReplacePlaceholder(std::string_view value) const;

  // Comparisons, found only when one side is a ustring: declared here, they
  // cannot turn a comparison of two other texts (a string_view and a
  // literal) into one that builds a ustring first.
  friend bool operator==(const ustring& a, const ustring& b) noexcept;
  friend bool operator==(const ustring& a, const char* b) noexcept;
  friend bool operator==(const ustring& a, std::string_view b) noexcept;
  friend bool operator==(const ustring& a, const std::string& b) noexcept {
    return a == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const ustring& a, const ustring& b) noexcept;
  friend std::strong_ordering operator<=>(const ustring& a, const char* b) noexcept;
};

ustring operator+(const ustring& a, std::string_view b);
ustring operator+(const ustring& a, const char* b);
ustring operator+(const ustring& a, const ustring& b);
ustring operator+(const char* a, const ustring& b);
ustring operator+(const ustring& a, char b);

std::ostream& operator<<(std::ostream& os, const ustring& s);

inline void swap(ustring& a, ustring& b) noexcept { a.swap(b); }

template <>
struct std::hash<ustring> {
  std::size_t operator()(const ustring& s) const noexcept {
    return std::hash<std::string_view>()(std::string_view(s));
  }
};
