// The inter-process services of the platform layer: pipes, message windows,
// registry, processes. Each test runs in a runtime and configuration folder
// of its own.
#include "platform/Ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FrontWindow.h"
#include "platform/posix/IpcPosix.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  }
  fs::path Folder() const { return dir.path() / "tessaline"; }
  tstest::TempDir dir;
};

// Reads one text on a thread of its own.
struct Reader {
  explicit Reader(tsp::PipeServer& server, std::chrono::milliseconds wait = 10s)
      : thread([&server, this, wait] { result = server.Accept(text, wait); }) {}
  void Join() {
    if (thread.joinable()) thread.join();
  }
  ~Reader() { Join(); }
  std::string text;
  tsp::PipeServer::Result result = tsp::PipeServer::Result::kFailed;
  std::thread thread;
};

TEST_F(IpcTest, PipeCarriesOneTextPerConnectionInThePrivateFolder) {
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create("\\\\.\\pipe\\tessaline_test.u", error)) << error;
  struct stat st {};
  ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::is_socket(Folder() / "pipe.tessaline_test.u"));

  for (std::string text : {std::string("{\"what\":\"ping\"}"), std::string(300000, 'x')}) {
    Reader reader(server);
    ASSERT_EQ(tsp::WritePipe("\\\\.\\pipe\\tessaline_test.u", text), tsp::PipeWrite::kWritten);
    reader.Join();
    EXPECT_EQ(reader.result, tsp::PipeServer::Result::kText);
    EXPECT_EQ(reader.text, text);
  }
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\other", "x"), tsp::PipeWrite::kNotOpened);
  EXPECT_EQ(tsp::WritePipe("pipe\\tessaline_test.u", "x"),
            tsp::PipeWrite::kNotOpened);  // no pipe prefix
  // A second server of a live pipe is refused.
  tsp::PipeServer second;
  EXPECT_FALSE(second.Create("\\\\.\\pipe\\tessaline_test.u", error));
  server.Close();
  EXPECT_FALSE(fs::exists(Folder() / "pipe.tessaline_test.u"));
}

TEST_F(IpcTest, NamesStayInsideThePrivateFolder) {
  for (std::string name :
       std::vector<std::string>{"../../etc/x", "..", ".", "a/b", "/abs", "a\\b",
                                std::string(300, 'n'), std::string("nul\0byte", 8)}) {
    std::string file = tsp::IpcFileName(name);
    EXPECT_EQ(file.find('/'), std::string::npos) << file;
    EXPECT_NE(file, ".");
    EXPECT_NE(file, "..");
    EXPECT_NE(file[0], '.') << file;
    EXPECT_LE(file.size(), 80u);
    EXPECT_EQ(file.find('\0'), std::string::npos);
  }
  EXPECT_NE(tsp::IpcFileName(std::string(300, 'n')), tsp::IpcFileName(std::string(301, 'n')));
  EXPECT_NE(tsp::IpcFileName("a/b"), tsp::IpcFileName("a%2Fb"));

  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create("\\\\.\\pipe\\x./../../escape", error)) << error;
  std::size_t inside = 0;
  for (const auto& e : fs::directory_iterator(Folder())) inside += e.is_socket() ? 1 : 0;
  EXPECT_EQ(inside, 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  Reader reader(server);
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\x./../../escape", "t"), tsp::PipeWrite::kWritten);
  reader.Join();
  EXPECT_EQ(reader.text, "t");
}

TEST_F(IpcTest, FolderThatIsNotPrivateIsRefusedByBothSides) {
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create("\\\\.\\pipe\\p", error)) << error;
  ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\p", "x"), tsp::PipeWrite::kNotOpened);
  tsp::PipeServer other;
  EXPECT_FALSE(other.Create("\\\\.\\pipe\\q", error));
  EXPECT_NE(error.find("private"), std::string::npos) << error;
  EXPECT_EQ(tsp::LastError(), static_cast<std::uint32_t>(EACCES));
  EXPECT_EQ(tsp::CreateMessageWindow(tsp::MainModule(), "none", "t"), 0u);
  server.Close();

  // A symbolic link in the folder's place is refused too.
  fs::remove_all(Folder());
  fs::create_directory(dir.path() / "real");
  fs::permissions(dir.path() / "real", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(dir.path() / "real", Folder());
  EXPECT_FALSE(other.Create("\\\\.\\pipe\\q", error));
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\q", "x"), tsp::PipeWrite::kNotOpened);
}

