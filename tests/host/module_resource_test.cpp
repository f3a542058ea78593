// The Windows host finds the plug-in through the module's "PIPL" resource:
// tessaline-host.exe under Wine starts TSIllustrator.aip as it is, and
// refuses copies whose resource names another kind or entry, and a module
// without the resource. (The Linux host reads the same list from an ELF
// section; tessaline_host_test covers that module.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/MiniJson.h"
#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

tstest::ProgramRun RunHost(const tstest::TempDir& dir, const fs::path& module) {
  tstest::Program host(tstest::ProgramFile("tessaline-host"),
                       {"-c", "dump state.json", tstest::SystemPath(module)});
  host.In(dir.path()).Env("LC_ALL", "C");
  return tstest::RunProgram(host, dir.path());
}

// A copy of the module with every copy of `from` in it changed to `to`.
fs::path Patched(const tstest::TempDir& dir, const std::string& from, const std::string& to) {
  std::string bytes = tstest::ReadFile(tstest::PluginModule());
  int found = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, from.size(), to);
    ++found;
  }
  EXPECT_GT(found, 0) << from;
  fs::path out = dir.path() / "patched.aip";
  tstest::WriteFile(out, bytes);
  return out;
}

TEST(WindowsModule, TheHostFindsTheEntryThroughTheResource) {
  if (!tstest::UnderWine())
    GTEST_SKIP() << "a Windows module; the Linux module's list is tested in tessaline_host_test";
  tstest::TempDir dir;
  tstest::ProgramRun run = RunHost(dir, tstest::PluginModule());
  ASSERT_EQ(run.status, 0) << run.err;
  minijson::Value state = minijson::Parse(tstest::ReadFile(dir.path() / "state.json"));
  EXPECT_EQ(state["pluginCalls"][0]["result"].Int(), 0);
  EXPECT_GT(state["menus"].size(), 0u);

  struct Case {
    std::string from, to;  // bytes of the list to change; empty: a module without the resource
    const char* message;
  };
  const Case cases[] = {
      {"", "", "no plug-in property list"},
      {"kind\0\0\0\0\x04\0\0\0SPEA"s, "kind\0\0\0\0\x04\0\0\0SPEX"s, "module kind is \"SPEX\""},
      {"wx86\0\0\0\0\x0b\0\0\0PluginMain"s, "wx86\0\0\0\0\x0b\0\0\0PluginMaim"s,
       "no entry PluginMaim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    tstest::TempDir caseDir;
    fs::path module = caseDir.path() / "plain.aip";
    if (c.from.empty()) {
      fs::copy_file(tstest::ProgramFile("tessaline"), module);
    } else {
      module = Patched(caseDir, c.from, c.to);
    }
    tstest::ProgramRun refused = RunHost(caseDir, module);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("module refused"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(caseDir.path() / "state.json"));
  }
}

}  // namespace
