// The entry algorithm and the plug-in class, driven through PluginMain by an
// in-process host.
#include "TSIllustrator.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "HostError.h"
#include "PluginMain.h"
#include "plugin/FakeHost.h"
#include "utils/ustring_load.h"

namespace {

using fakehost::Handle;
using fakehost::S;

// Resets the host before each test. It sends Shutdown afterwards while an object remains, so the
// process-wide instance does not leak into later tests.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override { fakehost::Reset(); }
  void TearDown() override {
    if (host.globals) host.Send("SP Interface", "Shutdown");
  }
  TSIllustratorPlugin* plugin() {
    // Reads the object from the globals that the last message left behind; null after a failed
    // Startup or a Shutdown.
    return static_cast<TSIllustratorPlugin*>(Plugin::FromGlobals(host.globals));
  }
  fakehost::Host host;
};

TEST_F(EntryTest, StartupBuildsTheMenuGroupInTableOrder) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  ASSERT_NE(plugin(), nullptr);
  EXPECT_EQ(&Plugin::Instance(), plugin());
  EXPECT_EQ(S().pluginName, "TSIllustrator");
  // Both notifiers are expected, in this order.
  EXPECT_EQ(S().notifiers,
            (std::vector<std::string>{"TSIllustrator App Started Notifier",
                                      "TSIllustrator Application Shutdown Notifier"}));
  EXPECT_EQ(S().groups, std::vector<std::string>{"Tessaline Group"});

  struct Want {
    const char* group;
    const char* text;
    int options;
  };
  // Seven items: two go into the "Place Document" group and five into the plug-in's own group. The
  // empty texts are expected with options 4.
  const Want want[] = {
      {"Place Document", "", 4},
      {"Place Document", "Tessaline", 0},
      {"Tessaline Group", "About Tessaline...", 0},
      {"Tessaline Group", "Show Job List Window", 0},
      {"Tessaline Group", "", 4},
      {"Tessaline Group", "Job Details / Export...", 0},
      {"Tessaline Group", "AdjustSize...", 1},
  };
  ASSERT_EQ(S().items.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(S().items[i].key, "Tessaline Group") << i;
    EXPECT_EQ(S().items[i].group, want[i].group) << i;
    // Texts of the plug-in's group come through the string table "Illustrator".
    std::string text = want[i].text;
    // Non-empty texts from the third item on are looked up in the named string table before
    // comparing; the first two items and empty texts are compared as they stand.
    if (i >= 2 && !text.empty())
      text = std::string(std::string_view(ustring_load(text, "Illustrator")));
    EXPECT_EQ(S().items[i].text, text) << i;
    EXPECT_EQ(S().items[i].options, want[i].options) << i;
  }
  // Each handle is the item's position plus one: About is third, so 3; the unnamed fifth item has
  // no accessor.
  EXPECT_EQ(plugin()->aboutItem(), Handle<HostMenuItemHandle>(3));
  EXPECT_EQ(plugin()->jobListItem(), Handle<HostMenuItemHandle>(4));
  EXPECT_EQ(plugin()->detailsItem(), Handle<HostMenuItemHandle>(6));
  EXPECT_EQ(plugin()->adjustSizeItem(), Handle<HostMenuItemHandle>(7));
  EXPECT_EQ(plugin()->basicSuite(), &fakehost::kBasic);
  // The holder keeps every required suite; the timer suite was given back.
  EXPECT_EQ(fakehost::HeldSuites(), 18);
  // A count of 0 means the timer suite was released as often as it was acquired.
  EXPECT_EQ(S().held[kHostTimerSuite], 0);
}

TEST_F(EntryTest, MissingRequiredSuiteFailsStartupAndLeavesNoObject) {
  // Each loop pass refuses one of three required suites on a fresh host.
  for (const char* suite : {kHostAccessSuite, kHostMenuSuite, kHostArtboardSuite}) {
    fakehost::Reset();
    S().missing.insert(suite);
    EXPECT_EQ(host.Send("SP Interface", "Startup"), kHostSuiteMissingErr) << suite;
    EXPECT_EQ(host.globals, nullptr) << suite;
    EXPECT_EQ(Plugin::InstanceOrNull(), nullptr) << suite;
    // Every suite acquired before the refusal was given back.
    EXPECT_EQ(fakehost::HeldSuites(), 0) << suite;  // what was acquired went back
    // Later calls find no object and answer 0; a new Startup tries again.
    EXPECT_EQ(host.Tick(), 0);
    EXPECT_EQ(host.Send("SP Interface", "Shutdown"), 0);
    S().missing.clear();
    EXPECT_EQ(host.Send("SP Interface", "Startup"), 0) << suite;
    EXPECT_EQ(host.Send("SP Interface", "Shutdown"), 0);
  }
}

