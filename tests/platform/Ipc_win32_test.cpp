// The Windows backend of the inter-process services: the system's named
// pipes, windows, registry, process list and shell, as the plug-in and the
// stand-in desktop application use them. Run under Wine, or on Windows.
#include <process.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/FrontWindow.h"
#include "platform/Ipc.h"
#include "platform/System.h"
#include "platform/win32/IpcWin32.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The system's error numbers the tests expect.
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidName = 123;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kInvalidWindowHandle = 1400;
constexpr std::uint32_t kClassAlreadyExists = 1410;
constexpr std::uint32_t kClassDoesNotExist = 1411;
constexpr std::uint32_t kClassHasWindows = 1412;
constexpr std::uint32_t kTimeout = 1460;
constexpr std::uint32_t kTooLarge = 4336;

constexpr char kPeerVariable[] = "TESSALINE_IPC_TEST_PEER_HWND";
constexpr std::uintptr_t kPeerCode = 23262;

// A pipe name of this process's own, so that runs side by side do not meet.
std::string PipeName(const std::string& what) {
  return "\\\\.\\pipe\\tessaline_win32_test." + std::to_string(tsp::ProcessId()) + "." + what;
}

long long Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// When the reply-window test starts this program as its peer, it sends one
// message to the window named in the environment (the low 32 bits in signed
// decimal, as requests carry them) and ends with the procedure's answer
// before any test runs (100 + the error number's low byte when not sent).
[[maybe_unused]] const int kPeer = [] {
  const char* hwnd = std::getenv(kPeerVariable);
  if (!hwnd || !*hwnd) return 0;
  auto window = static_cast<std::uint32_t>(std::strtoll(hwnd, nullptr, 10));
  const char16_t text[] = u"4A6f";
  std::intptr_t answer = 0;
  if (!tsp::SendCopyData(window, kPeerCode, text, 8, answer, 5s))
    std::exit(100 + static_cast<int>(tsp::LastError() & 0xFF));
  std::exit(static_cast<int>(answer));
}();

// ---- pipes ----------------------------------------------------------------------------

TEST(PipeWin32, OpenFailuresAreNotOpenedWithTheSystemsCause) {
  const std::string refusing = PipeName("inbound");
  std::uintptr_t inbound = tsp::win32::CreateInboundOnlyPipe(refusing);
  ASSERT_NE(inbound, 0u) << tsp::LastError();
  struct Case {
    std::string name;
    std::uint32_t error;
  } cases[] = {
      {PipeName("nobody"), kFileNotFound},
      {refusing, kAccessDenied},  // exists, but takes no reader
      {"tessaline_win32_test.noprefix", kInvalidName},
      // Names the system's path rules would turn into others: they could
      // leave the pipe namespace or meet another pipe.
      {"\\\\.\\pipe\\..\\C:\\windows\\win.ini", kInvalidName},
      {"\\\\.\\pipe\\a/b", kInvalidName},
      {"\\\\.\\pipe\\trailing.", kInvalidName},
      {"\\\\.\\pipe\\a\\\\b", kInvalidName},
      {std::string("\\\\.\\pipe\\nul\0byte", 17), kInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tsp::WritePipe(c.name, "{\"what\":\"ping\"}"), tsp::PipeWrite::kNotOpened);
    EXPECT_EQ(tsp::LastError(), c.error);
  }
  tsp::win32::ClosePipeInstance(inbound);
  // A server cannot take a name the writers refuse either.
  tsp::PipeServer server;
  std::string error;
  EXPECT_FALSE(server.Create("\\\\.\\pipe\\..\\x", error));
  EXPECT_EQ(tsp::LastError(), kInvalidName);
  EXPECT_FALSE(error.empty());
}

TEST(PipeWin32, OneLiveServerPerNameAndTheNameIsFreedOnClose) {
  const std::string name = PipeName("owner");
  tsp::PipeServer first, second;
  std::string error;
  ASSERT_TRUE(first.Create(name, error)) << error;
  EXPECT_FALSE(second.Create(name, error));
  EXPECT_NE(tsp::LastError(), 0u);
  EXPECT_EQ(error, "the pipe is served by another process");
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_EQ(tsp::WritePipe(name, "x"), tsp::PipeWrite::kNotOpened);
  EXPECT_EQ(tsp::LastError(), kFileNotFound);
  ASSERT_TRUE(second.Create(name, error)) << error;
}

