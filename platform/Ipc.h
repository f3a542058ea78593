// Talking to other processes of the same user: named pipes, message windows,
// the registry, the process list, the shell's "open", and sleeping.
//
// POSIX backend (platform/posix/IpcPosix.cpp):
//   - Pipes and windows live in a folder private to the user: the folder
//     "tessaline" in $XDG_RUNTIME_DIR (when it is an absolute path), else the
//     folder "tessaline-UID" in the temporary folder. It is created with mode
//     0700 when missing; every user of it checks that it is a folder (not a
//     symbolic link) owned by the user with mode 0700, and refuses it
//     otherwise. Sockets are reached through an open handle of the checked
//     folder, so the folder cannot be swapped between the check and the use.
//   - The pipe "\\.\pipe\NAME" is the Unix stream socket "pipe.NAME'" in
//     that folder, NAME' being NAME with every byte other than A-Z, a-z, 0-9,
//     "_", "-" and "." written as "%XX" (so "/" cannot leave the folder), a
//     leading "." written as "%2E", and a long name cut and ended by a hash
//     of the whole name. One text per connection: the writer closes and the
//     reader reads to the end. Both sides accept only peers of their own user.
//   - A message window is the Unix stream socket "hwnd.N" in that folder, N
//     being the low 32 bits of its handle in decimal; handles are unique for
//     the user across processes (a name already bound is skipped). A message
//     sent from another process (or another thread) waits in the socket until
//     the owning process's loop calls DispatchWindowMessages, which runs the
//     window procedure on the loop's thread and sends its answer back.
//   - The registry is a tree of small files under the user's configuration
//     folder ($XDG_CONFIG_HOME when absolute, else $HOME/.config):
//     "tessaline/registry/HKEY_CURRENT_USER/KEY.../VALUE", each key part and
//     the value name mapped as pipe names are, the default value "" named "@".
//     The file holds the value as UTF-8.
//   - The process list comes from /proc (the image path is /proc/PID/exe).
//   - The shell's "open" of a program starts it detached (its own session,
//     standard streams on /dev/null, no parameters).
//
// Nothing here throws; failures come back through the results.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsp {

// ---- the private folder ------------------------------------------------------

// The user's private folder for pipes and windows, created when missing.
// False (with `error` set) when it cannot be made or fails the checks.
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
// text. The socket file is removed when the server is closed.
class PipeServer {
 public:
  PipeServer() = default;
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Creates the pipe `name`. False (with `error`) when the name lacks the
  // prefix, the private folder fails its checks, or a live server of the
  // same name exists; a socket left by a server that ended is replaced.
  bool Create(std::string_view name, std::string& error);

  enum class Result { kText, kTimeout, kFailed };
  // Waits up to `wait` for a connection of the user's own (others are closed
  // unread), then reads its text to the end. A peer that sends nothing for
  // `idle`, or more than `maxBytes`, is dropped (kFailed).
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

// Registers a window class; false when the module has one of that name.
bool RegisterWindowClass(ModuleId module, std::string_view className, WindowProc procedure);
bool IsWindowClassRegistered(ModuleId module, std::string_view className);
// False when there is no such class or a window of it still exists.
bool UnregisterWindowClass(ModuleId module, std::string_view className);

// The number the next window handles start from (default 0x10000); its high
// 32 bits are kept in every handle. For tests: a base such as 0xFFFFFF00
// gives handles whose low 32 bits exceed the signed range.
void SetWindowHandleBase(std::uint64_t base);

// Creates a window of a registered class, owned by the calling thread (the
// one that must dispatch its messages); the procedure gets kWmCreate.
// 0 when the class is unknown or no name is free.
WindowHandle CreateMessageWindow(ModuleId module, std::string_view className,
                                 std::string_view title);
// The procedure gets kWmDestroy; the window's name is freed. False when the
// window is not one of this process.
bool DestroyMessageWindow(WindowHandle window);
// The answer for messages a procedure does not handle: 0.
std::intptr_t DefaultWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

// True when the handle names a window of this process.
bool IsWindow(WindowHandle window);
// The first window of this process with that class (creation order), or 0.
WindowHandle FindWindowByClass(std::string_view className);

struct WindowInfo {
  WindowHandle handle = 0;
  std::string className;
  std::string title;
  bool minimised = false;
};
// The windows of this process in creation order.
std::vector<WindowInfo> ProcessWindows();

// Show state and foreground, kept per process (POSIX has no desktop).
bool IsMinimised(WindowHandle window);
bool ShowMinimised(WindowHandle window, bool minimised);
WindowHandle ForegroundWindow();
// Makes the window (0: none) the foreground window; false when it is not a
// window of this process.
bool SetForegroundWindow(WindowHandle window);
// Puts the window first in the process's window order.
bool BringWindowToTop(WindowHandle window);

// Sends kWmCopyData with (code, bytes) to the window and returns the
// procedure's answer in `answer`. A window of this process owned by the
// calling thread gets the call directly; any other window gets it through
// its socket when its owner dispatches. False when there is no such window,
// its owner is another user, the payload is too large, or no answer came
// within `limit`.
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
// HKEY_CURRENT_USER. False when the key or value is absent or unreadable.
bool ReadUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                            std::u16string& value);
bool WriteUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                             std::u16string_view value);

// ---- processes and the shell -----------------------------------------------------

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::u16string imagePath;  // empty when it cannot be read
};
// A snapshot of the running processes.
std::vector<ProcessEntry> ProcessSnapshot();

// The shell's "open" of a program: starts it detached, without parameters.
// False when it could not be started.
bool ShellOpen(std::u16string_view path);

void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace tsp
