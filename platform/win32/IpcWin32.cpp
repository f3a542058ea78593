// Win32 backend of the inter-process services (see Ipc.h).
//
//   - Pipes are the system's named pipes. A name is used as given, after
//     three checks: it starts with "\\.\pipe\", it is UTF-8 without a null,
//     and the system's path rules would not make another name of it (the
//     "\\.\" form is normalised: "/" becomes "\", runs of "\" collapse, "."
//     and ".." parts are resolved, trailing dots and spaces go). A name that
//     fails them is refused with ERROR_INVALID_NAME, so no name leaves the
//     pipe namespace and different names stay different pipes.
//   - The writer opens the pipe as a file for reading and writing with
//     SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION (a server cannot act as
//     the user), overlapped so that the write can be bounded, and refuses a
//     server whose process runs as another user. A busy pipe is waited for
//     with WaitNamedPipeW within the limit; the text goes in one WriteFile;
//     a write still pending at the limit is cancelled.
//   - The server keeps two instances listening (overlapped ConnectNamedPipe
//     on each): a writer that comes while the other instance still holds an
//     earlier text is not turned away busy. Instances are created with a
//     DACL granting the current user alone, refuse remote clients, and the
//     first one claims the name (FILE_FLAG_FIRST_PIPE_INSTANCE, after a look
//     with WaitNamedPipeW), so a live server of the same name makes Create
//     fail; the name is the system's, freed with the last instance. When
//     several instances hold writers, the one that listened longest is read
//     first: that is the order the writers came in. A connection is read
//     until the writer's close (ERROR_BROKEN_PIPE); a writer of another user
//     is disconnected unread. The instances are PipeServer's state.
//   - Windows are real top-level windows (WS_OVERLAPPEDWINDOW, never shown);
//     a sender refuses a window whose process runs as another user.
//     Every class registered here has one window procedure in this file that
//     hands each message to the interface's procedure of its class (module,
//     atom), unchanged: COPYDATASTRUCT has CopyData's layout. Handles travel
//     as their low 32 bits; a WindowHandle given out holds just those, and
//     one taken in is sign-extended to the system's handle.
//     SetWindowHandleBase has no effect: the system picks the handles. The
//     window questions, FindWindowByClass and the show state work on every
//     window of the desktop; ProcessWindows lists this process's windows of
//     the classes registered for its modules (not the system's own, such as
//     the input method's). DispatchWindowMessages serves the calling
//     thread's queue: sent messages run inside PeekMessageW, and it counts
//     the kWmCopyData messages that came from other threads.
//   - The registry is HKEY_CURRENT_USER itself; values are REG_SZ. A key or
//     value name with a null, or a value with one, is refused
//     (ERROR_INVALID_PARAMETER): the API would cut it there.
//   - The process list is a toolhelp snapshot; the image path comes from
//     QueryFullProcessImageNameW (drive-letter form) of a process opened for
//     limited query. The shell's "open" is ShellExecuteW.
//
// Errors: each failing public function records one GetLastError-style number
// (win32::Fail). The API's own number where it gives one; otherwise
// ERROR_FILE_NOT_FOUND (no pipe), ERROR_INVALID_WINDOW_HANDLE (no window),
// ERROR_TIMEOUT (a limit that ran out), ERROR_ACCESS_DENIED (a peer of
// another user), ERROR_MESSAGE_EXCEEDS_MAX_SIZE (too much data).
#include "platform/win32/Win32.h"  // <windows.h> before the headers that need it

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Ipc.h"
#include "platform/win32/IpcWin32.h"

