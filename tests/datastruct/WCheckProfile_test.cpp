// Check profiles: identifiers, collection, combination, and the registry
// behind them (built once, kept, reset for tests).
#include "datastruct/WCheckProfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "datastruct/CheckDefinitions.h"

namespace {

// Parses the text form; a failed parse is recorded as a test failure but still returns m, so the
// test goes on.
umessage Read(const std::string& text) {
  umessage m;
  std::istringstream in(text);
  EXPECT_TRUE(m.read(in)) << text;
  return m;
}

// Wraps the parsed message as a shared const pointer, the form that WEffectiveProfile and
// WCheckSetting take.
std::shared_ptr<const umessage> Ticket(const std::string& text) {
  return std::make_shared<const umessage>(Read(text));
}

// Boolean, limits and parameter checks as the desktop application defines them.
const char* kDefinitions = R"({
  "ColourUsed": {"type":"boolean","defaults":{"sev":"note"},"min_sev":"warn",
                 "conflicts":["BlackUsed","RichBlackDetected"],"multiTextHeader":"H"},
  "MissingTrimBox": {"type":"boolean"},
  "ResTooLowContone": {"type":"limitsLow"},
  "InkWeightTAC": {"type":"limitsHigh","userUnits":true,"alternateText1":"A1"},
  "Setting_ProcessProfile": {"type":"stringParameter"},
  "Setting_TACSampleSize": {"type":"parameter"},
  "Odd": {"type":"range"},
  "NotADefinition": 3
})";

// Gives each test a registry built from kDefinitions and clears it afterwards, because the
// registry is built once and then kept across calls.
class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset has to come first: once a registry exists, SetDefinitionsMessage no longer changes
    // it.
    tsd::ResetCheckDefinitions();
    tsd::SetDefinitionsMessage(Read(kDefinitions));
  }
  void TearDown() override { tsd::ResetCheckDefinitions(); }

  // Renders a setting for comparison; a null setting becomes "null", so an absent result can be
  // told apart from an empty message "{}".
  static std::string Text(const tsd::WCheckSetting& s) {
    return s.IsNull() ? "null" : s.Message()->to_text();
  }
};

// Without a registry, Get is null and RegistryType answers 0. The first message builds the
// registry, later messages are ignored, and ResetCheckDefinitions drops the registry and also
// clears DefinitionsMessage.
TEST(CheckDefinitions, BuiltOnceFromTheFirstNonEmptyMessage) {
  tsd::ResetCheckDefinitions();
  EXPECT_EQ(tsd::CheckDefinitions::Get(), nullptr);
  EXPECT_EQ(tsd::RegistryType("ColourUsed"), 0);
  tsd::SetDefinitionsMessage(Read(kDefinitions));
  const tsd::CheckDefinitions* registry = tsd::CheckDefinitions::Get();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->Definitions().size(), 7u);  // "NotADefinition" holds no message
  EXPECT_EQ(registry->Conflicts().at("ColourUsed"),
            (std::vector<ustring>{"BlackUsed", "RichBlackDetected"}));

  tsd::CheckDefinition colour = registry->Lookup("ColourUsed");
  EXPECT_EQ(colour.Type(), tsd::eSettingType_Boolean);
  EXPECT_EQ(colour.MinimumSeverity(), tsd::eProblemSeverity_Warn);
  EXPECT_EQ(colour.Defaults()->get_string("sev"), "note");
  EXPECT_EQ(colour.AlternateText(1), "H");  // falls back to multiTextHeader
  EXPECT_EQ(registry->Lookup("InkWeightTAC").AlternateText(1), "A1");
  EXPECT_TRUE(registry->Lookup("InkWeightTAC").UserUnits());
  EXPECT_EQ(registry->Lookup("Odd").Type(), 0);  // a word outside the table
  // A definition without min_sev reports Ignore as its minimum severity.
  EXPECT_EQ(registry->Lookup("MissingTrimBox").MinimumSeverity(), tsd::eProblemSeverity_Ignore);
  EXPECT_TRUE(registry->Lookup("Unknown").IsNull());

  // Later definitions do not change the registry; a reset does.
  tsd::SetDefinitionsMessage(Read(R"({"ColourUsed":{"type":"limitsLow"}})"));
  EXPECT_EQ(tsd::CheckDefinitions::Get(), registry);
  EXPECT_EQ(tsd::RegistryType("ColourUsed"), tsd::eSettingType_Boolean);
  tsd::ResetCheckDefinitions();
  EXPECT_TRUE(tsd::DefinitionsMessage().empty());
  EXPECT_EQ(tsd::CheckDefinitions::Get(), nullptr);
}

