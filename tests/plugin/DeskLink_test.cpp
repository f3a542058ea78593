// The plug-in's desktop link in process: the request texts on the pipe, the
// user name, the delivery limits, and the reply window's procedure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CSBoilerPlate/PipeTransport.h"
#include "CSBoilerPlate/menuHandler_win32.h"
#include "Operations.h"
#include "TSIllustrator.h"
#include "platform/Files.h"
#include "platform/Ipc.h"
#include "plugin/FakeHost.h"
#include "support/Programs.h"
#include "support/TestSupport.h"
#include "utils/DeskPipe.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class DeskLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("XDG_RUNTIME_DIR", dir.path().c_str());
    env.Set("XDG_CONFIG_HOME", (dir.path() / "config").c_str());
    env.Set("USERNAME", "desk link");
    env.Set("USER", nullptr);
    fakehost::Reset();
  }
  void TearDown() override {
    if (host.globals) host.Send("SP Interface", "Shutdown");
    DestroyReplyWindow();
  }
  TSIllustratorPlugin* plugin() {
    return static_cast<TSIllustratorPlugin*>(Plugin::FromGlobals(host.globals));
  }
  tstest::ScopedEnv env;  // put back when the test ends
  tstest::TempDir dir;
  fakehost::Host host;
};

// Collects the texts of `count` connections on a thread of its own.
class Capture {
 public:
  Capture(const std::string& name, std::size_t count) {
    std::string error;
    EXPECT_TRUE(server_.Create(name, error)) << error;
    thread_ = std::thread([this, count] {
      while (texts_.size() < count) {
        std::string text;
        if (server_.Accept(text, 10s) != tsp::PipeServer::Result::kText) break;
        texts_.push_back(text);
      }
    });
  }
  ~Capture() { Texts(); }
  const std::vector<std::string>& Texts() {
    if (thread_.joinable()) thread_.join();
    return texts_;
  }

 private:
  tsp::PipeServer server_;
  std::thread thread_;
  std::vector<std::string> texts_;
};

std::string Hwnd() {
  return std::to_string(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(desklink::ReplyWindow())));
}

TEST_F(DeskLinkTest, EachKindSendsAPingThenItsEntriesInNameOrder) {
  tsp::SetWindowHandleBase(0xFFFFFF00u);  // "hwnd" then has a minus sign
  struct Case {
    RequestKind kind;
    std::vector<std::uint8_t> payload;
    std::string tail;  // after "hwnd" and "sender"
  };
  const std::vector<Case> cases = {
      {RequestKind::About, {1, 2}, R"("what":"about"})"},
      {RequestKind::JobList, {}, R"("what":"joblist"})"},
      {RequestKind::Details, {}, R"("v":"","what":"details"})"},
      {RequestKind::DetailsWithDocument, {'J', 'o'}, R"("v":"Sm8=","what":"details","x":true})"},
      {RequestKind::Exported, {0xFF, 0xFE, 0xFD, 0xFC}, R"("v":"//79/A==","what":"exported"})"},
  };
  for (const Case& c : cases) {
    Capture capture("\\\\.\\pipe\\tessaline_corvane_ipc.desk link", 2);
    SendRequest(c.kind, c.payload);
    const auto& texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], R"({"what":"ping"})");
    EXPECT_EQ(texts[1], R"({"hwnd":")" + Hwnd() + R"(","sender":"IllustratorCS",)" + c.tail);
    EXPECT_EQ(Hwnd()[0], '-');
  }
  tsp::SetWindowHandleBase(0x10000);
}

TEST_F(DeskLinkTest, UserNameComesFromUsernameThenUserThen123) {
  EXPECT_EQ(tsu::DeskPipeName(), "\\\\.\\pipe\\tessaline_corvane_ipc.desk link");
  env.Set("USERNAME", nullptr);
  env.Set("USER", "u2");
  EXPECT_EQ(tsu::DeskPipeName(), "\\\\.\\pipe\\tessaline_corvane_ipc.u2");
  env.Set("USER", nullptr);
  EXPECT_EQ(tsu::DeskPipeName(), "\\\\.\\pipe\\tessaline_corvane_ipc.123");
  Capture capture("\\\\.\\pipe\\tessaline_corvane_ipc.123", 2);
  SendRequest(RequestKind::JobList, {});
  EXPECT_EQ(capture.Texts().size(), 2u);
}

TEST_F(DeskLinkTest, WithoutRegistrationAndPipeTheRequestReturnsWithoutWaiting) {
  EXPECT_EQ(desklink::RegistryValue(), u"");
  Clock::time_point start = Clock::now();
  SendRequest(RequestKind::About, {});
  EXPECT_LT(Clock::now() - start, 2500ms);  // no 3-second launch wait
  EXPECT_THROW(desklink::SendMessage(umessage("ping")), std::runtime_error);
}

