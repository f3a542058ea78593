// The scanner of the umessage text form: umessage::read over bytes in memory.
//
// The input is turned into its characters once (the encoding detected from
// its first bytes, UTF-16 converted to UTF-8), and the scanner walks them
// with a cursor: character classes come from tables, a token is cut out of
// the bytes where it lies (a string without escapes is not copied), numbers
// are converted with std::from_chars. It gives what the tokenizer on the
// text stream parser gives (read_reference), down to the line numbers of
// its errors: that parser counts a line when it first takes a character, so
// a character it looked at and gave back counts already. The scanner counts
// the line breaks it steps over and adds those of the characters the
// tokenizer would have looked at beyond its cursor (at most one or two) when
// it needs a line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/umessage.h"
#include "utils/umessage_collector.h"
#include "utils/umessage_reader.h"

namespace tsu::text_reader {

namespace {

using umessage_details::entry_collector;
using umessage_details::one_value;
using umessage_details::push_element;

// ---- characters ------------------------------------------------------------------

// The UTF-8 bytes of a code point, appended.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 code units from `from` on, as UTF-8, appended to `out`. A surrogate
// pair is one character; an unpaired surrogate or an odd last byte ends the
// input.
void AppendUtf16(std::string_view raw, std::size_t from, bool big_endian, std::string& out) {
  const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  out.reserve(out.size() + (n - std::min(n, from)) * 3 / 2);
  auto unit = [&](std::size_t i) {
    return big_endian ? static_cast<char32_t>(b[i] << 8 | b[i + 1])
                      : static_cast<char32_t>(b[i + 1] << 8 | b[i]);
  };
  std::size_t i = from;
  while (i + 1 < n) {
    char32_t cp = unit(i);
    i += 2;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= n) return;
      const char32_t low = unit(i);
      i += 2;
      if (low < 0xDC00 || low > 0xDFFF) return;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return;
    }
    AppendUtf8(cp, out);
  }
}

// The characters the reader sees in `raw`. The first two bytes (a missing one
// counts as 0) tell the encoding: FE FF is UTF-16 big-endian; FE 00, FF FE
// and FF 00 little-endian (the two bytes dropped); EF BB BF is the UTF-8 byte
// order mark, dropped; a first byte of 0 means big-endian and a second byte
// of 0 little-endian, the other byte being the first character; anything
// else is single bytes, with a 0 byte among the first bytes dropped. The
// answer lies in `raw` when it can, else in `store`.
std::string_view Characters(std::string_view raw, std::string& store) {
  const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  const std::size_t have = std::min<std::size_t>(n, 2);
  const unsigned char b0 = n > 0 ? b[0] : 0;
  const unsigned char b1 = n > 1 ? b[1] : 0;
  store.clear();
  if (b0 == 0xFE && b1 == 0xFF) {
    AppendUtf16(raw, have, true, store);
    return store;
  }
  if ((b0 == 0xFE && b1 == 0) || (b0 == 0xFF && (b1 == 0xFE || b1 == 0))) {
    AppendUtf16(raw, have, false, store);
    return store;
  }
  if (b0 == 0xEF && b1 == 0xBB) {
    if (n < 3) return raw;
    if (b[2] == 0xBF) return raw.substr(3);
    if (b[2] != 0) return raw;
    store.append(raw.substr(0, 2));
    store.append(raw.substr(3));
    return store;
  }
  if (b0 == 0xFE || b0 == 0xFF || b0 == 0xEF || (b0 != 0 && b1 != 0)) {
    if (have < 2 || b1 != 0) return raw;
    store.push_back(raw[0]);  // the first byte, the 0 after it dropped
    store.append(raw.substr(2));
    return store;
  }
  const bool big_endian = b0 == 0;
  const unsigned char first = big_endian ? b1 : b0;
  if (first != 0) AppendUtf8(first, store);
  AppendUtf16(raw, have, big_endian, store);
  return store;
}

// ---- character classes -------------------------------------------------------------

constexpr unsigned char U(char c) { return static_cast<unsigned char>(c); }

// What a character starts (or is) between tokens.
enum Start : std::uint8_t {
  kNumber = 0,  // anything else: a number, or the error of one
  kSpace,       // white space that ends no line: space, tab, vertical tab, form feed
  kBreak,       // carriage return, line feed
  kPunct,       // { } [ ] , :
  kQuote,
  kSlash,
  kLetter,
  kNul,
};

