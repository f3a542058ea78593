// The POSIX stand-in table of FrontWindow.h, over the window services of
// Ipc.h: this process's windows, with the foreground, Z order and show state
// the backend keeps per process. There are no pop-ups, hung windows, input
// queues or keyboard; a foreground request for a window of this process is
// granted, so the steps never need the ways around a refusal here.
#include "platform/FrontWindow.h"

namespace tsp {

const FrontWindowCalls& SystemFrontWindowCalls() {
  static const FrontWindowCalls calls{
      .findWindow = [](std::string_view className) { return FindWindowByClass(className); },
      .enabledPopup = [](WindowHandle) -> WindowHandle { return 0; },
      .isWindow = [](WindowHandle window) { return IsWindow(window); },
      .isHung = [](WindowHandle) { return false; },
      .isMinimised = [](WindowHandle window) { return IsMinimised(window); },
      .postMessage =
          [](WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
             std::intptr_t lParam) { return PostWindowMessage(window, message, wParam, lParam); },
      .foregroundWindow = [] { return ForegroundWindow(); },
      .bringWindowToTop = [](WindowHandle window) { return BringWindowToTop(window); },
      // The process's window order is the only Z order there is.
      .raiseToTop = [](WindowHandle window) { return BringWindowToTop(window); },
      .setForegroundWindow = [](WindowHandle window) { return SetForegroundWindow(window); },
      .windowThread = [](WindowHandle) -> std::uint32_t { return 0; },
      .attachThreadInput = [](std::uint32_t, std::uint32_t, bool) { return false; },
      .keyEvent = [](std::uint8_t, std::uint32_t) {},
      .sleep = [](std::uint32_t milliseconds) { SleepMilliseconds(milliseconds); },
  };
  return calls;
}

}  // namespace tsp
