// tessaline ticket check, ticket boxes and settings: outputs and the command
// contract (exit status, empty stdout and the "tessaline: " line on failure).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/Programs.h"
#include "support/TestSupport.h"
#include "utils/umessage.h"

namespace {

using tstest::LastLine;
using tstest::Outcome;
using tstest::Tessaline;

// Parses text through umessage and returns its flat form, so tests can feed flat input. A failed
// parse is recorded as a test failure, but whatever m then holds is still flattened and returned.
std::string Flat(const std::string& text) {
  umessage m;
  std::istringstream in(text);
  EXPECT_TRUE(m.read(in));
  std::string flat;
  m.flatten(flat);
  return flat;
}

// Destination "a" has a bleed and type indents and "b" has neither, which gives the boxes test
// different numbers for the two.
const char* kTicket =
    R"({"identifier":"T","destinations":[)"
    R"({"identifier":"a","width":200,"depth":100,"bleed":[3,3,3,3],"typeIndent":[10,5,10,5]},)"
    R"({"identifier":"b","width":180,"depth":120}]})";

TEST(TessalineTicket, CheckAnswersByExitStatusWithTheCheckLogLines) {
  tstest::TempDir dir;
  // A valid ticket passes with status 0 and writes nothing to either stream.
  Outcome good = Tessaline(dir, "ticket check", kTicket);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(good.err, "");

  // "-" reads stdin, and the flat form is accepted as well as text.
  Outcome flat = Tessaline(dir, "ticket check -", Flat(kTicket));
  EXPECT_EQ(flat.status, 0) << flat.err;

  // The unknown field "x" fails the check with status 1.
  Outcome bad = Tessaline(dir, "ticket check", R"({"destinations":[{"identifier":"a","x":1}]})");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  // Only the check's own two lines: no "tessaline: " line.
  EXPECT_NE(bad.err.find("][WTicket.cpp:DestinationIsWellFormed:240] invalid tickets : "
                         "unexpected field: x\n"),
            std::string::npos)
      << bad.err;
  // Only the part after the "] " that ends the log header is compared, so the test does not depend
  // on what precedes it.
  EXPECT_EQ(LastLine(bad.err).substr(LastLine(bad.err).find("] ") + 2),
            "invalid tickets : invalid destination");
  EXPECT_EQ(bad.err.find("tessaline: "), std::string::npos);
}

TEST(TessalineTicket, BoxesLeaveNullRectanglesOut) {
  tstest::TempDir dir;
  // Boxes are centred on the origin. From a, a 200 by 100 trim with a bleed of 3 on each side
  // gives [-103,-53,206,106], and indents of 10 and 5 give [-90,-45,180,90]. The 180 by 100
  // trimBox equals the overlap of a's 200 by 100 and b's 180 by 120, both centred.
  Outcome boxes = Tessaline(dir, "ticket boxes", kTicket);
  ASSERT_EQ(boxes.status, 0) << boxes.err;
  EXPECT_EQ(boxes.out, R"({"bleedBox":[-103,-53,206,106],"trimBox":[-90,-50,180,100],)"
                       R"("typeArea":[-90,-45,180,90]})"
                       "\n");
  // Without a bleed the bleed box equals the trim box, and 10 by 4 centred starts at -5,-2.
  // Without indents there is no typeArea.
  Outcome bare = Tessaline(dir, "ticket boxes", R"({"destinations":[{"width":10,"depth":4}]})");
  EXPECT_EQ(bare.out, R"({"bleedBox":[-5,-2,10,4],"trimBox":[-5,-2,10,4]})"
                      "\n");
  // With no destinations every box is null, so the object is empty.
  Outcome none = Tessaline(dir, "ticket boxes", R"({"identifier":"x"})");
  EXPECT_EQ(none.out, "{}\n");
}

// Problem definitions keyed by name, each with a type and optional defaults. They are flattened
// into a file for --definitions.
const char* kDefinitions = R"({"PDFVersionTooHigh":{"type":"limitsHigh"},)"
                           R"("ColourUsed":{"type":"boolean","defaults":{"sev":"warn"}},)"
                           R"("Setting_PDFVersion":{"type":"parameter","defaults":{"note":1.5}}})";

TEST(TessalineSettings, ListsSettingsAndTheRequiredVersion) {
  tstest::TempDir dir;
  // A plain settings list is completed: each entry gains UserUnit false and a severity, and a
  // missing precision becomes 0. The fault limit of PDFVersionTooHigh sets requiredPDFVersion to
  // 1.4, and keys come out sorted.
  Outcome plain = Tessaline(
      dir, "settings",
      R"({"settings":[{"problem":"PDFVersionTooHigh","type":"eSettingType_LimitsHigh",)"
      R"("precision":1,"fault":1.4},{"problem":"Z","type":"eSettingType_StringParameter","P1":"x"}]})");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out,
            R"({"requiredPDFVersion":1.4,"settings":[)"
            R"({"UserUnit":false,"fault":1.4,"precision":1,"problem":"PDFVersionTooHigh",)"
            R"("severity":"eProblemSeverity_Fault","type":"eSettingType_LimitsHigh"},)"
            R"({"P1":"x","UserUnit":false,"precision":0,"problem":"Z",)"
            R"("severity":"eProblemSeverity_Parameter","type":"eSettingType_StringParameter"}]})"
            "\n");

