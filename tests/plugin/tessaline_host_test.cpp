// System tests: tessaline-host runs the real plug-in module, driven by
// scripts; the tests read the host's JSON state dump, its exit status and
// its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HostTypes.h"
#include "plugin/MiniJson.h"
#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::optional<std::string>>;

struct HostRun {
  int status = -1;
  std::string err;
  minijson::Value state;  // the dump written by the script's "dump state.json"
  bool HasState() const { return state.kind == minijson::Value::kObject; }
};

enum class ScriptFrom {
  kOption,  // --script script.txt: a failing command ends it
  kStdin,   // typed commands: each failing one is reported and the rest still run
};

// Runs tessaline-host in a fresh folder with `options` and `script`, in the
// environment `env` (the default gives the English texts).
HostRun RunHost(const tstest::TempDir& dir, const std::vector<std::string>& options,
                const std::string& script, const Env& env = {{"LC_ALL", "C"}},
                const fs::path& module = tstest::PluginModule(),
                ScriptFrom from = ScriptFrom::kOption) {
  // The test's own runtime and configuration folders, and no registered
  // desktop application: a request finds no application to start or wait for.
  static const bool forgotten = (tstest::ForgetDeskRegistration(), true);
  (void)forgotten;
  Env all = {{"XDG_RUNTIME_DIR", dir.path().string()},
             {"XDG_CONFIG_HOME", (dir.path() / "config").string()}};
  for (const auto& [name, value] : env) all[name] = value;
  tstest::WriteFile(dir.path() / "script.txt", script);
  std::vector<std::string> args = options;
  if (from == ScriptFrom::kOption) args.insert(args.end(), {"--script", "script.txt"});
  args.push_back(tstest::SystemPath(module));
  tstest::ProgramRun ran = tstest::RunTool("tessaline-host", args, dir.path(),
                                           from == ScriptFrom::kStdin ? script : "", all);
  HostRun run;
  run.status = ran.status;
  run.err = ran.err;
  if (fs::exists(dir.path() / "state.json")) {
    run.state = minijson::Parse(tstest::ReadFile(dir.path() / "state.json"));
  }
  return run;
}

int Count(const minijson::Value& list, const std::string& key, const std::string& value) {
  int n = 0;
  for (const auto& x : list.a) n += x[key].s == value ? 1 : 0;
  return n;
}