// The desk's pattern: a ping, then the request, each on its own connection,
// while the server reads on another thread. Nothing is lost or reordered.
TEST(PipeWin32, PingThenRequestLosesNothingInAHundredRounds) {
  const std::string name = PipeName("rounds");
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create(name, error)) << error;
  constexpr int kRounds = 100;
  std::vector<std::string> received;
  std::thread reader([&] {
    std::string text;
    Clock::time_point end = Clock::now() + 60s;
    while (received.size() < 2 * kRounds && Clock::now() < end) {
      if (server.Accept(text, 200ms) == tsp::PipeServer::Result::kText) received.push_back(text);
    }
  });
  int failures = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (tsp::WritePipe(name, "ping") != tsp::PipeWrite::kWritten) ++failures;
    if (tsp::WritePipe(name, "request " + std::to_string(i)) != tsp::PipeWrite::kWritten)
      ++failures;
  }
  reader.join();
  EXPECT_EQ(failures, 0) << "last error " << tsp::LastError();
  ASSERT_EQ(received.size(), 2u * kRounds);
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(received[2 * i], "ping") << i;
    EXPECT_EQ(received[2 * i + 1], "request " + std::to_string(i)) << i;
  }
}

// With both instances holding unread texts, a third writer finds the pipe
// busy: it waits the limit and gives up unopened. The held texts are then
// read in the order they were written.
TEST(PipeWin32, ABusyPipeIsWaitedForWithinTheLimit) {
  const std::string name = PipeName("busy");
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create(name, error)) << error;
  ASSERT_EQ(tsp::WritePipe(name, "first"), tsp::PipeWrite::kWritten);
  ASSERT_EQ(tsp::WritePipe(name, "second"), tsp::PipeWrite::kWritten);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(tsp::WritePipe(name, "third", 300ms), tsp::PipeWrite::kNotOpened);
  EXPECT_EQ(tsp::LastError(), kTimeout);
  EXPECT_GE(Ms(Clock::now() - start), 250);
  EXPECT_LT(Ms(Clock::now() - start), 2000);
  std::string text;
  ASSERT_EQ(server.Accept(text, 1s), tsp::PipeServer::Result::kText) << tsp::LastError();
  EXPECT_EQ(text, "first");
  ASSERT_EQ(server.Accept(text, 1s), tsp::PipeServer::Result::kText);
  EXPECT_EQ(text, "second");
  // A writer that waits while an instance comes free gets through.
  std::thread late([&] { EXPECT_EQ(tsp::WritePipe(name, "fourth"), tsp::PipeWrite::kWritten); });
  ASSERT_EQ(server.Accept(text, 5s), tsp::PipeServer::Result::kText);
  EXPECT_EQ(text, "fourth");
  late.join();
  EXPECT_EQ(server.Accept(text, 50ms), tsp::PipeServer::Result::kTimeout);
}

// Nobody reads: a text larger than the pipe's buffers cannot be written
// within the limit, and the write is abandoned.
TEST(PipeWin32, AStalledWriteEndsAtTheLimit) {
  const std::string name = PipeName("stall");
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create(name, error)) << error;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(tsp::WritePipe(name, std::string(8u << 20, 'x'), 300ms), tsp::PipeWrite::kNotWritten);
  EXPECT_EQ(tsp::LastError(), kTimeout);
  EXPECT_LT(Ms(Clock::now() - start), 2000);
}

