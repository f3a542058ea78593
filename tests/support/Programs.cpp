/*
 * Runs the product's programs for system tests with posix_spawn and no shell. A Program collects
 * its file, arguments, working folder, standard streams and environment changes through chained
 * setters. Start then spawns it, through "wine" unless Wine is off or Native was asked, and
 * Running, Wait and Stop poll it with waitpid; the destructor calls Stop. RunProgram and RunTool
 * wrap one whole run: the program's streams go to files in the given folder, which are read back
 * and then removed. The Wine prefix is chosen once per process, by ClaimedWinePrefix.
 */
#include "support/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/TestSupport.h"

extern char** environ;

namespace tstest {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each call reads the environment again, so UnderWine, ProgramDir and the functions built on them
// follow any change to TESSALINE_WINDOWS_BIN; an empty value counts as unset.
std::optional<std::string> WindowsBin() {
  const char* value = std::getenv("TESSALINE_WINDOWS_BIN");
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// The Wine prefix this test process runs its programs in. With
// TESSALINE_WINE_PREFIXES=N (N > 1), tests running side by side share N
// prefixes, WINEPREFIX and WINEPREFIX-1 ... WINEPREFIX-(N-1): the process
// claims the first one whose lock file (the prefix's path and ".lock") it can
// lock and holds it until it ends, so no two tests share a wineserver; when
// all are taken it waits for the first. "" leaves WINEPREFIX as it is.
std::string ClaimedWinePrefix() {
  // The static initializer runs once per process, so the claim is made on the first call and every
  // later call returns the same prefix. Example: WINEPREFIX=/w and a count of 2 try /w.lock, then
  // /w-1.lock, without blocking; if both are held, it blocks on /w.lock.
  static const std::string claimed = [] {
    const char* base = std::getenv("WINEPREFIX");
    const char* count = std::getenv("TESSALINE_WINE_PREFIXES");
    const int n = count ? std::atoi(count) : 0;
    if (!base || !*base || n < 2) return std::string();
    auto prefix = [&](int i) {
      return i == 0 ? std::string(base) : std::string(base) + "-" + std::to_string(i);
    };
    // The lock files stay open for the process's life: the lock is the claim.
    auto lock = [&](int i, int how) {
      // O_CLOEXEC keeps the lock descriptor out of spawned children, so the claim belongs to this
      // process alone. On success the descriptor is never closed.
      int fd = ::open((prefix(i) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      int rc;
      // flock is retried only when a signal interrupts it; EWOULDBLOCK from LOCK_NB or any other
      // error returns false.
      while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
      }
      if (rc != 0) ::close(fd);
      return rc == 0;
    };
    for (int i = 0; i < n; ++i) {
      if (lock(i, LOCK_EX | LOCK_NB)) return prefix(i);
    }
    // Every prefix is taken, so this blocks until the holder of the first one ends; the result of
    // this lock is not checked.
    lock(0, LOCK_EX);
    return prefix(0);
  }();
  return claimed;
}

// The environment of a child: this process's with the overrides applied,
// Wine kept quiet and in the prefix this test claimed.
std::vector<std::string> ChildEnvironment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
  // A std::map keeps one value per name, so the child's environment comes out sorted by name.
  // Entries without '=' are dropped.
  std::map<std::string, std::optional<std::string>> all;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // WINEDEBUG is set only when this process has none, so a WINEDEBUG already present in its
  // environment is kept.
  if (UnderWine() && !all.count("WINEDEBUG")) all["WINEDEBUG"] = "-all";
  if (UnderWine()) {
    if (std::string prefix = ClaimedWinePrefix(); !prefix.empty()) all["WINEPREFIX"] = prefix;
  }
  // Overrides are applied last, so they win over the Wine settings above. A nullopt override
  // removes the variable, because only engaged values are emitted below.
  for (const auto& [name, value] : overrides) all[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : all) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

}  // namespace

bool UnderWine() { return WindowsBin().has_value(); }

fs::path ProgramDir() {
  if (auto bin = WindowsBin()) return *bin;
  return BinDir();
}

fs::path ProgramFile(const std::string& name) {
  return ProgramDir() / (UnderWine() ? name + ".exe" : name);
}

fs::path PluginModule() {
  return ProgramDir() / (UnderWine() ? "TSIllustrator.aip" : "TSIllustrator.so");
}

std::string SystemPath(const fs::path& path) {
  // Example under Wine: "/tmp/a/../b" becomes "Z:\tmp\b"; a relative path is made absolute against
  // the current folder first.
  if (!UnderWine()) return path.string();
  std::string text = fs::absolute(path).lexically_normal().string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return "Z:" + text;
}

Program::Program(fs::path file, std::vector<std::string> args)
    : file_(std::move(file)), args_(std::move(args)) {}

Program::~Program() { Stop(); }

Program& Program::In(const fs::path& dir) {
  dir_ = dir;
  return *this;
}

Program& Program::Env(const std::string& name, std::optional<std::string> value) {
  env_[name] = std::move(value);
  return *this;
}

Program& Program::PrivateUser(const fs::path& dir, const std::string& user) {
  return In(dir)
      .Env("USERNAME", std::nullopt)
      .Env("LC_ALL", "C")
      .Env("XDG_RUNTIME_DIR", dir.string())
      .Env("XDG_CONFIG_HOME", (dir / "config").string())
      .Env("USER", user);
}

Program& Program::Input(const fs::path& in) {
  in_ = in;
  return *this;
}

Program& Program::WithoutStdout() {
  closeOut_ = true;
  return *this;
}

Program& Program::Native() {
  native_ = true;
  return *this;
}

Program& Program::Output(const fs::path& out, const fs::path& err) {
  out_ = out;
  err_ = err;
  return *this;
}

bool Program::Start(std::string& error) {
  std::vector<std::string> argv;
  // A Native program or a Linux build runs the file directly; otherwise "wine" is the first word
  // and posix_spawnp looks it up on PATH.
  if (UnderWine() && !native_) argv.push_back("wine");
  argv.push_back(file_.string());
  argv.insert(argv.end(), args_.begin(), args_.end());
  std::vector<char*> argp;
  // argp points into the strings of argv and envp into those of env, so both vectors must outlive
  // the posix_spawnp call.
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(env_);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 is always reopened from in_, which is /dev/null unless Input was called.
  posix_spawn_file_actions_addopen(&actions, 0, in_.c_str(), O_RDONLY, 0);
  if (closeOut_) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The folder change is a file action applied in the child before the exec, so a relative file_
  // resolves against dir_.
  if (!dir_.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  // SIGINT as the default action, whatever this process was given.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // posix_spawnp returns an error number rather than setting errno, which is why rc is passed to
  // strerror.
  int rc = posix_spawnp(&pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    pid_ = 0;
    error = "cannot start " + file_.string() + ": " + std::strerror(rc);
    return false;
  }
  // The previous run's status is cleared so that Wait cannot report it for this run.
  status_ = -1;
  return true;
}

bool Program::Running() {
  if (pid_ == 0) return false;
  int raw = 0;
  pid_t done = ::waitpid(pid_, &raw, WNOHANG);
  if (done == 0) return true;
  // Any result other than this pid, including a waitpid error, and any end by a signal give -1.
  // pid_ goes to 0, so later calls return false at once.
  status_ = done == pid_ && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  pid_ = 0;
  return false;
}

int Program::Wait(std::chrono::milliseconds limit) {
  // Polls every 10 ms. With a limit of 0 the program gets one Running check, and the result is -1
  // if it is still alive.
  for (Clock::time_point end = Clock::now() + limit; Running();) {
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

void Program::Stop() {
  if (!Running()) return;
  ::kill(pid_, SIGINT);
  // Wait also gives -1 when the program died from the signal, so Running is asked again; SIGKILL
  // goes only to a process that is still alive after 5 s.
  if (Wait(5s) == -1 && Running()) {
    ::kill(pid_, SIGKILL);
    Wait(5s);
  }
}

namespace {

ProgramRun RunOnce(Program& program, const fs::path& dir, std::chrono::milliseconds limit) {
  ProgramRun run;
  // These fixed names mean two runs sharing a folder at the same time would overwrite each other's
  // output.
  const fs::path out = dir / ".program.out", err = dir / ".program.err";
  program.Output(out, err);
  std::string error;
  Clock::time_point start = Clock::now();
  // When the spawn fails, status stays -1 and err carries the reason; no stream files were
  // created.
  if (!program.Start(error)) {
    run.err = error;
    return run;
  }
  run.status = program.Wait(limit);
  // This ends a program that outran the limit. took is measured after the stop, so it includes up
  // to 10 s of shutdown.
  program.Stop();
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

}  // namespace

ProgramRun RunProgram(Program& program, const fs::path& dir, std::chrono::milliseconds limit) {
  ProgramRun run = RunOnce(program, dir, limit);
  // On a loaded machine Wine now and then ends a program at its very start
  // with a failure status and not a word (its own messages are off). Every
  // program of ours says why it fails, so such a run is Wine's, not the
  // program's: it is started once more, and the log says so.
  if (UnderWine() && run.status > 0 && run.out.empty() && run.err.empty() && run.took < 1s) {
    std::fprintf(stderr, "[wine] %s ended at once with status %d and no output; started again\n",
                 program.File().filename().string().c_str(), run.status);
    std::this_thread::sleep_for(200ms);
    // The second run replaces the first one entirely; its result is returned even if it fails the
    // same way.
    run = RunOnce(program, dir, limit);
  }
  return run;
}

ProgramRun RunTool(const std::string& name, const std::vector<std::string>& args,
                   const fs::path& dir, const std::string& input,
                   const std::map<std::string, std::optional<std::string>>& env) {
  const fs::path in = dir / ".program.in";
  // The input file is written even when input is empty, so the program always reads a real file
  // that holds exactly those bytes.
  WriteFile(in, input);
  Program program(ProgramFile(name), args);
  program.In(dir).Input(in);
  for (const auto& [variable, value] : env) program.Env(variable, value);
  ProgramRun run = RunProgram(program, dir);
  fs::remove(in);
  return run;
}

Outcome Tessaline(const TempDir& dir, const std::vector<std::string>& args,
                  const std::string& input) {
  ProgramRun run = RunTool("tessaline", args, dir.path(), input);
  return {run.status, run.out, run.err};
}

Outcome Tessaline(const TempDir& dir, const std::string& words, const std::string& input) {
  return Tessaline(dir, Words(words), input);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Runs of spaces give no empty words: "a  b" gives {"a", "b"}, and "" gives no words at all.
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string NoSuchFile(bool folderMissing) {
  if (!UnderWine()) return "No such file or directory";
  return folderMissing ? "Path not found" : "File not found";
}

void ForgetDeskRegistration() {
  if (!UnderWine()) return;
  // Run in a folder of its own: Wine looks for "reg" in the current folder first.
  TempDir dir;
  Program reg(
      fs::path("reg"),
      {"delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tessaline6.exe",
       "/f"});
  reg.In(dir.path());
  std::string error;
  // The "reg" program is run through wine, because it is not marked Native. Its status is ignored,
  // so a missing entry changes nothing.
  if (reg.Start(error)) reg.Wait(30s);
}

void StopByPidFile(const fs::path& pidFile) {
  std::error_code ec;
  if (!fs::exists(pidFile, ec)) return;
  const std::string text = ReadFile(pidFile);
  const long pid = std::strtol(text.c_str(), nullptr, 10);
  // Text that is not a number parses as 0. Ids 0 and 1 are refused because kill would then reach
  // the whole process group or init.
  if (pid <= 1) return;
  if (UnderWine()) {
    Program kill(fs::path("taskkill"), {"/f", "/pid", std::to_string(pid)});
    std::string error;
    if (kill.Start(error)) kill.Wait(30s);
    return;
  }
  ::kill(static_cast<pid_t>(pid), SIGINT);
  // Waits up to 250 × 20 ms = 5 s for the process to vanish; SIGKILL is sent after that whether or
  // not it is still there.
  for (int i = 0; i < 250 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i)
    std::this_thread::sleep_for(20ms);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace tstest
