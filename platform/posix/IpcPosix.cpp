// POSIX backend of the inter-process services (see Ipc.h).
//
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
//     reader reads to the end. Both sides accept only peers of their own user
//     (SO_PEERCRED).
//   - A message window is the Unix stream socket "hwnd.N" in that folder, N
//     being the low 32 bits of its handle in decimal; handles are unique for
//     the user across processes (a name already bound is skipped). A message
//     sent from another process (or another thread) waits in the socket until
//     the owning process's loop calls DispatchWindowMessages, which runs the
//     window procedure on the loop's thread and sends its answer back.
//     Windows are found by class among this process's windows only.
//   - The registry is a tree of small files under the user's configuration
//     folder ($XDG_CONFIG_HOME when absolute, else $HOME/.config):
//     "tessaline/registry/HKEY_CURRENT_USER/KEY.../VALUE", each key part and
//     the value name mapped as pipe names are, the default value "" named "@".
//     The file holds the value as UTF-8.
//   - The process list comes from /proc (the image path is /proc/PID/exe).
//   - The shell's "open" of a program starts it detached (its own session,
//     standard streams on /dev/null, no parameters).
//
// Errors: the helpers leave the cause in errno (their own causes too: ENOENT
// for a class, window or key that is not there, ETIMEDOUT for a limit that
// ran out, EACCES for a folder that is not private or a peer of another user,
// EINVAL for a pipe name without the prefix, EMSGSIZE for too much data);
// each public function that fails hands errno to posix::Fail once, at its
// end. An Fd's close keeps errno, so clean-up on the way out does not lose it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/Ipc.h"
#include "platform/posix/IpcPosix.h"
#include "platform/posix/Syscall.h"
#include "platform/posix/Utf.h"

namespace tsp {

namespace {

using Clock = std::chrono::steady_clock;
using posix::Fail;
using posix::RetryOnInterrupt;

// ---- small helpers -----------------------------------------------------------

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      int error = errno;  // the cause of a failure outlives the clean-up
      ::close(fd_);
      errno = error;
    }
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
}

// Sets errno to `error` and answers false.
bool Errno(int error) {
  errno = error;
  return false;
}

// Waits for `events` on `fd` until the deadline; false on timeout (ETIMEDOUT)
// or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  int n = RetryOnInterrupt([&] { return ::poll(&p, 1, RemainingMs(deadline)); });
  return n > 0 || (n == 0 && Errno(ETIMEDOUT));
}

// False (EACCES) when the peer of the connection is another user.
bool SamePeerUser(int socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid() || Errno(EACCES);
}

// Writes all bytes before the deadline (the socket is non-blocking).
bool WriteAll(int fd, const void* data, std::size_t size, Clock::time_point deadline) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = RetryOnInterrupt([&] { return ::send(fd, p, size, MSG_NOSIGNAL); });
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads what there is, waiting for something until the deadline (the socket
// is non-blocking): the number of bytes read, 0 at the end, -1 on failure.
ssize_t ReadSome(int fd, void* data, std::size_t size, Clock::time_point deadline) {
  for (;;) {
    ssize_t n = RetryOnInterrupt([&] { return ::recv(fd, data, size, 0); });
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
    if (!WaitFor(fd, POLLIN, deadline)) return -1;
  }
}

// The next connection waiting on the listener, non-blocking; none (errno
// EAGAIN) when nobody waits.
Fd AcceptNext(int listener) {
  for (;;) {
    Fd c(RetryOnInterrupt(
        [&] { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }));
    if (c || errno != ECONNABORTED) return c;
  }
}

// Reads exactly `size` bytes before the deadline; an early end is ECONNRESET.
bool ReadExactly(int fd, void* data, std::size_t size, Clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ReadSome(fd, p, size, deadline);
    if (n <= 0) return n == 0 ? Errno(ECONNRESET) : false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the private folder ----------------------------------------------------------

std::string PrivateFolderPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/tessaline";
  std::u16string temp;
  std::string dir = TempFolder(temp) ? posix::ToUtf8(temp) : std::string("/tmp");
  return dir + "/tessaline-" + std::to_string(::geteuid());
}

// Opens (creating when missing) the private folder and checks it.
Fd OpenPrivateFolder(std::string& path, std::string& error) {
  path = PrivateFolderPath();
  bool created = ::mkdir(path.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return Fd();
  }
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return Fd();
  }
  struct stat st {};
  if (created) ::fchmod(fd.get(), 0700);  // the umask may have taken bits away
  if (::fstat(fd.get(), &st) != 0) {
    error = "cannot query " + path + ": " + std::strerror(errno);
    return Fd();
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
    error = path + " is not a folder private to the user (owner, mode 0700)";
    errno = EACCES;
    return Fd();
  }
  return fd;
}

