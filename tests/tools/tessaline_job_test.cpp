// tessaline job write / job read: a description goes through the "JOB5"
// stream and comes back, and the command contract on failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TestSupport.h"
#include "utils/umessage.h"

namespace {

using tstest::LastLine;
using tstest::Outcome;
using tstest::Tessaline;

// The compact text form of a text: keys sorted, no spaces.
std::string Canonical(const std::string& text) {
  std::istringstream in(text);
  umessage m;
  EXPECT_TRUE(m.read(in)) << text;
  return m.to_text() + "\n";
}

// A job description with its absolute folders ("/...") made absolute on the
// system under test: Windows takes them with a drive ("C:/...").
std::string Rooted(std::string text) {
  if (!tstest::UnderWine()) return text;
  for (std::size_t at = text.find("\"/"); at != std::string::npos; at = text.find("\"/", at + 3))
    text.insert(at + 1, "C:");
  return text;
}

// Every member set, in the form job read prints it.
const std::string kFull = Rooted(R"({
  "jobId": "J-1", "jobStyle": 3, "documentName": "C:/ads/a.ai", "sn": "s", "ln": "l",
  "np": 2, "cp": 3, "lc": 1, "bleedH": 3.5, "bleedV": 4, "trimWidth": 200, "trimDepth": 100.25,
  "se": true, "cz": false, "tf": "/jobs/tf", "fs": "/jobs/out", "pd": "/jobs/pd", "pi": "/jobs/pi",
  "bleedBox": [-3.5, -4, 207, 108.25], "trimBox": [0, 0, 200, 100.25],
  "typeArea": [10, 10, 180, 80.25],
  "groups": [
    {"selected": false, "gd": true, "destinations": [
      {"identifier": "A12", "columns": 4, "style": 2, "width": 200, "depth": 100.25,
       "bleedLeft": 3.5, "bleedRight": 3.5, "bleedTop": 4, "bleedBottom": 4,
       "typeIndentLeft": 10, "typeIndentRight": 10, "typeIndentTop": 10, "typeIndentBottom": 10,
       "CC": "c", "RC": "r", "R1": "r one", "NC": "n", "N1": "n one", "SC": "s", "S1": "s one",
       "namedSize": "1/1", "colourName": "4c", "mlkey": "mk", "exported": true,
       "readOnly": false,
       "userFields": [{"key": "k", "format": "f", "title": "t", "value": "v", "readOnly": true}]},
      {"identifier": "B", "columns": 0, "style": 0, "width": 0, "depth": 0, "bleedLeft": 0,
       "bleedRight": 0, "bleedTop": 0, "bleedBottom": 0, "typeIndentLeft": 0,
       "typeIndentRight": 0, "typeIndentTop": 0, "typeIndentBottom": 0, "CC": "", "RC": "",
       "R1": "", "NC": "", "N1": "", "SC": "", "S1": "", "namedSize": "", "colourName": "",
       "mlkey": "", "exported": false, "readOnly": true}]},
    {"selected": true, "gd": false}],
  "pageRanges": [{"source": "", "first": 1, "count": 2, "kind": 78},
                 {"source": "other.pdf", "first": 5, "count": 1, "kind": 43}],
  "absolutePageRanges": [{"first": 1, "count": 3}],
  "exportedDestinations": [{"id": 3}, {"id": 7, "pages": [{"first": 1, "count": 2}]}],
  "checkSettings": {"settings": [
    {"problem": "X", "type": "eSettingType_LimitsHigh", "severity": "eProblemSeverity_Warn",
     "precision": 1, "UserUnit": false, "warn": 1.5}]},
  "definitions": {"X": {"type": "limitsHigh"}}
})");

