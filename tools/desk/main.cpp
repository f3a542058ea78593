// tessaline-desk: the stand-in desktop job application. Serves the per-user
// pipe, records every request, and answers with jobs through the messages of
// the plug-in's reply window.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeskJobs.h"
#include "platform/Files.h"
#include "platform/Ipc.h"
#include "platform/Platform.h"
#include "platform/Program.h"
#include "platform/System.h"
#include "utils/DeskPipe.h"
#include "utils/umessage.h"

namespace {

// Printed for --help and after every usage error; it describes what ParseServe and Send accept, so
// it has to follow them.
const char kHelp[] = R"(usage:
  tessaline-desk serve [--log FILE] [--on WHAT=CODE:JOBFILE]... [--out DIR]
                       [--pid-file FILE] [--limit MS]
  tessaline-desk send --hwnd N --code CODE [--out DIR] [--limit MS] JOBFILE
  tessaline-desk register [serve options]
  tessaline-desk            (no arguments) serve with the registered options
  tessaline-desk --help | -h | --version

serve    creates the pipe "\\.\pipe\tessaline_corvane_ipc." + the user name
         (USERNAME, else USER, else "123") and serves it: one text per
         connection, read to its end, each written as one line to the log
         (--log, default standard output). A request whose "what" is WHAT is
         answered by sending JOBFILE with CODE to the window of its "hwnd";
         --on may repeat (several jobs for one request are sent in order).
         Codes: 23262 job for the current document, 23293 new details, 59655
         export, 42609 bring the host to the front (no job: JOBFILE "-").
         --out DIR moves each job's PDF ("fs") and report ("pi") into DIR.
         --pid-file FILE gets the process id once the pipe is served.
         Every JOBFILE is loaded and checked at start: a file that cannot
         be read or is no job stops serve before it starts.
send     sends one job to a window; prints the window procedure's answer.
register records this program's path as the desktop application (App Paths
         "Tessaline6.exe") with the serve options, so that the plug-in can
         start it.
JOBFILE is a "JOB5" stream or a job description. --limit: how long a send to a
window may take (default 10000 ms).
exit status: 0 done; 1 failed (a bad job file, a log or pid file that
cannot be written, a window that did not take the message); 2 bad usage.
)";

// The key's default value gets this program's path and kServeOptionsValue the serve options, one
// per line.
constexpr char16_t kAppPathsKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tessaline6.exe";
constexpr char16_t kServeOptionsValue[] = u"TessalineDeskServe";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Reaction {
  std::uintptr_t code = 0;
  std::string jobFile;  // "-": no job
};

struct ServeOptions {
  std::string log = "-";
  // A multimap keeps every --on given for the same "what", in the order given, which is the order
  // React sends them in.
  std::multimap<std::string, Reaction> reactions;  // by "what", in order given
  std::string out;
  std::string pidFile;
  std::chrono::milliseconds limit{10000};
  // Register stores these, so the command line it records still works when started from another
  // directory.
  std::vector<std::string> args;  // as given, paths made absolute (for register)
};

// A window message code: a number from 0 to 2^32 - 1, decimal or 0x-hex.
std::uintptr_t ParseCode(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  // Base 0 takes decimal, "0x" hex and a leading 0 as octal, so "010" is 8.
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // strtoull would accept "-1" and wrap it, hence the check of the first character; values above
  // 32 bits are refused even where uintptr_t is wider.
  if (text.empty() || *end != '\0' || text[0] == '-' || errno == ERANGE || v > UINT32_MAX)
    throw UsageError("a code is a number from 0 to 4294967295, not \"" + text + "\"");
  return static_cast<std::uintptr_t>(v);
}

std::chrono::milliseconds ParseLimit(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < 0 || v > 3600000)
    throw UsageError("--limit needs milliseconds from 0 to 3600000, not \"" + text + "\"");
  return std::chrono::milliseconds(v);
}

// Reads errno when called, so it has to run before anything else can change errno.
std::string Reason() { return std::strerror(errno); }

