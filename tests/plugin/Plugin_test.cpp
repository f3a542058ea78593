// The dispatch table and the base behaviour of the host-adapter class.
#include "Plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "DocumentSlug.h"
#include "plugin/FakeHost.h"
#include "support/TestSupport.h"

namespace {

// SlotFor needs an exact match on both names: case and spaces count, and a selector is looked up
// only under its own caller. The notifier caller is the exception: any selector under it gives
// kSlotNotifier.
TEST(PluginDispatchTable, RoutesEachCallerAndSelectorToItsSlot) {
  struct Case {
    const char* caller;
    const char* selector;
    int slot;
  };
  const Case cases[] = {
      {"SP Access", "Unload", 7},
      {"SP Access", "Reload", 8},
      {"SP Interface", "About", Plugin::kSlotAnswerZero},
      {"SP Interface", "Startup", Plugin::kSlotAnswerZero},
      {"SP Cache", "Plug-in Purge", Plugin::kSlotPurge},
      {"SP Properties", "Acquire", 9},
      {"SP Properties", "Release", 10},
      {"AI Notifier", "AI Notify", Plugin::kSlotNotifier},
      {"AI Notifier", "anything", Plugin::kSlotNotifier},
      {"Action Manager", "Do Action", 20},
      {"AI Menu", "AI Go", 21},
      {"AI Menu", "AI Update", 22},
      {"AI Filter", "AI Get Parameters", 23},
      {"AI Filter", "AI Go", 24},
      {"AI Plugin Group", "AI Notify Edits", 25},
      {"AI Plugin Group", "AI Update", 26},
      {"AI File Format", "AI Get Parameters", 27},
      {"AI File Format", "AI Go", 28},
      {"AI File Format", "AI Check", 29},
      {"AI File Format", "AI Update AI140", 30},
      {"AI File Format", "Do Action", 31},
      {"AI Tool", "AI Edit Options", 32},
      {"AI Tool", "AI Track Cursor", 33},
      {"AI Tool", "AI Mouse Down", 34},
      {"AI Tool", "AI Mouse Drag", 35},
      {"AI Tool", "AI Mouse Up", 36},
      {"AI Tool", "AI Select", 37},
      {"AI Tool", "AI Deselect", 38},
      {"AI Tool", "AI Reselect", 39},
      {"AI Tool", "AI Decrease Diameter", 40},
      {"AI Tool", "AI Increase Diameter", 41},
      {"AI Live Effect", "AI Live Effect Edit Parameters", 42},
      {"AI Live Effect", "AI Live Effect Go Live", 43},
      {"AI Live Effect", "AI Live Effect Interpolate Parameters", 44},
      {"AI Live Effect", "AI Live Effect Input Type", 45},
      {"AI Live Effect", "AI Live Effect Convert Color Space", 46},
      {"AI Live Effect", "AI Live Effect Scale Parameters", 47},
      {"AI Live Effect", "AI Live Effect Adjust Colors", 48},
      {"AI Live Effect", "AI Live Effect Handle Merge", 49},
      {"AI Timer", "AI Go", 50},
      {"AI Clipboard", "AI Go", 51},
      {"AI Clipboard", "AI Can Copy", 52},
      {"AI Clipboard", "AI Clone", 53},
      {"AI Clipboard", "AI Dispose", 54},
      {"Workspace Manager", "Write Workspace", 55},
      {"Workspace Manager", "Restore Workspace", 56},
      {"Workspace Manager", "Default Workspace", 57},
      // Not in the table: unknown names, a selector under another caller,
      // another case, a trailing space.
      {"SP Interface", "Shutdown", Plugin::kSlotNone},
      {"AI Timer", "AI Update", Plugin::kSlotNone},
      {"AI Menu", "ai go", Plugin::kSlotNone},
      {"AI Menu ", "AI Go", Plugin::kSlotNone},
      {"Nobody", "AI Go", Plugin::kSlotNone},
  };
  // Each failure prints the pair that produced it, since many cases share one EXPECT.
  for (const Case& c : cases) {
    EXPECT_EQ(Plugin::SlotFor(c.caller, c.selector), c.slot) << c.caller << " / " << c.selector;
  }
}

// The base behaviour reached through Dispatch: which handlers answer "not
// handled" and which answer 0.
TEST(PluginDispatch, BaseHandlersAnswerUnhandledOrZero) {
  // Built with null and never started, so only handlers that answer without the host can be
  // checked.
  Plugin plugin(nullptr);
  HostMessageData data{kHostMessageCheckWord, nullptr, nullptr, nullptr};
  // The same timer message, wrapping empty base data, is passed for every case.
  HostTimerMessage timer{data, nullptr};
  struct Case {
    const char* caller;
    const char* selector;
    HostErr result;
  };
  // Unknown pairs and some slots answer kHostUnhandledMsgErr here. The same filter and timer pairs
  // answer 0 when a started plug-in gets them through PluginMain in the entry tests.
  const Case cases[] = {
      {"SP Interface", "About", 0},
      {"SP Cache", "Plug-in Purge", 0},
      {"SP Properties", "Acquire", kHostUnhandledMsgErr},
      {"Action Manager", "Do Action", 0},
      {"AI Menu", "AI Go", kHostUnhandledMsgErr},
      {"AI Filter", "AI Go", kHostUnhandledMsgErr},
      {"AI Tool", "AI Deselect", kHostUnhandledMsgErr},
      {"AI Tool", "AI Reselect", 0},
      {"AI Tool", "AI Increase Diameter", 0},
      {"AI Live Effect", "AI Live Effect Go Live", kHostUnhandledMsgErr},
      {"AI Timer", "AI Go", kHostUnhandledMsgErr},
      {"Workspace Manager", "Default Workspace", kHostUnhandledMsgErr},
      {"Nobody", "Nothing", kHostUnhandledMsgErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plugin.Dispatch(c.caller, c.selector, &timer), c.result)
        << c.caller << " / " << c.selector;
  }
}

TEST(PluginName, CopyNameCutsToTheBuffer) {
  Plugin plugin(nullptr);
  char buffer[16];
  // Filling the buffer with 'x' first makes a missing terminator show up as a failed string
  // compare.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(plugin.CopyName(buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "Plugin");
  char small[3];
  // Three bytes hold exactly "Plu" and no terminator, so the result is compared as three
  // characters. A null buffer copies nothing and gives 0.
  EXPECT_EQ(plugin.CopyName(small, sizeof small), 3u);
  EXPECT_EQ(std::string(small, 3), "Plu");
  EXPECT_EQ(plugin.CopyName(nullptr, 4), 0u);
}

TEST(PluginInstance, AccessorThrowsWithoutAnObject) {
  // Needs no object alive, so every earlier test in the process must have shut its plug-in down.
  ASSERT_EQ(Plugin::InstanceOrNull(), nullptr);
  try {
    Plugin::Instance();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "global isn't initialized");
  }
}

