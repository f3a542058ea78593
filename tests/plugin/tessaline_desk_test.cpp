// System tests of the desktop link: tessaline-host runs the plug-in,
// tessaline-desk serves the pipe and answers through the reply window. Each
// test has its own runtime and configuration folder and its own user name,
// and stops every process it started. With TESSALINE_WINDOWS_BIN set they
// drive the Windows programs under Wine (support/Programs.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/MiniJson.h"
#include "support/Programs.h"
#include "support/TestSupport.h"
#include "utils/Geometry2D.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DeskSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    user = "desk" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    desk.reset();
    for (const fs::path& f : launchedPidFiles) tstest::StopByPidFile(f);
  }
  // The test's own runtime folder, configuration folder and user name.
  void Environment(tstest::Program& p) const { p.PrivateUser(dir.path(), user); }
  // Starts `tessaline-desk serve` with `options` and waits until it serves.
  void StartDesk(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"serve", "--log", "requests.log", "--pid-file", "desk.pid"};
    args.insert(args.end(), options.begin(), options.end());
    desk = std::make_unique<tstest::Program>(tstest::ProgramFile("tessaline-desk"), args);
    Environment(*desk);
    desk->Output("/dev/null", dir.path() / "desk.err");
    std::string error;
    ASSERT_TRUE(desk->Start(error)) << error;
    ASSERT_TRUE(WaitForFile(dir.path() / "desk.pid")) << tstest::ReadFile(dir.path() / "desk.err");
  }
  static bool WaitForFile(const fs::path& f, std::chrono::seconds limit = 30s) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (fs::exists(f) && !tstest::ReadFile(f).empty()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  tstest::ProgramRun RunHost(const std::string& script,
                             const std::vector<std::string>& options = {}) {
    tstest::WriteFile(dir.path() / "script.txt", script);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--script", "script.txt", tstest::SystemPath(tstest::PluginModule())});
    tstest::Program host(tstest::ProgramFile("tessaline-host"), args);
    Environment(host);
    return tstest::RunProgram(host, dir.path());
  }
  // The requests the desk has logged so far; a line still being written (no
  // line end yet) does not count.
  std::vector<std::string> Requests() const {
    std::string text = tstest::ReadFile(dir.path() / "requests.log");
    std::size_t end = text.rfind('\n');
    return Lines(text.substr(0, end == std::string::npos ? 0 : end + 1));
  }
  // The desk serves one connection after the other, so once it has logged
  // the About request a script sends last, every request sent before it is
  // in too. Waits (up to 30 s) for `abouts` About requests; the requests
  // logged by then.
  std::vector<std::string> RequestsThroughAbout(int abouts) const {
    auto seen = [&] {
      int n = 0;
      for (const std::string& r : Requests()) n += r.find(R"("what":"about")") != std::string::npos;
      return n;
    };
    for (int i = 0; i < 1500 && seen() < abouts; ++i) std::this_thread::sleep_for(20ms);
    return Requests();
  }
  minijson::Value State(const std::string& name) const {
    return minijson::Parse(tstest::ReadFile(dir.path() / name));
  }
  // The bundled sample job under another job id.
  void WriteJob(const std::string& name, const std::string& id) {
    std::string job = tstest::ReadFile(tstest::SourceDir() / "examples/sample-job.json");
    const std::string sampleId = "5F2C1A90-7B3E-4D21-9C55-0A1B2C3D4E5F";
    std::size_t at = job.find(sampleId);
    ASSERT_NE(at, std::string::npos);
    job.replace(at, sampleId.size(), id);
    tstest::WriteFile(dir.path() / name, job);
  }

  tstest::TempDir dir;
  std::string user;
  std::unique_ptr<tstest::Program> desk;
  std::vector<fs::path> launchedPidFiles;  // processes the plug-in started
};