// A peer that accepts and closes at once: the pipe was opened, so the
// failure is the write's, not the open's.
TEST_F(IpcTest, WriteToAPeerThatClosesAtOnceIsNotWrittenNotUnopened) {
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create("\\\\.\\pipe\\closer", error)) << error;
  std::thread closer([&] {
    std::string text;
    server.Accept(text, 10s, 0ms, 0);  // takes the connection and drops it
  });
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\closer", std::string(16 << 20, 'x')),
            tsp::PipeWrite::kNotWritten);
  std::uint32_t cause = tsp::LastError();
  EXPECT_TRUE(cause == EPIPE || cause == ECONNRESET) << tsp::ErrorText(cause);
  closer.join();
}

TEST_F(IpcTest, WriterGivesUpWhenThePeerNeverReads) {
  tsp::PipeServer server;  // listens, never accepts or reads
  std::string error;
  ASSERT_TRUE(server.Create("\\\\.\\pipe\\slow", error)) << error;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\slow", std::string(16 << 20, 'x'), 500ms),
            tsp::PipeWrite::kNotWritten);
  EXPECT_EQ(tsp::LastError(), static_cast<std::uint32_t>(ETIMEDOUT));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 5s);
}

// Runs `body` in a child that has switched to another user; its exit status.
template <class Body>
int AsOtherUser(Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(IpcTest, PeersOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch a child to another user";
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create("\\\\.\\pipe\\guarded", error)) << error;
  ASSERT_TRUE(tsp::RegisterWindowClass(tsp::MainModule(), "guarded", &tsp::DefaultWindowProc));
  tsp::WindowHandle window = tsp::CreateMessageWindow(tsp::MainModule(), "guarded", "g");
  ASSERT_NE(window, 0u);
  // Open the way for the other user, so that only the peer checks stand
  // between it and the sockets.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Folder().c_str(), 0711), 0);
  ::chmod((Folder() / "pipe.guarded").c_str(), 0777);
  ::chmod((Folder() / ("hwnd." + std::to_string(static_cast<std::uint32_t>(window)))).c_str(),
          0777);
  std::string sockPath = (Folder() / "pipe.guarded").string();
  std::string winPath =
      (Folder() / ("hwnd." + std::to_string(static_cast<std::uint32_t>(window)))).string();
  // The child connects by path (its own folder checks would refuse first).
  auto connectAndWrite = [](const std::string& path) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    const char text[] = "{\"what\":\"foreign\"}";
    return ::write(s, text, sizeof text - 1) > 0 && ::close(s) == 0;
  };
  EXPECT_EQ(AsOtherUser([&] { return connectAndWrite(sockPath); }), 0);
  EXPECT_EQ(AsOtherUser([&] { return connectAndWrite(winPath); }), 0);
  ::chmod(Folder().c_str(), 0700);

  std::string text;
  EXPECT_EQ(server.Accept(text, 500ms), tsp::PipeServer::Result::kTimeout);
  EXPECT_EQ(text, "");
  EXPECT_EQ(tsp::DispatchWindowMessages(300ms), 0u);  // the foreign sender is dropped
  Reader reader(server);
  EXPECT_EQ(tsp::WritePipe("\\\\.\\pipe\\guarded", "own"), tsp::PipeWrite::kWritten);
  reader.Join();
  EXPECT_EQ(reader.text, "own");
  tsp::DestroyMessageWindow(window);
  tsp::UnregisterWindowClass(tsp::MainModule(), "guarded");
}

struct Seen {
  std::uint32_t message = 0;
  std::uintptr_t code = 0;
  std::string bytes;
  int count = 0;
};
Seen gSeen;

