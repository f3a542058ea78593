// umessage text form: the writer byte for byte, the diagnostic form, and the
// reader (tokens, comments, arrays, errors, limits). The writer's output is
// also checked against a real JSON parser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "support/TestSupport.h"
#include "utils/umessage.h"

namespace {

std::string Text(const umessage& m) { return m.to_text(); }

// Reads text; returns the result and the log written meanwhile.
bool Read(const std::string& text, umessage& m, std::string* log = nullptr) {
  // cerr is pointed at a string buffer during the read and restored before captured is destroyed,
  // so read's log lines land in log and cerr never refers to a dead buffer.
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  std::istringstream in(text);
  bool ok = m.read(in);
  std::cerr.rdbuf(old);
  if (log) *log = captured.str();
  return ok;
}

// A failed parse reports the text and log but still returns whatever partial message was built.
umessage MustRead(const std::string& text) {
  umessage m;
  std::string log;
  EXPECT_TRUE(Read(text, m, &log)) << text << "\n" << log;
  return m;
}

// Entries are written in name order with no spaces. A single value without the array flag is
// written bare; otherwise the values form a JSON array, so "a" gives [true] and "b" gives [1,-2].
TEST(UmessageWrite, Layout) {
  EXPECT_EQ(Text(umessage()), "{}");
  EXPECT_EQ(Text(umessage(ustring("ping"))), "{\"what\":\"ping\"}");

  umessage m;
  m.add("b", 1);
  m.add("b", -2);
  m.add_array("a", true);
  m.add("c", false);
  m.add("q\"", "v");  // names are written as stored
  auto nested = std::make_shared<umessage>();
  // Integer extremes are written out in full digits.
  nested->add("x", std::int64_t(std::numeric_limits<std::int64_t>::min()));
  nested->add("y", std::numeric_limits<std::int32_t>::min());
  m.add("n", nested);
  m.add_array("e", umessage());
  EXPECT_EQ(Text(m),
            "{\"a\":[true],\"b\":[1,-2],\"c\":false,\"e\":[{}],\"n\":{\"x\":-9223372036854775808,"
            "\"y\":-2147483648},\"q\"\":\"v\"}");
}

// Only quote, backslash, \b, \f, \n, \r and \t are escaped. 0x01, 0x7F, '/' and multibyte UTF-8
// pass through unchanged.
TEST(UmessageWrite, StringEscapes) {
  umessage m;
  m.add("s", "q\" b\\ \b\f\n\r\t \x01 / \xC3\xA9 \x7F");
  EXPECT_EQ(Text(m), "{\"s\":\"q\\\" b\\\\ \\b\\f\\n\\r\\t \x01 / \xC3\xA9 \x7F\"}");
}

// Strings are scanned many bytes at a time for the bytes that need an
// escape; every byte value, at every place in and around such a block, must
// come out as the byte-by-byte rule writes it.
TEST(UmessageWrite, StringEscapesAtEveryPlace) {
  // A byte-by-byte reference using the same escape set as the writer.
  auto escaped = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += c;
      }
    }
    return out;
  };
  // The fixed seed makes failures repeatable. Each round makes a run of 0 to 69 'a' bytes and
  // overwrites up to three random positions with random bytes. The first 256 rounds also plant the
  // byte value of round, so every byte value appears.
  std::mt19937 rng(16);
  for (int round = 0; round < 3000; ++round) {
    std::string s(rng() % 70, 'a');
    const int escapes = static_cast<int>(rng() % 4);
    for (int i = 0; i < escapes && !s.empty(); ++i)
      s[rng() % s.size()] = static_cast<char>(rng() % 256);
    if (round < 256 && !s.empty()) s[rng() % s.size()] = static_cast<char>(round);
    umessage m;
    // The length is passed explicitly so embedded zero bytes stay in the string.
    m.add("s", ustring(s.data(), s.size()));
    std::string want = "{\"s\":\"";
    want += escaped(s);
    want += "\"}";
    ASSERT_EQ(Text(m), want) << round;
  }
}