// An exception thrown while starting (here by the host's table) becomes a
// code; the half-started object is deleted with what it held.
TEST_F(EntryTest, ExceptionDuringStartupBecomesACodeAndLeavesNoObject) {
  // Op throws std::runtime_error at each of these three points; PluginMain answers kHostCantErr.
  for (const char* op : {"SetPluginName", "AddNotifier", "AddMenuItem"}) {
    fakehost::Reset();
    S().throwing.insert(op);
    EXPECT_EQ(host.Send("SP Interface", "Startup"), kHostCantErr) << op;
    EXPECT_EQ(host.globals, nullptr) << op;
    EXPECT_EQ(Plugin::InstanceOrNull(), nullptr) << op;
    EXPECT_EQ(fakehost::HeldSuites(), 0) << op;
    // The access hold taken at startup is released too.
    EXPECT_EQ(S().accessHeld, 0) << op;
  }
}

TEST_F(EntryTest, FailingSubmenuFailsStartupWithTheHostCode) {
  S().failing["AddMenuGroupAsSubMenu"] = HOST_FOURCC('G', 'R', 'P', '!');
  // The host's own code comes back unchanged.
  EXPECT_EQ(host.Send("SP Interface", "Startup"), HOST_FOURCC('G', 'R', 'P', '!'));
  EXPECT_EQ(host.globals, nullptr);
  // The two "Place Document" items were added before the group, so the failing submenu stops
  // startup after them.
  EXPECT_EQ(S().items.size(), 2u);  // nothing added after the group
}

TEST_F(EntryTest, FailingMenuItemIsSkippedAndTheRestIsAdded) {
  // Uses kMenu's per-text operation name, so only this one item fails.
  S().failing["AddMenuItem Show Job List Window"] = HOST_FOURCC('M', 'N', 'U', '!');
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  // Seven expected minus the failed one.
  EXPECT_EQ(S().items.size(), 6u);
  EXPECT_EQ(plugin()->jobListItem(), nullptr);
  EXPECT_NE(plugin()->detailsItem(), nullptr);
  EXPECT_NE(plugin()->adjustSizeItem(), nullptr);
  // A menu message with a null handle must not match the missing item.
  EXPECT_EQ(host.Menu("AI Go", nullptr), 0);
}

TEST_F(EntryTest, UnknownCallsAnswerZeroAndBadMessagesAreRefused) {
  EXPECT_EQ(host.Send("Nobody", "Nothing"), 0);  // before startup
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  EXPECT_EQ(host.Send("Nobody", "Nothing"), 0);
  EXPECT_EQ(host.Send("AI Filter", "AI Go"), 0);
  EXPECT_EQ(host.Send("SP Interface", "About"), 0);
  EXPECT_EQ(host.Send("SP Cache", "Plug-in Purge"), 0);
  // Handle 999 matches no item, and the message still answers 0.
  EXPECT_EQ(host.Menu("AI Go", Handle<HostMenuItemHandle>(999)), 0);

  HostMessageData m = host.Data();
  // A null caller, selector or message, or a wrong check word, each answer kHostBadParameterErr.
  EXPECT_EQ(PluginMain(nullptr, "AI Go", &m), kHostBadParameterErr);
  EXPECT_EQ(PluginMain("AI Timer", nullptr, &m), kHostBadParameterErr);
  EXPECT_EQ(PluginMain("AI Timer", "AI Go", nullptr), kHostBadParameterErr);
  m.checkWord = 0;
  EXPECT_EQ(PluginMain("AI Timer", "AI Go", &m), kHostBadParameterErr);
}

