/*
 * Holds the shared test helpers: temporary folders that delete themselves, environment changes
 * undone at scope end, whole-file reads and writes, shell runs whose streams pass through files,
 * and small text queries.
 */
#include "support/TestSupport.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>

namespace tstest {

TempDir::TempDir() {
  std::random_device rd;
  // create_directory returns false when the name already exists, so a clash only moves on to a new
  // random name; after 100 clashes, construction throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("tstest-" + std::to_string(rd()) + "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("TempDir: cannot create a folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure instead of throwing, so the destructor cannot throw.
  std::filesystem::remove_all(path_, ec);
}

void SetEnv(const std::string& name, const char* value) {
#if defined(_WIN32)
  // The C run-time passes the change on to the process's environment block.
  _putenv_s(name.c_str(), value ? value : "");
#else
  if (value) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

ScopedEnv::~ScopedEnv() {
  for (auto& [name, value] : saved_) SetEnv(name, value ? value->c_str() : nullptr);
}

void ScopedEnv::Set(const std::string& name, const char* value) {
  // Only the value from before the first Set of a name is saved, so the destructor restores the
  // original even after several Sets.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  SetEnv(name, value);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Outcome Run(const TempDir& dir, const std::string& command, const std::string& input) {
  auto in = dir.path() / "stdin";
  auto out = dir.path() / "stdout";
  auto err = dir.path() / "stderr";
  WriteFile(in, input);
  // The command runs in a subshell, so the redirections cover every part of a compound command.
  std::string line =
      "( " + command + " ) <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  int raw = std::system(line.c_str());
#if defined(_WIN32)
  const int status = raw;  // the command's exit code itself
#else
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  return {status, ReadFile(out), ReadFile(err)};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Searching again from at + 1 counts overlapping matches: Count("aaa", "aa") is 2. An empty part
  // matches at every position, giving text.size() + 1.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string ProjectVersion() {
  const std::string cmake = ReadFile(SourceDir() / "CMakeLists.txt");
  std::smatch m;
  // Gives the dotted number that follows "VERSION" in the first project(...) call, or "?" when
  // there is none.
  if (!std::regex_search(cmake, m, std::regex(R"(project\(\w+ VERSION ([0-9.]+))"))) return "?";
  return m[1].str();
}

std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  std::size_t nl = t.rfind('\n');
  return t.substr(nl == std::string::npos ? 0 : nl + 1);
}

}  // namespace tstest