// Doubles are written as printf's %g writes them: six significant digits, exponent form below 1e-4
// or once rounding reaches 1e6, and trailing zeros dropped. So 999999.5 rounds to 1e+06. Each case
// is also checked against snprintf itself.
TEST(UmessageWrite, DoublesAsPercentG) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c :
       {Case{595.2756, "595.276"}, Case{1000000, "1e+06"}, Case{0.5, "0.5"}, Case{0.1, "0.1"},
        Case{123.456789, "123.457"}, Case{-0.000012, "-1.2e-05"}, Case{2.0, "2"},
        Case{123456, "123456"}, Case{1234567, "1.23457e+06"}, Case{0.0001, "0.0001"},
        Case{1e-300, "1e-300"}, Case{-0.0, "-0"}, Case{999999.5, "1e+06"}, Case{1e100, "1e+100"}}) {
    umessage m;
    m.add("d", c.value);
    EXPECT_EQ(Text(m), std::string("{\"d\":") + c.text + "}") << c.value;
    char printf_text[64];
    std::snprintf(printf_text, sizeof printf_text, "%g", c.value);
    EXPECT_STREQ(printf_text, c.text);
  }
  // No number stands for these: they are written as null.
  umessage m;
  // Two values under one name form an array, showing that infinity and NaN both become null.
  m.add("d", std::numeric_limits<double>::infinity());
  m.add("d", std::nan(""));
  EXPECT_EQ(Text(m), "{\"d\":[null,null]}");
}

// write appends after what the stream or string already holds.
TEST(UmessageWrite, StreamIsAppendedAndFlushed) {
  std::ostringstream out;
  out << "x";
  umessage(ustring("ping")).write(out);
  EXPECT_EQ(out.str(), "x{\"what\":\"ping\"}");
  std::string s = "y";
  umessage().write(s);
  EXPECT_EQ(s, "y{}");
}

// A message that fits goes on one line with spaces inside the braces. Otherwise each entry gets
// its own line, indented two spaces per level. "sub" stays inline while the five entries of "wide"
// are split up.
TEST(UmessageWrite, DiagnosticForm) {
  EXPECT_EQ(umessage().to_diagnostic(), "{}");
  umessage small;
  small.add("a", 1);
  small.add("b", "x");
  EXPECT_EQ(small.to_diagnostic(), "{ \"a\": 1, \"b\": \"x\" }");

  umessage big;
  big.add("list", 1);
  big.add("list", 2);
  big.add("name", "a long text that does not fit on the line");
  auto inner = std::make_shared<umessage>();
  inner->add("k", true);
  big.add("sub", inner);
  auto wide = std::make_shared<umessage>();
  for (const char* n : {"a", "b", "c", "d", "e"}) wide->add(n, 0);
  big.add("wide", wide);
  EXPECT_EQ(big.to_diagnostic(),
            "{\n"
            "  \"list\": [ 1, 2 ],\n"
            "  \"name\": \"a long text that does not fit on the line\",\n"
            "  \"sub\": { \"k\": true },\n"
            "  \"wide\": {\n"
            "    \"a\": 0,\n"
            "    \"b\": 0,\n"
            "    \"c\": 0,\n"
            "    \"d\": 0,\n"
            "    \"e\": 0\n"
            "  }\n"
            "}");
}

// ---- the written text is JSON ------------------------------------------------

// A message of every value type, with names and strings a JSON parser takes
// as they are (valid UTF-8, no quote, backslash or raw control byte in names).
umessage RandomMessage(std::mt19937& rng, int depth) {
  umessage m;
  // Kind 5, a nested message, is only drawn while depth is at most 2, which bounds the recursion.
  std::uniform_int_distribution<int> kind(0, depth > 2 ? 4 : 5);
  std::uniform_int_distribution<int> count(1, 3);
  const char* names[] = {"a", "B", "what", "name with space", "\xC3\xA9t\xC3\xA9", "z[1]", "n"};
  const char* strings[] = {
      "",       "plain", "quote \" and \\ back", "tab\tline\nfeed\rret\b\f", "\xE2\x82\xAC euro",
      "/slash/"};
  for (const char* name : names) {
    // About a third of the names are skipped. Each chosen name gets one to three values of one
    // kind, since mixing types under a name throws.
    if (rng() % 3 == 0) continue;
    int k = kind(rng);
    int n = count(rng);
    for (int i = 0; i < n; ++i) {
      switch (k) {
        case 0:
          m.add(name, static_cast<std::int32_t>(rng()));
          break;
        case 1:
          // Two 32-bit draws fill all 64 bits, so large and negative int64 values occur.
          m.add(name, static_cast<std::int64_t>((std::uint64_t(rng()) << 32) | rng()));
          break;
        case 2:
          // A value between about -2e9 and 2.3e9 is scaled by 2^-40 to 2^39, giving both signs
          // over a wide exponent range.
          m.add(name,
                std::ldexp(static_cast<double>(rng()) - 2e9, static_cast<int>(rng() % 80) - 40));
          break;
        case 3:
          m.add(name, rng() % 2 == 0);
          break;
        case 4:
          m.add(name, strings[rng() % 6]);
          break;
        default:
          m.add(name, std::make_shared<umessage>(RandomMessage(rng, depth + 1)));
          break;
      }
    }
  }
  return m;
}