// A plug-in whose filter handler throws: the dispatch turns each exception
// into a code.
class ThrowingPlugin : public TSIllustratorPlugin {
 public:
  using TSIllustratorPlugin::TSIllustratorPlugin;
  // An ai::Error keeps its code through Dispatch.
  HostErr OnFilterGo(HostMessageData*) override {
    throw ai::Error(HOST_FOURCC('E', 'R', 'R', '1'));
  }
  // A std::exception and a thrown int both become kHostCantErr.
  HostErr OnFilterGetParameters(HostMessageData*) override { throw std::runtime_error("x"); }
  HostErr OnToolMouseUp(HostMessageData*) override { throw 42; }
};

TEST(PluginDispatchErrors, ExceptionsBecomeCodes) {
  // Dispatch is called directly on an object that was never started.
  ThrowingPlugin plugin(nullptr);
  HostMessageData m{kHostMessageCheckWord, nullptr, nullptr, nullptr};
  EXPECT_EQ(plugin.Dispatch("AI Filter", "AI Go", &m), HOST_FOURCC('E', 'R', 'R', '1'));
  EXPECT_EQ(plugin.Dispatch("AI Filter", "AI Get Parameters", &m), kHostCantErr);
  EXPECT_EQ(plugin.Dispatch("AI Tool", "AI Mouse Up", &m), kHostCantErr);
  EXPECT_EQ(plugin.Dispatch("AI Tool", "AI Mouse Down", &m), 0);  // "!MSG" becomes 0
}

TEST_F(EntryTest, NotificationsRunInsideAPushedContext) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  // Cleared so only the calls made by the two notifications are compared.
  S().calls.clear();
  EXPECT_EQ(host.Notify(plugin()->appStartedNotifier()), 0);
  // An unknown notifier handle still runs inside a pushed and popped context.
  EXPECT_EQ(host.Notify(Handle<HostNotifierHandle>(12345)), 0);
  EXPECT_EQ(S().calls, (std::vector<std::string>{"PushAppContext", "PopAppContext",
                                                 "PushAppContext", "PopAppContext"}));
  EXPECT_EQ(S().contextDepth, 0);
}

TEST_F(EntryTest, UnloadAndReloadKeepTheObjectAndItsData) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  TSIllustratorPlugin* before = plugin();
  HostMenuItemHandle adjust = before->adjustSizeItem();
  // The payload bytes and kind are set before Unload to show they survive it.
  before->SetPendingEvent({1, 2, 3}, 2);

  EXPECT_EQ(host.Send("SP Access", "Unload"), 0);
  // Unload gives every suite back and clears the instance, but globals keeps the object, so
  // plugin() still finds it below.
  EXPECT_EQ(fakehost::HeldSuites(), 0);
  EXPECT_EQ(Plugin::InstanceOrNull(), nullptr);
  // With the object present but no suites held, the tick answers 0 and leaves the payload pending.
  EXPECT_EQ(host.Tick(), 0);  // no suites: answered 0, nothing handled
  ASSERT_NE(plugin()->pendingEvent().buffer, nullptr);

  EXPECT_EQ(host.Send("SP Access", "Reload"), 0);
  EXPECT_EQ(plugin(), before);
  EXPECT_EQ(&Plugin::Instance(), before);
  EXPECT_EQ(fakehost::HeldSuites(), 18);
  EXPECT_EQ(plugin()->adjustSizeItem(), adjust);
  // Reload brings the lock count back to 1, not 2.
  EXPECT_EQ(plugin()->lockCount(), 1);
  EXPECT_EQ(*plugin()->pendingEvent().buffer, (std::vector<std::uint8_t>{1, 2, 3}));

  // Reload twice changes nothing; the AdjustSize update still finds its item.
  EXPECT_EQ(host.Send("SP Access", "Reload"), 0);
  EXPECT_EQ(fakehost::HeldSuites(), 18);
  EXPECT_EQ(host.Menu("AI Update", adjust), 0);
  // The seventh item (handle 7) sits at index 6; kDocument reports no document, so the update
  // disables it.
  EXPECT_FALSE(S().items.at(6).enabled);  // no document: disabled
}

