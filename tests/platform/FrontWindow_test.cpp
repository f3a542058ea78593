// Bringing a window to the front: every branch of the steps, driven through a
// recording table of the system calls. The table stands for a desktop with
// the window, an optional modal pop-up, other windows in front and a
// foreground lock that refuses a number of requests, which no test system
// shows on demand.
#include "platform/FrontWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr tsp::WindowHandle kHost = 10;
constexpr tsp::WindowHandle kPopup = 20;
constexpr tsp::WindowHandle kOther = 30;  // another application's window, in front
constexpr tsp::WindowHandle kTaskbar = 40;

// A desktop as the steps see it, and the calls they made on it, in order.
struct Desktop {
  std::map<std::string, tsp::WindowHandle, std::less<>> classes{{"illustrator", kHost},
                                                                {"Shell_TrayWnd", kTaskbar}};
  tsp::WindowHandle popup = 0;
  bool gone = false;
  bool hung = false;
  bool minimised = false;
  tsp::WindowHandle foreground = kOther;
  int refusals = 0;  // foreground requests refused before one is granted
  bool attachFails = false;
  std::map<tsp::WindowHandle, std::uint32_t> threads{
      {kHost, 1}, {kPopup, 1}, {kOther, 3}, {kTaskbar, 4}};
  std::vector<std::string> calls;

  void Record(const std::string& call) { calls.push_back(call); }
  static std::string N(std::uint64_t n) { return std::to_string(n); }

  tsp::FrontWindowCalls Table() {
    tsp::FrontWindowCalls t;
    t.findWindow = [this](std::string_view className) {
      Record("find " + std::string(className));
      auto it = classes.find(className);
      return it == classes.end() ? 0 : it->second;
    };
    t.enabledPopup = [this](tsp::WindowHandle w) {
      Record("popup " + N(w));
      return popup;
    };
    t.isWindow = [this](tsp::WindowHandle w) {
      Record("isWindow " + N(w));
      return !gone;
    };
    t.isHung = [this](tsp::WindowHandle w) {
      Record("isHung " + N(w));
      return hung;
    };
    t.isMinimised = [this](tsp::WindowHandle w) {
      Record("isMinimised " + N(w));
      return minimised;
    };
    t.postMessage = [this](tsp::WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t) {
      Record("post " + N(w) + " " + N(m) + " " + N(wp));
      return true;
    };
    t.foregroundWindow = [this] {
      Record("foreground");
      return foreground;
    };
    t.bringWindowToTop = [this](tsp::WindowHandle w) {
      Record("toTop " + N(w));
      return true;
    };
    t.raiseToTop = [this](tsp::WindowHandle w) {
      Record("setWindowPos " + N(w));
      return true;
    };
    t.setForegroundWindow = [this](tsp::WindowHandle w) {
      bool granted = refusals-- <= 0;
      Record("setForeground " + N(w) + (granted ? " granted" : " refused"));
      if (granted) foreground = w;
      return granted;
    };
    t.windowThread = [this](tsp::WindowHandle w) {
      Record("thread " + N(w));
      auto it = threads.find(w);
      return it == threads.end() ? 0u : it->second;
    };
    t.attachThreadInput = [this](std::uint32_t from, std::uint32_t to, bool attach) {
      Record((attach ? "attach " : "detach ") + N(from) + " " + N(to));
      return !attachFails;
    };
    t.keyEvent = [this](std::uint8_t key, std::uint32_t flags) {
      Record("key " + N(key) + " " + N(flags));
    };
    t.sleep = [this](std::uint32_t ms) { Record("sleep " + N(ms)); };
    return t;
  }
};

using Calls = std::vector<std::string>;

// The steps every case up to the foreground request shares.
const Calls kChecks = {"find illustrator", "popup 10", "isWindow 10", "isHung 10",
                       "isMinimised 10"};
