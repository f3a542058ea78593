// Bringing another application's top-level window (the host's main window)
// to the front, the way a helper process asked to show it must: the steps
// are the same on every system and live here; the calls they make come from
// a table, one member per system call.
//
// SystemFrontWindowCalls is the backend's table. Windows: the user-interface
// calls named beside each member. POSIX, which has no desktop, stands in with
// the window services of Ipc.h (this process's windows, the foreground and
// show state it keeps per process): no pop-ups, no hung windows, no input
// queues to attach, no keyboard, and a foreground request for a window of
// this process is never refused. Tests pass a table of their own to reach
// what a system does not show on demand (a modal pop-up, a hung window, a
// refused foreground request).
//
// Nothing here throws (unless a table's own function does) or records a last
// error: the steps give up silently, and the result says where they ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/Ipc.h"

namespace tsp {

// Key event flags and the Alt key, as the Windows ones.
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr std::uint8_t kVirtualKeyAlt = 18;

// The class of the taskbar window, whose thread stands in for the foreground
// one when no window is in front.
inline constexpr char kTaskbarWindowClass[] = "Shell_TrayWnd";

// How long the steps wait after a foreground change, for it to settle.
inline constexpr std::uint32_t kFrontSettleMilliseconds = 50;

struct FrontWindowCalls {
  // FindWindowW(class, no title): a top-level window of the class, or 0.
  std::function<WindowHandle(std::string_view className)> findWindow;
  // GetWindow(window, GW_ENABLEDPOPUP): the enabled pop-up the window owns
  // (a modal dialog), else the window itself or 0.
  std::function<WindowHandle(WindowHandle window)> enabledPopup;
  // IsWindow.
  std::function<bool(WindowHandle window)> isWindow;
  // IsHungAppWindow: the window's thread has not taken messages for a while.
  std::function<bool(WindowHandle window)> isHung;
  // IsIconic.
  std::function<bool(WindowHandle window)> isMinimised;
  // PostMessageW.
  std::function<bool(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam)>
      postMessage;
  // GetForegroundWindow: the window in front, or 0.
  std::function<WindowHandle()> foregroundWindow;
  // BringWindowToTop.
  std::function<bool(WindowHandle window)> bringWindowToTop;
  // SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE).
  std::function<bool(WindowHandle window)> raiseToTop;
  // SetForegroundWindow: false when the system refuses the request.
  std::function<bool(WindowHandle window)> setForegroundWindow;
  // GetWindowThreadProcessId: the id of the thread that owns the window, or 0.
  std::function<std::uint32_t(WindowHandle window)> windowThread;
  // AttachThreadInput(thread, toThread, attach).
  std::function<bool(std::uint32_t thread, std::uint32_t toThread, bool attach)> attachThreadInput;
  // keybd_event(virtualKey, 0, flags, 0).
  std::function<void(std::uint8_t virtualKey, std::uint32_t flags)> keyEvent;
  // Sleep.
  std::function<void(std::uint32_t milliseconds)> sleep;
};

// The backend's table (see the top of the file).
const FrontWindowCalls& SystemFrontWindowCalls();

// Where BringWindowToFront ended.
enum class FrontResult {
  kNoWindow,               // no window of the class
  kUnavailable,            // the chosen window is gone, or its application is hung
  kRestoreRequested,       // it was minimised: SC_RESTORE was posted to it
  kAlreadyInFront,         // it was the foreground window already
  kBroughtToFront,         // the foreground request was granted at once
  kBroughtToFrontOnRetry,  // ... at the second request (with the input attached
                           // where it could be)
  kBroughtToFrontWithAlt,  // ... at the third, after the Alt key events
  kRefused                 // every foreground request was refused
};

// Brings the top-level window of `className` to the front:
//  1. find the window; none: kNoWindow;
//  2. when it has an enabled pop-up (a modal dialog), take the pop-up;
//  3. when that is no window any more, or its application is hung: stop
//     (kUnavailable);
//  4. when it is minimised: post it kWmSysCommand with kScRestore and stop
//     (kRestoreRequested, without the settling wait);
//  5. when it is in front already: kAlreadyInFront;
//  6. else bring it to the top of the Z order (BringWindowToTop, then
//     SetWindowPos) and ask for the foreground;
//  7. when that is refused: attach the input of the foreground window's
//     thread (of the taskbar's when no window is in front) to the window's
//     thread, ask again; when refused again, send the Alt key as an extended
//     key down, up, down, up (which lifts the foreground lock) and ask once
//     more; then detach the two threads' input;
//  8. wait kFrontSettleMilliseconds (after steps 5 to 7).
FrontResult BringWindowToFront(std::string_view className,
                               const FrontWindowCalls& calls = SystemFrontWindowCalls());

}  // namespace tsp