  // A ticket needs the definitions; the created default of Setting_PDFVersion
  // decides the version without being listed.
  auto defs = dir.path() / "defs.bin";
  tstest::WriteFile(defs, Flat(kDefinitions));
  // The ticket's qcs checks become settings. "sev" sets ColourUsed's severity, a warn limit gives
  // Warn severity, and both take precision 2 here.
  Outcome ticket =
      Tessaline(dir, {"settings", "--definitions", tstest::SystemPath(defs)},
                R"({"qcs":{"checks":{"ColourUsed":{"sev":"fault"},"PDFVersionTooHigh":)"
                R"({"warn":1.6}}}})");
  ASSERT_EQ(ticket.status, 0) << ticket.err;
  EXPECT_EQ(ticket.out,
            R"({"requiredPDFVersion":1.5,"settings":[)"
            R"({"UserUnit":false,"precision":2,"problem":"ColourUsed",)"
            R"("severity":"eProblemSeverity_Fault","type":"eSettingType_Boolean"},)"
            R"({"UserUnit":false,"precision":2,"problem":"PDFVersionTooHigh",)"
            R"("severity":"eProblemSeverity_Warn","type":"eSettingType_LimitsHigh","warn":1.6}]})"
            "\n");

  // Without definitions a ticket's checks yield no settings, and the required version is 0.
  Outcome without = Tessaline(dir, "settings", R"({"qcs":{"checks":{"ColourUsed":{}}}})");
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, "{\"requiredPDFVersion\":0}\n");
}

TEST(TessalineTicketAndSettings, FailuresFollowTheContract) {
  tstest::TempDir dir;
  const struct {
    const char* args;
    const char* input;
    int status;
    std::string last;  // the last stderr line
  } cases[] = {
      {"ticket boxes", "not a message", 1, "tessaline: the input is not a message in text form"},
      {"ticket check", "\x04garbage", 1,
       "tessaline: the input is not a message in flat form (versions 1 to 4)"},
      {"ticket check /nonexistent/t.json", "", 1,
       "tessaline: cannot open /nonexistent/t.json: " + tstest::NoSuchFile(true)},
      {"ticket", "", 2, "tessaline: ticket needs a command: check or boxes"},
      {"ticket frob", "", 2, "tessaline: unknown ticket command \"frob\""},
      {"ticket check a b", "", 2, "tessaline: too many arguments"},
      {"settings", "[1", 1, "tessaline: the input is not a message in text form"},
      {"settings --definitions", "", 2, "tessaline: --definitions needs a file"},
      {"settings --definitions - -", "", 2,
       "tessaline: the definitions and the settings cannot both come from stdin"},
      {"settings --frob", "", 2, "tessaline: unknown option \"--frob\""},
      {"settings a b", "", 2, "tessaline: too many arguments"},
  };
  for (const auto& c : cases) {
    Outcome o = Tessaline(dir, c.args, c.input);
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    // Usage errors only need the expected line somewhere in stderr, so other text may follow it.
    // Input errors must end stderr with it.
    if (c.status == 2) {
      EXPECT_NE(o.err.find(c.last + "\n"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(LastLine(o.err), c.last) << c.args;
    }
  }
}

}  // namespace
