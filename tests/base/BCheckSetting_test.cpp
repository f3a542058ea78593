// Check settings: construction, severities, evaluation, reading from
// "settings" entries and from ticket profiles, the list, created defaults,
// the PDF version and colour-profile paths.
#include "Base/BCheckSetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "datastruct/CheckDefinitions.h"
#include "datastruct/WCheckProfile.h"
#include "support/TestSupport.h"
#include "utils/Geometry2D.h"

namespace {

using namespace tsd;

// Parses `text` into a message. A parse failure fails the calling test and prints the text, but
// the message is still returned, so the test goes on.
umessage Read(const std::string& text) {
  umessage m;
  std::istringstream in(text);
  EXPECT_TRUE(m.read(in)) << text;
  return m;
}

// SetUp installs this registry before each test. Its defaults feed the settings FindSetting
// creates, so MaxPlates, which has none, is never created; Hairline is marked for user units.
const char* kDefinitions = R"({
  "MaxPlates": {"type":"limitsHigh"},
  "InkWeightTAC": {"type":"limitsHigh"},
  "ColourUsed": {"type":"boolean","defaults":{"sev":"warn"}},
  "ResTooLowContone": {"type":"limitsLow","defaults":{"warn":150,"fault":100,"precision":0}},
  "PDFVersionTooHigh": {"type":"limitsHigh"},
  "PDFVersionTooLow": {"type":"limitsLow"},
  "Setting_ProcessProfile": {"type":"stringParameter","defaults":{"P":["p.icc","none.icc"]}},
  "Setting_TACSampleSize": {"type":"parameter"},
  "Hairline": {"type":"limitsLow","userUnits":true}
})";

// Resetting on both sides keeps a test that drops the registry, or sets the current units, from
// leaking into the next test.
class CheckSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCheckDefinitions();
    SetDefinitionsMessage(Read(kDefinitions));
  }
  void TearDown() override {
    ResetCheckDefinitions();
    tsu::SetCurrentUnits(nullptr);
  }
};

std::string Describe(const BCheckSettingList& list) { return list.Describe().to_text(); }

// Type and problem come from the registry at construction time. An id without a definition, or any
// id once the registry is reset, answers type 0 and an empty problem. Precision is 0 for
// MaxPlates, 1 for InkWeightTAC and 2 otherwise.
TEST_F(CheckSettings, ConstructionTakesTypeAndPrecisionFromTheProblem) {
  const struct {
    const char* id;
    std::int32_t type;
    int precision;
    const char* problem;
  } cases[] = {
      {"MaxPlates", eSettingType_LimitsHigh, 0, "MaxPlates"},
      {"InkWeightTAC", eSettingType_LimitsHigh, 1, "InkWeightTAC"},
      {"ColourUsed", eSettingType_Boolean, 2, "ColourUsed"},
      {"MinPlates", 0, 2, ""},  // no definition: the problem is dropped
      {"", 0, 2, ""},
  };
  for (const auto& c : cases) {
    BCheckSetting s{ustring(c.id)};
    EXPECT_EQ(s.Type(), c.type) << c.id;
    EXPECT_EQ(s.Precision(), c.precision) << c.id;
    EXPECT_EQ(s.Problem(), c.problem) << c.id;
    EXPECT_EQ(s.Severity(), eProblemSeverity_Ignore);
    EXPECT_TRUE(s.LimitNotSet(kLevelNote));
    EXPECT_TRUE(s.ParameterValueNotSet());
  }
  ResetCheckDefinitions();
  BCheckSetting none{ustring("PDFVersionTooHigh")};
  EXPECT_EQ(none.Problem(), "");
  EXPECT_EQ(none.Type(), 0);
}