// Compares a message with the JSON value a real parser made of its text.
void ExpectSameAsJson(const umessage& m, const nlohmann::json& j, const std::string& where) {
  ASSERT_TRUE(j.is_object()) << where;
  ASSERT_EQ(j.size(), m.size()) << where;
  for (const auto& [name, values] : m.entries()) {
    std::string key = name.str();
    ASSERT_TRUE(j.contains(key)) << where << "/" << key;
    const nlohmann::json& v = j.at(key);
    // The JSON side must be an array exactly when the writer chose one: the flag is set or the
    // count is not one.
    bool array = values->is_array || values->size() != 1;
    ASSERT_EQ(v.is_array(), array) << where << "/" << key;
    for (std::size_t i = 0; i < values->size(); ++i) {
      const nlohmann::json& e = array ? v.at(i) : v;
      std::string at = where + "/" + key + "[" + std::to_string(i) + "]";
      switch (values->type()) {
        case umessage::type_int:
        case umessage::type_int64:
          EXPECT_EQ(e.get<std::int64_t>(), m.get_int64(name, i)) << at;
          break;
        case umessage::type_double: {
          // Doubles are compared at six significant digits (%.5e), the precision the %g writer
          // keeps.
          char want[32];
          std::snprintf(want, sizeof want, "%.5e", m.get_double(name, i));
          char got[32];
          std::snprintf(got, sizeof got, "%.5e", e.get<double>());
          EXPECT_STREQ(got, want) << at;
          break;
        }
        case umessage::type_bool:
          EXPECT_EQ(e.get<bool>(), m.get_bool(name, i)) << at;
          break;
        case umessage::type_string:
          EXPECT_EQ(e.get<std::string>(), m.get_string(name, i).str()) << at;
          break;
        case umessage::type_message:
          ExpectSameAsJson(m.get_message(name, i), e, at);
          break;
      }
    }
  }
}

TEST(UmessageWrite, RealJsonParserReadsTheSameValues) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 200; ++round) {
    umessage m = RandomMessage(rng, 0);
    std::string text = Text(m);
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(text)) << text;
    ExpectSameAsJson(m, j, "#" + std::to_string(round));
    // Stops after the first bad round so one fault does not flood the output.
    if (HasFailure()) break;
  }
}

// ---- reader ------------------------------------------------------------------

TEST(UmessageRead, RoundTripChangesOnlyWhatTheFormChanges) {
  // A read-back keeps the values but not what the text form loses. Doubles keep %g precision,
  // whole-number doubles and small int64 values come back as int, and the \r escape is read as a
  // newline. [7] keeps the array flag.
  umessage m;
  m.add("d", 123.456789);
  m.add("two", 2.0);
  m.add("big", std::int64_t(5));
  m.add("s", "a\rb\n\"\\");
  m.add_array("one", 7);
  m.add("f", false);
  auto nested = std::make_shared<umessage>(ustring("n"));
  nested->add("x", -1);
  m.add("m", nested);
  umessage back = MustRead(Text(m));
  EXPECT_EQ(Text(back),
            "{\"big\":5,\"d\":123.457,\"f\":false,\"m\":{\"what\":\"n\",\"x\":-1},"
            "\"one\":[7],\"s\":\"a\\nb\\n\\\"\\\\\",\"two\":2}");
  EXPECT_TRUE(back.has("two", umessage::type_int, 0));
  EXPECT_TRUE(back.has("big", umessage::type_int, 0));
  EXPECT_TRUE(back.array("one")->is_array);
  EXPECT_EQ(back.get_string("s"), "a\nb\n\"\\");
}

