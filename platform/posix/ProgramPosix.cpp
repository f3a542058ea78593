// Program support on POSIX: arguments and streams are bytes already; paths
// are UTF-8 on both sides.
#include <cerrno>
#include <cstdio>

#include "platform/Platform.h"
#include "platform/Program.h"
#include "platform/posix/Syscall.h"
#include "platform/posix/Utf.h"

namespace tsp {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseBinaryStandardStreams() {}

std::u16string PathFromUtf8(std::string_view path) { return posix::ToUtf16(path); }

std::string Utf8FromPath(std::u16string_view path) { return posix::ToUtf8(path); }

bool MoveFileReplacing(std::u16string_view from, std::u16string_view to) {
  const std::string source = posix::ToUtf8(from), target = posix::ToUtf8(to);
  if (source.empty() || target.empty()) return posix::Fail(ENOENT);
  if (std::rename(source.c_str(), target.c_str()) != 0) return posix::Fail(errno);
  return true;
}

}  // namespace tsp
