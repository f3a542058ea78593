// The scanner behind umessage::read against the reader on the text stream
// parser (read_reference), over generated inputs: valid documents of every
// shape, numbers of every form and range, strings with escapes, raw line
// breaks, 0 bytes and invalid UTF-8, white space and comments, deep nesting,
// every input encoding, and mutated, truncated and garbage inputs. Both must
// agree on the outcome, the error text (line number included) and the
// message left behind, down to type codes, array flags and the bits of
// doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <typeinfo>

#include "support/MessageDump.h"
#include "support/TestSupport.h"
#include "utils/umessage.h"
#include "utils/umessage_reader.h"

namespace {

using tsu::text_reader::read_reference;
using tsu::text_reader::read_scanned;

struct Outcome {
  std::string error;    // the exception's type and text, empty after success
  std::string message;  // DumpMessage of the message left behind
};

template <typename Read>
Outcome Run(Read read) {
  Outcome o;
  umessage m;
  m.add("before", 1);  // a read starts from an empty message
  try {
    read(m);
  } catch (const std::exception& e) {
    o.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  tstest::DumpMessage(m, o.message);
  return o;
}

// Reads `bytes` with the reference reader and with the scanner, from a
// stream and from memory; true when all three agree (failures are recorded).
bool Agree(const std::string& bytes) {
  const Outcome want = Run([&](umessage& m) {
    std::istringstream in(bytes);
    read_reference(m, in);
  });
  const Outcome stream = Run([&](umessage& m) {
    std::istringstream in(bytes);
    read_scanned(m, in);
  });
  const Outcome memory = Run([&](umessage& m) { read_scanned(m, bytes); });
  auto shown = [&] {
    std::string s = bytes.size() > 400 ? bytes.substr(0, 400) + "..." : bytes;
    for (char& c : s) {
      if (c == 0) c = '@';
    }
    return s;
  };
  EXPECT_EQ(stream.error, want.error) << shown();
  EXPECT_EQ(stream.message, want.message) << shown();
  EXPECT_EQ(memory.error, want.error) << shown();
  EXPECT_EQ(memory.message, want.message) << shown();
  return stream.error == want.error && stream.message == want.message &&
         memory.error == want.error && memory.message == want.message;
}

// ---- generated documents ------------------------------------------------------------------

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string Document() {
    std::string out;
    Space(out);
    Object(out, 0);
    if (Chance(4)) Space(out);
    if (Chance(8)) out += Pick({"trailing", "{", "}", " x", "\0"});
    return out;
  }

  std::uint32_t Next(std::uint32_t n) { return rng_() % n; }
  bool Chance(std::uint32_t one_in) { return Next(one_in) == 0; }

 private:
  std::string Pick(std::initializer_list<std::string_view> options) {
    return std::string(options.begin()[Next(static_cast<std::uint32_t>(options.size()))]);
  }

  // White space and comments between tokens (often none).
  void Space(std::string& out) {
    if (Chance(2)) return;
    const int pieces = static_cast<int>(Next(3)) + 1;
    for (int i = 0; i < pieces; ++i) {
      switch (Next(12)) {
        case 0:
          out += "// line comment";
          out += Pick({"\n", "\r", "\r\n", "\n\r"});
          break;
        case 1:
          out += Pick({"/* block */", "/**/", "/*/ x */", "/* a\nb\r\nc */", "/* * / **/"});
          break;
        case 2:
          out += Pick({"/ ", "/x", "/\n"});
          break;
        case 3:
          out += Pick({"\r\n", "\n\n", "\r\r", "\n\r\n"});
          break;
        default:
          out += Pick({" ", "\t", "\n", "\r", "\v", "\f", "  ", "\r\n  "});
          break;
      }
    }
  }

  std::string Name() {
    switch (Next(10)) {
      case 0:
        return Pick({"", "a/b", "q?", "with \\\"quote", "tab\\tname"});
      case 1:
        return Pick({"a", "b", "c"});  // repeats
      case 2:
        return std::string(Next(40) + 1, static_cast<char>('a' + Next(26)));
      default:
        return std::string(1, static_cast<char>('a' + Next(26))) + std::to_string(Next(1000));
    }
  }

  void String(std::string& out) {
    out += '"';
    const int pieces = static_cast<int>(Next(6));
    for (int i = 0; i < pieces; ++i) {
      switch (Next(10)) {
        case 0:
          out += Pick({"\\n", "\\r", "\\t", "\\b", "\\f", "\\\"", "\\\\", "\\/", "\\u0041", "\\x",
                       "\\\n", "\\\r"});
          break;
        case 1:
          out += Pick({"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\x80\x80",
                       "\xED\xA0\x80"});
          break;
        case 2:
          out += Pick({"\n", "\r", "\r\n", std::string_view("\0", 1), "\x01", "\x7F"});
          break;
        case 3:
          out += "\"";
          Space(out);
          out += "\"";  // adjacent strings join
          break;
        case 4:
          out += std::string(Next(100), 'x');
          break;
        default:
          out += Pick({"plain", "a b", "{}[],:", "true", "12", "/*", "//"});
          break;
      }
    }
    out += '"';
  }

  std::string Number() {
    std::string sign = Pick({"", "", "", "-", "+"});
    switch (Next(9)) {
      case 0:
        return sign + std::to_string(Next(10));
      case 1:
        return sign + std::to_string(rng_());
      case 2:
        return sign + Pick({"2147483647", "2147483648", "2147483649", "4294967296", "99999999999",
                            "000000000000000000001", "0000", "10000000000",
                            "123456789012345678901234567890"});
      case 3:
        return sign + std::to_string(Next(1000)) + "." + std::to_string(Next(100000));
      case 4:
        return sign + std::to_string(Next(100)) + Pick({".", "e", "E", "e+", "e-", ".e", ".e5"});
      case 5:
        return sign + std::to_string(Next(10)) + Pick({"e", "E"}) + Pick({"", "+", "-"}) +
               std::to_string(Next(400));
      case 6:
        return sign + Pick({"1e999", "1e-999", "4.9e-324", "2.5e-324", "1.7976931348623157e308",
                            "1.8e308", "2.2250738585072011e-308", "0.1", "0.30000000000000004",
                            "123456789012345678901234567890.5"});
      case 7:
        return sign + std::to_string(Next(100)) + "." + std::to_string(Next(100)) +
               Pick({"e", "E"}) + Pick({"", "+", "-"}) + std::to_string(Next(40));
      default:
        return sign + std::to_string(Next(100000));
    }
  }

  void Value(std::string& out, int depth, int kind) {
    switch (kind) {
      case 0:
        if (depth < 6 || Chance(3)) {
          Object(out, depth + 1);
        } else {
          out += "{}";
        }
        break;
      case 1:
        out += Pick({"true", "false"});
        break;
      case 2:
        String(out);
        break;
      case 3:
        out += Number();
        break;
      case 4:
        out += "null";
        break;
      default:
        Array(out, depth);
        break;
    }
  }

  void Array(std::string& out, int depth) {
    out += '[';
    Space(out);
    const int n = static_cast<int>(Next(5));
    int kind = static_cast<int>(Next(4));
    for (int i = 0; i < n; ++i) {
      if (Chance(12)) kind = static_cast<int>(Next(6));  // mixed kinds, null, nested arrays
      Value(out, depth, kind);
      Space(out);
      if (i + 1 < n || Chance(6)) out += Chance(10) ? "" : ",";
      Space(out);
    }
    out += ']';
  }

  void Object(std::string& out, int depth) {
    if (depth > 0 && Chance(60)) {
      // A nesting close to the bound, or past it.
      const int levels = umessage::kMaxDepth - 2 + static_cast<int>(Next(5));
      for (int i = 0; i < levels; ++i) out += "{\"n\":";
      out += "{}";
      for (int i = 0; i < levels; ++i) out += '}';
      return;
    }
    out += '{';
    Space(out);
    const int n = static_cast<int>(Next(depth == 0 ? 12 : 5));
    for (int i = 0; i < n; ++i) {
      out += '"';
      out += Name();
      out += '"';
      Space(out);
      out += Chance(30) ? "" : ":";
      Space(out);
      Value(out, depth, static_cast<int>(Next(depth > 8 ? 5 : 6)));
      Space(out);
      if (i + 1 < n || Chance(6)) out += Chance(10) ? "" : ",";
      Space(out);
    }
    out += '}';
  }

  std::mt19937 rng_;
};

// The text in another encoding: UTF-16 of either byte order, with or without
// a byte order mark, or with the UTF-8 one. UTF-16 comes from the UTF-8 text
// as it is, invalid sequences and all, so that unpaired surrogates and odd
// lengths occur too.
std::string Encode(const std::string& text, int how) {
  if (how == 0) return "\xEF\xBB\xBF" + text;
  const bool big = how % 2 == 1;
  std::string out;
  if (how <= 2) out = big ? "\xFE\xFF" : "\xFF\xFE";
  std::u16string units = ustring(text).to_utf16();
  if (how == 5 && !units.empty()) units.insert(units.size() / 2, 1, char16_t(0xD800));
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big ? std::string{hi, lo} : std::string{lo, hi};
  }
  if (how == 6) out.pop_back();
  return out;
}

