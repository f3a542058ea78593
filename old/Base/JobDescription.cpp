/*
 * Converts between a BJobFile and its description message in both directions, and checks a
 * description without building a job. Reading goes through small typed readers that return false
 * for an absent key and throw std::invalid_argument naming the key's path for a value of the wrong
 * kind. ReadGroup, ReadDestination and ReadAbsoluteRanges descend into nested lists, extending
 * that path with Item. Checking walks the same keys through DescriptionChecker against the
 * constant KeyRule tables, collecting errors and warnings instead of throwing. DescribeJob writes
 * those keys back, so the readers, the tables and the writers must all name the same keys.
 */
#include "Base/JobDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <stdexcept>

#include "datastruct/CheckDefinitions.h"
#include "datastruct/CheckVocabulary.h"
#include "utils/Geometry2D.h"

namespace {

// ---- reading a description ---------------------------------------------------------
//
// Each reader takes one key of one message; `where` names the message for
// the error text ("" for the job, "groups[0].destinations[1]." below it).

[[noreturn]] void Wrong(const std::string& where, std::string_view key, const char* expected) {
  // `where` is empty or ends in a dot, so the key appends directly, giving for example
  // "groups[0].destinations[1].width: a number expected".
  throw std::invalid_argument(where + std::string(key) + ": " + expected + " expected");
}

// The key's one value of one of the accepted types; null when the key is
// absent.
const umessage_details::dyn_array* Single(const umessage& m, const std::string& where,
                                          std::string_view key, const char* expected,
                                          std::initializer_list<std::int32_t> types) {
  // An absent key is not an error: the null result lets the caller keep the member's current
  // value.
  const umessage_details::dyn_array* a = m.array(key);
  if (!a) return nullptr;
  bool typed = false;
  // The value passes when its type matches any one of the listed types.
  for (std::int32_t t : types) typed = typed || a->type() == t;
  // A list is refused even when it holds one element, and so is an entry with more than one value.
  if (!typed || a->size() != 1 || a->is_array) Wrong(where, key, expected);
  return a;
}

bool Text(const umessage& m, const std::string& where, std::string_view key, ustring& out) {
  // Single has already checked the type and count, so the result of find is not examined; the
  // return value only says whether the key was present.
  if (!Single(m, where, key, "a text", {umessage::type_string})) return false;
  m.find(key, 0, out);
  return true;
}

// Both integer types pass here; only the checker's kInt rule tests that a value fits in 32 bits.
bool Int(const umessage& m, const std::string& where, std::string_view key, std::int32_t& out) {
  if (!Single(m, where, key, "an integer", {umessage::type_int, umessage::type_int64}))
    return false;
  m.find(key, 0, out);
  return true;
}

bool Number(const umessage& m, const std::string& where, std::string_view key, double& out) {
  if (!Single(m, where, key, "a number",
              {umessage::type_double, umessage::type_int, umessage::type_int64}))
    return false;
  m.find(key, 0, out);
  return true;
}

bool Bool(const umessage& m, const std::string& where, std::string_view key, bool& out) {
  if (!Single(m, where, key, "true or false", {umessage::type_bool})) return false;
  m.find(key, 0, out);
  return true;
}

// [x, y, width, height]; the null rectangle when absent.
tsu::Rect2D Rect(const umessage& m, std::string_view key) {
  // Used only for job-level keys, so errors name the bare key with an empty place.
  const umessage_details::dyn_array* a = m.array(key);
  if (!a) return tsu::NullRect;
  std::int32_t t = a->type();
  // Any number type passes, but there must be exactly four values.
  if ((t != umessage::type_double && t != umessage::type_int && t != umessage::type_int64) ||
      a->size() != 4) {
    Wrong("", key, "[x, y, width, height]");
  }
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) m.find(key, i, v[i]);
  tsu::Rect2D r;
  // The values are in the same x, y, width, height order that AddRect writes them.
  tsu::Set(r, v[0], v[1], v[2], v[3]);
  return r;
}

// The messages of a list key, in order; empty when the key is absent.
std::vector<umessage::ptr> List(const umessage& m, const std::string& where, std::string_view key) {
  std::vector<umessage::ptr> items;
  const umessage_details::dyn_array* a = m.array(key);
  if (!a) return items;
  // A key holding a single object also has the message type, so one object is read as a list of
  // one.
  if (a->type() != umessage::type_message) Wrong(where, key, "a list of objects");
  // The vector is sized first and then filled by index in the entry's own order.
  items.resize(a->size());
  for (std::size_t i = 0; i < items.size(); ++i) m.find(key, i, items[i]);
  return items;
}