// The names under every "checks" message are gathered from the ticket and each destination,
// through nested restrictions given either as an array or as a single message. They come back as a
// byte-ordered set, so "Z" sorts before the lower-case names, and "all" is kept as an ordinary
// name.
TEST_F(Profiles, CheckIdentifiersComeFromEveryProfileInOrder) {
  tsd::WEffectiveProfile p(
      Ticket(R"({"qcs":{"checks":{"b":{},"all":{}},"restrictions":[{"checks":{"r1":{}}},)"
             R"({"restrictions":{"checks":{"deep":{}}}}]},)"
             R"("destinations":[{"qcs":{"checks":{"Z":{},"a":{}}}},{"identifier":"x"}]})"));
  std::set<ustring> set = p.CheckIdentifiers();
  std::vector<ustring> ids(set.begin(), set.end());
  EXPECT_EQ(ids, (std::vector<ustring>{"Z", "a", "all", "b", "deep", "r1"}));
  EXPECT_TRUE(tsd::WEffectiveProfile(nullptr).CheckIdentifiers().empty());
}

// Trace for ColourUsed: destination 0 gives note, destination 1's restriction gives fault, then
// the ticket's restriction gives warn and the ticket's own checks give ignore. So at the ticket
// level too, restrictions come before the profile's own checks.
TEST_F(Profiles, CollectionOrderAndTicketLevelRules) {
  tsd::WEffectiveProfile p(Ticket(R"({
    "qcs":{"checks":{"InkWeightTAC":{"sev":"note","note":1},"ColourUsed":{"sev":"ignore"},
                     "MissingTrimBox":{"sev":"ignore"}},
           "restrictions":[{"checks":{"ColourUsed":{"sev":"warn"}}}]},
    "destinations":[{"qcs":{"checks":{"InkWeightTAC":{"sev":"warn","warn":300},
                                      "ColourUsed":{"sev":"note"}}}},
                    {"qcs":{"restrictions":{"checks":{"ColourUsed":{"sev":"fault"}}}}}]})"));
  // Joins the severity texts of the collected settings, each followed by a space, so the order can
  // be read from one string.
  auto texts = [&](const char* id) {
    std::string out;
    for (const tsd::WCheckSetting& s : p.CollectSettings(id)) out += s.SeverityText() + " ";
    return out;
  };
  // Destinations first (restrictions before their own profile), the ticket last.
  EXPECT_EQ(texts("ColourUsed"), "note fault warn ignore ");
  // The ticket's own setting of these is not taken once a destination set it.
  EXPECT_EQ(texts("InkWeightTAC"), "warn ");
  // With destinations the ticket level always contributes a fault.
  EXPECT_EQ(texts("MissingTrimBox"), "fault ignore ");
  // Of the collected fault and the ticket's ignore, the effective setting is the fault alone.
  EXPECT_EQ(Text(p.EffectiveSetting("MissingTrimBox")), R"({"sev":"fault"})");

  // Without destinations neither rule applies.
  tsd::WEffectiveProfile alone(
      Ticket(R"({"qcs":{"checks":{"InkWeightTAC":{"sev":"note"},"MissingTrimBox":{}}}})"));
  // Without destinations, the ticket's own settings stay and no fault is added, so each list holds
  // exactly one entry.
  EXPECT_EQ(alone.CollectSettings("MissingTrimBox").size(), 1u);
  EXPECT_EQ(alone.CollectSettings("InkWeightTAC").size(), 1u);
}

