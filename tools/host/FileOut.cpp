/*
 * Writes a file whole: the bytes go to PATH.writing, which is flushed, closed and then moved over
 * the target. Any failed step removes the temporary file and reports the system's reason.
 */
#include "FileOut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Program.h"

namespace host {

bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
  const std::u16string target = tsp::PathFromUtf8(path);
  const std::u16string temp = tsp::PathFromUtf8(path + ".writing");
  std::string reason;
  if (std::FILE* f = tsp::OpenStdio(temp, u"wb")) {
    // Cleared so a short write that sets no errno reports EIO instead of an older code.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
      reason = std::strerror(errno ? errno : EIO);
    if (std::fclose(f) != 0 && reason.empty()) reason = std::strerror(errno ? errno : EIO);
    if (reason.empty() && !tsp::MoveFileReplacing(temp, target))
      reason = tsp::ErrorText(tsp::LastError());
    if (!reason.empty()) tsp::UnlinkFile(temp);
  } else {
    reason = tsp::ErrorText(tsp::LastError());
  }
  if (reason.empty()) return true;
  error = "cannot write " + path + ": " + reason;
  return false;
}

}  // namespace host
