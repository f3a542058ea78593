/*
 * Checks the single line a ProcessLogger writes for each committed LogRecord: a bracketed local
 * time, level and thread id, an optional logger name, then file base name, function and line, then
 * the streamed values. Commit builds that line from a record and AfterPrefix strips the variable
 * prefix, so each test compares only the fixed remainder. Other tests inspect the record's tagged
 * byte buffer and its growth, Logger's compile-time level mask, and NewUniqueId.
 */
#include "utils/Log.h"

#include <gtest/gtest.h>

#include <cstring>

#include <ctime>
#include <iostream>
#include <regex>
#include <sstream>

namespace {

using tsu::LogRecord;

// Commits one record through a fresh logger on a string stream; the inner block ends the logger
// before out.str() is taken.
std::string Commit(const LogRecord& record, const char* name = "") {
  std::ostringstream out;
  {
    tsu::ProcessLogger logger(out, ustring(name));
    logger.Commit(record);
  }
  return out.str();
}

// "[time][LEVEL][thread]" prefix of a line, and what follows it.
std::string AfterPrefix(const std::string& line, const char* level) {
  std::smatch m;
  // Anchored at the line start: a time of the form YYYY-MM-DDTHH:MM:SS, the given level word, then
  // a decimal thread id; the suffix begins right after the thread's closing bracket.
  std::regex prefix(std::string(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\]\[)") + level +
                    R"(\]\[\d+\])");
  EXPECT_TRUE(std::regex_search(line, m, prefix)) << line;
  return m.suffix();
}

TEST(LogTest, CommittedLineHasThePartsInOrder) {
  std::ostringstream out;
  tsu::ProcessLogger logger(out, ustring());
  // The macro records the line it stands on, the next one, hence __LINE__ + 1.
  int line = __LINE__ + 1;
  TSLOG_TO(logger, tsu::kLogDebug, "pluginStartup") << "init res = " << true;
  std::string text = out.str();
  EXPECT_EQ(AfterPrefix(text, "DEBUG"),
            "[Log_test.cpp:pluginStartup:" + std::to_string(line) + "] init res = true\n");

  // The time field is the local time of the record.
  std::time_t now = std::time(nullptr);
  char year[8];
  std::strftime(year, sizeof year, "%Y", std::localtime(&now));
  EXPECT_EQ(text.substr(1, 4), year);
}

TEST(LogTest, ProcessLoggerWritesToStandardErrorWithTheFileBaseName) {
  std::ostringstream captured;
  // TSLOGF writes to std::cerr, so its buffer is swapped for a string buffer and restored right
  // after the one logging statement.
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  int line = __LINE__ + 1;
  TSLOGF(tsu::kLogError, "umessage::unflatten") << "bad version " << 9;
  std::cerr.rdbuf(old);
  EXPECT_EQ(AfterPrefix(captured.str(), "ERROR"),
            "[Log_test.cpp:umessage::unflatten:" + std::to_string(line) + "] bad version 9\n");
}

TEST(LogTest, LocationField) {
  struct Case {
    const char* file;
    const char* function;
    const char* want;
  } cases[] = {
      {nullptr, nullptr, " v\n"},                             // no location at all
      {nullptr, "OnTimer", "[OnTimer] v\n"},                  // function alone, no line
      {"plain.cpp", "f", "[plain.cpp:f:7] v\n"},              // no backslash: whole
      {"C:\\src\\dir\\unit.cpp", "f", "[unit.cpp:f:7] v\n"},  // after the last backslash
      {"unit.cpp", nullptr, "[unit.cpp:7] v\n"},
  };
  for (const auto& c : cases) {
    LogRecord r(tsu::kLogWarn, c.file, 7, c.function);
    r << "v";
    EXPECT_EQ(AfterPrefix(Commit(r), "WARN"), c.want);
  }
}

TEST(LogTest, LoggerNameStandsAfterTheThread) {
  LogRecord r(tsu::kLogInfo, nullptr, 0, "f");
  r << "x";
  EXPECT_EQ(AfterPrefix(Commit(r, "desk"), "INFO"), "[desk][f] x\n");
}

TEST(LogTest, ValuesOfEveryTag) {
  LogRecord r(tsu::kLogDebug, nullptr, 0, nullptr);
  // Values are printed with no separator: bools as true or false, integers of every width in full
  // decimal, doubles in six-significant-digit general form (1234567.0 becomes 1.23457e+06, 1e-7
  // becomes 1e-07), and strings and char as their text.
  r << "a" << true << false << short(-3) << static_cast<unsigned short>(65535) << -5 << 4000000000u
    << -9000000000L << 18000000000000000000UL << 0.1 << 1234567.0 << 1e-7 << ustring("u")
    << std::string("s") << 'c';
  EXPECT_EQ(
      AfterPrefix(Commit(r), "DEBUG"),
      " atruefalse-365535-54000000000-9000000000180000000000000000000.11.23457e+061e-07usc\n");
}

// A `long` has 64 bits on POSIX (tags 8 and 9) and 32 on Windows (6 and 7).
TEST(LogTest, LongHasTheTagsOfItsSize) {
  LogRecord r(tsu::kLogDebug, nullptr, 0, nullptr);
  r << -1L << 1UL;
  // Each long is one tag byte plus its value bytes: 1 + 8 = 9 per value gives 18 with the second
  // tag at offset 9; 1 + 4 = 5 gives 10 with it at offset 5.
  if constexpr (sizeof(long) == 8) {
    ASSERT_EQ(r.size(), 18u);
    EXPECT_EQ(r.bytes()[0], tsu::kTagInt64);
    EXPECT_EQ(r.bytes()[9], tsu::kTagUInt64);
  } else {
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r.bytes()[0], tsu::kTagLong32);
    EXPECT_EQ(r.bytes()[5], tsu::kTagULong32);
  }
  EXPECT_EQ(AfterPrefix(Commit(r), "DEBUG"), " -11\n");
}

