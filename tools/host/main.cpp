// tessaline-host: the stand-in host application. Loads a plug-in module,
// serves the host's suites, and drives the plug-in from a script.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Driver.h"
#include "HostState.h"
#include "Loop.h"
#include "ModuleLoader.h"
#include "Script.h"
#include "platform/Files.h"
#include "platform/Ipc.h"
#include "platform/Platform.h"
#include "platform/Program.h"

namespace {

// Printed verbatim to standard output by --help. It is the only full description of the options
// and script commands; Usage points the user here instead of repeating it.
const char kHelp[] = R"(usage: tessaline-host [options] MODULE

Loads the plug-in module MODULE (for example bin/TSIllustrator.so), reads its
plug-in property list from the module file, checks the kind ("SPEA") and the
interface version (2), resolves the entry the list names, and starts the
plug-in: Startup, then the application-started notification. It then runs the
script (from --script, -c, or standard input line by line) and at its end, or
at "quit", sends the application-shutdown notification and Shutdown.

options:
  --script FILE              run the commands in FILE
  -c, --commands TEXT        run the commands in TEXT (";" separates commands)
  --no-startup               do not start the plug-in before the script
  --host-version N           the host's major version (default 15; 13, 14, ...)
  --missing-suite NAME       the host has no suite NAME ("AI Timer Suite")
  --fail-acquire NAME[=CODE] acquiring suite NAME fails with CODE (default CANT)
  --fail-call OP[@N]=CODE    the N-th call (default: every call) of the host
                             operation OP fails with CODE; OP is "Suite/Operation"
                             as in the state dump ("AI Menu Suite/AddMenuItem",
                             "SP Basic Suite/AcquireSuite AI Timer Suite")
  --fail-action NAME=CODE    playing the host action NAME answers CODE
                             ("adobe_saveACopyAs=FILE")
  --dispatch-during-actions  dispatch pending window messages while an
                             action plays, as a host's modal loop does
  --illegal-orders           allow steps out of order (a tick after Shutdown,
                             Reload twice, Startup twice, Shutdown without Startup)
  --window-base N            window handles start at N (decimal or 0x-hex), e.g.
                             0xFFFFFF00 for handles above the signed 32-bit range
  -h, --help                 this text
  --version                  the version

CODE is four characters ("!MEM", "CANT") or a number. Options may repeat.

Window messages (the plug-in's reply window, the main window) are dispatched
between script steps, while "wait" and "messages" run, and, when asked, while
an action plays.

script commands (one per line or separated by ";"; "#" starts a comment;
texts with blanks go in double quotes):
  startup                    Startup, then the application-started notification
  shutdown                   the application-shutdown notification, then Shutdown
  unload | reload            "SP Access" "Unload" / "Reload"
  tick [N]                   N (default 1) ticks of every active timer at once
  wait DURATION              run the main loop on the real clock (2s, 500ms);
                             timers tick by their period (1/60 s units)
  update                     menu updates for the items that asked for them
  pick "TEXT"                menu updates, then choose the item whose English
                             text is TEXT, e.g. pick "Job Details / Export..."
  send "CALLER" "SELECTOR"   one raw call to the plug-in
  window minimise|restore|foreground|background
                             the state of the main window (class "illustrator")
  messages N [TIMEOUT]       dispatch window messages (no ticks) until N messages
                             from other processes have arrived since the start
                             (TIMEOUT default 10s)
  modal on|off               dispatch window messages while an action plays
  on-action-failure stop|continue
                             stop: a step during which a host action answers
                             an error (the PDF save, a guide) fails like a
                             failed command, so the script ends with status 1;
                             continue (the default): go on
  dump FILE                  write the host state as JSON (menu updates first):
                             menus, groups, timers, notifiers, held suites, the
                             host calls made with their results, the plug-in calls;
                             "dump -" writes it to standard output (no previews)
  new-document W H           a new untitled document of W by H points; it
                             becomes the current document
  open FILE                  open a document saved by this host (current)
  save FILE                  save the current document in this host's format
                             (dictionary, art, artboards, profiles)
  close                      close the current document
  quit                       shut the plug-in down and stop

"dump FILE" also lists the documents (page, artboards, art with guide bits
and dictionaries, dictionary entries, profiles), the actions played with
their parameters, and writes an SVG preview of each document beside FILE
(state.json: state-doc1.svg, ...). "adobe_saveACopyAs" writes real PDF files.

A failing command of a script ends it (its line is named, or its number when
the script is one line, as with -c); commands typed on standard input are
reported one by one and the rest still run.

exit status: 0 done; 1 a script command failed; 2 bad usage or the module was
refused; 3 an exception left the plug-in's entry.
)";

// Prints the message and a one-line usage reminder to standard error and returns 2, the bad-usage
// status, so option handling can end main with "return Usage(...)".
int Usage(const std::string& message) {
  std::fprintf(stderr,
               "tessaline-host: %s\nusage: tessaline-host [options] MODULE (options and script "
               "commands: tessaline-host --help)\n",
               message.c_str());
  return 2;
}

// Standard output must have taken everything before the status is given.
int FinishOutput(int status) {
  // Buffered writes from fputs and printf may only fail when flushed, so a full disk or closed
  // stream shows up here. In that case 1 replaces even a status of 0, and errno still holds the
  // reason from the failing write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tessaline-host: cannot write standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return status;
}

// `text` quoted for an error message.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Fixed order: parse the options into the shared host state, read the script, load the module,
// create the main window, start the plug-in, run the script, shut down, destroy the window. Any
// failure before startup returns at once without calling the plug-in.
int main(int argc, char** argv) {
  host::HostState& h = host::TheHost();
  // Added to the host's groups before the module is loaded, so the entry exists before any plug-in
  // call.
  h.groups.push_back({"Place Document", 0, 0});
  std::string module, scriptFile, commands;
  bool haveCommands = false, startup = true;

  // Switched before anything is parsed or printed, so it applies to every later write, including
  // the help text and "dump -".
  tsp::UseBinaryStandardStreams();
  const std::vector<std::string> args = tsp::ProgramArguments(argc, argv);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and advances i past it, so the loop does not see it
    // again. It returns false when the option is the last argument, e.g. "--script" given with no
    // file.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    // Help and version return at once, ignoring any later arguments. Bad options before them have
    // already returned 2.
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return FinishOutput(0);
    } else if (a == "--version") {
      std::printf("tessaline-host %s\n", TS_VERSION);
      return FinishOutput(0);
    } else if (a == "--script") {
      if (!value(scriptFile)) return Usage("--script needs a file");
    } else if (a == "-c" || a == "--commands") {
      if (!value(commands)) return Usage(a + " needs commands");
      haveCommands = true;
    } else if (a == "--no-startup") {
      startup = false;
    } else if (a == "--illegal-orders") {
      h.options.illegalOrders = true;
    } else if (a == "--window-base") {
      if (!value(v)) return Usage("--window-base needs a number");
      char* end = nullptr;
      // Base 0 lets strtoull take decimal or 0x-hex, e.g. "0xFFFFFF00" gives 4294967040. A leading
      // '-' is refused separately because strtoull accepts a minus sign and wraps the value. A
      // trailing character such as in "12k" leaves end on 'k' and is refused.
      unsigned long long base = std::strtoull(v.c_str(), &end, 0);
      errno = 0;
      if (v.empty() || *end != '\0' || v[0] == '-' || errno == ERANGE)
        return Usage("--window-base needs a number (decimal or 0x-hex), not " + Quoted(v));
      tsp::SetWindowHandleBase(base);
    } else if (a == "--dispatch-during-actions") {
      h.options.dispatchDuringActions = true;
    } else if (a == "--fail-action") {
      if (!value(v)) return Usage("--fail-action needs NAME=CODE");
      // rfind splits at the last '=', so the code is always the text after it. eq == 0 refuses an
      // empty name. Example: "adobe_saveACopyAs=FILE" gives the name adobe_saveACopyAs and the
      // code parsed from "FILE".
      std::size_t eq = v.rfind('=');
      HostErr code = 0;
      if (eq == std::string::npos || eq == 0 || !host::ParseCode(v.substr(eq + 1), code)) {
        return Usage("--fail-action needs NAME=CODE (CODE: four characters or a number), not " +
                     Quoted(v));
      }
      h.options.failingActions[v.substr(0, eq)] = code;
    } else if (a == "--host-version") {
      if (!value(v)) return Usage("--host-version needs a number");
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      // Base 10 only, so "0x10" stops at 'x' and is refused. An empty value or anything outside 1
      // to 1000 is refused as well.
      if (v.empty() || *end != '\0' || n < 1 || n > 1000)
        return Usage("--host-version needs a number from 1 to 1000, not " + Quoted(v));
      h.options.majorVersion = static_cast<int>(n);
    } else if (a == "--missing-suite") {
      if (!value(v)) return Usage("--missing-suite needs a name");
      h.options.missingSuites.insert(v);
    } else if (a == "--fail-acquire") {
      if (!value(v)) return Usage("--fail-acquire needs a name");
      // Without '=' the whole text is the suite name and the code stays CANT. With it, e.g. "AI
      // Timer Suite=!MEM", resize cuts the text back to "AI Timer Suite" before it is stored.
      HostErr code = kHostCantErr;
      std::size_t eq = v.rfind('=');
      if (eq != std::string::npos) {
        if (!host::ParseCode(v.substr(eq + 1), code))
          return Usage(
              "--fail-acquire needs NAME[=CODE] (CODE: four characters or a number), not " +
              Quoted(v));
        v.resize(eq);
      }
      h.options.failingAcquires[v] = code;
    } else if (a == "--fail-call") {
      if (!value(v)) return Usage("--fail-call needs OP[@N]=CODE");
      // The code is split off at the last '=' first; only then is "@N" looked for in the remaining
      // operation text. Example: "AI Menu Suite/AddMenuItem@2=CANT" gives the operation "AI Menu
      // Suite/AddMenuItem" and nth 2.
      std::size_t eq = v.rfind('=');
      host::CallFault fault;
      if (eq == std::string::npos || !host::ParseCode(v.substr(eq + 1), fault.code)) {
        return Usage("--fail-call needs OP[@N]=CODE (CODE: four characters or a number), not " +
                     Quoted(v));
      }
      std::string op = v.substr(0, eq);
      std::size_t at = op.rfind('@');
      if (at != std::string::npos) {
        char* end = nullptr;
        // For "OP@=CODE" strtol reads nothing, end sits on the terminating zero and nth is 0,
        // which the check below refuses. "OP@2x=CODE" stops on 'x' and is refused.
        fault.nth = std::strtol(op.c_str() + at + 1, &end, 10);
        if (*end != '\0' || fault.nth < 1)
          return Usage("--fail-call needs a call number N of 1 or more in OP@N=CODE, not " +
                       Quoted(v));
        op.resize(at);
      }
      h.options.callFaults.insert({op, fault});
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + Quoted(a));
    } else if (module.empty()) {
      module = a;
    } else {
      return Usage("more than one module");
    }
  }
  if (module.empty()) return Usage("no module named");

  // The script is read before anything starts: a script that cannot be read
  // stops the host before the plug-in runs.
  std::string scriptText;
  // Read in binary mode so the parser sees the file's bytes as stored. The whole script is in
  // memory before the module is touched.
  if (!scriptFile.empty()) {
    std::ifstream in;
    tsp::OpenStream(in, tsp::PathFromUtf8(scriptFile), std::ios::in | std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tessaline-host: cannot open %s: %s\n", scriptFile.c_str(),
                   tsp::ErrorText(tsp::LastError()).c_str());
      return 2;
    }
    // Cleared so that a failure reported by bad() does not pick up a stale errno from earlier
    // calls. EIO stands in when the read failed without setting errno.
    errno = 0;
    scriptText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "tessaline-host: cannot read %s: %s\n", scriptFile.c_str(),
                   std::strerror(errno ? errno : EIO));
      return 2;
    }
  }

  host::LoadedModule loaded;
  std::string error;
  // A module that fails to load or is refused ends with status 2, before any window exists.
  if (!host::LoadPluginModule(module, loaded, error)) {
    std::fprintf(stderr, "tessaline-host: module refused: %s\n", error.c_str());
    return 2;
  }

  // A zero handle means no window was made. This ends with status 1 before the plug-in is started.
  if (host::CreateMainWindow() == 0) {
    std::fprintf(stderr, "tessaline-host: cannot create the main window: %s\n",
                 tsp::ErrorText(tsp::LastError()).c_str());
    return 1;
  }
  // Pumps with a zero timeout, so it dispatches only the messages already pending and returns at
  // once. It is stored in the host state for use while an action plays.
  h.modalPump = [] { host::PumpMessages(std::chrono::milliseconds(0)); };

  host::PluginDriver driver(loaded.entry);
  int status = 0;
  bool quit = false;
  // A failed startup sets status 1, and the status check below then skips the script entirely.
  // Shutdown further down still runs if the lifecycle reached kStarted.
  if (startup && !driver.Startup(error)) {
    std::fprintf(stderr, "tessaline-host: %s\n", error.c_str());
    status = 1;
  }

  // The whole text is parsed before any command runs, so a syntax error anywhere in it runs
  // nothing. Any failure prints the message, sets status 1 and returns false.
  auto run = [&](const std::string& text) {
    std::vector<host::Command> script;
    if (!host::ParseScript(text, script, error) || !host::RunScript(driver, script, quit, error)) {
      std::fprintf(stderr, "tessaline-host: script %s\n", error.c_str());
      status = 1;
      return false;
    }
    return true;
  };
  if (status == 0) {
    // Only one source runs: --script wins over -c, and standard input is read only when neither
    // was given.
    if (!scriptFile.empty()) {
      run(scriptText);
    } else if (haveCommands) {
      run(commands);
    } else {
      std::string line;
      // Each line is parsed and run on its own until "quit" or end of input. A failed line is
      // reported by run, and status is put back to 0 so the rest still runs and the exit status
      // stays 0.
      while (!quit && std::getline(std::cin, line)) {
        if (!run(line)) status = 0;  // interactive: report and go on
      }
    }
  }

  // Runs only when the script did not quit and the plug-in is still started. After a script
  // "shutdown" the lifecycle has moved on, so Shutdown is not sent twice. Its error is ignored,
  // leaving the status as the script left it.
  if (!quit && h.lifecycle == host::Lifecycle::kStarted) {
    std::string ignored;
    driver.Shutdown(ignored);
  }
  // Destroyed only after the plug-in has been shut down.
  tsp::DestroyMessageWindow(host::MainWindow());
  // An exception out of the plug-in's entry gives status 3, which overrides both the script's
  // status and the output check.
  if (h.exceptionEscaped) {
    std::fprintf(stderr, "tessaline-host: an exception left the plug-in's entry\n");
    return 3;
  }
  // Even after a successful script, a failed write to standard output turns the status into 1.
  return FinishOutput(status);
}
