// Starting and stopping the product's programs in system tests, without a
// shell: the programs of this build's bin/, or, when the environment variable
// TESSALINE_WINDOWS_BIN names a folder of the Windows programs, those under
// Wine (the prefix and display come from the environment: WINEPREFIX,
// DISPLAY). The Windows lane runs two such tests side by side, each in a
// prefix of its own: with TESSALINE_WINE_PREFIXES=2 a test claims WINEPREFIX
// or WINEPREFIX-1 by a lock file and keeps it while it runs. Paths handed to a
// program go through SystemPath ("Z:\..." under Wine). Programs are stopped
// by SIGINT, which runs their stop handlers on Linux and under Wine alike
// (Wine ends a process on SIGTERM without running any of them).
//
// Linux only: the tests that use it drive processes from the Linux side.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace tstest {

// True when the programs under test are the Windows ones, under Wine.
bool UnderWine();

// The folder of the programs under test.
std::filesystem::path ProgramDir();

// The program file of `name` ("tessaline-host", ...): with ".exe" under Wine.
std::filesystem::path ProgramFile(const std::string& name);

// The plug-in module: TSIllustrator.so, or TSIllustrator.aip under Wine.
std::filesystem::path PluginModule();

// A path as the programs take it: as it is, or "Z:" and the path with "\"
// separators under Wine.
std::string SystemPath(const std::filesystem::path& path);

// One program run: what to start, where, with which environment, and where
// its output goes.
class Program {
 public:
  // `file` is a program file (ProgramFile, or a copy of one).
  Program(std::filesystem::path file, std::vector<std::string> args);
  ~Program();  // stops the program when it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The working folder (default: the test's current folder).
  Program& In(const std::filesystem::path& dir);
  // Sets (or, with nullopt, removes) a variable of the program's environment,
  // which is otherwise this process's.
  Program& Env(const std::string& name, std::optional<std::string> value);
  // A user of its own: the working folder `dir`, which is also the runtime
  // folder (where the desk's pipe lives on Linux) and holds the configuration
  // folder; the user name `user` (USER; USERNAME removed); the C locale.
  Program& PrivateUser(const std::filesystem::path& dir, const std::string& user);
  // Standard output and error go to these files (default: discarded).
  Program& Output(const std::filesystem::path& out, const std::filesystem::path& err);
  // Standard input comes from this file (default: /dev/null).
  Program& Input(const std::filesystem::path& in);
  // The program starts with its standard output closed.
  Program& WithoutStdout();
  // `file` is a Linux program: started as it is, also when the programs
  // under test are the Windows ones.
  Program& Native();

  // Starts it; false (with `error`) when it could not be started.
  bool Start(std::string& error);
  bool Running();
  // Waits up to `limit` for the end: its exit status, or -1 when it ended by
  // a signal or is still running (then it is left running).
  int Wait(std::chrono::milliseconds limit);
  // Asks it to stop (SIGINT), waits up to 5 s, then kills it.
  void Stop();

  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  std::vector<std::string> args_;
  std::filesystem::path dir_, in_ = "/dev/null", out_ = "/dev/null", err_ = "/dev/null";
  bool closeOut_ = false;
  bool native_ = false;
  std::map<std::string, std::optional<std::string>> env_;
  pid_t pid_ = 0;
  int status_ = -1;
};

// Runs a program to its end (at most `limit`, then it is stopped): status
// (-1 when it did not exit normally) and what it wrote, through files in `dir`.
// Under Wine a run that fails within a second without any output is Wine's
// start failing, and is started once more.
struct ProgramRun {
  int status = -1;
  std::string out, err;
  std::chrono::milliseconds took{0};
};
ProgramRun RunProgram(Program& program, const std::filesystem::path& dir,
                      std::chrono::milliseconds limit = std::chrono::minutes(2));

// Runs the program `name` of ProgramDir() with `args` in `dir`, `input` on
// its standard input and the environment changed by `env`.
ProgramRun RunTool(const std::string& name, const std::vector<std::string>& args,
                   const std::filesystem::path& dir, const std::string& input = "",
                   const std::map<std::string, std::optional<std::string>>& env = {});

// Runs the tessaline tool (of ProgramDir()) in `dir` with `args` and `input`
// on its standard input. The second form takes the arguments as one line of
// words (Words); paths go in the first, through SystemPath.
Outcome Tessaline(const TempDir& dir, const std::vector<std::string>& args,
                  const std::string& input);
Outcome Tessaline(const TempDir& dir, const std::string& words, const std::string& input);

// Words of a text split at spaces, for arguments written as one line
// ("job write --flags 2"); there is no quoting.
std::vector<std::string> Words(const std::string& text);

// The system's reason for a file that does not exist, as the programs under
// test give it: Linux's text, or Windows' for a missing file or, with
// `folderMissing`, for a missing folder on its path.
std::string NoSuchFile(bool folderMissing = false);

// Under Wine, removes the desktop application's App Paths entry from the
// prefix's registry (shared by every test of the lane), so that a plug-in
// finds no application to start; nothing on Linux, where each test's
// registry lives in its own configuration folder (XDG_CONFIG_HOME).
void ForgetDeskRegistration();

// Stops a process the tests did not start themselves (one a plug-in
// launched) by the id in its pid file: SIGINT on Linux; under Wine the id is
// a Windows one and the process is ended through Wine's taskkill.
void StopByPidFile(const std::filesystem::path& pidFile);

}  // namespace tstest