std::intptr_t RecordingProc(tsp::WindowHandle, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  if (message != tsp::kWmCopyData) {
    if (message == tsp::kWmSysCommand) gSeen.code = wParam;
    gSeen.message = message;
    return 0;
  }
  const auto* data = reinterpret_cast<const tsp::CopyData*>(lParam);
  gSeen.message = message;
  gSeen.code = data->dwData;
  gSeen.bytes.assign(static_cast<const char*>(data->lpData ? data->lpData : ""), data->cbData);
  ++gSeen.count;
  return static_cast<std::intptr_t>(data->cbData) + 1000;
}

TEST_F(IpcTest, WindowsGetSentMessagesOnTheOwnersLoop) {
  tsp::ModuleId module = tsp::MainModule();
  ASSERT_TRUE(tsp::RegisterWindowClass(module, "rec", &RecordingProc));
  EXPECT_FALSE(tsp::RegisterWindowClass(module, "rec", &RecordingProc));
  tsp::SetWindowHandleBase(0xFFFFFFF0u);
  tsp::WindowHandle a = tsp::CreateMessageWindow(module, "rec", "A");
  tsp::WindowHandle b = tsp::CreateMessageWindow(module, "rec", "B");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_GT(static_cast<std::uint32_t>(a), 0x7FFFFFFFu);
  EXPECT_EQ(gSeen.message, tsp::kWmCreate);
  EXPECT_EQ(tsp::FindWindowByClass("rec"), a);
  EXPECT_FALSE(tsp::UnregisterWindowClass(module, "rec"));  // windows exist

  // Same thread: the procedure runs at once.
  gSeen = {};
  std::intptr_t answer = 0;
  ASSERT_TRUE(tsp::SendCopyData(a, 7, "abc", 3, answer, 1s));
  EXPECT_EQ(answer, 1003);
  EXPECT_EQ(gSeen.bytes, "abc");

  // Another thread: the message waits for the owner's dispatch, which
  // returns the answer to the sender.
  gSeen = {};
  bool sent = false;
  std::thread sender([&] { sent = tsp::SendCopyData(b, 23293, "payload", 7, answer, 10s); });
  std::size_t dispatched = 0;
  for (int i = 0; i < 100 && dispatched == 0; ++i) dispatched += tsp::DispatchWindowMessages(100ms);
  sender.join();
  EXPECT_EQ(dispatched, 1u);
  EXPECT_TRUE(sent);
  EXPECT_EQ(answer, 1007);
  EXPECT_EQ(gSeen.code, 23293u);
  EXPECT_EQ(gSeen.bytes, "payload");

  // Posted messages are delivered by the dispatch.
  gSeen = {};
  ASSERT_TRUE(tsp::PostWindowMessage(a, tsp::kWmSysCommand, tsp::kScRestore, 0));
  EXPECT_EQ(gSeen.message, 0u);
  EXPECT_EQ(tsp::DispatchWindowMessages(0ms), 0u);
  EXPECT_EQ(gSeen.code, tsp::kScRestore);

  EXPECT_TRUE(tsp::DestroyMessageWindow(a));
  EXPECT_EQ(gSeen.message, tsp::kWmDestroy);
  EXPECT_FALSE(tsp::DestroyMessageWindow(a));
  EXPECT_FALSE(tsp::IsWindow(a));
  std::thread late([&] { sent = tsp::SendCopyData(a, 1, "x", 1, answer, 1s); });
  late.join();
  EXPECT_FALSE(sent);
  EXPECT_TRUE(tsp::DestroyMessageWindow(b));
  EXPECT_TRUE(tsp::UnregisterWindowClass(module, "rec"));
  EXPECT_EQ(tsp::CreateMessageWindow(module, "rec", "C"), 0u);
  tsp::SetWindowHandleBase(0x10000);
}

// The host's main window restores itself when asked (as the stand-in host's
// does); POSIX's default procedure does nothing.
std::intptr_t RestoringProc(tsp::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t) {
  if (message == tsp::kWmSysCommand && wParam == tsp::kScRestore) tsp::ShowMinimised(window, false);
  return 0;
}

