/*
 * Turns a byte stream into single characters for the text readers. The constructor reads the first
 * bytes to choose single-byte or UTF-16 input. RawChar then delivers decoded characters, turning
 * UTF-16 units into UTF-8 bytes queued in pending_. GetChar and GetCharSlow serve the push-back
 * stack first and count lines only when a character is first delivered. The lexical readers are
 * built on GetChar and PushBack; GetNonSpace and TakePlainRun also read the block buffer directly
 * when nothing is pushed back or pending.
 */
#include "utils/UAbstractParser.h"

#include <array>
#include <stdexcept>

namespace tsu {

namespace {

// The range tab through carriage return covers tab, LF, VT, FF and CR, so with the space this
// matches C's isspace in the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// UTF-8 bytes of a code point, in order.
int EncodeUtf8(char32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

UAbstractParserBase::UAbstractParserBase(std::istream& stream, ustring name)
    : stream_(&stream), name_(std::move(name)) {
  if (!stream) throw std::runtime_error("invalid stream");

  // Encoding detection on the first two bytes (missing ones count as 0). The
  // characters kept go to the pending input, in input order, and are counted
  // for lines when delivered.
  unsigned char b[3] = {0, 0, 0};
  int have = 0;
  while (have < 2 && ReadByte(b[have])) ++have;
  std::vector<char> keep;  // in input order
  // Zero bytes are dropped, so a zero that only fills a missing byte never becomes input.
  auto keepByte = [&](unsigned char c) {
    if (c) keep.push_back(static_cast<char>(c));
  };
  // A unit below 0x80 gives one byte; 0x80 to 0xFF gives two UTF-8 bytes.
  auto keepUnit = [&](unsigned char c) {  // a UTF-16 code unit below 0x100
    char u[4];
    int n = EncodeUtf8(c, u);
    for (int i = 0; i < n; ++i) keepByte(static_cast<unsigned char>(u[i]));
  };
  unsigned char b0 = b[0], b1 = b[1];
  // The marks FE FF and FF FE are consumed and never kept.
  if (b0 == 0xFE && b1 == 0xFF) {
    encoding_ = kUtf16BigEndian;
  } else if (b0 == 0xFE && b1 == 0) {
    encoding_ = kUtf16LittleEndian;
  } else if (b0 == 0xFF && (b1 == 0xFE || b1 == 0)) {
    encoding_ = kUtf16LittleEndian;
  } else if (b0 == 0xEF && b1 == 0xBB) {
    encoding_ = kSingleByte;
    unsigned char b2;
    if (ReadByte(b2)) {
      if (b2 != 0xBF) {
        keepByte(b0), keepByte(b1), keepByte(b2);
      }
    } else {
      keepByte(b0), keepByte(b1);
    }
  } else if (b0 == 0xFE || b0 == 0xFF || b0 == 0xEF || (b0 != 0 && b1 != 0)) {
    encoding_ = kSingleByte;
    keepByte(b0);
    if (have == 2) keepByte(b1);
  } else if (b0 != 0) {  // b1 == 0: an ASCII-range character, little-endian
    encoding_ = kUtf16LittleEndian;
    keepUnit(b0);
  } else {  // b0 == 0: big-endian
    encoding_ = kUtf16BigEndian;
    keepUnit(b1);
  }
  // pending_ is consumed from its back, so keep is stored reversed: {A, B} becomes {B, A} and A is
  // delivered first.
  pending_.assign(keep.rbegin(), keep.rend());
}

bool UAbstractParserBase::ReadByte(unsigned char& b) {
  // One read refills up to 4096 bytes, and gcount gives the count actually read, so a short last
  // block is still served; a count of zero ends the input.
  if (blockPos_ == blockEnd_) {
    if (ended_ || !*stream_) return false;
    stream_->read(block_, sizeof block_);
    blockPos_ = 0;
    blockEnd_ = static_cast<std::size_t>(stream_->gcount());
    if (blockEnd_ == 0) return false;
  }
  b = static_cast<unsigned char>(block_[blockPos_++]);
  return true;
}

bool UAbstractParserBase::RawChar(char& c) {
  if (!pending_.empty()) {
    c = pending_.back();
    pending_.pop_back();
    return true;
  }
  // After an unpaired surrogate has set ended_, bytes already pending are still served, but
  // nothing more is read.
  if (ended_) return false;
  if (encoding_ == kSingleByte) {
    unsigned char b;
    if (!ReadByte(b)) return false;
    c = static_cast<char>(b);
    return true;
  }
  auto unit = [&](char32_t& u) {
    unsigned char x, y;
    if (!ReadByte(x) || !ReadByte(y)) return false;
    // Bytes 0x00 0x41 read big-endian and 0x41 0x00 read little-endian both give the unit 0x0041.
    u = encoding_ == kUtf16BigEndian ? (char32_t(x) << 8 | y) : (char32_t(y) << 8 | x);
    return true;
  };
  char32_t cp;
  if (!unit(cp)) return false;
  // A high unit 0xD83D with the low unit 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    char32_t low;
    if (!unit(low) || low < 0xDC00 || low > 0xDFFF) {
      ended_ = true;
      return false;
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    ended_ = true;
    return false;
  }
  char u[4];
  int n = EncodeUtf8(cp, u);
  // Only the first byte is returned now; the rest are pushed last byte first, so the next calls
  // pop them in order.
  for (int i = n - 1; i >= 1; --i) pending_.push_back(u[i]);
  c = u[0];
  return true;
}

bool UAbstractParserBase::GetCharSlow(char& c) {
  // Pushed-back characters skip Count because they were counted when first delivered.
  if (!pushed_.empty()) {
    c = pushed_.back();
    pushed_.pop_back();
    return true;
  }
  if (!RawChar(c)) return false;
  Count(c);
  return true;
}

void UAbstractParserBase::PushBack(char c) {
  if (c != 0) pushed_.push_back(c);
}

bool UAbstractParserBase::GetNonSpace(char& c) {
  for (;;) {
    // Each skipped byte is still passed to Count so line numbers match the GetChar path; GetChar
    // below refills the block or takes the slow path.
    if (encoding_ == kSingleByte && pushed_.empty() && pending_.empty()) {
      // White space in the block buffer, taken and counted as GetChar would.
      while (blockPos_ < blockEnd_ && IsSpace(block_[blockPos_])) Count(block_[blockPos_++]);
    }
    if (!GetChar(c)) return false;
    if (!IsSpace(c)) return true;
  }
}

bool UAbstractParserBase::ReadRestOfLine(ustring& out) {
  out.clear();
  char c;
  // Taking the first character separates an input that has ended (false) from an empty line (true,
  // with out empty).
  if (!GetChar(c)) return false;
  do {
    if (c == '\r' || c == '\n') {
      // The break stays in the input for the caller, but it has already been counted.
      PushBack(c);
      break;
    }
    out.push_back(c);
  } while (GetChar(c));
  return true;
}

void UAbstractParserBase::SkipLineComment() {
  ustring rest;
  ReadRestOfLine(rest);
  char c;
  // Leaves the next non-white-space character ready to be read, with any line breaks before it
  // already counted.
  if (GetNonSpace(c)) PushBack(c);
}

bool UAbstractParserBase::ReadQuotedString(ustring& out) {
  out.clear();
  char c;
  if (!GetNonSpace(c)) return false;
  if (c != '"') {
    PushBack(c);
    return false;
  }
  ReadQuotedRest(out);
  return true;
}

void UAbstractParserBase::ReadQuotedRest(ustring& out) {
  char c;
  for (;;) {
    // Inside the string, up to its closing quote or the end of the input.
    bool closed = false;
    for (;;) {
      // Appends plain buffered bytes in bulk; GetChar then takes the byte that stopped the run, or
      // every character one at a time when the fast path does not apply.
      TakePlainRun(out);
      if (!GetChar(c)) break;
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        if (!GetChar(c)) break;
        switch (c) {
          case 'n':
          case 'r':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          default:
            break;
        }
      }
      out.push_back(c);
    }
    if (!closed) return;
    // After a closing quote, only white space and another quote continue the same string: "ab"
    // "cd" gives abcd.
    if (!GetNonSpace(c)) return;
    if (c != '"') {
      PushBack(c);
      return;
    }
  }
}

bool UAbstractParserBase::ReadNumber(ustring& out, bool& isReal) {
  out.clear();
  isReal = false;
  char c;
  if (!GetNonSpace(c)) return false;
  char sign = 0;
  if (c == '+' || c == '-') {
    sign = c;
    if (!GetChar(c)) {
      PushBack(sign);
      return false;
    }
  }
  if (!IsDigit(c)) {
    PushBack(c);
    // The characters are pushed in reverse, so the sign comes out before c.
    if (sign) PushBack(sign);
    return false;
  }
  if (sign) out.push_back(sign);
  bool more = true;
  // `more` records whether c still holds a character taken past the number, which must be pushed
  // back at the end.
  auto digits = [&] {
    while ((more = GetChar(c)) && IsDigit(c)) out.push_back(c);
  };
  out.push_back(c);
  digits();
  if (more && c == '.') {
    isReal = true;
    out.push_back(c);
    digits();
  }
  // For example, 1.5e+3x gives out "1.5e+3" with isReal true, and the x is pushed back.
  if (more && (c == 'e' || c == 'E')) {
    isReal = true;
    out.push_back(c);
    if ((more = GetChar(c)) && (c == '+' || c == '-')) {
      out.push_back(c);
      digits();
    } else if (more && IsDigit(c)) {
      out.push_back(c);
      digits();
    }
  }
  if (more) PushBack(c);
  return true;
}

void UAbstractParserBase::TakePlainRun(ustring& out) {
  // Applies only when the buffer bytes are exactly the next characters: single-byte input with
  // nothing pushed back or pending.
  if (encoding_ != kSingleByte || !pushed_.empty() || !pending_.empty()) return;
  const char* start = block_ + blockPos_;
  const char* end = block_ + blockEnd_;
  // The bytes that end a run: double quote, backslash, CR, LF.
  static constexpr auto kStop = [] {
    std::array<bool, 256> t{};
    t['"'] = t['\\'] = t['\r'] = t['\n'] = true;
    return t;
  }();
  const char* p = start;
  while (p < end && !kStop[static_cast<unsigned char>(*p)]) ++p;
  if (p == start) return;
  out.append(start, static_cast<std::size_t>(p - start));
  blockPos_ += static_cast<std::size_t>(p - start);
  previous_ = p[-1];  // not CR or LF, so no line was counted
}

void UAbstractParserBase::ParseError() const {
  // An empty name, as ULineParser passes, is reported as "stream".
  throw std::runtime_error((ustring("unexpected element in ") +
                            (name_.empty() ? ustring("stream") : name_) + " at line " +
                            ustring::format("%llu", static_cast<unsigned long long>(line_)))
                               .str());
}

bool ULineParser::NextToken(Token& token) {
  token = Token();
  char c;
  if (!GetNonSpace(c)) return false;
  std::uint64_t line = Line();
  token.text.push_back(c);
  while (Line() == line && GetChar(c)) token.text.push_back(c);
  token.type = kLineToken;
  token.valid = true;
  return true;
}

}  // namespace tsu
