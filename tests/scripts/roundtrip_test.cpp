// The round-trip script as a person runs it: the summary of a good job, and
// the unhappy paths: an output folder that holds someone's files or is a
// file, a job that cannot be used, an export that writes no PDF. With
// TESSALINE_WINDOWS_BIN set the script runs the Windows programs under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/Programs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tstest::Outcome;

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

Outcome RoundTrip(const tstest::TempDir& dir, const fs::path& out, const std::string& job = "") {
  std::string command = "bash " + Q(tstest::SourceDir() / "scripts" / "roundtrip.sh") + " " +
                        Q(tstest::ProgramDir()) + " " + Q(out);
  if (!job.empty()) command += " " + Q(dir.path() / job);
  return tstest::Run(dir, command);
}

// The sample job with some of its text replaced.
std::string Sample(const std::string& from = "", const std::string& to = "") {
  std::string job = tstest::ReadFile(tstest::SourceDir() / "examples" / "sample-job.json");
  if (!from.empty()) job.replace(job.find(from), from.size(), to);
  return job;
}

TEST(RoundTrip, SampleJobTellsItsStoryAndMayRunAgainIntoItsFolder) {
  tstest::TempDir dir;
  const fs::path out = dir.path() / "out";
  for (int run = 0; run < 2; ++run) {
    Outcome r = RoundTrip(dir, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Harbour Days\" in \"Coastal Weekly\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trim size         90.0 x 130.0 mm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PDF version       1.4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exported          CW-2207-Q, CW-2207-E"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out / "HarbourDays.pdf"));
    EXPECT_TRUE(fs::exists(out / ".tessaline-roundtrip"));
  }
}

TEST(RoundTrip, NamesComeThroughIntactAndLongDestinationListsAreShortened) {
  tstest::TempDir dir;
  std::string many;
  for (int i = 0; i < 6; ++i) {
    many += R"({"identifier": "D)" + std::to_string(i) +
            R"(", "width": 200, "depth": 100, "bleedLeft": 5, "bleedRight": 5, "bleedTop": 5,
               "bleedBottom": 5})" +
            (i < 5 ? "," : "");
  }
  tstest::WriteFile(dir.path() / "job.json", R"({"jobId": "J-1", "sn": "Café \"Am Kai\"",
    "ln": "Küstenblatt", "fs": "/x/many", "groups": [{"selected": true, "destinations": [)" +
                                                 many + "]}]}");
  Outcome r = RoundTrip(dir, dir.path() / "out", "job.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("J-1  \"Café \"Am Kai\"\" in \"Küstenblatt\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("exported          6 destinations: D0, D1, D2, ..."), std::string::npos)
      << r.out;
}

// An output folder or file that a round trip did not make is refused and
// left exactly as it was.
TEST(RoundTrip, NeverDeletesWhatItDidNotMake) {
  tstest::TempDir dir;
  const fs::path folder = dir.path() / "mine";
  fs::create_directories(folder);
  tstest::WriteFile(folder / "letter.txt", "keep me");
  tstest::WriteFile(dir.path() / "a-file", "keep me too");
  struct Case {
    fs::path out;
    const char* says;
  };
  for (const Case& c : {Case{folder, "holds files no round trip made"},
                        Case{dir.path() / "a-file", "exists and is not a folder"}}) {
    Outcome r = RoundTrip(dir, c.out);
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(tstest::ReadFile(folder / "letter.txt"), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(tstest::ReadFile(dir.path() / "a-file"), "keep me too");
}

// A job that cannot be used fails before anything starts, naming the file
// and the problem; a missing one likewise.
TEST(RoundTrip, ABadJobFailsAtOnceNamingTheFileAndTheCause) {
  tstest::TempDir dir;
  tstest::WriteFile(dir.path() / "broken.json", R"({"jobId": "A" "fs": 1})");
  tstest::WriteFile(dir.path() / "misspelt.json", Sample("\"width\"", "\"widht\""));
  struct Case {
    const char* job;
    const char* cause;
  };
  for (const Case& c : {Case{"broken.json", "line 1"}, Case{"misspelt.json", "widht"},
                        Case{"missing.json", "does not exist"}}) {
    auto start = std::chrono::steady_clock::now();
    Outcome r = RoundTrip(dir, dir.path() / "out", c.job);
    // Under Wine the check itself needs the round trip's Wine prefix, which
    // takes its making (about 8 s, more on a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(tstest::UnderWine() ? 120 : 5))
        << c.job;
    EXPECT_EQ(r.status, 1) << c.job;
    EXPECT_NE(r.err.find(c.job), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_TRUE(tstest::LastLine(r.err).starts_with("roundtrip: ")) << r.err;
  }
}

// Destinations without a size give no document and so no PDF: the host's
// script stops at the failed save, and the last line says so.
TEST(RoundTrip, AnExportThatWritesNoPdfSaysSo) {
  tstest::TempDir dir;
  std::string job = Sample();
  for (std::size_t at;
       (at = job.find("\"width\": 255.12, \"depth\": 368.5,")) != std::string::npos;)
    job.erase(at, std::string("\"width\": 255.12, \"depth\": 368.5,").size());
  tstest::WriteFile(dir.path() / "nosize.json", job);
  Outcome r = RoundTrip(dir, dir.path() / "out", "nosize.json");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string last = tstest::LastLine(r.err);
  EXPECT_TRUE(last.starts_with("roundtrip: tessaline-host failed")) << r.err;
  EXPECT_NE(last.find("adobe_saveACopyAs"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PDF export to"), std::string::npos) << r.err;  // the host's log line
}

}  // namespace
