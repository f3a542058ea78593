// The per-user pipe between the plug-in and the desktop application: the one
// place that names it, for the plug-in (which writes to it) and for the
// stand-in desktop application (which serves it).
#pragma once

#include <string>

namespace tsu {

// "\\.\pipe\tessaline_corvane_ipc." followed by the user name: the value of
// the environment variable USERNAME, else of USER, else "123", taken as it is
// (no case change, no escaping; the platform layer maps the name safely).
// The name is UTF-8: on Windows it is read from the wide environment, so a
// user name outside the ANSI code page is kept whole. Read on every call.
std::string DeskPipeName();

}  // namespace tsu
