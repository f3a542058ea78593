// Talking to other processes of the same user: named pipes, message windows,
// the registry, the process list, the shell's "open", and sleeping.
//
// What every backend promises (each backend's file says how it keeps it;
// POSIX: platform/posix/IpcPosix.cpp):
//   - Names are safe. A pipe name, and a registry key or value name, of any
//     text maps into a namespace private to the user: no name reaches outside
//     it, and different names stay different pipes and values. (Windows: the
//     pipe namespace is the system's and a name is used as given; a name the
//     system's path rules would change ("/", empty, "." or ".." parts, a
//     trailing dot or space), or that is not UTF-8 or holds a null, is
//     refused instead, ERROR_INVALID_NAME. A registry name or value holding
//     a null is refused, ERROR_INVALID_PARAMETER.)
//   - Only the user's own processes take part. A pipe server and a window
//     refuse peers of another user; a pipe writer and a window sender refuse
//     a server of another user.
//   - A pipe carries one text per connection: the writer connects, writes the
//     whole text and closes; the server reads to the end.
//   - A window belongs to the thread that created it. A message sent from
//     another thread or process reaches the window procedure on that thread,
//     inside DispatchWindowMessages, and the sender gets the procedure's
//     answer (send semantics). The low 32 bits of a handle name the window
//     between processes.
//   - Finding a window by class is session-wide on Windows: it may find
//     another process's window of that class. POSIX knows only this
//     process's windows, there and in the window questions below.
//   - The registry is the user's part (HKEY_CURRENT_USER), values are strings.
//
// Errors: nothing here throws; failures come back through the results. Every
// failure (false, 0, PipeWrite::kNotOpened or kNotWritten, Result::kFailed, an
// empty snapshot) also sets LastError() (Platform.h) to the system's error
// number of its cause (Windows: GetLastError's; POSIX: errno's). For example a
// pipe or window that nobody serves is "not found" (POSIX ENOENT, or
// ECONNREFUSED where a server that ended left its name behind), a class or
// window that does not exist is "not found", a limit that ran out is "timed
// out" (ETIMEDOUT), a private folder or peer of another user is "access
// denied" (EACCES). The questions (Is..., FindWindowByClass,
// ForegroundWindow) answer and leave it alone, as does an Accept that times
// out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace tsp {

// ---- the private folder ------------------------------------------------------

// The folder private to the user that holds the pipes and windows of a
// backend that keeps them as files (POSIX), created when missing. False (with
// `error` set) when it cannot be made or fails the checks.
// Windows keeps pipes and windows itself: always false (ERROR_NOT_SUPPORTED).
bool PrivateIpcFolder(std::string& path, std::string& error);

// The file name (inside the private folder) that a name maps to, without the
// "pipe." or "hwnd." prefix. Never contains "/" and is never "." or "..".
std::string IpcFileName(std::string_view name);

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
// text. The pipe's name is freed when the server is closed.
class PipeServer {
 public:
  PipeServer() = default;
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Creates the pipe `name`. False (with `error`, and LastError) when the name
  // lacks the prefix, the private folder fails its checks, or a live server
  // of the same name exists; a pipe left by a server that ended is replaced.
  bool Create(std::string_view name, std::string& error);

  enum class Result { kText, kTimeout, kFailed };
  // Waits up to `wait` for a connection of the user's own (others are closed
  // unread), then reads its text to the end. A peer that sends nothing for
  // `idle`, or more than `maxBytes`, is dropped (kFailed, LastError set).
  Result Accept(std::string& text, std::chrono::milliseconds wait,
                std::chrono::milliseconds idle = kPipeLimit,
                std::size_t maxBytes = std::size_t{256} << 20);
  void Close();
  bool IsOpen() const { return listener_ >= 0; }

 private:
  int listener_ = -1;
  std::string path_;  // the socket file, for removal
  std::uint64_t inode_ = 0;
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
// 32 bits are kept in every handle. For tests: a base such as 0xFFFFFF00
// gives handles whose low 32 bits exceed the signed range.
// Windows: no effect, the system picks the handles.
void SetWindowHandleBase(std::uint64_t base);

// Creates a window of a registered class, owned by the calling thread (the
// one that must dispatch its messages); the procedure gets kWmCreate.
// 0 when the class is unknown (not found), the private folder fails its
// checks, or no name is free.
WindowHandle CreateMessageWindow(ModuleId module, std::string_view className,
                                 std::string_view title);
// The procedure gets kWmDestroy; the window's name is freed. False when the
// window is not one of this process.
bool DestroyMessageWindow(WindowHandle window);
// The answer for messages a procedure does not handle: 0.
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

// Show state and foreground (POSIX, having no desktop, keeps them per
// process). False (not found) when the window is not one of this process.
bool IsMinimised(WindowHandle window);
bool ShowMinimised(WindowHandle window, bool minimised);
WindowHandle ForegroundWindow();
// Makes the window (0: none) the foreground window; false when it is not a
// window of this process. (Windows cannot ask for none: 0 fails.)
bool SetForegroundWindow(WindowHandle window);
// Puts the window first in the process's window order.
bool BringWindowToTop(WindowHandle window);

// Sends kWmCopyData with (code, bytes) to the window and returns the
// procedure's answer in `answer`. A window of this process owned by the
// calling thread gets the call directly; any other window gets it when its
// owner dispatches. False when there is no such window (not found), its
// owner is another user, the payload is too large, or no answer came within
// `limit` (timed out, or the owner dropped the message).
bool SendCopyData(WindowHandle window, std::uintptr_t code, const void* bytes, std::uint32_t size,
                  std::intptr_t& answer, std::chrono::milliseconds limit);

// Queues a message for a window of this process; DispatchWindowMessages
// delivers it. False when the window is not one of this process.
bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

// Waits up to `wait` for a message to any window of this process, then
// dispatches every message that is there (each sent message to its window's
// procedure, its answer back to the sender), then the posted ones. Answers
// the number of sent (not posted) messages dispatched. A sender that does not
// deliver its whole message within 2 seconds is dropped.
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