// Every answer the plug-in gave is a code and nothing escaped its entry.
void ExpectOnlyCodes(const HostRun& run) {
  EXPECT_NE(run.status, 3) << run.err;
  EXPECT_EQ(run.err.find("exception left"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("ERROR: AddressSanitizer"), std::string::npos) << run.err;
  if (run.HasState()) {
    EXPECT_FALSE(run.state["host"]["exceptionEscaped"].b);
  }
}

struct Item {
  const char* group;
  const char* text;
  int options;
};

void ExpectMenu(const minijson::Value& menus, std::size_t first, const std::vector<Item>& want) {
  ASSERT_GE(menus.size(), first + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const minijson::Value& m = menus[first + i];
    EXPECT_EQ(m["key"].s, "Tessaline Group") << i;
    EXPECT_EQ(m["group"].s, want[i].group) << i;
    EXPECT_EQ(m["text"].s, want[i].text) << i;
    EXPECT_EQ(m["options"].Int(), want[i].options) << i;
  }
}

const std::vector<Item> kEnglishMenu = {
    {"Place Document", "", 4},
    {"Place Document", "Tessaline", 0},
    {"Tessaline Group", "About Tessaline...", 0},
    {"Tessaline Group", "Show Job List Window", 0},
    {"Tessaline Group", "", 4},
    {"Tessaline Group", "Job Details / Export...", 0},
    {"Tessaline Group", "AdjustSize...", 1},
};

TEST(HostSystem, StartupBuildsTheMenuGroupTimerAndNotifiers) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {}, "dump state.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const minijson::Value& s = run.state;
  EXPECT_EQ(s["host"]["lifecycle"].s, "started");
  EXPECT_EQ(s["host"]["pluginName"].s, "TSIllustrator");
  EXPECT_EQ(s["host"]["accessHeld"].Int(), 1);
  ASSERT_EQ(s["menus"].size(), 7u);
  ExpectMenu(s["menus"], 0, kEnglishMenu);
  // The AdjustSize item asked for updates; with no document it is disabled.
  EXPECT_FALSE(s["menus"][6]["enabled"].b);
  EXPECT_TRUE(s["menus"][5]["enabled"].b);
  ASSERT_EQ(s["menuGroups"].size(), 2u);
  EXPECT_EQ(s["menuGroups"][1]["name"].s, "Tessaline Group");
  EXPECT_EQ(s["menuGroups"][1]["parentItem"].Int(), 2);
  ASSERT_EQ(s["timers"].size(), 1u);
  EXPECT_EQ(s["timers"][0]["name"].s, "TessalineTimer");
  EXPECT_EQ(s["timers"][0]["period"].Int(), 60);
  EXPECT_TRUE(s["timers"][0]["active"].b);
  ASSERT_EQ(s["notifiers"].size(), 2u);
  EXPECT_EQ(s["notifiers"][0]["name"].s, "TSIllustrator App Started Notifier");
  EXPECT_EQ(s["notifiers"][0]["type"].s, "AI Application Started Notifier");
  EXPECT_EQ(s["notifiers"][1]["name"].s, "TSIllustrator Application Shutdown Notifier");
  EXPECT_EQ(s["heldSuites"].size(), 18u);  // the timer suite went back
  EXPECT_EQ(Count(s["heldSuites"], "name", "AI Timer Suite"), 0);
  EXPECT_NE(run.err.find("init res = true"), std::string::npos);
}

// A German user gets the German table's texts; "Tessaline" is not looked
// up, and the host still picks an item by its English text.
TEST(HostSystem, GermanUserLanguageGivesGermanMenuTexts) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {}, "pick \"Show Job List Window\"\ndump state.json\n",
                        {{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", ""}, {"LANG", ""}});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectMenu(run.state["menus"], 0,
             {
                 {"Place Document", "", 4},
                 {"Place Document", "Tessaline", 0},
                 {"Tessaline Group", "\u00dcber Tessaline...", 0},
                 {"Tessaline Group", "Auftragsliste anzeigen", 0},
                 {"Tessaline Group", "", 4},
                 {"Tessaline Group", "Auftragsdetails / Export...", 0},
                 {"Tessaline Group", "Gr\u00f6\u00dfe anpassen...", 1},
             });
  EXPECT_EQ(Count(run.state["pluginCalls"], "selector", "AI Go"), 1);
}

TEST(HostSystem, RestartDoesNotInitialiseAgainButBuildsTheMenu) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {}, "shutdown\nstartup\ndump state.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const minijson::Value& s = run.state;
  EXPECT_EQ(s["host"]["lifecycle"].s, "started");
  EXPECT_EQ(s["timers"].size(), 1u);  // the timer was added once
  EXPECT_EQ(Count(s["calls"], "operation", "AI Timer Suite/AddTimer"), 1);
  ASSERT_EQ(s["menus"].size(), 14u);
  ExpectMenu(s["menus"], 7, kEnglishMenu);
  EXPECT_EQ(s["heldSuites"].size(), 18u);
  ExpectOnlyCodes(run);
}