// Arrays mixing ints and doubles become double arrays. Empty arrays and null create no entry, and
// a one-element array still sets is_array.
TEST(UmessageRead, Arrays) {
  umessage m = MustRead(R"({"i":[1,2,3.5],"r":[1.5,2],"e":[],"n":null,"o":[{"a":1},{}],
                           "s":["x","y"],"b":[true,false]})");
  EXPECT_EQ(Text(m),
            R"({"b":[true,false],"i":[1,2,3.5],"o":[{"a":1},{}],"r":[1.5,2],"s":["x","y"]})");
  EXPECT_TRUE(m.has("i", umessage::type_double, 2));
  EXPECT_TRUE(m.has("r", umessage::type_double, 1));
  EXPECT_FALSE(m.has("e"));
  EXPECT_FALSE(m.has("n"));
  umessage one = MustRead(R"({"o":[{"a":1}]})");
  EXPECT_TRUE(one.array("o")->is_array);
}

TEST(UmessageRead, TokensCommentsAndSeparators) {
  struct Case {
    const char* text;
    const char* written;
  };
  for (const Case& c : {
           Case{" // line\n {\"a\":1}", R"({"a":1})"},
           Case{"/* block */{\"a\":/**/2}", R"({"a":2})"},
           Case{"{/*/ still a comment */\"a\":3}", R"({"a":3})"},
           Case{"{\"a\":1/* c */,\"b\":2}", R"({"a":1,"b":2})"},
           Case{"{\"a\":1 \"b\":2,}", R"({"a":1,"b":2})"},
           Case{"{\"a\" \"b\":1}", R"({"ab":1})"},  // adjacent strings join
           Case{"{\"a\":+5,\"b\":-0,\"c\":1e2,\"d\":-2.}", R"({"a":5,"b":0,"c":100,"d":-2})"},
           Case{"{\"a\":99999999999,\"b\":-99999999999}", R"({"a":2147483647,"b":-2147483648})"},
           Case{"{\"a\":1e999}", R"({"a":null})"},
           Case{"{} trailing text is not read", "{}"},
           Case{"{\"a\":\"\\u0041\\/\"}", R"({"a":"u0041/"})"},
       }) {
    EXPECT_EQ(Text(MustRead(c.text)), c.written) << c.text;
  }
  EXPECT_TRUE(std::isinf(MustRead("{\"a\":1e999}").get_double("a")));
}

// A little-endian byte order mark switches the reader to UTF-16. The units are written low byte
// first, and the result must equal the UTF-8 source.
TEST(UmessageRead, Utf16Input) {
  std::string text = "{\"a\":\"\xC3\xA9\"}";
  std::string utf16 = "\xFF\xFE";
  std::u16string units = ustring(text).to_utf16();
  for (char16_t u : units) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  EXPECT_EQ(Text(MustRead(utf16)), text);
}