// The socket address of `file` inside the folder open as `folder`: through
// the folder's handle, so the checked folder is the one used.
bool FolderAddress(int folder, const std::string& file, sockaddr_un& address) {
  std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + file;
  if (path.size() >= sizeof address.sun_path) return Errno(ENAMETOOLONG);
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Connects to `file` in the private folder before the deadline and checks
// that the listener is the user's. No socket (errno set) on failure.
Fd ConnectPrivate(const std::string& file, Clock::time_point deadline) {
  std::string path, error;
  Fd folder = OpenPrivateFolder(path, error);
  sockaddr_un address;
  if (!folder || !FolderAddress(folder.get(), file, address)) return Fd();
  // A blocking connect whose wait (a listener with a full backlog) the send
  // timeout bounds; the socket is non-blocking afterwards.
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return Fd();
  int ms = RemainingMs(deadline);
  if (ms <= 0) {
    errno = ETIMEDOUT;
    return Fd();
  }
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  if (::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return Fd();
  // Each interrupted try starts the send timeout afresh: the deadline ends them.
  int connected = RetryOnInterrupt([&] {
    if (Clock::now() >= deadline) return errno = ETIMEDOUT, -1;
    return ::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  });
  if (connected != 0) {
    if (errno == EAGAIN) errno = ETIMEDOUT;  // the send timeout ran out (a full backlog)
    return Fd();
  }
  int flags = ::fcntl(s.get(), F_GETFL);
  if (flags < 0 || ::fcntl(s.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Fd();
  if (!SamePeerUser(s.get())) return Fd();
  return s;
}

}  // namespace

bool PrivateIpcFolder(std::string& path, std::string& error) {
  return OpenPrivateFolder(path, error) || Fail(errno);
}

// ---- pipes -----------------------------------------------------------------

namespace {

// False (EINVAL) for a name without the pipe prefix.
bool PipeFile(std::string_view name, std::string& file) {
  if (!name.starts_with(kPipePrefix)) return Errno(EINVAL);
  file = "pipe." + IpcFileName(name.substr(kPipePrefix.size()));
  return true;
}

// Fails a PipeServer operation: `text` (with errno's text when `withReason`)
// in `error`, errno as the last error.
bool FailWith(std::string& error, const std::string& text, bool withReason = true) {
  int cause = errno;
  error = withReason ? text + ": " + std::strerror(cause) : text;
  return Fail(cause);
}

}  // namespace

PipeWrite WritePipe(std::string_view name, std::string_view text, std::chrono::milliseconds limit) {
  std::string file;
  Fd s;
  if (PipeFile(name, file)) s = ConnectPrivate(file, Clock::now() + limit);
  if (!s) {
    Fail(errno);
    return PipeWrite::kNotOpened;
  }
  if (WriteAll(s.get(), text.data(), text.size(), Clock::now() + limit)) return PipeWrite::kWritten;
  Fail(errno);
  return PipeWrite::kNotWritten;
}

// An open server: the listening socket, and the socket file's path and
// inode, so that Close removes the file only while it is still this server's.
struct PipeServer::State {
  Fd listener;
  std::string path;
  ino_t inode = 0;
};

PipeServer::PipeServer() = default;

PipeServer::~PipeServer() { Close(); }

bool PipeServer::Create(std::string_view name, std::string& error) {
  Close();
  std::string file;
  if (!PipeFile(name, file)) return FailWith(error, "a pipe name starts with \\\\.\\pipe\\", false);
  std::string folderPath;
  Fd folder = OpenPrivateFolder(folderPath, error);
  sockaddr_un address;
  if (!folder) return Fail(errno);
  if (!FolderAddress(folder.get(), file, address))
    return FailWith(error, "pipe name too long", false);
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) return FailWith(error, "socket");
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) return FailWith(error, "bind");
    // Someone's socket file: replace it only when nobody listens on it.
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe &&
        ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      errno = EADDRINUSE;
      return FailWith(error, "the pipe is served by another process", false);
    }
    ::unlinkat(folder.get(), file.c_str(), 0);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return FailWith(error, "bind");
  }
  if (::listen(s.get(), 64) != 0) {
    FailWith(error, "listen");
    ::unlinkat(folder.get(), file.c_str(), 0);
    return false;
  }
  auto state = std::make_unique<State>();
  struct stat st {};
  if (::fstatat(folder.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    state->inode = st.st_ino;
  state->path = folderPath + "/" + file;
  state->listener = std::move(s);
  state_ = std::move(state);
  return true;
}

PipeServer::Result PipeServer::Accept(std::string& text, std::chrono::milliseconds wait,
                                      std::chrono::milliseconds idle, std::size_t maxBytes) {
  text.clear();
  auto failed = [](int error) {
    Fail(error);
    return Result::kFailed;
  };
  if (!state_) return failed(EBADF);
  const int listener = state_->listener.get();
  Clock::time_point end = Clock::now() + wait;
  for (;;) {
    Fd c = AcceptNext(listener);
    if (!c) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) return failed(errno);
      if (!WaitFor(listener, POLLIN, end)) return Result::kTimeout;
      continue;
    }
    if (!SamePeerUser(c.get())) continue;  // another user: closed unread
    char buffer[65536];
    for (;;) {
      ssize_t n = ReadSome(c.get(), buffer, sizeof buffer, Clock::now() + idle);
      if (n == 0) return Result::kText;
      if (n < 0) return failed(errno);
      if (text.size() + static_cast<std::size_t>(n) > maxBytes) return failed(EMSGSIZE);
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
}

void PipeServer::Close() {
  if (!state_) return;
  std::unique_ptr<State> state = std::move(state_);
  state->listener.reset();
  // Remove the socket file unless another server has replaced it.
  struct stat st {};
  if (::lstat(state->path.c_str(), &st) == 0 && st.st_ino == state->inode)
    ::unlink(state->path.c_str());
}

// ---- message windows -------------------------------------------------------

namespace {

struct WindowClass {
  ModuleId module;
  std::string name;
  WindowProc procedure;
};

struct Window {
  WindowHandle handle;
  ModuleId module;
  std::string className;
  std::string title;
  WindowProc procedure;
  int listener;
  std::string file;
  std::thread::id owner;
  bool minimised = false;
};

struct Posted {
  WindowHandle window;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

struct WindowState {
  std::mutex mutex;
  std::vector<WindowClass> classes;
  std::vector<Window> windows;       // creation order
  std::vector<WindowHandle> zOrder;  // first: top
  WindowHandle foreground = 0;
  std::uint64_t base = 0x10000;
  std::uint32_t next = 0;
  std::deque<Posted> posted;
  int wake[2] = {-1, -1};
};

WindowState& State() {
  static WindowState* state = new WindowState;  // lives to the process's end
  return *state;
}

Window* FindWindow(WindowState& s, WindowHandle handle) {
  for (Window& w : s.windows) {
    if (w.handle == handle) return &w;
  }
  return nullptr;
}

// Fails a window operation with `error`: no window.
WindowHandle NoWindow(int error) {
  Fail(error);
  return 0;
}

void Wake(WindowState& s) {
  if (s.wake[0] < 0 && ::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(s.wake[1], &b, 1);
}

std::string WindowFile(WindowHandle handle) {
  return "hwnd." + std::to_string(static_cast<std::uint32_t>(handle));
}

// The frame of a message sent through a window's socket.
constexpr std::uint32_t kFrameMagic = 0x4D575354;  // "TSWM"
struct FrameHeader {
  std::uint32_t magic;
  std::uint32_t message;
  std::uint64_t dwData;
  std::uint32_t size;
  std::uint32_t reserved;
};

constexpr std::chrono::milliseconds kSenderLimit{2000};

// Reads one sent message from a connection and runs the procedure of the
// window it was addressed to. True when it was dispatched.
bool ServeConnection(int connection, WindowHandle handle) {
  if (!SamePeerUser(connection)) return false;
  Clock::time_point deadline = Clock::now() + kSenderLimit;
  FrameHeader header{};
  if (!ReadExactly(connection, &header, sizeof header, deadline)) return false;
  if (header.magic != kFrameMagic || header.message != kWmCopyData || header.size > kMaxCopyData)
    return false;
  std::vector<unsigned char> bytes;
  // Grow with what arrives instead of trusting the announced size at once.
  std::size_t have = 0;
  while (have < header.size) {
    std::size_t chunk = std::min<std::size_t>(header.size - have, std::size_t{1} << 20);
    bytes.resize(have + chunk);
    if (!ReadExactly(connection, bytes.data() + have, chunk, deadline)) return false;
    have += chunk;
  }
  WindowProc procedure = nullptr;
  {
    WindowState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Window* w = FindWindow(s, handle)) procedure = w->procedure;
  }
  if (!procedure) return false;
  CopyData data{static_cast<std::uintptr_t>(header.dwData), header.size,
                bytes.empty() ? nullptr : bytes.data()};
  std::intptr_t answer = procedure(handle, kWmCopyData, 0, reinterpret_cast<std::intptr_t>(&data));
  auto wire = static_cast<std::int64_t>(answer);
  WriteAll(connection, &wire, sizeof wire, Clock::now() + kSenderLimit);
  return true;
}

}  // namespace

ModuleId MainModule() { return 1; }

bool RegisterWindowClass(ModuleId module, std::string_view className, WindowProc procedure) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const WindowClass& c : s.classes) {
    if (c.module == module && c.name == className) return Fail(EEXIST);
  }
  s.classes.push_back({module, std::string(className), procedure});
  return true;
}

