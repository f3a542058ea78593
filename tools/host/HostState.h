// The stand-in host's state: what the plug-in added (menus, groups, timers,
// notifiers), the host calls it made with their results, the calls the host
// made into the plug-in, and the options that stand in for
// other hosts and for faults. One per process (the suites are C function
// tables without a context pointer), reached through TheHost().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostTypes.h"

namespace host {

struct MenuItem {
  std::string key;    // the item key the plug-in gave
  std::string group;  // the group it was added under
  std::string text;
  int options = 0;
  bool enabled = true;
};

struct MenuGroup {
  std::string name;
  std::size_t parentItem = 0;  // handle of the item it is the submenu of; 0: a host group
  int options = 0;
};

struct Timer {
  std::string name;
  int period = 0;  // 1/60 s
  bool active = false;
  long ticks = 0;  // ticks sent
  std::chrono::steady_clock::time_point due;

  // The time from one tick to the next.
  std::chrono::microseconds Interval() const {
    return std::chrono::microseconds(period * 1000000LL / 60);
  }
};

struct Notifier {
  std::string name;
  std::string type;
};

// One host operation the plug-in called, with the answer it got.
struct CallRecord {
  std::string operation;  // "Suite Name/Operation"
  HostErr result;
};

// One call of PluginMain.
struct PluginCall {
  std::string caller;
  std::string selector;
  HostErr result;
};

// The N-th call (0: every call) of an operation answers `code`.
struct CallFault {
  long nth = 0;
  HostErr code = 0;
};

struct Options {
  int majorVersion = 15;
  std::set<std::string> missingSuites;
  std::map<std::string, HostErr> failingAcquires;  // suite name -> code
  std::multimap<std::string, CallFault> callFaults;
  bool illegalOrders = false;
  // Playing the named action answers the code instead ("adobe_saveACopyAs").
  std::map<std::string, HostErr> failingActions;
  // While an action plays, the host dispatches pending window messages
  // through HostState::modalPump, the way a host's modal loop does.
  bool dispatchDuringActions = false;
  // A script step during which an action answers an error fails (the
  // script command "on-action-failure stop").
  bool stopOnActionFailure = false;
};

// Where the plug-in stands in its lifetime, as the host sees it.
enum class Lifecycle { kLoaded, kStarted, kUnloaded, kShutDown };

// The lifecycle's name in the state dump ("loaded", "started", "unloaded",
// "shut down"), and the words that place a refused step in it ("before
// Startup", "while started", "while unloaded", "after Shutdown").
const char* LifecycleName(Lifecycle lifecycle);
const char* LifecyclePlace(Lifecycle lifecycle);

struct HostState {
  Options options;
  std::vector<MenuItem> items;  // handle = index + 1
  std::vector<MenuGroup> groups;
  std::vector<Timer> timers;        // handle = index + 1
  std::vector<Notifier> notifiers;  // handle = index + 1
  std::vector<CallRecord> calls;
  std::vector<PluginCall> pluginCalls;
  std::map<std::string, long> callCounts;
  std::map<std::string, int> heldSuites;  // suite name -> acquires not yet released
  std::string pluginName;
  int accessHeld = 0;
  int contextDepth = 0;
  Lifecycle lifecycle = Lifecycle::kLoaded;
  bool exceptionEscaped = false;
  // Dispatches the window messages that are pending, then returns. Called
  // while an action plays when options.dispatchDuringActions is set; empty
  // until the main loop installs it.
  std::function<void()> modalPump;
};

HostState& TheHost();

// Runs one host operation: counts it, answers an injected fault without
// running `body`, and records the result.
template <class Body>
HostErr HostCall(const char* operation, Body&& body) {
  HostState& h = TheHost();
  long n = ++h.callCounts[operation];
  HostErr result = kHostNoErr;
  bool faulted = false;
  auto range = h.options.callFaults.equal_range(operation);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.nth == 0 || it->second.nth == n) {
      result = it->second.code;
      faulted = true;
      break;
    }
  }
  if (!faulted) result = body();
  h.calls.push_back({operation, result});
  return result;
}

// A handle as the integer the host counts it by, and back.
template <class T>
T ToHandle(std::size_t n) {
  return reinterpret_cast<T>(static_cast<std::uintptr_t>(n));
}
template <class T>
std::size_t FromHandle(T h) {
  return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(h));
}

// Gives back the object `handle` stands for in `objects` (a map by handle
// number): kHostBadParameterErr when it is not there, never handed out or
// given back already.
template <class Objects, class Handle>
HostErr ReleaseObject(Objects& objects, Handle handle) {
  return objects.erase(FromHandle(handle)) == 1 ? kHostNoErr : kHostBadParameterErr;
}

// "!MEM" -> its code; a decimal or 0x-hex number as it is. False when `text`
// is neither.
bool ParseCode(const std::string& text, HostErr& code);
// A code (or a four-character parameter key) as text: its four characters
// when they are printable, else decimal.
std::string CodeText(std::int32_t code);

}  // namespace host