std::string Item(const std::string& where, std::string_view key, std::size_t i) {
  // For example, Item("groups[0].", "destinations", 1) gives "groups[0].destinations[1].", whose
  // trailing dot lets the next key append directly.
  return where + std::string(key) + "[" + std::to_string(i) + "].";
}

void ReadUserField(const umessage& m, const std::string& where, BUserField& field) {
  // Return values are ignored: an absent key leaves the field's default in place.
  Text(m, where, "key", field.key);
  Text(m, where, "format", field.format);
  Text(m, where, "title", field.title);
  Text(m, where, "value", field.value);
  Bool(m, where, "readOnly", field.readOnly);
}

void ReadDestination(const umessage& m, const std::string& where, BDestination& d) {
  // Each scalar is set only when its key is present, so absent keys keep the destination's
  // defaults.
  ustring text;
  std::int32_t n = 0;
  double v = 0;
  bool on = false;
  if (Text(m, where, "identifier", text)) d.SetIdentifier(text);
  if (Int(m, where, "columns", n)) d.SetColumns(n);
  if (Int(m, where, "style", n)) d.SetStyle(n);
  if (Number(m, where, "width", v)) d.SetWidth(v);
  if (Number(m, where, "depth", v)) d.SetDepth(v);
  // The four bleeds are set together, so the current values are read first and only the keys given
  // overwrite them. For example, with only "bleedTop" given, the other three bleeds are written
  // back unchanged.
  double bleed[4] = {d.BleedLeft(), d.BleedRight(), d.BleedTop(), d.BleedBottom()};
  Number(m, where, "bleedLeft", bleed[0]);
  Number(m, where, "bleedRight", bleed[1]);
  Number(m, where, "bleedTop", bleed[2]);
  Number(m, where, "bleedBottom", bleed[3]);
  d.SetBleeds(bleed[0], bleed[1], bleed[2], bleed[3]);
  // The type indents follow the same read, overwrite and set-all-four pattern as the bleeds.
  double indent[4] = {d.TypeIndentLeft(), d.TypeIndentRight(), d.TypeIndentTop(),
                      d.TypeIndentBottom()};
  Number(m, where, "typeIndentLeft", indent[0]);
  Number(m, where, "typeIndentRight", indent[1]);
  Number(m, where, "typeIndentTop", indent[2]);
  Number(m, where, "typeIndentBottom", indent[3]);
  d.SetTypeIndents(indent[0], indent[1], indent[2], indent[3]);
  if (Text(m, where, "CC", text)) d.SetCC(text);
  // The codes first: setting a code empties the name that belongs to it.
  if (Text(m, where, "RC", text)) d.SetRC(text);
  if (Text(m, where, "NC", text)) d.SetNC(text);
  if (Text(m, where, "SC", text)) d.SetSC(text);
  if (Text(m, where, "R1", text)) d.SetR1(text);
  if (Text(m, where, "N1", text)) d.SetN1(text);
  if (Text(m, where, "S1", text)) d.SetS1(text);
  if (Text(m, where, "namedSize", text)) d.SetNamedSize(text);
  if (Text(m, where, "colourName", text)) d.SetColourName(text);
  if (Text(m, where, "mlkey", text)) d.SetMediaLinkKey(text);
  if (Bool(m, where, "exported", on)) d.SetExported(on);
  if (Bool(m, where, "readOnly", on)) d.SetReadOnly(on);
  // User fields are appended after any fields the destination already holds.
  std::vector<umessage::ptr> fields = List(m, where, "userFields");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    BUserField field;
    ReadUserField(*fields[i], Item(where, "userFields", i), field);
    d.UserFields().push_back(std::move(field));
  }
}

void ReadGroup(const umessage& m, const std::string& where, BGroup& group) {
  bool on = false;
  if (Bool(m, where, "selected", on)) group.SetSelected(on);
  if (Bool(m, where, "gd", on)) group.SetSecondFlag(on);
  std::vector<umessage::ptr> destinations = List(m, where, "destinations");
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    // NewDestination adds the destination to the group before ReadDestination fills it.
    ReadDestination(*destinations[i], Item(where, "destinations", i), *group.NewDestination());
  }
  // Called once, after every destination has been read, so it sees the full list.
  group.RecomputeSize();
}

