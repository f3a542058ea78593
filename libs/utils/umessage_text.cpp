// umessage text form: the compact writer and the diagnostic form.
//
// Compact form: "{", the entries in order separated by ",", each as the quoted
// name (bytes as stored, not escaped), ":" and the value part, then "}". The
// value part is the single value, or "[" values "]" when the entry holds more
// than one value or is marked as an array. No white space anywhere.
//
// Values: integers in decimal; doubles as printf's "%g" (6 significant
// digits), made with std::to_chars so that no locale can change them; a double
// that is not finite has no number form and is written as null; bools as
// true or false; strings quoted, with \" \\ \b \f \n \r \t as the only escapes
// (every other byte, control bytes and UTF-8 included, is written raw).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/umessage.h"

using umessage_details::as_impl;
using umessage_details::dyn_array;

namespace {

// Appends to a std::string through a raw cursor: room is made once per
// piece, and the string is cut to what was written at the end.
class TextOut {
 public:
  explicit TextOut(std::string& s) : s_(s), start_(s.size()) {
    s_.resize(start_ + 256);
    p_ = s_.data() + start_;
    end_ = s_.data() + s_.size();
  }
  ~TextOut() { s_.resize(static_cast<std::size_t>(p_ - s_.data())); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) >= n) return;
    std::size_t used = static_cast<std::size_t>(p_ - s_.data());
    s_.resize(std::max(s_.size() * 2, used + n));
    p_ = s_.data() + used;
    end_ = s_.data() + s_.size();
  }
  void Put(char c) {
    Room(1);
    *p_++ = c;
  }
  void Put(const char* bytes, std::size_t n) {
    Room(n);
    std::memcpy(p_, bytes, n);
    p_ += n;
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }
  // Room for n bytes; the caller writes through Cursor and then Advance.
  char* Cursor() { return p_; }
  void Advance(std::size_t n) { p_ += n; }

 private:
  std::string& s_;
  std::size_t start_;
  char* p_;
  char* end_;
};

// The escape of each byte: 0 none, else the letter after the backslash.
struct EscapeTable {
  char code[256] = {};
  constexpr EscapeTable() {
    code[static_cast<unsigned char>('"')] = '"';
    code[static_cast<unsigned char>('\\')] = '\\';
    code[8] = 'b';
    code[12] = 'f';
    code[10] = 'n';
    code[13] = 'r';
    code[9] = 't';
  }
};
constexpr EscapeTable kEscape;

// The end of the run of bytes from `q` on that are written as they are: the
// first one with an escape, or `end`. Sixteen bytes at a time where the
// processor has the instructions for it.
inline const char* SkipPlain(const char* q, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    for (char c : {'\b', '\t', '\n', '\f', '\r'})
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return q + __builtin_ctz(mask);
    q += 16;
  }
#endif
  while (q < end && kEscape.code[static_cast<unsigned char>(*q)] == 0) ++q;
  return q;
}

void PutString(TextOut& out, std::string_view s) {
  // At most two bytes per byte, plus the quotes.
  out.Room(s.size() * 2 + 2);
  char* p = out.Cursor();
  char* const start = p;
  *p++ = '"';
  const char* q = s.data();
  const char* const end = q + s.size();
  while (q < end) {
    const char* run = q;
    q = SkipPlain(q, end);
    std::memcpy(p, run, static_cast<std::size_t>(q - run));
    p += q - run;
    if (q == end) break;
    *p++ = '\\';
    *p++ = kEscape.code[static_cast<unsigned char>(*q++)];
  }
  *p++ = '"';
  out.Advance(static_cast<std::size_t>(p - start));
}

template <typename I>
void PutInteger(TextOut& out, I v) {
  out.Room(24);
  char* p = out.Cursor();
  auto r = std::to_chars(p, p + 24, v);
  out.Advance(static_cast<std::size_t>(r.ptr - p));
}

void PutDouble(TextOut& out, double v) {
  if (!std::isfinite(v)) {
    out.Put("null", 4);
    return;
  }
  out.Room(32);
  char* p = out.Cursor();
  auto r = std::to_chars(p, p + 32, v, std::chars_format::general, 6);
  out.Advance(static_cast<std::size_t>(r.ptr - p));
}

void PutMessage(TextOut& out, const umessage& m);

// The values of one entry, with "[" "]" when it is shown as an array.
template <typename T, typename F>
void PutValues(TextOut& out, const dyn_array* a, F put) {
  const auto& values = static_cast<const umessage_details::dyn_array_impl<T>*>(a)->values;
  bool bracket = a->is_array || values.size() != 1;
  if (bracket) out.Put('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out.Put(',');
    put(values[i]);
  }
  if (bracket) out.Put(']');
}

