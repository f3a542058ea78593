// The POSIX backend's file, folder, process and language services.
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/System.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Converts a path to the UTF-16 string that the tsp calls take, so that every call below is given
// its path in the same form that production callers use.
std::u16string U16(const fs::path& path) { return path.u16string(); }

// Sets environment variables for one test and puts the old values back.
class Env {
 public:
  // Puts back every variable that Set touched: a name that had a value gets that value again, and
  // a name that was absent is unset again.
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Only the first Set of a name records its old value, so later Sets of the same name in one test
  // still restore the value from before the test. Passing nullptr unsets the variable instead of
  // setting it.
  void Set(const std::string& name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  // Holds each name's value from before its first Set; nullopt means that the variable did not
  // exist then.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PlatformFilesTest, Attributes) {
  tstest::TempDir dir;
  tstest::WriteFile(dir.path() / "f", "x");
  fs::create_symlink(dir.path() / "f", dir.path() / "lf");
  fs::create_symlink(dir.path() / "none", dir.path() / "dangling");
  // Mode 0444 clears every write bit, which is what makes the plain file report kAttrReadOnly
  // below.
  chmod((dir.path() / "f").c_str(), 0444);
  std::uint32_t a = 0;
  ASSERT_TRUE(tsp::QueryAttributes(U16(dir.path()), a));
  EXPECT_EQ(a, tsp::kAttrDirectory);
  ASSERT_TRUE(tsp::QueryAttributes(U16(dir.path() / "f"), a));
  EXPECT_EQ(a, tsp::kAttrReadOnly);
  ASSERT_TRUE(tsp::QueryAttributes(U16(dir.path() / "lf"), a));
  // The attributes of a link come from its target (read-only, from the chmod above), with
  // kAttrLink added. That is also why the dangling link on the next line cannot be queried at all.
  EXPECT_EQ(a, tsp::kAttrReadOnly | tsp::kAttrLink);
  EXPECT_FALSE(tsp::QueryAttributes(U16(dir.path() / "dangling"), a));
  EXPECT_FALSE(tsp::QueryAttributes(u"", a));
  // Gives the file its write permission back, so the next query reports kAttrNormal in place of
  // kAttrReadOnly.
  EXPECT_TRUE(tsp::SetNormalAttributes(U16(dir.path() / "f")));
  ASSERT_TRUE(tsp::QueryAttributes(U16(dir.path() / "f"), a));
  EXPECT_EQ(a, tsp::kAttrNormal);
  // The link goes, its target stays.
  EXPECT_TRUE(tsp::UnlinkFile(U16(dir.path() / "lf")));
  EXPECT_TRUE(fs::exists(dir.path() / "f"));
  // UnlinkFile removes files and links only; a folder is refused.
  EXPECT_FALSE(tsp::UnlinkFile(U16(dir.path())));
}

TEST(PlatformFilesTest, FoldersAndPrivacy) {
  tstest::TempDir dir;
  std::uint32_t error = 0;
  std::u16string mine = U16(dir.path() / "mine");
  // The second argument asks for a private folder; IsPrivateFolder then confirms what MakeFolder
  // created.
  EXPECT_EQ(tsp::MakeFolder(mine, true, error), tsp::MakeFolderResult::kCreated);
  EXPECT_TRUE(tsp::IsPrivateFolder(mine));
  // Making a folder that already exists reports kExists, not kFailed.
  EXPECT_EQ(tsp::MakeFolder(mine, true, error), tsp::MakeFolderResult::kExists);
  // Intermediate folders are not created: the missing "a" makes the call fail, and the cause goes
  // into error.
  EXPECT_EQ(tsp::MakeFolder(U16(dir.path() / "a" / "b"), false, error),
            tsp::MakeFolderResult::kFailed);
  EXPECT_EQ(error, 2u);  // ENOENT
  fs::create_directory(dir.path() / "open");
  // fs::perms::all opens the folder to group and others, so it no longer counts as private.
  fs::permissions(dir.path() / "open", fs::perms::all);
  EXPECT_FALSE(tsp::IsPrivateFolder(U16(dir.path() / "open")));
  fs::create_directory_symlink(dir.path() / "mine", dir.path() / "link");
  // A link that points to the private folder is not counted as private itself, even though its
  // target is.
  EXPECT_FALSE(tsp::IsPrivateFolder(U16(dir.path() / "link")));

  // A name with non-ASCII letters must come back from ListFolder unchanged in its UTF-16 form.
  tstest::WriteFile(dir.path() / "mine" / "Ünï", "");
  std::vector<std::u16string> names;
  EXPECT_TRUE(tsp::ListFolder(mine, names));
  EXPECT_EQ(names, std::vector<std::u16string>{u"Ünï"});
  EXPECT_FALSE(tsp::ListFolder(U16(dir.path() / "none"), names));
  // A failed listing leaves names empty rather than keeping the entry from the earlier call.
  EXPECT_TRUE(names.empty());
  // RemoveEmptyFolder refuses while the file is still inside; after the file is removed, it
  // succeeds.
  EXPECT_FALSE(tsp::RemoveEmptyFolder(mine));
  fs::remove(dir.path() / "mine" / "Ünï");
  EXPECT_TRUE(tsp::RemoveEmptyFolder(mine));
}

// A failure keeps the system's error number of its cause as the thread's
// last error; cases in an order where each expects another number than the
// one before, so that a number left over from the case before shows.
TEST(PlatformFilesTest, FailuresKeepTheSystemsCause) {
  tstest::TempDir dir;
  tstest::WriteFile(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "full");
  tstest::WriteFile(dir.path() / "full" / "f", "x");
  fs::create_symlink(dir.path() / "none", dir.path() / "dangling");
  std::uint32_t attributes = 0;
  std::uint32_t error = 0;
  std::vector<std::u16string> names;
  // Each case pairs a call that must fail with the errno that LastError must report afterwards.
  struct Case {
    const char* what;
    std::function<bool()> fails;
    int error;
  };
  const Case cases[] = {
      {"attributes of a dangling link",
       [&] { return !tsp::QueryAttributes(U16(dir.path() / "dangling"), attributes); }, ENOENT},
      {"unlink a folder", [&] { return !tsp::UnlinkFile(U16(dir.path() / "full")); }, EISDIR},
      {"an empty path", [&] { return !tsp::UnlinkFile(u""); }, ENOENT},
      {"remove a folder that is not empty",
       [&] { return !tsp::RemoveEmptyFolder(U16(dir.path() / "full")); }, ENOTEMPTY},
      {"make a folder in a missing one",
       [&] {
         // MakeFolder reports its cause twice, through the error out-parameter and through
         // LastError; this case checks both.
         return tsp::MakeFolder(U16(dir.path() / "no" / "such"), false, error) ==
                    tsp::MakeFolderResult::kFailed &&
                error == ENOENT;
       },
       ENOENT},
      {"make a folder that exists",
       [&] {
         // An existing folder is reported as kExists, yet error and LastError still carry EEXIST.
         return tsp::MakeFolder(U16(dir.path() / "full"), false, error) ==
                    tsp::MakeFolderResult::kExists &&
                error == EEXIST;
       },
       EEXIST},
      {"list a file", [&] { return !tsp::ListFolder(U16(dir.path() / "file"), names); }, ENOTDIR},
      {"fopen a missing file",
       [&] { return tsp::OpenStdio(U16(dir.path() / "missing"), u"rb") == nullptr; }, ENOENT},
      {"write stream on a folder",
       [&] {
         std::ofstream out;
         tsp::OpenStream(out, U16(dir.path() / "full"), std::ios::out);
         // Opening a write stream on a folder leaves the stream closed with its fail state set,
         // and LastError reports EISDIR.
         return !out.is_open() && !out;
       },
       EISDIR},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.fails()) << c.what;
    // ErrorText of the number is added to the failure message, so a wrong number shows its
    // meaning.
    EXPECT_EQ(tsp::LastError(), static_cast<std::uint32_t>(c.error))
        << c.what << ": " << tsp::ErrorText(tsp::LastError());
  }
  // A success leaves the last error as it was.
  EXPECT_TRUE(tsp::UnlinkFile(U16(dir.path() / "file")));
  // EISDIR is left over from the last case, the stream on a folder; the successful unlink did not
  // clear it.
  EXPECT_EQ(tsp::LastError(), static_cast<std::uint32_t>(EISDIR));
  // A known number gives the same text as std::strerror. An unknown number, such as 987654, still
  // gives some text.
  EXPECT_EQ(tsp::ErrorText(ENOENT), std::strerror(ENOENT));
  EXPECT_FALSE(tsp::ErrorText(987654).empty());
}

