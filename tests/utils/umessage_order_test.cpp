// Both readers against a reference, for generated messages in every member
// order: ascending names, descending names, and shuffled.
//
// The reference builds the expected message from the same members with the
// model's own adds, one at a time in the order the members arrive, following
// the rules of each form: the text form rejects a name used twice in one
// object (at the member that repeats it, with its line), adds nothing for a
// null member or an empty array, and turns an array of integers into doubles
// at its first real; the flat form joins the values of a repeated name of the
// same type and fails for another type. Outcomes are compared whole: success
// or failure, the error logged, the message (or what stays of it after a
// failed text read) by equality, by its text form and by its flat form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/umessage.h"
#include "utils/umessage_collector.h"

namespace {

using Random = std::mt19937;

enum class Order { kAscending, kDescending, kShuffled };
constexpr Order kOrders[] = {Order::kAscending, Order::kDescending, Order::kShuffled};
const char* OrderName(Order o) {
  return o == Order::kAscending ? "ascending" : o == Order::kDescending ? "descending" : "shuffled";
}

// Puts members in the order asked for; members of equal names keep theirs
// among themselves when sorted, so repeats keep which one comes first.
template <typename Member>
void Arrange(std::vector<Member>& members, Order order, Random& random) {
  auto by_bytes = [](const Member& a, const Member& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  };
  switch (order) {
    case Order::kAscending:
      std::stable_sort(members.begin(), members.end(), by_bytes);
      break;
    case Order::kDescending:
      std::stable_sort(members.begin(), members.end(),
                       [&](const Member& a, const Member& b) { return by_bytes(b, a); });
      break;
    case Order::kShuffled:
      std::shuffle(members.begin(), members.end(), random);
      break;
  }
}

int Pick(Random& random, int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
bool Chance(Random& random, double p) { return std::bernoulli_distribution(p)(random); }

// Names that share prefixes and bytes above 0x7F; some share their first 8
// bytes, the part of a name the readers' sort looks at first.
std::string RandomName(Random& random) {
  static const char* const kStarts[] = {"", "k", "ab", "a", "\xC3\xA9", "\xFF", "shared_prefix_"};
  static const char kBytes[] = {'a', 'b', 'k', '0', '1', '_', '\x80', '\xC3', '\xA9', '\xFF'};
  std::string name = kStarts[Pick(random, 7)];
  for (int n = Pick(random, 4); n > 0; --n) name += kBytes[Pick(random, sizeof kBytes)];
  return name.empty() ? "e" : name;
}

std::string InvalidName(Random& random) {
  static const char* const kInvalid[] = {"", "a/b", "q?", "/", "x?y"};
  return kInvalid[Pick(random, 5)];
}

// ---- text form ----------------------------------------------------------------

struct TextMember;
using TextObject = std::vector<TextMember>;

struct TextValue {
  enum Kind { kNull, kInt, kReal, kBool, kString, kObject, kArray } kind = kNull;
  std::int32_t i = 0;
  double d = 0;
  bool b = false;
  std::string s;
  std::shared_ptr<TextObject> object;
  std::vector<TextValue> elements;  // of an array
};

struct TextMember {
  std::string name;
  TextValue value;
  int line = 0;  // of the name, once written
};

struct TextShape {
  double repeat = 0;   // chance that a member takes a name used before
  double invalid = 0;  // chance of an invalid name
};

TextObject RandomObject(Random& random, const TextShape& shape, int members, int depth);

TextValue RandomScalar(Random& random, TextValue::Kind kind) {
  TextValue v;
  v.kind = kind;
  v.i = Pick(random, 2001) - 1000;
  v.d = (Pick(random, 2001) - 1000) + 0.5;  // exact in text and binary
  v.b = Chance(random, 0.5);
  v.s = Chance(random, 0.5) ? "x" + std::to_string(v.i) : "\xC3\xA9t\xC3\xA9";
  return v;
}

TextValue RandomValue(Random& random, const TextShape& shape, int depth) {
  const int roll = Pick(random, depth > 2 ? 9 : 11);
  if (roll < 5) return RandomScalar(random, static_cast<TextValue::Kind>(roll));  // null too
  if (roll < 9) {
    TextValue a;
    a.kind = TextValue::kArray;
    const int n = Pick(random, 4);  // 0 elements: an empty array
    switch (roll) {
      case 5:  // integers, then maybe reals (the entry then holds doubles)
        for (int k = 0; k < n; ++k)
          a.elements.push_back(RandomScalar(
              random, k > 0 && Chance(random, 0.4) ? TextValue::kReal : TextValue::kInt));
        break;
      case 6:  // reals, then maybe integers
        for (int k = 0; k < n; ++k)
          a.elements.push_back(RandomScalar(
              random, k > 0 && Chance(random, 0.4) ? TextValue::kInt : TextValue::kReal));
        break;
      case 7:
        for (int k = 0; k < n; ++k)
          a.elements.push_back(
              RandomScalar(random, Chance(random, 0.5) ? TextValue::kBool : TextValue::kString));
        // One kind per array: bools or strings, as the first one is.
        for (auto& e : a.elements) e.kind = a.elements.front().kind;
        break;
      default:
        for (int k = 0; k < n && depth < 4; ++k) {
          TextValue o;
          o.kind = TextValue::kObject;
          o.object =
              std::make_shared<TextObject>(RandomObject(random, shape, Pick(random, 4), depth + 1));
          a.elements.push_back(o);
        }
        break;
    }
    return a;
  }
  TextValue o;
  o.kind = TextValue::kObject;
  o.object = std::make_shared<TextObject>(RandomObject(random, shape, Pick(random, 6), depth + 1));
  return o;
}

TextObject RandomObject(Random& random, const TextShape& shape, int members, int depth) {
  TextObject object;
  for (int k = 0; k < members; ++k) {
    TextMember m;
    if (Chance(random, shape.invalid)) {
      m.name = InvalidName(random);
    } else if (!object.empty() && Chance(random, shape.repeat)) {
      m.name = object[Pick(random, static_cast<int>(object.size()))].name;
    } else {
      // Unique unless a repeat is asked for.
      do {
        m.name = RandomName(random);
      } while (std::any_of(object.begin(), object.end(),
                           [&](const TextMember& o) { return o.name == m.name; }));
    }
    m.value = RandomValue(random, shape, depth);
    object.push_back(std::move(m));
  }
  return object;
}

// A wide object: many members of distinct names, some of them nested; with
// `shared`, every name has the same first 8 bytes.
TextObject WideObject(Random& random, int members, bool shared) {
  TextObject object;
  for (int k = 0; k < members; ++k) {
    TextMember m;
    const int form = shared ? 1 : Pick(random, 3);
    m.name = form == 0   ? "k" + std::to_string(k)
             : form == 1 ? "shared_prefix_" + std::to_string(k * 7919 % members)
                         : "\xFF" + std::to_string(k) + "\x80";
    m.value = Pick(random, 10) == 0 ? RandomValue(random, TextShape{}, 3)
                                    : RandomScalar(random, TextValue::kInt);
    if (m.value.kind == TextValue::kNull) m.value.kind = TextValue::kInt;
    object.push_back(std::move(m));
  }
  return object;
}

void ArrangeText(TextObject& object, Order order, Random& random) {
  Arrange(object, order, random);
  for (TextMember& m : object) {
    if (m.value.object) ArrangeText(*m.value.object, order, random);
    for (TextValue& e : m.value.elements) {
      if (e.object) ArrangeText(*e.object, order, random);
    }
  }
}

// The text, one member a line; notes the line of every name.
class TextWriter {
 public:
  std::string Write(TextObject& object) {
    out_.clear();
    line_ = 1;
    Object(object);
    return out_;
  }

 private:
  void Newline() {
    out_ += '\n';
    ++line_;
  }
  void Object(TextObject& object) {
    out_ += '{';
    for (std::size_t k = 0; k < object.size(); ++k) {
      Newline();
      object[k].line = line_;
      out_ += '"' + object[k].name + "\":";
      Value(object[k].value);
      if (k + 1 < object.size()) out_ += ',';
    }
    Newline();
    out_ += '}';
  }
  void Value(TextValue& v) {
    switch (v.kind) {
      case TextValue::kNull:
        out_ += "null";
        break;
      case TextValue::kInt:
        out_ += std::to_string(v.i);
        break;
      case TextValue::kReal: {
        std::ostringstream s;
        s.precision(1);
        s << std::fixed << v.d;
        out_ += s.str();
        break;
      }
      case TextValue::kBool:
        out_ += v.b ? "true" : "false";
        break;
      case TextValue::kString:
        out_ += '"' + v.s + '"';
        break;
      case TextValue::kObject:
        Object(*v.object);
        break;
      case TextValue::kArray:
        out_ += '[';
        for (std::size_t k = 0; k < v.elements.size(); ++k) {
          if (k) out_ += ',';
          Value(v.elements[k]);
        }
        out_ += ']';
        break;
    }
  }

  std::string out_;
  int line_ = 1;
};

// The reference of the text form: the members added one at a time.
void AddText(umessage& m, const std::string& name, const TextValue& v);

void BuildText(const TextObject& object, umessage& m) {
  for (const TextMember& member : object) {
    if (m.has(member.name))
      throw std::runtime_error("unexpected element in json at line " + std::to_string(member.line));
    AddText(m, member.name, member.value);
  }
}

umessage::ptr NestedText(const TextObject& object) {
  auto nested = std::make_shared<umessage>();
  BuildText(object, *nested);
  return nested;
}

void AddText(umessage& m, const std::string& name, const TextValue& v) {
  switch (v.kind) {
    case TextValue::kNull:
      break;
    case TextValue::kInt:
      m.add(name, v.i);
      break;
    case TextValue::kReal:
      m.add(name, v.d);
      break;
    case TextValue::kBool:
      m.add(name, v.b);
      break;
    case TextValue::kString:
      m.add(name, ustring(v.s));
      break;
    case TextValue::kObject:
      m.add(name, NestedText(*v.object));
      break;
    case TextValue::kArray: {
      bool reals = false;
      for (const TextValue& e : v.elements) {
        switch (e.kind) {
          case TextValue::kObject:
            m.add(name, NestedText(*e.object));
            m.array(name)->is_array = true;
            break;
          case TextValue::kBool:
            m.add_array(name, e.b);
            break;
          case TextValue::kString:
            m.add_array(name, ustring(e.s));
            break;
          case TextValue::kInt:
            if (reals) {
              m.add_array(name, static_cast<double>(e.i));
            } else {
              m.add_array(name, e.i);
            }
            break;
          case TextValue::kReal:
            if (!reals && m.has(name, umessage::type_int, 0)) {
              std::size_t n = 0;
              m.count(name, n);
              std::vector<double> values;
              for (std::size_t k = 0; k < n; ++k) values.push_back(m.get_double(name, k));
              m.erase(name);
              for (double d : values) m.add_array(name, d);
            }
            reals = true;
            m.add_array(name, e.d);
            break;
          default:
            break;
        }
      }
      break;
    }
  }
}

// Runs the reader and the reference; answers whether the read succeeded.
bool CheckText(const std::string& text, const TextObject& object, const std::string& label) {
  umessage want;
  std::string error;
  try {
    BuildText(object, want);
  } catch (const std::exception& e) {
    error = e.what();
  }
  umessage got;
  got.add("old", 1);
  std::ostringstream log;
  std::streambuf* old = std::cerr.rdbuf(log.rdbuf());
  std::istringstream in(text);
  const bool ok = got.read(in);
  std::cerr.rdbuf(old);
  EXPECT_EQ(ok, error.empty()) << label << " " << log.str() << "\n" << text;
  if (!ok) {
    EXPECT_TRUE(log.str().ends_with("] " + error + "\n")) << label << ": " << log.str();
  }
  EXPECT_EQ(got.to_text(), want.to_text()) << label << "\n" << text;
  EXPECT_TRUE(got == want) << label;
  std::string got_flat, want_flat;
  got.flatten(got_flat);
  want.flatten(want_flat);
  EXPECT_EQ(got_flat, want_flat) << label;
  return ok;
}

TEST(UmessageReadOrder, MatchesOneAddAtATimeInEveryOrder) {
  Random random(20240613);
  int read = 0, failed = 0;
  const TextShape shapes[] = {{0, 0}, {0.15, 0}, {0, 0.05}, {0.1, 0.03}};
  for (int round = 0; round < 400; ++round) {
    const TextShape& shape = shapes[round % 4];
    const TextObject generated = RandomObject(random, shape, Pick(random, 24), 0);
    for (Order order : kOrders) {
      TextObject object = generated;
      ArrangeText(object, order, random);
      std::string text = TextWriter().Write(object);
      const bool ok = CheckText(text, object, std::to_string(round) + " " + OrderName(order));
      ok ? ++read : ++failed;
    }
  }
  // Both outcomes were exercised, each many times.
  EXPECT_GT(read, 300);
  EXPECT_GT(failed, 300);
}

TEST(UmessageReadOrder, WideObjects) {
  Random random(7);
  for (auto [members, shared] : {std::pair{300, false}, {2500, false}, {400, true}}) {
    const TextObject generated = WideObject(random, members, shared);
    for (Order order : kOrders) {
      TextObject object = generated;
      ArrangeText(object, order, random);
      std::string text = TextWriter().Write(object);
      const std::string label = std::to_string(members) + " " + OrderName(order);
      EXPECT_TRUE(CheckText(text, object, label)) << label;

      // A name used again late in the object: the members before it stay.
      TextObject repeated = object;
      // (of a member that added an entry: one of an int)
      auto first =
          std::find_if(object.begin() + members / 3, object.end(),
                       [](const TextMember& m) { return m.value.kind == TextValue::kInt; });
      ASSERT_NE(first, object.end());
      TextMember again = *first;
      repeated.insert(repeated.begin() + (first - object.begin()) + 1 + Pick(random, members / 3),
                      again);
      std::string repeated_text = TextWriter().Write(repeated);
      EXPECT_FALSE(CheckText(repeated_text, repeated, label + " repeated")) << label;
    }
  }
}

// ---- flat form ------------------------------------------------------------------

struct FlatEntry;
struct FlatBody {
  std::string what;  // version 1 only
  std::vector<FlatEntry> entries;
};
struct FlatValue {
  std::int64_t i = 0;
  double d = 0;
  bool b = false;
  std::string s;
  FlatBody body;
};
struct FlatEntry {
  std::string name;
  std::int32_t type = umessage::type_int;
  bool flag = false;
  std::vector<FlatValue> values;
};

struct FlatShape {
  int version = 4;
  double repeat = 0;    // chance that an entry takes a name used before
  double conflict = 0;  // chance that such a repeat has another type
  double invalid = 0;
};

FlatBody RandomBody(Random& random, const FlatShape& shape, int entries, int depth) {
  FlatBody body;
  std::map<std::string, std::int32_t> types;
  if (shape.version == 1) {
    body.what = Chance(random, 0.5) ? "" : "kind" + std::to_string(depth);
    if (!body.what.empty()) types["what"] = umessage::type_string;
  }
  for (int k = 0; k < entries; ++k) {
    FlatEntry e;
    const std::int32_t kMax = shape.version == 1 ? umessage::type_message : umessage::type_int64;
    e.type = 1 + Pick(random, kMax);
    if (depth > 2 && e.type == umessage::type_message) e.type = umessage::type_bool;
    if (Chance(random, shape.invalid)) {
      e.name = InvalidName(random);
    } else if (!types.empty() && Chance(random, shape.repeat)) {
      auto it = types.begin();
      std::advance(it, Pick(random, static_cast<int>(types.size())));
      e.name = it->first;
    } else if (shape.version == 1 && Chance(random, 0.05)) {
      e.name = "what";  // joins the "what" string
    } else {
      e.name = RandomName(random);
    }
    // A name met before keeps its type, unless a conflict is asked for.
    auto known = types.find(e.name);
    if (known == types.end()) {
      types[e.name] = e.type;
    } else if (!Chance(random, shape.conflict)) {
      e.type = known->second;
    }
    e.flag = shape.version >= 4 && Chance(random, 0.3);
    const int n = Pick(random, 10) == 0 ? 0 : 1 + Pick(random, 3);
    for (int v = 0; v < n; ++v) {
      FlatValue value;
      value.i = e.type == umessage::type_int64 ? (std::int64_t(Pick(random, 1000)) << 40) - 7
                                               : Pick(random, 2001) - 1000;
      value.d = Pick(random, 100) / 4.0;
      value.b = Chance(random, 0.5);
      value.s = RandomName(random);
      if (e.type == umessage::type_message)
        value.body = RandomBody(random, shape, Pick(random, 5), depth + 1);
      e.values.push_back(std::move(value));
    }
    body.entries.push_back(std::move(e));
  }
  return body;
}

void ArrangeFlat(FlatBody& body, Order order, Random& random) {
  Arrange(body.entries, order, random);
  for (FlatEntry& e : body.entries) {
    for (FlatValue& v : e.values) ArrangeFlat(v.body, order, random);
  }
}

// How the string table is laid out.
enum class Table {
  kSorted,     // ascending bytes, each string once: as our writer makes it
  kArrival,    // in the order strings are first met
  kTwoNumbers  // sorted, then some strings again under a second number
};

class FlatWriter {
 public:
  FlatWriter(int version, Table table) : version_(version), layout_(table) {}

  // The bytes; `cut` (when not null) gets the length of the data after the
  // top-level entry count, then up to the end of each top-level entry.
  std::string Write(const FlatBody& body, std::vector<std::size_t>* cut = nullptr) {
    Collect(body);
    if (version_ == 1) {
      for (const char* t : {"int", "float", "umessage", "bool", "string"}) Note(t);
    }
    if (layout_ != Table::kArrival) std::sort(strings_.begin(), strings_.end(), Less);
    std::vector<std::string> table = strings_;
    if (layout_ == Table::kTwoNumbers) {
      for (std::size_t k = 0; k < strings_.size(); k += 2) {
        table.push_back(strings_[k]);
        second_[strings_[k]] = table.size();
      }
    }
    for (std::size_t k = 0; k < strings_.size(); ++k) first_[strings_[k]] = k + 1;
    std::string out;
    Packed(out, static_cast<std::uint64_t>(version_));
    Packed(out, table.size());
    for (const std::string& s : table) {
      Packed(out, s.size());
      out += s;
    }
    Body(out, body, cut);
    return out;
  }

 private:
  static bool Less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  }
  void Note(const std::string& s) {
    if (first_.emplace(s, 0).second) strings_.push_back(s);
  }
  void Collect(const FlatBody& body) {
    if (version_ == 1) Note(body.what);
    for (const FlatEntry& e : body.entries) {
      Note(e.name);
      for (const FlatValue& v : e.values) {
        if (e.type == umessage::type_string) Note(v.s);
        if (e.type == umessage::type_message) Collect(v.body);
      }
    }
  }
  // The number of a string: with two numbers, each use takes the other one.
  std::uint64_t Number(const std::string& s) {
    auto second = second_.find(s);
    if (second != second_.end() && (flip_ = !flip_)) return second->second;
    return first_[s];
  }
  static void Packed(std::string& out, std::uint64_t v) {
    int follow = 0;
    while (follow < 8 && v >= (std::uint64_t(1) << (7 * (follow + 1)))) ++follow;
    if (follow == 0) {
      out += static_cast<char>(v);
      return;
    }
    const unsigned prefix = (0xFF00u >> follow) & 0xFF;
    out += static_cast<char>(prefix | (follow < 8 ? (v >> (8 * follow)) : 0));
    for (int k = follow - 1; k >= 0; --k) out += static_cast<char>(v >> (8 * k));
  }
  void Body(std::string& out, const FlatBody& body, std::vector<std::size_t>* cut) {
    static const char* const kTypeNames[] = {"", "int", "bool", "float", "string", "umessage"};
    if (version_ == 1) Packed(out, Number(body.what));
    Packed(out, body.entries.size());
    if (cut) cut->push_back(out.size());
    for (const FlatEntry& e : body.entries) {
      Packed(out, Number(e.name));
      if (version_ == 1) {
        Packed(out, Number(kTypeNames[e.type]));
      } else {
        Packed(out, static_cast<std::uint64_t>(e.type));
        out += static_cast<char>(e.flag ? 1 : 0);
      }
      Packed(out, e.values.size());
      for (const FlatValue& v : e.values) {
        switch (e.type) {
          case umessage::type_int:
            Packed(out, static_cast<std::uint32_t>(v.i));
            break;
          case umessage::type_int64:
            Packed(out, static_cast<std::uint64_t>(v.i));
            break;
          case umessage::type_double: {
            std::uint64_t bits;
            std::memcpy(&bits, &v.d, 8);
            for (int k = 0; k < 8; ++k) out += static_cast<char>(bits >> (8 * k));
            break;
          }
          case umessage::type_bool:
            out += static_cast<char>(v.b ? 1 : 0);
            break;
          case umessage::type_string:
            Packed(out, Number(v.s));
            break;
          default:
            Body(out, v.body, nullptr);
            break;
        }
      }
      if (cut) cut->push_back(out.size());
    }
  }

  int version_;
  Table layout_;
  std::vector<std::string> strings_;
  std::map<std::string, std::uint64_t> first_, second_;
  bool flip_ = false;
};

// The reference of the flat form: each entry's values read first (nested
// bodies included), then added one at a time. `limit`: entries of this body
// present before the data ends.
void BuildFlat(const FlatBody& body, int version, umessage& m,
               std::size_t limit = static_cast<std::size_t>(-1)) {
  if (version == 1 && !body.what.empty()) m.add("what", ustring(body.what));
  for (std::size_t k = 0; k < body.entries.size(); ++k) {
    if (k == limit) throw std::runtime_error("umessage::unflatten() : unexpected end of data");
    const FlatEntry& e = body.entries[k];
    std::vector<umessage::ptr> nested;
    for (const FlatValue& v : e.values) {
      if (e.type != umessage::type_message) break;
      nested.push_back(std::make_shared<umessage>());
      BuildFlat(v.body, version, *nested.back());
    }
    if (e.values.empty()) continue;
    const bool existed = m.has(e.name);
    for (std::size_t v = 0; v < e.values.size(); ++v) {
      const FlatValue& value = e.values[v];
      switch (e.type) {
        case umessage::type_int:
          m.add(e.name, static_cast<std::int32_t>(value.i));
          break;
        case umessage::type_int64:
          m.add(e.name, value.i);
          break;
        case umessage::type_double:
          m.add(e.name, value.d);
          break;
        case umessage::type_bool:
          m.add(e.name, value.b);
          break;
        case umessage::type_string:
          m.add(e.name, ustring(value.s));
          break;
        default:
          m.add(e.name, nested[v]);
          break;
      }
    }
    if (!existed && e.flag) m.array(e.name)->is_array = true;
  }
}

// `limit`: the top-level entries present before the data ends; `left`: the
// bytes after the top-level entry count, which the reader first checks the
// count against.
bool CheckFlat(const std::string& bytes, const FlatBody& body, int version, std::size_t limit,
               const std::string& label, std::size_t left = static_cast<std::size_t>(-1)) {
  umessage want;
  std::string error;
  try {
    if (body.entries.size() > left) limit = 0;
    BuildFlat(body, version, want, limit);
    if (limit < body.entries.size())
      throw std::runtime_error("umessage::unflatten() : unexpected end of data");
  } catch (const std::exception& e) {
    error = e.what();
    want.clear();
  }
  // Reads from memory and from a stream; each logs its error once.
  auto logged = [](auto read, std::string& log) {
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    const bool ok = read();
    std::cerr.rdbuf(old);
    log = captured.str();
    return ok;
  };
  umessage got;
  got.add("old", 1);
  umessage streamed;
  std::string log, streamed_log;
  const bool ok = logged([&] { return got.unflatten(bytes.data(), bytes.size()); }, log);
  std::istringstream in(bytes);
  const bool streamed_ok = logged([&] { return streamed.unflatten(in); }, streamed_log);
  EXPECT_EQ(ok, error.empty()) << label << " " << log;
  EXPECT_EQ(streamed_ok, ok) << label;
  if (!ok) {
    EXPECT_TRUE(log.ends_with("] " + error + "\n")) << label << ": " << log << " want " << error;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(streamed_log.ends_with("] " + error + "\n")) << label << ": " << streamed_log;
  }
  EXPECT_TRUE(got == want) << label << "\n" << got.to_text() << "\n" << want.to_text();
  EXPECT_EQ(got.to_text(), want.to_text()) << label;
  std::string got_flat, want_flat, streamed_flat;
  got.flatten(got_flat);
  want.flatten(want_flat);
  streamed.flatten(streamed_flat);
  EXPECT_EQ(got_flat, want_flat) << label;
  EXPECT_EQ(streamed_flat, want_flat) << label;
  return ok;
}

TEST(UmessageUnflattenOrder, MatchesOneAddAtATimeInEveryOrder) {
  Random random(99);
  int read = 0, failed = 0;
  const FlatShape shapes[] = {
      {4, 0.3, 0, 0}, {4, 0.3, 0.3, 0}, {4, 0.1, 0, 0.05}, {1, 0.3, 0, 0}, {1, 0.3, 0.3, 0.02},
  };
  const Table tables[] = {Table::kSorted, Table::kArrival, Table::kTwoNumbers};
  for (int round = 0; round < 300; ++round) {
    const FlatShape& shape = shapes[round % 5];
    const FlatBody generated = RandomBody(random, shape, Pick(random, 20), 0);
    for (Order order : kOrders) {
      FlatBody body = generated;
      ArrangeFlat(body, order, random);
      const Table table = tables[Pick(random, 3)];
      std::vector<std::size_t> ends;
      const std::string bytes = FlatWriter(shape.version, table).Write(body, &ends);
      const std::string label = std::to_string(round) + " " + OrderName(order) + " table " +
                                std::to_string(static_cast<int>(table));
      const bool ok = CheckFlat(bytes, body, shape.version, body.entries.size(), label);
      ok ? ++read : ++failed;
      // Data that ends after some entry: the first error in arrival order is
      // still the one reported (a type conflict before the end, for one).
      if (ends.size() > 1) {
        const std::size_t k =
            static_cast<std::size_t>(Pick(random, static_cast<int>(ends.size()) - 1));
        CheckFlat(bytes.substr(0, ends[k + 1]), body, shape.version, k + 1, label + " cut",
                  ends[k + 1] - ends[0]);
      }
    }
  }
  EXPECT_GT(read, 300);
  EXPECT_GT(failed, 200);
}

TEST(UmessageUnflattenOrder, WideBodies) {
  Random random(5);
  for (int entries : {300, 3000}) {
    FlatShape shape;
    shape.repeat = 0.2;
    const FlatBody generated = RandomBody(random, shape, entries, 1);
    for (Order order : kOrders) {
      for (Table table : {Table::kSorted, Table::kArrival}) {
        FlatBody body = generated;
        ArrangeFlat(body, order, random);
        const std::string label = std::to_string(entries) + " " + OrderName(order);
        const std::string bytes = FlatWriter(4, table).Write(body);
        EXPECT_TRUE(CheckFlat(bytes, body, 4, body.entries.size(), label)) << label;
        // A repeat of another type late in the body.
        FlatBody conflict = body;
        // (of an entry that added values; repeats of it share its type)
        auto first = std::find_if(body.entries.begin() + entries / 2, body.entries.end(),
                                  [](const FlatEntry& e) { return !e.values.empty(); });
        ASSERT_NE(first, body.entries.end());
        FlatEntry again = *first;
        again.type = again.type == umessage::type_bool ? umessage::type_int : umessage::type_bool;
        again.values.assign(1, FlatValue{});
        conflict.entries.insert(conflict.entries.begin() + (first - body.entries.begin()) + 1 +
                                    Pick(random, entries / 4),
                                again);
        EXPECT_FALSE(CheckFlat(FlatWriter(4, table).Write(conflict), conflict, 4,
                               conflict.entries.size(), label + " conflict"))
            << label;
      }
    }
  }
}

// Names among many other strings: their numbers in the sorted table lie far
// apart, each followed by string values that sort right after it.
TEST(UmessageUnflattenOrder, WideBodiesAmongOtherStrings) {
  Random random(11);
  FlatBody generated;
  for (int k = 0; k < 400; ++k) {
    FlatEntry e;
    e.name = "n" + std::to_string(k % 350);  // some names twice
    e.type = umessage::type_string;
    for (const char* tail : {"a", "b", "c", "d", "e"}) {
      FlatValue v;
      v.s = e.name + tail;
      e.values.push_back(v);
    }
    generated.entries.push_back(std::move(e));
  }
  for (Order order : kOrders) {
    FlatBody body = generated;
    ArrangeFlat(body, order, random);
    const std::string label = OrderName(order);
    EXPECT_TRUE(
        CheckFlat(FlatWriter(4, Table::kSorted).Write(body), body, 4, body.entries.size(), label))
        << label;
  }
}

}  // namespace

