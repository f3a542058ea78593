// tessaline's own conventions, shared by every command group: help and
// version on stdout, the usage once on stderr after a usage error, errors
// that give the system's reason, and stdout write failures as errors.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

using tstest::Count;
using tstest::LastLine;
using tstest::Outcome;
using tstest::ProjectVersion;
using tstest::Tessaline;

// The usage line of every command group.
const char* const kEveryGroup[] = {"tessaline msg flatten",  "tessaline keys list",
                                   "tessaline ticket boxes", "tessaline settings [--definitions",
                                   "tessaline job write",    "tessaline payload decode"};

TEST(TessalineMain, HelpAndVersionGoToStdout) {
  tstest::TempDir dir;
  Outcome help = Tessaline(dir, "--help", "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("usage:\n")) << help.out;
  // Each group's usage line appears exactly once in the top-level help.
  for (const char* line : kEveryGroup) EXPECT_EQ(Count(help.out, line), 1u) << line;
  EXPECT_NE(help.out.find("tessaline COMMAND --help"), std::string::npos);
  EXPECT_NE(help.out.find("tessaline --version"), std::string::npos);

  Outcome shortHelp = Tessaline(dir, "-h", "");
  EXPECT_EQ(shortHelp.status, 0);
  // -h must give the same text as --help, byte for byte.
  EXPECT_EQ(shortHelp.out, help.out);
  EXPECT_EQ(shortHelp.err, "");

  Outcome version = Tessaline(dir, "--version", "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tessaline " + ProjectVersion() + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(TessalineMain, CommandHelpDescribesItsGroup) {
  tstest::TempDir dir;
  const struct {
    const char* args;
    const char* group;  // the group's usage line, in kEveryGroup
    std::vector<std::string> says;
  } cases[] = {
      {"job --help",
       "tessaline job write",
       {"tessaline job read [--flags N] [FILE]", "write     reads a job description",
        "read      reads a \"JOB5\" stream", " 2  the job ticket stored in a document",
        " 4  the exchange with the desktop application", "16  the selected group only",
        "32  new destinations only", "52 = 4+16+32 the reply after an export"}},
      {"msg -h",
       "tessaline msg flatten",
       {"flatten   reads", "text      reads", "pretty    reads"}},
      {"keys --help", "tessaline keys list", {"list      reads"}},
      {"ticket --help", "tessaline ticket boxes", {"check     reads", "boxes     reads"}},
      {"settings --help", "tessaline settings [--definitions", {"--definitions FILE   the check"}},
      {"payload --help", "tessaline payload decode", {"encode    reads", "decode    reads"}},
  };
  for (const auto& c : cases) {
    Outcome o = Tessaline(dir, c.args, "");
    EXPECT_EQ(o.status, 0) << c.args;
    EXPECT_EQ(o.err, "") << c.args;
    EXPECT_TRUE(o.out.starts_with("usage:\n")) << c.args;
    // Every group's help repeats the convention that a missing FILE or "-" means standard input.
    EXPECT_NE(o.out.find("FILE absent or \"-\" means standard input"), std::string::npos) << c.args;
    // The fragments include the flag table for job, so the sum 52 = 4+16+32 stays documented next
    // to its parts.
    for (const std::string& part : c.says)
      EXPECT_NE(o.out.find(part), std::string::npos) << c.args << ": " << part << "\n" << o.out;
    // Its own group only.
    for (const char* line : kEveryGroup)
      EXPECT_EQ(Count(o.out, line), std::string(line) == c.group ? 1u : 0u)
          << c.args << ": " << line;
  }

  // --help after a command, or among its arguments, is the group's help too.
  const std::string jobHelp = Tessaline(dir, "job --help", "").out;
  // --help wins wherever it appears, even after --flags 4 and next to the file operand "x". The
  // result is status 0 and the same text as "job --help".
  for (const char* args : {"job write --help", "job read -h", "job write --flags 4 --help x"}) {
    Outcome o = Tessaline(dir, args, "");
    EXPECT_EQ(o.status, 0) << args;
    EXPECT_EQ(o.out, jobHelp) << args;
  }
}

TEST(TessalineMain, UsageErrorsPrintTheUsageOnceOnStderr) {
  tstest::TempDir dir;
  // The --flags cases reject -1, 8 (not one of the flags), 0x34 (hex is refused even though its
  // value, 52, is a valid sum) and 4294967300, which is 2^32 + 4 and would wrap to 4 in 32 bits
  // but must be refused instead.
  const struct {
    const char* args;
    const char* first;  // the first stderr line
  } cases[] = {
      {"", "tessaline: a command is needed"},
      {"frobnicate", "tessaline: unknown command \"frobnicate\""},
      {"--frob", "tessaline: unknown option \"--frob\""},
      {"job", "tessaline: job needs a command: write or read"},
      {"msg text a b", "tessaline: too many arguments"},
      {"job read --flags", "tessaline: --flags needs a value"},
      {"job write --flags -1",
       "tessaline: --flags needs a sum of the flags 2, 4, 16 and 32 (such as 4 or 52), not \"-1\""},
      {"job write --flags 8",
       "tessaline: --flags needs a sum of the flags 2, 4, 16 and 32 (such as 4 or 52), not \"8\""},
      {"job read --flags=0x34",
       "tessaline: --flags needs a sum of the flags 2, 4, 16 and 32 (such as 4 or 52), not "
       "\"0x34\""},
      {"job read --flags 4294967300",
       "tessaline: --flags needs a sum of the flags 2, 4, 16 and 32 (such as 4 or 52), not "
       "\"4294967300\""},
      {"settings --definitions", "tessaline: --definitions needs a file"},
  };
  // Each usage error gives status 2, an empty stdout, an exact first stderr line and one "usage:"
  // block. Unlike group help, that block lists every group, even when the error is inside job.
  for (const auto& c : cases) {
    Outcome o = Tessaline(dir, c.args, "");
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.first) << c.args;
    EXPECT_EQ(Count(o.err, "usage:\n"), 1u) << c.args << ":\n" << o.err;
    for (const char* line : kEveryGroup)
      EXPECT_EQ(Count(o.err, line), 1u) << c.args << ": " << line;
  }
  // Flag sums that are right pass: 0 and every flag.
  for (const char* flags : {"0", "54"}) {
    // 0 sets no flag and 54 = 2+4+16+32 sets all of them; both must write "{}" successfully.
    Outcome o = Tessaline(dir, std::string("job write --flags ") + flags, "{}");
    EXPECT_EQ(o.status, 0) << flags << ": " << o.err;
  }
}

TEST(TessalineMain, FilesThatCannotBeReadGiveTheSystemsReason) {
  tstest::TempDir dir;
  const std::string missing = tstest::SystemPath(dir.path() / "no-such-file");
  const std::string folder = tstest::SystemPath(dir.path());
  // NoSuchFile gives the system's text for a missing file, so the expectation follows whatever
  // platform runs the test.
  const std::string notFound = "cannot open " + missing + ": " + tstest::NoSuchFile();
  // Windows refuses to open a folder as a file; Linux opens it and the read fails.
  const std::string isFolder = tstest::UnderWine() ? "cannot open " + folder + ": Access denied"
                                                   : "cannot read " + folder + ": Is a directory";
  const struct {
    std::vector<std::string> args;
    std::string last;
  } cases[] = {
      {{"msg", "text", missing}, notFound},
      {{"keys", "list", missing}, notFound},
      {{"ticket", "boxes", missing}, notFound},
      {{"settings", "--definitions", missing, "-"}, notFound},
      {{"job", "write", missing}, notFound},
      {{"job", "read", missing}, notFound},
      {{"payload", "encode", missing}, notFound},
      {{"msg", "pretty", folder}, isFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // "{}" on stdin would let each command succeed if it fell back to standard input, so status 1
    // shows that the named file was really opened. In the settings case the definitions file fails
    // even though the main input is "-".
    Outcome o = Tessaline(dir, c.args, "{}");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    // Only the last stderr line is compared, and it must carry the "tessaline: " prefix.
    EXPECT_EQ(LastLine(o.err), "tessaline: " + c.last);
  }
}

// Runs tessaline as Tessaline does, but with stdout sent to `out`, or closed
// when `out` is empty.
Outcome TessalineWritingTo(const tstest::TempDir& dir, const std::vector<std::string>& args,
                           const std::string& input, const std::filesystem::path& out) {
  // Both files sit in the test folder and are overwritten on each call, so consecutive calls do
  // not mix their input or errors.
  const std::filesystem::path in = dir.path() / "stdin", err = dir.path() / "stderr";
  tstest::WriteFile(in, input);
  tstest::Program tool(tstest::ProgramFile("tessaline"), args);
  // An empty out still passes /dev/null to Output; WithoutStdout then leaves the program with no
  // standard output at all.
  tool.In(dir.path()).Input(in).Output(out.empty() ? "/dev/null" : out, err);
  if (out.empty()) tool.WithoutStdout();
  std::string error;
  // A failed start returns status -1 with the reason as stderr, so the callers' checks for status
  // 1 fail and show that reason.
  if (!tool.Start(error)) return {-1, "", error};
  // The outcome's stdout is always empty, because the program's output went to a device or
  // nowhere.
  return {tool.Wait(std::chrono::minutes(1)), "", tstest::ReadFile(err)};
}

TEST(TessalineMain, FailedWritesToStdoutAreErrors) {
  if (tstest::UnderWine())
    GTEST_SKIP()
        << "/dev/full and a closed descriptor are POSIX devices; Wine shows no such stdout";
  tstest::TempDir dir;
  const std::string sample =
      tstest::SystemPath(tstest::SourceDir() / "examples" / "sample-job.json");
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"msg", "pretty"}, "{\"what\":\"ping\"}"},
      {{"msg", "flatten"}, "{\"what\":\"ping\"}"},
      {{"job", "write", sample}, ""},
      {{"payload", "encode"}, "x"},
      {{"payload", "encode"}, std::string(100000, 'x')},  // more than one stdio buffer
      {{"ticket", "boxes"}, "{}"},
      {{"--help"}, ""},
      {{"job", "--help"}, ""},
      {{"--version"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // Every case, including help and version, must end with status 1 and exactly one line giving
    // ENOSPC's reason.
    Outcome full = TessalineWritingTo(dir, c.args, c.input, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tessaline: cannot write standard output: No space left on device\n");
  }
  // A closed descriptor fails with EBADF, so the reason becomes "Bad file descriptor".
  Outcome closed = TessalineWritingTo(dir, {"msg", "pretty"}, "{}", "");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "tessaline: cannot write standard output: Bad file descriptor\n");
}

}  // namespace