// For a limits type the severity comes from the most severe limit slot that is set, and the ignore
// slot is left out. Note 200 gives Note, and adding fault 100 gives Fault. A cleared slot reads
// back as 0.
TEST_F(CheckSettings, SeverityFollowsTheLimitsOfTheType) {
  BCheckSetting low{ustring("ResTooLowContone")};
  low.SetLimit(kLevelWarn, 150);
  EXPECT_EQ(low.Severity(), eProblemSeverity_Warn);
  low.ClearLimit(kLevelWarn);
  EXPECT_EQ(low.Severity(), eProblemSeverity_Ignore);
  EXPECT_EQ(low.Limit(kLevelWarn), 0);
  low.SetLimit(kLevelIgnore, 1);  // plays no part
  EXPECT_EQ(low.Severity(), eProblemSeverity_Ignore);
  low.SetLimit(kLevelNote, 200);
  EXPECT_EQ(low.Severity(), eProblemSeverity_Note);
  low.SetLimit(kLevelFault, 100);
  EXPECT_EQ(low.Severity(), eProblemSeverity_Fault);
  low.SetLimit(9, 1);  // outside the slots: ignored
  EXPECT_TRUE(low.LimitNotSet(9));

  // A parameter type only tells whether a value is set. A limit in the ignore slot alone leaves
  // ParameterNotSet; one in the note slot makes it Parameter.
  BCheckSetting parameter{ustring("Setting_TACSampleSize")};
  parameter.SetLimit(kLevelIgnore, 1);
  EXPECT_EQ(parameter.Severity(), eProblemSeverity_ParameterNotSet);
  parameter.SetLimit(kLevelNote, 1);
  EXPECT_EQ(parameter.Severity(), eProblemSeverity_Parameter);

  // For a text parameter the slot index decides, not the text: index 3 leaves ParameterNotSet,
  // while index 2 gives Parameter even when the text is empty.
  BCheckSetting text{ustring("Setting_ProcessProfile")};
  text.SetTextParameter(3, "x");
  EXPECT_EQ(text.Severity(), eProblemSeverity_ParameterNotSet);
  text.SetTextParameter(2, "");
  EXPECT_EQ(text.Severity(), eProblemSeverity_Parameter);

  // A boolean check's severity is not derived from limits, so a fault limit leaves it at Ignore.
  BCheckSetting boolean{ustring("ColourUsed")};
  boolean.SetLimit(kLevelFault, 1);
  EXPECT_EQ(boolean.Severity(), eProblemSeverity_Ignore);
}

// Trace for A (limits low, precision 0): 99.6 rounds to 100, which is not below the fault limit of
// 100, so warn 150 applies. 150.4 rounds to 150, which is below no limit, so the answer is Ignore.
// For B (precision 1), 300.04 rounds to 300.0 and passes, while 400.5 warns at 300.04, since the
// ignore slot plays no part. The reported limit is the unrounded one. The boolean C answers
// severity 1 for any value, here 1e9, with no limit.
TEST_F(CheckSettings, EvaluateTestsTheMostSevereLevelFirstAfterRounding) {
  BCheckSettingList list;
  list.LoadSettings(Read(R"({"settings":[
    {"problem":"A","type":"eSettingType_LimitsLow","precision":0,"fault":100,"warn":150,"note":149.6},
    {"problem":"B","type":"eSettingType_LimitsHigh","precision":1,"warn":300.04,"ignore":400},
    {"problem":"C","type":"eSettingType_Boolean","severity":"eProblemSeverity_Fault"}]})"));
  ASSERT_EQ(list.count(), 3u);
  const BCheckSetting* a = list.FindSetting("A");
  const BCheckSetting* b = list.FindSetting("B");
  const struct {
    const BCheckSetting* s;
    double value;
    std::int32_t severity;
    // A limit of 0 here stands for an empty optional, compared through value_or(0).
    double limit;  // 0: none
  } cases[] = {
      {a, 99, eProblemSeverity_Fault, 100},      {a, 99.6, eProblemSeverity_Warn, 150},
      {a, 149.4, eProblemSeverity_Warn, 150},    {a, 150.4, eProblemSeverity_Ignore, 0},
      {b, 300.1, eProblemSeverity_Warn, 300.04}, {b, 300.04, eProblemSeverity_Ignore, 0},
      {b, 400.5, eProblemSeverity_Warn, 300.04}, {list.FindSetting("C"), 1e9, 1, 0},
  };
  for (const auto& c : cases) {
    BCheckSetting::Evaluation e = c.s->Evaluate(c.value);
    EXPECT_EQ(e.severity, c.severity) << c.s->Problem() << " " << c.value;
    EXPECT_EQ(e.limit.value_or(0), c.limit) << c.s->Problem() << " " << c.value;
  }
}

