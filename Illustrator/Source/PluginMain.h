// PluginMain: the module's one entry.
//
// Keeps exactly one plug-in object in the message's globals pointer: creates
// it at "SP Interface" "Startup", deletes it at "Shutdown", revives it at
// "SP Access" "Reload", and routes every other call through the object's
// Dispatch. No exception leaves it: every answer is a code, and "!MSG" (not
// handled) becomes 0.
#pragma once

#include "HostTypes.h"

extern "C" HostErr PluginMain(const char* caller, const char* selector, void* message);

// The basic suite of the latest call (null before the first).
const HostBasicSuite* LatestBasicSuite();