TEST(LogTest, LineFeedsInTextsAreEscaped) {
  LogRecord r(tsu::kLogDebug, nullptr, 0, nullptr);
  r << "first\nsecond";
  EXPECT_EQ(AfterPrefix(Commit(r), "DEBUG"), " first\\nsecond\n");
}

TEST(LogTest, BufferGrowsToTheLargerOfNeedAndDouble) {
  LogRecord r(tsu::kLogDebug, nullptr, 0, nullptr);
  EXPECT_EQ(r.capacity(), 128u);
  std::string expected;
  for (int i = 0; i < 30; ++i) {  // 30 * 9 bytes: past 128 and 256
    r << static_cast<long long>(i);
    expected += std::to_string(i);
  }
  // A long long takes 9 bytes, so 14 fit in 128; the 15th needs 135 and gets max(135, 2 * 128) =
  // 256, and the 29th needs 261 and gets 512.
  EXPECT_EQ(r.capacity(), 512u);
  std::string big(1000, 'x');
  r << big;  // needs 270 + 1002 bytes, more than double
  // 1272 exceeds 2 * 512 = 1024, so the need itself becomes the capacity.
  EXPECT_EQ(r.capacity(), 270u + 1002u);
  EXPECT_EQ(AfterPrefix(Commit(r), "DEBUG"), " " + expected + big + "\n");
}

TEST(LogTest, LevelMask) {
  using L = tsu::Logger<127>;
  // A mask of 127 enables each single bit 1 through 64; 128 lies outside it, and 3 is not enabled
  // although both its bits are in the mask.
  for (int level : {1, 2, 4, 8, 16, 32, 64}) EXPECT_TRUE(L::IsEnabled(level)) << level;
  EXPECT_FALSE(L::IsEnabled(128));
  EXPECT_FALSE(L::IsEnabled(3));
  EXPECT_FALSE(tsu::Logger<2>::IsEnabled(tsu::kLogDebug));
  EXPECT_TRUE(tsu::Logger<2>::IsEnabled(tsu::kLogFault << 1));
}

TEST(LogTest, UnnamedLevelWritesNothingAndDisabledLevelBuildsNothing) {
  LogRecord r(64, "f.cpp", 1, "f");
  r << "x";
  EXPECT_EQ(Commit(r), "");

  std::ostringstream out;
  tsu::Logger<0> silent(out, ustring());
  bool evaluated = false;
  auto touch = [&] {
    evaluated = true;
    return 1;
  };
  // With mask 0 the whole stream expression is skipped, so touch() never runs and nothing reaches
  // out.
  TSLOG_TO(silent, tsu::kLogError, "f") << touch();
  EXPECT_FALSE(evaluated);
  EXPECT_EQ(out.str(), "");
}

TEST(LogTest, NewUniqueIdIsAVersion4Uuid) {
  std::uint8_t a[16], b[16];
  tsu::NewUniqueId(a);
  tsu::NewUniqueId(b);
  EXPECT_NE(std::memcmp(a, b, 16), 0);
  EXPECT_EQ(a[7] >> 4, 4);       // version, high nibble of Data3 (little-endian)
  EXPECT_EQ(a[8] & 0xC0, 0x80);  // variant 10xx
}

}  // namespace