TEST_F(CheckSettings, EvaluateInUserUnitsComparesAsShownInTheCurrentUnit) {
  // The current units are millimetres for this test only; TearDown clears them.
  tsu::SetCurrentUnits(std::make_unique<tsu::UUnits>(tsu::UUnits::IndexOf("mm")));
  BCheckSettingList list;
  list.LoadSettings(Read(R"({"settings":[{"problem":"Hairline","UserUnit":true,"precision":3,)"
                         R"("fault":0.7087}]})"));
  const BCheckSetting* s = list.FindSetting("Hairline");
  ASSERT_NE(s, nullptr);
  // 0.7087 pt is 0.25 mm and 0.7 pt is 0.2469 mm, shown as 0.25 mm: equal.
  EXPECT_EQ(s->Evaluate(0.7).severity, eProblemSeverity_Ignore);
  // 0.69 pt is about 0.2434 mm, which falls below 0.25 mm at the shown precision, so the fault
  // limit applies.
  EXPECT_EQ(s->Evaluate(0.69).severity, eProblemSeverity_Fault);
}

// Describe lists the fields in name order. A CombiningParameterHigh entry stays at Ignore and its
// fault 3 is not shown. Unknown type and severity texts describe as "" and NotSet. A Range entry
// takes its subtype, and its Dynamic severity becomes Fault. A non-text P1 is dropped, and a
// parameter without a value is ParameterNotSet.
TEST_F(CheckSettings, DeserialiseSettingReadsOneEntry) {
  const struct {
    const char* entry;
    const char* described;
  } cases[] = {
      {R"({"problem":"X","type":"eSettingType_CombiningParameterHigh","fault":3})",
       R"({"UserUnit":false,"precision":0,"problem":"X","severity":"eProblemSeverity_Ignore",)"
       R"("type":"eSettingType_CombiningParameterHigh"})"},
      {R"({"problem":"X","type":"whatever","severity":"nonsense"})",
       R"({"UserUnit":false,"precision":0,"problem":"X","severity":"eProblemSeverity_NotSet",)"
       R"("type":""})"},
      {R"({"problem":"X","subtype":"eSettingType_Boolean","type":"eSettingType_Range",)"
       R"("severity":"eProblemSeverity_Dynamic"})",
       R"({"UserUnit":false,"precision":0,"problem":"X","severity":"eProblemSeverity_Fault",)"
       R"("type":"eSettingType_Boolean"})"},
      // The registry's type wins over the entry's.
      {R"({"problem":"MaxPlates","type":"eSettingType_Boolean","warn":4,"ignore":9,"precision":1,)"
       R"("UserUnit":true,"PV":2.5})",
       R"({"PV":2.5,"UserUnit":true,"ignore":9,"precision":1,"problem":"MaxPlates",)"
       R"("severity":"eProblemSeverity_Warn","type":"eSettingType_LimitsHigh","warn":4})"},
      {R"({"problem":"S","type":"eSettingType_StringParameter","P0":"a","P2":"c","P1":7})",
       R"({"P0":"a","P2":"c","UserUnit":false,"precision":0,"problem":"S",)"
       R"("severity":"eProblemSeverity_Parameter","type":"eSettingType_StringParameter"})"},
      {R"({"problem":"P","type":"eSettingType_Parameter"})",
       R"({"UserUnit":false,"precision":0,"problem":"P",)"
       R"("severity":"eProblemSeverity_ParameterNotSet","type":"eSettingType_Parameter"})"},
  };
  for (const auto& c : cases) {
    BCheckSetting s;
    s.DeserialiseSetting(Read(c.entry));
    EXPECT_EQ(s.Describe().to_text(), c.described) << c.entry;
  }
  // The unknown type reads back as -1 from Type, even though Describe shows it as "".
  BCheckSetting unknown;
  unknown.DeserialiseSetting(Read(R"({"problem":"X","type":"whatever"})"));
  EXPECT_EQ(unknown.Type(), -1);
}

// The list ends up ordered by problem, with "B" before "b". Both "b" entries are kept in input
// order, and FindSetting answers the first of them. Entries with a missing or empty problem are
// skipped.
TEST_F(CheckSettings, ListKeepsOrderAndDuplicatesAndSkipsEntriesWithoutProblem) {
  BCheckSettingList list;
  list.LoadSettings(Read(R"({"settings":[
    {"problem":"b","type":"eSettingType_Boolean","severity":"eProblemSeverity_Warn"},
    {"problem":"B","type":"eSettingType_Boolean"},
    {"problem":""},{"type":"eSettingType_Boolean"},
    {"problem":"b","type":"eSettingType_Boolean","severity":"eProblemSeverity_Note"}]})"));
  ASSERT_EQ(list.count(), 3u);
  EXPECT_EQ(list.at(0).Problem(), "B");
  EXPECT_EQ(list.at(1).Severity(), eProblemSeverity_Warn);
  EXPECT_EQ(list.at(2).Severity(), eProblemSeverity_Note);
  EXPECT_EQ(list.FindSetting("b"), &list.at(1));
  EXPECT_EQ(list.FindSetting("a"), nullptr);

  // A later load replaces everything; a "settings" field of another kind
  // makes the message a ticket.
  list.LoadSettings(Read(R"({"settings":"none"})"));
  EXPECT_EQ(list.count(), 0u);
}