TEST(TessalineJob, WriteThenReadGivesTheDescriptionBack) {
  tstest::TempDir dir;
  Outcome written = Tessaline(dir, "job write", kFull);
  ASSERT_EQ(written.status, 0) << written.err;
  ASSERT_TRUE(written.out.starts_with("KS")) << written.out;
  Outcome read = Tessaline(dir, "job read -", written.out);
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, Canonical(kFull));

  // Flags given both ways, and input from a file: flags other than the
  // default, so that an option that is ignored shows.
  auto file = dir.path() / "job.bin";
  tstest::WriteFile(file, written.out);
  Outcome fromFile = Tessaline(dir, {"job", "read", "--flags=2", tstest::SystemPath(file)}, "");
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_NE(fromFile.out, read.out);
  Outcome spaced = Tessaline(dir, "job read --flags 2 -", written.out);
  EXPECT_EQ(spaced.out, fromFile.out);
  Outcome flagged = Tessaline(dir, "job write --flags 2", kFull);
  ASSERT_EQ(flagged.status, 0) << flagged.err;
  EXPECT_LT(flagged.out.size(), written.out.size());
}

TEST(TessalineJob, ValuesTheStreamChanges) {
  tstest::TempDir dir;
  const std::string description = Rooted(R"({"jobId": "",
    "bleedBox": [0, 0, 210, 110], "trimBox": [0, 0, 200, 100], "typeArea": [0, 0, 180, 80],
    "tf": "relative/path", "fs": "/trailing/", "groups": [{"destinations": [
      {"identifier": "0042"}, {"identifier": ""}]}],
    "checkSettings": {"what": "ticket"}})");
  Outcome written = Tessaline(dir, "job write", description);
  ASSERT_EQ(written.status, 0) << written.err;
  Outcome read = Tessaline(dir, "job read", written.out);
  ASSERT_EQ(read.status, 0) << read.err;
  std::istringstream in(read.out);
  umessage job;
  ASSERT_TRUE(job.read(in));
  EXPECT_EQ(job.get_string("jobId").size(), 36u);
  EXPECT_EQ(job.get_double("trimBox", 0), -100);
  EXPECT_EQ(job.get_double("trimBox", 1), -50);
  EXPECT_EQ(job.get_double("bleedBox", 0), -105);
  EXPECT_EQ(job.get_double("typeArea", 1), -40);
  EXPECT_EQ(job.get_string("tf"), "");
  EXPECT_EQ(job.get_string("fs"), tstest::UnderWine() ? "C:/trailing" : "/trailing");
  umessage group = job.get_message("groups");
  EXPECT_EQ(group.get_message("destinations", 0).get_string("identifier"), "42");
  EXPECT_EQ(group.get_message("destinations", 1).get_string("identifier"), "0");
  // A ticket without check profiles loads no settings; no definitions came.
  EXPECT_FALSE(job.has("checkSettings"));
  EXPECT_FALSE(job.has("definitions"));
}

TEST(TessalineJob, FlagsDecideWhatTravels) {
  tstest::TempDir dir;
  Outcome ticket = Tessaline(dir, "job write --flags 2", kFull);
  ASSERT_EQ(ticket.status, 0) << ticket.err;
  auto Read = [&](const std::string& args) {
    Outcome r = Tessaline(dir, args, ticket.out);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    umessage job;
    EXPECT_TRUE(job.read(in)) << r.out;
    return job;
  };

  // What the ticket flags write: the sizes, the document name (written with
  // every job), the groups; the details (counts, paths, page lists) stay
  // out. The tool, like the desktop side, passes the description's check
  // settings to the stream whatever the flags, so "SR" travels too (the
  // plug-in's own streams never carry it). Read with the details flag,
  // which reads all of it.
  umessage written = Read("job read");
  EXPECT_EQ(written.get_double("bleedH"), 3.5);
  EXPECT_EQ(written.get_string("documentName"), "C:/ads/a.ai");
  EXPECT_EQ(written.get_int("np"), 1);
  EXPECT_EQ(written.get_int("cp"), 1);
  EXPECT_EQ(written.get_int("lc"), 0);
  for (const char* path : {"tf", "fs", "pd", "pi"}) EXPECT_EQ(written.get_string(path), "") << path;
  for (const char* list : {"pageRanges", "absolutePageRanges", "exportedDestinations"}) {
    EXPECT_FALSE(written.has(list)) << list;
  }
  std::size_t groups = 0;
  written.count("groups", groups);
  EXPECT_EQ(groups, 2u);
  EXPECT_TRUE(written.has("checkSettings"));

  // What the ticket flags read: the sizes, not the document name nor the
  // check settings the stream carries.
  umessage job = Read("job read --flags 2");
  EXPECT_EQ(job.get_double("bleedH"), 3.5);
  EXPECT_EQ(job.get_double("trimDepth"), 100.25);
  EXPECT_TRUE(job.get_bool("se"));
  EXPECT_EQ(job.get_string("documentName"), "");
  EXPECT_FALSE(job.has("checkSettings"));
  EXPECT_TRUE(job.has("definitions"));  // "Dp" is read under every flag set

  // The export reply: only the selected group's new destinations.
  Outcome reply = Tessaline(dir, "job write --flags 52", kFull);
  Outcome back = Tessaline(dir, "job read", reply.out);
  std::istringstream replyIn(back.out);
  umessage replied;
  ASSERT_TRUE(replied.read(replyIn));
  groups = 0;
  replied.count("groups", groups);
  EXPECT_EQ(groups, 1u);
  EXPECT_TRUE(replied.get_message("groups").get_bool("selected"));
}