TEST(PlatformFilesTest, ShellFolders) {
  tstest::TempDir dir;
  Env env;
  std::string home = dir.path().string();
  // HOME points into the temporary folder and the XDG variables are unset, so each folder below is
  // derived from HOME alone.
  env.Set("HOME", home.c_str());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR",
                           "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    env.Set(name, nullptr);
  }
  auto folder = [](tsp::ShellFolder kind) {
    std::u16string path;
    EXPECT_TRUE(tsp::ShellFolderPath(kind, path));
    return fs::path(path);
  };
  EXPECT_EQ(folder(tsp::ShellFolder::kDocuments), dir.path() / "Documents");
  EXPECT_EQ(folder(tsp::ShellFolder::kDesktop), dir.path() / "Desktop");
  EXPECT_EQ(folder(tsp::ShellFolder::kAppData), dir.path() / ".local/share");
  // With XDG_DATA_DIRS unset, the common application data folder is /usr/local/share, not a folder
  // under HOME.
  EXPECT_EQ(folder(tsp::ShellFolder::kCommonAppData), "/usr/local/share");

  fs::create_directories(dir.path() / ".config");
  // The file lies in $HOME/.config because XDG_CONFIG_HOME is unset. A "$HOME" value is expanded,
  // an absolute value is taken as it is, and the comment line is skipped.
  tstest::WriteFile(dir.path() / ".config" / "user-dirs.dirs",
                    "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                    "XDG_DESKTOP_DIR=\"/abs/Schreibtisch\"\n");
  EXPECT_EQ(folder(tsp::ShellFolder::kDocuments), dir.path() / "Dokumente");
  EXPECT_EQ(folder(tsp::ShellFolder::kDesktop), "/abs/Schreibtisch");
  // The environment variables win over user-dirs.dirs, as the next three checks show.
  env.Set("XDG_DOCUMENTS_DIR", "/env/docs");
  env.Set("XDG_DATA_HOME", "/env/data");
  env.Set("XDG_DATA_DIRS", "relative:/share/one:/share/two");
  EXPECT_EQ(folder(tsp::ShellFolder::kDocuments), "/env/docs");
  EXPECT_EQ(folder(tsp::ShellFolder::kAppData), "/env/data");
  // The relative first entry of XDG_DATA_DIRS is skipped; the first absolute entry, /share/one, is
  // used.
  EXPECT_EQ(folder(tsp::ShellFolder::kCommonAppData), "/share/one");

  // Trailing separators are dropped: fs::path would not compare "home//" as equal to "home", so
  // TempFolder must strip them.
  env.Set("TMPDIR", (home + "//").c_str());
  std::u16string tmp;
  EXPECT_TRUE(tsp::TempFolder(tmp));
  EXPECT_EQ(fs::path(tmp), dir.path());
  env.Set("TMPDIR", "relative");
  EXPECT_TRUE(tsp::TempFolder(tmp));
  // A relative TMPDIR is rejected and the result falls back to /tmp.
  EXPECT_EQ(tmp, u"/tmp");
}