struct Tables {
  Start start[256] = {};
  bool space[256] = {};          // C's isspace in the C locale
  bool letter[256] = {};         // ASCII letters
  bool digit[256] = {};          // 0 to 9
  bool plain[256] = {};          // inside a string: not ", \, CR or LF
  std::uint8_t punct[256] = {};  // the token of { } [ ] , :
  constexpr Tables() {
    for (int c = 0; c < 256; ++c) plain[c] = true;
    for (char c : {' ', '\t', '\v', '\f'}) start[static_cast<unsigned char>(c)] = kSpace;
    for (char c : {' ', '\t', '\v', '\f', '\r', '\n'}) space[static_cast<unsigned char>(c)] = true;
    start[U('\r')] = start[U('\n')] = kBreak;
    start[U('"')] = kQuote;
    start[U('/')] = kSlash;
    start[0] = kNul;
    for (int c = 'a'; c <= 'z'; ++c) start[c] = kLetter, letter[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) start[c] = kLetter, letter[c] = true;
    for (int c = '0'; c <= '9'; ++c) digit[c] = true;
    const char punctuation[] = "{}[],:";
    for (int i = 0; i < 6; ++i) {
      start[static_cast<unsigned char>(punctuation[i])] = kPunct;
      punct[static_cast<unsigned char>(punctuation[i])] = static_cast<std::uint8_t>(i);
    }
    for (char c : {'"', '\\', '\r', '\n'}) plain[U(c)] = false;
  }
};
constexpr Tables kTables;

// The end of the run of plain string characters from `p` on: the first ",
// \, CR or LF, or `end`. Sixteen bytes at a time where the processor has the
// instructions for it.
inline const char* SkipPlain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && kTables.plain[U(*p)]) ++p;
  return p;
}

// ---- tokens ---------------------------------------------------------------------------

enum Tok : std::uint8_t {
  kObjectStart = 0,
  kObjectEnd,
  kArrayStart,
  kArrayEnd,
  kSeparator,
  kNameSeparator,
  kTrue,
  kFalse,
  kNull,
  kString,
  kInteger,
  kReal,
  kEnd,  // no token: the input ended
};

// ---- numbers ----------------------------------------------------------------------------

// An integer token ([sign] digits) as a 32-bit int; a value outside the range
// is clamped to its nearest end.
std::int32_t ToInt(std::string_view text) {
  const char* p = text.data();
  const char* e = p + text.size();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  while (e - p > 1 && *p == '0') ++p;
  if (e - p > 10) return negative ? INT32_MIN : INT32_MAX;
  std::uint64_t v = 0;
  std::from_chars(p, e, v);
  if (negative) return v >= 0x80000000u ? INT32_MIN : -static_cast<std::int32_t>(v);
  return v > 0x7FFFFFFFu ? INT32_MAX : static_cast<std::int32_t>(v);
}

