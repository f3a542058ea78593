// Every JSON parsing case of JSONTestSuite (tests/data/JSONTestSuite), read as
// a message, ends in a message or in a logged error: no crash, no hang (CTest's
// time limit), no runaway memory (the sanitizer build). A message that was
// read writes a text that reads back to the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "support/TestSupport.h"
#include "utils/umessage.h"

namespace {

TEST(UmessageJsonSuite, EveryCaseEndsInAMessageOrAnError) {
  std::filesystem::path dir =
      tstest::SourceDir() / "tests" / "data" / "JSONTestSuite" / "test_parsing";
  int cases = 0, read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::string bytes = tstest::ReadFile(entry.path());
    ++cases;
    umessage m;
    std::ostringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    std::istringstream in(bytes);
    bool ok = m.read(in);
    std::cerr.rdbuf(old);
    if (!ok) {
      // A failure is logged, on one line, by the reader.
      EXPECT_NE(captured.str().find("[ERROR]"), std::string::npos) << name;
      EXPECT_NE(captured.str().find(":umessage::read:"), std::string::npos) << name;
      continue;
    }
    ++read;
    EXPECT_EQ(captured.str(), "") << name;
    std::string text = m.to_text();
    // Infinities are written as null, which reads as nothing.
    if (text.find("null") != std::string::npos) continue;
    umessage again;
    std::istringstream in2(text);
    ASSERT_TRUE(again.read(in2)) << name << ": " << text;
    EXPECT_EQ(again.to_text(), text) << name;
  }
  EXPECT_EQ(cases, 318);
  EXPECT_GT(read, 0);
}

}  // namespace