// Writes `text` to `path` whole or not at all: a temporary file beside it,
// then a rename over it.
void WriteWhole(const std::string& path, const std::string& text) {
  const std::u16string temp = tsp::PathFromUtf8(path + ".tmp");
  std::FILE* f = tsp::OpenStdio(temp, u"wb");
  if (!f) throw desk::DeskError("cannot write " + path + ": " + tsp::ErrorText(tsp::LastError()));
  errno = 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Flush and close are both checked, and the errno of a failed write or flush is kept in `reason`
  // before fclose can overwrite it.
  ok = std::fflush(f) == 0 && ok;
  std::string reason = ok ? "" : Reason();
  ok = std::fclose(f) == 0 && ok;
  if (ok && tsp::MoveFileReplacing(temp, tsp::PathFromUtf8(path))) return;
  // With write and close fine, only the rename failed and the platform error explains it;
  // otherwise the close failed and errno does.
  if (reason.empty()) reason = ok ? tsp::ErrorText(tsp::LastError()) : Reason();
  // The temporary is removed on every failure, so no ".tmp" file is left beside the target.
  tsp::UnlinkFile(temp);
  throw desk::DeskError("cannot write " + path + ": " + reason);
}

ServeOptions ParseServe(const std::vector<std::string>& args) {
  ServeOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--log") {
      o.log = desk::Absolute(value());
      o.args.insert(o.args.end(), {a, o.log});
    } else if (a == "--on") {
      std::string v = value();
      // The colon is searched from the "=", so the first colon after it ends the code:
      // "export=59655:C:\jobs\a.job" gives code "59655" and file "C:\jobs\a.job".
      std::size_t eq = v.find('='), colon = v.find(':', eq == std::string::npos ? 0 : eq);
      // An empty WHAT is refused here; an empty CODE reaches ParseCode, which refuses it.
      if (eq == std::string::npos || colon == std::string::npos || eq == 0)
        throw UsageError("--on needs WHAT=CODE:JOBFILE");
      Reaction r{ParseCode(v.substr(eq + 1, colon - eq - 1)), desk::Absolute(v.substr(colon + 1))};
      o.reactions.insert({v.substr(0, eq), r});
      // The --on is recorded as given up to the colon, followed by the absolute job file.
      o.args.insert(o.args.end(), {a, v.substr(0, colon + 1) + r.jobFile});
    } else if (a == "--out") {
      o.out = desk::Absolute(value());
      o.args.insert(o.args.end(), {a, o.out});
    } else if (a == "--pid-file") {
      o.pidFile = desk::Absolute(value());
      o.args.insert(o.args.end(), {a, o.pidFile});
    } else if (a == "--limit") {
      std::string v = value();
      o.limit = ParseLimit(v);
      o.args.insert(o.args.end(), {a, v});
    } else {
      throw UsageError("unknown serve option " + a);
    }
  }
  return o;
}

// ---- serve -------------------------------------------------------------------

std::atomic<bool> gStop{false};

// Runs from the termination hook, so it only sets the atomic flag that both loops poll.
void OnEnd() { gStop = true; }

struct Request {
  std::string what;
  tsp::WindowHandle window;
};

class ReactionQueue {
 public:
  void Push(Request r) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(r));
    ready_.notify_one();
  }
  bool Pop(Request& r) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is bounded so the reaction thread sees gStop within about 200 ms even when no
    // request comes; false means nothing arrived.
    ready_.wait_for(lock, std::chrono::milliseconds(200), [&] { return !queue_.empty(); });
    if (queue_.empty()) return false;
    r = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Request> queue_;
};

void React(const ServeOptions& o, const Request& request) {
  // Every reaction for this "what" is handled, in the order given; an unknown "what" matches none.
  auto range = o.reactions.equal_range(request.what);
  for (auto it = range.first; it != range.second; ++it) {
    std::string stream;
    try {
      // The job file is reloaded for every request, so edits made while serving take effect; "-"
      // sends the code with an empty payload.
      if (it->second.jobFile != "-")
        stream = desk::JobStream(desk::LoadJob(it->second.jobFile), o.out);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tessaline-desk: %s\n", e.what());
      // A job that fails to load is reported and skipped; the other reactions for the request
      // still run.
      continue;
    }
    std::intptr_t answer = 0;
    std::string outcome;
    // A request with no usable "hwnd" (WindowFromText gave 0) is reported as undelivered and
    // nothing is sent.
    if (request.window == 0) {
      outcome = "not delivered: the request names no window";
    } else if (desk::SendJob(request.window, it->second.code, stream, answer, o.limit)) {
      outcome = "answer " + std::to_string(answer);
    } else {
      outcome = "not delivered: " + tsp::ErrorText(tsp::LastError());
    }
    std::fprintf(stderr, "tessaline-desk: %s -> hwnd %llu code %llu: %s\n", request.what.c_str(),
                 static_cast<unsigned long long>(request.window),
                 static_cast<unsigned long long>(it->second.code), outcome.c_str());
  }
}

