// The command-line conventions tessaline-host and tessaline-desk share with
// tessaline: help and version on stdout, the usage once after a usage error,
// bad numbers and unreadable files named with the reason, output that cannot
// be written as an error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tstest::Count;
using tstest::ProgramRun;
using tstest::ProjectVersion;
using tstest::RunTool;
using tstest::Words;

// The plug-in module's path in the form SystemPath gives for the program under test;
// tessaline-host gets it as its last argument in every run here that does more than print help or
// version.
std::string Module() { return tstest::SystemPath(tstest::PluginModule()); }

// The environment of a program with its own runtime folder and user name.
std::map<std::string, std::optional<std::string>> OwnUser(const tstest::TempDir& dir) {
  // Pointing the runtime folder at the test's own temporary folder keeps the host and desk runs of
  // one test in the same place, and LC_ALL=C keeps system reasons such as "No space left on
  // device" in the English the expectations compare against.
  return {{"XDG_RUNTIME_DIR", dir.path().string()}, {"USER", "cli"}, {"LC_ALL", "C"}};
}

TEST(ProgramsCli, HelpAndVersionGoToStdoutWithStatus0) {
  tstest::TempDir dir;
  // tessaline is included so that all three programs are held to the same convention.
  for (const char* name : {"tessaline-host", "tessaline-desk", "tessaline"}) {
    for (const char* option : {"--help", "-h"}) {
      // No module argument is passed, so help must not need one.
      ProgramRun r = RunTool(name, {option}, dir.path());
      EXPECT_EQ(r.status, 0) << name << option;
      // Only the word "usage" is required here; each program's exact help text is not pinned.
      EXPECT_NE(r.out.find("usage"), std::string::npos) << name << option;
      EXPECT_EQ(r.err, "") << name << option;
    }
    ProgramRun v = RunTool(name, {"--version"}, dir.path());
    EXPECT_EQ(v.status, 0) << name;
    // The version line must match exactly: the program name, one space, the project version and a
    // single newline.
    EXPECT_EQ(v.out, std::string(name) + " " + ProjectVersion() + "\n");
  }
}

// A usage error: status 2, the message naming the bad value, the usage once.
TEST(ProgramsCli, UsageErrorsNameTheValueAndShowTheUsageOnce) {
  tstest::TempDir dir;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string names;
    std::string usage;
  };
  const Case cases[] = {
      {"tessaline-host", {"--host-version", "x", Module()}, "\"x\"", "usage: tessaline-host"},
      {"tessaline-host", {"--window-base", "-5", Module()}, "\"-5\"", "usage: tessaline-host"},
      {"tessaline-host", {"--bogus", Module()}, "\"--bogus\"", "usage: tessaline-host"},
      {"tessaline-desk", Words("send --hwnd abc --code 1 -"), "\"abc\"", "tessaline-desk send"},
      {"tessaline-desk", Words("send --hwnd 5 --code -1 -"), "\"-1\"", "tessaline-desk send"},
      {"tessaline-desk", Words("serve --limit soon"), "\"soon\"", "tessaline-desk send"},
  };
  for (const Case& c : cases) {
    // The trace shows the program and its first two arguments, for example "tessaline-host
    // --window-base -5", so a failing case can be told apart.
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + " " + c.args[1]);
    ProgramRun r = RunTool(c.program, c.args, dir.path(), "", OwnUser(dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The bad value must appear in its quotes, so for the second case stderr must contain "-5"
    // with the quote marks around it.
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    // The count must be exactly 1: the usage is neither left out nor repeated. For the serve case
    // the expected text is the send line, so the desk prints its whole usage whatever its
    // subcommand.
    EXPECT_EQ(Count(r.err, c.usage), 1u) << r.err;
  }
}

TEST(ProgramsCli, FilesThatCannotBeReadAreNamedWithTheReasonBeforeAnythingStarts) {
  tstest::TempDir dir;
  const std::string script = tstest::SystemPath("/no/such.txt");
  ProgramRun host = RunTool("tessaline-host", {"--script", script, Module()}, dir.path());
  // The whole of stderr is compared, so the missing script must be reported before the host writes
  // anything else.
  EXPECT_EQ(host.status, 2);
  EXPECT_EQ(host.err,
            "tessaline-host: cannot open " + script + ": " + tstest::NoSuchFile(true) + "\n");

  // The desk loads its job files before it serves: a missing one stops it.
  const std::string job = tstest::SystemPath("/no/such.json");
  ProgramRun desk = RunTool("tessaline-desk", {"serve", "--on", "joblist=23293:" + job}, dir.path(),
                            "", OwnUser(dir));
  // The desk fails with status 1, not the usage status 2, and only its last stderr line is
  // compared, so earlier lines may come first.
  EXPECT_EQ(desk.status, 1);
  EXPECT_EQ(tstest::LastLine(desk.err),
            "tessaline-desk: cannot open " + job + ": " + tstest::NoSuchFile(true));
}

