/*
 * Parses and runs the host's command scripts. ParseScript splits the text into Commands, tagging
 * each with its line, its position and whether the whole script was one line. RunScript runs them
 * in order through RunOne, which checks the argument count and then calls the driver, the loop,
 * the document functions or the state dump. Before each step waiting window messages are
 * dispatched. After a step, any played action that failed can turn that step into a failure. Every
 * error is prefixed by Place, which names the line or, for a one-line script, the command's number
 * and words.
 */
#include "Script.h"

#include <chrono>
#include <cstdlib>

#include "DocumentFile.h"
#include "Documents.h"
#include "HostState.h"
#include "Loop.h"
#include "StateDump.h"

namespace host {

bool ParseScript(const std::string& text, std::vector<Command>& out, std::string& error) {
  out.clear();
  Command current;
  int line = 1;
  std::size_t i = 0;
  // Empty commands are dropped, so blank lines, comment-only lines and ";;" add nothing.
  auto finish = [&] {
    if (!current.words.empty()) out.push_back(current);
    current = Command();
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == ';') {
      finish();
      if (c == '\n') ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else {
      // A command's line is the line of its first word.
      if (current.words.empty()) current.line = line;
      std::string word;
      if (c == '"') {
        ++i;
        bool closed = false;
        while (i < text.size() && text[i] != '\n') {
          if (text[i] == '\\' && i + 1 < text.size() &&
              (text[i + 1] == '"' || text[i + 1] == '\\')) {
            word += text[i + 1];
            i += 2;
          } else if (text[i] == '"') {
            ++i;
            closed = true;
            break;
          } else {
            word += text[i++];
          }
        }
        if (!closed) {
          error = "line " + std::to_string(line) + ": unterminated quote";
          return false;
        }
      } else {
        // An unquoted word runs up to a blank or ";", so a '"' or '#' inside it stays part of the
        // word.
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
               text[i] != '\r' && text[i] != ';') {
          word += text[i++];
        }
      }
      current.words.push_back(word);
    }
  }
  finish();
  // The script counts as one line only if it holds no newline at all, so "startup; tick 3" gives
  // commands 1 and 2 with oneLine set, and a trailing newline turns that off.
  const bool oneLine = line == 1;
  for (std::size_t n = 0; n < out.size(); ++n) {
    out[n].number = static_cast<int>(n + 1);
    out[n].oneLine = oneLine;
  }
  return true;
}

