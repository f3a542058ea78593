// What every backend's file, folder and process services promise alike; the
// POSIX and Windows specifics are in Files_posix_test and Files_win32_test.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/System.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Turns a path into the UTF-16 string form that the tsp calls take.
std::u16string U16(const fs::path& path) { return path.u16string(); }

TEST(PlatformFilesTest, FoldersFilesAndNames) {
  tstest::TempDir dir;
  // A non-ASCII folder name checks that the UTF-16 conversion works both ways on every backend.
  const std::u16string folder = U16(dir.path() / u"Grüße");
  std::uint32_t error = 0;
  EXPECT_EQ(tsp::MakeFolder(folder, false, error), tsp::MakeFolderResult::kCreated);
  EXPECT_EQ(tsp::MakeFolder(folder, false, error), tsp::MakeFolderResult::kExists);
  // After kExists, as after kFailed below, the error out-parameter and LastError hold the same
  // number.
  EXPECT_EQ(tsp::LastError(), error);
  EXPECT_EQ(tsp::MakeFolder(U16(dir.path() / "no" / "such"), false, error),
            tsp::MakeFolderResult::kFailed);
  EXPECT_EQ(tsp::LastError(), error);

  std::uint32_t attributes = 0;
  ASSERT_TRUE(tsp::QueryAttributes(folder, attributes));
  EXPECT_EQ(attributes, tsp::kAttrDirectory);
  EXPECT_FALSE(tsp::QueryAttributes(folder + u"/none", attributes));

  const std::u16string file = folder + u"/日本.txt";
  std::FILE* f = tsp::OpenStdio(file, u"wb");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  // Clearing all three write bits is what every backend reports as kAttrReadOnly.
  fs::permissions(fs::path(file),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ASSERT_TRUE(tsp::QueryAttributes(file, attributes));
  EXPECT_EQ(attributes, tsp::kAttrReadOnly);
  EXPECT_TRUE(tsp::SetNormalAttributes(file));
  ASSERT_TRUE(tsp::QueryAttributes(file, attributes));
  EXPECT_EQ(attributes, tsp::kAttrNormal);

  std::vector<std::u16string> names;
  EXPECT_TRUE(tsp::ListFolder(folder, names));
  EXPECT_EQ(names, std::vector<std::u16string>{u"日本.txt"});
  EXPECT_FALSE(tsp::ListFolder(folder + u"/none", names));
  // The failed listing empties names rather than keeping the entry found before.
  EXPECT_TRUE(names.empty());

  std::ifstream in;
  // OpenStream takes the same UTF-16 path that OpenStdio was given to write the file.
  tsp::OpenStream(in, file, std::ios::in | std::ios::binary);
  EXPECT_EQ(in.get(), 'x');
  in.close();

  // A folder is refused by UnlinkFile, and RemoveEmptyFolder refuses while the file is still
  // inside.
  EXPECT_FALSE(tsp::UnlinkFile(folder));
  EXPECT_FALSE(tsp::RemoveEmptyFolder(folder));
  EXPECT_TRUE(tsp::UnlinkFile(file));
  EXPECT_TRUE(tsp::RemoveEmptyFolder(folder));
  EXPECT_FALSE(fs::exists(fs::path(folder)));
  EXPECT_EQ(tsp::OpenStdio(folder, u"rb"), nullptr);
  // OpenStdio returns nullptr both for the removed folder and for an empty path.
  EXPECT_EQ(tsp::OpenStdio(u"", u"rb"), nullptr);
}

TEST(PlatformSystemTest, ExecutableAndWorkingFolder) {
  std::u16string exe;
  ASSERT_TRUE(tsp::ExecutablePath(exe));
  // The stem is compared, so a platform extension such as ".exe" does not matter.
  EXPECT_EQ(fs::path(exe).stem(), TS_TEST_PROGRAM);
  std::u16string cwd;
  ASSERT_TRUE(tsp::WorkingFolder(cwd));
  EXPECT_EQ(fs::path(cwd), fs::current_path());
}

// Each case expects a comparison one UTF-16 unit at a time: lengths must match, and "ß" does not
// expand to "SS".
TEST(PlatformSystemTest, OrdinalIgnoreCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } cases[] = {
      {u"", u"", true},
      {u"Tessaline.EXE", u"tessaline.exe", true},
      {u"straße", u"STRASSE", false},  // no multi-unit mappings
      {u"ÄÖÜ", u"äöü", true},
      {u"Ωμέγα", u"ΩΜΈΓΑ", true},
      {u"ab", u"abc", false},
      {u"a\U0001F600", u"A\U0001F600", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tsp::EqualsOrdinalIgnoreCase(c.a, c.b), c.equal)
        << std::string(fs::path(c.a).u8string().begin(), fs::path(c.a).u8string().end());
  }
}

TEST(PlatformSystemTest, EnvironmentVariablesAreReadOnEveryCall) {
  tstest::ScopedEnv env;
  const char kName[] = "TESSALINE_PLATFORM_TEST_VARIABLE";
  env.Set(kName, "first value");
  EXPECT_EQ(tsp::EnvironmentVariable(kName), "first value");
  env.Set(kName, "second");
  EXPECT_EQ(tsp::EnvironmentVariable(kName), "second");
  env.Set(kName, std::string(5000, 'v').c_str());  // longer than any first guess
  EXPECT_EQ(tsp::EnvironmentVariable(kName), std::string(5000, 'v'));
  // An unset variable gives nullopt, unlike an empty one.
  env.Set(kName, nullptr);
  EXPECT_EQ(tsp::EnvironmentVariable(kName), std::nullopt);
  // Names that no variable can have.
  for (std::string_view name :
       {std::string_view(), std::string_view("A=B"), std::string_view("PATH\0X", 6)}) {
    // An empty name, a name with "=" and a name with an embedded NUL cannot name a variable, so
    // each gives nullopt.
    EXPECT_EQ(tsp::EnvironmentVariable(name), std::nullopt) << name;
  }
}

TEST(PlatformSystemTest, UuidsAreVersion4AndDiffer) {
  std::uint8_t a[16], b[16];
  ASSERT_TRUE(tsp::NewUuid(a));
  ASSERT_TRUE(tsp::NewUuid(b));
  // Byte 7's high four bits must be the version number 4, and byte 8's top two bits must be the
  // variant bits, binary 10.
  EXPECT_EQ(a[7] >> 4, 4);
  EXPECT_EQ(a[8] >> 6, 2);
  // Two calls in a row must give different bytes.
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
}

}  // namespace