// The system table on POSIX works on this process's windows, with the
// foreground and show state the backend keeps.
TEST_F(IpcTest, BringWindowToFrontRaisesOrRestoresAWindowOfThisProcess) {
  tsp::ModuleId module = tsp::MainModule();
  ASSERT_TRUE(tsp::RegisterWindowClass(module, "front", &RestoringProc));
  tsp::WindowHandle target = tsp::CreateMessageWindow(module, "front", "target");
  tsp::WindowHandle other = tsp::CreateMessageWindow(module, "front", "other");
  ASSERT_NE(target, 0u);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(tsp::BringWindowToFront("no such class"), tsp::FrontResult::kNoWindow);

  ASSERT_TRUE(tsp::SetForegroundWindow(other));
  EXPECT_EQ(tsp::BringWindowToFront("front"), tsp::FrontResult::kBroughtToFront);
  EXPECT_EQ(tsp::ForegroundWindow(), target);
  EXPECT_EQ(tsp::ProcessWindows().back().handle, other);  // creation order is kept
  EXPECT_EQ(tsp::BringWindowToFront("front"), tsp::FrontResult::kAlreadyInFront);

  // Minimised: restored by its own procedure, on the loop, and not raised.
  ASSERT_TRUE(tsp::ShowMinimised(target, true));
  ASSERT_TRUE(tsp::SetForegroundWindow(other));
  EXPECT_EQ(tsp::BringWindowToFront("front"), tsp::FrontResult::kRestoreRequested);
  EXPECT_TRUE(tsp::IsMinimised(target));
  tsp::DispatchWindowMessages(0ms);
  EXPECT_FALSE(tsp::IsMinimised(target));
  EXPECT_EQ(tsp::ForegroundWindow(), other);

  EXPECT_TRUE(tsp::DestroyMessageWindow(target));
  EXPECT_TRUE(tsp::DestroyMessageWindow(other));
  EXPECT_TRUE(tsp::UnregisterWindowClass(module, "front"));
}

// A failure keeps the system's error number of its cause as the calling
// thread's last error. The cases are ordered so that each expects another
// number than the one before: a number left over would show.
TEST_F(IpcTest, FailuresKeepTheSystemsCause) {
  tsp::ModuleId module = tsp::MainModule();
  ASSERT_TRUE(tsp::RegisterWindowClass(module, "cause", &tsp::DefaultWindowProc));
  tsp::WindowHandle window = tsp::CreateMessageWindow(module, "cause", "c");
  ASSERT_NE(window, 0u);
  tsp::PipeServer live;
  std::string error;
  ASSERT_TRUE(live.Create("\\\\.\\pipe\\live", error)) << error;
  // The socket of a server that ended without removing it.
  {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (Folder() / "pipe.ended").c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
  tsp::PipeServer second;
  std::intptr_t answer = 0;
  struct Case {
    const char* what;
    std::function<bool()> fails;
    int error;
  };
  const Case cases[] = {
      {"write to a pipe nobody made",
       [] { return tsp::WritePipe("\\\\.\\pipe\\none", "x") == tsp::PipeWrite::kNotOpened; },
       ENOENT},
      {"write to a pipe whose server ended",
       [] { return tsp::WritePipe("\\\\.\\pipe\\ended", "x") == tsp::PipeWrite::kNotOpened; },
       ECONNREFUSED},
      {"write without the pipe prefix",
       [] { return tsp::WritePipe("live", "x") == tsp::PipeWrite::kNotOpened; }, EINVAL},
      {"a second server of a live pipe", [&] { return !second.Create("\\\\.\\pipe\\live", error); },
       EADDRINUSE},
      {"send to a window that does not exist",
       [&] { return !tsp::SendCopyData(window + 1, 1, "x", 1, answer, 1s); }, ENOENT},
      {"send more than a window takes",
       [&] { return !tsp::SendCopyData(window, 1, "x", tsp::kMaxCopyData + 1, answer, 1s); },
       EMSGSIZE},
      {"a window of an unregistered class",
       [&] { return tsp::CreateMessageWindow(module, "unregistered", "u") == 0; }, ENOENT},
      {"a class registered twice",
       [&] { return !tsp::RegisterWindowClass(module, "cause", &tsp::DefaultWindowProc); }, EEXIST},
      {"a class that still has a window",
       [&] { return !tsp::UnregisterWindowClass(module, "cause"); }, EBUSY},
      {"accept on a server that is not open",
       [&] {
         std::string text;
         return second.Accept(text, 0ms) == tsp::PipeServer::Result::kFailed;
       },
       EBADF},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.fails()) << c.what;
    EXPECT_EQ(tsp::LastError(), static_cast<std::uint32_t>(c.error))
        << c.what << ": " << tsp::ErrorText(tsp::LastError());
  }

  // From another thread, whose failures are its own: the owner does not
  // dispatch, so the sender's limit runs out.
  std::uint32_t senderError = 0;
  std::thread sender([&] {
    std::intptr_t late = 0;
    if (!tsp::SendCopyData(window, 1, "x", 1, late, 200ms)) senderError = tsp::LastError();
  });
  sender.join();
  EXPECT_EQ(senderError, static_cast<std::uint32_t>(ETIMEDOUT));
  EXPECT_EQ(tsp::LastError(), static_cast<std::uint32_t>(EBADF));

  EXPECT_TRUE(tsp::DestroyMessageWindow(window));
  EXPECT_TRUE(tsp::UnregisterWindowClass(module, "cause"));
}

