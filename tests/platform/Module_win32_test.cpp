// The plug-in module as the Windows build makes it: a DLL whose property list
// is the "PIPL" resource, read back through the platform exactly as the
// POSIX build's section holds it, and whose only export is PluginMain.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginProperties.h"
#include "platform/Module.h"
#include "support/TestSupport.h"

namespace {

const std::string kModule = (tstest::BinDir() / "TSIllustrator.aip").string();

// The names a PE file exports, read from its export directory; every offset
// is checked against the file. Empty when the file has none or is no PE32+.
std::vector<std::string> ExportedNames(const std::string& file) {
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    if (at + 2 > file.size()) throw std::out_of_range("PE");
    return static_cast<std::uint8_t>(file[at]) | static_cast<std::uint8_t>(file[at + 1]) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<std::string> names;
  const std::size_t pe = u32(0x3C);
  if (file.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return names;
  const std::size_t sections = u16(pe + 6);
  const std::size_t optional = pe + 24;
  if (u16(optional) != 0x20B) return names;  // PE32+
  const std::uint32_t exportRva = u32(optional + 112);
  const std::size_t table = optional + u16(pe + 20);
  auto offset = [&](std::uint32_t rva) -> std::size_t {
    for (std::size_t i = 0; i < sections; ++i) {
      const std::size_t s = table + i * 40;
      const std::uint32_t va = u32(s + 12), size = u32(s + 16), raw = u32(s + 20);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    throw std::out_of_range("RVA");
  };
  if (exportRva == 0) return names;
  const std::size_t directory = offset(exportRva);
  const std::uint32_t count = u32(directory + 24);
  const std::size_t nameTable = offset(u32(directory + 32));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = offset(u32(nameTable + 4 * i));
    const std::size_t end = file.find('\0', at);
    if (end == std::string::npos) throw std::out_of_range("name");
    names.push_back(file.substr(at, end - at));
  }
  return names;
}

TEST(ModuleWin32Test, PropertyListResourceIsTheListsBytes) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tsp::ReadModulePropertyList(kModule, bytes, error)) << error;
  ASSERT_EQ(bytes.size(), kPluginPropertyList.size());
  EXPECT_EQ(std::memcmp(bytes.data(), kPluginPropertyList.data(), bytes.size()), 0);
  hostpl::Properties properties;
  ASSERT_TRUE(hostpl::Read(bytes.data(), bytes.size(), properties, error)) << error;
  EXPECT_EQ(properties.entry, "PluginMain");
  EXPECT_EQ(properties.name, "TSIllustrator");
}

TEST(ModuleWin32Test, OnlyPluginMainIsExportedAndItResolves) {
  EXPECT_EQ(ExportedNames(tstest::ReadFile(kModule)), std::vector<std::string>{"PluginMain"});
  std::string error;
  tsp::ModuleHandle module = tsp::OpenModule(kModule, error);
  ASSERT_NE(module.handle, nullptr) << error;
  EXPECT_NE(tsp::ModuleSymbol(module, "PluginMain", error), nullptr) << error;
  EXPECT_EQ(tsp::ModuleSymbol(module, "LatestBasicSuite", error), nullptr);
  EXPECT_EQ(tsp::LastError(), 127u);  // ERROR_PROC_NOT_FOUND
}

TEST(ModuleWin32Test, FilesWithoutAListAreRefusedWithTheCause) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // A program of this build carries no resources at all.
  const std::string exe = (tstest::BinDir() / TS_TEST_PROGRAM ".exe").string();
  EXPECT_FALSE(tsp::ReadModulePropertyList(exe, bytes, error));
  EXPECT_EQ(tsp::LastError(), 1812u) << error;  // ERROR_RESOURCE_DATA_NOT_FOUND: no resources
  EXPECT_FALSE(tsp::ReadModulePropertyList(kModule + ".missing", bytes, error));
  EXPECT_EQ(tsp::LastError(), 2u) << error;  // ERROR_FILE_NOT_FOUND
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(tsp::OpenModule(kModule + ".missing", error).handle, nullptr);
  EXPECT_EQ(tsp::LastError(), 126u) << error;  // ERROR_MOD_NOT_FOUND
}

}  // namespace