// A few random edits: bytes replaced, inserted or deleted (from the bytes the
// reader cares about, or any byte), or the text cut short.
std::string Mutate(std::string s, Generator& g) {
  static constexpr char kChosen[] = "{}[],:\"\\/*+-.eE019 \t\r\n\0tfnaluxrs";
  static const std::string kBytes(kChosen, sizeof kChosen - 1);
  const int edits = static_cast<int>(g.Next(3)) + 1;
  for (int i = 0; i < edits && !s.empty(); ++i) {
    const std::size_t at = g.Next(static_cast<std::uint32_t>(s.size()));
    const char c = g.Chance(4) ? static_cast<char>(g.Next(256))
                               : kBytes[g.Next(static_cast<std::uint32_t>(kBytes.size()))];
    switch (g.Next(4)) {
      case 0:
        s[at] = c;
        break;
      case 1:
        s.insert(at, 1, c);
        break;
      case 2:
        s.erase(at, 1);
        break;
      default:
        s.resize(at);
        break;
    }
  }
  return s;
}

TEST(UmessageScanner, GeneratedDocumentsReadAsTheReferenceReadsThem) {
  Generator g(17);
  int failed = 0, read = 0;
  for (int round = 0; round < 6000 && failed < 5; ++round) {
    const std::string text = g.Document();
    umessage probe;
    std::istringstream in(text);
    try {
      read_reference(probe, in);
      ++read;
    } catch (const std::exception&) {
    }
    if (!Agree(text)) ++failed;
    if (!Agree(Mutate(text, g))) ++failed;
    if (g.Chance(4) && !Agree(Encode(text, static_cast<int>(g.Next(7))))) ++failed;
  }
  // The generator makes valid documents too, not only errors.
  EXPECT_GT(read, 1000);
}