// EffectiveSettings walks every profile's checks once, in name order; it must
// agree with asking for each check alone, also for names that are prefixes of
// others, differ in case or carry bytes above 0x7F, through restrictions,
// "all", non-message entries, a profile without checks and the ticket-level rules.
TEST_F(Profiles, EffectiveSettingsAgreeWithEachCheckAlone) {
  tsd::WEffectiveProfile p(Ticket(R"({
    "qcs":{"checks":{"ColourUsed":{"sev":"ignore"},"MissingTrimBox":{"sev":"note"},
                     "Col":{"sev":"warn"},"\u00e9t\u00e9":{"sev":"note"},"all":{"sev":"warn"}},
           "restrictions":[{"checks":{"ColourUsed":{"sev":"warn"},"z":3}},{"x":1}]},
    "destinations":[{"qcs":{"checks":{"InkWeightTAC":{"sev":"warn","warn":300},
                                      "colourUsed":{"sev":"note"},"ResTooLowContone":{"note":2}}}},
                    {"identifier":"no profile"},
                    {"qcs":{"restrictions":{"checks":{"ColourUsed":{"sev":"fault"},
                                                      "\u00e9":{"sev":"note"}}}}}]})"));
  std::set<ustring> ids = p.CheckIdentifiers();
  std::vector<std::pair<ustring, tsd::WCheckSetting>> all = p.EffectiveSettings();
  // One entry per identifier, in the set's order, and each must equal the result of asking for
  // that check alone.
  ASSERT_EQ(all.size(), ids.size());
  auto id = ids.begin();
  for (const auto& [name, setting] : all) {
    EXPECT_EQ(name, *id);
    EXPECT_EQ(Text(setting), Text(p.EffectiveSetting(name))) << name;
    ++id;
  }
  // "Col" sorts first in byte order. It has no definition, so its single ticket-level setting
  // comes back as it is.
  EXPECT_EQ(Text(all.front().second), R"({"sev":"warn"})");  // "Col"
  EXPECT_TRUE(tsd::WEffectiveProfile(nullptr).EffectiveSettings().empty());
}

// The same agreement over generated tickets: several destinations, profiles
// at both levels with nested restrictions, "all" settings, the checks whose
// ticket-level setting yields to the destinations', and names sorting before,
// between and after them. A walk that loses its place in one profile shows
// here as a later check without its setting.
TEST_F(Profiles, EffectiveSettingsAgreeWithEachCheckAloneOnGeneratedTickets) {
  // Swaps the fixture's definitions for ones covering every type the combination handles, plus Zz
  // with defaults; the reset is needed because the registry keeps the first message.
  tsd::ResetCheckDefinitions();
  tsd::SetDefinitionsMessage(Read(R"({
    "ColourUsed":{"type":"boolean"}, "MissingTrimBox":{"type":"boolean"},
    "ImageJPEGEncoded":{"type":"boolean"}, "ImageNotJPEGEncoded":{"type":"limitsLow"},
    "InkWeightTAC":{"type":"limitsHigh"}, "Setting_PrinterMarks":{"type":"boolean"},
    "PDFVersionTooHigh":{"type":"limitsHigh"}, "ResTooLowContone":{"type":"limitsLow"},
    "Setting_ProcessProfile":{"type":"stringParameter"}, "Setting_TACSampleSize":{"type":"parameter"},
    "Zz":{"type":"boolean","defaults":{"sev":"note"}}})"));
  // The undefined names AAA, Ink, InkWeightTACs, all and zzz fall before, between or after the
  // defined checks.
  const std::vector<const char*> names = {"AAA",
                                          "ColourUsed",
                                          "ImageJPEGEncoded",
                                          "ImageNotJPEGEncoded",
                                          "Ink",
                                          "InkWeightTAC",
                                          "InkWeightTACs",
                                          "MissingTrimBox",
                                          "PDFVersionTooHigh",
                                          "ResTooLowContone",
                                          "Setting_PrinterMarks",
                                          "Setting_ProcessProfile",
                                          "Setting_TACSampleSize",
                                          "Zz",
                                          "all",
                                          "zzz"};
  // Includes words other than the four levels, so settings with severities outside those levels
  // are generated too.
  const std::vector<const char*> sevs = {"ignore", "note", "warn", "fault", "parameter", "odd"};
  // A fixed seed makes every run generate the same 400 tickets, so a failure can be replayed.
  std::mt19937 rng(20261213);
  // Uniform index from 0 to n - 1; every caller passes a positive n.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // True with the given percentage: for chance(35), pick(100) falls below 35 for 35 of its 100
  // values.
  auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };

  // Random setting: usually a severity, sometimes fix, per-level limits from 0 to 399 and a text
  // parameter "p0" to "p4". Every key may be left out, which gives {}.
  auto setting = [&] {
    auto s = std::make_shared<umessage>();
    if (chance(80)) s->add("sev", sevs[pick(sevs.size())]);
    if (chance(30)) s->add("fix", std::int32_t{1});
    for (const char* level : {"fault", "warn", "note"})
      if (chance(40)) s->add(level, static_cast<double>(pick(400)));
    if (chance(20)) s->add("P", "p" + std::to_string(pick(5)));
    return s;
  };
  // Random profile. Each name gets a setting 35% of the time, and the checks message is left out
  // about one time in ten. Restrictions are added only at depths 0 and 1, up to two per profile,
  // so nesting never goes past depth 2.
  std::function<umessage::ptr(int)> profile = [&](int depth) {
    auto p = std::make_shared<umessage>();
    auto checks = std::make_shared<umessage>();
    for (const char* name : names)
      if (chance(35)) checks->add(name, setting());
    if (chance(90)) p->add("checks", checks);
    for (std::size_t n = depth < 2 ? pick(3) : 0; n > 0; --n)
      p->add("restrictions", profile(depth + 1));
    return p;
  };

  // Each round builds a ticket with an optional ticket profile and 0 to 3 destinations, each with
  // an optional profile.
  for (int round = 0; round < 400; ++round) {
    auto ticket = std::make_shared<umessage>();
    if (chance(85)) ticket->add("qcs", profile(0));
    for (std::size_t n = pick(4); n > 0; --n) {
      auto d = std::make_shared<umessage>();
      if (chance(80)) d->add("qcs", profile(0));
      ticket->add("destinations", d);
    }
    tsd::WEffectiveProfile p(ticket);
    std::set<ustring> ids = p.CheckIdentifiers();
    std::vector<std::pair<ustring, tsd::WCheckSetting>> all = p.EffectiveSettings();
    // The ticket's text goes into the failure message, so the exact input can be reproduced.
    ASSERT_EQ(all.size(), ids.size()) << ticket->to_text();
    auto id = ids.begin();
    for (const auto& [name, effective] : all) {
      ASSERT_EQ(name, *id);
      ASSERT_EQ(Text(effective), Text(p.EffectiveSetting(name)))
          << name << " in " << ticket->to_text();
      ++id;
    }
  }
}

