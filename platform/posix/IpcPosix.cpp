// POSIX backend of the inter-process services (see Ipc.h).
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
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/Ipc.h"
#include "platform/posix/Utf.h"

namespace tsp {

namespace {

using Clock = std::chrono::steady_clock;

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
    if (fd_ >= 0) ::close(fd_);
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

// Waits for `events` on `fd` until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, RemainingMs(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool SamePeerUser(int socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// Writes all bytes before the deadline (the socket is non-blocking).
bool WriteAll(int fd, const void* data, std::size_t size, Clock::time_point deadline) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads exactly `size` bytes before the deadline.
bool ReadExactly(int fd, void* data, std::size_t size, Clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      return false;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
    } else {
      return false;
    }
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
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0700) {
    error = path + " is not a folder private to the user (owner, mode 0700)";
    return Fd();
  }
  return fd;
}

// The socket address of `file` inside the folder open as `folder`: through
// the folder's handle, so the checked folder is the one used.
bool FolderAddress(int folder, const std::string& file, sockaddr_un& address) {
  std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + file;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Connects to `file` in the private folder before the deadline and checks
// that the listener is the user's. -1 on failure.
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
  if (ms <= 0) return Fd();
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  if (::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return Fd();
  while (::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR || Clock::now() >= deadline) return Fd();
  }
  int flags = ::fcntl(s.get(), F_GETFL);
  if (flags < 0 || ::fcntl(s.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Fd();
  if (!SamePeerUser(s.get())) return Fd();
  return s;
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool IsPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

constexpr std::size_t kMaxFileName = 80;

}  // namespace

bool PrivateIpcFolder(std::string& path, std::string& error) {
  return static_cast<bool>(OpenPrivateFolder(path, error));
}

std::string IpcFileName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (IsPlain(c) && !(i == 0 && c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.empty()) out = "%";
  if (out.size() > kMaxFileName) {
    std::uint64_t h = Fnv1a(name);
    out.resize(kMaxFileName - 17);
    out += '~';
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  }
  return out;
}

// ---- pipes -----------------------------------------------------------------

namespace {

bool PipeFile(std::string_view name, std::string& file) {
  if (!name.starts_with(kPipePrefix)) return false;
  file = "pipe." + IpcFileName(name.substr(kPipePrefix.size()));
  return true;
}

}  // namespace

PipeWrite WritePipe(std::string_view name, std::string_view text, std::chrono::milliseconds limit) {
  std::string file;
  if (!PipeFile(name, file)) return PipeWrite::kNotOpened;
  Fd s = ConnectPrivate(file, Clock::now() + limit);
  if (!s) return PipeWrite::kNotOpened;
  return WriteAll(s.get(), text.data(), text.size(), Clock::now() + limit) ? PipeWrite::kWritten
                                                                           : PipeWrite::kNotWritten;
}

PipeServer::~PipeServer() { Close(); }

bool PipeServer::Create(std::string_view name, std::string& error) {
  Close();
  std::string file;
  if (!PipeFile(name, file)) {
    error = "a pipe name starts with \\\\.\\pipe\\";
    return false;
  }
  std::string folderPath;
  Fd folder = OpenPrivateFolder(folderPath, error);
  sockaddr_un address;
  if (!folder) return false;
  if (!FolderAddress(folder.get(), file, address)) {
    error = "pipe name too long";
    return false;
  }
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) {
      error = std::string("bind: ") + std::strerror(errno);
      return false;
    }
    // Someone's socket file: replace it only when nobody listens on it.
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe &&
        ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      error = "the pipe is served by another process";
      return false;
    }
    ::unlinkat(folder.get(), file.c_str(), 0);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      error = std::string("bind: ") + std::strerror(errno);
      return false;
    }
  }
  if (::listen(s.get(), 64) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    ::unlinkat(folder.get(), file.c_str(), 0);
    return false;
  }
  struct stat st {};
  if (::fstatat(folder.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) inode_ = st.st_ino;
  path_ = folderPath + "/" + file;
  listener_ = s.release();
  return true;
}

PipeServer::Result PipeServer::Accept(std::string& text, std::chrono::milliseconds wait,
                                      std::chrono::milliseconds idle, std::size_t maxBytes) {
  text.clear();
  if (listener_ < 0) return Result::kFailed;
  Clock::time_point end = Clock::now() + wait;
  for (;;) {
    Fd c(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!c) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Result::kFailed;
      if (!WaitFor(listener_, POLLIN, end)) return Result::kTimeout;
      continue;
    }
    if (!SamePeerUser(c.get())) continue;  // another user: closed unread
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(c.get(), buffer, sizeof buffer, 0);
      if (n > 0) {
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) return Result::kFailed;
        text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        return Result::kText;
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitFor(c.get(), POLLIN, Clock::now() + idle)) return Result::kFailed;
      } else {
        return Result::kFailed;
      }
    }
  }
}