namespace {

// Where a command stands, for its error: its line in a script of lines; its
// number and words among commands given on one line ("-c").
std::string Place(const Command& c) {
  if (!c.oneLine) return "line " + std::to_string(c.line);
  std::string words;
  // The words are joined with single spaces; any quotes they had are gone by now.
  for (const std::string& w : c.words) words += (words.empty() ? "" : " ") + w;
  return "command " + std::to_string(c.number) + " (" + words + ")";
}

// "2s", "500ms", "1.5s" -> milliseconds; false when it is none of those.
bool ParseDuration(const std::string& text, std::chrono::milliseconds& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The unit is whatever strtod did not consume. The range check applies to the number before the
  // unit is applied, and fractions of a millisecond are truncated: "1.5s" gives 1500, "0.4ms"
  // gives 0.
  std::string unit(end);
  if (end == text.c_str() || v < 0 || v > 3600 * 1000) return false;
  if (unit == "ms") {
    out = std::chrono::milliseconds(static_cast<long long>(v));
  } else if (unit == "s" || unit.empty()) {
    out = std::chrono::milliseconds(static_cast<long long>(v * 1000));
  } else {
    return false;
  }
  return true;
}

bool RunOne(PluginDriver& driver, const Command& c, bool& quit, std::string& error) {
  // ParseScript never emits a command without words, so words[0] exists.
  const std::string& verb = c.words[0];
  std::size_t args = c.words.size() - 1;
  auto want = [&](std::size_t n) {
    if (args == n) return true;
    error = verb + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
    return false;
  };
  // A command that takes one of two words: `flag` becomes whether it was the first.
  auto either = [&](const char* yes, const char* no, bool& flag) {
    if (!want(1)) return false;
    if (c.words[1] != yes && c.words[1] != no) {
      error = verb + " takes " + yes + " or " + no;
      return false;
    }
    flag = c.words[1] == yes;
    return true;
  };
  if (verb == "startup") return want(0) && driver.Startup(error);
  if (verb == "shutdown") return want(0) && driver.Shutdown(error);
  if (verb == "unload") return want(0) && driver.Unload(error);
  if (verb == "reload") return want(0) && driver.Reload(error);
  if (verb == "update") return want(0) && driver.UpdateMenus(error);
  if (verb == "tick") {
    int n = 1;
    // Two or more arguments go through want(1) only to set its "takes 1 argument" error.
    if (args > 1) return want(1);
    if (args == 1) {
      char* end = nullptr;
      long v = std::strtol(c.words[1].c_str(), &end, 10);
      // end must reach the terminator, so trailing text such as "3x" is refused.
      if (*end != '\0' || v < 0 || v > 1000000) {
        error = "tick needs a count";
        return false;
      }
      n = static_cast<int>(v);
    }
    return driver.Tick(n, error);
  }
  if (verb == "wait") {
    std::chrono::milliseconds d;
    if (!want(1)) return false;
    if (!ParseDuration(c.words[1], d)) {
      error = "wait needs a duration such as 2s or 500ms";
      return false;
    }
    // Unlike tick, this runs on the real clock, and ticks reach the plug-in only while it is
    // started.
    RunFor(driver, d);
    return true;
  }
  if (verb == "pick") return want(1) && driver.Pick(c.words[1], error);
  if (verb == "send") {
    if (!want(2)) return false;
    driver.Send(c.words[1].c_str(), c.words[2].c_str());
    return true;
  }
  if (verb == "window") {
    if (!want(1)) return false;
    tsp::WindowHandle main = MainWindow();
    const std::string& w = c.words[1];
    if (w == "minimise") {
      tsp::ShowMinimised(main, true);
    } else if (w == "restore") {
      tsp::ShowMinimised(main, false);
    } else if (w == "foreground") {
      tsp::SetForegroundWindow(main);
    } else if (w == "background") {
      // Passing 0 gives foreground to no window, which takes it away from the main window.
      tsp::SetForegroundWindow(0);
    } else {
      error = "window takes minimise, restore, foreground or background";
      return false;
    }
    return true;
  }
  if (verb == "new-document") {
    if (!want(2)) return false;
    char* end1 = nullptr;
    char* end2 = nullptr;
    double w = std::strtod(c.words[1].c_str(), &end1);
    double h = std::strtod(c.words[2].c_str(), &end2);
    // The negated bounds test also refuses NaN sizes.
    if (*end1 != '\0' || *end2 != '\0' ||
        !(w > 0 && w <= kMaxPageSide && h > 0 && h <= kMaxPageSide)) {
      error = "new-document needs a width and a height in points (up to 16384)";
      return false;
    }
    // The empty name makes the document untitled.
    AddDocument(MakeDocument("", w, h));
    return true;
  }
  if (verb == "open") return want(1) && OpenDocument(c.words[1], error);
  if (verb == "save") return want(1) && SaveCurrentDocument(c.words[1], error);
  if (verb == "close") {
    if (!want(0)) return false;
    if (!CloseCurrentDocument()) {
      error = "no document is open";
      return false;
    }
    return true;
  }
  if (verb == "messages") {
    // A wrong argument count goes through want(1) for its error text.
    if (args < 1 || args > 2) return want(1);
    char* end = nullptr;
    long n = std::strtol(c.words[1].c_str(), &end, 10);
    if (*end != '\0' || n < 0 || n > 1000000) {
      error = "messages needs a count";
      return false;
    }
    // Default wait when no timeout is given.
    std::chrono::milliseconds timeout(10000);
    if (args == 2 && !ParseDuration(c.words[2], timeout)) {
      error = "messages needs a duration such as 10s";
      return false;
    }
    if (!WaitForMessages(static_cast<std::size_t>(n), timeout)) {
      // The count in the error is the total since the host started, as the target N is.
      error = "only " + std::to_string(MessagesReceived()) + " of " + c.words[1] +
              " window messages arrived";
      return false;
    }
    return true;
  }
  if (verb == "modal") return either("on", "off", TheHost().options.dispatchDuringActions);
  if (verb == "dump") {
    if (!want(1)) return false;
    // Menu states are refreshed before the dump only while the plug-in is started; a failed
    // refresh does not stop the dump.
    if (TheHost().lifecycle == Lifecycle::kStarted) {
      std::string ignored;
      driver.UpdateMenus(ignored);
    }
    return WriteState(c.words[1], error);
  }
  if (verb == "on-action-failure") {
    return either("stop", "continue", TheHost().options.stopOnActionFailure);
  }
  if (verb == "quit") {
    if (!want(0)) return false;
    quit = true;
    // quit is set first, so the caller stops even when this Shutdown fails.
    if (TheHost().lifecycle == Lifecycle::kStarted) return driver.Shutdown(error);
    return true;
  }
  error = "unknown command " + verb;
  return false;
}

}  // namespace

bool RunScript(PluginDriver& driver, const std::vector<Command>& commands, bool& quit,
               std::string& error) {
  quit = false;
  for (const Command& c : commands) {
    // Between steps the loop is idle: messages that are there are dispatched.
    PumpMessages(std::chrono::milliseconds(0));
    // The count of played actions before the step, so only the actions this step added are
    // checked.
    const std::size_t played = Docs().played.size();
    bool ok = RunOne(driver, c, quit, error);
    // Only the first failing action is reported; the loop stops once ok is false.
    if (ok && TheHost().options.stopOnActionFailure) {
      // An action that failed during this step (a tick, a pick, ...) stops
      // the script as a failed command would.
      for (std::size_t i = played; i < Docs().played.size() && ok; ++i) {
        const PlayedAction& a = Docs().played[i];
        if (a.result == kHostNoErr) continue;
        error = "the action \"" + a.name + "\" failed with " + CodeText(a.result);
        ok = false;
      }
    }
    if (!ok) {
      error = Place(c) + ": " + error;
      return false;
    }
    // After a successful quit no further command runs.
    if (quit) break;
  }
  return true;
}

}  // namespace host