TEST_F(DeskLinkTest, RegistrationThatDoesNotFitReadsAsEmpty) {
  const std::u16string key =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tessaline6.exe";
  ASSERT_TRUE(tsp::WriteUserRegistryString(key, u"", u"/opt/Tessaline6"));
  EXPECT_EQ(desklink::RegistryValue(), u"/opt/Tessaline6");
  ASSERT_TRUE(tsp::WriteUserRegistryString(key, u"", std::u16string(8191, u'a')));
  EXPECT_EQ(desklink::RegistryValue(), u"");  // 8191 units and the null: 16384 bytes
  ASSERT_TRUE(tsp::WriteUserRegistryString(key, u"", std::u16string(8190, u'a')));
  EXPECT_EQ(desklink::RegistryValue().size(), 8190u);
}

TEST_F(DeskLinkTest, PeerThatNeverReadsCostsAtMostTheLimitPerConnection) {
  tsp::PipeServer server;  // accepts into its backlog, never reads
  std::string error;
  ASSERT_TRUE(server.Create(tsu::DeskPipeName(), error)) << error;
  Clock::time_point start = Clock::now();
  // 2 MiB is far more than the socket buffers hold, so the write blocks.
  SendRequest(RequestKind::Details, std::vector<std::uint8_t>(2 << 20, 7));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 1900ms);  // the request's write hit the limit
  // At most 2 s per connection and no launch wait; the slack covers building
  // the request on a loaded machine and in the sanitizer build.
  EXPECT_LT(took, 5000ms);
}

