// The path and file object (UFileSpecCore): path rules, parents and file
// names, the long-path form, and files and folders on every system.
#include "utils/UFileSpecCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tsu::UFileSpecCore;

// set_path resolves relative text against a base and drops trailing separators except at a root.
// It refuses "?", text that climbs above the root, and relative text without a usable base.
TEST(FilePathsTest, SetPathRules) {
  struct Case {
    const char* text;
    const char* base;      // null: no base
    const char* expected;  // "" when set_path answers false
  } cases[] = {
      {"C:/data/", nullptr, "C:/data"},
      {"C:/", nullptr, "C:/"},
      {"C:\\", nullptr, "C:\\"},
      {"C://", nullptr, "C:/"},
      {"c:\\dir\\file.txt", nullptr, "c:\\dir\\file.txt"},
      {"//server/share/", nullptr, "//server/share"},
      {"\\\\server\\share", nullptr, "\\\\server\\share"},
      {"C:", nullptr, ""},
      {"C:/x?y", nullptr, ""},
      {"relative", nullptr, ""},
      {"", nullptr, ""},
      {"a/../b", "C:/x/y", "C:/x/y/b"},
      {"a/../b", "C:/", "C:/b"},
      {"../b", "C:/", ""},
      {"../../b", "C:/x", ""},
      {"./a//b/", "C:/x", "C:/x/a/b"},
      {"a\\b", "C:/x", "C:/x/a\\b"},
      {"a?b", "C:/x", ""},
      {"C:/abs", "C:/x", "C:/abs"},
      {"", "C:/x", "C:/x"},
      {"x", "C:/", "C:/x"},
      {"x", "", ""},
  };
  // A path starting with a single "/" is absolute where the system has such
  // paths (POSIX), with "/" as root; elsewhere it is relative.
  const Case slashRooted[] = {
      {"/", nullptr, "/"},  {"//", nullptr, ""},  // two separators: the network form, too short
      {"/\\", nullptr, ""}, {"/a/", nullptr, "/a"}, {"x/y", "/", "/x/y"},
      {"..", "/a", "/"},    {"..", "/", ""},
  };
  auto check = [](const Case& c, const char* expected) {
    UFileSpecCore base(c.base ? c.base : "");
    UFileSpecCore file;
    // An empty expected path stands for a false answer, so one column checks both the answer and
    // the path. is_set must match the answer.
    bool ok = c.base ? file.set_path(c.text, base) : file.set_path(c.text);
    EXPECT_EQ(ok, expected[0] != 0) << c.text << " on " << (c.base ? c.base : "-");
    EXPECT_EQ(file.path(), expected) << c.text << " on " << (c.base ? c.base : "-");
    EXPECT_EQ(file.is_set(), ok) << c.text;
  };
  // For example, "a/../b" on "C:/x/y" drops "a" with its ".." to give "C:/x/y/b", while "../b" on
  // "C:/" would climb above the root and fails.
  for (const Case& c : cases) check(c, c.expected);
  // Where a single "/" starts no absolute path, every slash-rooted case must fail, whatever its
  // column says.
  for (const Case& c : slashRooted) check(c, tsp::AcceptsSlashRoot() ? c.expected : "");
}

// file_name(false) cuts only the last extension ("report.v2.pdf" gives "report.v2"), and a name
// that starts with a dot has an empty stem. Roots have no name and no parent.
TEST(FilePathsTest, ParentAndFileName) {
  struct Case {
    const char* path;
    const char* parent;  // "" when parent answers false
    const char* name;
    const char* stem;
  } cases[] = {
      {"C:/a/b", "C:/a", "b", "b"},
      {"C:/a", "C:/", "a", "a"},
      {"C:/", "", "", ""},
      {"C:\\d\\report.v2.pdf", "C:\\d", "report.v2.pdf", "report.v2"},
      {"C:/d/README", "C:/d", "README", "README"},
      {"C:/d/.hidden", "C:/d", ".hidden", ""},
      {"//srv/share", "//srv", "share", "share"},
      {"/ab", "/", "ab", "ab"},
      {"/a/b.c", "/a", "b.c", "b"},
      {"/", "", "", ""},
  };
  for (const Case& c : cases) {
    UFileSpecCore file(c.path);
    // Where a single "/" starts no absolute path, such a path is not set.
    if (c.path[1] != ':' && c.path[1] != '/' && !tsp::AcceptsSlashRoot()) {
      EXPECT_FALSE(file.is_set()) << c.path;
      continue;
    }
    ASSERT_TRUE(file.is_set()) << c.path;
    EXPECT_EQ(file.file_name(), c.name) << c.path;
    EXPECT_EQ(file.file_name(false), c.stem) << c.path;
    bool ok = file.parent();
    EXPECT_EQ(ok, c.parent[0] != 0) << c.path;
    if (ok) {
      EXPECT_EQ(file.path(), c.parent) << c.path;
    }
  }
}