TEST(PipeWin32, ATextOverTheLimitIsDroppedAndTheNextOneRead) {
  const std::string name = PipeName("large");
  tsp::PipeServer server;
  std::string error;
  ASSERT_TRUE(server.Create(name, error)) << error;
  // More than the pipe's buffers and more than one read of the server's:
  // the writer needs a reader.
  const std::string big(200000, 'b');
  std::thread writer([&] {
    tsp::WritePipe(name, big);  // cut off by the server: either outcome
    EXPECT_EQ(tsp::WritePipe(name, "small"), tsp::PipeWrite::kWritten);
    EXPECT_EQ(tsp::WritePipe(name, big), tsp::PipeWrite::kWritten);
  });
  std::string text;
  EXPECT_EQ(server.Accept(text, 5s, 2s, 100000), tsp::PipeServer::Result::kFailed);
  EXPECT_EQ(tsp::LastError(), kTooLarge);
  ASSERT_EQ(server.Accept(text, 5s, 2s, 100000), tsp::PipeServer::Result::kText);
  EXPECT_EQ(text, "small");
  ASSERT_EQ(server.Accept(text, 5s), tsp::PipeServer::Result::kText);
  EXPECT_EQ(text, big);
  writer.join();
  // An empty text is a connection without bytes.
  ASSERT_EQ(tsp::WritePipe(name, ""), tsp::PipeWrite::kWritten);
  ASSERT_EQ(server.Accept(text, 1s), tsp::PipeServer::Result::kText);
  EXPECT_EQ(text, "");
}

// ---- windows ----------------------------------------------------------------------------

struct Received {
  std::uint32_t message = 0;
  std::uintptr_t code = 0;
  std::u16string text;
  int copies = 0;
  int creates = 0;
  int destroys = 0;
  int restores = 0;
};
Received gReceived;

std::intptr_t TestProc(tsp::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
  switch (message) {
    case tsp::kWmCreate:
      ++gReceived.creates;
      return 0;
    case tsp::kWmDestroy:
      ++gReceived.destroys;
      return 0;
    case tsp::kWmSysCommand:
      if (wParam == tsp::kScRestore) ++gReceived.restores;
      return 0;
    case tsp::kWmCopyData: {
      const auto* data = reinterpret_cast<const tsp::CopyData*>(lParam);
      ++gReceived.copies;
      gReceived.code = data->dwData;
      gReceived.text.assign(static_cast<const char16_t*>(data->lpData),
                            data->lpData ? data->cbData / 2 : 0);
      return 42;
    }
    default:
      return tsp::DefaultWindowProc(window, message, wParam, lParam);
  }
}

class WindowWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    gReceived = Received{};
    module = tsp::MainModule();
    ASSERT_TRUE(tsp::RegisterWindowClass(module, kClass, &TestProc)) << tsp::LastError();
  }
  void TearDown() override {
    if (window != 0) tsp::DestroyMessageWindow(window);
    tsp::UnregisterWindowClass(module, kClass);
  }
  static constexpr char kClass[] = "TessalineWin32TestWindow";
  tsp::ModuleId module = 0;
  tsp::WindowHandle window = 0;
};

TEST_F(WindowWin32, ClassAndWindowLifecycle) {
  EXPECT_TRUE(tsp::IsWindowClassRegistered(module, kClass));
  EXPECT_FALSE(tsp::RegisterWindowClass(module, kClass, &TestProc));
  EXPECT_EQ(tsp::LastError(), kClassAlreadyExists);

  window = tsp::CreateMessageWindow(module, kClass, "Win32 test title");
  ASSERT_NE(window, 0u) << tsp::LastError();
  EXPECT_LE(window, 0xFFFFFFFFu);  // the low 32 bits name it
  EXPECT_EQ(gReceived.creates, 1);
  EXPECT_TRUE(tsp::IsWindow(window));
  EXPECT_EQ(tsp::FindWindowByClass(kClass), window);
  bool listed = false;
  for (const tsp::WindowInfo& w : tsp::ProcessWindows()) {
    if (w.handle != window) continue;
    listed = true;
    EXPECT_EQ(w.className, kClass);
    EXPECT_EQ(w.title, "Win32 test title");
    EXPECT_FALSE(w.minimised);
  }
  EXPECT_TRUE(listed);

  EXPECT_FALSE(tsp::UnregisterWindowClass(module, kClass));
  EXPECT_EQ(tsp::LastError(), kClassHasWindows);

  EXPECT_TRUE(tsp::BringWindowToTop(window));
  EXPECT_FALSE(tsp::SetForegroundWindow(0));  // Windows has no "none" to ask for
  EXPECT_EQ(tsp::LastError(), kInvalidWindowHandle);
  ASSERT_TRUE(tsp::ShowMinimised(window, true));
  EXPECT_TRUE(tsp::IsMinimised(window));
  ASSERT_TRUE(tsp::ShowMinimised(window, false));
  EXPECT_FALSE(tsp::IsMinimised(window));

  ASSERT_TRUE(tsp::DestroyMessageWindow(window));
  EXPECT_EQ(gReceived.destroys, 1);
  EXPECT_FALSE(tsp::IsWindow(window));
  for (auto change :
       {&tsp::DestroyMessageWindow, &tsp::BringWindowToTop, &tsp::SetForegroundWindow}) {
    EXPECT_FALSE(change(window));
    EXPECT_EQ(tsp::LastError(), kInvalidWindowHandle);
  }
  EXPECT_FALSE(tsp::ShowMinimised(window, true));
  EXPECT_EQ(tsp::LastError(), kInvalidWindowHandle);
  window = 0;
  ASSERT_TRUE(tsp::UnregisterWindowClass(module, kClass));
  EXPECT_FALSE(tsp::IsWindowClassRegistered(module, kClass));
  EXPECT_FALSE(tsp::UnregisterWindowClass(module, kClass));
  EXPECT_EQ(tsp::LastError(), kClassDoesNotExist);
  EXPECT_EQ(tsp::CreateMessageWindow(module, kClass, "gone"), 0u);
  EXPECT_NE(tsp::LastError(), 0u);
}

