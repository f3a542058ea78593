// The state dump: the host's state as one JSON document, for tests and for
// people. Written by hand; texts are escaped as JSON requires.
//
// {
//   "host": {"majorVersion", "lifecycle", "pluginObject", "pluginName",
//            "accessHeld", "contextDepth", "exceptionEscaped"},
//   "window": {"class": "illustrator", "handle", "state", "foreground"},
//   "windows": [{"handle", "class", "title"}],       (the process's windows)
//   "windowMessages": N,        (messages from senders dispatched so far)
//   "menuGroups": [{"name", "parentItem", "options"}],
//   "menus": [{"handle", "key", "group", "text", "options", "enabled"}],  (in order)
//   "timers": [{"handle", "name", "period", "active", "ticks"}],
//   "notifiers": [{"handle", "name", "type"}],
//   "heldSuites": [{"name", "count"}],
//   "calls": [{"operation", "result", "code"}],       (host calls, in order)
//   "pluginCalls": [{"caller", "selector", "result", "code"}],
//   the documents, the actions played and the host objects not yet given
//   back: "currentDocument", "documents", "actions", "outstanding"
//   (DocumentDump.h)
// }
// "result" is the 32-bit code as a number, "code" the same as text (its
// four characters when printable).
#pragma once

#include <string>

namespace host {

// `previewStem`: see DocumentsJson.
std::string StateJson(const std::string& previewStem = "");
// Writes StateJson() to `path` and an SVG preview of each document beside
// it (state.json: state-doc1.svg, ...), each file whole or not at all; "-"
// writes the dump to standard output and no previews. False with `error`
// ("cannot write X: reason") when a file cannot be written.
bool WriteState(const std::string& path, std::string& error);

}  // namespace host