void ReadAbsoluteRanges(const umessage& m, const std::string& where, std::string_view key,
                        BPageRangeAbsoluteList& list) {
  // Each item becomes a kAbsolute range with an empty source. A missing "first" or "count" stays
  // 0, and the position equals the first page.
  std::vector<umessage::ptr> ranges = List(m, where, key);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string at = Item(where, key, i);
    std::int32_t first = 0, count = 0;
    Int(*ranges[i], at, "first", first);
    Int(*ranges[i], at, "count", count);
    auto range = std::make_unique<BPageRange>(ustring(), first, count, BPageRange::kAbsolute);
    range->SetPosition(first);
    // The unique_ptr owns the range until Append takes the raw pointer.
    list.Append(range.release());
  }
}

// ---- checking a description ---------------------------------------------------------
//
// The checker walks the description against a table of the keys each level
// may hold. The table lists what JobFromDescription reads and DescribeJob
// writes, so the three change together: a key missing here is refused as
// unknown, which the round trip of a description with every member set
// through tessaline job write and job read shows.

enum class Shape {
  kText,
  kInt,   // fits in 32 bits
  kSize,  // a number of 0 or more
  kBool,
  kRect,           // [x, y, width, height], width and height 0 or more
  kList,           // objects whose keys are `items`
  kDefinitions,    // the check definitions message
  kCheckSettings,  // a "settings" message or a ticket
};

// One allowed key with the shape its value must have. For kList, `items` and `itemCount` give the
// rules for the keys of each object in the list.
struct KeyRule {
  std::string_view key;
  Shape shape;
  const KeyRule* items = nullptr;  // kList
  std::size_t itemCount = 0;
};

// N is deduced from the array, so the count stored in the rule always matches the table's length.
template <std::size_t N>
constexpr KeyRule ListOf(std::string_view key, const KeyRule (&items)[N]) {
  return {key, Shape::kList, items, N};
}

// Shared by "absolutePageRanges" and by the "pages" of each exported destination.
constexpr KeyRule kAbsoluteRangeKeys[] = {{"first", Shape::kInt}, {"count", Shape::kInt}};

constexpr KeyRule kPageRangeKeys[] = {{"source", Shape::kText},
                                      {"first", Shape::kInt},
                                      {"count", Shape::kInt},
                                      {"kind", Shape::kInt}};

constexpr KeyRule kExportedDestinationKeys[] = {{"id", Shape::kInt},
                                                ListOf("pages", kAbsoluteRangeKeys)};

constexpr KeyRule kUserFieldKeys[] = {{"key", Shape::kText},
                                      {"format", Shape::kText},
                                      {"title", Shape::kText},
                                      {"value", Shape::kText},
                                      {"readOnly", Shape::kBool}};

// The keys that ReadDestination reads and DescribeDestination writes. Only the key set matters
// here, because lookup searches the whole table.
constexpr KeyRule kDestinationKeys[] = {
    {"identifier", Shape::kText},
    {"columns", Shape::kInt},
    {"style", Shape::kInt},
    {"width", Shape::kSize},
    {"depth", Shape::kSize},
    {"bleedLeft", Shape::kSize},
    {"bleedRight", Shape::kSize},
    {"bleedTop", Shape::kSize},
    {"bleedBottom", Shape::kSize},
    {"typeIndentLeft", Shape::kSize},
    {"typeIndentRight", Shape::kSize},
    {"typeIndentTop", Shape::kSize},
    {"typeIndentBottom", Shape::kSize},
    {"CC", Shape::kText},
    {"RC", Shape::kText},
    {"R1", Shape::kText},
    {"NC", Shape::kText},
    {"N1", Shape::kText},
    {"SC", Shape::kText},
    {"S1", Shape::kText},
    {"namedSize", Shape::kText},
    {"colourName", Shape::kText},
    {"mlkey", Shape::kText},
    {"exported", Shape::kBool},
    {"readOnly", Shape::kBool},
    ListOf("userFields", kUserFieldKeys),
};

constexpr KeyRule kGroupKeys[] = {
    {"selected", Shape::kBool}, {"gd", Shape::kBool}, ListOf("destinations", kDestinationKeys)};

