#include "PluginMain.h"

#include <cstring>
#include <new>

#include "TSIllustrator.h"
#include "utils/Log.h"

namespace {

const HostBasicSuite* gLatestBasic = nullptr;

bool SameText(const char* left, const char* right) { return std::strcmp(left, right) == 0; }

// Routes one call. Each path runs the plug-in's work through exactly one
// boundary: HostCodeOf here for the lifetime operations, the object's
// Dispatch for every other call.
HostErr RouteCall(const char* caller, const char* selector, HostMessageData* message) {
  gLatestBasic = message->basic;
  Plugin* plugin = Plugin::FromGlobals(message->globals);
  HostErr err = kHostNoErr;

  if (SameText(caller, kHostCallerInterface) && SameText(selector, kHostSelStartup)) {
    if (plugin) {
      // The host started the plug-in twice without a shutdown: keep the one
      // object (a second one would orphan the first with its suites).
      TSLOG(tsu::kLogDebug) << "Startup while started: the plug-in object is kept";
    } else {
      plugin = new (std::nothrow) TSIllustratorPlugin(message->self);
      if (!plugin) {
        err = kHostOutOfMemoryErr;
      } else {
        message->globals = plugin;
        err = HostCodeOf([&] { return plugin->OnStartup(message); });
        if (err != kHostNoErr) {
          delete plugin;
          plugin = nullptr;
          message->globals = nullptr;
        }
      }
    }
  } else if (SameText(caller, kHostCallerInterface) && SameText(selector, kHostSelShutdown) &&
             plugin) {
    err = HostCodeOf([&] { return plugin->OnShutdown(message); });
    delete plugin;
    plugin = nullptr;
    message->globals = nullptr;
  }

  if (plugin) {
    if (SameText(caller, kHostCallerAccess) && SameText(selector, kHostSelReload)) {
      err = HostCodeOf([&] { return plugin->OnReload(message); });
    } else {
      err = plugin->HasSuites() ? plugin->Dispatch(caller, selector, message) : kHostNoErr;
    }
  }

  err = HostAnswer(err);
  // Without an object the report has nothing to show either.
  if (err != kHostNoErr && plugin) plugin->ReportFailure(err, caller, selector, message);
  return err;
}

}  // namespace

const HostBasicSuite* LatestBasicSuite() { return gLatestBasic; }

extern "C" TS_PLUGIN_EXPORT HostErr PluginMain(const char* caller, const char* selector,
                                               void* message) {
  // A call without its strings or message, or with a message that is not a
  // host message, is refused before anything reads it.
  if (!caller || !selector || !message) return kHostBadParameterErr;
  auto* data = static_cast<HostMessageData*>(message);
  if (data->checkWord != kHostMessageCheckWord) return kHostBadParameterErr;
  // The boundaries inside map the plug-in's work; this one only makes sure
  // that nothing else (the routing, a report) ever lets an exception out.
  try {
    return RouteCall(caller, selector, data);
  } catch (...) {
    return kHostCantErr;
  }
}