bool IsWindowClassRegistered(ModuleId module, std::string_view className) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return std::any_of(s.classes.begin(), s.classes.end(), [&](const WindowClass& c) {
    return c.module == module && c.name == className;
  });
}

bool UnregisterWindowClass(ModuleId module, std::string_view className) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const Window& w : s.windows) {
    if (w.module == module && w.className == className) return Fail(EBUSY);
  }
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (it->module == module && it->name == className) {
      s.classes.erase(it);
      return true;
    }
  }
  return Fail(ENOENT);
}

void SetWindowHandleBase(std::uint64_t base) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.base = base;
  s.next = 0;
}

WindowHandle CreateMessageWindow(ModuleId module, std::string_view className,
                                 std::string_view title) {
  WindowState& s = State();
  WindowHandle handle = 0;
  WindowProc procedure = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const WindowClass& c : s.classes) {
      if (c.module == module && c.name == className) procedure = c.procedure;
    }
    if (!procedure) return NoWindow(ENOENT);
    std::string folderPath, error;
    Fd folder = OpenPrivateFolder(folderPath, error);
    if (!folder) return NoWindow(errno);
    Fd listener;
    std::string file;
    // Names bound by other windows of the user (live or left behind) are
    // skipped, so a handle names one window for the user.
    for (int attempt = 0; attempt < 65536 && !listener; ++attempt) {
      auto low = static_cast<std::uint32_t>(s.base + s.next++);
      if (low == 0) continue;
      WindowHandle candidate = (s.base & 0xFFFFFFFF00000000ull) | low;
      file = WindowFile(candidate);
      sockaddr_un address;
      if (!FolderAddress(folder.get(), file, address)) return NoWindow(errno);
      Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (!sock) return NoWindow(errno);
      if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EADDRINUSE) continue;
        return NoWindow(errno);
      }
      if (::listen(sock.get(), 64) != 0) {
        NoWindow(errno);
        ::unlinkat(folder.get(), file.c_str(), 0);
        return 0;
      }
      listener = std::move(sock);
      handle = candidate;
    }
    if (!listener) return NoWindow(EADDRINUSE);  // no name is free
    s.windows.push_back({handle, module, std::string(className), std::string(title), procedure,
                         listener.release(), folderPath + "/" + file, std::this_thread::get_id()});
    s.zOrder.insert(s.zOrder.begin(), handle);
  }
  procedure(handle, kWmCreate, 0, 0);
  return handle;
}