// The top level of a description. For "definitions" and "checkSettings", only the check names
// inside are examined.
constexpr KeyRule kJobKeys[] = {
    {"jobId", Shape::kText},
    {"jobStyle", Shape::kInt},
    {"documentName", Shape::kText},
    {"sn", Shape::kText},
    {"ln", Shape::kText},
    {"np", Shape::kInt},
    {"cp", Shape::kInt},
    {"lc", Shape::kInt},
    {"bleedH", Shape::kSize},
    {"bleedV", Shape::kSize},
    {"trimWidth", Shape::kSize},
    {"trimDepth", Shape::kSize},
    {"se", Shape::kBool},
    {"cz", Shape::kBool},
    {"tf", Shape::kText},
    {"fs", Shape::kText},
    {"pd", Shape::kText},
    {"pi", Shape::kText},
    {"bleedBox", Shape::kRect},
    {"trimBox", Shape::kRect},
    {"typeArea", Shape::kRect},
    ListOf("groups", kGroupKeys),
    ListOf("pageRanges", kPageRangeKeys),
    ListOf("absolutePageRanges", kAbsoluteRangeKeys),
    ListOf("exportedDestinations", kExportedDestinationKeys),
    {"definitions", Shape::kDefinitions},
    {"checkSettings", Shape::kCheckSettings},
};

// Edit distance with adjacent transpositions counted as one edit ("widht").
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b, so the
  // answer ends up at d[a.size()][b.size()].
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Turning a prefix into an empty string takes one deletion per character, which fills the first
  // column and row.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // When the last two characters are swapped, the swap costs one edit. So "widht" against
      // "width" gives 1, where plain edits would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// " (did you mean "X"?)" for the closest name within one edit (names of up to
// four characters) or two; empty when none is that close.
template <typename Names, typename NameOf>
std::string Suggestion(std::string_view name, const Names& names, NameOf nameOf) {
  // For example, "np" (two characters) allows one edit, so "cp" is within reach, while "widht"
  // allows two.
  const std::size_t limit = name.size() <= 4 ? 1 : 2;
  std::string_view best;
  // Starting one above the limit means only candidates within the limit can win. On equal
  // distances, the earliest candidate in the table is kept.
  std::size_t bestDistance = limit + 1;
  for (const auto& candidate : names) {
    std::string_view text = nameOf(candidate);
    const std::size_t d = Distance(name, text);
    if (d < bestDistance) {
      best = text;
      bestDistance = d;
    }
  }
  // An empty best means no candidate came within the limit, which gives an empty suggestion.
  if (best.empty()) return std::string();
  return " (did you mean \"" + std::string(best) + "\"?)";
}

