// System tests of the document operations through the three processes:
// tessaline-desk answers requests with jobs, tessaline-host runs the plug-in
// and a script, and the tests look at what a user would see: the host's
// state dump (documents, guides, artboards, the stored job, the actions
// played with their parameters), the PDF (pdfinfo -box, qpdf --check), the
// page-item report and the requests the desk recorded. Each test has its own
// runtime folder and user name and stops every process it started. With
// TESSALINE_WINDOWS_BIN set they drive the Windows programs under Wine
// (support/Programs.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Base/BJobFile.h"
#include "plugin/MiniJson.h"
#include "support/Programs.h"
#include "support/TestSupport.h"
#include "utils/Geometry2D.h"
#include "utils/UKeyStream.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using minijson::Value;

constexpr char kJobGuideKey[] = "DA127AE0-01B3-42C6-BADB-8D6C6E488FC8";
constexpr char kTrimGuideKey[] = "DA949A67-1B85-4922-B775-511D1A0504E6";

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A destination of w by h points with the same bleed on every side and the
// same type indent on every side.
std::string Destination(const std::string& id, double w, double h, double bleed, double indent) {
  std::ostringstream s;
  s << R"({"identifier": ")" << id << R"(", "width": )" << w << R"(, "depth": )" << h
    << R"(, "bleedLeft": )" << bleed << R"(, "bleedRight": )" << bleed << R"(, "bleedTop": )"
    << bleed << R"(, "bleedBottom": )" << bleed << R"(, "typeIndentLeft": )" << indent
    << R"(, "typeIndentRight": )" << indent << R"(, "typeIndentTop": )" << indent
    << R"(, "typeIndentBottom": )" << indent << "}";
  return s.str();
}

// A check demanding PDF `version` at most (empty: no check settings).
std::string PdfCheck(const std::string& version) {
  if (version.empty()) return "";
  return R"(, "checkSettings": {"settings": [{"problem": "PDFVersionTooHigh",
    "type": "eSettingType_LimitsHigh", "severity": "eProblemSeverity_Fault", "precision": 1,
    "UserUnit": false, "fault": )" +
         version + "}]}";
}

// Trim 200 x 100, 5 points of bleed on each side, type area 180 x 80.
std::string StandardJob(const std::string& id, const std::string& outputs,
                        const std::string& pdf = "1.4") {
  return R"({"jobId": ")" + id + "\"" + outputs + R"(, "groups": [{"selected": true,
    "destinations": [)" +
         Destination(id + "-1", 200, 100, 5, 10) + "]}]" + PdfCheck(pdf) + "}";
}

class DocumentSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    user = "doc" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterised tests carry a "/".
    for (char& c : user) c = (c == '/') ? '-' : c;
  }
  void TearDown() override { desk.reset(); }
  // The test's own runtime folder, configuration folder and user name.
  void Environment(tstest::Program& p) const { p.PrivateUser(dir.path(), user); }
  fs::path At(const std::string& name) const { return dir.path() / name; }
  void Write(const std::string& name, const std::string& text) {
    tstest::WriteFile(At(name), text);
  }
  // A path of the test's folder as a job names it: in the programs' form,
  // escaped for the job description's strings.
  static std::string JobPath(const std::string& path) {
    std::string out;
    for (char c : tstest::SystemPath(path))
      out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  }

  // Starts `tessaline-desk serve` with `options` (words separated by single
  // spaces) and waits until it serves.
  void StartDesk(const std::string& options) {
    std::vector<std::string> args = {"serve", "--log", "requests.log", "--pid-file", "desk.pid"};
    for (std::size_t at = 0; at < options.size();) {
      std::size_t space = std::min(options.find(' ', at), options.size());
      args.push_back(options.substr(at, space - at));
      at = space + 1;
    }
    desk = std::make_unique<tstest::Program>(tstest::ProgramFile("tessaline-desk"), args);
    Environment(*desk);
    desk->Output("/dev/null", At("desk.err"));
    std::string error;
    ASSERT_TRUE(desk->Start(error)) << error;
    fs::path pid = At("desk.pid");
    for (Clock::time_point end = Clock::now() + 30s; Clock::now() < end;) {
      if (fs::exists(pid) && !tstest::ReadFile(pid).empty()) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "tessaline-desk did not start: " << tstest::ReadFile(At("desk.err"));
  }
  // Runs the host on `script`; the status, and its log in `log`.
  int RunHost(const std::string& script, const std::vector<std::string>& options = {}) {
    Write("script.txt", script);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--script", "script.txt", tstest::SystemPath(tstest::PluginModule())});
    tstest::Program host(tstest::ProgramFile("tessaline-host"), args);
    Environment(host);
    tstest::ProgramRun run = tstest::RunProgram(host, dir.path());
    log = run.err;
    return run.status;
  }
  Value State(const std::string& name) const { return minijson::Parse(tstest::ReadFile(At(name))); }
  // The recorded requests of kind `what`, in arrival order.
  // The requests of one kind that the desk has logged so far; a line still
  // being written (no line end yet) does not count.
  std::vector<Value> Requests(const std::string& what) const {
    std::vector<Value> out;
    std::string text = fs::exists(At("requests.log")) ? tstest::ReadFile(At("requests.log")) : "";
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      Value v = minijson::Parse(line);
      if (v["what"].s == what) out.push_back(v);
    }
    return out;
  }
  // The desk logs each request after the plug-in has closed its connection,
  // so a test waits (up to 30 s) until `count` requests of the kind are in.
  std::vector<Value> Requests(const std::string& what, std::size_t count) const {
    std::vector<Value> out = Requests(what);
    for (int i = 0; i < 1500 && out.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      out = Requests(what);
    }
    return out;
  }
  // Runs a shell command in the test's folder; its standard output.
  std::string Shell(const std::string& command) const {
    std::string cmd = "cd " + Quote(dir.path().string()) + " && " + command + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }

  tstest::TempDir dir;
  std::string user;
  std::string log;
  std::unique_ptr<tstest::Program> desk;
};

// The job carried by a request ("v", base64), read with `flags`.
void ReadRequestJob(const Value& request, std::int32_t flags, BJobFile& job) {
  std::vector<std::uint8_t> bytes = tsu::Base64Decode(request["v"].s);
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  job.Deserialise(in, flags);
}

// The job stored in a dumped document, read as the plug-in reads it.
bool ReadStoredJob(const Value& document, BJobFile& job) {
  for (const Value& e : document["dictionary"].a) {
    if (e["key"].s != "Tessaline5SLUGData") continue;
    std::vector<std::uint8_t> bytes = tsu::Base64Decode(e["base64"].s);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(e["length"].Int()));
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    job.Deserialise(in, kJobTicket);
    return true;
  }
  return false;
}

bool Flag(const Value& art, const std::string& key) {
  for (const Value& e : art["dictionary"].a) {
    if (e["key"].s == key && e["kind"].s == "boolean") return e["value"].b;
  }
  return false;
}

// One guide as the tests compare it: origin, size and whether it is a trim
// guide.
struct Guide {
  double x, y, w, h;
  bool trim;
  friend bool operator==(const Guide&, const Guide&) = default;
};
std::ostream& operator<<(std::ostream& o, const Guide& g) {
  return o << "(" << g.x << "," << g.y << " " << g.w << "x" << g.h << (g.trim ? " trim)" : ")");
}

// The plug-in's guides of a dumped document, in paint order; each is a
// closed, locked guide rectangle.
std::vector<Guide> JobGuides(const Value& document) {
  std::vector<Guide> out;
  for (const Value& art : document["art"].a) {
    if (!Flag(art, kJobGuideKey)) continue;
    EXPECT_TRUE(art["guide"].b);
    EXPECT_TRUE(art["locked"].b);
    EXPECT_TRUE(art["closed"].b);
    const Value& s = art["segments"];
    EXPECT_EQ(s.size(), 4u);
    if (s.size() != 4) continue;
    out.push_back({s[0]["p"][0].n, s[0]["p"][1].n, s[2]["p"][0].n - s[0]["p"][0].n,
                   s[2]["p"][1].n - s[0]["p"][1].n, Flag(art, kTrimGuideKey)});
  }
  return out;
}