// The collector reads names a word at a time; its keys and name checks must
// say what the bytes say: the first 8 bytes as a big-endian number, zero
// padded, and "not empty, no '/' or '?'". Every length up to 40, with the
// path bytes and the extreme byte values at every position.
TEST(UmessageReadOrder, NameKeysAndNameChecksFollowTheBytes) {
  using umessage_details::entry_collector;
  std::mt19937 rng(99);
  const char kBytes[] = {'a', 'Z', '/', '?', '\0', '\x7f', '\x80', '\xff', '.', '0'};
  for (int round = 0; round < 4000; ++round) {
    std::string name(static_cast<std::size_t>(rng() % 41), 'x');
    for (char& c : name) c = kBytes[rng() % sizeof kBytes];
    // Mostly valid names, so that the bytes after the first path byte are
    // checked too.
    if (rng() % 2)
      std::replace_if(
          name.begin(), name.end(), [](char c) { return c == '/' || c == '?'; }, 'b');
    // Each in a buffer of its own, so that a read past its end is seen by
    // the sanitizers.
    std::unique_ptr<char[]> own(new char[name.size() + 1]);
    std::memcpy(own.get(), name.data(), name.size());
    const std::string_view view(own.get(), name.size());

    std::uint64_t key = 0;
    for (std::size_t i = 0; i < name.size() && i < 8; ++i)
      key |= std::uint64_t(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
    EXPECT_EQ(entry_collector::name_key(view), key) << name.size();
    const bool valid = !name.empty() && name.find_first_of("/?") == std::string::npos;
    EXPECT_EQ(umessage_details::valid_name(view), valid) << name.size();
  }
}