TEST_F(DeskSystem, RequestsArriveAfterAPingAndJobsReachTheHandlerAtTheNextTick) {
  ASSERT_NO_FATAL_FAILURE(WriteJob("a.txt", "JOB-A"));
  ASSERT_NO_FATAL_FAILURE(WriteJob("b.txt", "JOB-B"));
  ASSERT_NO_FATAL_FAILURE(
      StartDesk({"--on", "joblist=23293:a.txt", "--on", "joblist=23293:b.txt"}));
  tstest::ProgramRun run = RunHost(
      "pick \"About Tessaline...\"\npick \"Show Job List Window\"\nmessages 2 60s\n"
      "dump before.json\ntick\npick \"Job Details / Export...\"\ndump after.json\n"
      "pick \"About Tessaline...\"\n",
      {"--window-base", "0xFFFFFF00"});
  ASSERT_EQ(run.status, 0) << run.err;
  minijson::Value state = State("before.json");
  std::string hwnd;
  for (const auto& w : state["windows"].a) {
    if (w["class"].s == "TSIllWndProc") {
      hwnd =
          std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(w["handle"].Int())));
    }
  }
  ASSERT_FALSE(hwnd.empty());
  // Windows picks the handles itself (small ones under Wine): there the
  // window base moves nothing.
  if (!tstest::UnderWine()) {
    EXPECT_EQ(hwnd[0], '-');
  }
  const std::string who = R"({"hwnd":")" + hwnd + R"(","sender":"IllustratorCS",)";
  std::vector<std::string> r = RequestsThroughAbout(2);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0], R"({"what":"ping"})");
  EXPECT_EQ(r[1], who + R"("what":"about"})");
  EXPECT_EQ(r[2], R"({"what":"ping"})");
  EXPECT_EQ(r[3], who + R"("what":"joblist"})");
  EXPECT_EQ(r[4], R"({"what":"ping"})");
  // The handled job made the current document, so the details request
  // carries "x" and the document's job.
  const std::string head = who + R"("v":")", tail = R"(","what":"details","x":true})";
  ASSERT_TRUE(r[5].starts_with(head) && r[5].ends_with(tail)) << r[5];
  std::vector<std::uint8_t> job =
      tsu::Base64Decode(r[5].substr(head.size(), r[5].size() - head.size() - tail.size()));
  std::string jobText(job.begin(), job.end());
  // Both payloads came before the tick: only the second was handled.
  EXPECT_NE(jobText.find("JOB-B"), std::string::npos);
  EXPECT_EQ(jobText.find("JOB-A"), std::string::npos);
  EXPECT_EQ(Count(run.err, "new details "), 1) << run.err;
  EXPECT_EQ(state["windowMessages"].Int(), 2);
  EXPECT_EQ(r[7], who + R"("what":"about"})");
}

// A handle whose low 32 bits are above the signed range travels as a
// negative "hwnd"; the desk takes the text back either way to the same
// window. No real window has such a handle under Wine (its handles are
// small), so a made-up one shows the send reaching the system with it and
// failing there, not the text being refused.
TEST_F(DeskSystem, HandlesAboveTheSignedRangeReachTheSystemEitherWay) {
  std::string reason;
  for (const std::string hwnd : {"-16", "4294967280"}) {
    tstest::Program send(tstest::ProgramFile("tessaline-desk"),
                         {"send", "--hwnd", hwnd, "--code", "42609", "--limit", "2000", "-"});
    Environment(send);
    tstest::ProgramRun run = tstest::RunProgram(send, dir.path());
    EXPECT_EQ(run.status, 1) << hwnd << run.err;
    const std::string head = "the window " + hwnd + " did not take the message: ";
    const std::size_t at = run.err.find(head);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string why = run.err.substr(at + head.size());
    if (!reason.empty()) {
      EXPECT_EQ(why, reason);
    }
    reason = why;
  }
}