const Value& Menu(const Value& state, const std::string& text) {
  for (const Value& m : state["menus"].a) {
    if (m["text"].s == text) return m;
  }
  throw std::runtime_error("no menu item " + text);
}

// ---- new and adjusted documents on each host version ------------------------

struct VersionCase {
  int version;
  std::vector<Guide> newDocument;  // after the new-details reply
  std::vector<Guide> adjusted;     // after AdjustSize twice on a 300 x 200 document
  double artboard[4];              // left, top, right, bottom after AdjustSize
};

class HostVersions : public DocumentSystem, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(HostVersions, NewDocumentGuidesAndAdjustSize) {
  const VersionCase& c = GetParam();
  Write("job.json", StandardJob("V", ""));
  // The job list is answered with new details, the About request with the
  // same job for the current document.
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json --on about=23262:job.json"));
  ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\ndump new.json\n"
                    "new-document 300 200\ndump before.json\n"
                    "pick \"About Tessaline...\"\nmessages 2 60s\ntick\n"
                    "pick \"AdjustSize...\"\npick \"AdjustSize...\"\ndump adjusted.json\n",
                    {"--host-version", std::to_string(c.version)}),
            0)
      << log;

  Value fresh = State("new.json");
  ASSERT_EQ(fresh["documents"].size(), 1u) << log;
  const Value& doc = fresh["documents"][0];
  EXPECT_EQ(doc["pageSize"]["width"].n, 210);
  EXPECT_EQ(doc["pageSize"]["height"].n, 110);
  BJobFile stored;
  ASSERT_TRUE(ReadStoredJob(doc, stored));
  EXPECT_EQ(stored.jobId(), "V");
  EXPECT_EQ(stored.bleedH(), 5);
  EXPECT_EQ(stored.bleedV(), 5);
  EXPECT_EQ(stored.trimWidth(), 200);
  EXPECT_EQ(stored.trimDepth(), 100);
  EXPECT_EQ(JobGuides(doc), c.newDocument);

  // A document without a job: AdjustSize is disabled; with one, enabled.
  EXPECT_FALSE(Menu(State("before.json"), "AdjustSize...")["enabled"].b);
  Value adjusted = State("adjusted.json");
  EXPECT_TRUE(Menu(adjusted, "AdjustSize...")["enabled"].b);
  const Value& second = adjusted["documents"][1];
  EXPECT_EQ(JobGuides(second), c.adjusted);
  const Value& board = second["artboards"][0];
  EXPECT_EQ(board["left"].n, c.artboard[0]);
  EXPECT_EQ(board["top"].n, c.artboard[1]);
  EXPECT_EQ(board["right"].n, c.artboard[2]);
  EXPECT_EQ(board["bottom"].n, c.artboard[3]);
}

// Guides of the 210 x 110 new document: type area (180 x 80) and trim box
// (200 x 100) centred; hosts before 14 add the bleed box. On the 300 x 200
// document AdjustSize (run twice) leaves one set: centred at (50, 60) and
// (45, 55); version 15 resizes the artboard to the bleed box, 14 and 13 draw
// a bleed-size guide instead.
const Guide kType{15, 15, 180, 80, false}, kTrim{5, 5, 200, 100, true};
const Guide kBleed{0, 0, 210, 110, false};
const Guide kType2{60, 60, 180, 80, false}, kTrim2{50, 50, 200, 100, true};
const Guide kBleed2{45, 45, 210, 110, false};
INSTANTIATE_TEST_SUITE_P(
    Versions, HostVersions,
    ::testing::Values(
        VersionCase{13, {kType, kTrim, kBleed}, {kType2, kTrim2, kBleed2}, {0, 200, 300, 0}},
        VersionCase{14, {kType, kTrim}, {kType2, kTrim2, kBleed2}, {0, 200, 300, 0}},
        VersionCase{15, {kType, kTrim}, {kType2, kTrim2}, {45, 155, 255, 45}}),
    [](const auto& info) { return "Host" + std::to_string(info.param.version); });

