// umessage model: adds and their errors, lookups and conversions, sharing of
// nested messages, removal, equality and paths.
#include "utils/umessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Copies the names in the order names() yields them, so a whole ordering can be compared as one
// vector.
std::vector<std::string> Names(const umessage& m) {
  std::vector<std::string> out;
  for (const ustring& n : m.names()) out.push_back(n.str());
  return out;
}

// Requires f to throw E, or a type derived from it, with what() equal to text. If f returns
// normally a failure is recorded. An exception of any other type is not caught here and reaches
// gtest as an error.
template <typename E, typename F>
void ExpectThrow(F f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

// The order is by unsigned byte value: "B" (0x42) sorts before "a" (0x61), and 0xC3 is above every
// ASCII byte, whatever the insertion order.
TEST(Umessage, EntriesAreSortedByUnsignedBytes) {
  umessage m;
  m.add("b", 1);
  m.add("a", 2);
  m.add("B", 3);
  m.add("\xC3\xA9", 4);  // a non-ASCII byte sorts after every ASCII one
  m.add("ab", 5);        // a prefix sorts first
  EXPECT_EQ(Names(m), (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
  // A lookup must use the same order as insertion, or a sorted entry could not be found again.
  EXPECT_EQ(m.get_int("B"), 3);
  EXPECT_EQ(m.get_int("\xC3\xA9"), 4);
  EXPECT_EQ(m.size(), 5u);
}

// One add leaves is_array false. A second add under the same name appends a value and sets the
// flag. add_array sets the flag from the first value.
TEST(Umessage, SecondValueMakesAnArray) {
  umessage m;
  m.add("n", 1);
  EXPECT_FALSE(m.array("n")->is_array);
  m.add("n", 2);
  EXPECT_TRUE(m.array("n")->is_array);
  EXPECT_EQ(m.get_int("n", 1), 2);
  // count writes its out-parameter on both outcomes: 99 becomes 2 for "n" and 0 for an absent
  // name.
  std::size_t n = 99;
  EXPECT_TRUE(m.count("n", n));
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(m.count("absent", n));
  EXPECT_EQ(n, 0u);

  m.add_array("one", ustring("x"));
  EXPECT_TRUE(m.array("one")->is_array);
  EXPECT_EQ(m.array("one")->size(), 1u);
}

// The type check runs before anything is stored, so a rejected add leaves "n" with its single int.
// int and int64 are different types here, even for the value 1.
TEST(Umessage, AddErrors) {
  umessage m;
  m.add("n", 1);
  ExpectThrow<std::logic_error>([&] { m.add("n", "text"); }, "incompatible type");
  ExpectThrow<std::logic_error>([&] { m.add("n", std::int64_t(1)); }, "incompatible type");
  ExpectThrow<std::logic_error>([&] { m.add_array("n", umessage()); }, "incompatible type");
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.array("n")->size(), 1u);
  EXPECT_EQ(m.get_int("n"), 1);

  // Names that are empty or contain '/' or '?' are refused; these characters split path pieces and
  // mark the what entry in resolve_path. Spaces, quotes and brackets are accepted, so "x[1]" is a
  // plain name when added.
  for (const char* bad : {"", "a/b", "a?", "/", "?"}) {
    ExpectThrow<std::invalid_argument>([&] { m.add(bad, 1); }, "empty or invalid name");
    ExpectThrow<std::invalid_argument>([&] { m.add_array(bad, umessage()); },
                                       "empty or invalid name");
  }
  EXPECT_EQ(m.size(), 1u);
  for (const char* good : {"a b", "x[1]", "\"", " "}) {
    EXPECT_NO_THROW(m.add(good, true)) << good;
    EXPECT_TRUE(m.has(good));
  }
}

// Doubles truncate toward zero (2.9 gives 2, -2.9 gives -2). int64 to int keeps the low 32 bits
// (0x100000005 gives 5). int to int64 sign-extends. Strings and bools are never read as numbers.
TEST(Umessage, NumericLookupsConvert) {
  umessage m;
  m.add("d", 2.9);
  m.add("nd", -2.9);
  m.add("i", 7);
  m.add("s", "7");
  m.add("b", true);
  m.add("big", std::int64_t(0x100000005LL));
  m.add("neg", -5);
  m.add("nan", std::nan(""));
  m.add("huge", 1e300);
  EXPECT_EQ(m.get_int("d"), 2);
  EXPECT_EQ(m.get_int("nd"), -2);
  EXPECT_EQ(m.get_int64("nd"), -2);
  EXPECT_DOUBLE_EQ(m.get_double("i"), 7.0);
  EXPECT_EQ(m.get_int("s"), 0);
  // find fails without writing its out-parameter when the stored type does not convert, so i keeps
  // 42.
  std::int32_t i = 42;
  EXPECT_FALSE(m.find("s", 0, i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(m.find("b", 0, i));
  EXPECT_EQ(m.get_int("big"), 5);  // the low 32 bits
  EXPECT_EQ(m.get_int64("big"), 0x100000005LL);
  EXPECT_DOUBLE_EQ(m.get_double("big"), 4294967301.0);
  EXPECT_EQ(m.get_int64("neg"), -5);  // sign-extended
  // Doubles outside an integer's range give a defined result.
  EXPECT_EQ(m.get_int("nan"), 0);
  // 1e300 saturates at the target type's maximum instead of wrapping.
  EXPECT_EQ(m.get_int("huge"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(m.get_int64("huge"), std::numeric_limits<std::int64_t>::max());

  bool b = false;
  EXPECT_FALSE(m.find("i", 0, b));
  EXPECT_TRUE(m.get_bool("b"));
  ustring s;
  EXPECT_FALSE(m.find("i", 0, s));  // numbers are not text
  EXPECT_EQ(m.get_string("s"), "7");
  // Getters fall back to a default instead of throwing: get_string gives "" for a number,
  // get_double gives 0.0 for a string, and get_message gives an empty message for an int.
  EXPECT_EQ(m.get_string("i"), "");
  // The third argument is the default, returned both for a missing name and for an index equal to
  // the count.
  EXPECT_DOUBLE_EQ(m.get_double("absent", 0, 1.5), 1.5);
  EXPECT_DOUBLE_EQ(m.get_double("i", 1, 1.5), 1.5);  // index past the last value
  EXPECT_DOUBLE_EQ(m.get_double("s"), 0.0);
  EXPECT_TRUE(m.get_message("i").empty());
}

// has needs the name, a matching type, and an index below the count; type 0 matches any type. With
// two values, index 1 exists and index 2 does not.
TEST(Umessage, HasChecksTypeAndIndex) {
  umessage m;
  m.add("n", 1);
  m.add("n", 2);
  EXPECT_TRUE(m.has("n"));
  EXPECT_TRUE(m.has("n", 0, 1));
  EXPECT_TRUE(m.has("n", umessage::type_int, 1));
  EXPECT_FALSE(m.has("n", umessage::type_int, 2));
  EXPECT_FALSE(m.has("n", umessage::type_double, 0));
  EXPECT_FALSE(m.has("x", 0, 0));
}

// what is an ordinary string entry named "what". set_what replaces its single value, and an empty
// text removes the entry.
TEST(Umessage, WhatEntry) {
  umessage m(ustring("ping"));
  EXPECT_EQ(m.what(), "ping");
  m.set_what("pong");
  EXPECT_EQ(m.what(), "pong");
  EXPECT_EQ(m.array("what")->size(), 1u);
  m.set_what("");
  EXPECT_FALSE(m.has("what"));

  // Unlike set_what(""), the constructor stores an empty text, so the entry exists.
  umessage empty_kind{ustring()};
  EXPECT_TRUE(empty_kind.has("what", umessage::type_string, 0));
  EXPECT_EQ(empty_kind.what(), "");
}

// add with a shared pointer stores that pointer, and find into a ptr returns it, so writes through
// either side are seen by both.
TEST(Umessage, NestedMessagesShareOrCopy) {
  auto child = std::make_shared<umessage>();
  child->add("v", 1);
  umessage parent;
  parent.add("c", child);
  child->add("w", 2);  // the caller's pointer is the stored one
  EXPECT_EQ(parent.get_message("c").get_int("w"), 2);

  umessage::ptr found;
  ASSERT_TRUE(parent.find("c", 0, found));
  EXPECT_EQ(found.get(), child.get());
  found->add("x", 3);
  EXPECT_TRUE(parent.get_message("c").has("x"));

  // get_message and find into a plain umessage give copies, so writes to them never reach the
  // stored child.
  umessage copy = parent.get_message("c");
  copy.add("y", 4);
  EXPECT_FALSE(parent.get_message("c").has("y"));
  umessage out;
  ASSERT_TRUE(parent.find("c", 0, out));
  out.add("z", 5);
  EXPECT_FALSE(child->has("z"));

  // add_array with a message value copies it at the call.
  umessage stored;
  stored.add("k", 1);
  parent.add_array("arr", stored);
  stored.add("k2", 2);
  EXPECT_FALSE(parent.get_message("arr").has("k2"));

  // Copy construction copies nested messages deeply: the new child is equal in content but a
  // different object.
  umessage deep(parent);
  umessage::ptr deep_child;
  ASSERT_TRUE(deep.find("c", 0, deep_child));
  EXPECT_NE(deep_child.get(), child.get());
  EXPECT_EQ(deep, parent);
  deep_child->add("only_in_copy", true);
  EXPECT_FALSE(child->has("only_in_copy"));

  umessage assigned;
  assigned.add("old", 1);
  assigned = parent;
  EXPECT_EQ(assigned, parent);
  const umessage& alias = assigned;
  assigned = alias;  // self-assignment keeps the content
  EXPECT_EQ(assigned, parent);

  // A null pointer gives an empty message; a non-null pointer copies what it points to.
  EXPECT_TRUE(umessage(static_cast<const umessage*>(nullptr)).empty());
  EXPECT_EQ(umessage(&parent), parent);
}

// Equality compares names, types and every value in order, and compares nested messages by
// content.
TEST(Umessage, Equality) {
  umessage a;
  a.add("n", 1);
  umessage b;
  b.add_array("n", 1);
  EXPECT_EQ(a, b);  // is_array is not compared

  umessage other_value;
  other_value.add("n", 2);
  umessage other_type;
  other_type.add("n", std::int64_t(1));
  umessage other_name;
  other_name.add("m", 1);
  umessage more;
  more.add("n", 1);
  more.add("n", 1);
  EXPECT_NE(a, other_value);
  EXPECT_NE(a, other_type);
  EXPECT_NE(a, other_name);
  EXPECT_NE(a, more);

  umessage na, nb;
  na.add_array("m", a);
  nb.add_array("m", other_value);
  EXPECT_NE(na, nb);
  nb = na;
  EXPECT_EQ(na, nb);
}

// Erasing index 1 of [1,2,3] shifts the rest down to [1,3], so 3 moves to index 1.
TEST(Umessage, EraseAndReplace) {
  umessage m;
  m.add("n", 1);
  m.add("n", 2);
  m.add("n", 3);
  m.erase("n", 1);
  EXPECT_EQ(m.get_int("n", 1), 3);
  // With an index, erase throws out_of_range both past the last value and for a missing name.
  ExpectThrow<std::out_of_range>([&] { m.erase("n", 2); }, "umessage::erase() : out of range");
  ExpectThrow<std::out_of_range>([&] { m.erase("x", 0); }, "umessage::erase() : out of range");
  m.erase("n", 0);
  m.erase("n", 0);
  EXPECT_FALSE(m.has("n"));  // the last value takes the entry with it
  m.erase("absent");         // ignored

  // replace overwrites in place and needs the same type. An index past the last value reports
  // "name not found", the same as a missing name.
  m.add("s", "a");
  m.replace("s", 0, "b");
  EXPECT_EQ(m.get_string("s"), "b");
  ExpectThrow<std::logic_error>([&] { m.replace("s", 0, 1); },
                                "umessage::replace() : incompatible type");
  ExpectThrow<std::logic_error>([&] { m.replace("t", 0, 1); },
                                "umessage::replace() : name not found");
  ExpectThrow<std::logic_error>([&] { m.replace("s", 1, "c"); },
                                "umessage::replace() : name not found");
  m.clear();
  EXPECT_TRUE(m.empty());
}

// clone copies an entry's value array together with its is_array flag. For message values it
// copies each nested message, so the clone holds new objects equal to the originals.
TEST(Umessage, CloneKeepsFlagAndCopiesNestedMessages) {
  umessage m;
  m.add_array("a", 1);
  auto child = std::make_shared<umessage>(ustring("c"));
  m.add("m", child);
  auto a = m.array("a")->clone();
  EXPECT_TRUE(a->is_array);
  EXPECT_TRUE(a->equals(*m.array("a")));
  EXPECT_FALSE(a->equals(*m.array("m")));
  auto c = m.array("m")->clone();
  // as_impl exposes the typed value vector behind the cloned array, so the stored pointer can be
  // compared with child.
  auto* impl = umessage_details::as_impl<umessage::ptr>(c.get());
  ASSERT_NE(impl, nullptr);
  EXPECT_NE(impl->values[0].get(), child.get());
  EXPECT_EQ(*impl->values[0], *child);
}

// Builds {a: {b: [m0, m1, m2, m3{c: [1, 2]}], what: "A"}, what: "top"}.
umessage PathFixture() {
  umessage top(ustring("top"));
  auto a = std::make_shared<umessage>(ustring("A"));
  for (int i = 0; i < 4; ++i) {
    umessage item;
    item.add("i", i);
    if (i == 3) {
      item.add("c", 1);
      item.add("c", 2);
    }
    a->add_array("b", item);
  }
  top.add("a", a);
  return top;
}

// resolve_path follows every piece but the last through nested messages. It returns the holder of
// the last piece with that piece's name, index and "?" flag. Empty pieces from doubled or trailing
// slashes are skipped.
TEST(Umessage, PathResolution) {
  umessage top = PathFixture();
  umessage* holder = nullptr;
  ustring name;
  std::size_t index = 9;
  bool is_what = true;
  ASSERT_TRUE(top.resolve_path("a//b[3]/", holder, name, index, is_what));
  umessage::ptr a;
  ASSERT_TRUE(top.find("a", 0, a));
  EXPECT_EQ(holder, a.get());
  EXPECT_EQ(name, "b");
  EXPECT_EQ(index, 3u);
  EXPECT_FALSE(is_what);

  // Splits of a single piece: "b[12]x" gives b and 12, and "b[2x]" gives b and 2. "b[]", "[1]" and
  // "b[1" stay whole names with index 0. A lone "?" gives an empty name with is_what set.
  struct Piece {
    const char* path;
    const char* name;
    std::size_t index;
    bool is_what;
  };
  for (const Piece& p : {Piece{"b[]", "b[]", 0, false}, Piece{"[1]", "[1]", 0, false},
                         Piece{"b[12]x", "b", 12, false}, Piece{"b[1", "b[1", 0, false},
                         Piece{"b[2x]", "b", 2, false}, Piece{"?", "", 0, true}}) {
    const umessage* h = nullptr;
    ASSERT_TRUE(std::as_const(top).resolve_path(p.path, h, name, index, is_what)) << p.path;
    EXPECT_EQ(name, p.name) << p.path;
    EXPECT_EQ(index, p.index) << p.path;
    EXPECT_EQ(is_what, p.is_what) << p.path;
  }
  // Failing paths: no non-empty piece, a "?" that is not last, a missing intermediate name, and an
  // intermediate index past the last value.
  for (const char* bad : {"", "/", "//", "?/a", "x/b", "a/b[9]/c", "a/?/b"}) {
    EXPECT_FALSE(top.resolve_path(bad, holder, name, index, is_what)) << bad;
  }

  // The final name and index must hold a message. "a/?" names a string, and b has only four
  // values.
  umessage::ptr third;
  ASSERT_TRUE(umessage::find_message_at_path(top, "a/b[3]", third));
  EXPECT_EQ(third->get_int("i"), 3);
  EXPECT_FALSE(umessage::find_message_at_path(top, "a/?", third));
  EXPECT_FALSE(umessage::find_message_at_path(top, "a/b[4]", third));
}

// count_at_path reports the number of values under the final name, but only if its index exists:
// "c[1]" gives 2 and "c[2]" fails.
TEST(Umessage, CountAndEraseAtPath) {
  umessage top = PathFixture();
  std::size_t n = 0;
  EXPECT_TRUE(top.count_at_path("a/b[3]/c[1]", n));
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(top.count_at_path("a/b[3]/c[2]", n));
  EXPECT_TRUE(top.count_at_path("a/?", n));
  EXPECT_EQ(n, 1u);
  EXPECT_FALSE(top.count_at_path("a/b[3]/x", n));

  // With an index one value is removed and the rest shift down. Without an index the whole entry
  // goes, and "?" removes what. An unmatched path returns false.
  EXPECT_TRUE(top.erase_at_path("a/b[3]/c[0]"));
  EXPECT_EQ(top.get_message("a").get_message("b", 3).get_int("c"), 2);
  EXPECT_FALSE(top.erase_at_path("a/b[3]/c[5]"));  // past the last value: nothing
  EXPECT_TRUE(top.erase_at_path("a/b[3]/c"));
  EXPECT_FALSE(top.get_message("a").get_message("b", 3).has("c"));
  EXPECT_TRUE(top.erase_at_path("a/?"));
  EXPECT_FALSE(top.get_message("a").has("what"));
  EXPECT_TRUE(top.erase_at_path("?"));
  EXPECT_FALSE(top.has("what"));
  EXPECT_FALSE(top.erase_at_path("?/x"));
}

}  // namespace