// The parent of a server is its bare two separators, which is not set and has neither a parent nor
// a name.
TEST(FilePathsTest, ParentOfAServerStopsAtItsTwoSeparators) {
  for (const char* server : {"//srv", "\\\\srv"}) {
    UFileSpecCore file(server);
    ASSERT_TRUE(file.parent()) << server;
    EXPECT_EQ(file.path().size(), 2u) << server;
    EXPECT_FALSE(file.is_set()) << server;
    EXPECT_FALSE(file.parent()) << server;
    EXPECT_EQ(file.file_name(), "") << server;
  }
}

// Up to 248 characters stay as they are (3 + 245), while 249 (5 + 244) take the "\\?\" prefix with
// every separator turned into a backslash.
TEST(FilePathsTest, LongPathForm) {
  std::u16string short248 = u"C:/" + std::u16string(245, u'a');
  EXPECT_EQ(UFileSpecCore::long_path_form(short248), short248);
  std::u16string long249 = u"C:/x/" + std::u16string(244, u'a');
  EXPECT_EQ(UFileSpecCore::long_path_form(long249), u"\\\\?\\C:\\x\\" + std::u16string(244, u'a'));
  // What the system is given: the long form where it needs one (Windows),
  // the path as it is elsewhere.
  UFileSpecCore file("C:/x/" + std::string(300, 'b'));
  EXPECT_EQ(file.system_path(), tsp::UsesLongPathPrefix()
                                    ? u"\\\\?\\C:\\x\\" + std::u16string(300, u'b')
                                    : u"C:/x/" + std::u16string(300, u'b'));
}

TEST(FilePathsTest, InvalidUtf8NamesNothing) {
  tstest::TempDir dir;
  // Cut short at the bad byte, this path would name the temporary folder.
  UFileSpecCore file(dir.path().string() + "/\xFF");
  // The invalid byte gives an empty system path, so exists and remove both answer false and the
  // folder survives.
  EXPECT_EQ(file.system_path(), u"");
  EXPECT_FALSE(file.exists());
  EXPECT_FALSE(file.remove());
  EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(FilePathsTest, FilesAndFolders) {
  tstest::TempDir dir;
  UFileSpecCore root(dir.path().string());
  UFileSpecCore sub;
  // The folder name holds a space and ends in a separator, and the file below holds non-ASCII
  // UTF-8, to show both survive the system path.
  ASSERT_TRUE(sub.set_path("Sub folder/", root));
  EXPECT_FALSE(sub.exists());

  // stderr is captured to show that mkdir on an existing folder succeeds without logging.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(sub.mkdir());
  EXPECT_TRUE(sub.mkdir());  // already there
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(sub.exists());
  EXPECT_TRUE(sub.is_directory());
  EXPECT_FALSE(sub.is_file());

  UFileSpecCore file;
  ASSERT_TRUE(file.set_path("Sub folder/Grüße.txt", root));
  std::ofstream out;
  // open_output opens the stream it is given, so success is checked through is_open.
  file.open_output(out, std::ios::binary);
  ASSERT_TRUE(out.is_open());
  out << "hello";
  out.close();
  EXPECT_TRUE(file.is_file());
  std::ifstream in;
  file.open_input(in);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "hello");
  std::FILE* f = file.open_stdio("rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'h');
  std::fclose(f);
  EXPECT_EQ(UFileSpecCore("/no/such/file").open_stdio("rb"), nullptr);

  // A file is no folder: mkdir over it fails and says so.
  testing::internal::CaptureStderr();
  // Both failures land in the same capture. The orphan fails because its parent "missing" does not
  // exist.
  EXPECT_FALSE(file.mkdir());
  UFileSpecCore orphan;
  ASSERT_TRUE(orphan.set_path("missing/child", root));
  EXPECT_FALSE(orphan.mkdir());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[WARN]"), std::string::npos) << log;
  EXPECT_NE(log.find("UFileSpecCore::mkdir"), std::string::npos) << log;
#if defined(_WIN32)
  EXPECT_NE(log.find("error 3"), std::string::npos) << log;  // ERROR_PATH_NOT_FOUND
#else
  EXPECT_NE(log.find("error 2"), std::string::npos) << log;  // ENOENT for the orphan
#endif

  tstest::WriteFile(dir.path() / "Sub folder" / ".hidden", "x");
  std::vector<std::string> names;
  // Names are sorted before comparing, so the listing order does not matter. Dot files are
  // included, and a file or an unset spec lists nothing.
  for (const UFileSpecCore& entry : sub.list()) names.push_back(entry.file_name().str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Grüße.txt"}));
  EXPECT_TRUE(file.list().empty());
  EXPECT_TRUE(UFileSpecCore().list().empty());
}

TEST(FilePathsTest, ExecutableAndItsFolder) {
  UFileSpecCore exe(UFileSpecCore::kExecutable);
  // The executable's stem is the test program's name, and its folder is compared after
  // canonicalising the build folder.
  EXPECT_EQ(exe.file_name(false), TS_TEST_PROGRAM);
  UFileSpecCore folder;
  EXPECT_TRUE(folder.set_special(UFileSpecCore::kExecutableFolder));
  EXPECT_EQ(fs::path(folder.path().str()), fs::canonical(tstest::BinDir()));
  // set_special(11) answers true but leaves the spec unset.
  EXPECT_TRUE(folder.set_special(11));
  EXPECT_FALSE(folder.is_set());
}

}  // namespace
