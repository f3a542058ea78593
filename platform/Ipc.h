// Talking to other processes of the same user: named pipes, message windows,
// the registry, the process list, the shell's "open", and sleeping.
// (Bringing another application's window to the front: FrontWindow.h.)
//
// What every backend promises (each backend's file says how it keeps it:
// platform/posix/IpcPosix.cpp, platform/win32/IpcWin32.cpp):
//   - Names are safe. A pipe name, and a registry key or value name, of any
//     text stays inside a namespace of the user's: no name reaches outside
//     it, and different names stay different pipes and values. POSIX maps
//     every name into a folder private to the user (platform/posix/IpcPosix.h
//     has that folder and the mapping). Windows uses the system's pipe
//     namespace and the name as given, and refuses a name the system's path
//     rules would change ("/", empty, "." or ".." parts, a trailing dot or
//     space) or that is not UTF-8 or holds a null (ERROR_INVALID_NAME); a
//     registry name or value holding a null is refused
//     (ERROR_INVALID_PARAMETER).
//   - Only the user's own processes take part. A pipe server and a window
//     refuse peers of another user; a pipe writer and a window sender refuse
//     a server of another user.
//   - A pipe carries one text per connection: the writer connects, writes the
//     whole text and closes; the server reads to the end. A server keeps
//     accepting while it reads: a writer that comes meanwhile waits its turn
//     instead of being turned away.
//   - A window belongs to the thread that created it. A message sent from
//     another thread or process reaches the window procedure on that thread,
//     inside DispatchWindowMessages, and the sender gets the procedure's
//     answer (send semantics). The low 32 bits of a handle name the window
//     between processes.
//   - The window questions and changes (IsWindow, FindWindowByClass, the
//     show state, the foreground, the Z order) are the desktop's on Windows:
//     they see every window of the session, and finding a window by class may
//     find another process's window. POSIX has no desktop: they know only
//     this process's windows and keep the foreground and show state per
//     process.
//   - The registry is the user's part (HKEY_CURRENT_USER), values are strings.
//
// Errors: nothing here throws; failures come back through the results. Every
// failure (false, 0, PipeWrite::kNotOpened or kNotWritten, Result::kFailed, an
// empty snapshot) also sets LastError() (Platform.h) to the system's error
// number of its cause (Windows: GetLastError's; POSIX: errno's). For example a
// pipe or window that nobody serves is "not found" (POSIX ENOENT, or
// ECONNREFUSED where a server that ended left its name behind), a class or
// window that does not exist is "not found" (Windows: a window is
// ERROR_INVALID_WINDOW_HANDLE), a limit that ran out is "timed out"
// (ETIMEDOUT), a private folder or peer of another user is "access denied"
// (EACCES). The questions (Is..., FindWindowByClass, ForegroundWindow) answer
// and leave it alone, as does an Accept that times out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace tsp {

// ---- pipes -----------------------------------------------------------------

// The prefix of every pipe name.
inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// How long a pipe client may take to connect and to write (each).
inline constexpr std::chrono::milliseconds kPipeLimit{2000};

// How a pipe write ended. A caller that starts the server when it is missing
// must tell a pipe that could not be opened from one that was opened and then
// failed: only the first means nobody serves the pipe.
enum class PipeWrite {
  kWritten,    // connected and the whole text written
  kNotOpened,  // missing or not the user's pipe, a name without the prefix,
               // or a connection not made within the limit
  kNotWritten  // connected, but the write failed (the peer closed) or did not
               // finish within the limit; the text is not delivered as a whole
};

// Connects to the pipe `name` ("\\.\pipe\..."), writes `text` and closes.
// Connecting and writing may each take up to `limit`.
PipeWrite WritePipe(std::string_view name, std::string_view text,
                    std::chrono::milliseconds limit = kPipeLimit);

// The server side of a pipe: created once, then accepts one connection per
// text. The pipe's name is freed when the server is closed. What a backend
// keeps for an open server (POSIX: the listening socket; Windows: the
// listening instances) is its own, behind the opaque state.
class PipeServer {
 public:
  PipeServer();
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Creates the pipe `name`. False (with `error`, and LastError) when the name
  // lacks the prefix (or, on Windows, is not one the system keeps as it is),
  // the private folder fails its checks (POSIX), or a live server of the
  // same name exists; a pipe left by a server that ended is replaced.
  bool Create(std::string_view name, std::string& error);

  enum class Result { kText, kTimeout, kFailed };
  // Waits up to `wait` for a connection of the user's own (others are closed
  // unread), then reads its text to the end. A peer that sends nothing for
  // `idle`, or more than `maxBytes`, is dropped (kFailed, LastError set).
  // Texts are read in the order their writers connected.
  Result Accept(std::string& text, std::chrono::milliseconds wait,
                std::chrono::milliseconds idle = kPipeLimit,
                std::size_t maxBytes = std::size_t{256} << 20);
  void Close();
  bool IsOpen() const { return state_ != nullptr; }

 private:
  struct State;  // each backend's own
  std::unique_ptr<State> state_;
};

// ---- message windows -----------------------------------------------------------

// A window handle; 0 is no window. The low 32 bits name the window.
using WindowHandle = std::uint64_t;
// A module a window class is registered for.
using ModuleId = std::uint64_t;

using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam);

// Message numbers and values, as the Windows ones.
inline constexpr std::uint32_t kWmCreate = 0x0001;
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmActivateApp = 0x001C;
inline constexpr std::uint32_t kWmCopyData = 0x004A;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uintptr_t kScRestore = 0xF120;

// What lParam points to with kWmCopyData.
struct CopyData {
  std::uintptr_t dwData = 0;
  std::uint32_t cbData = 0;
  const void* lpData = nullptr;
};

