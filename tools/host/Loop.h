// The host's main loop: the one thread on which timer ticks and script
// steps reach the plug-in, one at a time, between host calls.
#pragma once

#include <chrono>
#include <string>

#include "Driver.h"

namespace host {

// Runs the loop for `duration` on the real clock: every active timer gets a
// tick each time its period (1/60 s units) has passed. Ticks go out only
// while the plug-in is started.
void RunFor(PluginDriver& driver, std::chrono::milliseconds duration);

}  // namespace host
