// Helpers shared by the tests.
#pragma once

#include <filesystem>
#include <string>

namespace tstest {

// The source tree and the output folder (bin/) of this build.
inline std::filesystem::path SourceDir() { return TS_SOURCE_DIR; }
inline std::filesystem::path BinDir() { return TS_BIN_DIR; }

// A fresh, empty folder for one test, removed when the object ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file, as bytes.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tstest