namespace tsp {

namespace {

using Clock = std::chrono::steady_clock;
using win32::Fail;

static_assert(sizeof(CopyData) == sizeof(COPYDATASTRUCT));
static_assert(offsetof(CopyData, dwData) == offsetof(COPYDATASTRUCT, dwData));
static_assert(offsetof(CopyData, cbData) == offsetof(COPYDATASTRUCT, cbData));
static_assert(offsetof(CopyData, lpData) == offsetof(COPYDATASTRUCT, lpData));
static_assert(kWmCopyData == WM_COPYDATA && kWmCreate == WM_CREATE && kWmDestroy == WM_DESTROY);

// ---- small helpers -----------------------------------------------------------

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  void reset(HANDLE h = nullptr) {
    if (h_) {
      DWORD error = GetLastError();  // the cause of a failure outlives the clean-up
      CloseHandle(h_);
      SetLastError(error);
    }
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_;
};

// Milliseconds left before the deadline, for a wait (never INFINITE).
DWORD RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1000000 ? 1000000 : static_cast<DWORD>(left.count());
}

DWORD LimitMs(std::chrono::milliseconds limit) {
  if (limit.count() <= 0) return 0;
  return limit.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(limit.count());
}

// GetLastError, or `fallback` when the failed call set none.
DWORD Cause(DWORD fallback) {
  DWORD error = GetLastError();
  return error != 0 ? error : fallback;
}

// Sets GetLastError to `error` and answers false (for helpers whose caller
// records the cause).
bool Error(DWORD error) {
  SetLastError(error);
  return false;
}

// UTF-8 as wide text; false (ERROR_NO_UNICODE_TRANSLATION, ERROR_INVALID_NAME
// for a null) when it is not UTF-8 or holds a null.
bool WideName(std::string_view text, std::wstring& wide) {
  if (text.find('\0') != std::string_view::npos) return Error(ERROR_INVALID_NAME);
  wide = win32::WideFromUtf8(text);
  if (wide.empty() && !text.empty()) return Error(ERROR_NO_UNICODE_TRANSLATION);
  return true;
}

bool HasNull(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

// ---- users -------------------------------------------------------------------

// The user SID of the token, copied into `sid`.
bool TokenUser(HANDLE token, std::vector<BYTE>& sid) {
  DWORD size = 0;
  GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) return false;
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  sid.resize(GetLengthSid(user));
  return CopySid(static_cast<DWORD>(sid.size()), sid.data(), user) != 0;
}

bool CurrentUser(std::vector<BYTE>& sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  Handle owned(token);
  return TokenUser(token, sid);
}

// True when process `pid` runs as the calling process's user; false
// (ERROR_ACCESS_DENIED) when it runs as another or its user cannot be read.
bool SameUserProcess(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  std::vector<BYTE> mine, theirs;
  if (!CurrentUser(mine)) return false;
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE token = nullptr;
  if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token))
    return Error(ERROR_ACCESS_DENIED);
  Handle ownedToken(token);
  if (!TokenUser(token, theirs)) return Error(ERROR_ACCESS_DENIED);
  return EqualSid(mine.data(), theirs.data()) || Error(ERROR_ACCESS_DENIED);
}

// ---- pipe names ----------------------------------------------------------------

// The pipe's name for the API; false (GetLastError set) for a name that the
// system would not take as it is (see the top of the file).
bool PipePath(std::string_view name, std::wstring& path) {
  if (!name.starts_with(kPipePrefix)) return Error(ERROR_INVALID_NAME);
  std::string_view rest = name.substr(kPipePrefix.size());
  if (rest.empty() || rest.find('/') != std::string_view::npos) return Error(ERROR_INVALID_NAME);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ')
      return Error(ERROR_INVALID_NAME);
    start = end + 1;
  }
  return WideName(name, path);
}

// ---- the pipe server's state --------------------------------------------------------

constexpr int kInstances = 2;
constexpr DWORD kPipeBuffer = 64 * 1024;

struct Instance {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  bool pending = false;     // a ConnectNamedPipe is outstanding
  bool connected = false;   // a writer is there, not read yet
  std::uint64_t armed = 0;  // when it started listening: earlier ones got their writer first
};

// An open server: its listening instances and their access list.
struct ServerState {
  std::wstring path;
  std::vector<BYTE> acl;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  Instance instances[kInstances];
  std::uint64_t armCount = 0;
  ServerState() = default;
  ServerState(const ServerState&) = delete;
  ServerState& operator=(const ServerState&) = delete;
  ~ServerState();
};

// A DACL that grants the current user alone (GetLastError set on failure).
bool BuildSecurity(ServerState& s) {
  std::vector<BYTE> sid;
  if (!CurrentUser(sid)) return false;
  DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) +
               GetLengthSid(reinterpret_cast<PSID>(sid.data()));
  s.acl.assign(size, 0);
  auto* acl = reinterpret_cast<ACL*>(s.acl.data());
  if (!InitializeAcl(acl, size, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid.data()) ||
      !InitializeSecurityDescriptor(&s.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&s.descriptor, TRUE, acl, FALSE))
    return false;
  s.attributes.nLength = sizeof s.attributes;
  s.attributes.lpSecurityDescriptor = &s.descriptor;
  s.attributes.bInheritHandle = FALSE;
  return true;
}