std::string NumberText(double v) {
  char buffer[32];
  // "%.15g" drops trailing zeros, so -200.0 prints as "-200", as in the header's trimBox example.
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// What an entry holds, for "... expected, not <Found>".
std::string Found(const umessage& m, std::string_view key, const umessage_details::dyn_array& a) {
  const std::int32_t type = a.type();
  // A list, or an entry with a count other than one, is described by its count and element kind.
  // For example, three strings give "a list of 3 texts".
  if (a.is_array || a.size() != 1) {
    const char* kind = type == umessage::type_string    ? " text"
                       : type == umessage::type_bool    ? " true/false value"
                       : type == umessage::type_message ? " object"
                       : type == umessage::type_double  ? " number"
                                                        : " integer";
    if (a.size() == 1) return std::string("a list of one") + kind;
    return "a list of " + std::to_string(a.size()) + kind + "s";
  }
  switch (type) {
    case umessage::type_string: {
      std::string text(m.get_string(key));
      // Long texts are cut to 37 characters plus "...", so the quoted text is at most 40
      // characters.
      if (text.size() > 40) text = text.substr(0, 37) + "...";
      return "the text \"" + text + "\"";
    }
    case umessage::type_bool:
      return m.get_bool(key) ? "true" : "false";
    case umessage::type_message:
      return "an object";
    case umessage::type_double:
      return "the number " + NumberText(m.get_double(key));
    // The remaining types are the integer ones, read as 64-bit so that out-of-range values print
    // in full.
    default:
      return "the integer " + std::to_string(m.get_int64(key));
  }
}

bool IsNumberType(std::int32_t t) {
  return t == umessage::type_double || t == umessage::type_int || t == umessage::type_int64;
}

// Records every problem in out_ rather than throwing, so one pass over a description reports all
// of its problems.
class DescriptionChecker {
 public:
  explicit DescriptionChecker(JobDescriptionCheck& out) : out_(out) {}

  // Visits the message's entries in order. An entry whose key is not in the rules is an
  // unknown-key error with a suggestion; a known key is checked against its rule.
  void Object(const umessage& m, const std::string& at, const KeyRule* rules, std::size_t count) {
    for (const umessage::entry& e : m.entries()) {
      const std::string_view key(e.first);
      const KeyRule* rule =
          std::find_if(rules, rules + count, [&](const KeyRule& r) { return r.key == key; });
      const std::string path = Join(at, key);
      if (rule == rules + count) {
        Error(path, "unknown key" + Suggestion(key, std::span(rules, count),
                                               [](const KeyRule& r) { return r.key; }));
      } else if (e.second) {
        Value(m, key, *e.second, path, *rule);
      }
    }
  }

 private:
  static std::string Join(const std::string& at, std::string_view key) {
    // At the top level the path is empty, so no leading dot is written.
    return at.empty() ? std::string(key) : at + "." + std::string(key);
  }

  // The place of value i of an entry: indexed only when the entry is a list.
  static std::string Indexed(const std::string& path, const umessage_details::dyn_array& a,
                             std::size_t i) {
    // A single value that is not a list gets no index, matching how a single object given for a
    // list key is reported.
    if (!a.is_array && a.size() == 1) return path;
    return path + "[" + std::to_string(i) + "]";
  }

  void Error(const std::string& path, const std::string& what) {
    out_.errors.push_back(path + ": " + what);
  }

  void Expected(const umessage& m, std::string_view key, const umessage_details::dyn_array& a,
                const std::string& path, const char* expected) {
    Error(path, std::string(expected) + " expected, not " + Found(m, key, a));
  }

  void CheckName(const std::string& path, std::string_view name) {
    // An unknown name is only a warning, suggested against the full check vocabulary.
    if (tsd::IsKnownCheckIdentifier(name)) return;
    out_.warnings.push_back(
        path + ": unknown check name \"" + std::string(name) + "\"" +
        Suggestion(name, tsd::kCheckIdentifiers, [](std::string_view id) { return id; }));
  }

  // Every message value of an entry with its place; values of other types
  // are left to the desktop application's own reading.
  template <typename Visit>
  static void Messages(const umessage& m, std::string_view key, const std::string& path,
                       Visit visit) {
    const umessage_details::dyn_array* a = m.array(key);
    // umessage_details spelled out: GCC 12 fails on the class's "using enum"
    // names inside a member template.
    if (!a || a->type() != umessage_details::type_message) return;
    for (std::size_t i = 0; i < a->size(); ++i) {
      umessage::ptr item;
      // Items that cannot be found or are null are skipped.
      if (m.find(key, i, item) && item) visit(*item, Indexed(Join(path, key), *a, i));
    }
  }

  void Profile(const umessage& profile, const std::string& path) {
    // The keys of each "checks" message are check names, except "all".
    Messages(profile, "checks", path, [&](const umessage& checks, const std::string& at) {
      for (const umessage::entry& e : checks.entries()) {
        if (std::string_view(e.first) != "all") CheckName(Join(at, e.first), e.first);
      }
    });
    Messages(profile, "restrictions", path,
             [&](const umessage& restriction, const std::string& at) { Profile(restriction, at); });
  }

  void CheckSettings(const umessage& settings, const std::string& path) {
    // The same test BCheckSettingList::LoadSettings makes between its forms.
    if (settings.has("settings", umessage::type_message, 0)) {
      Messages(settings, "settings", path, [&](const umessage& entry, const std::string& at) {
        if (entry.has("problem", umessage::type_string, 0))
          CheckName(Join(at, "problem"), entry.get_string("problem"));
      });
      return;
    }
    // Otherwise this is a ticket: its own "qcs" profiles, then the "qcs" of each of its
    // destinations.
    auto profiles = [&](const umessage& holder, const std::string& at) {
      Messages(holder, "qcs", at,
               [&](const umessage& profile, const std::string& p) { Profile(profile, p); });
    };
    profiles(settings, path);
    Messages(settings, "destinations", path, profiles);
  }

  void Value(const umessage& m, std::string_view key, const umessage_details::dyn_array& a,
             const std::string& path, const KeyRule& rule) {
    const std::int32_t type = a.type();
    // The same single-value test that Single makes when reading.
    const bool single = !a.is_array && a.size() == 1;
    switch (rule.shape) {
      case Shape::kText:
        if (!single || type != umessage::type_string) Expected(m, key, a, path, "a text");
        return;
      case Shape::kBool:
        if (!single || type != umessage::type_bool) Expected(m, key, a, path, "true or false");
        return;
      case Shape::kInt: {
        const std::int64_t v = m.get_int64(key);
        if (!single || (type != umessage::type_int && type != umessage::type_int64)) {
          Expected(m, key, a, path, "an integer");
        } else if (v < INT32_MIN || v > INT32_MAX) {
          Expected(m, key, a, path, "an integer from -2147483648 to 2147483647");
        }
        return;
      }
      case Shape::kSize:
        if (!single || !IsNumberType(type)) {
          Expected(m, key, a, path, "a number");
        } else if (!(m.get_double(key) >= 0)) {
          Error(path, "a size of 0 or more expected, not " + NumberText(m.get_double(key)));
        }
        return;
      case Shape::kRect:
        // A rectangle needs four numbers, but only its width and height (entries 2 and 3) must be
        // 0 or more; x and y may be negative.
        if (!IsNumberType(type) || a.size() != 4) {
          Expected(m, key, a, path, "[x, y, width, height]");
          return;
        }
        for (std::size_t i : {std::size_t{2}, std::size_t{3}}) {
          const double v = m.get_double(key, i);
          if (!(v >= 0)) {
            Error(path + "[" + std::to_string(i) + "]",
                  std::string(i == 2 ? "a width" : "a height") + " of 0 or more expected, not " +
                      NumberText(v));
          }
        }
        return;
      case Shape::kList:
        // One object has the message type too, so it passes as a list of one and is reported
        // without an index.
        if (type != umessage::type_message) {
          Expected(m, key, a, path, "a list of objects");
          return;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
          umessage::ptr item;
          if (m.find(key, i, item) && item)
            Object(*item, Indexed(path, a, i), rule.items, rule.itemCount);
        }
        return;
      case Shape::kDefinitions:
      case Shape::kCheckSettings: {
        umessage::ptr message;
        // These keys must hold exactly one non-null message.
        if (!single || type != umessage::type_message || !m.find(key, 0, message) || !message) {
          Expected(m, key, a, path, "an object");
          return;
        }
        if (rule.shape == Shape::kCheckSettings) {
          CheckSettings(*message, path);
        } else {
          // Every key of the definitions message is taken as a check name.
          for (const umessage::entry& e : message->entries())
            CheckName(Join(path, e.first), e.first);
        }
        return;
      }
    }
  }

  JobDescriptionCheck& out_;
};

// ---- describing a job ---------------------------------------------------------------

void AddRect(umessage& m, std::string_view key, const tsu::Rect2D& r) {
  // A null rectangle writes no key at all, and Rect reads an absent key back as the null
  // rectangle, so a null rectangle survives a round trip.
  if (tsu::IsNull(r)) return;
  m.add_array(key, r.origin.x);
  m.add_array(key, r.origin.y);
  m.add_array(key, r.size.width);
  m.add_array(key, r.size.height);
}

umessage DescribeUserField(const BUserField& field) {
  umessage m;
  m.add("key", field.key);
  m.add("format", field.format);
  m.add("title", field.title);
  m.add("value", field.value);
  m.add("readOnly", field.readOnly);
  return m;
}

umessage DescribeDestination(const BDestination& d) {
  umessage m;
  m.add("identifier", d.Identifier());
  m.add("columns", d.Columns());
  m.add("style", d.Style());
  m.add("width", d.Width());
  m.add("depth", d.Depth());
  m.add("bleedLeft", d.BleedLeft());
  m.add("bleedRight", d.BleedRight());
  m.add("bleedTop", d.BleedTop());
  m.add("bleedBottom", d.BleedBottom());
  m.add("typeIndentLeft", d.TypeIndentLeft());
  m.add("typeIndentRight", d.TypeIndentRight());
  m.add("typeIndentTop", d.TypeIndentTop());
  m.add("typeIndentBottom", d.TypeIndentBottom());
  m.add("CC", d.CC());
  m.add("RC", d.RC());
  m.add("R1", d.R1());
  m.add("NC", d.NC());
  m.add("N1", d.N1());
  m.add("SC", d.SC());
  m.add("S1", d.S1());
  m.add("namedSize", d.NamedSize());
  m.add("colourName", d.ColourName());
  m.add("mlkey", d.MediaLinkKey());
  m.add("exported", d.Exported());
  m.add("readOnly", d.ReadOnly());
  for (const BUserField& field : d.UserFields()) {
    // add_array is called once per field, so a destination without user fields writes no
    // "userFields" key.
    m.add_array("userFields", DescribeUserField(field));
  }
  return m;
}

umessage DescribeGroup(const BGroup& group) {
  umessage m;
  m.add("selected", group.Selected());
  m.add("gd", group.SecondFlag());
  // Groups and destinations keep the order the job iterates them in.
  for (const BDestination* d : group) m.add_array("destinations", DescribeDestination(*d));
  return m;
}

// Writes only "first" and "count", the keys ReadAbsoluteRanges reads back.
umessage DescribeAbsoluteRange(const BPageRange& range) {
  umessage m;
  m.add("first", range.FirstPage());
  m.add("count", range.PageCount());
  return m;
}

}  // namespace