TEST(HostSystem, MissingRequiredSuiteFailsStartupAndLeavesNoObject) {
  struct Case {
    std::vector<std::string> options;
    HostErr code;
  };
  const Case cases[] = {
      {{"--missing-suite", "SP Access Suite"}, kHostSuiteMissingErr},
      {{"--missing-suite", "AI Menu Suite"}, kHostSuiteMissingErr},
      {{"--missing-suite", "AI Artboard Suite"}, kHostSuiteMissingErr},
      {{"--fail-acquire", "AI Dictionary Suite=!MEM"}, kHostOutOfMemoryErr},
      // The timer suite is the plug-in's own initialisation: "!IMP".
      {{"--missing-suite", "AI Timer Suite"}, kHostUnimplementedErr},
      {{"--fail-acquire", "AI Timer Suite"}, kHostUnimplementedErr},
  };
  for (const Case& c : cases) {
    tstest::TempDir dir;
    HostRun run =
        RunHost(dir, c.options,
                "send \"AI Timer\" \"AI Go\"\nsend \"AI Menu\" \"AI Go\"\ndump state.json\n");
    ASSERT_EQ(run.status, 0) << c.options[1] << run.err;
    const minijson::Value& s = run.state;
    const minijson::Value& calls = s["pluginCalls"];
    ASSERT_EQ(calls.size(), 3u) << c.options[1];
    EXPECT_EQ(calls[0]["selector"].s, "Startup");
    EXPECT_EQ(calls[0]["result"].Int(), c.code) << c.options[1];
    // No object: later calls answer 0, and no suite stays held.
    EXPECT_EQ(calls[1]["result"].Int(), 0);
    EXPECT_EQ(calls[2]["result"].Int(), 0);
    EXPECT_EQ(s["host"]["lifecycle"].s, "shut down");
    EXPECT_EQ(s["heldSuites"].size(), 0u) << c.options[1];
    EXPECT_EQ(s["host"]["accessHeld"].Int(), 0);
  }
}

TEST(HostSystem, UnknownCallersAndSelectorsAnswerZero) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {},
                        "send \"Nobody\" \"Nothing\"\n"
                        "send \"AI Filter\" \"AI Go\"\n"
                        "send \"AI Timer\" \"AI Update\"\n"
                        "send \"SP Interface\" \"About\"\n"
                        "send \"SP Cache\" \"Plug-in Purge\"\n"
                        "send \"AI Menu\" \"ai go\"\n"
                        "dump state.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const minijson::Value& calls = run.state["pluginCalls"];
  ASSERT_GE(calls.size(), 8u);
  for (std::size_t i = 2; i < 8; ++i) {
    EXPECT_EQ(calls[i]["result"].Int(), 0)
        << calls[i]["caller"].s << " / " << calls[i]["selector"].s;
  }
}