// A plain decimal ([sign] digits [. digits], no exponent) whose digits make
// an integer m of at most 2^53, with at most 22 of them after the point: then
// m and 10^k are exact doubles and one division rounds m / 10^k correctly,
// which is what strtod gives. False for any other text.
bool ShortDecimal(const char* p, const char* e, double& out) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  auto digit = [&](const char* q) { return q < e && *q >= '0' && *q <= '9'; };
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!digit(p)) return false;
  while (p < e && *p == '0') ++p;  // leading zeros: no part of the digits of m
  // m's digits; past 19 of them m wraps around, but then the count says no.
  std::uint64_t m = 0;
  const char* first = p;
  for (; digit(p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t digits = p - first;
  std::ptrdiff_t after = 0;
  if (p < e && *p == '.') {
    const char* fraction = ++p;
    if (m == 0) {
      while (p < e && *p == '0') ++p;
    }
    first = p;
    for (; digit(p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    digits += p - first;
    after = p - fraction;
  }
  if (p != e || digits > 16 || after > 22 || m > (std::uint64_t(1) << 53)) return false;
  const double v = static_cast<double>(m) / kPowers[after];
  out = negative ? -v : v;
  return true;
}

// A real token as a double, as C's strtod reads it: an exponent without digits
// is not part of the number, overflow gives an infinity.
double ToDouble(std::string_view text) {
  const char* p = text.data();
  const char* e = p + text.size();
  double v = 0;
  if (ShortDecimal(p, e, v)) return v;
  if (*p == '+') ++p;
  const auto r = std::from_chars(p, e, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    v = std::strtod(std::string(p, r.ptr).c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return 0;
  }
  return v;
}

// ---- the reader ---------------------------------------------------------------------------

class Scanner {
 public:
  explicit Scanner(std::string_view chars)
      : begin_(chars.data()), end_(chars.data() + chars.size()), p_(begin_), hw_(begin_) {}

  void ReadDocument(umessage& m) {
    if (Next() != kObjectStart) Fail();
    ReadObject(m, 0);
  }

 private:
  // ---- lines --------------------------------------------------------------------------
  bool BreakAt(const char* q) const {
    return *q == '\r' || (*q == '\n' && (q == begin_ || q[-1] != '\r'));
  }
  // The line number once the characters before `hw` were taken; line_
  // counts the breaks before `from`.
  std::uint64_t LineAt(const char* from, const char* hw) const {
    std::uint64_t line = line_;
    for (const char* q = from; q < hw; ++q) line += BreakAt(q);
    return line;
  }
  std::uint64_t Line() const { return LineAt(p_, hw_); }

  [[noreturn]] static void Unexpected(std::uint64_t line) {
    throw std::runtime_error("unexpected element in json at line " + std::to_string(line));
  }
  // The parse error, at the characters taken so far.
  [[noreturn]] void Fail() const { Unexpected(Line()); }
  [[noreturn]] void FailAt(const char* from, const char* hw) const { Unexpected(LineAt(from, hw)); }

  // ---- tokens -------------------------------------------------------------------------
  // The next token; a string's text or a number as read is in text_. Leaves
  // p_ after the token (before a character given back) and hw_ after every
  // character taken. Punctuation and strings right at the cursor (compact
  // text) take the short way.
  Tok Next() {
    if (p_ < end_) {
      const unsigned char c = U(*p_);
      const Start s = kTables.start[c];
      if (s == kPunct) {
        hw_ = ++p_;
        return static_cast<Tok>(kTables.punct[c]);
      }
      if (s == kQuote) return String(p_ + 1);
    }
    return NextAfterSpace();
  }

  __attribute__((noinline)) Tok NextAfterSpace() {
    const char* p = p_;
    const char* const end = end_;
    unsigned char c;
    for (;;) {
      // White space, counting the lines it ends.
      while (p < end) {
        const Start s = kTables.start[U(*p)];
        if (s == kSpace) {
          ++p;
        } else if (s == kBreak) {
          line_ += BreakAt(p);
          ++p;
        } else {
          break;
        }
      }
      if (p == end) return End(p);
      c = U(*p++);
      if (c != '/') break;
      if (p == end) return End(p);
      const char d = *p++;
      if (d == '/') {
        // Line comment: up to and including the line break.
        while (p < end) {
          const char e = *p++;
          if (e == '\r' || e == '\n') {
            line_ += BreakAt(p - 1);
            break;
          }
        }
      } else if (d == '*') {
        // Block comment: up to and including the next "*/".
        char prev = 0;
        while (p < end) {
          const char e = *p++;
          if (e == '\r' || e == '\n') line_ += BreakAt(p - 1);
          if (prev == '*' && e == '/') break;
          prev = e;
        }
      } else if (d != 0) {
        --p;  // a lone "/" is dropped; a 0 after it goes with it
      }
    }
    switch (kTables.start[c]) {
      case kPunct:
        p_ = hw_ = p;
        return static_cast<Tok>(kTables.punct[c]);
      case kQuote:
        return String(p);
      case kLetter:
        return Word(p - 1);
      case kNul:
        p_ = hw_ = p;
        Fail();
      default:
        return Number(p - 1);
    }
  }

  Tok End(const char* p) {
    p_ = hw_ = p;
    return kEnd;
  }

  // After a word or number ending at `p`: the character after it was looked
  // at and given back, except a 0, which is dropped.
  void AfterLookAhead(const char* p) {
    if (p < end_) {
      if (*p == 0) {
        p_ = hw_ = p + 1;
      } else {
        p_ = p;
        hw_ = p + 1;
      }
    } else {
      p_ = hw_ = p;
    }
  }

  Tok Word(const char* start) {
    const char* p = start + 1;
    while (p < end_ && kTables.letter[U(*p)]) {
      ++p;
      if (p - start > 5) FailAt(start, p);
    }
    const std::string_view word(start, static_cast<std::size_t>(p - start));
    AfterLookAhead(p);
    if (word == std::string_view("true")) return kTrue;
    if (word == std::string_view("false")) return kFalse;
    if (word == std::string_view("null")) return kNull;
    Fail();
  }

  Tok Number(const char* start) {
    const char* p = start;
    const char* const end = end_;
    const auto& digit = kTables.digit;
    unsigned char c = U(*p++);
    if (c == '+' || c == '-') {
      if (p == end) FailAt(start, p);
      c = U(*p++);
    }
    if (!digit[c]) FailAt(start, p);
    while (p < end && digit[U(*p)]) ++p;
    bool real = false;
    if (p < end && *p == '.') {
      real = true;
      ++p;
      while (p < end && digit[U(*p)]) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      real = true;
      ++p;
      if (p < end && (*p == '+' || *p == '-' || digit[U(*p)])) {
        ++p;
        while (p < end && digit[U(*p)]) ++p;
      }
    }
    AfterLookAhead(p);
    text_ = std::string_view(start, static_cast<std::size_t>(p - start));
    return real ? kReal : kInteger;
  }

  // A quoted string from its first character on. Its text lies in the input
  // until an escape or a second quoted string joined to it; from there it is
  // built in scratch_.
  Tok String(const char* p) {
    const char* const end = end_;
    const char* run = p;  // the text not yet copied to scratch_
    bool copied = false;
    auto copy = [&](const char* upto) {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      scratch_.append(run, static_cast<std::size_t>(upto - run));
    };
    const char* text_end;
    for (;;) {
      p = SkipPlain(p, end);
      if (p == end) {
        text_end = p;
        p_ = hw_ = p;
        break;
      }
      const char c = *p;
      if (c == '\r' || c == '\n') {
        line_ += BreakAt(p);
        ++p;
        continue;
      }
      if (c == '\\') {
        copy(p);
        ++p;
        if (p == end) {
          run = text_end = p;
          p_ = hw_ = p;
          break;
        }
        char e = *p;
        if (e == '\r' || e == '\n') line_ += BreakAt(p);
        ++p;
        switch (e) {
          case 'n':
          case 'r':
            e = '\n';
            break;
          case 't':
            e = '\t';
            break;
          case 'b':
            e = '\b';
            break;
          case 'f':
            e = '\f';
            break;
          default:
            break;
        }
        scratch_.push_back(e);
        run = p;
        continue;
      }
      // The closing quote; a quoted string after white space continues it.
      // Punctuation right after it (compact text) takes the short way.
      text_end = p;
      ++p;
      if (p < end && kTables.start[U(*p)] == kPunct) {
        p_ = p;
        hw_ = p + 1;
        break;
      }
      while (p < end && kTables.space[U(*p)]) {
        if (*p == '\r' || *p == '\n') line_ += BreakAt(p);
        ++p;
      }
      if (p < end && *p == '"') {
        copy(text_end);
        ++p;
        run = p;
        continue;
      }
      AfterLookAhead(p);
      break;
    }
    if (!copied) {
      text_ = std::string_view(run, static_cast<std::size_t>(text_end - run));
      return kString;
    }
    scratch_.append(run, static_cast<std::size_t>(text_end - run));
    text_ = scratch_;
    return kString;
  }

  // ---- messages ---------------------------------------------------------------------------
  void CheckDepth(int depth) const {
    if (depth > umessage::kMaxDepth) {
      throw std::runtime_error("nesting too deep in json at line " + std::to_string(Line()));
    }
  }

  umessage::ptr ReadNested(int depth) {
    CheckDepth(depth);
    auto nested = umessage_details::make_message();
    ReadObject(*nested, depth);
    return nested;
  }

  // After the object's "{". Members are collected in the order they come and
  // sorted once at the end; after an error the members read before it still
  // go to the message, and a name used twice that the collector finds only
  // then came before the error, so it is the error reported.
  //
  // Objects at one depth tend to have the same members (records in an
  // array), so the collector starts with room for as many members as the
  // last object at that depth had: one block of the right size instead of a
  // vector grown by doubling.
  void ReadObject(umessage& m, int depth) {
    entry_collector entries(entry_collector::repeats::rejected);
    std::uint32_t& expected = expected_[depth];
    if (expected > 1) entries.reserve(expected);
    try {
      ReadMembers(entries, depth);
      expected = static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), kMostExpected));
    } catch (...) {
      if (std::uint64_t line = entries.finish(m)) Unexpected(line);
      throw;
    }
    if (std::uint64_t line = entries.finish(m)) Unexpected(line);
  }

  void ReadMembers(entry_collector& entries, int depth) {
    std::string own;
    Tok t = Next();
    for (;;) {
      if (t == kObjectEnd) return;
      if (t != kString) Fail();
      // The name must outlive the tokens of its value (nested objects
      // included): one built in scratch_ moves to this frame.
      std::string_view name = text_;
      if (name.data() == scratch_.data()) {
        own.swap(scratch_);
        name = own;
      }
      if (entries.taken(name, [this] { return Line(); })) Fail();
      // The ":" right after the name is the common case.
      if (p_ < end_ && *p_ == ':') {
        hw_ = ++p_;
      } else if (Next() != kNameSeparator) {
        Fail();
      }
      t = Next();
      switch (t) {
        case kObjectStart:
          entries.append(name, one_value(ReadNested(depth + 1)));
          break;
        case kArrayStart:
          ReadArray(entries, name, depth);
          break;
        case kTrue:
        case kFalse:
          entries.append(name, one_value(t == kTrue));
          break;
        case kNull:
          break;
        case kString:
          entries.append(name, one_value(ustring(text_.data(), text_.size())));
          break;
        case kInteger:
          entries.append(name, one_value(ToInt(text_)));
          break;
        case kReal:
          entries.append(name, one_value(ToDouble(text_)));
          break;
        default:
          Fail();
      }
      t = Next();
      if (t == kSeparator) t = Next();
    }
  }

  void ReadArray(entry_collector& entries, std::string_view name, int depth) {
    enum Kind { kNone, kMessage, kBool, kText, kInt, kDouble };
    Kind kind = kNone;
    auto fix = [&](Kind k) {
      if (kind != kNone && kind != k) Fail();
      kind = k;
    };
    std::size_t pos = entry_collector::npos;  // the entry, from the first element on
    Tok t = Next();
    for (;;) {
      switch (t) {
        case kArrayEnd:
          return;
        case kObjectStart:
          fix(kMessage);
          push_element(entries, name, pos, ReadNested(depth + 1));
          break;
        case kTrue:
        case kFalse:
          fix(kBool);
          push_element(entries, name, pos, t == kTrue);
          break;
        case kString:
          fix(kText);
          push_element(entries, name, pos, ustring(text_.data(), text_.size()));
          break;
        case kInteger:
          if (kind == kDouble) {
            push_element(entries, name, pos, static_cast<double>(ToInt(text_)));
          } else {
            fix(kInt);
            push_element(entries, name, pos, ToInt(text_));
          }
          break;
        case kReal:
          if (kind == kInt) {
            // The integers so far become doubles.
            umessage_details::ints_become_doubles(entries, pos);
            kind = kDouble;
          }
          fix(kDouble);
          push_element(entries, name, pos, ToDouble(text_));
          break;
        default:
          Fail();
      }
      t = Next();
      if (t == kSeparator) t = Next();
    }
  }

  const char* const begin_;
  const char* const end_;
  const char* p_;           // the next character to read
  const char* hw_;          // after the last character taken (p_, or one given back)
  std::uint64_t line_ = 1;  // 1 + the line breaks before p_
  // The number of members of the last object read at each depth.
  static constexpr std::size_t kMostExpected = 256;
  std::uint32_t expected_[umessage::kMaxDepth + 1] = {};
  std::string_view text_;  // the text of the last string or number token
  std::string scratch_;    // the text of a string token that needed building
};

// The bytes of a stream, read in large blocks. The first block is as large
// as what the stream says it has at hand (all of it for a stream over memory
// or a file), so most streams take one read; the buffer lives for one read
// only, so a read message is all the heap a read leaves behind.
class StreamBytes {
 public:
  std::string_view Fill(std::istream& in) {
    const std::streamsize avail = in.rdbuf() ? in.rdbuf()->in_avail() : 0;
    std::size_t block = std::size_t(1) << 14;
    if (avail > 0) block = std::max(block, static_cast<std::size_t>(avail) + 1);
    std::size_t size = 0;
    for (;;) {
      Reserve(size + block);
      in.read(data_.get() + size, static_cast<std::streamsize>(capacity_ - size));
      const auto got = static_cast<std::size_t>(in.gcount());
      size += got;
      if (got == 0 || !in) break;
      block = std::max(block, std::size_t(1) << 16);
    }
    return std::string_view(data_.get(), size);
  }

 private:
  void Reserve(std::size_t n) {
    if (n <= capacity_) return;
    const std::size_t cap = std::max(n, capacity_ * 2);
    std::unique_ptr<char[]> more(new char[cap]);
    if (capacity_) std::memcpy(more.get(), data_.get(), capacity_);
    data_ = std::move(more);
    capacity_ = cap;
  }
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
};

void ReadCharacters(umessage& m, std::string_view raw, std::string& store) {
  Scanner scanner(Characters(raw, store));
  scanner.ReadDocument(m);
}

}  // namespace

void read_scanned(umessage& m, std::string_view bytes) {
  m.clear();
  std::string store;
  ReadCharacters(m, bytes, store);
}

void read_scanned(umessage& m, std::istream& in) {
  m.clear();
  if (!in) throw std::runtime_error("invalid stream");
  StreamBytes bytes;
  std::string store;
  ReadCharacters(m, bytes.Fill(in), store);
}

}  // namespace tsu::text_reader
