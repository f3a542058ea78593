// What the path and file object (UFileSpecCore) does on POSIX: paths rooted at "/", permissions and
// links, the XDG and ICC folders, and the temporary folder's end at exit and
// on signals (watched in forked children).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "utils/UFileSpecCore.h"

namespace {

namespace fs = std::filesystem;
using tsu::UFileSpecCore;

TEST(FilePathsPosixTest, LongPathsGoAsTheyAre) {
  UFileSpecCore file("/" + std::string(300, 'b'));
  EXPECT_EQ(file.system_path(), u"/" + std::u16string(300, u'b'));
}

TEST(FilePathsPosixTest, RemoveDeletesReadOnlyTreesButNotLinkTargets) {
  tstest::TempDir dir;
  fs::create_directories(dir.path() / "tree" / "inner");
  fs::create_directories(dir.path() / "outside");
  tstest::WriteFile(dir.path() / "tree" / "ro.txt", "r");
  tstest::WriteFile(dir.path() / "tree" / "inner" / "ro2.txt", "r");
  tstest::WriteFile(dir.path() / "outside" / "keep.txt", "k");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "link");
  chmod((dir.path() / "tree" / "ro.txt").c_str(), 0444);
  chmod((dir.path() / "tree" / "inner" / "ro2.txt").c_str(), 0444);
  chmod((dir.path() / "tree" / "inner").c_str(), 0555);

  UFileSpecCore tree((dir.path() / "tree").string());
  EXPECT_TRUE(tree.remove());
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
  // A link to a folder goes by itself.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "link2");
  EXPECT_TRUE(UFileSpecCore((dir.path() / "link2").string()).remove());
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
  EXPECT_FALSE(UFileSpecCore((dir.path() / "gone").string()).remove());
}

TEST(FilePathsPosixTest, KnownFolders) {
  UFileSpecCore folder;
  tstest::TempDir dir;
  setenv("TESSALINE_COLOR_DIR", dir.path().c_str(), 1);
  EXPECT_TRUE(folder.set_special(UFileSpecCore::kColourProfiles));
  EXPECT_EQ(folder.path(), dir.path().string());
  unsetenv("TESSALINE_COLOR_DIR");
  EXPECT_TRUE(folder.set_special(UFileSpecCore::kColourProfiles));
  EXPECT_EQ(folder.path(), "/usr/share/color/icc");

  EXPECT_TRUE(folder.set_special(UFileSpecCore::kWorkingDirectory));
  EXPECT_EQ(fs::path(folder.path().str()), fs::current_path());
}

// The temporary folder, in a child process so that its end can be watched.
class TemporaryFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Forked children start without a temporary folder, as the parent has none.
    GTEST_FLAG_SET(death_test_style, "fast");
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }
  bool Empty() const { return fs::is_empty(dir_.path()); }
  tstest::TempDir dir_;
};

// Makes the temporary folder and checks its place and form; exits 3 if wrong.
void UseTemporaryFolder(const fs::path& tmp) {
  UFileSpecCore file;
  bool ok = file.set_special(UFileSpecCore::kTemporary) &&
            file.path() == (tmp / ("ts" + std::to_string(getpid()))).string() &&
            file.is_directory() &&
            (fs::status(file.path().str()).permissions() & fs::perms::all) == fs::perms::owner_all;
  // A second use finds the same folder.
  UFileSpecCore again(UFileSpecCore::kTemporary);
  ok = ok && again == file;
  tstest::WriteFile(fs::path(file.path().str()) / "work.txt", "w");
  tsu::CleanupRegistry::Add([tmp] { tstest::WriteFile(tmp / "order", "after"); });
  if (!ok) std::_Exit(3);
}

TEST_F(TemporaryFolderTest, RemovedAtExit) {
  fs::path tmp = dir_.path();
  EXPECT_EXIT(
      {
        UseTemporaryFolder(tmp);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The folder went first (registration order), then the later cleanup ran.
  EXPECT_EQ(tstest::ReadFile(tmp / "order"), "after");
  fs::remove(tmp / "order");
  EXPECT_TRUE(Empty());
}

TEST_F(TemporaryFolderTest, RemovedOnTermination) {
  fs::path tmp = dir_.path();
  for (int signal : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          UseTemporaryFolder(tmp);
          std::raise(signal);
          std::_Exit(4);
        },
        testing::KilledBySignal(signal), "");
    fs::remove(tmp / "order");
    EXPECT_TRUE(Empty()) << signal;
  }
}

TEST_F(TemporaryFolderTest, LeftoversOfAnEarlierProcessAreReplaced) {
  fs::path tmp = dir_.path();
  EXPECT_EXIT(
      {
        fs::path stale = tmp / ("ts" + std::to_string(getpid()));
        fs::create_directories(stale / "old");
        fs::permissions(stale, fs::perms::all);
        UseTemporaryFolder(tmp);
        if (fs::exists(stale / "old")) std::_Exit(5);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