TEST(HostSystem, UnloadThenReloadKeepsThePluginsData) {
  tstest::TempDir dir;
  HostRun run = RunHost(
      dir, {},
      "unload\ndump unloaded.json\nreload\nupdate\npick \"About Tessaline...\"\ndump state.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  minijson::Value unloaded = minijson::Parse(tstest::ReadFile(dir.path() / "unloaded.json"));
  EXPECT_EQ(unloaded["host"]["lifecycle"].s, "unloaded");
  EXPECT_EQ(unloaded["heldSuites"].size(), 0u);
  int disables = Count(unloaded["calls"], "operation", "AI Menu Suite/DisableItem");

  const minijson::Value& s = run.state;
  EXPECT_EQ(s["host"]["lifecycle"].s, "started");
  EXPECT_EQ(s["heldSuites"].size(), 18u);
  // The kept AdjustSize handle still answers its updates after Reload, and
  // the lock taken at Startup is still the one held (no second acquire).
  EXPECT_GT(Count(s["calls"], "operation", "AI Menu Suite/DisableItem"), disables);
  EXPECT_EQ(Count(s["calls"], "operation", "SP Access Suite/AcquirePlugin"), 1);
  EXPECT_EQ(s["host"]["accessHeld"].Int(), 1);
  for (const auto& c : s["pluginCalls"].a) EXPECT_EQ(c["result"].Int(), 0) << c["selector"].s;
  EXPECT_NE(run.err.find("goMenuItem"), std::string::npos);
}

TEST(HostSystem, TicksWithNothingPendingAnswerZero) {
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {}, "tick 3\nwait 1100ms\ndump state.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const minijson::Value& s = run.state;
  int ticks = Count(s["pluginCalls"], "caller", "AI Timer");
  EXPECT_GE(ticks, 4);  // three at once, at least one more by the clock
  EXPECT_EQ(s["timers"][0]["ticks"].Int(), ticks);
  for (const auto& c : s["pluginCalls"].a) EXPECT_EQ(c["result"].Int(), 0);
}

TEST(HostSystem, IllegalCallOrdersAreRefusedUnlessAsked) {
  {
    tstest::TempDir dir;
    HostRun run = RunHost(dir, {}, "startup\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("illegal call order: Startup while started"), std::string::npos)
        << run.err;
  }
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {"--illegal-orders", "--no-startup"},
                        "shutdown\ntick\nunload\nreload\nstartup\nstartup\nreload\nreload\n"
                        "unload\nunload\ntick\npick \"About Tessaline...\"\nreload\nshutdown\n"
                        "shutdown\ntick 2\nunload\nreload\nstartup\ndump state.json\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectOnlyCodes(run);
  for (const auto& c : run.state["pluginCalls"].a) {
    EXPECT_EQ(c["result"].Int(), 0) << c["caller"].s << " / " << c["selector"].s;
  }
  EXPECT_EQ(run.state["host"]["lifecycle"].s, "started");
  EXPECT_EQ(run.state["heldSuites"].size(), 18u);
}

// Each host operation the plug-in uses, made to fail: the plug-in answers
// codes, logs and goes on where its rules say so, and never lets an
// exception out. The script is typed, so that every step runs (a step the
// host refuses, such as a tick after a failed Startup, is reported and the
// next one runs) and the state is always dumped.
TEST(HostSystem, InjectedHostFailuresAlwaysGiveCodes) {
  const std::string script =
      "tick 2\npick \"About Tessaline...\"\npick \"Show Job List Window\"\n"
      "pick \"Job Details / Export...\"\nupdate\nsend \"AI Notifier\" \"AI Notify\"\n"
      "unload\nreload\ndump state.json\nquit\n";
  const char* operations[] = {
      "SP Basic Suite/AcquireSuite SP Access Suite",
      "SP Basic Suite/AcquireSuite AI Timer Suite",
      "SP Plug-ins Suite/SetPluginName",
      "AI Notifier Suite/AddNotifier",
      "SP Access Suite/AcquirePlugin",
      "AI Timer Suite/AddTimer",
      "AI Timer Suite/SetTimerActive",
      "AI Unicode String Suite/FromUTF8",
      "AI Menu Suite/AddMenuItem",
      "AI Menu Suite/AddMenuGroupAsSubMenu",
      "AI Menu Suite/DisableItem",
      "AI Context Suite/PushAppContext",
      "AI Context Suite/PopAppContext",
      "AI Document Suite/GetCurrentDocument",
  };
  for (const char* op : operations) {
    for (const char* nth : {"", "@2"}) {
      tstest::TempDir dir;
      HostRun run = RunHost(dir, {"--fail-call", std::string(op) + nth + "=CANT"}, script,
                            {{"LC_ALL", "C"}}, tstest::PluginModule(), ScriptFrom::kStdin);
      SCOPED_TRACE(std::string(op) + nth);
      EXPECT_EQ(run.status, 0) << run.err;
      ASSERT_TRUE(run.HasState()) << run.err;
      ExpectOnlyCodes(run);
    }
  }
}

TEST(HostSystem, InjectedFailuresFollowTheStartupRules) {
  struct Case {
    const char* fault;
    HostErr startup;  // the Startup answer
    std::size_t menus;
  };
  const HostErr cant = HOST_FOURCC('C', 'A', 'N', 'T');
  const Case cases[] = {
      {"SP Plug-ins Suite/SetPluginName=CANT", cant, 0},
      {"AI Notifier Suite/AddNotifier@2=CANT", cant, 0},
      {"AI Menu Suite/AddMenuGroupAsSubMenu=CANT", cant, 2},
      // A failing item is logged and skipped; startup goes on.
      {"AI Menu Suite/AddMenuItem@4=CANT", 0, 6},
      // Timer failures are logged; startup goes on.
      {"AI Timer Suite/AddTimer=CANT", 0, 7},
  };
  for (const Case& c : cases) {
    tstest::TempDir dir;
    HostRun run = RunHost(dir, {"--fail-call", c.fault}, "dump state.json\n");
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.state["pluginCalls"][0]["result"].Int(), c.startup);
    EXPECT_EQ(run.state["menus"].size(), c.menus);
    if (c.startup != 0) {
      EXPECT_EQ(run.state["heldSuites"].size(), 0u);
    }
  }
  tstest::TempDir dir;
  HostRun run = RunHost(dir, {"--fail-call", "AI Menu Suite/AddMenuItem@4=CANT"}, "");
  EXPECT_NE(
      run.err.find("addmenu error (1128353364) (agroup=Tessaline Group, txt=Show Job List Window)"),
      std::string::npos)
      << run.err;
}

// Copies the module and changes bytes of its property list (every copy of
// them: the compiler may keep one outside the list's section too).
fs::path PatchedModule(const tstest::TempDir& dir, const std::string& from, const std::string& to) {
  std::string bytes = tstest::ReadFile(tstest::PluginModule());
  int found = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
    ++found;
  }
  EXPECT_GT(found, 0);
  fs::path out = dir.path() / ("patched" + tstest::PluginModule().extension().string());
  tstest::WriteFile(out, bytes);
  return out;
}