HANDLE CreateInstance(const std::wstring& path, SECURITY_ATTRIBUTES* attributes, DWORD access,
                      bool first) {
  DWORD open = access | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  DWORD mode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  return CreateNamedPipeW(path.c_str(), open, mode, PIPE_UNLIMITED_INSTANCES, kPipeBuffer,
                          kPipeBuffer, 0, attributes);
}

// Starts listening on the instance. A writer that came before (and may have
// written and closed already) counts as connected.
bool Listen(ServerState& s, Instance& in) {
  in.pending = false;
  in.connected = false;
  in.overlapped = OVERLAPPED{};
  in.overlapped.hEvent = in.event;
  ResetEvent(in.event);
  in.armed = ++s.armCount;
  if (ConnectNamedPipe(in.pipe, &in.overlapped)) {
    in.connected = true;
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING) {
    in.pending = true;
    return true;
  }
  if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) {
    in.connected = true;
    return true;
  }
  return false;
}

// Waits for an outstanding operation that was cancelled or must be ended,
// so its OVERLAPPED can be reused or freed.
void Settle(Instance& in) {
  DWORD n = 0;
  CancelIo(in.pipe);
  GetOverlappedResult(in.pipe, &in.overlapped, &n, TRUE);
  in.pending = false;
}

// Ends the instance's connection and listens again; an instance that cannot
// listen any more is made anew.
void Rearm(ServerState& s, Instance& in) {
  DWORD error = GetLastError();
  if (in.pending) Settle(in);
  DisconnectNamedPipe(in.pipe);
  if (!Listen(s, in)) {
    CloseHandle(in.pipe);
    in.pipe = CreateInstance(s.path, &s.attributes, PIPE_ACCESS_DUPLEX, false);
    if (in.pipe == INVALID_HANDLE_VALUE || !Listen(s, in)) {
      if (in.pipe != INVALID_HANDLE_VALUE) CloseHandle(in.pipe);
      in.pipe = INVALID_HANDLE_VALUE;
      in.pending = in.connected = false;
    }
  }
  SetLastError(error);
}

ServerState::~ServerState() {
  for (Instance& in : instances) {
    if (in.pipe != INVALID_HANDLE_VALUE) {
      if (in.pending) Settle(in);
      CloseHandle(in.pipe);
    }
    if (in.event) CloseHandle(in.event);
  }
}

// Notes a finished ConnectNamedPipe of a pending instance; an instance whose
// connect failed listens again.
void Poll(ServerState& s, Instance& in) {
  if (!in.pending) return;
  DWORD n = 0;
  if (GetOverlappedResult(in.pipe, &in.overlapped, &n, FALSE)) {
    in.pending = false;
    in.connected = true;
    return;
  }
  DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return;
  in.pending = false;
  if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) {
    in.connected = true;
    return;
  }
  Rearm(s, in);
}

// What a read of the connection came to.
enum class Read { kEnd, kFailed };

// Reads the connected instance's text to the writer's close; a writer that
// sends nothing for `idle` or more than `maxBytes` fails it (GetLastError
// set).
Read ReadText(Instance& in, std::string& text, std::chrono::milliseconds idle,
              std::size_t maxBytes) {
  char buffer[65536];
  Clock::time_point quietUntil = Clock::now() + idle;
  for (;;) {
    in.overlapped = OVERLAPPED{};
    in.overlapped.hEvent = in.event;
    ResetEvent(in.event);
    DWORD n = 0;
    BOOL ok = ReadFile(in.pipe, buffer, sizeof buffer, nullptr, &in.overlapped);
    DWORD error = ok ? 0 : GetLastError();
    if (!ok && error != ERROR_IO_PENDING) {
      // Failed at once: there is no operation to ask about.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) return Read::kEnd;
      return Read::kFailed;
    }
    if (!ok) {
      in.pending = true;
      DWORD waited = WaitForSingleObject(in.event, RemainingMs(quietUntil));
      if (waited != WAIT_OBJECT_0) {
        error = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : Cause(ERROR_TIMEOUT);
        Settle(in);
        SetLastError(error);
        return Read::kFailed;
      }
      in.pending = false;
    }
    ok = GetOverlappedResult(in.pipe, &in.overlapped, &n, FALSE);
    if (!ok) {
      error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) return Read::kEnd;
      return Read::kFailed;
    }
    if (n == 0) continue;
    if (text.size() + n > maxBytes) {
      SetLastError(ERROR_MESSAGE_EXCEEDS_MAX_SIZE);
      return Read::kFailed;
    }
    text.append(buffer, n);
    quietUntil = Clock::now() + idle;
  }
}

}  // namespace

