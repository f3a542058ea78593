// Program support on Windows: the wide command line, binary standard streams,
// UTF-8 paths as UTF-16, and MoveFileExW to replace a file.
// clang-format off
#include "platform/win32/Win32.h"  // <windows.h> before the shell's header
// clang-format on
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/Program.h"

namespace tsp {

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::u16string PathFromUtf8(std::string_view path) {
  return win32::FromWide(win32::WideFromUtf8(path));
}

std::string Utf8FromPath(std::u16string_view path) {
  return win32::Utf8FromWide(win32::Wide(path));
}

bool MoveFileReplacing(std::u16string_view from, std::u16string_view to) {
  const std::wstring source = win32::Wide(from), target = win32::Wide(to);
  if (source.empty() || target.empty()) return win32::Fail(ERROR_FILE_NOT_FOUND);
  if (!MoveFileExW(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return win32::Fail(GetLastError());
  return true;
}

}  // namespace tsp
