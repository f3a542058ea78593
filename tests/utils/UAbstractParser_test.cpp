/*
 * Exercises UAbstractParserBase, which reads characters from a std::istream after choosing the
 * encoding from its first bytes (a byte order mark, or where a zero byte sits) and hands UTF-16
 * input out as UTF-8. On that stream it counts lines, keeps a stack of pushed-back characters, and
 * reads rest-of-line text, line comments, quoted strings and numbers; ParseError names the parser
 * and line. Input pairs a string stream with a parser for each case, and the last test covers
 * ULineParser, which yields whole lines as tokens.
 */
#include "utils/UAbstractParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::string_literals;

using tsu::UAbstractParserBase;

// A parser over a fixed byte string; the stream lives as long as the parser.
struct Input {
  // stream is declared before parser, so it is built first; the parser's constructor already
  // checks the stream, as the failed-stream test shows.
  explicit Input(std::string bytes, const char* name = "test")
      : stream(std::move(bytes)), parser(stream, name) {}
  std::string ReadAll() {
    std::string out;
    char c;
    while (parser.GetChar(c)) out += c;
    return out;
  }
  std::istringstream stream;
  UAbstractParserBase parser;
};

TEST(UAbstractParserTest, EncodingDetection) {
  using E = UAbstractParserBase::Encoding;
  struct Case {
    std::string bytes;
    E encoding;
    std::string text;
  } cases[] = {
      {"abc", E::kSingleByte, "abc"},
      {"\xEF\xBB\xBF"
       "abc",
       E::kSingleByte, "abc"},
      {"\xEF\xBB"
       "x",
       E::kSingleByte,
       "\xEF\xBB"
       "x"},
      {"\xEF"
       "a",
       E::kSingleByte,
       "\xEF"
       "a"},
      {"\xFF\xFE"
       "a\0\xE9\0"s,
       E::kUtf16LittleEndian, "a\xC3\xA9"},
      {"\xFE\xFF\0a\x20\xAC"s, E::kUtf16BigEndian, "a\xE2\x82\xAC"},
      {std::string("a\0b\0", 4), E::kUtf16LittleEndian, "ab"},
      {std::string("\0a\0b", 4), E::kUtf16BigEndian, "ab"},
      {"\xFE"
       "a",
       E::kSingleByte,
       "\xFE"
       "a"},
      {"\xFF"
       "a",
       E::kSingleByte,
       "\xFF"
       "a"},
      // Too short to tell: a missing byte counts as 0.
      {"", E::kUtf16BigEndian, ""},
      {"x", E::kUtf16LittleEndian, "x"},
  };
  // A UTF-8 byte order mark is dropped, but a partial one (EF BB, or EF alone) stays as plain
  // bytes, as do FE or FF without their partner. Without a mark, a zero second byte means
  // little-endian and a zero first byte big-endian; the empty input, whose missing first byte
  // counts as 0, is big-endian, and "x" little-endian.
  for (const auto& c : cases) {
    Input in(c.bytes);
    EXPECT_EQ(in.parser.InputEncoding(), c.encoding) << c.text;
    EXPECT_EQ(in.ReadAll(), c.text);
  }
}

// D83D then DE00 combine into one code point, written as four UTF-8 bytes; a surrogate that cannot
// pair stops reading at once, so the 'z' after it is never returned.
TEST(UAbstractParserTest, Utf16SurrogatesPairUpAndAloneEndTheInput) {
  // U+1F600 as a pair, then 'z'.
  EXPECT_EQ(Input(std::string("\xFF\xFE\x3D\xD8\x00\xDE"
                              "z\0",
                              8))
                .ReadAll(),
            "\xF0\x9F\x98\x80z");
  // A low surrogate alone ends the input.
  EXPECT_EQ(Input(std::string("\xFF\xFE"
                              "a\0\x00\xDE"
                              "z\0",
                              8))
                .ReadAll(),
            "a");
  // A high surrogate followed by no low surrogate ends the input.
  EXPECT_EQ(Input(std::string("\xFF\xFE"
                              "a\0\x3D\xD8"
                              "z\0",
                              8))
                .ReadAll(),
            "a");
}

TEST(UAbstractParserTest, LongInputIsReadWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  Input in(text);
  EXPECT_EQ(in.ReadAll(), text);
  // Each of the 3000 lines ends in a line feed and counting starts at 1, so Line() ends at 3001.
  EXPECT_EQ(in.parser.Line(), 3001u);
}

TEST(UAbstractParserTest, LineCounting) {
  struct Case {
    std::string bytes;
    std::uint64_t lineOfB;
  } cases[] = {
      {"a\r\nb", 2}, {"a\n\nb", 3}, {"a\r\rb", 3}, {"a\n\rb", 3}, {"\nb", 2}, {"\r\nb", 2},
  };
  for (const auto& c : cases) {
    Input in(c.bytes);
    char ch = 0;
    while (in.parser.GetChar(ch) && ch != 'b') {
    }
    EXPECT_EQ(ch, 'b');
    EXPECT_EQ(in.parser.Line(), c.lineOfB) << c.bytes.size();
  }
}

TEST(UAbstractParserTest, PushBackIsLastInFirstOutAndNotCountedTwice) {
  Input in("x\ny");
  char c;
  ASSERT_TRUE(in.parser.GetChar(c));
  ASSERT_TRUE(in.parser.GetChar(c));
  EXPECT_EQ(in.parser.Line(), 2u);
  // Pushed characters return last in first out, q then the line feed; rereading that line feed
  // leaves Line() at 2, and the zero character is dropped instead of pushed.
  in.parser.PushBack('\n');
  in.parser.PushBack('q');
  in.parser.PushBack('\0');  // never pushed
  EXPECT_EQ(in.ReadAll(), "q\ny");
  EXPECT_EQ(in.parser.Line(), 2u);
}

