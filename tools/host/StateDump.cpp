/*
 * Builds the host's JSON state dump as text, in a fixed member order: host, main window, process
 * windows, message count, menus, timers, notifiers, held suites, documents, calls and plug-in
 * calls. The Array helper formats each list, and WriteState either prints the dump to standard
 * output or first writes the document previews and then the dump file.
 */
#include "StateDump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "DocumentDump.h"
#include "FileOut.h"
#include "HostState.h"
#include "JsonText.h"
#include "Loop.h"
#include "platform/Ipc.h"

namespace host {
namespace {

// Joins the items of a list, one per line.
template <class List, class F>
std::string Array(const List& list, F&& item) {
  std::string out = "[";
  std::size_t i = 0;
  for (const auto& x : list) {
    // The item formatter gets each element and its position counted from 1, which serves as the
    // handle for menus, timers and notifiers. Two items give "[\n    a,\n    b\n  ]"; an empty
    // list gives "[]".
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
       ", \"lifecycle\": " + JsonString(LifecycleName(h.lifecycle)) +
       ", \"pluginName\": " + JsonString(h.pluginName) +
       ", \"accessHeld\": " + std::to_string(h.accessHeld) +
       ", \"contextDepth\": " + std::to_string(h.contextDepth) +
       ", \"exceptionEscaped\": " + JsonBool(h.exceptionEscaped) + "},\n";
  tsp::WindowHandle main = MainWindow();
  s += "  \"window\": {\"class\": \"illustrator\", \"handle\": " + std::to_string(main) +
       ", \"state\": " + JsonString(tsp::IsMinimised(main) ? "minimised" : "restored") +
       ", \"foreground\": " + JsonBool(main != 0 && tsp::ForegroundWindow() == main) + "},\n";
  s += "  \"windows\": " +
       Array(tsp::ProcessWindows(),
             [](const tsp::WindowInfo& w, std::size_t) {
               return "{\"handle\": " + std::to_string(w.handle) +
                      ", \"class\": " + JsonString(w.className) +
                      ", \"title\": " + JsonString(w.title) + "}";
             }) +
       ",\n";
  s += "  \"windowMessages\": " + std::to_string(MessagesReceived()) + ",\n";
  s += "  \"menuGroups\": " +
       Array(h.groups,
             [](const MenuGroup& g, std::size_t) {
               return "{\"name\": " + JsonString(g.name) +
                      ", \"parentItem\": " + std::to_string(g.parentItem) +
                      ", \"options\": " + std::to_string(g.options) + "}";
             }) +
       ",\n";
  s += "  \"menus\": " +
       Array(h.items,
             [](const MenuItem& m, std::size_t n) {
               return "{\"handle\": " + std::to_string(n) + ", \"key\": " + JsonString(m.key) +
                      ", \"group\": " + JsonString(m.group) + ", \"text\": " + JsonString(m.text) +
                      ", \"options\": " + std::to_string(m.options) +
                      ", \"enabled\": " + JsonBool(m.enabled) + "}";
             }) +
       ",\n";
  s += "  \"timers\": " +
       Array(h.timers,
             [](const Timer& t, std::size_t n) {
               return "{\"handle\": " + std::to_string(n) + ", \"name\": " + JsonString(t.name) +
                      ", \"period\": " + std::to_string(t.period) +
                      ", \"active\": " + JsonBool(t.active) +
                      ", \"ticks\": " + std::to_string(t.ticks) + "}";
             }) +
       ",\n";
  s += "  \"notifiers\": " +
       Array(h.notifiers,
             [](const Notifier& x, std::size_t n) {
               return "{\"handle\": " + std::to_string(n) + ", \"name\": " + JsonString(x.name) +
                      ", \"type\": " + JsonString(x.type) + "}";
             }) +
       ",\n";
  s += "  \"heldSuites\": " +
       Array(h.heldSuites,
             [](const auto& p, std::size_t) {
               return "{\"name\": " + JsonString(p.first) +
                      ", \"count\": " + std::to_string(p.second) + "}";
             }) +
       ",\n";
  // The preview stem goes to the document entries; it is empty when the dump goes to standard
  // output.
  s += DocumentsJson(previewStem);
  s += "  \"calls\": " +
       Array(h.calls,
             [](const CallRecord& c, std::size_t) {
               return "{\"operation\": " + JsonString(c.operation) + ", " +
                      ResultMembers(c.result) + "}";
             }) +
       ",\n";
  s += "  \"pluginCalls\": " +
       Array(h.pluginCalls,
             [](const PluginCall& c, std::size_t) {
               return "{\"caller\": " + JsonString(c.caller) +
                      ", \"selector\": " + JsonString(c.selector) + ", " + ResultMembers(c.result) +
                      "}";
             }) +
       "\n";
  return s + "}\n";
}

bool WriteState(const std::string& path, std::string& error) {
  if (path == "-") {
    const std::string json = StateJson("");
    // Both a short write and a failed flush count as failure, and the message comes from errno.
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout)) {
      error = std::string("cannot write standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  // The previews are written first; an empty stem is taken as failure and no dump is written.
  std::string stem = WriteDocumentPreviews(path, error);
  return !stem.empty() && WriteFileWhole(path, StateJson(stem), error);
}

}  // namespace host