JobDescriptionCheck CheckJobDescription(const umessage& description) {
  JobDescriptionCheck check;
  // Starts at the top with an empty path and the job-level rules.
  DescriptionChecker(check).Object(description, std::string(), kJobKeys, std::size(kJobKeys));
  return check;
}

// Keys are read in a fixed order. When one throws, the members read before it are already set on
// the job.
void JobFromDescription(const umessage& d, BJobFile& job) {
  // The empty place means top-level errors name the bare key.
  const std::string top;
  ustring text;
  std::int32_t n = 0;
  double v = 0;
  bool on = false;
  if (Text(d, top, "jobId", text)) job.setJobId(text);
  if (Int(d, top, "jobStyle", n)) job.setJobStyle(n);
  if (Text(d, top, "documentName", text)) job.setDocumentName(text);
  if (Text(d, top, "sn", text)) job.setSn(text);
  if (Text(d, top, "ln", text)) job.setLn(text);
  if (Int(d, top, "np", n)) job.setNp(n);
  if (Int(d, top, "cp", n)) job.setCp(n);
  if (Int(d, top, "lc", n)) job.setLc(n);
  if (Number(d, top, "bleedH", v)) job.setBleedH(v);
  if (Number(d, top, "bleedV", v)) job.setBleedV(v);
  if (Number(d, top, "trimWidth", v)) job.setTrimWidth(v);
  if (Number(d, top, "trimDepth", v)) job.setTrimDepth(v);
  if (Bool(d, top, "se", on)) job.setSe(on);
  if (Bool(d, top, "cz", on)) job.setCz(on);
  if (Text(d, top, "tf", text)) job.setTf(text);
  if (Text(d, top, "fs", text)) job.setFs(text);
  if (Text(d, top, "pd", text)) job.setPd(text);
  if (Text(d, top, "pi", text)) job.setPi(text);
  // Unlike the scalars, the rectangles are set even when absent, so a missing key resets them to
  // the null rectangle.
  job.setBleedBox(Rect(d, "bleedBox"));
  job.setTrimBox(Rect(d, "trimBox"));
  job.setTypeArea(Rect(d, "typeArea"));

  std::vector<umessage::ptr> groups = List(d, top, "groups");
  for (std::size_t i = 0; i < groups.size(); ++i) {
    ReadGroup(*groups[i], Item(top, "groups", i), *job.groups().NewGroup());
  }

  std::vector<umessage::ptr> ranges = List(d, top, "pageRanges");
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string at = Item(top, "pageRanges", i);
    auto range = std::make_unique<BPageRange>();
    ustring source;
    // "kind" defaults to kSequence when absent; "first" and "count" default to 0.
    std::int32_t first = 0, count = 0, kind = BPageRange::kSequence;
    Text(*ranges[i], at, "source", source);
    Int(*ranges[i], at, "first", first);
    Int(*ranges[i], at, "count", count);
    Int(*ranges[i], at, "kind", kind);
    range->SetSource(source);
    range->SetFirstPage(first);
    range->SetPageCount(count);
    range->SetKind(kind);
    // The position is one past the total page count of the ranges already appended. For example,
    // after ranges totalling 4 pages, the next range gets position 5.
    range->SetPosition(static_cast<std::int32_t>(1 + job.pageRanges().TotalPageCount()));
    job.pageRanges().Append(range.release());
  }

  ReadAbsoluteRanges(d, top, "absolutePageRanges", job.absolutePageRanges());

  // Each entry's id defaults to 0, and its pages are read into the entry before it is inserted
  // into the job.
  std::vector<umessage::ptr> exported = List(d, top, "exportedDestinations");
  for (std::size_t i = 0; i < exported.size(); ++i) {
    std::string at = Item(top, "exportedDestinations", i);
    auto entry = std::make_unique<BExportedDestination>();
    std::int32_t id = 0;
    Int(*exported[i], at, "id", id);
    entry->SetIdentifier(id);
    ReadAbsoluteRanges(*exported[i], at, "pages", entry->Pages());
    job.exportedDestinations().Insert(entry.release());
  }
}