TEST_F(EntryTest, SecondStartupKeepsTheObject) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  void* first = host.globals;
  std::size_t items = S().items.size();
  // A second Startup reuses the object and adds no items.
  EXPECT_EQ(host.Send("SP Interface", "Startup"), 0);
  EXPECT_EQ(host.globals, first);
  EXPECT_EQ(S().items.size(), items);
  EXPECT_EQ(fakehost::HeldSuites(), 18);
}

TEST_F(EntryTest, RestartDoesNotInitialiseTwiceButBuildsTheMenu) {
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  ASSERT_EQ(host.Send("SP Interface", "Shutdown"), 0);
  EXPECT_EQ(host.globals, nullptr);
  EXPECT_EQ(Plugin::InstanceOrNull(), nullptr);
  std::size_t timers = S().timers.size();
  std::size_t items = S().items.size();

  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  // One-time setup stays done after Shutdown, so no timer is added again. The menu is rebuilt, and
  // the host keeps the old items, giving 7 more.
  EXPECT_TRUE(TSIllustratorPlugin::InitDone());
  EXPECT_EQ(S().timers.size(), timers);
  EXPECT_EQ(S().items.size(), items + 7);
  EXPECT_EQ(plugin()->basicSuite(), &fakehost::kBasic);
}

class TickTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
    // Every handled payload is recorded with its kind, and the basic suite passed along is
    // checked.
    plugin()->SetReceivedEventHandler(
        [this](const HostBasicSuite* basic, const std::vector<std::uint8_t>& bytes, int kind) {
          EXPECT_EQ(basic, &fakehost::kBasic);
          handled.push_back({bytes, kind});
          if (onHandle) {
            // Moved out before the call, so the hook runs for one handled payload only.
            auto f = std::move(onHandle);
            f();
          }
        });
  }
  std::vector<std::pair<std::vector<std::uint8_t>, int>> handled;
  std::function<void()> onHandle;
};

TEST_F(TickTest, TickWithNothingPendingDoesNothing) {
  EXPECT_EQ(host.Tick(), 0);
  EXPECT_TRUE(handled.empty());
}

TEST_F(TickTest, NewerPayloadBeforeATickReplacesTheOlder) {
  plugin()->SetPendingEvent({0x4A}, 1);
  // The second payload replaces the first: only 0x6F with kind 3 is handled.
  plugin()->SetPendingEvent({0x6F}, 3);
  EXPECT_EQ(host.Tick(), 0);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].first, std::vector<std::uint8_t>{0x6F});
  EXPECT_EQ(handled[0].second, 3);
  // Handling clears the pending buffer, so the next tick finds nothing.
  EXPECT_EQ(plugin()->pendingEvent().buffer, nullptr);
  EXPECT_EQ(host.Tick(), 0);
  EXPECT_EQ(handled.size(), 1u);
}

TEST_F(TickTest, PayloadArrivingDuringHandlingWaitsForTheNextTick) {
  plugin()->SetPendingEvent({1}, 1);
  // A payload set while handling stays pending until the next tick.
  onHandle = [this] { plugin()->SetPendingEvent({2}, 2); };
  EXPECT_EQ(host.Tick(), 0);
  ASSERT_EQ(handled.size(), 1u);
  ASSERT_NE(plugin()->pendingEvent().buffer, nullptr);
  EXPECT_EQ(host.Tick(), 0);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1].first, std::vector<std::uint8_t>{2});
  EXPECT_EQ(handled[1].second, 2);
}

TEST_F(TickTest, ShutdownDropsThePendingPayload) {
  plugin()->SetPendingEvent({1}, 1);
  // Shutdown drops the pending payload, so the handler never runs.
  EXPECT_EQ(host.Send("SP Interface", "Shutdown"), 0);
  EXPECT_EQ(host.Tick(), 0);  // after shutdown: no object, 0
  EXPECT_TRUE(handled.empty());
}

TEST(IdentificationRecord, LengthPrefixedTexts) {
  std::vector<std::uint8_t> r = TSIllustratorPlugin::IdentificationRecord();
  // The explicit length 44 keeps the zero bytes inside the literal, which a C-string constructor
  // would cut off at.
  std::string expect(
      "\x00\x02\x00\x00\x00\x12"
      "Illustrator Plugin"
      "\x00\x00\x00\x10"
      "Corvane Holdings",
      44);
  EXPECT_EQ(std::string(r.begin(), r.end()), expect);
}

}  // namespace
