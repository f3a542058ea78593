#include "PluginMain.h"

#include <cstring>
#include <new>

#include "HostError.h"
#include "TSIllustrator.h"
#include "utils/Log.h"

namespace {

const HostBasicSuite* gBasic = nullptr;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Runs one lifetime operation of the object, turning exceptions into codes.
template <class F>
HostErr Guarded(F&& f) {
  try {
    return f();
  } catch (const ai::Error& e) {
    return e.code();
  } catch (...) {
    return kHostCantErr;
  }
}

HostErr Entry(const char* caller, const char* selector, HostMessageData* message) {
  gBasic = message->basic;
  Plugin* plugin = Plugin::FromGlobals(message->globals);
  HostErr err = kHostNoErr;

  if (Is(caller, kHostCallerInterface) && Is(selector, kHostSelStartup)) {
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
        err = Guarded([&] { return plugin->OnStartup(message); });
        if (err != kHostNoErr) {
          delete plugin;
          plugin = nullptr;
          message->globals = nullptr;
        }
      }
    }
  } else if (Is(caller, kHostCallerInterface) && Is(selector, kHostSelShutdown) && plugin) {
    err = Guarded([&] { return plugin->OnShutdown(message); });
    delete plugin;
    plugin = nullptr;
    message->globals = nullptr;
  }

  if (plugin) {
    if (Is(caller, kHostCallerAccess) && Is(selector, kHostSelReload)) {
      err = Guarded([&] { return plugin->OnReload(message); });
    } else {
      err = plugin->HasSuites() ? plugin->Dispatch(caller, selector, message) : kHostNoErr;
    }
  }

  if (err == kHostUnhandledMsgErr) err = kHostNoErr;
  if (err != kHostNoErr) {
    if (plugin) {
      plugin->ReportFailure(err, caller, selector, message);
    }
    // Without an object the report has nothing to show either.
  }
  return err;
}

}  // namespace

const HostBasicSuite* LatestBasicSuite() { return gBasic; }

extern "C" __attribute__((visibility("default"))) HostErr PluginMain(const char* caller,
                                                                     const char* selector,
                                                                     void* message) {
  // A call without its strings or message, or with a message that is not a
  // host message, is refused before anything reads it.
  if (!caller || !selector || !message) return kHostBadParameterErr;
  auto* data = static_cast<HostMessageData*>(message);
  if (data->checkWord != kHostMessageCheckWord) return kHostBadParameterErr;
  return Guarded([&] { return Entry(caller, selector, data); });
}
