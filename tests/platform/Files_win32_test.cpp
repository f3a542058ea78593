// What the Windows backend finds and makes: shell, colour and temporary
// folders, the private folder's protection, long paths, the user's language,
// the environment.
// Run under Wine, or on Windows.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/System.h"
#include "support/TestSupport.h"
#include "utils/DeskPipe.h"
#include "utils/UFileSpecCore.h"
#include "utils/ustring_load.h"

namespace {

namespace fs = std::filesystem;
using tsu::UFileSpecCore;

std::u16string U16(const fs::path& path) { return path.u16string(); }

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(c));
  return text;
}

// A drive path ("C:\...") without a trailing separator.
void ExpectDrivePath(const std::u16string& path, const char* what) {
  ASSERT_GE(path.size(), 3u) << what;
  EXPECT_EQ(path.substr(1, 2), u":\\") << what;
  EXPECT_NE(path.back(), u'\\') << what;
}

TEST(PlatformWin32Test, ShellFoldersAreTheUsersFolders) {
  struct Case {
    tsp::ShellFolder kind;
    const char* what;
  } cases[] = {{tsp::ShellFolder::kDocuments, "documents"},
               {tsp::ShellFolder::kAppData, "roaming app data"},
               {tsp::ShellFolder::kCommonAppData, "common app data"},
               {tsp::ShellFolder::kDesktop, "desktop"}};
  std::u16string documents;
  for (const Case& c : cases) {
    std::u16string path;
    ASSERT_TRUE(tsp::ShellFolderPath(c.kind, path)) << c.what;
    ExpectDrivePath(path, c.what);
    EXPECT_TRUE(fs::is_directory(fs::path(path))) << c.what;
    if (c.kind == tsp::ShellFolder::kDocuments) documents = path;
  }
  // The user's folders are the profile's; the documents folder is below it.
  const char* profile = std::getenv("USERPROFILE");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(Lower(U16(fs::path(documents).parent_path())), Lower(U16(fs::path(profile))));

  // The special folders of UFileSpecCore use them, in their own form.
  UFileSpecCore docs(UFileSpecCore::kDocuments);
  EXPECT_EQ(docs.system_path(), documents);
  EXPECT_TRUE(docs.is_directory());
}

TEST(PlatformWin32Test, ColourFolderIsTheSystemsUnlessOverridden) {
  tstest::ScopedEnv env;
  env.Set("TESSALINE_COLOR_DIR", nullptr);
  std::u16string path;
  ASSERT_TRUE(tsp::ColourFolder(path));
  ExpectDrivePath(path, "colour");
  EXPECT_TRUE(Lower(path).ends_with(u"\\system32\\spool\\drivers\\color")) << fs::path(path);

  tstest::TempDir dir;
  const std::string override = dir.path().string();
  env.Set("TESSALINE_COLOR_DIR", override.c_str());
  ASSERT_TRUE(tsp::ColourFolder(path));
  EXPECT_EQ(fs::path(path), dir.path());
  UFileSpecCore colour(UFileSpecCore::kColourProfiles);
  EXPECT_EQ(fs::path(colour.system_path()), dir.path());
}

TEST(PlatformWin32Test, TempFolderAndThePrivateFolder) {
  std::u16string temp;
  ASSERT_TRUE(tsp::TempFolder(temp));
  ExpectDrivePath(temp, "temp");
  EXPECT_EQ(fs::path(temp + u"\\"), fs::temp_directory_path());

  tstest::TempDir dir;
  std::uint32_t error = 0;
  const std::u16string mine = U16(dir.path() / "mine");
  ASSERT_EQ(tsp::MakeFolder(mine, true, error), tsp::MakeFolderResult::kCreated);
  EXPECT_TRUE(tsp::IsPrivateFolder(mine));
  // A file is no private folder; a missing one cannot be asked about.
  tstest::WriteFile(dir.path() / "file", "x");
  EXPECT_FALSE(tsp::IsPrivateFolder(U16(dir.path() / "file")));
  EXPECT_FALSE(tsp::IsPrivateFolder(U16(dir.path() / "none")));
  EXPECT_EQ(tsp::LastError(), 2u);  // ERROR_FILE_NOT_FOUND

  // The process's temporary folder is such a folder, named after the process.
  UFileSpecCore temporary(UFileSpecCore::kTemporary);
  ASSERT_TRUE(temporary.is_directory());
  EXPECT_EQ(fs::path(temporary.system_path()),
            fs::path(temp) / ("ts" + std::to_string(tsp::ProcessId())));
  EXPECT_TRUE(tsp::IsPrivateFolder(temporary.system_path()));
}

