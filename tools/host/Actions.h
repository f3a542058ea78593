// The action player: plays the host actions the plug-in uses on the current
// document, "adobe_makeGuide" and "adobe_saveACopyAs" (their parameters are
// described in HostSuites.h). Every action played is recorded with the whole
// parameter block it was given, for the state dump.
//
// While an action plays, the host runs its modal loop once: when
// Options::dispatchDuringActions is set and HostState::modalPump is
// installed, the pump dispatches the window messages that are pending.
#pragma once

#include <string>
#include <vector>

#include "Documents.h"

namespace host {

// `params` may be null (no parameters). Answers kHostNoSuchActionErr for a
// name the host does not know, the code of Options::failingActions for a
// name listed there, kHostNoDocumentErr without a current document,
// kHostBadParameterErr for a bad dialog mode or a missing or bad parameter,
// kHostFileErr when the PDF cannot be written.
HostErr PlayHostAction(const char* name, int dialogMode, const std::vector<ActionParam>* params);

// The PDF version of a "comp" code (19 -> "1.3" ... 23 -> "1.7"); empty for
// any other code.
std::string PdfVersionOfCode(int code);

}  // namespace host