const Calls kRaise = {"foreground", "toTop 10", "setWindowPos 10", "setForeground 10 refused"};
// Alt (18) as an extended key (1), down, up (+2), down, up.
const Calls kAlt = {"key 18 1", "key 18 3", "key 18 1", "key 18 3"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Case {
  const char* name;
  std::function<void(Desktop&)> setUp;
  tsp::FrontResult result;
  Calls calls;
};

TEST(FrontWindowTest, EveryBranchMakesItsCallsInOrder) {
  using R = tsp::FrontResult;
  const Case cases[] = {
      {"no host window",
       [](Desktop& d) { d.classes.erase("illustrator"); },
       R::kNoWindow,
       {"find illustrator"}},
      {"window gone",
       [](Desktop& d) { d.gone = true; },
       R::kUnavailable,
       {"find illustrator", "popup 10", "isWindow 10"}},
      {"application hung",
       [](Desktop& d) { d.hung = true; },
       R::kUnavailable,
       {"find illustrator", "popup 10", "isWindow 10", "isHung 10"}},
      // WM_SYSCOMMAND (274) with SC_RESTORE (61728), and no settling wait.
      {"minimised", [](Desktop& d) { d.minimised = true; }, R::kRestoreRequested,
       Join({kChecks, {"post 10 274 61728"}})},
      {"already in front", [](Desktop& d) { d.foreground = kHost; }, R::kAlreadyInFront,
       Join({kChecks, {"foreground", "sleep 50"}})},
      {"granted at once", [](Desktop&) {}, R::kBroughtToFront,
       Join({kChecks,
             {"foreground", "toTop 10", "setWindowPos 10", "setForeground 10 granted",
              "sleep 50"}})},
      // The pop-up is what the checks and requests are about from then on.
      {"modal pop-up",
       [](Desktop& d) { d.popup = kPopup; },
       R::kBroughtToFront,
       {"find illustrator", "popup 10", "isWindow 20", "isHung 20", "isMinimised 20", "foreground",
        "toTop 20", "setWindowPos 20", "setForeground 20 granted", "sleep 50"}},
      {"modal pop-up of a hung application",
       [](Desktop& d) {
         d.popup = kPopup;
         d.hung = true;
       },
       R::kUnavailable,
       {"find illustrator", "popup 10", "isWindow 20", "isHung 20"}},
      {"refused once: granted on the retry with the input attached",
       [](Desktop& d) { d.refusals = 1; }, R::kBroughtToFrontOnRetry,
       Join({kChecks,
             kRaise,
             {"foreground", "thread 30", "thread 10", "attach 3 1", "setForeground 10 granted",
              "detach 3 1", "sleep 50"}})},
      {"refused twice: granted after the Alt key", [](Desktop& d) { d.refusals = 2; },
       R::kBroughtToFrontWithAlt,
       Join({kChecks,
             kRaise,
             {"foreground", "thread 30", "thread 10", "attach 3 1", "setForeground 10 refused"},
             kAlt,
             {"setForeground 10 granted", "detach 3 1", "sleep 50"}})},
      {"refused every time", [](Desktop& d) { d.refusals = 99; }, R::kRefused,
       Join({kChecks,
             kRaise,
             {"foreground", "thread 30", "thread 10", "attach 3 1", "setForeground 10 refused"},
             kAlt,
             {"setForeground 10 refused", "detach 3 1", "sleep 50"}})},
      // No window in front: the taskbar's thread is the one attached.
      {"refused with nothing in front",
       [](Desktop& d) {
         d.refusals = 1;
         d.foreground = 0;
       },
       R::kBroughtToFrontOnRetry,
       Join({kChecks,
             {"foreground", "toTop 10", "setWindowPos 10", "setForeground 10 refused", "foreground",
              "find Shell_TrayWnd", "thread 40", "thread 10", "attach 4 1",
              "setForeground 10 granted", "detach 4 1", "sleep 50"}})},
      // Nothing to attach: no taskbar either, so the requests go on alone.
      {"refused with neither a window in front nor a taskbar",
       [](Desktop& d) {
         d.refusals = 1;
         d.foreground = 0;
         d.classes.erase("Shell_TrayWnd");
       },
       R::kBroughtToFrontOnRetry,
       Join({kChecks,
             {"foreground", "toTop 10", "setWindowPos 10", "setForeground 10 refused", "foreground",
              "find Shell_TrayWnd", "thread 10", "setForeground 10 granted", "sleep 50"}})},
      // A thread is not attached to itself, and one whose attach failed is
      // not detached.
      {"refused while a window of the same thread is in front",
       [](Desktop& d) {
         d.refusals = 1;
         d.threads[kOther] = 1;
       },
       R::kBroughtToFrontOnRetry,
       Join({kChecks,
             kRaise,
             {"foreground", "thread 30", "thread 10", "setForeground 10 granted", "sleep 50"}})},
      {"refused and the attach fails",
       [](Desktop& d) {
         d.refusals = 1;
         d.attachFails = true;
       },
       R::kBroughtToFrontOnRetry,
       Join({kChecks,
             kRaise,
             {"foreground", "thread 30", "thread 10", "attach 3 1", "setForeground 10 granted",
              "sleep 50"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desktop desktop;
    c.setUp(desktop);
    EXPECT_EQ(tsp::BringWindowToFront("illustrator", desktop.Table()), c.result);
    EXPECT_EQ(desktop.calls, c.calls);
  }
}

}  // namespace