// A started plug-in keeps the host access while the lock count is above 0;
// the count never goes below 0.
TEST(PluginLock, AcquiresOnFirstAndReleasesOnLast) {
  // Reset first so accessHeld starts at 0.
  fakehost::Reset();
  fakehost::Host host;
  ASSERT_EQ(host.Send("SP Interface", "Startup"), 0);
  Plugin* plugin = Plugin::FromGlobals(host.globals);
  ASSERT_NE(plugin, nullptr);
  // Startup alone leaves the lock count at 1, with exactly one access hold.
  EXPECT_EQ(plugin->lockCount(), 1);
  EXPECT_EQ(fakehost::S().accessHeld, 1);

  // Count 1 to 2: no second acquire.
  plugin->SetPluginLock(true);
  EXPECT_EQ(fakehost::S().accessHeld, 1);
  // 2 to 1 keeps the hold; 1 to 0 releases it.
  plugin->SetPluginLock(false);
  plugin->SetPluginLock(false);
  EXPECT_EQ(plugin->lockCount(), 0);
  EXPECT_EQ(fakehost::S().accessHeld, 0);
  // A third unlock keeps the count at 0 and does not release again, so accessHeld stays 0 instead
  // of -1.
  plugin->SetPluginLock(false);
  EXPECT_EQ(plugin->lockCount(), 0);
  EXPECT_EQ(fakehost::S().accessHeld, 0);
  // From 0 back to 1 acquires again.
  plugin->SetPluginLock(true);
  EXPECT_EQ(fakehost::S().accessHeld, 1);

  // Shutting down deletes the object, so later tests that expect no instance still pass.
  EXPECT_EQ(host.Send("SP Interface", "Shutdown"), 0);
}

}  // namespace

// Colour profiles are read whole, also from folders and files whose names are
// not ASCII; a file that is missing or empty gives no bytes.
TEST(PluginProfiles, LoadProfileReadsTheWholeFileWhateverItsName) {
  tstest::TempDir dir;
  // Non-ASCII letters and a CJK character in the folder and file names check that the path is
  // carried through as UTF-8.
  const std::filesystem::path folder = dir.path() / u8"Farbprofile-Ünïcode-色";
  std::filesystem::create_directories(folder);
  std::string bytes(70000, '\0');
  // Since 7 is odd, i*7+3 runs through all 256 byte values in every 256 steps, zero included (i =
  // 0 gives 3, i = 1 gives 10). Any read that stops at a zero byte or alters bytes would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  tstest::WriteFile(folder / u8"Öffset-€.icc", bytes);
  tstest::WriteFile(folder / "empty.icc", "");

  // Converting through u8string passes the path as UTF-8 bytes, whatever the platform's native
  // path encoding.
  auto utf8 = [](const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return ustring(std::string(s.begin(), s.end()));
  };
  // Set to 99 so the test sees load_profile overwrite it.
  std::size_t length = 99;
  std::vector<std::uint8_t> read = load_profile(utf8(folder / u8"Öffset-€.icc"), length);
  EXPECT_EQ(length, bytes.size());
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes);

  // An empty file and a missing one both give an empty vector and a length of 0.
  for (const char* name : {"empty.icc", "missing.icc"}) {
    length = 99;
    EXPECT_TRUE(load_profile(utf8(folder / name), length).empty()) << name;
    EXPECT_EQ(length, 0u) << name;
  }
}