TEST_F(IpcTest, RegistryValuesRoundTripAsFilesInTheConfigFolder) {
  const std::u16string key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\T6.exe";
  std::u16string value;
  EXPECT_FALSE(tsp::ReadUserRegistryString(key, u"", value));
  ASSERT_TRUE(tsp::WriteUserRegistryString(key, u"", u"/opt/t6/T\u00e46"));
  ASSERT_TRUE(tsp::WriteUserRegistryString(key, u"other", u"o"));
  ASSERT_TRUE(tsp::ReadUserRegistryString(key, u"", value));
  EXPECT_EQ(value, u"/opt/t6/T\u00e46");
  EXPECT_TRUE(fs::exists(dir.path() / "config/tessaline/registry/HKEY_CURRENT_USER/SOFTWARE/"
                                      "Microsoft/Windows/CurrentVersion/App%20Paths/T6.exe/@"));
  // Key parts cannot climb out of the registry folder.
  ASSERT_TRUE(tsp::WriteUserRegistryString(u"..\\..\\x", u"..", u"v"));
  EXPECT_FALSE(fs::exists(dir.path() / "config/tessaline/x"));
  EXPECT_FALSE(fs::exists(dir.path() / "config/x"));
}

TEST_F(IpcTest, ShellOpenStartsAProgramTheSnapshotFinds) {
  // A copy of /bin/sleep under a name of its own: "sleep" with no argument
  // ends at once, so the program is a script that waits.
  fs::path program = dir.path() / "Desk Prog";
  tstest::WriteFile(program, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 30\n");
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(tsp::ShellOpen(program.u16string()));
  // The shell creates the file before it writes the number: wait for the
  // whole line, not just the file.
  fs::path pidFile = dir.path() / "Desk Prog.pid";
  std::string pidText;
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(pidFile)) pidText = tstest::ReadFile(pidFile);
    if (!pidText.empty() && pidText.back() == '\n') break;
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(!pidText.empty() && pidText.back() == '\n') << pidText;
  pid_t pid = std::stoi(pidText);
  EXPECT_NE(::getsid(pid), ::getsid(0));  // detached: a session of its own
  bool found = false;
  for (int i = 0; i < 100 && !found; ++i) {
    for (const tsp::ProcessEntry& p : tsp::ProcessSnapshot()) {
      if (p.pid == static_cast<std::uint32_t>(pid) &&
          p.imagePath.find(u"sleep") != std::u16string::npos)
        found = true;
    }
    if (!found) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(found);
  ::kill(pid, SIGKILL);
  EXPECT_FALSE(tsp::ShellOpen((dir.path() / "missing").u16string()));
}

}  // namespace
