// The steps of BringWindowToFront (see FrontWindow.h): the same on every
// system, all system calls through the table.
#include "platform/FrontWindow.h"

namespace tsp {

namespace {

// The foreground request, and when it is refused the ways around the
// foreground lock: attaching the foreground thread's input to the window's
// thread (the system then treats the two as one), then the Alt key, whose
// press lets the next request through.
FrontResult RequestForeground(WindowHandle window, const FrontWindowCalls& calls) {
  if (calls.setForegroundWindow(window)) return FrontResult::kBroughtToFront;

  WindowHandle front = calls.foregroundWindow();
  if (front == 0) front = calls.findWindow(kTaskbarWindowClass);
  const std::uint32_t frontThread = front != 0 ? calls.windowThread(front) : 0;
  const std::uint32_t windowThread = calls.windowThread(window);
  // A thread cannot be attached to itself, nor a thread that is not there.
  const bool attached = frontThread != 0 && windowThread != 0 && frontThread != windowThread &&
                        calls.attachThreadInput(frontThread, windowThread, true);

  FrontResult result = FrontResult::kBroughtToFrontOnRetry;
  if (!calls.setForegroundWindow(window)) {
    for (std::uint32_t up : {0u, kKeyEventKeyUp, 0u, kKeyEventKeyUp})
      calls.keyEvent(kVirtualKeyAlt, kKeyEventExtendedKey | up);
    result = calls.setForegroundWindow(window) ? FrontResult::kBroughtToFrontWithAlt
                                               : FrontResult::kRefused;
  }
  if (attached) calls.attachThreadInput(frontThread, windowThread, false);
  return result;
}

}  // namespace

FrontResult BringWindowToFront(std::string_view className, const FrontWindowCalls& calls) {
  WindowHandle window = calls.findWindow(className);
  if (window == 0) return FrontResult::kNoWindow;
  // A modal dialog of the application must come up, not the window it blocks.
  if (WindowHandle popup = calls.enabledPopup(window); popup != 0) window = popup;
  if (!calls.isWindow(window) || calls.isHung(window)) return FrontResult::kUnavailable;
  if (calls.isMinimised(window)) {
    // The window's own thread restores it; it takes the front as it does.
    calls.postMessage(window, kWmSysCommand, kScRestore, 0);
    return FrontResult::kRestoreRequested;
  }
  FrontResult result = FrontResult::kAlreadyInFront;
  if (calls.foregroundWindow() != window) {
    calls.bringWindowToTop(window);
    calls.raiseToTop(window);
    result = RequestForeground(window, calls);
  }
  calls.sleep(kFrontSettleMilliseconds);
  return result;
}

}  // namespace tsp