TEST_F(DocumentSystem, AdjustSizeIsDisabledWithoutADocument) {
  ASSERT_EQ(RunHost("dump none.json\npick \"AdjustSize...\"\n"), 0) << log;
  EXPECT_FALSE(Menu(State("none.json"), "AdjustSize...")["enabled"].b);
}

// The item starts enabled (a document with a job), then a document whose
// stored job is damaged becomes current: the update disables the item and
// answers 0, so the host refuses the choice.
TEST_F(DocumentSystem, AdjustSizeIsDisabledForATicketThatCannotBeRead) {
  Write("job.json", StandardJob("D", ""));
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json"));
  Write("bad.doc",
        "tessaline-host-document 1\ntitle \"bad\"\npage 100 100\n"
        "settings 0 0 0 0 0 0 0 0 0\nartboard 0 100 100 0\n"
        "entry \"Tessaline5SLUGData\" binary \"Sk9CNQAAAAFKSgAAAAQ=\"\nend\n");
  ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\ndump job.json\n"
                    "open bad.doc\npick \"AdjustSize...\"\ndump state.json\n"),
            0)
      << log;
  EXPECT_TRUE(Menu(State("job.json"), "AdjustSize...")["enabled"].b) << log;
  Value state = State("state.json");
  ASSERT_EQ(state["documents"].size(), 2u);
  EXPECT_FALSE(Menu(state, "AdjustSize...")["enabled"].b) << log;
  EXPECT_NE(log.find("menu item \"AdjustSize...\" is disabled, not picked"), std::string::npos)
      << log;
  for (const Value& c : state["pluginCalls"].a) {
    EXPECT_EQ(c["result"].Int(), 0) << c["caller"].s << " " << c["selector"].s;
  }
}

// Without artboard 0 (or the page, before version 14) there is nothing to
// centre on, and without the art list no old guide is found: the job is still
// stored, nothing is drawn, and none of it is logged.
TEST_F(DocumentSystem, FailingArtboardPageAndArtLookupsDrawNothingAndLogNothing) {
  Write("job.json", StandardJob("Q", ""));
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json"));
  const std::pair<int, std::string> cases[] = {
      {15, "AI Artboard Suite/GetArtboardList"},
      {13, "AI Document Suite/GetPageSize"},
  };
  for (const auto& [version, failing] : cases) {
    ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\n"
                      "pick \"AdjustSize...\"\ndump state.json\n",
                      {"--host-version", std::to_string(version), "--fail-call", failing + "=CANT",
                       "--fail-call", "AI Matching Art Suite/GetMatchingArt=CANT"}),
              0)
        << log;
    Value state = State("state.json");
    const Value& doc = state["documents"][0];
    BJobFile stored;
    ASSERT_TRUE(ReadStoredJob(doc, stored)) << failing;
    EXPECT_EQ(stored.trimWidth(), 200) << failing;
    EXPECT_EQ(stored.bleedH(), 5) << failing;
    EXPECT_TRUE(JobGuides(doc).empty()) << failing;
    // The art list was asked for and refused.
    bool matchRefused = false;
    for (const Value& c : state["calls"].a) {
      matchRefused |=
          c["operation"].s == "AI Matching Art Suite/GetMatchingArt" && c["code"].s == "CANT";
    }
    EXPECT_TRUE(matchRefused) << failing;
    EXPECT_NE(log.find("new details 200,100,210,110,180,80"), std::string::npos) << log;
    EXPECT_EQ(log.find("ILLE"), std::string::npos) << log;
  }
}

// ---- the details request -----------------------------------------------------

