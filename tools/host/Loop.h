// The host's main loop: the one thread on which timer ticks, script steps
// and window messages reach the plug-in, one at a time, between host calls.
// The host's main window (class "illustrator") and every other window of the
// process (the plug-in's reply window included) get their messages here.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "Driver.h"
#include "platform/Ipc.h"

namespace host {

// Creates the host's main window (class "illustrator", not minimised, the
// foreground window). Its procedure restores it on SC_RESTORE. 0 when the
// window cannot be made.
tsp::WindowHandle CreateMainWindow();
tsp::WindowHandle MainWindow();

// Dispatches the window messages of the process, waiting up to `wait` for
// one. Answers the number of messages from senders dispatched.
std::size_t PumpMessages(std::chrono::milliseconds wait);
// Messages from senders dispatched since the host started.
std::size_t MessagesReceived();
// Dispatches window messages (and nothing else) until `count` messages from
// senders have arrived since the host started. False when `timeout` passes.
bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout);

// Runs the loop for `duration` on the real clock: every active timer gets a
// tick each time its period (1/60 s units) has passed, and window messages
// are dispatched while it waits. Ticks go out only while the plug-in is
// started.
void RunFor(PluginDriver& driver, std::chrono::milliseconds duration);

}  // namespace host
