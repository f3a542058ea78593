// PluginMain: the module's one entry.
//
// Keeps exactly one plug-in object in the message's globals pointer: creates
// it at "SP Interface" "Startup", deletes it at "Shutdown", revives it at
// "SP Access" "Reload", and routes every other call through the object's
// Dispatch. No exception leaves it: every answer is a code, and "!MSG" (not
// handled) becomes 0. A call that fails is reported once, here, to the
// object's ReportFailure.
#pragma once

#include "HostError.h"
#include "HostTypes.h"

// What makes a function of the module visible to the host: an export of the
// DLL on Windows, default visibility in a module built with hidden ones.
#if defined(_WIN32)
#define TS_PLUGIN_EXPORT __declspec(dllexport)
#else
#define TS_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TS_PLUGIN_EXPORT HostErr PluginMain(const char* caller, const char* selector,
                                               void* message);

// The basic suite of the latest call (null before the first).
const HostBasicSuite* LatestBasicSuite();

// Where exceptions become host codes: runs one host call's work and answers
// its code; the host SDK's ai::Error becomes the code it carries, any other
// exception kHostCantErr. Every call from the host passes through it once:
// the entry runs the lifetime operations (Startup, Shutdown, Reload) through
// it, the plug-in's Dispatch every other call.
template <class Work>
HostErr HostCodeOf(Work&& work) noexcept {
  try {
    return work();
  } catch (const ai::Error& e) {
    return e.code();
  } catch (...) {
    return kHostCantErr;
  }
}

// What the host is answered for a code: "!MSG" (nothing handled the call)
// is 0, any other code itself.
constexpr HostErr HostAnswer(HostErr code) {
  return code == kHostUnhandledMsgErr ? kHostNoErr : code;
}