TEST_F(DocumentSystem, DetailsRequestWithAndWithoutAStoredJobAndWithoutADocument) {
  Write("job.json", StandardJob("D", R"(, "se": true, "cz": true)"));
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json"));
  ASSERT_EQ(RunHost("pick \"Job Details / Export...\"\n"  // no document
                    "new-document 400 300\n"              // no job
                    "pick \"Job Details / Export...\"\n"
                    "pick \"Job Details / Export...\"\n"
                    "pick \"Show Job List Window\"\nmessages 1 60s\ntick\n"
                    "save stored.doc\ndump state.json\n"
                    "pick \"Job Details / Export...\"\n"
                    "pick \"Job Details / Export...\"\n"
                    "pick \"About Tessaline...\"\n"),
            0)
      << log;
  // The desk takes one connection after the other: once the About request
  // sent last is logged, every details request is in.
  ASSERT_EQ(Requests("about", 1).size(), 1u) << log;
  std::vector<Value> details = Requests("details");
  ASSERT_EQ(details.size(), 5u) << log;

  // No document: kind Details (no "x"), a job with its defaults.
  EXPECT_EQ(details[0].o.count("x"), 0u);
  BJobFile none;
  ReadRequestJob(details[0], kJobDetails, none);
  EXPECT_EQ(none.lc(), 0);
  EXPECT_EQ(none.trimWidth(), 0);
  EXPECT_EQ(none.documentName(), "");

  // A document without a job: the page size, lc 1, the document's path, and
  // a new job identifier each time.
  BJobFile a, b;
  ReadRequestJob(details[1], kJobDetails, a);
  ReadRequestJob(details[2], kJobDetails, b);
  EXPECT_TRUE(details[1]["x"].b);
  EXPECT_EQ(a.lc(), 1);
  EXPECT_EQ(a.trimWidth(), 400);
  EXPECT_EQ(a.trimDepth(), 300);
  EXPECT_EQ(a.documentName(), "Untitled-1");
  EXPECT_FALSE(a.jobId().empty());
  EXPECT_NE(a.jobId(), b.jobId());

  // The document made for the job: the stored job's groups and trim size,
  // its identifier each time, the saved document's path, se and cz false
  // although the stored job has both true.
  BJobFile storedJob;
  ASSERT_TRUE(ReadStoredJob(State("state.json")["documents"][1], storedJob));
  EXPECT_TRUE(storedJob.se());
  EXPECT_TRUE(storedJob.cz());
  BJobFile c, d;
  ReadRequestJob(details[3], kJobDetails, c);
  ReadRequestJob(details[4], kJobDetails, d);
  EXPECT_EQ(c.jobId(), "D");
  EXPECT_EQ(d.jobId(), "D");
  EXPECT_EQ(c.lc(), 1);
  EXPECT_EQ(c.trimWidth(), 200);
  EXPECT_EQ(c.trimDepth(), 100);
  EXPECT_EQ(c.documentName(), tstest::SystemPath(dir.path() / "stored.doc"));
  EXPECT_FALSE(c.se());
  EXPECT_FALSE(c.cz());
  ASSERT_EQ(c.groups().Count(), 1u);
  EXPECT_NE(log.find("details request 200,100,210,110,180,80"), std::string::npos) << log;
}

// ---- PDF export ----------------------------------------------------------------