// A missing id whose definition has defaults is created once and kept apart from the list. The
// count stays 0, CreatedDefaults holds the setting, and a second lookup answers the same pointer.
// Its fault default of 100 makes it Fault. clear drops it, and once the registry is reset nothing
// is created.
TEST_F(CheckSettings, FindSettingCreatesDefaultsOnce) {
  BCheckSettingList list;
  BCheckSetting* first = list.FindSetting("ResTooLowContone");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Severity(), eProblemSeverity_Fault);
  EXPECT_EQ(first->Limit(kLevelWarn), 150);
  EXPECT_EQ(first->Precision(), 0);
  EXPECT_EQ(list.FindSetting("ResTooLowContone"), first);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.CreatedDefaults().size(), 1u);
  EXPECT_EQ(list.FindSetting("MaxPlates"), nullptr);  // a definition without defaults
  EXPECT_EQ(list.FindSetting(""), nullptr);
  list.clear();
  EXPECT_TRUE(list.CreatedDefaults().empty());
  ResetCheckDefinitions();
  EXPECT_EQ(list.FindSetting("ResTooLowContone"), nullptr);
}

// A message without "settings" is read as a ticket. ColourUsed ends as Warn, and MaxPlates takes
// warn 4 and drops the note that is not a number. The unknown check is logged and dropped.
// Setting_TACSampleSize keeps PV 3 and precision 1.
TEST_F(CheckSettings, LoadFromTicketGoesThroughEffectiveSettings) {
  BCheckSettingList list;
  std::ostringstream log;
  // cerr is redirected to capture the log, and it is restored before any check so later output
  // reaches the real stream again.
  std::streambuf* old = std::cerr.rdbuf(log.rdbuf());
  list.LoadSettings(Read(R"({"identifier":"T",
    "qcs":{"checks":{"ColourUsed":{"sev":"fault","fix":1},"Unknown":{"sev":"warn"},
                     "Setting_TACSampleSize":{"PV":3,"precision":1}}},
    "destinations":[{"identifier":"a","qcs":{"checks":{"ColourUsed":{"sev":"note"},
                     "MaxPlates":{"sev":"dynamic","warn":4,"note":"x"}}}}]})"));
  std::cerr.rdbuf(old);
  EXPECT_NE(log.str().find("[INFO]"), std::string::npos);
  EXPECT_NE(log.str().find("[BCheckSetting.cpp:BCheckSetting::DeserialiseSetting2:726] new "
                           "setting not found\n"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(Describe(list),
            R"({"settings":[)"
            R"({"UserUnit":false,"precision":2,"problem":"ColourUsed",)"
            R"("severity":"eProblemSeverity_Warn","type":"eSettingType_Boolean"},)"
            R"({"UserUnit":false,"precision":2,"problem":"MaxPlates",)"
            R"("severity":"eProblemSeverity_Warn","type":"eSettingType_LimitsHigh","warn":4},)"
            R"({"PV":3,"UserUnit":false,"precision":1,"problem":"Setting_TACSampleSize",)"
            R"("severity":"eProblemSeverity_ParameterNotSet","type":"eSettingType_Parameter"}]})");

  // Without a registry nothing can be filled.
  ResetCheckDefinitions();
  list.LoadSettings(Read(R"({"qcs":{"checks":{"ColourUsed":{"sev":"fault"}}}})"));
  EXPECT_EQ(list.count(), 0u);
}

// A note limit alone demands nothing. A PDFVersionTooLow warn of 1.8 answers one step below it,
// 1.7. With Setting_PDFVersion 1.6 and a PDFVersionTooHigh warn of 1.4 the answer is 1.4, and it
// becomes 1.5 once a PDFVersionTooLow fault of 1.5 is added.
TEST_F(CheckSettings, RequiredPDFVersion) {
  const struct {
    const char* settings;
    double version;
  } cases[] = {
      {R"([{"problem":"PDFVersionTooHigh","precision":1,"fault":1.4}])", 1.4},
      {R"([{"problem":"PDFVersionTooHigh","precision":1,"fault":1.2}])", 1.3},
      {R"([{"problem":"PDFVersionTooHigh","precision":1,"note":1.4}])", 0},
      {R"([{"problem":"PDFVersionTooLow","precision":1,"warn":1.8}])", 1.7},
      {R"([{"problem":"Other","type":"eSettingType_Boolean"}])", 0},
      {R"([{"problem":"Setting_PDFVersion","type":"eSettingType_Parameter","note":1.5}])", 1.5},
      {R"([{"problem":"Setting_PDFVersion","type":"eSettingType_Parameter","note":1.6},)"
       R"({"problem":"PDFVersionTooHigh","precision":1,"warn":1.4},)"
       R"({"problem":"PDFVersionTooLow","precision":1,"fault":1.5}])",
       1.5},
      {R"([{"problem":"Setting_PDFVersion","type":"eSettingType_Parameter","note":1.6},)"
       R"({"problem":"PDFVersionTooHigh","precision":1,"warn":1.4}])",
       1.4},
  };
  for (const auto& c : cases) {
    BCheckSettingList list;
    list.LoadSettings(Read(std::string(R"({"settings":)") + c.settings + "}"));
    EXPECT_DOUBLE_EQ(list.RequiredPDFVersion(), c.version) << c.settings;
  }

  // A limit that is not a number demands nothing.
  BCheckSettingList nan;
  // The list takes the setting as a unique_ptr through add.
  auto s = std::make_unique<BCheckSetting>();
  s->DeserialiseSetting(
      Read(R"({"problem":"Setting_PDFVersion","type":"eSettingType_Parameter"})"));
  s->SetLimit(kLevelNote, std::nan(""));
  nan.add(std::move(s));
  EXPECT_EQ(nan.RequiredPDFVersion(), 0);
}

// Paths resolve against the folder named by the environment variable. Names inside it, nested ones
// too, become the folder plus "/" plus the name. "../outside.icc", which leaves the folder, and
// "none.icc", which does not exist there, stay as given.
TEST_F(CheckSettings, ProfilePathsResolveInsideTheColourFolderOnly) {
  tstest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "icc" / "sub");
  tstest::WriteFile(dir.path() / "icc" / "p.icc", "x");
  tstest::WriteFile(dir.path() / "icc" / "sub" / "q.icc", "x");
  tstest::WriteFile(dir.path() / "outside.icc", "x");
  const std::string folder = (dir.path() / "icc").string();
  tstest::SetEnv("TESSALINE_COLOR_DIR", folder.c_str());

  BCheckSetting s;
  s.DeserialiseSetting(Read(R"({"problem":"Setting_WorkingSpaceProfiles",)"
                            R"("type":"eSettingType_StringParameter",)"
                            R"("P0":"p.icc","P1":"../outside.icc","P2":"sub/q.icc"})"));
  s.SetTextParameter(3, "none.icc");
  ResolveProfilePaths(s);
  EXPECT_EQ(s.TextParameter(0), folder + "/p.icc");
  EXPECT_EQ(s.TextParameter(1), "../outside.icc");
  EXPECT_EQ(s.TextParameter(2), folder + "/sub/q.icc");
  EXPECT_EQ(s.TextParameter(3), "none.icc");

  // Other checks are left alone.
  BCheckSetting other;
  other.DeserialiseSetting(Read(R"({"problem":"Other","type":"eSettingType_StringParameter",)"
                                R"("P0":"p.icc"})"));
  ResolveProfilePaths(other);
  EXPECT_EQ(other.TextParameter(0), "p.icc");

  // Created defaults are resolved too.
  BCheckSettingList list;
  BCheckSetting* d = list.FindSetting("Setting_ProcessProfile");
  ASSERT_NE(d, nullptr);
  // A default created by FindSetting is resolved the same way: p.icc becomes a full path, and
  // none.icc stays as it is.
  EXPECT_EQ(d->TextParameter(0), folder + "/p.icc");
  EXPECT_EQ(d->TextParameter(1), "none.icc");
  // The variable is unset again so that later tests do not resolve against the temporary folder.
  tstest::SetEnv("TESSALINE_COLOR_DIR", nullptr);
}

}  // namespace
