/*
 * Tests the keyed binary format written by UKeyOutStream and read by UKeyInStream. A stream is one
 * outer record: two meta bytes, a length, a record type byte, then a version field, an ID field
 * when the id is nonzero, and the caller's fields. Each field is a two-byte key, a length (one
 * byte, or a marker byte and four length bytes), a type byte and value bytes; records and arrays
 * nest up to ten levels. The reader selects keys within its current level, moves between batches
 * of repeated keys with next, or walks every field with iterate.
 */
#include "utils/UKeyStream.h"

#include "utils/umessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::string_literals;
using tsu::Key;
using tsu::UKeyInStream;
using tsu::UKeyOutStream;

// Writes a stream with `fill` and answers its bytes.
template <typename F>
std::string Write(std::uint32_t id, F fill) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  {
    UKeyOutStream w(out, id);
    fill(w);
  }
  return out.str();
}

std::string Hex(const std::string& bytes) {
  // Two uppercase hex digits per byte, joined by single spaces: bytes 0x4B 0x53 give "4B 53".
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The message of the runtime_error that reading `bytes` with `walk` throws.
template <typename F>
std::string ReadError(const std::string& bytes, F walk) {
  std::istringstream in(bytes);
  try {
    // The reader is built inside the try because the header checks throw from its constructor,
    // which the cases that read nothing rely on.
    UKeyInStream r(in);
    walk(r);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

const std::string kHeader = "\x4B\x53\xFF"s;  // KS and the long length marker

// The outer length counts the bytes after the record's type byte: the five-byte version field plus
// the field 41 62 00 02 (key, length 0, type) make 9. An ID adds an eight-byte field, so the
// second length is 5 + 8 = 13, shown as 0D.
TEST(UKeyOutStreamTest, HeaderAndFieldBytes) {
  // Identifier 0: no ID field; the int 0 has no value bytes.
  EXPECT_EQ(Hex(Write(0, [](UKeyOutStream& w) { w.set_key(0x4162).write(std::int32_t(0)); })),
            "4B 53 FF 00 00 00 09 06 C0 DE 01 02 01 41 62 00 02");
  EXPECT_EQ(Hex(Write(0x4A4F4235, [](UKeyOutStream&) {})),
            "4B 53 FF 00 00 00 0D 06 49 44 04 02 4A 4F 42 35 C0 DE 01 02 01");
}

TEST(UKeyOutStreamTest, ValueEncodings) {
  // Integers drop leading zero bytes (256 is 01 00, 16-bit 0 has none) but a negative value keeps
  // its type's width (int32 -1 is four FF); doubles are big-endian with leading zero bytes
  // dropped, so 0.0 has none; false has no value byte.
  struct Case {
    const char* name;
    void (*write)(UKeyOutStream&);
    std::string field;  // after the key
  } cases[] = {
      {"true", [](UKeyOutStream& w) { w.write(true); }, "01 01 01"},
      {"false", [](UKeyOutStream& w) { w.write(false); }, "00 01"},
      {"int 1", [](UKeyOutStream& w) { w.write(std::int32_t(1)); }, "01 02 01"},
      {"int 256", [](UKeyOutStream& w) { w.write(std::int32_t(256)); }, "02 02 01 00"},
      {"int -1", [](UKeyOutStream& w) { w.write(std::int32_t(-1)); }, "04 02 FF FF FF FF"},
      {"int16 -1", [](UKeyOutStream& w) { w.write(std::int16_t(-1)); }, "02 02 FF FF"},
      {"int8 -2", [](UKeyOutStream& w) { w.write(std::int8_t(-2)); }, "01 02 FE"},
      {"uns 0x80", [](UKeyOutStream& w) { w.write(std::uint32_t(0x80)); }, "01 03 80"},
      {"uns16 0", [](UKeyOutStream& w) { w.write(std::uint16_t(0)); }, "00 03"},
      {"double 0", [](UKeyOutStream& w) { w.write(0.0); }, "00 04"},
      {"double 1", [](UKeyOutStream& w) { w.write(1.0); }, "08 04 3F F0 00 00 00 00 00 00"},
      {"string", [](UKeyOutStream& w) { w.write("ab"); }, "02 05 61 62"},
      {"binary", [](UKeyOutStream& w) { w.write_binary("\0\1", 2); }, "02 08 00 01"},
  };
  const std::string prefix = "4B 53 FF 00 00 00 ";
  for (const Case& c : cases) {
    std::string hex = Hex(Write(0, [&](UKeyOutStream& w) {
      w.set_key(Key("ab"));
      c.write(w);
    }));
    // Skipped: 18 characters for meta bytes, marker and three length bytes, 6 for the last length
    // byte and the 06 type, 15 for the five version bytes.
    std::string field = hex.substr(prefix.size() + 6 + 15);  // length, 06, version field
    EXPECT_EQ(field, "61 62 " + c.field) << c.name;
  }
}

TEST(UKeyOutStreamTest, LongLengthsAndNestedLevels) {
  std::string bytes = Write(0, [](UKeyOutStream& w) {
    w.set_key(Key("st")).write(std::string(300, 'x'));
    w.begin_record(Key("Rc")).set_key(Key("a1")).write(true);
    w.begin_array(Key("Ar")).write(std::int32_t(2)).write(std::int32_t(3));
    w << tsu::end << tsu::end;
  });
  std::size_t st = bytes.find("st");
  ASSERT_NE(st, std::string::npos);
  // 300 characters need the long form: marker FF, length 00 00 01 2C (300), then type 05.
  EXPECT_EQ(Hex(bytes.substr(st + 2, 6)), "FF 00 00 01 2C 05");
  // 5 + 8 + 6 = 19, the 13 of the record's length; an array header is key, marker, four length
  // bytes and type.
  std::size_t rc = bytes.find("Rc");
  // Record Rc: a1 (5 bytes) and array Ar (8 + 2 elements of 3 bytes).
  EXPECT_EQ(Hex(bytes.substr(rc, 8)), "52 63 FF 00 00 00 13 06");
  std::size_t ar = bytes.find("Ar");
  // Array elements carry no key, only length, type and value, so two elements fill the array's
  // length of 6.
  EXPECT_EQ(Hex(bytes.substr(ar)), "41 72 FF 00 00 00 06 07 01 02 02 01 02 03");
  // The outer length covers everything after its type byte.
  std::size_t outer = bytes.size() - 8;
  // The first 8 bytes are meta bytes, marker, four length bytes and the type; only the low two
  // length bytes are built because the stream is far below 65536 bytes.
  EXPECT_EQ(Hex(bytes.substr(2, 5)), Hex("\xFF\x00\x00"s + char(outer >> 8) + char(outer & 0xFF)));
}

TEST(UKeyOutStreamTest, MisuseThrows) {
  std::stringstream out;
  UKeyOutStream w(out, 0);
  w.begin_array(Key("Ar"));
  // The refused begin leaves the array open, so the two ends take the depth from 2 to 0, after
  // which writing and a further end both throw.
  EXPECT_THROW(w.begin_record(Key("Rc")), std::logic_error);
  w.end().end();
  EXPECT_EQ(w.depth(), 0);
  EXPECT_THROW(w.write(true), std::logic_error);
  EXPECT_THROW(w.end(), std::logic_error);

  std::stringstream deep;
  UKeyOutStream d(deep, 0);
  // The outer record is level 1, so nine begins reach the limit of 10 and one more throws.
  for (int i = 1; i < 10; ++i) d.begin_record(Key("Rc"));
  EXPECT_EQ(d.depth(), 10);
  EXPECT_THROW(d.begin_record(Key("Rc")), std::logic_error);
}

TEST(UKeyInStreamTest, RoundTripOfEveryType) {
  std::string bytes = Write(0x4A4F4235, [](UKeyOutStream& w) {
    w.set_key(Key("bt")).write(true);
    w.set_key(Key("bf")).write(false);
    w.set_key(Key("i8")).write(std::int8_t(-5));
    w.set_key(Key("u8")).write(std::uint8_t(200));
    w.set_key(Key("i6")).write(std::int16_t(-300));
    w.set_key(Key("u6")).write(std::uint16_t(65000));
    w.set_key(Key("i2")).write(std::int32_t(-123456789));
    w.set_key(Key("u2")).write(std::uint32_t(4000000000u));
    w.set_key(Key("db")).write(-2.5);
    // 5e-324 is the smallest subnormal double; its encoding starts with zero bytes the writer
    // drops, and the exact comparison below shows reading restores them.
    w.set_key(Key("dn")).write(5e-324);  // leading zero bytes dropped
    w.set_key(Key("st")).write(ustring("Grüße"));
    w.set_key(Key("bn")).write_binary("\0\xFF", 2);
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  EXPECT_EQ(r.version(), 1u);
  bool bt = false, bf = true;
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  std::int16_t i6 = 0;
  std::uint16_t u6 = 0;
  std::int32_t i2 = 0;
  std::uint32_t u2 = 0;
  double db = 0, dn = 0;
  ustring st;
  std::string bn;
  r.select_key(Key("bt"));
  EXPECT_TRUE(r.read(bt));
  r.select_key(Key("bf"));
  EXPECT_TRUE(r.read(bf));
  r.select_key(Key("i8"));
  r.read(i8);
  r.select_key(Key("u8"));
  r.read(u8);
  r.select_key(Key("i6"));
  r.read(i6);
  r.select_key(Key("u6"));
  r.read(u6);
  r.select_key(Key("i2"));
  r.read(i2);
  r.select_key(Key("u2"));
  r.read(u2);
  r.select_key(Key("db"));
  r.read(db);
  r.select_key(Key("dn"));
  r.read(dn);
  r.select_key(Key("st"));
  r.read(st);
  r.select_key(Key("bn"));
  r.read_binary(bn);
  EXPECT_TRUE(bt);
  EXPECT_FALSE(bf);
  EXPECT_EQ(i8, -5);
  EXPECT_EQ(u8, 200);
  EXPECT_EQ(i6, -300);
  EXPECT_EQ(u6, 65000);
  EXPECT_EQ(i2, -123456789);
  EXPECT_EQ(u2, 4000000000u);
  EXPECT_EQ(db, -2.5);
  EXPECT_EQ(dn, 5e-324);
  EXPECT_EQ(st, "Grüße");
  EXPECT_EQ(bn, "\0\xFF"s);
  // The ID field is a field of the outer record like any other.
  std::uint32_t id = 0;
  r.select_key(tsu::UKeyStream::kIdKey);
  r.read(id);
  EXPECT_EQ(id, 0x4A4F4235u);
}

TEST(UKeyInStreamTest, AbsentFieldsLeaveTargets) {
  std::string bytes = Write(0, [](UKeyOutStream& w) {
    w.set_key(Key("Ab")).write(std::int32_t(0));
    w.begin_array(Key("Ar")).write(std::int32_t(7)).end();
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  std::int32_t v = 42;
  r.select_key(Key("Ab"));
  // The stored int 0 has no value bytes, yet the read succeeds and replaces 42 with 0; a missing
  // key makes read answer false and leave the target alone.
  EXPECT_TRUE(r.read(v));
  EXPECT_EQ(v, 0);
  v = 42;
  EXPECT_FALSE(r.has_key(Key("zz")));
  EXPECT_FALSE(r.read(v));
  EXPECT_EQ(v, 42);
  // An absent record is an empty level.
  r.begin_record(Key("No"));
  // Entering an absent record still adds a level (depth 2), one with no fields, no batches and
  // progress 0.
  EXPECT_EQ(r.depth(), 2);
  EXPECT_FALSE(r.has_key(Key("Ab")));
  EXPECT_FALSE(r.next());
  EXPECT_EQ(r.progress(), 0);
  r.end();
  // An array is read element by element until exhausted.
  r.begin_array(Key("Ar"));
  // The first next enters the only element, making progress 1 of 1; the second next finds none,
  // after which read fails and v stays 7.
  EXPECT_TRUE(r.next());
  EXPECT_TRUE(r.read(v));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(r.progress(), 1);
  EXPECT_FALSE(r.next());
  EXPECT_FALSE(r.read(v));
  EXPECT_EQ(v, 7);
  r.end();
  // A key of another type is no record.
  r.begin_record(Key("Ar"));
  EXPECT_FALSE(r.has_key(Key("Ab")));
}

TEST(UKeyInStreamTest, ZeroExtensionAndLimits) {
  std::string bytes = Write(0, [](UKeyOutStream& w) {
    w.set_key(Key("s6")).write(std::int16_t(-1));
    w.set_key(Key("s2")).write(std::int32_t(-1));
    w.set_key(Key("st")).write("ab\0cd"s);
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  std::int32_t v = 0;
  r.select_key(Key("s6"));
  r.read(v);
  // The int16 bytes FF FF are zero-extended into the wider target, giving 65535; four value bytes
  // cannot fit a 16-bit target, so that read throws.
  EXPECT_EQ(v, 65535);
  std::int16_t narrow = 0;
  r.select_key(Key("s2"));
  EXPECT_THROW(r.read(narrow), std::runtime_error);
  ustring text;
  r.select_key(Key("st"));
  r.read(text);
  // A string value ends at its first zero byte.
  EXPECT_EQ(text, "ab");
}

TEST(UKeyInStreamTest, RepeatedKeysFormBatches) {
  std::string bytes = Write(0, [](UKeyOutStream& w) {
    w.begin_record(Key("Ls"));
    for (std::int32_t i = 1; i <= 2; ++i) {
      w.set_key(Key("Aa")).write(i);
      w.set_key(Key("Bb")).write(i * 10);
    }
    w.end();
    w.begin_record(Key("Rc")).set_key(Key("x1")).write(std::int32_t(1)).end();
    w.begin_record(Key("Rc")).set_key(Key("x1")).write(std::int32_t(2)).end();
  });
  {
    std::istringstream in(bytes);
    UKeyInStream r(in);
    r.begin_record(Key("Ls"));
    std::int32_t a = 0, b = 0;
    r.select_key(Key("Aa"));
    r.read(a);
    r.select_key(Key("Bb"));
    r.read(b);
    // Without next, select_key works in the first batch of Aa and Bb: 1 * 100 + 10 = 110.
    EXPECT_EQ(a * 100 + b, 110);
    // next moves to the second batch (220); a further next finds none, and then no key is found at
    // that level.
    EXPECT_TRUE(r.next());
    r.select_key(Key("Aa"));
    r.read(a);
    r.select_key(Key("Bb"));
    r.read(b);
    EXPECT_EQ(a * 100 + b, 220);
    EXPECT_FALSE(r.next());
    EXPECT_FALSE(r.has_key(Key("Aa")));
    r.end();
    // A record written twice: the first is found by key until next.
    std::int32_t x = 0;
    r.begin_record(Key("Rc"));
    r.select_key(Key("x1"));
    r.read(x);
    EXPECT_EQ(x, 1);
    r.end();
    // After leaving the first Rc, next moves the outer level to the batch holding the second one,
    // whose x1 is 2.
    EXPECT_TRUE(r.next());
    r.begin_record(Key("Rc"));
    r.select_key(Key("x1"));
    r.read(x);
    EXPECT_EQ(x, 2);
  }
  {
    // The list loop: enter, then read an item while next answers true.
    std::istringstream in(bytes);
    UKeyInStream r(in);
    r.begin_record(Key("Ls"));
    std::string seen;
    // On a fresh level the first next enters batch one instead of skipping it, so the loop sees a
    // = 1 at progress 0.5 (one of two batches) and a = 2 at progress 1.
    while (r.next()) {
      std::int32_t a = 0;
      r.select_key(Key("Aa"));
      r.read(a);
      seen += std::to_string(a);
      seen += std::to_string(r.progress());
      seen += ' ';
    }
    EXPECT_EQ(seen, "10.500000 21.000000 ");
  }
}

TEST(UKeyInStreamTest, MessageFields) {
  umessage message(ustring("job"));
  message.add("n", std::int32_t(5));
  message.add("s", "text");
  std::string bytes = Write(0, [&](UKeyOutStream& w) {
    w.set_key(Key("Ms")).write(message);
    w.set_key(Key("Bd")).write_binary("\x09junk", 5);
    w.set_key(Key("Em")).write_binary("", 0);
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  umessage read;
  r.select_key(Key("Ms"));
  EXPECT_TRUE(r.read(read));
  EXPECT_TRUE(read == message);
  // A field that is no flat message, an empty field and an absent one all
  // leave the message empty.
  for (std::uint16_t key : {Key("Bd"), Key("Em"), Key("No")}) {
    // target starts as a full copy, so an empty result shows read cleared it.
    umessage target = message;
    r.select_key(key);
    r.read(target);
    EXPECT_TRUE(target.empty()) << key;
  }
}

TEST(UKeyInStreamTest, StreamWithoutVersionReadsEmptyStrings) {
  // KS record holding only the string field "st" = "hi".
  std::string bytes = kHeader + "\x00\x00\x00\x06\x06st\x02\x05hi"s;
  std::istringstream in(bytes);
  UKeyInStream r(in);
  // The hand-made length 6 covers key, length, type and two text bytes; with no version field the
  // version is 0 and a string reads as empty yet reports success.
  EXPECT_EQ(r.version(), 0u);
  ustring text = "old";
  r.select_key(Key("st"));
  EXPECT_TRUE(r.read(text));
  EXPECT_EQ(text, "");
}

TEST(UKeyInStreamTest, DamagedInputThrows) {
  auto none = [](UKeyInStream&) {};
  auto walk = [](UKeyInStream& r) {
    UKeyInStream::Item item;
    while (r.iterate(item)) {
    }
  };
  auto selectAll = [](UKeyInStream& r) {
    r.has_key(Key("zz"));
    r.begin_array(Key("Ar"));
    std::int32_t v = 0;
    r.read(v);
  };
  const std::string past = "UKeyInStream: length runs past its record or array";
  // In "field past record" the record holds 6 bytes, leaving 2 after key, length and type for a
  // field claiming 5; "inner record past outer" claims 256 bytes inside 8; "short long form" has
  // its marker but only two of four length bytes; "element past array" claims 5 bytes with 1 left
  // in an array of 3.
  struct Case {
    const char* name;
    std::string bytes;
    bool walkIt;
    std::string error;
  } cases[] = {
      {"empty", "", false, "UKeyInStream: meta key mismatch"},
      {"one byte", "K", false, "UKeyInStream: meta key mismatch"},
      {"wrong key", "KT\x05\x06", false, "UKeyInStream: meta key mismatch"},
      {"not a record", "KS\x00\x07"s, false, "UKeyInStream: expecting record"},
      {"no type", "KS\x00"s, false, "UKeyInStream: length runs past the data"},
      {"outer too long", kHeader + "\x00\x00\x00\x10\x06"s, false,
       "UKeyInStream: length runs past the data"},
      {"huge outer", kHeader + "\xFF\xFF\xFF\xFF\x06"s, false,
       "UKeyInStream: length runs past the data"},
      {"long version", kHeader + "\x00\x00\x00\x09\x06\xC0\xDE\x05\x02\x01\x02\x03\x04\x05"s, false,
       "UKeyInStream: reading field longer than expected"},
      {"truncated version", kHeader + "\x00\x00\x00\x03\x06\xC0\xDE\x01"s, false, past},
      {"field past record", kHeader + "\x00\x00\x00\x06\x06"s + "ab\x05\x05xy"s, true, past},
      {"inner record past outer", kHeader + "\x00\x00\x00\x08\x06"s + "Rc\xFF\x00\x00\x01\x00\x06"s,
       true, past},
      {"short long form", kHeader + "\x00\x00\x00\x05\x06"s + "ab\xFF\x00\x00"s, true, past},
      {"element past array",
       kHeader + "\x00\x00\x00\x0B\x06"s + "Ar\xFF\x00\x00\x00\x03\x07\x05\x05x"s, true, past},
  };
  for (const Case& c : cases) {
    // Header cases fail while constructing; for damaged fields, a full iterate walk and key
    // lookups must both fail with the same message.
    EXPECT_EQ(ReadError(c.bytes, c.walkIt ? +walk : +none), c.error) << c.name;
    if (c.walkIt) {
      EXPECT_EQ(ReadError(c.bytes, selectAll), c.error) << c.name;
    }
  }
}

TEST(UKeyInStreamTest, DepthIsLimited) {
  // Ten nested records (the outer one included) are fine; an eleventh is not.
  auto nested = [](int levels) {
    return Write(0, [&](UKeyOutStream& w) {
      for (int i = 1; i < levels; ++i) w.begin_record(Key("Rc"));
    });
  };
  // nested(10) writes the outer record plus nine inner ones, exactly the limit; entering an
  // eleventh level on the reader throws even though no such record exists, and iterate reports
  // nine ends, none for the outer record.
  std::string ten = nested(10);
  EXPECT_EQ(ReadError(ten,
                      [](UKeyInStream& r) {
                        for (int i = 1; i < 10; ++i) r.begin_record(Key("Rc"));
                        r.begin_record(Key("Rc"));
                      }),
            "UKeyInStream: exceeded depth");
  EXPECT_EQ(ReadError(ten,
                      [](UKeyInStream& r) {
                        UKeyInStream::Item item;
                        int ends = 0;
                        while (r.iterate(item)) ends += item.type == UKeyInStream::kRecordEnd;
                        if (ends != 9) throw std::runtime_error("ends " + std::to_string(ends));
                      }),
            "no error");
  // Hand-made: an eleventh record inside ten.
  std::string deep = ten;
  // An empty record: key, marker, four zero length bytes and the record type, appended where the
  // innermost content ends.
  std::string inner = "Rc\xFF\x00\x00\x00\x00\x06"s;
  deep.insert(deep.size(), inner);
  // Patch every enclosing length (each record ends at the stream's end).
  for (std::size_t pos = 2; pos + 5 < deep.size();) {
    // pos is a record's marker; its content starts 6 bytes later, past marker, four length bytes
    // and type, and since every record runs to the stream's end its length is the rest. The
    // appended record gets length 0 and the search then fails.
    std::size_t content = pos + 6;
    std::uint32_t len = static_cast<std::uint32_t>(deep.size() - content);
    deep[pos + 1] = char(len >> 24);
    deep[pos + 2] = char(len >> 16);
    deep[pos + 3] = char(len >> 8);
    deep[pos + 4] = char(len);
    std::size_t nextRc = deep.find("Rc\xFF", content);
    if (nextRc == std::string::npos) break;
    pos = nextRc + 2;
  }
  EXPECT_EQ(ReadError(deep,
                      [](UKeyInStream& r) {
                        UKeyInStream::Item item;
                        while (r.iterate(item)) {
                        }
                      }),
            "UKeyInStream: exceeded depth");
}

TEST(UKeyInStreamTest, IterateWalksTheTree) {
  std::string bytes = Write(0, [](UKeyOutStream& w) {
    w.set_key(Key("nm")).write("x");
    w.begin_record(Key("Rc")).begin_array(Key("Ar")).write(std::int32_t(1)).end().end();
  });
  std::istringstream in(bytes);
  UKeyInStream r(in);
  std::string seen;
  UKeyInStream::Item item;
  // Each item gives depth, numeric key, type and raw value bytes; the version field comes first as
  // an int, elements and end items carry key 0, and the outer record yields no end item, leaving
  // depth 1.
  while (r.iterate(item)) {
    seen += std::to_string(item.depth) + ":" + std::to_string(item.key) + ":" +
            tsu::UKeyStream::TypeName(item.type) + ":" + item.value + "\n";
  }
  EXPECT_EQ(seen,
            "0:49374:int:\x01\n"
            "0:28269:string:x\n"
            "0:21091:record start:\n"
            "1:16754:array start:\n"
            "2:0:int:\x01\n"
            "1:0:array end:\n"
            "0:0:record end:\n");
  EXPECT_EQ(r.depth(), 1);

  // A field whose type byte is no known type is delivered as it is, never as an end.
  for (char type : {'\x00', '\x09', '\x86', '\x87', '\xFF'}) {
    // A five-byte outer record holding one field of the given type byte with the single value byte
    // z.
    std::string odd = kHeader + "\x00\x00\x00\x05\x06"s + "ab\x01"s + type + "z";
    std::istringstream oddIn(odd);
    UKeyInStream o(oddIn);
    ASSERT_TRUE(o.iterate(item));
    EXPECT_EQ(item.type, static_cast<unsigned char>(type));
    EXPECT_STREQ(tsu::UKeyStream::TypeName(item.type), "unknown");
    EXPECT_EQ(item.value, "z");
    EXPECT_FALSE(o.iterate(item));
  }
}

}  // namespace