// A registered desktop application is started only when the ping's pipe
// cannot be opened; a pipe that was opened but whose write failed (the peer
// accepted and closed at once) starts nothing and costs no launch wait.
TEST_F(DeskLinkTest, OnlyAPipeThatCannotBeOpenedStartsTheDesktopApplication) {
  const std::string marker = (dir.path() / "launched").string();
  const std::string launcher = (dir.path() / "Tessaline6.sh").string();
  tstest::WriteFile(launcher, "#!/bin/sh\necho started >> '" + marker + "'\n");
  fs::permissions(launcher, fs::perms::owner_all);
  std::u16string path(launcher.begin(), launcher.end());
  ASSERT_TRUE(tsp::WriteUserRegistryString(
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tessaline6.exe", u"", path));

  {
    tsp::PipeServer server;
    std::string error;
    ASSERT_TRUE(server.Create(tsu::DeskPipeName(), error)) << error;
    std::atomic<bool> stop = false;
    std::thread closer([&] {
      std::string text;
      while (!stop) server.Accept(text, 50ms, 0ms, 0);  // accept, drop at once
    });
    // A text larger than the socket buffers: its write fails when the peer
    // drops the connection, and that is no failure to open.
    umessage big("details");
    big.add("v", ustring(std::string(16 << 20, 'x')));
    EXPECT_NO_THROW(desklink::SendMessage(big));
    Clock::time_point start = Clock::now();
    SendRequest(RequestKind::JobList, {});
    EXPECT_LT(Clock::now() - start, 2500ms);  // no launch wait
    stop = true;
    closer.join();
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(marker));

  // Nobody serves the pipe: the application is started, then waited for.
  Clock::time_point start = Clock::now();
  SendRequest(RequestKind::JobList, {});
  EXPECT_GE(Clock::now() - start, 2900ms);
  for (int i = 0; i < 250 && !fs::exists(marker); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(DeskLinkTest, ProcessCheckComparesWithoutCaseAndEmptyMatchesAll) {
  std::u16string self;
  ASSERT_TRUE(tsp::ExecutablePath(self));
  EXPECT_TRUE(desklink::IsProcessRunning(self));
  std::u16string upper = self;
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  EXPECT_TRUE(desklink::IsProcessRunning(upper));
  EXPECT_TRUE(desklink::IsProcessRunning(u""));
  // Letters outside A-Z fold too: a registered path whose non-ASCII letters
  // differ in case from the running program's still finds it.
  const fs::path folder = dir.path() / "Ünïcode-Øre";
  fs::create_directories(folder);
  const fs::path copy = folder / "desk-copy";
  fs::copy_file("/bin/sleep", copy);
  tstest::Program sleeper(copy, {"30"});
  std::string error;
  ASSERT_TRUE(sleeper.Native().Start(error)) << error;
  const std::string base = dir.path().string();  // ASCII
  const std::u16string registered =
      std::u16string(base.begin(), base.end()) + u"/üNÏCODE-øRE/DESK-COPY";
  bool found = false;
  for (int i = 0; i < 100 && !found; ++i) {
    found = desklink::IsProcessRunning(registered);
    if (!found) std::this_thread::sleep_for(20ms);
  }
  sleeper.Stop();
  EXPECT_TRUE(found);
  EXPECT_FALSE(desklink::IsProcessRunning(u"/no/such/Tessaline6-program"));
}

std::string Units(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST_F(DeskLinkTest, ReplyWindowDecodesPayloadsIntoThePendingSlot) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  tsp::WindowHandle window = desklink::ReplyWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(tsp::FindWindowByClass("TSIllWndProc"), window);
  const std::string hex = Units(u"4A6f");
  struct Case {
    std::uintptr_t code;
    std::uint32_t size;
    std::intptr_t answer;
    bool stores;
    std::vector<std::uint8_t> bytes;
    int kind;
  };
  const Case cases[] = {
      {23262, 8, 1, true, {0x4A, 0x6F}, 1}, {23293, 6, 1, true, {0x4A}, 2},
      {59655, 0, 1, true, {}, 3},           {12345, 8, 0, false, {}, 0},
      {42609, 8, 1, false, {}, 0},  // brings the host forward; pending untouched
  };
  for (const Case& c : cases) {
    plugin()->SetPendingEvent({9, 9}, 7);
    std::intptr_t answer = -1;
    ASSERT_TRUE(tsp::SendCopyData(window, c.code, hex.data(), c.size, answer, 1s));
    EXPECT_EQ(answer, c.answer) << c.code;
    ASSERT_TRUE(plugin()->pendingEvent().buffer) << c.code;
    if (c.stores) {
      EXPECT_EQ(*plugin()->pendingEvent().buffer, c.bytes) << c.code;
      EXPECT_EQ(plugin()->pendingEvent().kind, c.kind) << c.code;
    } else {
      EXPECT_EQ(*plugin()->pendingEvent().buffer, (std::vector<std::uint8_t>{9, 9})) << c.code;
      EXPECT_EQ(plugin()->pendingEvent().kind, 7) << c.code;
    }
  }
  // Other messages go to the default procedure.
  EXPECT_EQ(desklink::ReplyWindowProc(window, 0x0400, 0, 0), 0);
}

TEST_F(DeskLinkTest, PayloadArrivingWhileAJobIsHandledWaitsForTheNextTick) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  std::vector<std::pair<std::vector<std::uint8_t>, int>> handled;
  const std::string second = Units(u"02");
  plugin()->SetReceivedEventHandler(
      [&](const HostBasicSuite*, const std::vector<std::uint8_t>& bytes, int kind) {
        handled.push_back({bytes, kind});
        if (handled.size() == 1) {
          // The host dispatches window messages while the job is handled.
          std::intptr_t answer = 0;
          tsp::SendCopyData(desklink::ReplyWindow(), 59655, second.data(), 4, answer, 1s);
        }
      });
  const std::string first = Units(u"01");
  std::intptr_t answer = 0;
  ASSERT_TRUE(tsp::SendCopyData(desklink::ReplyWindow(), 23293, first.data(), 4, answer, 1s));
  EXPECT_EQ(host.Tick(), 0);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0], (std::pair<std::vector<std::uint8_t>, int>{{1}, 2}));
  EXPECT_EQ(host.Tick(), 0);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1], (std::pair<std::vector<std::uint8_t>, int>{{2}, 3}));
}

TEST_F(DeskLinkTest, UnloadAndReloadDestroyAndRecreateTheWindow) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  tsp::WindowHandle first = desklink::ReplyWindow();
  ASSERT_NE(first, 0u);
  host.Send("SP Access", "Unload");
  EXPECT_EQ(desklink::ReplyWindow(), 0u);
  EXPECT_FALSE(tsp::IsWindow(first));
  EXPECT_FALSE(tsp::IsWindowClassRegistered(tsp::MainModule(), "TSIllWndProc"));
  DestroyReplyWindow();  // twice is harmless
  host.Send("SP Access", "Reload");
  EXPECT_NE(desklink::ReplyWindow(), 0u);
  EXPECT_NE(desklink::ReplyWindow(), first);
  EXPECT_TRUE(tsp::IsWindowClassRegistered(tsp::MainModule(), "TSIllWndProc"));
}

TEST_F(DeskLinkTest, ReceivedEventsEndQuietlyOnPayloadsThatAreNoJob) {
  testing::internal::CaptureStderr();
  HandleReceivedEvent(nullptr, {1, 2, 3}, 2);
  HandleReceivedEvent(nullptr, {}, 9);
  // A payload that is no job, or of no known kind, ends without a log line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
