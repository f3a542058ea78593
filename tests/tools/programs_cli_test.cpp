// The command-line conventions tessaline-host and tessaline-desk share with
// tessaline: help and version on stdout, the usage once after a usage error,
// bad numbers and unreadable files named with the reason, output that cannot
// be written as an error.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

using tstest::Count;
using tstest::Outcome;
using tstest::ProjectVersion;

std::string Program(const char* name) { return "'" + (tstest::BinDir() / name).string() + "'"; }
std::string Module() { return "'" + (tstest::BinDir() / "TSIllustrator.so").string() + "'"; }

TEST(ProgramsCli, HelpAndVersionGoToStdoutWithStatus0) {
  tstest::TempDir dir;
  for (const char* name : {"tessaline-host", "tessaline-desk", "tessaline"}) {
    for (const char* option : {"--help", "-h"}) {
      Outcome r = tstest::Run(dir, Program(name) + " " + option);
      EXPECT_EQ(r.status, 0) << name << option;
      EXPECT_NE(r.out.find("usage"), std::string::npos) << name << option;
      EXPECT_EQ(r.err, "") << name << option;
    }
    Outcome v = tstest::Run(dir, Program(name) + " --version");
    EXPECT_EQ(v.status, 0) << name;
    EXPECT_EQ(v.out, std::string(name) + " " + ProjectVersion() + "\n");
  }
}

// A usage error: status 2, the message naming the bad value, the usage once.
TEST(ProgramsCli, UsageErrorsNameTheValueAndShowTheUsageOnce) {
  tstest::TempDir dir;
  struct Case {
    std::string command;
    std::string names;
    std::string usage;
  };
  const Case cases[] = {
      {Program("tessaline-host") + " --host-version x " + Module(), "\"x\"",
       "usage: tessaline-host"},
      {Program("tessaline-host") + " --window-base -5 " + Module(), "\"-5\"",
       "usage: tessaline-host"},
      {Program("tessaline-host") + " --bogus " + Module(), "\"--bogus\"", "usage: tessaline-host"},
      {Program("tessaline-desk") + " send --hwnd abc --code 1 -", "\"abc\"", "tessaline-desk send"},
      {Program("tessaline-desk") + " send --hwnd 5 --code -1 -", "\"-1\"", "tessaline-desk send"},
      {Program("tessaline-desk") + " serve --limit soon", "\"soon\"", "tessaline-desk send"},
  };
  for (const Case& c : cases) {
    Outcome r = tstest::Run(dir, c.command);
    EXPECT_EQ(r.status, 2) << c.command;
    EXPECT_EQ(r.out, "") << c.command;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.command << "\n" << r.err;
    EXPECT_EQ(Count(r.err, c.usage), 1u) << c.command << "\n" << r.err;
  }
}

TEST(ProgramsCli, FilesThatCannotBeReadAreNamedWithTheReasonBeforeAnythingStarts) {
  tstest::TempDir dir;
  Outcome host = tstest::Run(dir, Program("tessaline-host") + " --script /no/such.txt " + Module());
  EXPECT_EQ(host.status, 2);
  EXPECT_EQ(host.err, "tessaline-host: cannot open /no/such.txt: No such file or directory\n");

  // The desk loads its job files before it serves: a missing one stops it.
  const std::string env = "XDG_RUNTIME_DIR='" + dir.path().string() + "' USER=cli ";
  Outcome desk =
      tstest::Run(dir, env + Program("tessaline-desk") + " serve --on joblist=23293:/no/such.json");
  EXPECT_EQ(desk.status, 1);
  EXPECT_EQ(tstest::LastLine(desk.err),
            "tessaline-desk: cannot open /no/such.json: No such file or directory");
}

TEST(ProgramsCli, OutputThatCannotBeWrittenIsAnError) {
  tstest::TempDir dir;
  const std::string env = "XDG_RUNTIME_DIR='" + dir.path().string() + "' USER=cli ";
  Outcome dump = tstest::Run(
      dir, env + Program("tessaline-host") + " -c 'dump -' " + Module() + " >/dev/full");
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find("cannot write standard output: No space left on device"),
            std::string::npos)
      << dump.err;
  Outcome help = tstest::Run(dir, Program("tessaline-desk") + " --help >/dev/full");
  EXPECT_EQ(help.status, 1);
  EXPECT_NE(help.err.find("cannot write standard output"), std::string::npos) << help.err;

  // The desk's log: the first request it cannot record ends the service.
  Outcome desk = tstest::Run(
      dir, env + Program("tessaline-desk") + " serve --log /dev/full & desk=$!; " + env +
               Program("tessaline-host") + " -c 'pick \"Show Job List Window\"' " + Module() +
               " 2>/dev/null; wait $desk");
  EXPECT_EQ(desk.status, 1);
  EXPECT_NE(desk.err.find("tessaline-desk: cannot write /dev/full: No space left on device"),
            std::string::npos)
      << desk.err;
}

// The state dump on stdout is the JSON the file would hold, and no preview
// files are written; numbers read as a person writes them.
TEST(ProgramsCli, DumpToStdoutWritesNoPreviewsAndPlainNumbers) {
  tstest::TempDir dir;
  const std::string env =
      "cd '" + dir.path().string() + "' && XDG_RUNTIME_DIR='" + dir.path().string() + "' USER=cli ";
  Outcome r = tstest::Run(
      dir, env + Program("tessaline-host") + " -c 'new-document 0.1 22.67; dump -' " + Module());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"pageSize\": {\"width\": 0.1, \"height\": 22.67}"), std::string::npos)
      << r.out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".svg") << e.path();
}

TEST(ProgramsCli, ScriptErrorsNameTheCommandAndUnknownItemsListTheItems) {
  tstest::TempDir dir;
  const std::string env = "XDG_RUNTIME_DIR='" + dir.path().string() + "' USER=cli ";
  Outcome r = tstest::Run(
      dir, env + Program("tessaline-host") + " -c 'update; pick \"Abuot\"' " + Module());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("command 2 (pick Abuot): no menu item \"Abuot\"; the items are: "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\"About Tessaline...\""), std::string::npos) << r.err;
}

}  // namespace