// ---- pipes -----------------------------------------------------------------

namespace {

// Opens the pipe for writing within the deadline, waiting for a busy one.
// No handle (GetLastError set) on failure.
HANDLE OpenPipe(const std::wstring& path, Clock::time_point deadline) {
  for (;;) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT |
                               SECURITY_IDENTIFICATION,
                           nullptr);
    // GetLastError after a successful open says 183 (the pipe "exists"):
    // only a failed open has a cause.
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_PIPE_BUSY) return INVALID_HANDLE_VALUE;
    DWORD left = RemainingMs(deadline);
    // 0 would mean the server's default wait, not none.
    if (left == 0) {
      SetLastError(ERROR_TIMEOUT);
      return INVALID_HANDLE_VALUE;
    }
    if (!WaitNamedPipeW(path.c_str(), left)) {
      DWORD error = GetLastError();
      if (error != ERROR_SEM_TIMEOUT && error != ERROR_TIMEOUT) return INVALID_HANDLE_VALUE;
      // Timed out, or another writer took the instance that came free: the
      // deadline decides.
    }
  }
}

// Writes all of `text` within the deadline (one WriteFile for a text that
// fits one); a write still pending then is cancelled. GetLastError set on
// failure.
bool WriteAll(HANDLE pipe, std::string_view text, Clock::time_point deadline) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  while (!text.empty()) {
    DWORD chunk = text.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(text.size());
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD n = 0;
    if (!WriteFile(pipe, text.data(), chunk, nullptr, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      if (WaitForSingleObject(event.get(), RemainingMs(deadline)) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &n, TRUE);
        return Error(ERROR_TIMEOUT);
      }
    }
    if (!GetOverlappedResult(pipe, &overlapped, &n, FALSE)) return false;
    if (n == 0) return Error(ERROR_NO_DATA);
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace

PipeWrite WritePipe(std::string_view name, std::string_view text, std::chrono::milliseconds limit) {
  std::wstring path;
  if (!PipePath(name, path)) {
    Fail(GetLastError());
    return PipeWrite::kNotOpened;
  }
  Handle pipe(OpenPipe(path, Clock::now() + limit));
  if (!pipe) {
    Fail(Cause(ERROR_FILE_NOT_FOUND));
    return PipeWrite::kNotOpened;
  }
  // The server must be the user's own: the text goes to no one else.
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !SameUserProcess(server)) {
    Fail(Cause(ERROR_ACCESS_DENIED));
    return PipeWrite::kNotOpened;
  }
  if (WriteAll(pipe.get(), text, Clock::now() + limit)) return PipeWrite::kWritten;
  Fail(Cause(ERROR_NO_DATA));
  return PipeWrite::kNotWritten;
}

struct PipeServer::State : ServerState {};

PipeServer::PipeServer() = default;

PipeServer::~PipeServer() { Close(); }