// Every job file of the reactions, loaded and made into the stream it would
// send; throws DeskError naming the first file that fails and why.
void CheckJobFiles(const ServeOptions& o) {
  for (const auto& [what, reaction] : o.reactions) {
    if (reaction.jobFile == "-") continue;
    for (const std::string& w : desk::CheckJob(desk::LoadJob(reaction.jobFile)))
      std::fprintf(stderr, "tessaline-desk: warning: %s: %s\n", reaction.jobFile.c_str(),
                   w.c_str());
  }
}

int Serve(const ServeOptions& o) {
  // Job files are checked before the log or pipe is opened, so a bad file stops serve before
  // anything is created.
  CheckJobFiles(o);
  const std::string logName = o.log == "-" ? "standard output" : o.log;
  // The log is opened for appending, so lines from earlier runs stay.
  std::FILE* log = o.log == "-" ? stdout : tsp::OpenStdio(tsp::PathFromUtf8(o.log), u"ab");
  if (!log) throw desk::DeskError("cannot open " + o.log + ": " + tsp::ErrorText(tsp::LastError()));
  tsp::PipeServer server;
  std::string error;
  if (!server.Create(tsu::DeskPipeName(), error)) {
    if (log != stdout) std::fclose(log);
    throw desk::DeskError(error);
  }
  tsp::InstallTerminationHook(&OnEnd);
  // The pid file is written only after the pipe exists, so its appearance tells a waiting caller
  // that requests can be sent.
  if (!o.pidFile.empty()) WriteWhole(o.pidFile, std::to_string(tsp::ProcessId()) + "\n");
  std::fprintf(stderr, "tessaline-desk: serving %s\n", tsu::DeskPipeName().c_str());

  // Sends to windows run on their own thread, so that a window whose owner
  // is busy never keeps the pipe from being read.
  ReactionQueue queue;
  std::thread reactions([&] {
    Request r;
    // Requests still queued when gStop becomes true are not answered.
    while (!gStop) {
      if (queue.Pop(r)) React(o, r);
    }
  });
  int status = 0;
  while (!gStop) {
    std::string text;
    // Accept waits at most 200 ms so gStop is checked regularly; timeouts and other results are
    // skipped.
    tsp::PipeServer::Result result = server.Accept(text, std::chrono::milliseconds(200));
    if (result != tsp::PipeServer::Result::kText) continue;
    // A request that cannot be recorded ends the service: a log with holes
    // would tell the wrong story.
    text += '\n';
    // Every text is logged and flushed at once, whether or not it parses as a message.
    if (std::fwrite(text.data(), 1, text.size(), log) != text.size() || std::fflush(log) != 0) {
      std::fprintf(stderr, "tessaline-desk: cannot write %s: %s\n", logName.c_str(),
                   Reason().c_str());
      status = 1;
      gStop = true;
      break;
    }
    // The newline added for the log comes off before the text is parsed.
    text.pop_back();
    umessage message;
    std::istringstream in(text);
    // A text that is no message stays in the log but gets no answer.
    if (!message.read(in)) continue;
    queue.Push({std::string(message.get_string("what")),
                desk::WindowFromText(std::string(message.get_string("hwnd")))});
  }
  // The loop ends only with gStop set, so the reaction thread stops after its current reaction and
  // at most one more wait.
  reactions.join();
  server.Close();
  // A close failure counts only when no earlier write failure set the status.
  if (log != stdout && std::fclose(log) != 0 && status == 0) {
    std::fprintf(stderr, "tessaline-desk: cannot write %s: %s\n", logName.c_str(),
                 Reason().c_str());
    status = 1;
  }
  return status;
}

// SIGTERM and SIGINT end the serve loop through the termination hook, whose
// default handling then ends the process; the pipe's socket file is removed
// by the next server of the pipe when this one could not close it.

