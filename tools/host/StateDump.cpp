#include "StateDump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "DocumentDump.h"
#include "FileOut.h"
#include "HostState.h"
#include "Loop.h"
#include "platform/Ipc.h"

namespace host {
namespace {

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

std::string Code(HostErr r) {
  return "\"result\": " + std::to_string(r) + ", \"code\": " + Quote(CodeText(r));
}

const char* LifecycleText(Lifecycle l) {
  switch (l) {
    case Lifecycle::kLoaded:
      return "loaded";
    case Lifecycle::kStarted:
      return "started";
    case Lifecycle::kUnloaded:
      return "unloaded";
    case Lifecycle::kShutDown:
      return "shut down";
  }
  return "";
}

// Joins the items of a list, one per line.
template <class List, class F>
std::string Array(const List& list, F&& item) {
  std::string out = "[";
  std::size_t i = 0;
  for (const auto& x : list) {
    out += (i ? ",\n    " : "\n    ") + item(x, i + 1);
    ++i;
  }
  return out + (i ? "\n  ]" : "]");
}

}  // namespace

std::string StateJson(const std::string& previewStem) {
  const HostState& h = TheHost();
  std::string s = "{\n";
  s += "  \"host\": {\"majorVersion\": " + std::to_string(h.options.majorVersion) +
       ", \"lifecycle\": " + Quote(LifecycleText(h.lifecycle)) +
       ", \"pluginName\": " + Quote(h.pluginName) +
       ", \"accessHeld\": " + std::to_string(h.accessHeld) +
       ", \"contextDepth\": " + std::to_string(h.contextDepth) +
       ", \"exceptionEscaped\": " + Bool(h.exceptionEscaped) + "},\n";
  tsp::WindowHandle main = MainWindow();
  s += "  \"window\": {\"class\": \"illustrator\", \"handle\": " + std::to_string(main) +
       ", \"state\": " + Quote(tsp::IsMinimised(main) ? "minimised" : "restored") +
       ", \"foreground\": " + Bool(main != 0 && tsp::ForegroundWindow() == main) + "},\n";
  s += "  \"windows\": " +
       Array(tsp::ProcessWindows(),
             [](const tsp::WindowInfo& w, std::size_t) {
               return "{\"handle\": " + std::to_string(w.handle) +
                      ", \"class\": " + Quote(w.className) + ", \"title\": " + Quote(w.title) + "}";
             }) +
       ",\n";
  s += "  \"windowMessages\": " + std::to_string(MessagesReceived()) + ",\n";
  s += "  \"menuGroups\": " +
       Array(h.groups,
             [](const MenuGroup& g, std::size_t) {
               return "{\"name\": " + Quote(g.name) +
                      ", \"parentItem\": " + std::to_string(g.parentItem) +
                      ", \"options\": " + std::to_string(g.options) + "}";
             }) +
       ",\n";
  s += "  \"menus\": " +
       Array(h.items,
             [](const MenuItem& m, std::size_t n) {
               return "{\"handle\": " + std::to_string(n) + ", \"key\": " + Quote(m.key) +
                      ", \"group\": " + Quote(m.group) + ", \"text\": " + Quote(m.text) +
                      ", \"options\": " + std::to_string(m.options) +
                      ", \"enabled\": " + Bool(m.enabled) + "}";
             }) +
       ",\n";
  s += "  \"timers\": " +
       Array(h.timers,
             [](const Timer& t, std::size_t n) {
               return "{\"handle\": " + std::to_string(n) + ", \"name\": " + Quote(t.name) +
                      ", \"period\": " + std::to_string(t.period) +
                      ", \"active\": " + Bool(t.active) +
                      ", \"ticks\": " + std::to_string(t.ticks) + "}";
             }) +
       ",\n";
  s += "  \"notifiers\": " +
       Array(h.notifiers,
             [](const Notifier& x, std::size_t n) {
               return "{\"handle\": " + std::to_string(n) + ", \"name\": " + Quote(x.name) +
                      ", \"type\": " + Quote(x.type) + "}";
             }) +
       ",\n";
  s += "  \"heldSuites\": " +
       Array(h.heldSuites,
             [](const auto& p, std::size_t) {
               return "{\"name\": " + Quote(p.first) + ", \"count\": " + std::to_string(p.second) +
                      "}";
             }) +
       ",\n";
  s += DocumentsJson(previewStem);
  s += "  \"calls\": " +
       Array(h.calls,
             [](const CallRecord& c, std::size_t) {
               return "{\"operation\": " + Quote(c.operation) + ", " + Code(c.result) + "}";
             }) +
       ",\n";
  s += "  \"pluginCalls\": " +
       Array(h.pluginCalls,
             [](const PluginCall& c, std::size_t) {
               return "{\"caller\": " + Quote(c.caller) + ", \"selector\": " + Quote(c.selector) +
                      ", " + Code(c.result) + "}";
             }) +
       "\n";
  return s + "}\n";
}

bool WriteState(const std::string& path, std::string& error) {
  if (path == "-") {
    const std::string json = StateJson("");
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout)) {
      error = std::string("cannot write standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::string stem = WriteDocumentPreviews(path, error);
  return !stem.empty() && WriteFileWhole(path, StateJson(stem), error);
}

}  // namespace host