// The temporary folder goes at exit and when the process is asked to stop
// (the C run-time's SIGINT and SIGTERM); each case in a child process that
// finds the system's temporary folder in TMP.
TEST(PlatformWin32Test, TemporaryFolderGoesAtExitAndOnStopSignals) {
  struct Case {
    int signal;  // 0: a normal exit
    int status;
  } cases[] = {{0, 0}, {SIGINT, 3}, {SIGTERM, 3}};
  for (const Case& c : cases) {
    tstest::TempDir tmp;
    tstest::ScopedEnv env;
    const std::string folder = tmp.path().string();
    env.Set("TMP", folder.c_str());
    env.Set("TEMP", folder.c_str());
    EXPECT_EXIT(
        {
          UFileSpecCore temporary(UFileSpecCore::kTemporary);
          if (!temporary.is_directory()) std::_Exit(5);
          tstest::WriteFile(fs::path(temporary.system_path()) / "work.txt", "w");
          if (c.signal != 0) std::raise(c.signal);
          std::exit(0);
        },
        testing::ExitedWithCode(c.status), "")
        << c.signal;
    // The child runs this test from its start, so its own TempDir is left
    // there too; the process's folder "ts<id>" must be gone.
    std::string left;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 2 && name.starts_with("ts") &&
          name.find_first_not_of("0123456789", 2) == std::string::npos) {
        left += name + " ";
      }
    }
    EXPECT_EQ(left, "") << c.signal;
  }
}

TEST(PlatformWin32Test, LongPathsTakeThePrefix) {
  tstest::TempDir dir;
  // Folders of 60 characters until the path is well beyond 260.
  UFileSpecCore folder(dir.path().string());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(folder.resolve(std::string(60, static_cast<char>('a' + i))));
    ASSERT_TRUE(folder.mkdir()) << i;
  }
  ASSERT_GT(folder.system_path().size(), 300u);
  EXPECT_EQ(folder.system_path().substr(0, 4), u"\\\\?\\");
  EXPECT_EQ(folder.system_path().find(u'/'), std::u16string::npos);
  UFileSpecCore file;
  ASSERT_TRUE(file.set_path("report.txt", folder));
  std::ofstream out;
  file.open_output(out, std::ios::binary);
  ASSERT_TRUE(out.is_open());
  out << "deep";
  out.close();
  EXPECT_TRUE(file.is_file());
  ASSERT_EQ(folder.list().size(), 1u);
  EXPECT_EQ(folder.list()[0].file_name(), "report.txt");
  // The backend takes a prefixed path with "/" in it, which the system does not.
  std::vector<std::u16string> names;
  const std::u16string mixed = u"\\\\?\\" + U16(dir.path()) + u"/" + U16(std::string(60, 'a'));
  EXPECT_TRUE(tsp::ListFolder(mixed, names));
  EXPECT_EQ(names, std::vector<std::u16string>{U16(std::string(60, 'b'))});

  UFileSpecCore top;
  ASSERT_TRUE(top.set_path(std::string(60, 'a'), UFileSpecCore(dir.path().string())));
  EXPECT_TRUE(top.remove());
  EXPECT_FALSE(fs::exists(dir.path() / std::string(60, 'a')));
}

// The user's language as Wine takes it from the process's locale (LC_ALL);
// the Windows test lane runs this test once per locale, one process each.
TEST(PlatformWin32Test, UserLanguageFollowsTheUsersLocale) {
  struct Case {
    const char* locale;
    const char* language;
    int subLanguage;
    const char* code;  // the interface language the string tables use
  } cases[] = {
      {"de_DE.UTF-8", "de", 1, "de"},    {"en_GB.UTF-8", "en", 2, "en"},
      {"en_US.UTF-8", "en", 1, "en_US"}, {"zh_CN.UTF-8", "zh", 2, "zh_CN"},
      {"ko_KR.UTF-8", "ko", 1, "en"},
  };
  const char* locale = std::getenv("LC_ALL");
  for (const Case& c : cases) {
    if (!locale || std::string(locale) != c.locale) continue;
    tsp::UserLanguage user = tsp::GetUserLanguage();
    EXPECT_EQ(user.language, c.language) << locale;
    EXPECT_EQ(user.subLanguage, c.subLanguage) << locale;
    EXPECT_EQ(tsu::CurrentLanguageCode(), c.code) << locale;
    return;
  }
  GTEST_SKIP() << "LC_ALL names none of the locale cases";
}

// A value outside the ANSI code page (a user name in another script) comes
// whole from the wide environment, and so does the desk pipe's name.
TEST(PlatformWin32Test, EnvironmentValuesOutsideTheCodePageComeWhole) {
  struct Restore {
    const wchar_t* old = _wgetenv(L"USERNAME");
    std::wstring username = old ? old : L"";
    ~Restore() {
      _wputenv_s(L"USERNAME", username.c_str());  // "" removes it
      _wputenv_s(L"TESSALINE_WIN32_TEST_VARIABLE", L"");
    }
  } restore;
  const wchar_t kValue[] = L"J\u00fcrgen \u674e \U0001F600";
  const std::string kUtf8 = "J\xC3\xBCrgen \xE6\x9D\x8E \xF0\x9F\x98\x80";
  ASSERT_EQ(_wputenv_s(L"TESSALINE_WIN32_TEST_VARIABLE", kValue), 0);
  EXPECT_EQ(tsp::EnvironmentVariable("TESSALINE_WIN32_TEST_VARIABLE"), kUtf8);
  // Windows looks names up without regard to case.
  EXPECT_EQ(tsp::EnvironmentVariable("tessaline_win32_test_variable"), kUtf8);
  ASSERT_EQ(_wputenv_s(L"USERNAME", kValue), 0);
  EXPECT_EQ(tsu::DeskPipeName(), "\\\\.\\pipe\\tessaline_corvane_ipc." + kUtf8);
}

}  // namespace