void PipeServer::Close() {
  if (listener_ < 0) return;
  ::close(listener_);
  listener_ = -1;
  // Remove the socket file unless another server has replaced it.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
  path_.clear();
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
    if (c.module == module && c.name == className) return false;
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
    if (w.module == module && w.className == className) return false;
  }
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (it->module == module && it->name == className) {
      s.classes.erase(it);
      return true;
    }
  }
  return false;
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
    if (!procedure) return 0;
    std::string folderPath, error;
    Fd folder = OpenPrivateFolder(folderPath, error);
    if (!folder) return 0;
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
      if (!FolderAddress(folder.get(), file, address)) return 0;
      Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (!sock) return 0;
      if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EADDRINUSE) continue;
        return 0;
      }
      if (::listen(sock.get(), 64) != 0) {
        ::unlinkat(folder.get(), file.c_str(), 0);
        return 0;
      }
      listener = std::move(sock);
      handle = candidate;
    }
    if (!listener) return 0;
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
    if (it == s.windows.end()) return false;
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
  if (!w) return false;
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
  if (window != 0 && !FindWindow(s, window)) return false;
  s.foreground = window;
  return true;
}

bool BringWindowToTop(WindowHandle window) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find(s.zOrder.begin(), s.zOrder.end(), window);
  if (it == s.zOrder.end()) return false;
  s.zOrder.erase(it);
  s.zOrder.insert(s.zOrder.begin(), window);
  return true;
}

bool SendCopyData(WindowHandle window, std::uintptr_t code, const void* bytes, std::uint32_t size,
                  std::intptr_t& answer, std::chrono::milliseconds limit) {
  answer = 0;
  if (size > kMaxCopyData || (size > 0 && bytes == nullptr)) return false;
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
  if (!c) return false;
  FrameHeader header{kFrameMagic, kWmCopyData, static_cast<std::uint64_t>(code), size, 0};
  if (!WriteAll(c.get(), &header, sizeof header, deadline)) return false;
  if (size > 0 && !WriteAll(c.get(), bytes, size, deadline)) return false;
  std::int64_t wire = 0;
  if (!ReadExactly(c.get(), &wire, sizeof wire, deadline)) return false;
  answer = static_cast<std::intptr_t>(wire);
  return true;
}

bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
  WindowState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!FindWindow(s, window)) return false;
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
    if (s.wake[0] >= 0) fds.push_back({s.wake[0], POLLIN, 0});
    handles.push_back(0);
    for (const Window& w : s.windows) {
      fds.push_back({w.listener, POLLIN, 0});
      handles.push_back(w.handle);
    }
    if (!s.posted.empty()) wait = std::chrono::milliseconds(0);
  }
  Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    int n = ::poll(fds.data(), fds.size(), RemainingMs(deadline));
    if (n >= 0 || errno != EINTR) break;
  }
  std::size_t dispatched = 0;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (handles[i] == 0 || (fds[i].revents & POLLIN) == 0) continue;
    for (;;) {
      Fd c(::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!c) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        break;
      }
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
// file name; false for a key without parts.
bool RegistryParts(std::u16string_view keyPath, std::u16string_view valueName,
                   std::vector<std::string>& folders, std::string& file) {
  std::string config = ConfigFolder();
  if (config.empty()) return false;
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
  return any;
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
  if (!RegistryParts(keyPath, valueName, folders, file)) return false;
  Fd fd(::open((Join(folders) + "/" + file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return false;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > (1u << 20)) return false;  // not a registry string
  }
  value = posix::ToUtf16(bytes);
  return true;
}

bool WriteUserRegistryString(std::u16string_view keyPath, std::u16string_view valueName,
                             std::u16string_view value) {
  std::vector<std::string> folders;
  std::string file;
  if (!RegistryParts(keyPath, valueName, folders, file)) return false;
  std::string path;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    path += (i == 0 ? "" : "/") + folders[i];
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::string target = path + "/" + file;
  std::string temp = target + ".tmp" + std::to_string(::getpid());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return false;
  std::string bytes = posix::ToUtf8(value);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::unlink(temp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  fd.reset();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// ---- processes and the shell ---------------------------------------------------------

std::vector<ProcessEntry> ProcessSnapshot() {
  std::vector<ProcessEntry> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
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
  if (program.empty()) return false;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // The intermediate child starts a session and leaves; the program runs
    // in the grandchild, which nobody waits for.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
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
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The report pipe closes when the program runs (close-on-exec) and holds
  // the error when it could not be run.
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  timespec t{static_cast<time_t>(milliseconds / 1000),
             static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace tsp
