// The pipe to the desktop application: its name for the current user, the
// delivery of one message per connection, the desktop application's
// registration, the process check and its start.
//
// Everything runs on the host's main thread. Opening the pipe and writing to
// it give up after 2 seconds each, so a desktop application that hangs costs
// the host at most that per connection.
#pragma once

#include <string>

#include "utils/umessage.h"

namespace desklink {

// Writes the message's compact text form, in one connection, to the user's
// pipe (tsu::DeskPipeName). Throws std::runtime_error "cannot open pipe" when
// the pipe cannot be opened, or not within the limit. A write that fails or
// does not finish within the limit after the open ends the message quietly:
// it is not a reason to start the desktop application.
void SendMessage(const umessage& message);

// The registered path of the desktop application's executable (the default
// value of HKEY_CURRENT_USER's App Paths key "Tessaline6.exe"); empty when
// absent or when it does not fit a buffer of 16383 bytes.
std::u16string RegistryValue();

// True when a running process's image path contains `path`, compared without
// regard to letter case in any script (the system's ordinal ignore-case
// comparison). An empty path matches any process.
bool IsProcessRunning(const std::u16string& path);

// Starts the registered desktop application when it is not running and then
// waits 3000 ms; does nothing when it runs.
void LaunchDesktopApp();

}  // namespace desklink
