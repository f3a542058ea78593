// The host's script language: one command per line (or separated by ";"),
// words separated by blanks, texts with blanks in double quotes ("\"" and
// "\\" escape inside them), "#" starts a comment.
//
//   startup                 Startup, then the application-started notification
//   shutdown                the application-shutdown notification, then Shutdown
//   unload | reload         "SP Access" "Unload" / "Reload"
//   tick [N]                N (default 1) ticks of every active timer at once
//   wait DURATION           run the main loop on the real clock: 2s, 500ms
//   update                  "AI Update" for every item that asked for updates
//   pick "TEXT"             menu updates, then "AI Go" for the item whose
//                           English (or shown) text is TEXT
//   send "CALLER" "SELECTOR"  one raw call with the plain message header
//   window minimise|restore|foreground|background   the main window's state
//   messages N [TIMEOUT]    dispatch window messages (no ticks) until N
//                           messages from senders have arrived since the
//                           host started (TIMEOUT default 10s; then it fails)
//   modal on|off            dispatch window messages while an action plays
//   new-document W H        a new untitled document of W by H points (current)
//   open FILE               open a document the host saved (current)
//   save FILE               save the current document in the host's format
//   close                   close the current document
//   dump FILE               write the JSON state dump (menu updates first)
//                           and an SVG preview of each document beside it;
//                           "dump -" writes the dump to stdout, no previews
//   on-action-failure stop|continue
//                           stop: a step during which a host action (the PDF
//                           save, a guide) answers an error fails as a
//                           command does; continue (the default): go on
//   quit                    shutdown (when started) and stop
//
// Window messages that are waiting are dispatched before every step.
//
// Steps that break the call order (a tick after Shutdown, Reload twice,
// Startup twice, Shutdown without Startup, ...) are refused unless the host
// runs with --illegal-orders.
#pragma once

#include <string>
#include <vector>

#include "Driver.h"

namespace host {

struct Command {
  int line = 0;          // 1 for every command of a one-line script
  int number = 0;        // 1 for the first command of the script
  bool oneLine = false;  // the script is one line: errors name the number
  std::vector<std::string> words;
};

// Splits a script into commands. False with `error` set on an unterminated
// quote.
bool ParseScript(const std::string& text, std::vector<Command>& out, std::string& error);

// Runs the commands in order. Stops at the first failing one (false, with
// `error` naming its line, or its number in a one-line script). `quit` sets
// `quit`.
bool RunScript(PluginDriver& driver, const std::vector<Command>& commands, bool& quit,
               std::string& error);

}  // namespace host