// A failure logs one [ERROR] line naming umessage::read and the line of the failing token. The
// message keeps the values read before it, and the earlier "old" entry is always gone, so read
// starts from an empty message. A repeated name fails at the repeat, and a bad array keeps its
// leading values.
TEST(UmessageRead, Failures) {
  struct Case {
    const char* text;
    const char* log;      // the end of the log line
    const char* partial;  // what is left in the message
  };
  for (const Case& c : {
           Case{"", "unexpected element in json at line 1\n", "{}"},
           Case{"[1]", "unexpected element in json at line 1\n", "{}"},
           Case{"{\"a\":1,\"a\":2}", "unexpected element in json at line 1\n", R"({"a":1})"},
           Case{"{\"a\":1,\n\"b\":[\"x\",2]}", "unexpected element in json at line 2\n",
                R"({"a":1,"b":["x"]})"},
           Case{"{\"a\":[1,\"x\"]}", "at line 1\n", R"({"a":[1]})"},
           Case{"{\"a\":[[1]]}", "at line 1\n", "{}"},
           Case{"{\"a\":[null]}", "at line 1\n", "{}"},
           Case{"{\"a\":[{},1]}", "at line 1\n", R"({"a":[{}]})"},
           Case{"{\"a\":tru}", "at line 1\n", "{}"},
           Case{"{\"a\":True}", "at line 1\n", "{}"},
           Case{"{\"a\":nulls}", "at line 1\n", "{}"},
           Case{"{\"a\":1", "at line 1\n", R"({"a":1})"},
           Case{"{\"a\" 1}", "at line 1\n", "{}"},
           Case{"{1:2}", "at line 1\n", "{}"},
           Case{"{\"a\":-}", "at line 1\n", "{}"},
           Case{"{\"a\":\"unterminated", "at line 1\n", R"({"a":"unterminated"})"},
           Case{"{\"a\":{\"b\":\n\n1,]}}", "unexpected element in json at line 3\n", "{}"},
           // Names out of order: a repeat is still the error at its own line,
           // also when a later member fails too, and the members before it stay.
           Case{"{\"b\":1,\n\"a\":2,\n\"c\":3,\n\"a\":4,\n\"d\":tru}",
                "unexpected element in json at line 4\n", R"({"a":2,"b":1,"c":3})"},
           Case{"{\"c\":1,\n\"a\":null,\n\"b\":2,\n\"a\":[],\n\"a\":3,\n\"a\":{\"x\":tru}}",
                "unexpected element in json at line 6\n", R"({"a":3,"b":2,"c":1})"},
           Case{"{\"b\":1,\n\"a\":2,\n\"c\":3,\n\"a\":4,\n\"\":5}",
                "unexpected element in json at line 4\n", R"({"a":2,"b":1,"c":3})"},
           Case{"{\"z\":1,\n\"y\":{\"b\":1,\n\"a\":2,\"c\":3,\"a\":4},\n\"x\":2}",
                "unexpected element in json at line 3\n", R"({"z":1})"},
           Case{"{\"c\":1,\n\"a\":2,\n\"b\":[1,\n\"x\"]}", "unexpected element in json at line 4\n",
                R"({"a":2,"b":[1],"c":1})"},
       }) {
    umessage m;
    // Pre-filled so every case also shows that read discards earlier content.
    m.add("old", 1);
    std::string log;
    EXPECT_FALSE(Read(c.text, m, &log)) << c.text;
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find(":umessage::read:"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(c.log)) << c.text << " -> " << log;
    EXPECT_EQ(Text(m), c.partial) << c.text;
  }
}

TEST(UmessageRead, NulByteIsAnError) {
  // The explicit length 14 keeps the NUL inside the text. Reading stops there with an error, but
  // "a" stays.
  std::string text("{\"a\":1,\0\"b\":2}", 14);
  umessage m;
  EXPECT_FALSE(Read(text, m));
  EXPECT_EQ(Text(m), R"({"a":1})");
}

// A stream that is already failed is refused before any parsing, with an "invalid stream" log
// line.
TEST(UmessageRead, FailedStream) {
  std::istringstream in("{}");
  in.setstate(std::ios::failbit);
  umessage m;
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  EXPECT_FALSE(m.read(in));
  std::cerr.rdbuf(old);
  EXPECT_TRUE(captured.str().ends_with("] invalid stream\n")) << captured.str();
}

TEST(UmessageRead, NestingIsBounded) {
  // Builds the given number of {"a": levels around an innermost {}. kMaxDepth levels pass and one
  // more is refused. 100000 levels must also be refused by the depth check without overflowing the
  // stack.
  auto nested = [](int levels) {
    std::string t;
    for (int i = 0; i < levels; ++i) t += "{\"a\":";
    t += "{}";
    for (int i = 0; i < levels; ++i) t += "}";
    return t;
  };
  umessage m;
  EXPECT_TRUE(Read(nested(umessage::kMaxDepth), m));
  std::string log;
  EXPECT_FALSE(Read(nested(umessage::kMaxDepth + 1), m, &log));
  EXPECT_NE(log.find("nesting too deep in json at line 1"), std::string::npos) << log;
  // Far deeper input fails the same way, without exhausting the stack.
  EXPECT_FALSE(Read(nested(100000), m));
}

// Each fixture must survive a write and re-read with identical text, and a JSON parser must see
// the written text and the original as equal values.
TEST(UmessageRead, FixturesRoundTrip) {
  for (const char* name : {"definitions.json", "request.json", "ticket.json"}) {
    std::string text = tstest::ReadFile(tstest::SourceDir() / "bench" / "fixtures" / name);
    umessage m = MustRead(text);
    std::string written = Text(m);
    EXPECT_EQ(Text(MustRead(written)), written) << name;
    EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(text)) << name;
  }
}

}  // namespace