bool PipeServer::Create(std::string_view name, std::string& error) {
  Close();
  auto failed = [&](const std::string& what) {
    DWORD cause = Cause(ERROR_INVALID_HANDLE);
    error = what + ": " + ErrorText(cause);
    return Fail(cause);
  };
  std::wstring path;
  if (!PipePath(name, path)) {
    DWORD cause = GetLastError();
    error = name.starts_with(kPipePrefix)
                ? "not a pipe name the system keeps as it is: " + std::string(name)
                : "a pipe name starts with \\\\.\\pipe\\";
    return Fail(cause);
  }
  // FILE_FLAG_FIRST_PIPE_INSTANCE below makes this atomic; the look first
  // also catches a system that does not enforce that flag.
  if (WaitNamedPipeW(path.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND) {
    error = "the pipe is served by another process";
    return Fail(ERROR_ACCESS_DENIED);
  }
  auto s = std::make_unique<State>();
  s->path = path;
  if (!BuildSecurity(*s)) return failed("cannot make the pipe's access list");
  for (int i = 0; i < kInstances; ++i) {
    Instance& in = s->instances[i];
    in.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    in.pipe = in.event ? CreateInstance(path, &s->attributes, PIPE_ACCESS_DUPLEX, i == 0)
                       : INVALID_HANDLE_VALUE;
    if (in.pipe == INVALID_HANDLE_VALUE || !Listen(*s, in)) {
      DWORD cause = GetLastError();
      bool taken = i == 0 && (cause == ERROR_ACCESS_DENIED || cause == ERROR_PIPE_BUSY);
      bool result = taken ? (error = "the pipe is served by another process", Fail(cause))
                          : failed("cannot create the pipe");
      return result;
    }
  }
  state_ = std::move(s);
  return true;
}

PipeServer::Result PipeServer::Accept(std::string& text, std::chrono::milliseconds wait,
                                      std::chrono::milliseconds idle, std::size_t maxBytes) {
  text.clear();
  State* s = state_.get();
  if (!s) {
    Fail(ERROR_INVALID_HANDLE);
    return Result::kFailed;
  }
  Clock::time_point end = Clock::now() + wait;
  for (;;) {
    Instance* next = nullptr;
    HANDLE events[kInstances];
    DWORD count = 0;
    for (Instance& in : s->instances) {
      if (in.pipe == INVALID_HANDLE_VALUE) continue;
      Poll(*s, in);
      if (in.connected && (!next || in.armed < next->armed)) next = &in;
      if (in.pending) events[count++] = in.event;
    }
    if (next) {
      ULONG client = 0;
      // A writer of another user is closed unread.
      if (GetNamedPipeClientProcessId(next->pipe, &client) && !SameUserProcess(client)) {
        Rearm(*s, *next);
        continue;
      }
      Read read = ReadText(*next, text, idle, maxBytes);
      DWORD cause = GetLastError();
      Rearm(*s, *next);
      if (read == Read::kEnd) return Result::kText;
      text.clear();
      Fail(cause);
      return Result::kFailed;
    }
    if (count == 0) {
      Fail(ERROR_INVALID_HANDLE);  // no instance listens any more
      return Result::kFailed;
    }
    DWORD waited = WaitForMultipleObjects(count, events, FALSE, RemainingMs(end));
    if (waited == WAIT_TIMEOUT) return Result::kTimeout;
    if (waited == WAIT_FAILED) {
      Fail(GetLastError());
      return Result::kFailed;
    }
  }
}

void PipeServer::Close() { state_.reset(); }

std::uintptr_t win32::CreateInboundOnlyPipe(std::string_view name) {
  std::wstring path;
  if (!PipePath(name, path)) {
    Fail(GetLastError());
    return 0;
  }
  HANDLE h = CreateInstance(path, nullptr, PIPE_ACCESS_INBOUND, false);
  if (h == INVALID_HANDLE_VALUE) {
    Fail(GetLastError());
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(h);
}

void win32::ClosePipeInstance(std::uintptr_t instance) {
  if (instance != 0) CloseHandle(reinterpret_cast<HANDLE>(instance));
}

// ---- message windows -------------------------------------------------------

namespace {

using win32::FromHwnd;
using win32::ToHwnd;

HINSTANCE ToModule(ModuleId module) { return reinterpret_cast<HINSTANCE>(module); }

// The interface's procedure of each class registered here, by (module, atom).
struct Classes {
  std::mutex mutex;
  std::map<std::pair<ModuleId, ATOM>, WindowProc> procedures;
};

Classes& TheClasses() {
  static Classes* classes = new Classes;  // lives to the process's end
  return *classes;
}

// Sent kWmCopyData messages from other threads that this thread's procedures
// got (what DispatchWindowMessages counts).
thread_local std::size_t gSentReceived = 0;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto module = reinterpret_cast<ModuleId>(GetClassLongPtrW(hwnd, GCLP_HMODULE));
  auto atom = static_cast<ATOM>(GetClassWord(hwnd, GCW_ATOM));
  WindowProc procedure = nullptr;
  {
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.procedures.find({module, atom});
    if (it != c.procedures.end()) procedure = it->second;
  }
  if (!procedure) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_COPYDATA && InSendMessage()) ++gSentReceived;
  // No exception crosses the system's frames.
  try {
    return procedure(FromHwnd(hwnd), message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// This code's own module (the program, or the module it is linked into).
HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&Procedure), &module);
  return module;
}

bool ClassName(std::string_view className, std::wstring& wide) {
  if (className.empty()) return Error(ERROR_INVALID_PARAMETER);
  return WideName(className, wide);
}

// True when the handle names a window; false (ERROR_INVALID_WINDOW_HANDLE)
// otherwise.
bool LiveWindow(WindowHandle window) {
  return (window != 0 && ::IsWindow(ToHwnd(window))) || Error(ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace

ModuleId MainModule() { return reinterpret_cast<ModuleId>(GetModuleHandleW(nullptr)); }

bool RegisterWindowClass(ModuleId module, std::string_view className, WindowProc procedure) {
  std::wstring name;
  if (!ClassName(className, name) || !procedure) return Fail(Cause(ERROR_INVALID_PARAMETER));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Procedure;
  wc.hInstance = ToModule(module);
  wc.lpszClassName = name.c_str();
  Classes& c = TheClasses();
  std::lock_guard<std::mutex> lock(c.mutex);
  ATOM atom = RegisterClassExW(&wc);
  if (atom == 0) return Fail(Cause(ERROR_CLASS_ALREADY_EXISTS));
  c.procedures[{module, atom}] = procedure;
  return true;
}

bool IsWindowClassRegistered(ModuleId module, std::string_view className) {
  std::wstring name;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return ClassName(className, name) && GetClassInfoExW(ToModule(module), name.c_str(), &wc) != 0;
}

bool UnregisterWindowClass(ModuleId module, std::string_view className) {
  std::wstring name;
  if (!ClassName(className, name)) return Fail(GetLastError());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  Classes& c = TheClasses();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto atom = static_cast<ATOM>(GetClassInfoExW(ToModule(module), name.c_str(), &wc));
  if (!UnregisterClassW(name.c_str(), ToModule(module)))
    return Fail(Cause(ERROR_CLASS_DOES_NOT_EXIST));
  c.procedures.erase({module, atom});
  return true;
}

void SetWindowHandleBase(std::uint64_t) {}

WindowHandle CreateMessageWindow(ModuleId module, std::string_view className,
                                 std::string_view title) {
  std::wstring name, caption;
  if (!ClassName(className, name) || !WideName(title, caption)) {
    Fail(GetLastError());
    return 0;
  }
  SetLastError(0);
  HWND window = CreateWindowExW(0, name.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, ToModule(module), nullptr);
  if (!window) {
    // No cause of its own: the procedure refused the creation.
    Fail(Cause(ERROR_CANCELLED));
    return 0;
  }
  return FromHwnd(window);
}

bool DestroyMessageWindow(WindowHandle window) {
  if (!LiveWindow(window)) return Fail(GetLastError());
  DWORD pid = 0;
  GetWindowThreadProcessId(ToHwnd(window), &pid);
  if (pid != GetCurrentProcessId()) return Fail(ERROR_ACCESS_DENIED);
  return DestroyWindow(ToHwnd(window)) || Fail(Cause(ERROR_ACCESS_DENIED));
}

std::intptr_t DefaultWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  return DefWindowProcW(ToHwnd(window), message, wParam, lParam);
}

bool IsWindow(WindowHandle window) { return window != 0 && ::IsWindow(ToHwnd(window)); }

WindowHandle FindWindowByClass(std::string_view className) {
  std::wstring name;
  if (className.empty() || !WideName(className, name)) return 0;
  return FromHwnd(FindWindowW(name.c_str(), nullptr));
}

std::vector<WindowInfo> ProcessWindows() {
  struct Search {
    DWORD pid;
    HMODULE main, own;
    std::vector<HWND> found;
  } search{GetCurrentProcessId(), GetModuleHandleW(nullptr), OwnModule(), {}};
  EnumWindows(
      [](HWND hwnd, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        auto module = reinterpret_cast<HMODULE>(GetClassLongPtrW(hwnd, GCLP_HMODULE));
        if (pid == s->pid && (module == s->main || module == s->own)) s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  // EnumWindows goes from the top of the Z order; a new window starts at the
  // top, so from the bottom is creation order (unless one was brought up).
  std::reverse(search.found.begin(), search.found.end());
  std::vector<WindowInfo> out;
  for (HWND hwnd : search.found) {
    wchar_t text[512];
    WindowInfo info;
    info.handle = FromHwnd(hwnd);
    int n = GetClassNameW(hwnd, text, 512);
    info.className = win32::Utf8FromWide(std::wstring_view(text, n > 0 ? n : 0));
    // Not GetWindowTextW: that sends a message, which waits for a window
    // of another thread.
    n = InternalGetWindowText(hwnd, text, 512);
    info.title = win32::Utf8FromWide(std::wstring_view(text, n > 0 ? n : 0));
    info.minimised = IsIconic(hwnd) != 0;
    out.push_back(std::move(info));
  }
  return out;
}

bool IsMinimised(WindowHandle window) { return window != 0 && IsIconic(ToHwnd(window)); }

bool ShowMinimised(WindowHandle window, bool minimised) {
  if (!LiveWindow(window)) return Fail(GetLastError());
  // ShowWindow answers the earlier visibility, not success.
  ShowWindow(ToHwnd(window), minimised ? SW_MINIMIZE : SW_RESTORE);
  return true;
}

WindowHandle ForegroundWindow() { return FromHwnd(GetForegroundWindow()); }

bool SetForegroundWindow(WindowHandle window) {
  // Windows has no "no foreground window" to ask for.
  if (!LiveWindow(window)) return Fail(GetLastError());
  SetLastError(0);
  // The system refuses a process that may not take the foreground (the
  // foreground lock), without a cause of its own.
  return ::SetForegroundWindow(ToHwnd(window)) || Fail(Cause(ERROR_ACCESS_DENIED));
}

bool BringWindowToTop(WindowHandle window) {
  if (!LiveWindow(window)) return Fail(GetLastError());
  return ::BringWindowToTop(ToHwnd(window)) || Fail(Cause(ERROR_ACCESS_DENIED));
}

bool SendCopyData(WindowHandle window, std::uintptr_t code, const void* bytes, std::uint32_t size,
                  std::intptr_t& answer, std::chrono::milliseconds limit) {
  answer = 0;
  if (size > kMaxCopyData) return Fail(ERROR_MESSAGE_EXCEEDS_MAX_SIZE);
  if (size > 0 && bytes == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!LiveWindow(window)) return Fail(GetLastError());
  // The payload goes to no other user's window.
  DWORD owner = 0;
  GetWindowThreadProcessId(ToHwnd(window), &owner);
  if (!SameUserProcess(owner)) return Fail(Cause(ERROR_ACCESS_DENIED));
  COPYDATASTRUCT data{};
  data.dwData = code;
  data.cbData = size;
  data.lpData = const_cast<void*>(bytes);
  DWORD_PTR result = 0;
  SetLastError(0);
  if (!SendMessageTimeoutW(ToHwnd(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                           SMTO_NORMAL | SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, LimitMs(limit),
                           &result))
    return Fail(Cause(ERROR_TIMEOUT));
  answer = static_cast<std::intptr_t>(result);
  return true;
}

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
  if (!LiveWindow(window)) return Fail(GetLastError());
  return PostMessageW(ToHwnd(window), message, wParam, lParam) ||
         Fail(Cause(ERROR_INVALID_WINDOW_HANDLE));
}

namespace {

// Every copy of this library (the host's, and one linked into each plug-in
// module) has its own gSentReceived, and a window's procedure is the copy of
// the module that registered its class. A hook of the calling thread sees
// the sent messages of every window of the thread, whichever module's.
thread_local std::size_t gSentHooked = 0;

LRESULT CALLBACK CountSentCopyData(int code, WPARAM sameThread, LPARAM lParam) {
  if (code == HC_ACTION && !sameThread &&
      reinterpret_cast<const CWPSTRUCT*>(lParam)->message == WM_COPYDATA)
    ++gSentHooked;
  return CallNextHookEx(nullptr, code, sameThread, lParam);
}

}  // namespace

std::size_t DispatchWindowMessages(std::chrono::milliseconds wait) {
  std::size_t before = gSentReceived;
  const std::size_t hookedBefore = gSentHooked;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, CountSentCopyData, nullptr, GetCurrentThreadId());
  // Returns at once when something is in the queue already; sent messages
  // run inside PeekMessageW, posted ones are dispatched here.
  MsgWaitForMultipleObjectsEx(0, nullptr, LimitMs(wait), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  for (int budget = 10000; budget > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); --budget) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that ends on it
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (hook) {
    UnhookWindowsHookEx(hook);
    return gSentHooked - hookedBefore;
  }
  return gSentReceived - before;
}

// ---- registry ------------------------------------------------------------------

namespace {

// The key path with its parts joined by single "\"; false
// (ERROR_INVALID_PARAMETER) for a path without parts or with a null.
bool KeyPath(std::u16string_view keyPath, std::wstring& key) {
  key.clear();
  if (HasNull(keyPath)) return Error(ERROR_INVALID_PARAMETER);
  std::size_t start = 0;
  while (start <= keyPath.size()) {
    std::size_t end = keyPath.find(u'\\', start);
    if (end == std::u16string_view::npos) end = keyPath.size();
    if (end > start) {
      if (!key.empty()) key += L'\\';
      key += win32::Wide(keyPath.substr(start, end - start));
    }
    start = end + 1;
  }
  return !key.empty() || Error(ERROR_INVALID_PARAMETER);
}

}  // namespace

bool ReadUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                            std::u16string& value) {
  value.clear();
  std::wstring key;
  if (!KeyPath(keyPath, key) || HasNull(valueName)) return Fail(Cause(ERROR_INVALID_PARAMETER));
  std::wstring name = win32::Wide(valueName);
  DWORD size = 0;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ,
                                nullptr, nullptr, &size);
  // The value may grow between the two calls: ask again with its new size.
  for (int attempt = 0; attempt < 8 && status == ERROR_SUCCESS; ++attempt) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                          buffer.data(), &got);
    if (status == ERROR_MORE_DATA) {
      size = got;
      status = ERROR_SUCCESS;
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    // The text ends at its first null (RegGetValueW adds one).
    std::size_t units = std::min<std::size_t>(got / sizeof(wchar_t), buffer.size());
    value = win32::FromWide(std::wstring_view(buffer.data(), units)
                                .substr(0, std::wstring_view(buffer.data(), units).find(L'\0')));
    return true;
  }
  return Fail(static_cast<DWORD>(status != ERROR_SUCCESS ? status : ERROR_MORE_DATA));
}

