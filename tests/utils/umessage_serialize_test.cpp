// umessage flat form: the bytes written, reading versions 1 to 4, the errors,
// and damaged data (early ends, huge counts, deep nesting) read safely.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <sstream>

#include "support/TestSupport.h"
#include "support/heap/HeapWatch.h"
#include "utils/umessage.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Flat(const umessage& m) {
  std::string s;
  m.flatten(s);
  return s;
}

// Unflattens from memory; returns the result and the log written meanwhile.
bool Unflatten(const std::string& bytes, umessage& m, std::string* log = nullptr) {
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  bool ok = m.unflatten(bytes.data(), bytes.size());
  std::cerr.rdbuf(old);
  if (log) *log = captured.str();
  return ok;
}

umessage ReadText(const std::string& text) {
  std::istringstream in(text);
  umessage m;
  EXPECT_TRUE(m.read(in)) << text;
  return m;
}

TEST(UmessageFlatten, Bytes) {
  EXPECT_EQ(Flat(umessage()), Bytes({4, 0, 0}));
  EXPECT_EQ(Flat(umessage(ustring("ping"))),
            Bytes({4, 2, 4, 'p', 'i', 'n', 'g', 4, 'w', 'h', 'a', 't', 1, 2, 4, 0, 1, 1}));

  struct Case {
    std::int64_t value;
    bool wide;
    std::string packed;
  };
  for (const Case& c : {
           Case{0, false, Bytes({0x00})},
           Case{127, false, Bytes({0x7F})},
           Case{128, false, Bytes({0x80, 0x80})},
           Case{16383, false, Bytes({0xBF, 0xFF})},
           Case{16384, false, Bytes({0xC0, 0x40, 0x00})},
           Case{2097152, false, Bytes({0xE0, 0x20, 0x00, 0x00})},
           Case{268435456, false, Bytes({0xF0, 0x10, 0x00, 0x00, 0x00})},
           Case{-1, false, Bytes({0xF0, 0xFF, 0xFF, 0xFF, 0xFF})},
           Case{std::numeric_limits<std::int32_t>::min(), false, Bytes({0xF0, 0x80, 0, 0, 0})},
           Case{34359738368LL, true, Bytes({0xF8, 0x08, 0, 0, 0, 0})},
           Case{4398046511104LL, true, Bytes({0xFC, 0x04, 0, 0, 0, 0, 0})},
           Case{562949953421312LL, true, Bytes({0xFE, 0x02, 0, 0, 0, 0, 0, 0})},
           Case{72057594037927936LL, true, Bytes({0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0})},
           Case{-1, true, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
       }) {
    umessage m;
    if (c.wide) {
      m.add("v", c.value);
    } else {
      m.add("v", static_cast<std::int32_t>(c.value));
    }
    std::string want = Bytes({4, 1, 1, 'v', 1, 1, c.wide ? 6 : 1, 0, 1}) + c.packed;
    EXPECT_EQ(Flat(m), want) << c.value;
    umessage back;
    ASSERT_TRUE(Unflatten(want, back)) << c.value;
    EXPECT_EQ(back, m) << c.value;
  }

  umessage m;
  m.add_array("d", 1.5);
  m.add("b", true);
  m.add("b", false);
  EXPECT_EQ(Flat(m), Bytes({4, 2, 1, 'b', 1, 'd', 2,    1,   2, 1, 2, 1, 0, 2, 3, 1, 1,  //
                            0, 0, 0, 0,   0, 0,   0xF8, 0x3F}));
}

TEST(UmessageFlatten, StringTableHoldsEachStringOnceInByteOrder) {
  umessage m;
  auto inner = std::make_shared<umessage>();
  inner->add("name", "b");
  inner->add("x", "name");
  m.add("name", "B");
  m.add("list", inner);
  m.add("list", inner);
  std::string flat = Flat(m);
  EXPECT_EQ(flat.substr(0, 19),
            Bytes({4, 5, 1, 'B', 1, 'b', 4, 'l', 'i', 's', 't', 4, 'n', 'a', 'm', 'e', 1, 'x', 2}));
  umessage back;
  ASSERT_TRUE(Unflatten(flat, back));
  EXPECT_EQ(back, m);
}

// Generated trees whose strings repeat often, and whose long strings share
// their length and both ends while their middles differ (the case where the
// writer's table must tell strings apart by their bytes, not their hash):
// the table is every distinct name and string value once, in byte order, and
// the tree reads back equal.
TEST(UmessageFlatten, TableOfGeneratedTreesIsEveryStringOnceInByteOrder) {
  std::mt19937 random(20261213);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // (Built by appending: GCC 12 warns falsely about the operator+ forms.)
  auto text = [&] {
    std::string t;
    switch (pick(4)) {
      case 0:
        t.assign(static_cast<std::size_t>(pick(3)), static_cast<char>('a' + pick(3)));
        break;
      case 1:
        t.append("k").append(std::to_string(pick(40)));
        break;
      case 2:  // 71 to 101 bytes, equal ends, one middle byte of three
        t.append(32, 'x').append(static_cast<std::size_t>(6 + pick(31)), '-');
        t.push_back(static_cast<char>('0' + pick(3)));
        t.append(32, 'y');
        break;
      default:
        t.resize(static_cast<std::size_t>(pick(20)));
        for (char& c : t) c = static_cast<char>(pick(256));
        break;
    }
    return t;
  };
  for (int round = 0; round < 200; ++round) {
    std::set<std::string> strings;
    std::function<umessage(int)> tree = [&](int depth) {
      umessage m;
      for (int i = pick(8); i > 0; --i) {
        std::string name = "n";  // not empty, and without "/" or "?"
        name.append(text());
        for (char& c : name) c = c == '/' || c == '?' ? '_' : c;
        strings.insert(name);
        // The value's type follows the name: a repeated name adds a value.
        const std::size_t kind = std::hash<std::string>()(name) % 4;
        if (depth < 3 && kind == 0) {
          m.add(name, std::make_shared<umessage>(tree(depth + 1)));
        } else if (kind == 1) {
          m.add(name, pick(100));
        } else {
          std::string value = text();
          strings.insert(value);
          m.add(name, ustring(value));
        }
      }
      return m;
    };
    umessage m = tree(0);
    std::string flat = Flat(m);
    // Counts and lengths stay below 128: one byte each.
    ASSERT_LT(strings.size(), 128u);
    std::string want = Bytes({4, static_cast<int>(strings.size())});
    for (const std::string& s : strings) want.append(1, static_cast<char>(s.size())).append(s);
    EXPECT_EQ(flat.substr(0, want.size()), want) << round;
    umessage back;
    ASSERT_TRUE(Unflatten(flat, back)) << round;
    EXPECT_EQ(back, m) << round;
  }
}

TEST(UmessageFlatten, RoundTripKeepsEverything) {
  umessage m;
  m.add("i", -7);
  m.add("l", std::int64_t(-1) << 40);
  m.add("d", -0.0);
  m.add("s", "\r\n\0 bytes");
  m.add_array("one", ustring("x"));
  m.add("empty", "");
  auto nested = std::make_shared<umessage>(ustring("n"));
  nested->add_array("deeper", umessage(ustring("d")));
  m.add("m", nested);
  m.add("m", std::make_shared<umessage>());
  umessage back;
  ASSERT_TRUE(Unflatten(Flat(m), back));
  EXPECT_EQ(back, m);
  EXPECT_TRUE(back.array("one")->is_array);
  EXPECT_TRUE(back.get_message("m").array("deeper")->is_array);
  EXPECT_TRUE(std::signbit(back.get_double("d")));
  EXPECT_EQ(back.to_text(), m.to_text());
}

TEST(UmessageFlatten, TextFlatTextKeepsTheBytes) {
  for (const char* name : {"definitions.json", "request.json", "ticket.json"}) {
    std::string text =
        ReadText(tstest::ReadFile(tstest::SourceDir() / "bench" / "fixtures" / name)).to_text();
    umessage back;
    ASSERT_TRUE(Unflatten(Flat(ReadText(text)), back)) << name;
    EXPECT_EQ(back.to_text(), text) << name;
  }
}

TEST(UmessageFlatten, StreamsReadOnlyTheMessage) {
  umessage m(ustring("ping"));
  std::stringstream io;
  m.flatten(io);
  io << "after";
  umessage back;
  ASSERT_TRUE(back.unflatten(io));
  EXPECT_EQ(back, m);
  std::string rest;
  io >> rest;
  EXPECT_EQ(rest, "after");

  // A stream that cannot seek: the bytes left are not known in advance.
  class OneWay : public std::streambuf {
   public:
    explicit OneWay(std::string s) : s_(std::move(s)) {
      setg(s_.data(), s_.data(), s_.data() + s_.size());
    }

   private:
    std::string s_;
  };
  OneWay buf(Flat(m));
  std::istream in(&buf);
  ASSERT_TRUE(back.unflatten(in));
  EXPECT_EQ(back, m);
  OneWay cut(Flat(m).substr(0, 10));
  std::istream cut_in(&cut);
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  EXPECT_FALSE(back.unflatten(cut_in));
  std::cerr.rdbuf(old);
  EXPECT_TRUE(back.empty());
}

// Body helpers for hand-made data: a table, then entries.
std::string V(int version, std::initializer_list<std::string> strings) {
  std::string s = Bytes({version, static_cast<int>(strings.size())});
  for (const std::string& t : strings) s += static_cast<char>(t.size()) + t;
  return s;
}

TEST(UmessageUnflatten, OlderVersions) {
  umessage m;
  // Version 3: type codes, no is_array byte; a one-value entry is no array.
  ASSERT_TRUE(Unflatten(V(3, {"a"}) + Bytes({1, 1, 1, 1, 5}), m));
  EXPECT_EQ(m.to_text(), R"({"a":5})");
  // Version 2: type names.
  ASSERT_TRUE(Unflatten(V(2, {"float", "int", "n", "x"}) + Bytes({2, 3, 2, 2, 0x81, 0x00, 7, 4, 1,
                                                                  1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
                        m));
  EXPECT_EQ(m.to_text(), R"({"n":[256,7],"x":1})");
  // Version 1: "what" ahead of each body; an empty one adds nothing.
  ASSERT_TRUE(Unflatten(
      V(1, {"", "k", "m", "ping", "umessage", "what"}) + Bytes({4, 1, 3, 5, 1, /* nested: */ 1, 0}),
      m));
  EXPECT_EQ(m.to_text(), R"({"m":{},"what":"ping"})");
  for (const char* t : {"bool", "string"}) {
    ASSERT_TRUE(Unflatten(V(1, {"", "a", t}) + Bytes({1, 1, 2, 3, 1, 1}), m)) << t;
    EXPECT_EQ(m.to_text(), std::string(t) == "bool" ? R"({"a":true})" : R"({"a":""})");
  }
}

TEST(UmessageUnflatten, EntriesAreMerged) {
  umessage m;
  // "a" twice with one type: the values join; a one-value array keeps its flag;
  // an entry without values creates nothing.
  ASSERT_TRUE(
      Unflatten(V(4, {"a", "b", "c"}) + Bytes({3, 1, 1, 0, 1, 1, 1, 1, 0, 1, 2, 2, 2, 1, 1, 1,  //
                                               3, 1, 0, 0}),
                m));
  EXPECT_EQ(m.to_text(), R"({"a":[1,2],"b":[true]})");
  // Out of order the values join the same way, in the order they come.
  ASSERT_TRUE(Unflatten(V(4, {"a", "b", "c"}) + Bytes({4, 2, 1, 0, 1, 5, 1, 1, 0, 1, 6,  //
                                                       3, 1, 0, 1, 7, 1, 1, 0, 2, 8, 9}),
                        m));
  EXPECT_EQ(m.to_text(), R"({"a":[6,8,9],"b":5,"c":7})");
}

TEST(UmessageUnflatten, Errors) {
  struct Case {
    std::string bytes;
    const char* log;  // the end of the log line; "" for no log
  };
  const std::string nested_deep = [] {
    std::string s = V(4, {"a"});
    for (int i = 0; i <= umessage::kMaxDepth; ++i) s += Bytes({1, 1, 5, 0, 1});
    return s + Bytes({0});
  }();
  for (const Case& c : {
           Case{Bytes({0}), ""},
           Case{Bytes({5, 0, 0}), ""},
           Case{Bytes({0x7F}), ""},
           Case{Bytes({}), "umessage::unflatten() : unexpected end of data"},
           Case{Bytes({4, 0}), "umessage::unflatten() : unexpected end of data"},
           Case{Bytes({4, 0, 0xC2, 0x00, 0x01}), "umessage::unflatten() : too many entry"},
           Case{V(4, {"a"}) + Bytes({1, 1, 7, 0, 1, 1}), "unknown type!"},
           Case{V(4, {"a"}) + Bytes({1, 1, 0, 0, 0}), "unknown type!"},
           Case{V(2, {"a", "long"}) + Bytes({1, 1, 2, 1, 1}), "unknown type!"},
           Case{V(4, {"a"}) + Bytes({1, 2, 1, 0, 1, 1}), "string not found"},
           Case{V(4, {"a"}) + Bytes({1, 0, 1, 0, 1, 1}), "string not found"},
           Case{V(4, {"a"}) + Bytes({1, 1, 4, 0, 1, 0}), "string not found"},
           Case{V(4, {"a/b"}) + Bytes({1, 1, 1, 0, 1, 1}), "empty or invalid name"},
           Case{V(4, {""}) + Bytes({1, 1, 1, 0, 1, 1}), "empty or invalid name"},
           // Long names are checked a word at a time: the bad byte at each end.
           Case{V(4, {std::string(40, 'n') + "?"}) + Bytes({1, 1, 1, 0, 1, 1}),
                "empty or invalid name"},
           Case{V(4, {"/" + std::string(40, 'n')}) + Bytes({1, 1, 1, 0, 1, 1}),
                "empty or invalid name"},
           Case{V(4, {"a"}) + Bytes({2, 1, 1, 0, 1, 1, 1, 2, 0, 1, 1}), "incompatible type"},
           // Out of order; also when the data ends after the conflict.
           Case{V(4, {"a", "b", "c"}) + Bytes({4, 2, 1, 0, 1, 5, 1, 1, 0, 1, 6,  //
                                               3, 1, 0, 1, 7, 1, 2, 0, 1, 1}),
                "incompatible type"},
           Case{V(4, {"a", "b", "c"}) + Bytes({5, 2, 1, 0, 1, 5, 1, 1, 0, 1, 6,  //
                                               3, 1, 0, 1, 7, 1, 2, 0, 1, 1, 3}),
                "incompatible type"},
           Case{V(4, {"a"}) + Bytes({1, 1, 1, 0, 1, 0xF8, 0, 0, 0, 0, 0}),
                "umessage::unflatten() : invalid packed integer"},
           Case{V(4, {"a"}) + Bytes({1, 1, 1, 0, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                "umessage::unflatten() : invalid packed integer"},
           Case{V(4, {"a"}) + Bytes({1, 1, 3, 0, 1, 0, 0}),
                "umessage::unflatten() : unexpected end of data"},
           Case{nested_deep, "umessage::unflatten() : nesting too deep"},
       }) {
    umessage m;
    m.add("old", 1);
    std::string log;
    EXPECT_FALSE(Unflatten(c.bytes, m, &log)) << c.log;
    EXPECT_TRUE(m.empty()) << c.log;
    if (*c.log == 0) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
      EXPECT_NE(log.find(":umessage::unflatten:"), std::string::npos) << log;
      EXPECT_TRUE(log.ends_with(std::string("] ") + c.log + "\n")) << c.log << " -> " << log;
    }
  }
  // One level less than the limit reads.
  std::string ok = V(4, {"a"});
  for (int i = 0; i < umessage::kMaxDepth; ++i) ok += Bytes({1, 1, 5, 0, 1});
  umessage m;
  EXPECT_TRUE(Unflatten(ok + Bytes({0}), m));
}

// Names longer than most are checked when an entry takes one.
TEST(UmessageUnflatten, LongNamesAreCheckedWhenUsed) {
  const std::string name(100, 'n'), bad = name + "?";
  umessage m;
  ASSERT_TRUE(Unflatten(V(4, {name, bad}) + Bytes({1, 1, 4, 0, 1, 2}), m));
  EXPECT_EQ(m.get_string(name), ustring(bad));
  std::string log;
  EXPECT_FALSE(Unflatten(V(4, {name, bad}) + Bytes({1, 2, 4, 0, 1, 1}), m, &log));
  EXPECT_TRUE(log.ends_with("] empty or invalid name\n")) << log;
}

// Packed integers are taken in place when the longest form fits in what is
// left and byte by byte otherwise (near the end, or from a stream): every
// first byte and random following bytes read alike both ways, and as the
// form defines them.
TEST(UmessageUnflatten, PackedIntegersReadAlikeInPlaceAndByteByByte) {
  std::mt19937_64 random(41);
  for (int i = 0; i < 6000; ++i) {
    const bool wide = i % 2 == 0;  // type_int64, else type_int
    const auto first = static_cast<unsigned char>(i < 1024 ? i / 2 : random());
    const int follow = std::countl_one(first);
    std::string packed(1, static_cast<char>(first));
    std::uint64_t expected = follow < 7 ? first & (0xFFu >> (follow + 1)) : 0;
    for (int b = 0; b < follow; ++b) {
      const auto byte = static_cast<unsigned char>(random());
      packed += static_cast<char>(byte);
      expected = expected << 8 | byte;
    }
    // Entry "a" holds the value; entry "b" a nine-byte value after it, so
    // the first is read in place from memory.
    const std::string body = V(4, {"a", "b"}) + Bytes({2, 1, wide ? 6 : 1, 0, 1}) + packed +
                             Bytes({2, 6, 0, 1, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    umessage in_place, by_byte;
    std::string log;
    const bool ok = Unflatten(body, in_place, &log);
    std::istringstream stream(body);
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    EXPECT_EQ(by_byte.unflatten(stream), ok) << i;
    std::cerr.rdbuf(old);
    EXPECT_EQ(in_place, by_byte) << i;
    EXPECT_EQ(ok, wide || first < 0xF8) << i << log;
    if (!ok) continue;
    if (wide) {
      EXPECT_EQ(in_place.get_int64("a"), static_cast<std::int64_t>(expected)) << i;
    } else {
      EXPECT_EQ(in_place.get_int("a"), static_cast<std::int32_t>(expected)) << i;
    }
    EXPECT_EQ(in_place.get_int64("b"), 0x0102030405060708) << i;
    // The same value as the last bytes of the data, read byte by byte.
    umessage at_end;
    ASSERT_TRUE(Unflatten(V(4, {"a"}) + Bytes({1, 1, wide ? 6 : 1, 0, 1}) + packed, at_end));
    EXPECT_EQ(at_end.get_int64("a"), in_place.get_int64("a")) << i;
  }
}

TEST(UmessageUnflatten, EveryEarlyEndFails) {
  umessage m;
  m.add("d", 2.5);
  m.add("l", std::int64_t(1) << 50);
  m.add("s", "text");
  m.add("n", std::make_shared<umessage>(ustring("x")));
  std::string flat = Flat(m);
  for (std::size_t n = 0; n < flat.size(); ++n) {
    umessage back;
    EXPECT_FALSE(Unflatten(flat.substr(0, n), back)) << n;
    EXPECT_TRUE(back.empty());
    std::istringstream in(flat.substr(0, n));
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    EXPECT_FALSE(back.unflatten(in)) << n;
    std::cerr.rdbuf(old);
  }
}

TEST(UmessageUnflatten, HugeCountsAllocateNothingLarge) {
  const std::string huge = Bytes({0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  for (const std::string& bytes : {
           Bytes({4}) + huge + Bytes({1, 'a'}),                    // string count
           Bytes({4, 1}) + huge + Bytes({'a', 'b'}),               // string length
           V(4, {"a"}) + Bytes({1, 1, 4, 0}) + huge + Bytes({1}),  // value count
           V(4, {"a"}) + Bytes({1, 1, 5, 0}) + huge + Bytes({0}),  // message count
           V(4, {"a"}) + Bytes({0xF0, 0, 2, 0, 0}),                // entries below the limit
       }) {
    ASSERT_LE(bytes.size(), 20u);
    for (bool stream : {false, true}) {
      umessage m;
      tstest::ResetLargestAllocation();
      std::ostringstream captured;
      std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
      std::istringstream in(bytes);
      bool ok = stream ? m.unflatten(in) : m.unflatten(bytes.data(), bytes.size());
      std::cerr.rdbuf(old);
      EXPECT_FALSE(ok);
      EXPECT_LT(tstest::LargestAllocation(), 8192u) << stream;
    }
  }
}

}  // namespace