// Decimals without an exponent are converted on a short path when their
// digits allow an exact one; it must give the bits strtod gives, on both
// sides of each of its limits (2^53, 16 significant digits, 22 after the
// point) and for leading and trailing zeros and both signs.
TEST(UmessageScanner, DecimalsReadAsStrtodReadsThem) {
  std::mt19937 rng(53);
  std::string doc =
      "{\"edges\":[9007199254740992.0,9007199254740993.0,-9007199254740991.5,"
      "0.0000000000000000000001,0.00000000000000000000001,1.0000000000000000000001,"
      "-0.0,+0.0,0.,1234567890123456.7,123456789012345.67,0.1,0.3,2.675,1e5,1.5e-3]";
  for (int round = 0; round < 200; ++round) {
    doc += ",\"n" + std::to_string(round) + "\":[";
    for (int i = 0; i < 25; ++i) {
      if (i) doc += ',';
      std::string digits(1 + rng() % 24, '0');
      for (char& c : digits) c = static_cast<char>('0' + rng() % 10);
      if (rng() % 3 == 0) digits.insert(0, std::string(rng() % 4, '0'));
      const std::size_t point = rng() % (digits.size() + 1);
      doc += (rng() % 4 == 0   ? "-"
              : rng() % 8 == 0 ? "+"
                               : "") +
             digits.substr(0, point) + (point == 0 ? "0." : ".") + digits.substr(point);
    }
    doc += ']';
  }
  doc += '}';
  EXPECT_TRUE(Agree(doc));
  umessage m;
  ASSERT_TRUE(tsu::read_message(m, doc));
  // The reference reader agrees above; strtod is what both follow.
  double v = 0;
  ASSERT_TRUE(m.find("edges", 1, v));
  EXPECT_EQ(v, std::strtod("9007199254740993.0", nullptr));
  ASSERT_TRUE(m.find("edges", 5, v));
  EXPECT_EQ(v, std::strtod("1.0000000000000000000001", nullptr));
}

TEST(UmessageScanner, GarbageAndShortInputs) {
  Generator g(4242);
  int failed = 0;
  static constexpr char kChosen[] = "{}[],:\"\\/* \n\r\t\0a1-e.";
  static const std::string kBytes(kChosen, sizeof kChosen - 1);
  for (int round = 0; round < 20000 && failed < 5; ++round) {
    std::string s;
    const int n = static_cast<int>(g.Next(12));
    const bool any = g.Chance(3);
    for (int i = 0; i < n; ++i) {
      s += any ? static_cast<char>(g.Next(256))
               : kBytes[g.Next(static_cast<std::uint32_t>(kBytes.size()))];
    }
    if (g.Chance(2)) s = "{" + s;
    if (!Agree(s)) ++failed;
  }
  // Every start the encoding detection tells apart, with what may follow.
  for (std::string head :
       {"", "\xFE", "\xFF", "\xEF", "\xFE\xFF", "\xFF\xFE", "\xEF\xBB", "\xEF\xBB\xBF", "{", " "}) {
    for (std::string tail :
         {std::string(), std::string(1, '\0'), std::string("\0{", 2), std::string("{\0}\0", 4),
          std::string("\0{\0}", 4), std::string("\xBB\0{}", 4), std::string("{}"),
          std::string("\0\0{\0\"\0a\0\"\0:\0\x01\0}", 15)}) {
      Agree(head + tail);
    }
  }
}

