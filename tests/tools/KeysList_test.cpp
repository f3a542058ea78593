// `tessaline keys list` run as a user runs it, on streams written by
// UKeyOutStream and on damaged ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "support/Programs.h"
#include "support/TestSupport.h"
#include "utils/UKeyStream.h"

namespace {

using namespace std::string_literals;
using tsu::Key;
using tsu::UKeyOutStream;

// The stream goes through a file in a fresh folder, and that path reaches the tool through
// SystemPath, so the same test runs on Linux and under Wine.
tstest::ProgramRun ListKeys(const std::string& stream) {
  tstest::TempDir dir;
  tstest::WriteFile(dir.path() / "in.ks", stream);
  return tstest::RunTool("tessaline", {"keys", "list", tstest::SystemPath(dir.path() / "in.ks")},
                         dir.path());
}

// The expected listing shows the stream's meta value first, as a plain int, then each key with its
// two characters reversed. The string stops at its embedded NUL, int16 -1 shows as 65535, floats
// use two decimals, and numeric key 0x0102 prints as 258. Each record or array level adds one tab.
TEST(KeysListTest, ListsNestedRecordsArraysAndBatches) {
  std::stringstream out;
  {
    UKeyOutStream w(out, 0x4A4F4235);
    w.set_key(Key("Nm")).write("Anzeige\0rest"s);
    w.set_key(Key("Ng")).write(std::int16_t(-1));
    w.set_key(Key("Nn")).write(std::int32_t(-2));
    w.set_key(Key("Un")).write(std::uint32_t(4000000000u));
    w.set_key(Key("Fl")).write(12.345);
    w.set_key(Key("Bt")).write(true);
    w.set_key(Key("Bf")).write(false);
    w.set_key(Key("Bn")).write_binary("\x01\x02", 2);
    w.set_key(0x0102).write(std::int32_t(7));
    w.begin_record(Key("Ls"));
    for (std::int32_t i = 1; i <= 2; ++i) {
      w.begin_record(Key("It")).set_key(Key("Ix")).write(i);
      w.begin_array(Key("Ar")).write(i * 1.5).write("s").end();
      w.end();
    }
    w.end();
  }
  tstest::ProgramRun run = ListKeys(out.str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "'DI'int            1246708277\n"
            "-16162int            1\n"
            "'mN'string         Anzeige\n"
            "'gN'int            65535\n"
            "'nN'int            -2\n"
            "'nU'uns int        4000000000\n"
            "'lF'float          12.35\n"
            "'tB'bool           true\n"
            "'fB'bool           false\n"
            "'nB'user/binary    \n"
            "258   int            7\n"
            "'sL'record start   \n"
            "\t'tI'record start   \n"
            "\t\t'xI'int            1\n"
            "\t\t'rA'array start    \n"
            "\t\t\t-     float          1.50\n"
            "\t\t\t-     string         s\n"
            "\t\t-     array end      \n"
            "\t-     record end     \n"
            "\t'tI'record start   \n"
            "\t\t'xI'int            2\n"
            "\t\t'rA'array start    \n"
            "\t\t\t-     float          3.00\n"
            "\t\t\t-     string         s\n"
            "\t\t-     array end      \n"
            "\t-     record end     \n"
            "-     record end     \n");
}

// The listing stops at the first bad field with status 1. Lines already printed stay on stdout,
// and the reason goes to stderr.
TEST(KeysListTest, DamagedStreamKeepsTheLinesReadSoFar) {
  // A string field, then a field whose length runs past the outer record.
  std::string stream = "KS\xFF\x00\x00\x00\x0A\x06"s + "ab\x01\x05x"s + "cd\x09\x02\x01"s;
  tstest::ProgramRun run = ListKeys(stream);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "'ba'string         x\n");
  EXPECT_EQ(run.err, "tessaline: UKeyInStream: length runs past its record or array\n");

  // A stream whose header does not match fails before any line is printed.
  run = ListKeys("KX");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tessaline: UKeyInStream: meta key mismatch\n");
}

}  // namespace