TEST(PlatformSystemTest, ProcessIdentity) {
  EXPECT_EQ(tsp::ProcessId(), static_cast<std::uint32_t>(getpid()));
  std::u16string exe;
  ASSERT_TRUE(tsp::ExecutablePath(exe));
  // On POSIX the executable's whole file name has no extension, so it must equal TS_TEST_PROGRAM
  // exactly.
  EXPECT_EQ(fs::path(exe).filename(), TS_TEST_PROGRAM);
}

// POSIX hands the environment's bytes over as they are; an empty value is
// set (Windows' C run-time cannot set one: it removes the variable).
TEST(PlatformSystemTest, EnvironmentValuesAreTheBytesAsTheyAre) {
  Env env;
  // The variable exists with an empty value, so the result is "" and not nullopt.
  env.Set("TESSALINE_POSIX_TEST_VARIABLE", "");
  EXPECT_EQ(tsp::EnvironmentVariable("TESSALINE_POSIX_TEST_VARIABLE"), "");
  env.Set("TESSALINE_POSIX_TEST_VARIABLE", "J\xC3\xBCrgen \xE6\x9D\x8E");
  EXPECT_EQ(tsp::EnvironmentVariable("TESSALINE_POSIX_TEST_VARIABLE"),
            "J\xC3\xBCrgen \xE6\x9D\x8E");
}

TEST(PlatformSystemTest, UserLanguage) {
  Env env;
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
    // sub is the subLanguage expected for the case: 1 for en_US, 2 for en_GB, 0 for a bare "en".
    int sub;
  } cases[] = {
      {"de_DE.UTF-8", "fr_FR", "es_ES", "de", 1},
      {"", "fr_FR", "es_ES", "fr", 1},
      {nullptr, nullptr, "en_US.UTF-8", "en", 1},
      {nullptr, nullptr, "en_GB", "en", 2},
      {nullptr, nullptr, "en", "en", 0},
      {nullptr, nullptr, "zh_TW.Big5", "zh", 1},
      {nullptr, nullptr, "zh_CN.UTF-8", "zh", 2},
      {nullptr, nullptr, "ko_KR.UTF-8", "ko", 1},
      {nullptr, nullptr, "ja_JP.eucJP@cjk", "ja", 1},
      {nullptr, nullptr, "C.UTF-8", "", 0},
      {nullptr, nullptr, "POSIX", "", 0},
      {nullptr, nullptr, nullptr, "", 0},
      {nullptr, nullptr, "../../etc", "", 0},
  };
  // LC_ALL wins over LC_MESSAGES, and LC_MESSAGES over LANG, but an empty LC_ALL counts as unset
  // (the second case). Each pass sets all three variables, with nullptr unsetting one. The codeset
  // and "@" modifier are ignored; "C", "POSIX", no value and a path-like value give an empty
  // language with subLanguage 0.
  for (const Case& c : cases) {
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    tsp::UserLanguage got = tsp::GetUserLanguage();
    // Failure messages name the LANG of the case, or "-" when it is unset.
    EXPECT_EQ(got.language, c.language) << (c.lang ? c.lang : "-");
    EXPECT_EQ(got.subLanguage, c.sub) << (c.lang ? c.lang : "-");
  }
}

}  // namespace