// The whole parameter block, in order: key, kind, value, enumerated name.
struct Param {
  const char* key;
  const char* kind;
  const char* value;
  const char* name = "";
};
const Param kPdfParams[] = {
    {"optn", "integer", "0"},
    {"opnm", "string", "Custom"},
    {"comp", "enumerated", "20", "Compatibility"},
    {"rdtr", "boolean", "true"},
    {"thum", "boolean", "false"},
    {"fwev", "boolean", "true"},
    {"aclr", "boolean", "false"},
    {"cknd", "enumerated", "23", "Color Compression Kind"},
    {"ctil", "integer", "128"},
    {"crsl", "enumerated", "4", "Color Resample Kind"},
    {"cres", "integer", "300"},
    {"crab", "integer", "450"},
    {"gknd", "enumerated", "23", "Gray Compression Kind"},
    {"gtil", "integer", "128"},
    {"grsl", "enumerated", "4", "Gray Resample Kind"},
    {"gres", "integer", "300"},
    {"grab", "integer", "450"},
    {"mknd", "enumerated", "3", "Mono Compression Kind"},
    {"mrsl", "enumerated", "4", "Mono Resample Kind"},
    {"mres", "integer", "1200"},
    {"mrab", "integer", "1800"},
    {"cart", "boolean", "true"},
    {"ptrm", "boolean", "false"},
    {"pclb", "boolean", "false"},
    {"ppgi", "boolean", "false"},
    {"preg", "boolean", "false"},
    {"pmtp", "enumerated", "1", "Printer Mark Type"},
    {"ptmw", "enumerated", "1", "Trim Mark Weight"},
    {"post", "real", "6"},
    {"btop", "real", "0"},
    {"bbtm", "real", "0"},
    {"blft", "real", "0"},
    {"brht", "integer", "0"},
    {"rato", "integer", "100"},
    {"pvop", "enumerated", "1", "Overprints"},
    {"flsy", "enumerated", "3", "Flattener Preset"},
    {"flsn", "string", "[Medium Resolution]"},
    {"fmax", "real", "300"},
    {"fmin", "real", "150"},
    {"fvba", "integer", "75"},
    {"fccr", "boolean", "true"},
    {"fosk", "boolean", "true"},
    {"fotx", "boolean", "true"},
    {"fprs", "real", "800"},
    {"vpdf", "boolean", "false"},
    {"usrq", "boolean", "false"},
    {"usps", "string", ""},
    {"pmpr", "enumerated", "3", "Printing Allowed"},
    {"pmch", "enumerated", "5", "Changes Allowed"},
    {"ebcp", "boolean", "true"},
    {"ebac", "boolean", "true"},
    {"ebca", "boolean", "true"},
    {"ebpt", "boolean", "false"},
    {"name", "string", "(export path)"},
    {"frmt", "string", "PDF File Format"},
    {"extn", "string", "pdf"},
    {"bdoc", "boolean", "false"},
    {"blnk", "integer", "1"},
    {"sall", "boolean", "true"},
    {"sran", "string", ""},
    {"smab", "boolean", "true"},
};

std::string ValueText(const Value& v) {
  switch (v.kind) {
    case Value::kBool:
      return v.b ? "true" : "false";
    case Value::kNumber: {
      std::ostringstream s;
      s << v.n;
      return s.str();
    }
    default:
      return v.s;
  }
}

const Value* SaveAction(const Value& state) {
  for (const Value& a : state["actions"].a) {
    if (a["name"].s == "adobe_saveACopyAs") return &a;
  }
  return nullptr;
}

class ExportVersions : public DocumentSystem, public ::testing::WithParamInterface<int> {};

