// The text stream parser: common base of the system's small text readers.
//
// UAbstractParserBase turns a byte stream into single characters:
//  - it detects the encoding at construction (UTF-8 / single bytes with an
//    optional UTF-8 byte order mark, UTF-16 big- or little-endian, with or
//    without a byte order mark) and converts UTF-16 to UTF-8 on the fly;
//  - it counts lines (CR, LF and CR LF each end one line), starting at 1;
//  - it lets the reader push characters back (last in, first out; a pushed
//    back character is delivered again without being counted again);
//  - it offers the shared lexical pieces: white space, rest of line, line
//    comments, quoted strings (adjacent ones joined), numbers.
// UAbstractParser<T> adds typed tokens with a push-back stack; a concrete
// reader supplies only NextToken. ULineParser yields one token per line.
//
// The characters read while detecting the encoding are counted for lines like
// any other. UTF-16 surrogate pairs are decoded into one character; an
// unpaired surrogate ends the input. The stream is read in blocks.
//
// Errors: a stream already failed at construction throws
// std::runtime_error("invalid stream"); ParseError throws std::runtime_error
// "unexpected element in <name or 'stream'> at line <n>". Read failures of the
// stream count as the end of the input.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

#include "utils/ustring.h"

namespace tsu {

class UAbstractParserBase {
 public:
  enum Encoding { kSingleByte = 0, kUtf16BigEndian = 1, kUtf16LittleEndian = 2 };

  UAbstractParserBase(std::istream& stream, ustring name);
  virtual ~UAbstractParserBase() = default;
  UAbstractParserBase(const UAbstractParserBase&) = delete;
  UAbstractParserBase& operator=(const UAbstractParserBase&) = delete;

  const ustring& Name() const { return name_; }
  std::uint64_t Line() const { return line_; }
  Encoding InputEncoding() const { return encoding_; }

  // Character level; each returns false at the end of the input.
  // Single-byte input with nothing pushed back is served from the block
  // buffer inline; everything else takes the general path.
  bool GetChar(char& c) {
    if (blockPos_ < blockEnd_ && encoding_ == kSingleByte && pushed_.empty() && pending_.empty()) {
      c = block_[blockPos_++];
      Count(c);
      return true;
    }
    return GetCharSlow(c);
  }
  // Pushes `c` back so that it is delivered next; the byte 0 is never pushed.
  void PushBack(char c);
  // The next character that is not white space (C's isspace, C locale).
  bool GetNonSpace(char& c);
  // The characters up to, not including, the next CR or LF (which is pushed
  // back). False when the input had already ended.
  bool ReadRestOfLine(ustring& out);
  // Reads the rest of the line, then peeks at the next non-white-space
  // character (pushes it back).
  void SkipLineComment();
  // A double-quoted string with the escapes \n \r (both a line feed), \t, \b,
  // \f; any other escaped character stands for itself. Adjacent quoted strings
  // (only white space between) are joined. False, with the character pushed
  // back, when the next non-white-space character is not a double quote. The
  // end of the input inside the string ends the string.
  bool ReadQuotedString(ustring& out);
  // An optional sign, digits, an optional "." and digits, an optional e or E
  // with sign and digits. `isReal` tells whether there was a fraction or an
  // exponent. False, with the characters pushed back, when there is no digit
  // after the optional sign.
  bool ReadNumber(ustring& out, bool& isReal);
  [[noreturn]] void ParseError() const;

 protected:
  // ReadQuotedString after its opening double quote has been taken.
  void ReadQuotedRest(ustring& out);

 private:
  bool ReadByte(unsigned char& b);
  bool RawChar(char& c);  // the next character of the input, without push-back
  bool GetCharSlow(char& c);
  void Count(char c) {
    if (c == '\r' || (c == '\n' && previous_ != '\r')) ++line_;
    previous_ = c;
  }
  // Appends the run of buffered single-byte characters up to the next double
  // quote, backslash, CR or LF (none of which it takes) to `out`; the fast
  // path of quoted strings. Takes nothing when characters are pushed back.
  void TakePlainRun(ustring& out);

  std::istream* stream_;
  ustring name_;
  std::uint64_t line_ = 1;
  Encoding encoding_ = kSingleByte;
  std::vector<char> pushed_;   // push-back stack, top at the back
  std::vector<char> pending_;  // decoded input not yet delivered, next at the back
  char previous_ = 0;
  // Block buffer of the stream's bytes.
  char block_[4096];
  std::size_t blockPos_ = 0;
  std::size_t blockEnd_ = 0;
  bool ended_ = false;
};

template <typename T>
struct UToken {
  bool valid = false;
  T type{};
  ustring text;
};

template <typename T>
class UAbstractParser : public UAbstractParserBase {
 public:
  using Token = UToken<T>;
  using UAbstractParserBase::UAbstractParserBase;

  // The next token: from the push-back stack, else from NextToken.
  bool GetToken(Token& token) {
    if (!tokens_.empty()) {
      token = std::move(tokens_.back());
      tokens_.pop_back();
      return token.valid;
    }
    // Cleared in place: the text keeps its buffer for the next token.
    token.valid = false;
    token.type = T{};
    token.text.clear();
    return NextToken(token);
  }
  // Pushes back a valid token; an invalid one is dropped.
  void PushBackToken(const Token& token) {
    if (token.valid) tokens_.push_back(token);
  }
  // The next token, which must be of `type`; otherwise it is pushed back and
  // the parse error raised.
  Token ExpectToken(T type) {
    Token t;
    if (!GetToken(t) || t.type != type) {
      PushBackToken(t);
      ParseError();
    }
    return t;
  }
  // Consumes the next token when it is of `type`; otherwise pushes it back.
  bool AcceptToken(T type) {
    Token t;
    if (GetToken(t) && t.type == type) return true;
    PushBackToken(t);
    return false;
  }

 protected:
  // Fills `token` from the input; returns its valid flag.
  virtual bool NextToken(Token& token) = 0;

 private:
  std::vector<Token> tokens_;
};

enum LineToken_t : std::int32_t { kLineToken = 1 };

// One token per line: from the next non-white-space character to the end of
// its line, the line break included.
class ULineParser : public UAbstractParser<LineToken_t> {
 public:
  explicit ULineParser(std::istream& stream) : UAbstractParser(stream, ustring()) {}

 protected:
  bool NextToken(Token& token) override;
};

}  // namespace tsu