TEST_F(WindowWin32, SendsAndPostsReachTheProcedure) {
  window = tsp::CreateMessageWindow(module, kClass, kClass);
  ASSERT_NE(window, 0u) << tsp::LastError();
  // The owner thread's own send is a direct call.
  const char16_t text[] = u"00ff";
  std::intptr_t answer = 0;
  ASSERT_TRUE(tsp::SendCopyData(window, 59655, text, 8, answer, 1s)) << tsp::LastError();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(gReceived.code, 59655u);
  EXPECT_EQ(gReceived.text, u"00ff");
  // An empty payload arrives without data.
  ASSERT_TRUE(tsp::SendCopyData(window, 1, nullptr, 0, answer, 1s));
  EXPECT_EQ(gReceived.text, u"");

  // A send from another thread runs inside the owner's dispatch, and counts.
  std::atomic<bool> sent{false};
  std::thread other([&] {
    std::intptr_t a = 0;
    sent = tsp::SendCopyData(window, 23293, text, 8, a, 5s) && a == 42;
  });
  std::size_t dispatched = 0;
  for (int i = 0; i < 100 && dispatched == 0; ++i) dispatched += tsp::DispatchWindowMessages(50ms);
  other.join();
  EXPECT_EQ(dispatched, 1u);
  EXPECT_TRUE(sent);
  EXPECT_EQ(gReceived.code, 23293u);

  // A posted message is dispatched but not counted.
  ASSERT_TRUE(tsp::PostWindowMessage(window, tsp::kWmSysCommand, tsp::kScRestore, 0));
  EXPECT_EQ(tsp::DispatchWindowMessages(0ms), 0u);
  EXPECT_EQ(gReceived.restores, 1);

  struct Failure {
    const char* what;
    tsp::WindowHandle window;
    const void* bytes;
    std::uint32_t size;
    std::uint32_t error;
  } failures[] = {
      {"no window", 0x7FFFFFF0u, text, 8, kInvalidWindowHandle},
      {"too large", window, text, tsp::kMaxCopyData + 1, kTooLarge},
      {"bytes missing", window, nullptr, 8, kInvalidParameter},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    EXPECT_FALSE(tsp::SendCopyData(f.window, 1, f.bytes, f.size, answer, 1s));
    EXPECT_EQ(tsp::LastError(), f.error);
  }
}