// An "all" setting supplies the boolean MissingTrimBox and the limitsLow ResTooLowContone, which
// have no setting of their own. It does not supply the stringParameter check or a name without a
// definition.
TEST_F(Profiles, AllStandsInForBooleanAndLimitChecksOnly) {
  tsd::WEffectiveProfile p(Ticket(R"({"qcs":{"checks":{"all":{"sev":"warn"}}}})"));
  EXPECT_EQ(Text(p.EffectiveSetting("MissingTrimBox")), R"({"sev":"warn"})");
  EXPECT_EQ(Text(p.EffectiveSetting("ResTooLowContone")), R"({"sev":"warn"})");
  EXPECT_EQ(Text(p.EffectiveSetting("Setting_ProcessProfile")), "null");
  EXPECT_EQ(Text(p.EffectiveSetting("Unknown")), "null");
  // Nothing collected: the definition's defaults.
  EXPECT_EQ(
      Text(tsd::WEffectiveProfile(Ticket(R"({"identifier":"x"})")).EffectiveSetting("ColourUsed")),
      R"({"sev":"note"})");
}

// Two settings for the boolean ColourUsed, combined in list order. In these cases the first
// setting's severity is kept, fix:1 survives from either position, fixes of 2 and 0 leave none,
// and an unknown severity gives null. The expected texts list their keys in name order.
TEST_F(Profiles, BooleanCombination) {
  const struct {
    const char* a;
    const char* b;
    const char* effective;
  } cases[] = {
      {R"({"sev":"warn"})", R"({"sev":"fault","fix":1})", R"({"fix":1,"sev":"warn"})"},
      {R"({"sev":"fault","x":1})", R"({"sev":"warn"})", R"({"sev":"fault","x":1})"},
      {R"({"sev":"note","fix":2})", R"({"sev":"note","fix":0})", R"({"sev":"note"})"},
      {R"({"sev":"bad"})", R"({})", "null"},
      {R"({"sev":"warn","fix":1})", R"({"sev":"note"})", R"({"fix":1,"sev":"warn"})"},
  };
  for (const auto& c : cases) {
    std::vector<tsd::WCheckSetting> list = {tsd::WCheckSetting(Ticket(c.a)),
                                            tsd::WCheckSetting(Ticket(c.b))};
    EXPECT_EQ(Text(tsd::CombineSettings("ColourUsed", list)), c.effective) << c.a << " " << c.b;
  }
}