TEST_F(DeskSystem, BringToFrontRestoresOrRaisesTheMainWindowAndReloadMakesANewWindow) {
  ASSERT_NO_FATAL_FAILURE(StartDesk({"--on", "about=42609:-"}));
  tstest::ProgramRun run = RunHost(
      "window minimise\nwindow background\npick \"About Tessaline...\"\nmessages 1 60s\n"
      "dump s1.json\npick \"About Tessaline...\"\nmessages 2 60s\ndump s2.json\n"
      "unload\ndump s3.json\nreload\ndump s4.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  minijson::Value s1 = State("s1.json"), s2 = State("s2.json");
  EXPECT_EQ(s1["window"]["state"].s, "restored");  // restored, not raised
  // On Windows restoring a minimised window activates it as well.
  if (!tstest::UnderWine()) {
    EXPECT_FALSE(s1["window"]["foreground"].b);
  }
  EXPECT_EQ(s2["window"]["state"].s, "restored");
  EXPECT_TRUE(s2["window"]["foreground"].b);
  auto replyWindow = [](const minijson::Value& s) {
    long long handle = 0;
    for (const auto& w : s["windows"].a) {
      if (w["class"].s == "TSIllWndProc") handle = w["handle"].Int();
    }
    return handle;
  };
  long long before = replyWindow(s2);
  EXPECT_NE(before, 0);
  EXPECT_EQ(replyWindow(State("s3.json")), 0);
  EXPECT_NE(replyWindow(State("s4.json")), 0);
  EXPECT_NE(replyWindow(State("s4.json")), before);
}

TEST_F(DeskSystem, RegisteredDesktopApplicationIsStartedOnceAndGetsTheRequest) {
  // A copy of its own, so that the process check sees no other test's desk.
  fs::path program = dir.path() / (tstest::UnderWine() ? "Tessaline6.exe" : "Tessaline6");
  fs::copy_file(tstest::ProgramFile("tessaline-desk"), program);
  fs::path pid = dir.path() / "launched.pid";
  launchedPidFiles.push_back(pid);
  // Under Wine the registration lands in the prefix every later test
  // shares: it is taken back however this test ends.
  struct Unregister {
    ~Unregister() { tstest::ForgetDeskRegistration(); }
  } unregister;
  tstest::Program registration(program,
                               {"register", "--log", "requests.log", "--pid-file", "launched.pid"});
  Environment(registration);
  tstest::ProgramRun registered = tstest::RunProgram(registration, dir.path());
  ASSERT_EQ(registered.status, 0) << registered.err;
  tstest::ProgramRun run = RunHost(
      "pick \"Show Job List Window\"\npick \"Show Job List Window\"\npick \"About "
      "Tessaline...\"\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(WaitForFile(pid));
  // The first ping was lost; the started application got everything after
  // the 3-second wait, and the second command found it running.
  // The bound only guards against a hang: the one launch shows in the
  // requests below (one lost ping, then a single started desk answering).
  EXPECT_GE(run.took, 3000ms);
  EXPECT_LT(run.took, 15000ms);
  std::vector<std::string> r = RequestsThroughAbout(1);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NE(r[0].find("\"what\":\"joblist\""), std::string::npos);
  EXPECT_EQ(r[1], R"({"what":"ping"})");
  EXPECT_NE(r[2].find("\"what\":\"joblist\""), std::string::npos);
  EXPECT_EQ(r[3], R"({"what":"ping"})");
  EXPECT_NE(r[4].find("\"what\":\"about\""), std::string::npos);
}

TEST_F(DeskSystem, UserNameWithSlashesAndDotsKeepsThePipeInsideThePrivateFolder) {
  if (tstest::UnderWine())
    GTEST_SKIP() << "the pipe is the system's named pipe on Windows, not a file of a folder";
  const std::string plain = user;
  user = "../../" + plain + "/..";
  ASSERT_NO_FATAL_FAILURE(StartDesk({}));
  tstest::ProgramRun run = RunHost("pick \"Show Job List Window\"\npick \"About Tessaline...\"\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> r = RequestsThroughAbout(1);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NE(r[1].find("\"what\":\"joblist\""), std::string::npos) << r[1];
  // The desk's pipe is a socket in the private folder, and so is
  // everything else the two made.
  bool pipeSeen = false;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_socket()) continue;
    EXPECT_EQ(e.path().parent_path(), dir.path() / "tessaline") << e.path();
    pipeSeen |= e.path().filename().string().starts_with("pipe.");
  }
  EXPECT_TRUE(pipeSeen);
  // Taken as a path, the name would climb two folders up from the private
  // folder, out of the runtime folder.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / plain));
}

}  // namespace