// A window whose owner does not dispatch leaves the sender waiting no longer
// than its limit.
TEST_F(WindowWin32, ASendToAWindowThatIsNotServedEndsAtTheLimit) {
  std::atomic<tsp::WindowHandle> busy{0};
  std::atomic<bool> release{false};
  std::thread owner([&] {
    busy = tsp::CreateMessageWindow(module, kClass, "busy");
    while (!release) std::this_thread::sleep_for(10ms);
    tsp::DestroyMessageWindow(busy);
  });
  while (busy == 0) std::this_thread::sleep_for(5ms);
  const char16_t text[] = u"00";
  std::intptr_t answer = 0;
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(tsp::SendCopyData(busy, 1, text, 4, answer, 300ms));
  EXPECT_EQ(tsp::LastError(), kTimeout);
  EXPECT_GE(Ms(Clock::now() - start), 250);
  EXPECT_LT(Ms(Clock::now() - start), 3000);
  release = true;
  owner.join();
}

// Another process sends to the window by the handle text a request carries.
TEST_F(WindowWin32, AnotherProcessSendsByTheHandleText) {
  window = tsp::CreateMessageWindow(module, kClass, kClass);
  ASSERT_NE(window, 0u) << tsp::LastError();
  std::u16string self;
  ASSERT_TRUE(tsp::ExecutablePath(self));
  std::wstring program(self.begin(), self.end());
  std::wstring quoted = L"\"" + program + L"\"";
  const std::string hwnd =
      std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(window)));
  ASSERT_EQ(_putenv_s(kPeerVariable, hwnd.c_str()), 0);
  intptr_t child = _wspawnl(_P_NOWAIT, program.c_str(), quoted.c_str(), nullptr);
  _putenv_s(kPeerVariable, "");
  ASSERT_NE(child, -1);
  std::size_t dispatched = 0;
  Clock::time_point end = Clock::now() + 20s;
  while (gReceived.copies == 0 && Clock::now() < end)
    dispatched += tsp::DispatchWindowMessages(100ms);
  int status = -1;
  ASSERT_NE(_cwait(&status, child, 0), -1);
  EXPECT_EQ(status, 42);  // the peer got the procedure's answer
  EXPECT_EQ(dispatched, 1u);
  EXPECT_EQ(gReceived.code, kPeerCode);
  EXPECT_EQ(gReceived.text, u"4A6f");
}

// The real calls on the paths Wine shows: a window of another class in front,
// the window already in front, and minimised. (Wine has no modal pop-up
// through GW_ENABLEDPOPUP and never refuses a foreground request: those
// branches are driven through a recorded table in FrontWindow_test.)
TEST(FrontWindowWin32, BringsToFrontAndRestoresWithTheSystemsCalls) {
  const std::string target = "TessalineFrontTarget." + std::to_string(tsp::ProcessId());
  const std::string other = "TessalineFrontOther." + std::to_string(tsp::ProcessId());
  tsp::ModuleId module = tsp::MainModule();
  ASSERT_TRUE(tsp::RegisterWindowClass(module, target, &tsp::DefaultWindowProc));
  ASSERT_TRUE(tsp::RegisterWindowClass(module, other, &tsp::DefaultWindowProc));
  struct Windows {
    tsp::WindowHandle front = 0, back = 0;
    ~Windows() {
      if (front != 0) tsp::DestroyMessageWindow(front);
      if (back != 0) tsp::DestroyMessageWindow(back);
      tsp::DispatchWindowMessages(0ms);
    }
  } w;
  w.front = tsp::CreateMessageWindow(module, target, "target");
  w.back = tsp::CreateMessageWindow(module, other, "other");
  ASSERT_NE(w.front, 0u) << tsp::LastError();
  ASSERT_NE(w.back, 0u) << tsp::LastError();
  // Shown (restored), the other one in front.
  ASSERT_TRUE(tsp::ShowMinimised(w.front, false));
  ASSERT_TRUE(tsp::ShowMinimised(w.back, false));
  ASSERT_TRUE(tsp::SetForegroundWindow(w.back));
  tsp::DispatchWindowMessages(0ms);
  ASSERT_EQ(tsp::ForegroundWindow(), w.back);

  EXPECT_EQ(tsp::BringWindowToFront(target + ".none"), tsp::FrontResult::kNoWindow);
  EXPECT_EQ(tsp::BringWindowToFront(target), tsp::FrontResult::kBroughtToFront);
  tsp::DispatchWindowMessages(0ms);
  EXPECT_EQ(tsp::ForegroundWindow(), w.front);
  EXPECT_EQ(tsp::BringWindowToFront(target), tsp::FrontResult::kAlreadyInFront);

  // Minimised: SC_RESTORE is posted; the window's thread restores it.
  ASSERT_TRUE(tsp::ShowMinimised(w.front, true));
  ASSERT_TRUE(tsp::IsMinimised(w.front));
  EXPECT_EQ(tsp::BringWindowToFront(target), tsp::FrontResult::kRestoreRequested);
  EXPECT_TRUE(tsp::IsMinimised(w.front));
  tsp::DispatchWindowMessages(0ms);
  EXPECT_FALSE(tsp::IsMinimised(w.front));

  tsp::DestroyMessageWindow(w.front);
  tsp::DestroyMessageWindow(w.back);
  w.front = w.back = 0;
  EXPECT_TRUE(tsp::UnregisterWindowClass(module, target));
  EXPECT_TRUE(tsp::UnregisterWindowClass(module, other));
}