// Every problem of a description is named with its place, one line each,
// and nothing is written.
TEST(TessalineJob, WriteRefusesKeysTypesAndSizesTheJobCannotHold) {
  tstest::TempDir dir;
  const struct {
    const char* input;
    std::vector<std::string> problems;  // the stderr lines after "job description: "
  } cases[] = {
      {R"({"groups": [{"destinations": [{"width": 10}, {"widht": 20}]}]})",
       {R"(groups[0].destinations[1].widht: unknown key (did you mean "width"?))"}},
      {R"({"trimwidth": 3, "Jobid": "x", "colour": 1})",
       {R"(Jobid: unknown key (did you mean "jobId"?))", "colour: unknown key",
        R"(trimwidth: unknown key (did you mean "trimWidth"?))"}},
      // Deeper lists; a list given as one object takes no index.
      {R"({"exportedDestinations": [{"id": 1, "pages": [{"first": 1}, {"frist": 2}]}],
           "groups": {"destinations": {"userFields": [{"key": "k", "titel": "t"}]}}})",
       {R"(exportedDestinations[0].pages[1].frist: unknown key (did you mean "first"?))",
        R"(groups.destinations.userFields[0].titel: unknown key (did you mean "title"?))"}},
      {R"({"jobStyle": 1.5, "sn": 7, "cz": "yes", "groups": 3, "bleedBox": [1, 2, 3],
           "definitions": [{}], "pageRanges": [{"kind": true}]})",
       {"bleedBox: [x, y, width, height] expected, not a list of 3 integers",
        R"(cz: true or false expected, not the text "yes")",
        "definitions: an object expected, not a list of one object",
        "groups: a list of objects expected, not the integer 3",
        "jobStyle: an integer expected, not the number 1.5",
        "pageRanges[0].kind: an integer expected, not true",
        "sn: a text expected, not the integer 7"}},
      {R"({"trimDepth": -1, "typeArea": [0, 0, -10, -20], "bleedH": 0,
           "groups": [{"destinations": [{"bleedTop": -0.5, "typeIndentRight": -2, "depth": 0}]}]})",
       {"groups[0].destinations[0].bleedTop: a size of 0 or more expected, not -0.5",
        "groups[0].destinations[0].typeIndentRight: a size of 0 or more expected, not -2",
        "trimDepth: a size of 0 or more expected, not -1",
        "typeArea[2]: a width of 0 or more expected, not -10",
        "typeArea[3]: a height of 0 or more expected, not -20"}},
  };
  for (const auto& c : cases) {
    Outcome r = Tessaline(dir, "job write", c.input);
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    std::string expected;
    for (const std::string& p : c.problems) expected += "tessaline: job description: " + p + "\n";
    EXPECT_EQ(r.err, expected) << c.input;
  }
}