// Absent keys leave their pointer null. A present key that is not a single message throws through
// Single.
JobDescriptionMessages DescriptionMessages(const umessage& description) {
  JobDescriptionMessages result;
  for (const char* key : {"definitions", "checkSettings"}) {
    if (!description.has(key)) continue;
    if (!Single(description, "", key, "an object", {umessage::type_message})) continue;
    umessage::ptr message;
    description.find(key, 0, message);
    (std::string_view(key) == "definitions" ? result.definitions : result.checkSettings) = message;
  }
  return result;
}

std::string JobStreamFromDescription(const umessage& description, std::int32_t flags) {
  // The messages are read first, so a malformed "definitions" or "checkSettings" throws before any
  // job is built.
  JobDescriptionMessages messages = DescriptionMessages(description);
  BJobFile job;
  JobFromDescription(description, job);
  // A binary stream, so the serialised bytes pass through unchanged.
  std::ostringstream out(std::ios::out | std::ios::binary);
  job.Serialise(out, flags, messages.definitions.get(), messages.checkSettings.get());
  return out.str();
}

umessage DescribeJob(const BJobFile& job) {
  umessage m;
  // Every scalar is written unconditionally, so a described job always carries its full set of
  // scalar members.
  m.add("jobId", job.jobId());
  m.add("jobStyle", job.jobStyle());
  m.add("documentName", job.documentName());
  m.add("sn", job.sn());
  m.add("ln", job.ln());
  m.add("np", job.np());
  m.add("cp", job.cp());
  m.add("lc", job.lc());
  m.add("bleedH", job.bleedH());
  m.add("bleedV", job.bleedV());
  m.add("trimWidth", job.trimWidth());
  m.add("trimDepth", job.trimDepth());
  m.add("se", job.se());
  m.add("cz", job.cz());
  m.add("tf", job.tf());
  m.add("fs", job.fs());
  m.add("pd", job.pd());
  m.add("pi", job.pi());
  AddRect(m, "bleedBox", job.bleedBox());
  AddRect(m, "trimBox", job.trimBox());
  AddRect(m, "typeArea", job.typeArea());
  for (const BGroup* group : job.groups()) m.add_array("groups", DescribeGroup(*group));
  for (const BPageRange* range : job.pageRanges()) {
    umessage r;
    r.add("source", range->Source());
    r.add("first", range->FirstPage());
    r.add("count", range->PageCount());
    r.add("kind", range->Kind());
    m.add_array("pageRanges", r);
  }
  for (const BPageRange* range : job.absolutePageRanges()) {
    m.add_array("absolutePageRanges", DescribeAbsoluteRange(*range));
  }
  for (const BExportedDestination* entry : job.exportedDestinations()) {
    umessage e;
    e.add("id", entry->Identifier());
    for (const BPageRange* range : entry->Pages()) {
      e.add_array("pages", DescribeAbsoluteRange(*range));
    }
    m.add_array("exportedDestinations", e);
  }
  // The job's settings are written only when Describe returns a non-empty message.
  umessage settings = job.checkSettings().Describe();
  if (!settings.empty()) m.add("checkSettings", std::make_shared<umessage>(std::move(settings)));
  // The definitions come from tsd::DefinitionsMessage rather than from the job, and are copied
  // into a new shared message.
  const umessage& definitions = tsd::DefinitionsMessage();
  if (!definitions.empty()) m.add("definitions", std::make_shared<umessage>(definitions));
  return m;
}