TEST(UAbstractParserTest, RestOfLineAndComments) {
  Input in("  first part\r\nsecond\n\n   third");
  char c;
  ASSERT_TRUE(in.parser.GetNonSpace(c));
  EXPECT_EQ(c, 'f');
  ustring rest;
  ASSERT_TRUE(in.parser.ReadRestOfLine(rest));
  EXPECT_EQ(rest, "irst part");
  ASSERT_TRUE(in.parser.GetChar(c));
  EXPECT_EQ(c, '\r');           // the line end was pushed back
  in.parser.SkipLineComment();  // the rest of "\nsecond" is skipped
  ASSERT_TRUE(in.parser.GetChar(c));
  EXPECT_EQ(c, 's');
  in.parser.SkipLineComment();
  ASSERT_TRUE(in.parser.GetChar(c));
  EXPECT_EQ(c, 't');
  EXPECT_EQ(in.parser.Line(), 4u);
  ASSERT_TRUE(in.parser.ReadRestOfLine(rest));
  EXPECT_EQ(rest, "hird");
  EXPECT_FALSE(in.parser.ReadRestOfLine(rest));
}

TEST(UAbstractParserTest, QuotedStrings) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {R"(  "plain")", "plain"},
      {R"("one" "two")", "onetwo"},
      {"\"one\"\n\t \"two\"\"three\"", "onetwothree"},
      {R"("a\rb\nc\td\be\ff")", "a\nb\nc\td\be\ff"},
      {R"("\"\'\/\\\u0041")", "\"'/\\u0041"},
      {R"("unterminated)", "unterminated"},
      {R"("")", ""},
  };
  // Leading whitespace is skipped, and quoted strings separated only by whitespace, line ends
  // included, are joined; an unterminated string still succeeds with what was read.
  for (const auto& c : cases) {
    Input in(c.bytes);
    ustring out;
    EXPECT_TRUE(in.parser.ReadQuotedString(out)) << c.bytes;
    EXPECT_EQ(out, c.text) << c.bytes;
  }
  Input in(R"("a" x)");
  ustring out;
  ASSERT_TRUE(in.parser.ReadQuotedString(out));
  EXPECT_EQ(in.ReadAll(), "x");

  Input bare("  word");
  EXPECT_FALSE(bare.parser.ReadQuotedString(out));
  // With no quote ahead, the spaces are consumed but the word's first character is left for the
  // next read.
  EXPECT_EQ(bare.ReadAll(), "word");
}

TEST(UAbstractParserTest, Numbers) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string text;
    bool isReal;
    std::string after;
  } cases[] = {
      {"1.", true, "1.", true, ""},       {"1e", true, "1e", true, ""},
      {" -12,", true, "-12", false, ","}, {"+3.25e-2x", true, "+3.25e-2", true, "x"},
      {"7E+3 ", true, "7E+3", true, " "}, {"-a", false, "", false, "-a"},
      {"x1", false, "", false, "x1"},     {".5", false, "", false, ".5"},
      {"-", false, "", false, "-"},
  };
  // A number needs a digit after the optional sign and is real once a point or exponent letter
  // appears, even with nothing after it ("1.", "1e"). On failure nothing is consumed, the sign
  // included, and the character ending a number stays in the input.
  for (const auto& c : cases) {
    Input in(c.bytes);
    ustring out;
    bool isReal = false;
    EXPECT_EQ(in.parser.ReadNumber(out, isReal), c.ok) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(out, c.text) << c.bytes;
      EXPECT_EQ(isReal, c.isReal) << c.bytes;
    }
    EXPECT_EQ(in.ReadAll(), c.after) << c.bytes;
  }
}

TEST(UAbstractParserTest, ParseErrorNamesParserAndLine) {
  auto message = [](const char* name, std::string bytes) -> std::string {
    Input in(std::move(bytes), name);
    in.ReadAll();
    try {
      in.parser.ParseError();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message("", ""), "unexpected element in stream at line 1");
  EXPECT_EQ(message("json", "\n\n"), "unexpected element in json at line 3");
}

TEST(UAbstractParserTest, FailedStreamIsRejected) {
  std::istringstream s("abc");
  s.setstate(std::ios::failbit);
  try {
    UAbstractParserBase p(s, "x");
    ADD_FAILURE() << "accepted a failed stream";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "invalid stream");
  }
}

TEST(UAbstractParserTest, LineParserTokensAndTokenPushBack) {
  std::istringstream s("  alpha beta\r\n\n gamma\nlast");
  tsu::ULineParser p(s);
  tsu::ULineParser::Token t;
  ASSERT_TRUE(p.GetToken(t));
  EXPECT_EQ(t.type, tsu::kLineToken);
  EXPECT_EQ(t.text, "alpha beta\r");  // CR ends the line; its LF does not count
  p.PushBackToken(t);
  EXPECT_TRUE(p.AcceptToken(tsu::kLineToken));
  // The empty line after CR LF yields no token; the indented line comes next, keeping its line
  // feed and losing its indent.
  EXPECT_EQ(p.ExpectToken(tsu::kLineToken).text, "gamma\n");
  EXPECT_EQ(p.ExpectToken(tsu::kLineToken).text, "last");
  EXPECT_FALSE(p.GetToken(t));
  EXPECT_FALSE(p.AcceptToken(tsu::kLineToken));
  EXPECT_THROW(p.ExpectToken(tsu::kLineToken), std::runtime_error);
}

}  // namespace
