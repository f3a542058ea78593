// Helpers shared by the tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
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

// Sets an environment variable of this process; null removes it.
void SetEnv(const std::string& name, const char* value);

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const std::string& name, const char* value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The whole content of a file, as bytes.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// What a finished program left: its exit status (-1 when it did not exit
// normally) and what it wrote on stdout and stderr.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs a shell command (already quoted) in a subshell with `input` on stdin;
// the streams pass through files in `dir`.
Outcome Run(const TempDir& dir, const std::string& command, const std::string& input = "");

// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part);

// The project's version, as project() in the top CMakeLists.txt gives it.
std::string ProjectVersion();

// The last line of a text, without its line end.
std::string LastLine(const std::string& text);

}  // namespace tstest
