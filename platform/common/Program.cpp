// The standard library's paths from and to UTF-8: through char8_t, which
// every system's path takes as UTF-8 (the narrow constructors take the ANSI
// code page on Windows).
#include "platform/Program.h"

namespace tsp {

std::filesystem::path FilesystemPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tsp