bool DestroyMessageWindow(WindowHandle window) {
  WindowState& s = State();
  WindowProc procedure = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.windows.begin(), s.windows.end(),
                           [&](const Window& w) { return w.handle == window; });
    if (it == s.windows.end()) return Fail(ENOENT);
    procedure = it->procedure;
    ::close(it->listener);
    ::unlink(it->file.c_str());
    s.windows.erase(it);
    s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), window), s.zOrder.end());
    if (s.foreground == window) s.foreground = 0;
    std::erase_if(s.posted, [&](const Posted& p) { return p.window == window; });
  }
  procedure(window, kWmDestroy, 0, 0);
  return true;
}

std::intptr_t DefaultWindowProc(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

bool IsWindow(WindowHandle window) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return window != 0 && FindWindow(s, window) != nullptr;
}

WindowHandle FindWindowByClass(std::string_view className) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const Window& w : s.windows) {
    if (w.className == className) return w.handle;
  }
  return 0;
}

std::vector<WindowInfo> ProcessWindows() {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<WindowInfo> out;
  for (const Window& w : s.windows) out.push_back({w.handle, w.className, w.title, w.minimised});
  return out;
}

bool IsMinimised(WindowHandle window) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  Window* w = FindWindow(s, window);
  return w && w->minimised;
}