int Send(const std::vector<std::string>& args) {
  std::string hwnd, file, out;
  std::uintptr_t code = 0;
  bool haveCode = false;
  std::chrono::milliseconds limit(10000);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--hwnd") {
      hwnd = value();
      // The window is checked when the option is read, so a bad number is reported as a usage
      // error naming it.
      if (desk::WindowFromText(hwnd) == 0)
        throw UsageError("--hwnd needs a window number (a 32-bit decimal number, not 0), not \"" +
                         hwnd + "\"");
    } else if (a == "--code") {
      code = ParseCode(value());
      haveCode = true;
    } else if (a == "--out") {
      out = desk::Absolute(value());
    } else if (a == "--limit") {
      limit = ParseLimit(value());
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      throw UsageError("unknown send option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      throw UsageError("send takes one job file");
    }
  }
  // Yields 0 when --hwnd was never given, which the check below reports.
  tsp::WindowHandle window = desk::WindowFromText(hwnd);
  if (window == 0 || !haveCode || file.empty())
    throw UsageError("send needs --hwnd, --code and a job file");
  // With file "-" the code is sent with an empty payload, as in serve.
  std::string stream = file == "-" ? std::string() : desk::JobStream(desk::LoadJob(file), out);
  std::intptr_t answer = 0;
  if (!desk::SendJob(window, code, stream, answer, limit)) {
    std::fprintf(stderr, "tessaline-desk: the window %s did not take the message: %s\n",
                 hwnd.c_str(), tsp::ErrorText(tsp::LastError()).c_str());
    return 1;
  }
  // Only the answer goes to standard output, so a caller can read it as a number.
  std::printf("%lld\n", static_cast<long long>(answer));
  return 0;  // main checks that standard output took it
}

int Register(const std::vector<std::string>& args) {
  ServeOptions o = ParseServe(args);
  std::u16string self;
  if (!tsp::ExecutablePath(self)) {
    std::fprintf(stderr, "tessaline-desk: cannot find its own path\n");
    return 1;
  }
  std::string joined;
  // One option per line; ServeRegistered splits them back with getline.
  for (const std::string& a : o.args) joined += a + "\n";
  // The default value holds the executable path, as App Paths lookups expect; the options go under
  // a second value name.
  if (!tsp::WriteUserRegistryString(kAppPathsKey, u"", self) ||
      !tsp::WriteUserRegistryString(kAppPathsKey, kServeOptionsValue, tsp::PathFromUtf8(joined))) {
    std::fprintf(stderr, "tessaline-desk: cannot write the registration\n");
    return 1;
  }
  return 0;
}

int ServeRegistered() {
  std::u16string joined;
  if (!tsp::ReadUserRegistryString(kAppPathsKey, kServeOptionsValue, joined))
    throw UsageError("no registered serve options (run register first)");
  std::vector<std::string> args;
  std::istringstream in(tsp::Utf8FromPath(joined));
  // Each line is one argument, parsed exactly as on the command line.
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return Serve(ParseServe(args));
}

}  // namespace

// Standard output must have taken everything: flushed and checked before
// the status is given.
static int FinishOutput(int status) {
  // ferror also catches earlier failed writes that the flush itself would not report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tessaline-desk: cannot write standard output: %s\n", Reason().c_str());
    return 1;
  }
  return status;
}

int main(int argc, char** argv) {
  tsp::UseBinaryStandardStreams();
  std::vector<std::string> args = tsp::ProgramArguments(argc, argv);
  try {
    // No arguments: serve with the registered options; a missing registration is a usage error.
    if (args.empty()) return FinishOutput(ServeRegistered());
    std::string command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help and version are looked for in every argument, the command included, and win over
    // everything else.
    for (const std::string& a : args) {
      if (a == "-h" || a == "--help") {
        std::fputs(kHelp, stdout);
        return FinishOutput(0);
      }
      if (a == "--version") {
        std::printf("tessaline-desk %s\n", TS_VERSION);
        return FinishOutput(0);
      }
    }
    if (command == "serve") return FinishOutput(Serve(ParseServe(rest)));
    if (command == "send") return FinishOutput(Send(rest));
    // Register writes nothing to standard output, so its status is returned without FinishOutput.
    if (command == "register") return Register(rest);
    throw UsageError("unknown command \"" + command + "\"");
  } catch (const UsageError& e) {
    // Usage errors print the help after the message and exit with 2; every other exception exits
    // with 1.
    std::fprintf(stderr, "tessaline-desk: %s\n%s", e.what(), kHelp);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaline-desk: %s\n", e.what());
    return 1;
  }
}