// A check name outside the vocabulary is a warning wherever the desktop
// side's messages name a check; the stream is written all the same.
TEST(TessalineJob, UnknownCheckNamesWarnAndTheJobIsStillWritten) {
  tstest::TempDir dir;
  const struct {
    const char* input;
    std::vector<std::string> warnings;  // the stderr lines after "warning: "
    const char* kept;                   // in job read's description of the stream
  } cases[] = {
      {R"({"checkSettings": {"settings": [
           {"problem": "PDFVersionTooHigh", "type": "eSettingType_LimitsHigh", "fault": 1.4},
           {"problem": "PDFVersionTooHig", "type": "eSettingType_LimitsHigh", "fault": 1.4}]}})",
       {"checkSettings.settings[1].problem: unknown check name \"PDFVersionTooHig\" "
        "(did you mean \"PDFVersionTooHigh\"?)"},
       "\"problem\":\"PDFVersionTooHig\""},
      {R"({"definitions": {"ColourUsed": {"type": "boolean"}, "NoSuchCheck": {"type": "boolean"}}})",
       {"definitions.NoSuchCheck: unknown check name \"NoSuchCheck\""},
       "\"NoSuchCheck\":{"},
      // A ticket: its own profile, nested restrictions, a destination's
      // profile; "all" and known names pass.
      {R"({"checkSettings": {
           "qcs": {"checks": {"all": {"sev": "warn"}, "ColourUsed": {"sev": "fault"}},
                   "restrictions": [{"checks": {"Foo": {}}},
                                    {"restrictions": {"checks": {"Bar": {}}}}]},
           "destinations": [{"identifier": "a", "qcs": {"checks": {"Baz": {}}}}]},
         "definitions": {"ColourUsed": {"type": "boolean"}}})",
       {"checkSettings.qcs.restrictions[0].checks.Foo: unknown check name \"Foo\"",
        "checkSettings.qcs.restrictions[1].restrictions.checks.Bar: unknown check name \"Bar\"",
        "checkSettings.destinations[0].qcs.checks.Baz: unknown check name \"Baz\""},
       "\"problem\":\"ColourUsed\""},
  };
  for (const auto& c : cases) {
    Outcome r = Tessaline(dir, "job write", c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    std::string expected;
    for (const std::string& w : c.warnings) expected += "tessaline: warning: " + w + "\n";
    EXPECT_EQ(r.err, expected) << c.input;
    Outcome read = Tessaline(dir, "job read", r.out);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find(c.kept), std::string::npos) << read.out;
  }
}

// The bundled sample and what job read makes of its stream pass the check
// without a word.
TEST(TessalineJob, SampleJobPassesTheCheckSilently) {
  tstest::TempDir dir;
  const std::string sample =
      tstest::SystemPath(tstest::SourceDir() / "examples" / "sample-job.json");
  Outcome written = Tessaline(dir, {"job", "write", sample}, "");
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  Outcome read = Tessaline(dir, "job read", written.out);
  ASSERT_EQ(read.status, 0) << read.err;
  Outcome again = Tessaline(dir, "job write", read.out);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
}

TEST(TessalineJob, FailuresFollowTheContract) {
  tstest::TempDir dir;
  struct Case {
    const char* args;
    std::string input;
    int status;
    const char* says;  // part of the last stderr line
  };
  for (const Case& c : {
           Case{"job write", "{\"np\": \"two\"}", 1, "np: an integer expected"},
           Case{"job write", "{\"groups\": [{\"destinations\": [{\"width\": \"x\"}]}]}", 1,
                "groups[0].destinations[0].width"},
           Case{"job write", "{\"trimBox\": [1, 2, 3]}", 1, "trimBox"},
           Case{"job write", "{\"checkSettings\": 5}", 1, "checkSettings"},
           Case{"job write", "{\"se\": 1}", 1, "se: true or false expected"},
           Case{"job write", "not a message", 1, "job description"},
           Case{"job read", "", 1, "UKeyInStream: meta key mismatch"},
           Case{"job read", "KS\xff", 1, "UKeyInStream: "},
           Case{"job", "", 2, "job needs a command"},
           Case{"job frobnicate", "", 2, "unknown job command"},
           Case{"job read --flags", "", 2, "--flags needs a value"},
           Case{"job read --flags x4", "", 2, "--flags needs a sum of the flags"},
           Case{"job read --verbose", "", 2, "unknown option"},
           Case{"job read a b", "", 2, "too many arguments"},
       }) {
    Outcome r = Tessaline(dir, c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args << " " << c.input;
    EXPECT_EQ(r.out, "") << c.args;
    std::string line = c.status == 1 ? LastLine(r.err) : r.err;
    EXPECT_TRUE(line.starts_with("tessaline: ")) << c.args << ": " << r.err;
    EXPECT_NE(line.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