void PutEntryValue(TextOut& out, const dyn_array* a) {
  switch (a->element_code()) {
    case umessage::type_int:
      PutValues<std::int32_t>(out, a, [&](std::int32_t v) { PutInteger(out, v); });
      break;
    case umessage::type_int64:
      PutValues<std::int64_t>(out, a, [&](std::int64_t v) { PutInteger(out, v); });
      break;
    case umessage::type_double:
      PutValues<double>(out, a, [&](double v) { PutDouble(out, v); });
      break;
    case umessage::type_bool:
      PutValues<bool>(out, a, [&](bool v) { v ? out.Put("true", 4) : out.Put("false", 5); });
      break;
    case umessage::type_string:
      PutValues<ustring>(out, a, [&](const ustring& v) { PutString(out, v); });
      break;
    case umessage::type_message:
      PutValues<umessage::ptr>(out, a, [&](const umessage::ptr& v) {
        if (v) {
          PutMessage(out, *v);
        } else {
          out.Put("{}", 2);
        }
      });
      break;
    default:
      out.Put("null", 4);
      break;
  }
}

void PutMessage(TextOut& out, const umessage& m) {
  out.Put('{');
  bool first = true;
  for (const auto& [name, values] : m.entries()) {
    out.Room(name.size() + 4);
    char* p = out.Cursor();
    char* const start = p;
    if (!first) *p++ = ',';
    first = false;
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    out.Advance(static_cast<std::size_t>(p - start));
    PutEntryValue(out, values.get());
  }
  out.Put('}');
}

// ---- diagnostic form --------------------------------------------------------

constexpr std::size_t kOneLineMax = 40;
constexpr std::size_t kOneLineEntries = 4;

std::string Diagnostic(const umessage& m, int level);

// The one-line form of m, or false when m does not fit on one line.
bool OneLine(const umessage& m, std::string& line);

std::string ScalarText(const dyn_array* a, std::size_t i) {
  std::string s;
  {
    TextOut out(s);
    switch (a->element_code()) {
      case umessage::type_int:
        PutInteger(out, as_impl<std::int32_t>(a)->values[i]);
        break;
      case umessage::type_int64:
        PutInteger(out, as_impl<std::int64_t>(a)->values[i]);
        break;
      case umessage::type_double:
        PutDouble(out, as_impl<double>(a)->values[i]);
        break;
      case umessage::type_bool:
        out.Put(as_impl<bool>(a)->values[i] ? "true" : "false");
        break;
      case umessage::type_string:
        PutString(out, as_impl<ustring>(a)->values[i]);
        break;
      default:
        out.Put("null", 4);
        break;
    }
  }
  return s;
}

const umessage& MessageAt(const dyn_array* a, std::size_t i) {
  static const umessage kEmpty;
  const auto& p = static_cast<const umessage_details::dyn_array_impl<umessage::ptr>*>(a)->values[i];
  return p ? *p : kEmpty;
}

// The value part of an entry; `one_line` asks for the one-line form (false
// when a nested message does not fit), else nested messages are indented.
bool ValueText(const dyn_array* a, bool one_line, int level, std::string& out) {
  bool bracket = a->is_array || a->size() != 1;
  if (bracket) out += "[ ";
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (i) out += ", ";
    if (a->element_code() == umessage::type_message && a->type_code == umessage::type_message) {
      const umessage& nested = MessageAt(a, i);
      if (one_line) {
        std::string line;
        if (!OneLine(nested, line)) return false;
        out += line;
      } else {
        out += Diagnostic(nested, level + 1);
      }
    } else {
      out += ScalarText(a, i);
    }
  }
  if (bracket) out += " ]";
  return true;
}

bool OneLine(const umessage& m, std::string& line) {
  if (m.empty()) {
    line = "{}";
    return true;
  }
  if (m.size() > kOneLineEntries) return false;
  line = "{ ";
  bool first = true;
  for (const auto& [name, values] : m.entries()) {
    if (!first) line += ", ";
    first = false;
    line += '"';
    line += std::string_view(name);
    line += "\": ";
    if (!ValueText(values.get(), true, 0, line)) return false;
    if (line.size() > kOneLineMax) return false;
  }
  line += " }";
  return line.size() <= kOneLineMax;
}

std::string Diagnostic(const umessage& m, int level) {
  std::string line;
  if (OneLine(m, line)) return line;
  std::string indent(static_cast<std::size_t>(level) * 2, ' ');
  std::string inner = indent + "  ";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [name, values] : m.entries()) {
    if (!first) out += ",\n";
    first = false;
    out += inner;
    out += '"';
    out += std::string_view(name);
    out += "\": ";
    ValueText(values.get(), false, level, out);
  }
  out += "\n";
  out += indent;
  out += "}";
  return out;
}

}  // namespace

void umessage::write(std::string& out) const {
  TextOut text(out);
  PutMessage(text, *this);
}

std::string umessage::to_text() const {
  std::string s;
  write(s);
  return s;
}

void umessage::write(std::ostream& out) const {
  std::string s;
  write(s);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
  out.flush();
}

std::string umessage::to_diagnostic() const { return Diagnostic(*this, 0); }

void umessage::debug_print() const {
  std::string text = to_diagnostic();
  constexpr std::size_t kPiece = 4095;
  for (std::size_t pos = 0; pos < text.size(); pos += kPiece) {
    std::clog.write(text.data() + pos,
                    static_cast<std::streamsize>(std::min(kPiece, text.size() - pos)));
  }
  std::clog << "\n\n";
  std::clog.flush();
}
