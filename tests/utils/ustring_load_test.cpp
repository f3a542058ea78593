/*
 * Reads .strings tables, maps a language and sub code to a folder code, and looks keys up through
 * per-language folders. ReadStringTable fills a StringTable and, on a syntax error, throws
 * runtime_error naming the line, keeping entries already read. UStringTables looks a key up in one
 * table per name, searching language folders and then the resources root. It returns the key
 * itself when the key or table is missing, logs missing keys and broken tables to stderr, and
 * reads each table only once.
 */
#include "utils/ustring_load.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using tsu::StringTable;
using tsu::UFileSpecCore;
using tsu::UStringTables;

// The entries read and the error text ("" when none).
std::pair<std::string, std::string> Read(const std::string& bytes) {
  // Returns the entries as "key=value;" in table order, including any the reader stored before
  // throwing.
  std::istringstream in(bytes);
  StringTable table;
  std::string error;
  try {
    tsu::ReadStringTable(in, table);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  std::string entries;
  for (const auto& [key, value] : table) entries += key.str() + "=" + value.str() + ";";
  return {entries, error};
}

TEST(StringTableTest, Reader) {
  struct Case {
    std::string bytes;
    std::string entries;
    std::string error;
  } cases[] = {
      {"", "", ""},
      {"\"a\" = \"b\";", "a=b;", ""},
      {"word_1=\"x\" \"y\";", "word_1=xy;", ""},
      {"// line\n/* block\n * more */ k = v ; /**/", "k=v;", ""},
      {"\"esc\" = \"a\\\"b\\tc\\n\";", "esc=a\"b\tc\n;", ""},
      {"k = \"1\"; k = \"2\";", "k=2;", ""},
      {"k / = / v ; /", "k=v;", ""},
      {"a = b;\nc = d;\nbad = ! ;", "a=b;c=d;", "unexpected element in stream at line 3"},
      {"a = b", "", "unexpected element in stream at line 1"},
      {"a b = c;", "", "unexpected element in stream at line 1"},
      {"= b;", "", "unexpected element in stream at line 1"},
      {"\xC3\xA4 = b;", "", "unexpected element in stream at line 1"},
      {"a = b;\n\nc\0 = d;"s, "a=b;", "unexpected element in stream at line 3"},
      // UTF-16 little-endian with its byte order mark; the text comes back as UTF-8.
      {"\xFF\xFEk\0=\0\"\0\xFC\0\"\0;\0"s, "k=\xC3\xBC;", ""},
  };
  for (const Case& c : cases) {
    auto [entries, error] = Read(c.bytes);
    EXPECT_EQ(entries, c.entries) << c.bytes;
    EXPECT_EQ(error, c.error) << c.bytes;
  }
}

// Sub codes pick regional folders: en with 1 gives en_US, and zh with 1 or 2 gives zh_CN. ko and
// an empty language give en, and a full code such as en_US passes through unchanged.
TEST(StringTableTest, LanguageCodes) {
  struct Case {
    const char* language;
    int sub;
    const char* code;
  } cases[] = {
      {"de", 1, "de"},    {"en", 1, "en_US"}, {"en", 2, "en"},       {"en", 0, "en"},
      {"zh", 1, "zh_CN"}, {"zh", 2, "zh_CN"}, {"ko", 1, "en"},       {"ja", 1, "ja"},
      {"es", 3, "es"},    {"", 0, "en"},      {"en_US", 0, "en_US"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tsu::LanguageCodeFor(c.language, c.sub), c.code) << c.language << c.sub;
  }
}

// A resources folder made for one test.
class TablesTest : public testing::Test {
 protected:
  // Parent folders are created first so nested paths such as "de.lproj/T.strings" can be written.
  void Add(const std::string& relative, const std::string& bytes) {
    fs::create_directories((dir_.path() / relative).parent_path());
    tstest::WriteFile(dir_.path() / relative, bytes);
  }
  UStringTables Tables(const char* language) {
    return UStringTables(UFileSpecCore(dir_.path().string()), language);
  }
  tstest::TempDir dir_;
};

// Folders are tried in order: the code's own .lproj, then German for de, then en, then English,
// then the resources root. en_US is served from en.
TEST_F(TablesTest, LprojLookupAndFallbacks) {
  Add("de.lproj/T.strings", "k = \"de\";");
  Add("German.lproj/T.strings", "k = \"German\";");
  Add("en.lproj/T.strings", "k = \"en\";");
  Add("T.strings", "k = \"root\";");
  EXPECT_EQ(Tables("de").load("k", "T"), "de");
  EXPECT_EQ(Tables("German").load("k", "T"), "German");
  fs::remove_all(dir_.path() / "de.lproj");
  EXPECT_EQ(Tables("de").load("k", "T"), "German");
  fs::remove_all(dir_.path() / "German.lproj");
  EXPECT_EQ(Tables("de").load("k", "T"), "en");
  EXPECT_EQ(Tables("en_US").load("k", "T"), "en");
  fs::remove_all(dir_.path() / "en.lproj");
  Add("English.lproj/T.strings", "k = \"English\";");
  EXPECT_EQ(Tables("fr").load("k", "T"), "English");
  fs::remove_all(dir_.path() / "English.lproj");
  EXPECT_EQ(Tables("fr").load("k", "T"), "root");

  // A missing lproj folder and names containing ".." give unset file specs.
  UStringTables tables = Tables("de");
  EXPECT_FALSE(tables.lproj_folder("de").is_set());
  EXPECT_FALSE(tables.resource_file("../T.strings").is_set());
  EXPECT_FALSE(tables.resource_file("..").is_set());
  // Compared as paths: the folder's own separators may differ from the "/" joined.
  EXPECT_EQ(fs::path(tables.resource_file("T.strings").path().str()), dir_.path() / "T.strings");
}

// Trailing '*' characters are stripped, so "***" becomes "". A missing key or table returns the
// key itself and logs a [DEBUG] line. A broken table logs one [ERROR] with its name and line, and
// keys before the error stay usable.
TEST_F(TablesTest, ValuesMissingKeysAndBrokenTables) {
  Add("en.lproj/T.strings", "stars = \"Export...**\"; only = \"***\"; mid = \"a*b*\";");
  Add("en.lproj/Broken.strings", "a = \"A\";\nb = \"B\";\nc = \"C\" oops;\nd = \"D\";");
  UStringTables tables = Tables("en");
  testing::internal::CaptureStderr();
  EXPECT_EQ(tables.load("stars", "T"), "Export...");
  EXPECT_EQ(tables.load("only", "T"), "");
  EXPECT_EQ(tables.load("mid", "T"), "a*b");
  EXPECT_EQ(tables.load("absent", "T"), "absent");
  EXPECT_EQ(tables.load("b", "Broken"), "B");
  EXPECT_EQ(tables.load("d", "Broken"), "d");
  EXPECT_EQ(tables.load("k", "NoSuchTable"), "k");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[DEBUG]"), std::string::npos) << log;
  EXPECT_NE(log.find(":ustring_load:"), std::string::npos) << log;
  EXPECT_NE(log.find("] Key missing in \"T\" table: \"absent\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Key missing in \"NoSuchTable\" table: \"k\""), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
  EXPECT_NE(log.find(":`anonymous-namespace'::loadStringTable:"), std::string::npos) << log;
  EXPECT_NE(log.find("] Broken : unexpected element in stream at line 3\n"), std::string::npos)
      << log;

  // Each table is read once: a changed file is not seen again.
  Add("en.lproj/T.strings", "stars = \"new\";");
  Add("en.lproj/NoSuchTable.strings", "k = \"now there\";");
  EXPECT_EQ(tables.load("stars", "T"), "Export...");
  EXPECT_EQ(tables.load("k", "NoSuchTable"), "k");
}

// Shipped resources sit in Resources next to the binary. The German table translates the keys,
// while the English table maps each key to itself. The empty stderr shows that no key was missing.
TEST(ShippedTablesTest, MenuTextsInEnglishAndGerman) {
  UFileSpecCore resources = tsu::ResourcesFolder();
  EXPECT_EQ(fs::path(resources.path().str()), fs::canonical(tstest::BinDir()) / "Resources");
  UStringTables german(resources, "de");
  UStringTables english(resources, "en_US");
  const char* keys[][2] = {
      {"About Tessaline...", "Über Tessaline..."},
      {"Show Job List Window", "Auftragsliste anzeigen"},
      {"Job Details / Export...", "Auftragsdetails / Export..."},
      {"AdjustSize...", "Größe anpassen..."},
  };
  testing::internal::CaptureStderr();
  for (auto& [key, text] : keys) {
    EXPECT_EQ(german.load(key, "Illustrator"), text);
    EXPECT_EQ(english.load(key, "Illustrator"), key);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing missing
}

}  // namespace