TEST(ProgramsCli, OutputThatCannotBeWrittenIsAnError) {
  if (tstest::UnderWine()) GTEST_SKIP() << "/dev/full is a Linux device";
  tstest::TempDir dir;
  // With stdout sent to /dev/full, every write to it fails with ENOSPC, and stderr goes to a file
  // so the reason can still be read. The outcome's stdout is left empty.
  auto runToFull = [&](const char* name, const std::vector<std::string>& args) {
    tstest::Program program(tstest::ProgramFile(name), args);
    program.In(dir.path()).Output("/dev/full", dir.path() / "err.txt");
    for (const auto& [variable, value] : OwnUser(dir)) program.Env(variable, value);
    std::string error;
    EXPECT_TRUE(program.Start(error)) << error;
    return tstest::Outcome{program.Wait(1min), "", tstest::ReadFile(dir.path() / "err.txt")};
  };
  tstest::Outcome dump = runToFull("tessaline-host", {"-c", "dump -", Module()});
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find("cannot write standard output: No space left on device"),
            std::string::npos)
      << dump.err;
  // Help, which otherwise ends with status 0, must also end with 1 when its text cannot be
  // written.
  tstest::Outcome help = runToFull("tessaline-desk", {"--help"});
  EXPECT_EQ(help.status, 1);
  EXPECT_NE(help.err.find("cannot write standard output"), std::string::npos) << help.err;

  // The desk's log: the first request it cannot record ends the service.
  tstest::Program desk(tstest::ProgramFile("tessaline-desk"),
                       {"serve", "--log", "/dev/full", "--pid-file", "desk.pid"});
  // Here stdout is discarded without failing, so the only write that can fail is the log set to
  // /dev/full.
  desk.In(dir.path()).Output("/dev/null", dir.path() / "desk.err");
  for (const auto& [variable, value] : OwnUser(dir)) desk.Env(variable, value);
  std::string error;
  ASSERT_TRUE(desk.Start(error)) << error;
  // The loop polls for the pid file for at most 1500 × 20 ms = 30 s, so the request below is sent
  // only once the desk has written its pid file.
  for (int i = 0; i < 1500 && tstest::ReadFile(dir.path() / "desk.pid").empty(); ++i)
    std::this_thread::sleep_for(20ms);
  // The desk's exit below depends on this host run reaching it. The host's own outcome is not
  // checked.
  RunTool("tessaline-host", {"-c", "pick \"Show Job List Window\"", Module()}, dir.path(), "",
          OwnUser(dir));
  // The desk must stop by itself with status 1 within the minute.
  EXPECT_EQ(desk.Wait(1min), 1);
  const std::string deskErr = tstest::ReadFile(dir.path() / "desk.err");
  EXPECT_NE(deskErr.find("tessaline-desk: cannot write /dev/full: No space left on device"),
            std::string::npos)
      << deskErr;
}

// The state dump on stdout is the JSON the file would hold, and no preview
// files are written; numbers read as a person writes them.
TEST(ProgramsCli, DumpToStdoutWritesNoPreviewsAndPlainNumbers) {
  tstest::TempDir dir;
  ProgramRun r = RunTool("tessaline-host", {"-c", "new-document 0.1 22.67; dump -", Module()},
                         dir.path(), "", OwnUser(dir));
  ASSERT_EQ(r.status, 0) << r.err;
  // 0.1 has no exact binary value, so a dump at full precision would print 0.10000000000000001.
  // The text must read 0.1 and 22.67 just as they were typed.
  EXPECT_NE(r.out.find("\"pageSize\": {\"width\": 0.1, \"height\": 22.67}"), std::string::npos)
      << r.out;
  // No file in the folder may have the .svg extension.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".svg") << e.path();
}

TEST(ProgramsCli, ScriptErrorsNameTheCommandAndUnknownItemsListTheItems) {
  tstest::TempDir dir;
  ProgramRun r = RunTool("tessaline-host", {"-c", "update; pick \"Abuot\"", Module()}, dir.path(),
                         "", OwnUser(dir));
  EXPECT_EQ(r.status, 1);
  // Commands are counted from 1, and the failing one is shown with its argument unquoted: "pick
  // Abuot".
  EXPECT_NE(r.err.find("command 2 (pick Abuot): no menu item \"Abuot\"; the items are: "),
            std::string::npos)
      << r.err;
  // One real item is checked to confirm that the list names the menu's items.
  EXPECT_NE(r.err.find("\"About Tessaline...\""), std::string::npos) << r.err;
}

}  // namespace