TEST_P(ExportVersions, ExportWritesThePdfTheReportAndSendsTheJobBack) {
  const int version = GetParam();
  const std::string base = (dir.path() / "out" / "ad").string();
  fs::create_directories(At("out"));
  Write("job.json", StandardJob("E", R"(, "fs": ")" + JobPath(base) + R"(", "pi": ")" +
                                         JobPath(base) + R"(.report")"));
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json --on details=59655:job.json"));
  ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\n"
                    "pick \"Job Details / Export...\"\nmessages 2 60s\ntick\ndump state.json\n",
                    {"--host-version", std::to_string(version)}),
            0)
      << log;

  // The parameter block, whole and in order; five more from version 14 on.
  Value state = State("state.json");
  const Value* save = SaveAction(state);
  ASSERT_NE(save, nullptr) << log;
  EXPECT_EQ((*save)["dialogMode"].Int(), 3);
  const Value& params = (*save)["params"];
  const std::size_t want = version > 13 ? 61 : 56;
  ASSERT_EQ(params.size(), want);
  for (std::size_t i = 0; i < want; ++i) {
    const Param& p = kPdfParams[i];
    const Value& got = params[i];
    EXPECT_EQ(got["key"].s, p.key) << i;
    EXPECT_EQ(got["kind"].s, p.kind) << p.key;
    EXPECT_EQ(ValueText(got["value"]),
              std::string(p.key) == "name" ? tstest::SystemPath(base + ".pdf") : p.value)
        << p.key;
    if (*p.name) {
      EXPECT_EQ(got["name"].s, p.name) << p.key;
    }
  }
  EXPECT_EQ(state["outstanding"]["paramBlocks"].Int(), 0);

  // The PDF: at the job's path, the bleed box as its page, version 1.4.
  const std::string info = Shell("pdfinfo -box " + Quote(base + ".pdf"));
  EXPECT_NE(info.find("Page size:       210 x 110 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("PDF version:     1.4"), std::string::npos) << info;
  EXPECT_NE(
      Shell("qpdf --check " + Quote(base + ".pdf")).find("No syntax or stream encoding errors"),
      std::string::npos);

  // The page-item report reads back: its record starts with page -2.
  {
    std::istringstream in(tstest::ReadFile(base + ".report"), std::ios::binary);
    tsu::UKeyInStream report(in);
    report.begin_record(0x000A);
    std::int32_t page = 0;
    report.select_key(0x0078);
    EXPECT_TRUE(report.read(page));
    EXPECT_EQ(page, -2);
  }

  // The "exported" request carries the job's new destinations; the stored
  // job has them marked exported.
  std::vector<Value> exported = Requests("exported", 1);
  ASSERT_EQ(exported.size(), 1u);
  BJobFile reply;
  ReadRequestJob(exported[0], BJobFile::kExportReplyFlags, reply);
  EXPECT_EQ(reply.jobId(), "E");
  ASSERT_EQ(reply.groups().Count(), 1u);
  // Each destination goes out as it stood before this export, not yet
  // marked exported.
  ASSERT_EQ(reply.groups().at(0).Count(), 1u);
  EXPECT_EQ(reply.groups().at(0).at(0).Identifier(), "E-1");
  EXPECT_FALSE(reply.groups().at(0).at(0).Exported());
  BJobFile stored;
  ASSERT_TRUE(ReadStoredJob(state["documents"][0], stored));
  ASSERT_EQ(stored.groups().Count(), 1u);
  ASSERT_EQ(stored.groups().at(0).Count(), 1u);
  for (const BDestination* d : stored.groups().at(0)) EXPECT_TRUE(d->Exported());
  // The stored entry, key by key: the document name ("DN") is written with
  // every job but read back only from the desktop application's jobs; the
  // output paths are not written into a document at all.
  {
    std::vector<std::uint8_t> bytes;
    for (const Value& e : state["documents"][0]["dictionary"].a) {
      if (e["key"].s == "Tessaline5SLUGData") bytes = tsu::Base64Decode(e["base64"].s);
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    tsu::UKeyInStream entry(in);
    entry.begin_record(tsu::Key("JJ"));
    std::vector<std::uint16_t> keys = entry.keys();
    auto has = [&](std::uint16_t key) {
      return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    EXPECT_TRUE(has(tsu::Key("DN")));
    EXPECT_TRUE(has(tsu::Key("SS")));
    for (std::uint16_t path : {tsu::Key("FS"), tsu::Key("PI"), tsu::Key("TF"), tsu::Key("PD")})
      EXPECT_FALSE(has(path)) << std::hex << path;
  }
  EXPECT_NE(log.find("jobs file requires pdf version 1.4"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Versions, ExportVersions, ::testing::Values(13, 15),
                         [](const auto& info) { return "Host" + std::to_string(info.param); });

// The PDF version comes from the job's ticket (its check profiles), also
// when a destination sets one of the checks whose ticket-level setting
// yields to the destinations' and that sorts before the version check.
TEST_F(DocumentSystem, ATicketDemandingPdf16ExportsPdf16) {
  const std::string base = (dir.path() / "t16").string();
  Write("job.json", R"({"jobId": "T", "fs": ")" + JobPath(base) +
                        R"(", "groups": [{"selected": true,
    "destinations": [)" +
                        Destination("T-1", 200, 100, 5, 10) + R"(]}],
    "definitions": {"InkWeightTAC": {"type": "limitsHigh"},
                    "PDFVersionTooHigh": {"type": "limitsHigh"}},
    "checkSettings": {
      "qcs": {"checks": {"InkWeightTAC": {"sev": "warn", "warn": 320},
                         "PDFVersionTooHigh": {"sev": "fault", "fault": 1.6}}},
      "destinations": [{"identifier": "T-1",
                        "qcs": {"checks": {"InkWeightTAC": {"sev": "fault", "fault": 300}}}}]}})");
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json --on details=59655:job.json"));
  ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\n"
                    "pick \"Job Details / Export...\"\nmessages 2 60s\ntick\n"),
            0)
      << log;
  const std::string info = Shell("pdfinfo " + Quote(base + ".pdf"));
  EXPECT_NE(info.find("PDF version:     1.6"), std::string::npos) << info << log;
  EXPECT_NE(log.find("jobs file requires pdf version 1.6"), std::string::npos) << log;
}

TEST_F(DocumentSystem, AFailingSaveWritesNoReportAndSendsNothing) {
  const std::string base = (dir.path() / "ad").string();
  Write("job.json", StandardJob("F", R"(, "fs": ")" + JobPath(base) + R"(", "pi": ")" +
                                         JobPath(base) + R"(.report")"));
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json --on details=59655:job.json"));
  ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\n"
                    "pick \"Job Details / Export...\"\nmessages 2 60s\ntick\ndump state.json\n"
                    "pick \"About Tessaline...\"\n",
                    {"--fail-action", "adobe_saveACopyAs=FILE"}),
            0)
      << log;
  EXPECT_FALSE(fs::exists(base + ".pdf"));
  EXPECT_FALSE(fs::exists(base + ".report"));
  // The desk takes one connection after the other: once it has logged the
  // About request sent after the export, an "exported" request would be in.
  ASSERT_EQ(Requests("about", 1).size(), 1u);
  EXPECT_TRUE(Requests("exported").empty());
  EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
  EXPECT_NE(log.find("PDF export to " + tstest::SystemPath(base + ".pdf") + " failed"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ExportCurrentDocAsPDF:"), std::string::npos);
  EXPECT_NE(log.find("ILLE " + std::to_string(0x46494C45)), std::string::npos) << log;

  // The document keeps the job it was given, nothing marked exported.
  BJobFile stored;
  ASSERT_TRUE(ReadStoredJob(State("state.json")["documents"][0], stored));
  EXPECT_EQ(stored.jobId(), "F");
  ASSERT_EQ(stored.groups().Count(), 1u);
  ASSERT_EQ(stored.groups().at(0).Count(), 1u);
  for (const BDestination* d : stored.groups().at(0)) EXPECT_FALSE(d->Exported());
}

TEST_F(DocumentSystem, TwoGroupsExportTheFirstAndSelectTheSecond) {
  const std::string base = (dir.path() / "two").string();
  Write("job.json", R"({"jobId": "G", "fs": ")" + JobPath(base) + R"(", "groups": [
      {"selected": true, "destinations": [)" +
                        Destination("G1a", 200, 100, 5, 0) + ", " +
                        Destination("G1b", 200, 100, 5, 0) + R"(]},
      {"selected": false, "destinations": [)" +
                        Destination("G2", 300, 150, 0, 0) + "]}]}");
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:job.json --on details=59655:job.json"));
  ASSERT_EQ(RunHost("pick \"Show Job List Window\"\nmessages 1 60s\ntick\n"
                    "pick \"Job Details / Export...\"\nmessages 2 60s\ntick\ndump state.json\n"),
            0)
      << log;
  // Without PDF checks the version falls back to 1.3.
  EXPECT_NE(log.find("couldn't map PDF VER 0"), std::string::npos) << log;
  const Value state = State("state.json");
  const Value* save = SaveAction(state);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ((*save)["params"][2]["value"].Int(), 19);

  std::vector<Value> exported = Requests("exported", 1);
  ASSERT_EQ(exported.size(), 1u) << log;
  BJobFile reply;
  ReadRequestJob(exported[0], BJobFile::kExportReplyFlags, reply);
  ASSERT_EQ(reply.groups().Count(), 1u);
  std::vector<std::string> ids;
  for (const BDestination* d : reply.groups().at(0)) ids.push_back(d->Identifier().c_str());
  EXPECT_EQ(ids, (std::vector<std::string>{"G1a", "G1b"}));

  BJobFile stored;
  ASSERT_TRUE(ReadStoredJob(state["documents"][0], stored));
  ASSERT_EQ(stored.groups().Count(), 2u);
  EXPECT_EQ(stored.groups().SelectedGroup(), &stored.groups().at(1));
}

}  // namespace