// A stream buffer that hands its text out in small pieces, so that a reader
// learns little from what the stream has at hand and reads block after block.
class ChunkedBuf : public std::streambuf {
 public:
  ChunkedBuf(const std::string& text, std::size_t chunk) : text_(text), chunk_(chunk) {}

 protected:
  int_type underflow() override {
    if (at_ >= text_.size()) return traits_type::eof();
    const std::size_t n = std::min(chunk_, text_.size() - at_);
    char* p = const_cast<char*>(text_.data()) + at_;
    setg(p, p, p + n);
    at_ += n;
    return traits_type::to_int_type(*p);
  }

 private:
  const std::string& text_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

// Reads `bytes` through a stream that gives them out in pieces; the same
// outcome as the reference reader's.
bool AgreeInPieces(const std::string& bytes, std::size_t chunk) {
  const Outcome want = Run([&](umessage& m) {
    std::istringstream in(bytes);
    read_reference(m, in);
  });
  const Outcome pieces = Run([&](umessage& m) {
    ChunkedBuf buf(bytes, chunk);
    std::istream in(&buf);
    read_scanned(m, in);
  });
  EXPECT_EQ(pieces.error, want.error) << chunk;
  EXPECT_EQ(pieces.message, want.message) << chunk;
  return pieces.error == want.error && pieces.message == want.message;
}

TEST(UmessageScanner, LargeInputsAcrossReadBlocks) {
  // Strings and members long enough to cross the stream's read blocks, in
  // order and out of order, with a repeat far down, and cut short.
  std::string text = "{";
  for (int i = 0; i < 3000; ++i) {
    text +=
        "\"k" + std::to_string((i * 7919) % 3000) + "\":\"" + std::string(i % 97, 'v') + "\",\n";
  }
  text += "\"long\":\"" + std::string(200000, 'x') + "\\n\"}";
  EXPECT_TRUE(Agree(text));
  EXPECT_TRUE(Agree(text.substr(0, 150000)));
  std::string repeated = text;
  repeated.insert(1, "\"k2999\":1,");
  EXPECT_TRUE(Agree(repeated));
  EXPECT_TRUE(Agree(Encode(text, 1)));
  for (std::size_t chunk : {1000, 70000}) {
    EXPECT_TRUE(AgreeInPieces(text, chunk));
    EXPECT_TRUE(AgreeInPieces(repeated.substr(0, 100000), chunk));
    EXPECT_TRUE(AgreeInPieces(Encode(text, 2), chunk));
  }
}

TEST(UmessageScanner, JsonTestSuiteCasesAndTheirMutations) {
  std::filesystem::path dir =
      tstest::SourceDir() / "tests" / "data" / "JSONTestSuite" / "test_parsing";
  Generator g(99);
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string bytes = tstest::ReadFile(entry.path());
    ++cases;
    EXPECT_TRUE(Agree(bytes)) << entry.path().filename();
    for (int i = 0; i < 8; ++i) Agree(Mutate(bytes, g));
  }
  EXPECT_GT(cases, 300);
}

TEST(UmessageScanner, StreamsAndMemoryReadAlike) {
  // A failed stream is refused before anything is read.
  std::istringstream failed("{}");
  failed.setstate(std::ios::failbit);
  umessage m;
  m.add("x", 1);
  EXPECT_THROW(read_scanned(m, failed), std::runtime_error);
  EXPECT_TRUE(m.empty());

  // read_message logs as umessage::read does.
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  EXPECT_TRUE(tsu::read_message(m, "{\"a\":[1,2.5]}"));
  EXPECT_FALSE(tsu::read_message(m, "{\"a\":\n[1,\"x\"]}"));
  std::cerr.rdbuf(old);
  EXPECT_TRUE(captured.str().ends_with("] unexpected element in json at line 2\n"))
      << captured.str();
  EXPECT_EQ(m.to_text(), R"({"a":[1]})");
}

}  // namespace