// ---- registry, processes, shell -----------------------------------------------------------

TEST(RegistryWin32, ValuesAreWrittenAndReadBack) {
  const std::u16string key = u"Software\\Tessaline Tests\\Ipc win32";
  struct Case {
    std::u16string name, value;
  } cases[] = {
      {u"", u"C:\\Program Files\\Tessaline\\Tessaline6.exe"},
      {u"options", u"serve --out \u00e9t\u00e9 \u4e2d"},
      {u"empty", u""},
      {u"long", std::u16string(20000, u'v')},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tsp::WriteUserRegistryString(key, c.name, c.value)) << tsp::LastError();
  }
  for (const Case& c : cases) {
    std::u16string read = u"stale";
    ASSERT_TRUE(tsp::ReadUserRegistryString(key, c.name, read)) << tsp::LastError();
    EXPECT_EQ(read, c.value);
  }
  // Empty parts of a key path are skipped, as separators.
  std::u16string read;
  ASSERT_TRUE(
      tsp::ReadUserRegistryString(u"\\Software\\\\Tessaline Tests\\Ipc win32\\", u"options", read));
  EXPECT_EQ(read, cases[1].value);

  struct Failure {
    std::u16string key, name;
    std::uint32_t error;
  } failures[] = {
      {key, u"absent", kFileNotFound},
      {u"Software\\Tessaline Tests\\absent key", u"", kFileNotFound},
      {u"\\\\", u"", kInvalidParameter},
      {key, std::u16string(u"nul\0in name", 11), kInvalidParameter},
  };
  for (const Failure& f : failures) {
    read = u"stale";
    EXPECT_FALSE(tsp::ReadUserRegistryString(f.key, f.name, read));
    EXPECT_EQ(tsp::LastError(), f.error);
    EXPECT_EQ(read, u"");
  }
  EXPECT_FALSE(tsp::WriteUserRegistryString(key, u"v", std::u16string(u"a\0b", 3)));
  EXPECT_EQ(tsp::LastError(), kInvalidParameter);
}

TEST(ProcessWin32, TheSnapshotNamesThisProgramsImage) {
  std::u16string self;
  ASSERT_TRUE(tsp::ExecutablePath(self));
  bool found = false;
  for (const tsp::ProcessEntry& p : tsp::ProcessSnapshot()) {
    if (p.pid != tsp::ProcessId()) continue;
    found = true;
    EXPECT_TRUE(tsp::EqualsOrdinalIgnoreCase(p.imagePath, self))
        << std::string(p.imagePath.begin(), p.imagePath.end());
  }
  EXPECT_TRUE(found);
}

TEST(ShellWin32, OpeningAMissingProgramFailsWithTheCause) {
  std::u16string temp;
  ASSERT_TRUE(tsp::TempFolder(temp));
  if (!temp.empty() && temp.back() != u'\\') temp += u'\\';
  EXPECT_FALSE(tsp::ShellOpen(temp + u"tessaline-no-such-program.exe"));
  EXPECT_EQ(tsp::LastError(), kFileNotFound);
  EXPECT_FALSE(tsp::ShellOpen(u""));
  EXPECT_EQ(tsp::LastError(), kFileNotFound);
}

}  // namespace