bool WriteUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                             std::u16string_view value) {
  std::wstring key;
  if (!KeyPath(keyPath, key) || HasNull(valueName) || HasNull(value) ||
      value.size() >= 0x7FFFFFFF / sizeof(wchar_t))
    return Fail(Cause(ERROR_INVALID_PARAMETER));
  HKEY handle = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return Fail(static_cast<DWORD>(status));
  std::wstring name = win32::Wide(valueName);
  std::wstring data = win32::Wide(value);
  status =
      RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return status == ERROR_SUCCESS || Fail(static_cast<DWORD>(status));
}

// ---- processes and the shell ---------------------------------------------------------

std::vector<ProcessEntry> ProcessSnapshot() {
  std::vector<ProcessEntry> out;
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    Fail(GetLastError());
    return out;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snapshot.get(), &entry)) {
    Fail(GetLastError());
    return out;
  }
  std::wstring image(32768, L'\0');
  do {
    ProcessEntry e;
    e.pid = entry.th32ProcessID;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    DWORD size = static_cast<DWORD>(image.size());
    if (process && QueryFullProcessImageNameW(process.get(), 0, image.data(), &size))
      e.imagePath = win32::FromWide(std::wstring_view(image.data(), size));
    out.push_back(std::move(e));
  } while (Process32NextW(snapshot.get(), &entry));
  return out;
}

bool ShellOpen(std::u16string_view path) {
  if (path.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  if (HasNull(path)) return Fail(ERROR_INVALID_PARAMETER);
  std::wstring file = win32::Wide(path);
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  // The result is the cause: 2, 3, 5, 8 and 11 are the system's error
  // numbers; the shell's own are mapped to theirs.
  switch (result) {
    case 0:
      return Fail(ERROR_OUTOFMEMORY);
    case SE_ERR_SHARE:
      return Fail(ERROR_SHARING_VIOLATION);
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return Fail(ERROR_NO_ASSOCIATION);
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return Fail(ERROR_DDE_FAIL);
    case SE_ERR_DLLNOTFOUND:
      return Fail(ERROR_DLL_NOT_FOUND);
    default:
      return Fail(static_cast<DWORD>(result));
  }
}

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace tsp