// A module of this system without a plug-in property list.
fs::path ModuleWithoutList(const tstest::TempDir& dir) {
  if (!tstest::UnderWine()) return tstest::BinDir() / "libtsplatform.so";
  // Windows programs are modules too; copied, as the host loads a ".aip".
  fs::path module = dir.path() / "plain.aip";
  fs::copy_file(tstest::ProgramFile("tessaline"), module);
  return module;
}

TEST(HostSystem, RefusesModulesWithoutAGoodPropertyList) {
  using namespace std::string_literals;
  struct Case {
    std::string from, to;  // bytes of the list to change; empty: no list at all
    const char* message;
  };
  const Case cases[] = {
      {"", "", "no plug-in property list"},
      {"kind\0\0\0\0\x04\0\0\0SPEA"s, "kind\0\0\0\0\x04\0\0\0SPEX"s, "module kind is \"SPEX\""},
      {"ivrs\0\0\0\0\x04\0\0\0\x02"s, "ivrs\0\0\0\0\x04\0\0\0\x03"s, "interface version is 3"},
      {"wx86\0\0\0\0\x0b\0\0\0PluginMain"s, "wx86\0\0\0\0\x0b\0\0\0PluginMaim"s,
       "no entry PluginMaim"},
      {"pinm\0\0\0\0\x0e\0\0\0"s, "pinm\0\0\0\0\xff\0\0\0"s, "runs past the list"},
      {"ADBEpinm"s, "ADBEpinx"s, "lacks pinm"},
  };
  for (const Case& c : cases) {
    tstest::TempDir dir;
    fs::path module = c.from.empty() ? ModuleWithoutList(dir) : PatchedModule(dir, c.from, c.to);
    HostRun run = RunHost(dir, {}, "dump state.json\n", {{"LC_ALL", "C"}}, module);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("module refused"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(run.HasState());
  }
}

TEST(HostSystem, HelpDocumentsOptionsAndScript) {
  tstest::TempDir dir;
  tstest::ProgramRun run = tstest::RunTool("tessaline-host", {"--help"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& help = run.out;
  for (const char* word :
       {"--missing-suite", "--fail-acquire", "--fail-call", "--host-version", "--illegal-orders",
        "pick \"TEXT\"", "tick [N]", "wait DURATION", "dump FILE", "unload | reload", "quit"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