// For each level the values merge: the limitsLow ResTooLowContone takes the larger (100 and 150
// give 150), and the limitsHigh InkWeightTAC takes the smaller (100, and ignore 9 and 1 give 1).
// Without sev, the severity becomes the highest level that holds a limit. A warn severity with no
// limit at all gives null.
TEST_F(Profiles, LimitCombination) {
  const struct {
    const char* id;
    const char* a;
    const char* b;
    const char* effective;
  } cases[] = {
      {"ResTooLowContone", R"({"sev":"fault","fault":100})", R"({"sev":"fault","fault":150})",
       R"({"fault":150,"sev":"fault"})"},
      {"InkWeightTAC", R"({"sev":"fault","fault":100})", R"({"sev":"fault","fault":150})",
       R"({"fault":100,"sev":"fault"})"},
      {"InkWeightTAC", R"({"warn":5,"fix":1,"ignore":9})", R"({"fault":7,"ignore":1})",
       R"({"fault":7,"ignore":1,"sev":"fault","warn":5})"},
      {"InkWeightTAC", R"({"note":5,"fix":1})", R"({"warn":7,"note":2})",
       R"({"fix":1,"note":2,"sev":"warn","warn":7})"},
      {"ResTooLowContone", R"({"sev":"warn"})", R"({"ignore":3})", "null"},
  };
  for (const auto& c : cases) {
    std::vector<tsd::WCheckSetting> list = {tsd::WCheckSetting(Ticket(c.a)),
                                            tsd::WCheckSetting(Ticket(c.b))};
    EXPECT_EQ(Text(tsd::CombineSettings(c.id, list)), c.effective) << c.a << " " << c.b;
  }
}

// The stringParameter check takes the second setting's "P" list ["","b"], passing over the first
// setting, which has only "PV". A parameter check given two settings gives null, and so do a
// definition word outside the table and an unknown name.
TEST_F(Profiles, ParameterCombinationAndUnknownTypes) {
  std::vector<tsd::WCheckSetting> list = {tsd::WCheckSetting(Ticket(R"({"PV":1})")),
                                          tsd::WCheckSetting(Ticket(R"({"P":["", "b"]})")),
                                          tsd::WCheckSetting(Ticket(R"({"P":"c"})"))};
  EXPECT_EQ(Text(tsd::CombineSettings("Setting_ProcessProfile", list)), R"({"P":["","b"]})");
  EXPECT_EQ(Text(tsd::CombineSettings("Setting_TACSampleSize", {list[0], list[0]})), "null");
  EXPECT_EQ(Text(tsd::CombineSettings("Odd", list)), "null");
  EXPECT_EQ(Text(tsd::CombineSettings("Unknown", list)), "null");
  // One setting is taken as it is, even without a registry.
  tsd::ResetCheckDefinitions();
  // A single setting comes back unchanged even without a registry, but several settings with no
  // registry give null, even for ColourUsed.
  EXPECT_EQ(Text(tsd::CombineSettings("Unknown", {list[0]})), R"({"PV":1})");
  EXPECT_EQ(Text(tsd::CombineSettings("ColourUsed", list)), "null");
}

// Typed reads: "parameterNotSet" maps to its severity and a fix of 3 reads as true. A text PV
// counts as present but reads 0. "P" gives a text parameter at index 0 only. A limit is present
// only when a known level key holds a number, so "note":"t" and level 7 both read as absent.
TEST(WCheckSetting, ReadsWithDefaults) {
  tsd::WCheckSetting s(Ticket(
      R"({"sev":"parameterNotSet","fix":3,"precision":0,"PV":"x","P":"a","warn":1.5,"note":"t"})"));
  EXPECT_EQ(s.Severity(), tsd::eProblemSeverity_ParameterNotSet);
  EXPECT_TRUE(s.Fix());
  EXPECT_EQ(s.Precision(), 0);
  EXPECT_TRUE(s.HasPV());
  EXPECT_EQ(s.PV(), 0);
  EXPECT_FALSE(s.TextParameterAbsent(0));
  EXPECT_TRUE(s.TextParameterAbsent(1));
  EXPECT_TRUE(s.TextParameterAbsent(-1));
  EXPECT_FALSE(s.LimitAbsent(tsd::kLevelWarn));
  EXPECT_EQ(s.Limit(tsd::kLevelWarn), 1.5);
  EXPECT_TRUE(s.LimitAbsent(tsd::kLevelNote));
  EXPECT_TRUE(s.LimitAbsent(7));

  // A default-constructed setting reads severity 0, precision 2, no fix, no PV and no limits.
  tsd::WCheckSetting none;
  EXPECT_EQ(none.Severity(), 0);
  EXPECT_EQ(none.Precision(), 2);
  EXPECT_FALSE(none.Fix());
  EXPECT_FALSE(none.HasPV());
  EXPECT_TRUE(none.LimitAbsent(0));
  // Severity words are case-sensitive, so "Warn" reads as 0.
  EXPECT_EQ(tsd::WCheckSetting(Ticket(R"({"sev":"Warn"})")).Severity(), 0);
}

}  // namespace