bool ShowMinimised(WindowHandle window, bool minimised) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  Window* w = FindWindow(s, window);
  if (!w) return Fail(ENOENT);
  w->minimised = minimised;
  return true;
}

WindowHandle ForegroundWindow() {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.foreground;
}

bool SetForegroundWindow(WindowHandle window) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (window != 0 && !FindWindow(s, window)) return Fail(ENOENT);
  s.foreground = window;
  return true;
}

bool BringWindowToTop(WindowHandle window) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find(s.zOrder.begin(), s.zOrder.end(), window);
  if (it == s.zOrder.end()) return Fail(ENOENT);
  s.zOrder.erase(it);
  s.zOrder.insert(s.zOrder.begin(), window);
  return true;
}

bool SendCopyData(WindowHandle window, std::uintptr_t code, const void* bytes, std::uint32_t size,
                  std::intptr_t& answer, std::chrono::milliseconds limit) {
  answer = 0;
  if (size > kMaxCopyData) return Fail(EMSGSIZE);
  if (size > 0 && bytes == nullptr) return Fail(EINVAL);
  WindowState& s = State();
  WindowProc direct = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    Window* w = FindWindow(s, window);
    if (w && w->owner == std::this_thread::get_id()) direct = w->procedure;
  }
  if (direct) {
    CopyData data{code, size, bytes};
    answer = direct(window, kWmCopyData, 0, reinterpret_cast<std::intptr_t>(&data));
    return true;
  }
  Clock::time_point deadline = Clock::now() + limit;
  Fd c = ConnectPrivate(WindowFile(window), deadline);
  if (!c) return Fail(errno);
  FrameHeader header{kFrameMagic, kWmCopyData, static_cast<std::uint64_t>(code), size, 0};
  std::int64_t wire = 0;
  if (!WriteAll(c.get(), &header, sizeof header, deadline) ||
      (size > 0 && !WriteAll(c.get(), bytes, size, deadline)) ||
      !ReadExactly(c.get(), &wire, sizeof wire, deadline))
    return Fail(errno);
  answer = static_cast<std::intptr_t>(wire);
  return true;
}

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!FindWindow(s, window)) return Fail(ENOENT);
  s.posted.push_back({window, message, wParam, lParam});
  Wake(s);
  return true;
}

std::size_t DispatchWindowMessages(std::chrono::milliseconds wait) {
  WindowState& s = State();
  std::vector<pollfd> fds;
  std::vector<WindowHandle> handles;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.wake[0] < 0 && ::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) s.wake[0] = -1;
    if (s.wake[0] >= 0) {
      fds.push_back({s.wake[0], POLLIN, 0});
      handles.push_back(0);
    }
    for (const Window& w : s.windows) {
      fds.push_back({w.listener, POLLIN, 0});
      handles.push_back(w.handle);
    }
    if (!s.posted.empty()) wait = std::chrono::milliseconds(0);
  }
  Clock::time_point deadline = Clock::now() + wait;
  RetryOnInterrupt([&] { return ::poll(fds.data(), fds.size(), RemainingMs(deadline)); });
  std::size_t dispatched = 0;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (handles[i] == 0 || (fds[i].revents & POLLIN) == 0) continue;
    while (Fd c = AcceptNext(fds[i].fd)) {
      if (ServeConnection(c.get(), handles[i])) ++dispatched;
      // The window may be gone now (its procedure destroyed it).
      if (!IsWindow(handles[i])) break;
    }
  }
  // Posted messages, those that the procedures just posted included.
  for (int budget = 10000; budget > 0; --budget) {
    Posted p{};
    WindowProc procedure = nullptr;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.wake[0] >= 0) {
        char drain[64];
        while (::read(s.wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (s.posted.empty()) break;
      p = s.posted.front();
      s.posted.pop_front();
      if (Window* w = FindWindow(s, p.window)) procedure = w->procedure;
    }
    if (procedure) procedure(p.window, p.message, p.wParam, p.lParam);
  }
  return dispatched;
}

