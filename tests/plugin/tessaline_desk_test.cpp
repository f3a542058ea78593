// System tests of the desktop link: tessaline-host runs the plug-in,
// tessaline-desk serves the pipe and answers through the reply window. Each
// test has its own runtime and configuration folder and its own user name,
// and stops every process it started.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/MiniJson.h"
#include "support/TestSupport.h"
#include "utils/Geometry2D.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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
    for (const fs::path& f : pidFiles) StopProcess(f);
  }
  std::string Env() const {
    return "env -u USERNAME LC_ALL=C XDG_RUNTIME_DIR=" + Quote(dir.path().string()) +
           " XDG_CONFIG_HOME=" + Quote((dir.path() / "config").string()) + " USER=" + Quote(user);
  }
  // Starts `tessaline-desk serve` with `options` and waits until it serves.
  void StartDesk(const std::string& options) {
    fs::path pid = dir.path() / "desk.pid";
    pidFiles.push_back(pid);
    std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Env() + " " +
                      Quote((tstest::BinDir() / "tessaline-desk").string()) +
                      " serve --log requests.log --pid-file desk.pid " + options +
                      " </dev/null >/dev/null 2>desk.err &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(WaitForFile(pid)) << tstest::ReadFile(dir.path() / "desk.err");
  }
  static bool WaitForFile(const fs::path& f, std::chrono::seconds limit = 30s) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (fs::exists(f) && !tstest::ReadFile(f).empty()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  static void StopProcess(const fs::path& pidFile) {
    if (!fs::exists(pidFile)) return;
    pid_t pid = std::stoi(tstest::ReadFile(pidFile));
    if (pid <= 1) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
    ::kill(pid, SIGKILL);
  }
  struct HostRun {
    int status = -1;
    std::string err;
    std::chrono::milliseconds took{0};
  };
  HostRun RunHost(const std::string& script, const std::string& options = "") {
    tstest::WriteFile(dir.path() / "script.txt", script);
    std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Env() + " " +
                      Quote((tstest::BinDir() / "tessaline-host").string()) + " " + options +
                      " --script script.txt " +
                      Quote((tstest::BinDir() / "TSIllustrator.so").string()) +
                      " >host.out 2>host.err; echo $? >host.status";
    Clock::time_point start = Clock::now();
    std::system(cmd.c_str());
    HostRun run;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    run.status = std::stoi(tstest::ReadFile(dir.path() / "host.status"));
    run.err = tstest::ReadFile(dir.path() / "host.err");
    return run;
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
  std::vector<fs::path> pidFiles;
};

TEST_F(DeskSystem, RequestsArriveAfterAPingAndJobsReachTheHandlerAtTheNextTick) {
  ASSERT_NO_FATAL_FAILURE(WriteJob("a.txt", "JOB-A"));
  ASSERT_NO_FATAL_FAILURE(WriteJob("b.txt", "JOB-B"));
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on joblist=23293:a.txt --on joblist=23293:b.txt"));
  HostRun run = RunHost(
      "pick \"About Tessaline...\"\npick \"Show Job List Window\"\nmessages 2 60s\n"
      "dump before.json\ntick\npick \"Job Details / Export...\"\ndump after.json\n"
      "pick \"About Tessaline...\"\n",
      "--window-base 0xFFFFFF00");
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
  EXPECT_EQ(hwnd[0], '-');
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

TEST_F(DeskSystem, BringToFrontRestoresOrRaisesTheMainWindowAndReloadMakesANewWindow) {
  ASSERT_NO_FATAL_FAILURE(StartDesk("--on about=42609:-"));
  HostRun run = RunHost(
      "window minimise\nwindow background\npick \"About Tessaline...\"\nmessages 1 60s\n"
      "dump s1.json\npick \"About Tessaline...\"\nmessages 2 60s\ndump s2.json\n"
      "unload\ndump s3.json\nreload\ndump s4.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  minijson::Value s1 = State("s1.json"), s2 = State("s2.json");
  EXPECT_EQ(s1["window"]["state"].s, "restored");  // restored, not raised
  EXPECT_FALSE(s1["window"]["foreground"].b);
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
  fs::path program = dir.path() / "Tessaline6";
  fs::copy_file(tstest::BinDir() / "tessaline-desk", program);
  fs::path pid = dir.path() / "launched.pid";
  pidFiles.push_back(pid);
  std::string cmd = "cd " + Quote(dir.path().string()) + " && " + Env() + " " +
                    Quote(program.string()) +
                    " register --log requests.log --pid-file launched.pid";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  HostRun run = RunHost(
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
  const std::string plain = user;
  user = "../../" + plain + "/..";
  ASSERT_NO_FATAL_FAILURE(StartDesk(""));
  HostRun run = RunHost("pick \"Show Job List Window\"\npick \"About Tessaline...\"\n");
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
