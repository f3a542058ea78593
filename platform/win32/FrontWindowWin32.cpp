// The Win32 table of FrontWindow.h: each member is the user-interface call
// named beside it there, on the window the handle's low 32 bits name.
#include "platform/win32/Win32.h"  // <windows.h> before the headers that need it

#include "platform/FrontWindow.h"

namespace tsp {

namespace {

// These checks tie FrontWindow.h's constants to the system's own values, so callers' numbers pass
// straight to keybd_event and PostMessageW without a mapping.
static_assert(kKeyEventExtendedKey == KEYEVENTF_EXTENDEDKEY && kKeyEventKeyUp == KEYEVENTF_KEYUP);
static_assert(kVirtualKeyAlt == VK_MENU);
static_assert(kWmSysCommand == WM_SYSCOMMAND && kScRestore == SC_RESTORE);

HWND Hwnd(WindowHandle window) { return win32::ToHwnd(window); }

}  // namespace

// The table is built once, on the first call, and every caller gets the same one.
const FrontWindowCalls& SystemFrontWindowCalls() {
  static const FrontWindowCalls calls{
      .findWindow = [](std::string_view className) -> WindowHandle {
        std::wstring name = win32::WideFromUtf8(className);
        // A class name whose wide form is empty gives 0 without asking the system.
        if (name.empty()) return 0;
        return win32::FromHwnd(FindWindowW(name.c_str(), nullptr));
      },
      .enabledPopup =
          [](WindowHandle window) {
            return win32::FromHwnd(GetWindow(Hwnd(window), GW_ENABLEDPOPUP));
          },
      .isWindow = [](WindowHandle window) { return window != 0 && ::IsWindow(Hwnd(window)) != 0; },
      .isHung = [](WindowHandle window) { return IsHungAppWindow(Hwnd(window)) != 0; },
      .isMinimised = [](WindowHandle window) { return IsIconic(Hwnd(window)) != 0; },
      .postMessage =
          [](WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
             std::intptr_t lParam) {
            return PostMessageW(Hwnd(window), message, wParam, lParam) != 0;
          },
      .foregroundWindow = [] { return win32::FromHwnd(GetForegroundWindow()); },
      .bringWindowToTop = [](WindowHandle window) { return ::BringWindowToTop(Hwnd(window)) != 0; },
      .raiseToTop =
          [](WindowHandle window) {
            // SWP_NOMOVE and SWP_NOSIZE make the zero position and size ignored, so only the Z
            // order changes.
            return SetWindowPos(Hwnd(window), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE) != 0;
          },
      .setForegroundWindow =
          [](WindowHandle window) { return ::SetForegroundWindow(Hwnd(window)) != 0; },
      .windowThread = [](WindowHandle window) -> std::uint32_t {
        // Only the thread id is wanted: the process id pointer is null.
        return GetWindowThreadProcessId(Hwnd(window), nullptr);
      },
      .attachThreadInput =
          [](std::uint32_t thread, std::uint32_t toThread, bool attach) {
            // The bool becomes TRUE or FALSE, which chooses between attaching and detaching the
            // two threads' input.
            return AttachThreadInput(thread, toThread, attach ? TRUE : FALSE) != 0;
          },
      .keyEvent = [](std::uint8_t virtualKey,
                     std::uint32_t flags) { keybd_event(virtualKey, 0, flags, 0); },
      .sleep = [](std::uint32_t milliseconds) { Sleep(milliseconds); },
  };
  // The lambdas capture nothing, so the table holds no state beyond the calls themselves.
  return calls;
}

}  // namespace tsp