// ---- registry ----------------------------------------------------------------

namespace {

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] == '/' ? home : "";
  if (h.empty()) {
    if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) return "";
  return h + "/.config";
}

// The folders of the key (from the configuration folder down) and the value's
// file name; false for a key without parts (EINVAL) or without a
// configuration folder (ENOENT).
bool RegistryParts(std::u16string_view keyPath, std::u16string_view valueName,
                   std::vector<std::string>& folders, std::string& file) {
  std::string config = ConfigFolder();
  if (config.empty()) return Errno(ENOENT);
  folders = {config, "tessaline", "registry", "HKEY_CURRENT_USER"};
  std::size_t start = 0;
  bool any = false;
  while (start <= keyPath.size()) {
    std::size_t end = keyPath.find(u'\\', start);
    if (end == std::u16string_view::npos) end = keyPath.size();
    if (end > start) {
      folders.push_back(IpcFileName(posix::ToUtf8(keyPath.substr(start, end - start))));
      any = true;
    }
    start = end + 1;
  }
  file = valueName.empty() ? "@" : IpcFileName(posix::ToUtf8(valueName));
  return any || Errno(EINVAL);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += "/" + parts[i];
  return out;
}

}  // namespace

bool ReadUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                            std::u16string& value) {
  value.clear();
  std::vector<std::string> folders;
  std::string file;
  if (!RegistryParts(keyPath, valueName, folders, file)) return Fail(errno);
  Fd fd(::open((Join(folders) + "/" + file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return Fail(errno);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = RetryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (n < 0) return Fail(errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > (1u << 20)) return Fail(EFBIG);  // not a registry string
  }
  value = posix::ToUtf16(bytes);
  return true;
}

bool WriteUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                             std::u16string_view value) {
  std::vector<std::string> folders;
  std::string file;
  if (!RegistryParts(keyPath, valueName, folders, file)) return Fail(errno);
  std::string path;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    path += (i == 0 ? "" : "/") + folders[i];
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Fail(errno);
  }
  std::string target = path + "/" + file;
  std::string temp = target + ".tmp" + std::to_string(::getpid());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Fail(errno);
  auto dropTemp = [&](int error) {
    ::unlink(temp.c_str());
    return Fail(error);
  };
  std::string bytes = posix::ToUtf8(value);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = RetryOnInterrupt([&] { return ::write(fd.get(), p, left); });
    if (n <= 0) return dropTemp(n < 0 ? errno : EIO);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  fd.reset();
  if (::rename(temp.c_str(), target.c_str()) != 0) return dropTemp(errno);
  return true;
}

// ---- processes and the shell ---------------------------------------------------------

std::vector<ProcessEntry> ProcessSnapshot() {
  std::vector<ProcessEntry> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    Fail(errno);
    return out;
  }
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0') continue;
    ProcessEntry entry;
    entry.pid = static_cast<std::uint32_t>(pid);
    std::string link = std::string("/proc/") + e->d_name + "/exe";
    char target[4096];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
      entry.imagePath = posix::ToUtf16(std::string_view(target, static_cast<std::size_t>(n)));
    }
    out.push_back(std::move(entry));
  }
  ::closedir(proc);
  return out;
}

bool ShellOpen(std::u16string_view path) {
  std::string program = posix::ToUtf8(path);
  if (program.empty()) return Fail(ENOENT);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Fail(errno);
  Fd reportRead(report[0]);
  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(report[1]);
    return Fail(error);
  }
  if (child == 0) {
    // The intermediate child starts a session and leaves; the program runs
    // in the grandchild, which nobody waits for. Either reports the error
    // number of what failed through the report pipe.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild < 0) {
      int error = errno;
      [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
      ::_exit(1);
    }
    if (grandchild != 0) ::_exit(0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
  // The report pipe closes when the program runs (close-on-exec) and holds
  // the error when it could not be run.
  int error = 0;
  ssize_t n = RetryOnInterrupt([&] { return ::read(reportRead.get(), &error, sizeof error); });
  if (n < 0) return Fail(errno);
  if (n > 0) return Fail(error);
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) || Fail(ECHILD);
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  timespec t{static_cast<time_t>(milliseconds / 1000),
             static_cast<long>(milliseconds % 1000) * 1000000L};
  RetryOnInterrupt([&] { return ::nanosleep(&t, &t); });
}

}  // namespace tsp