// The largest payload a window accepts from another process.
inline constexpr std::uint32_t kMaxCopyData = 256u << 20;

// The main module of this process (what a class is registered for).
ModuleId MainModule();

// Registers a window class; false when the module has one of that name
// (LastError: "exists", POSIX EEXIST).
bool RegisterWindowClass(ModuleId module, std::string_view className, WindowProc procedure);
bool IsWindowClassRegistered(ModuleId module, std::string_view className);
// False when there is no such class (not found) or a window of it still
// exists (busy, POSIX EBUSY).
bool UnregisterWindowClass(ModuleId module, std::string_view className);

// The number the next window handles start from (default 0x10000); its high
// 32 bits are kept in every handle. For tests, and the stand-in host's option
// that serves them: a base such as 0xFFFFFF00 gives handles whose low 32 bits
// exceed the signed range. Windows: no effect, the system picks the handles
// (a test there makes such a handle up instead).
void SetWindowHandleBase(std::uint64_t base);

// Creates a window of a registered class, owned by the calling thread (the
// one that must dispatch its messages); the procedure gets kWmCreate. It is
// never shown (Windows: a hidden top-level window, WS_OVERLAPPEDWINDOW).
// 0 when the class is unknown (not found), the procedure refuses it, the
// private folder fails its checks or no name is free (POSIX), or there is no
// desktop to create it on (Windows, ERROR_INVALID_WINDOW_HANDLE).
WindowHandle CreateMessageWindow(ModuleId module, std::string_view className,
                                 std::string_view title);
// The procedure gets kWmDestroy; the window's name is freed. False when the
// window is not one of this process (not found; Windows: access denied for
// another process's window).
bool DestroyMessageWindow(WindowHandle window);
// What a procedure hands the messages it does not handle to. POSIX: nothing
// is done, the answer is 0. Windows: the system's default handling
// (DefWindowProcW), which for example restores a minimised window on
// kWmSysCommand with kScRestore; a procedure that relies on neither handles
// the message itself.
std::intptr_t DefaultWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

// True when the handle names a window of this process (Windows: any window
// of the session, as for the questions below).
bool IsWindow(WindowHandle window);
// A window of that class, or 0. POSIX: the first of this process's windows
// of that class (creation order). Windows searches the whole session, so the
// window found may be another process's.
WindowHandle FindWindowByClass(std::string_view className);

struct WindowInfo {
  WindowHandle handle = 0;
  std::string className;
  std::string title;
  bool minimised = false;
};
// The windows of this process in creation order. (Windows: its top-level
// windows of classes registered for its main module or this library's
// module, from the bottom of the Z order, which is creation order unless one
// was brought to the top.)
std::vector<WindowInfo> ProcessWindows();

// Show state and foreground. POSIX, having no desktop, keeps them per
// process, and the changes fail (not found) for a window that is not one of
// this process. Windows: the desktop's, for any window of the session;
// ShowMinimised(window, false) restores and shows a hidden window.
bool IsMinimised(WindowHandle window);
bool ShowMinimised(WindowHandle window, bool minimised);
// The window in front, or 0.
WindowHandle ForegroundWindow();
// Makes the window (0: none) the foreground window. POSIX grants it for any
// window of this process. Windows cannot ask for none (0 fails), and may
// refuse a process that is not allowed to take the foreground (the
// foreground lock; ERROR_ACCESS_DENIED): FrontWindow.h has the ways around.
bool SetForegroundWindow(WindowHandle window);
// Puts the window first in the window order (POSIX: the process's; Windows:
// the top of the Z order).
bool BringWindowToTop(WindowHandle window);

// Sends kWmCopyData with (code, bytes) to the window and returns the
// procedure's answer in `answer`. A window of this process owned by the
// calling thread gets the call directly; any other window gets it when its
// owner dispatches. False when there is no such window (not found), its
// owner is another user, the payload is too large, or no answer came within
// `limit` (timed out, or the owner dropped the message).
bool SendCopyData(WindowHandle window, std::uintptr_t code, const void* bytes, std::uint32_t size,
                  std::intptr_t& answer, std::chrono::milliseconds limit);

// Queues a message for the window; its owner's DispatchWindowMessages
// delivers it. False when there is no such window (POSIX: when it is not one
// of this process; Windows: any window of the session).
bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

// Waits up to `wait` for a message to the windows the calling thread owns
// (POSIX: to any window of this process), then dispatches every message that
// is there (each sent message to its window's procedure, its answer back to
// the sender), then the posted ones. Answers the number of kWmCopyData
// messages sent from other threads or processes that were dispatched
// (posted ones do not count). POSIX drops a sender that does not deliver its
// whole message within 2 seconds.
std::size_t DispatchWindowMessages(std::chrono::milliseconds wait);

// ---- registry ------------------------------------------------------------------

// Reads the string value `valueName` ("" the key's default value) of the key
// `keyPath` ("SOFTWARE\\...", parts separated by "\") under
// HKEY_CURRENT_USER. False when the key or value is absent (not found) or
// unreadable; a key path without parts is refused.
bool ReadUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                            std::u16string& value);
bool WriteUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                             std::u16string_view value);

// ---- processes and the shell -----------------------------------------------------

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::u16string imagePath;  // empty when it cannot be read
};
// A snapshot of the running processes; empty when it cannot be taken.
std::vector<ProcessEntry> ProcessSnapshot();

// The shell's "open" of a program: starts it detached, without parameters.
// False when it could not be started (LastError: why the system would not
// run it, such as not found or access denied).
bool ShellOpen(std::u16string_view path);

void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace tsp
