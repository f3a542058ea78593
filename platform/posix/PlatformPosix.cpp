// POSIX backend of the platform layer (see Platform.h): the last error, UUIDs
// from getrandom, thread ids from gettid.
#include "platform/Platform.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/Syscall.h"

namespace tsp {

namespace {

thread_local int gLastError = 0;

// strerror_r comes in two forms: the XSI one answers 0 and fills the buffer,
// the GNU one answers the text (which may or may not be the buffer).
[[maybe_unused]] const char* StrerrorResult(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* StrerrorResult(const char* result, const char*) { return result; }

}  // namespace

void posix::RecordError(int error) { gLastError = error; }

std::uint32_t LastError() { return static_cast<std::uint32_t>(gLastError); }

std::string ErrorText(std::uint32_t error) {
  char buffer[256] = "";
  const char* text =
      StrerrorResult(strerror_r(static_cast<int>(error), buffer, sizeof buffer), buffer);
  if (text && text[0]) return text;
  return "error " + std::to_string(error);
}

bool NewUuid(std::uint8_t out[16]) {
  std::size_t got = 0;
  while (got < 16) {
    ssize_t n = posix::RetryOnInterrupt([&] { return getrandom(out + got, 16 - got, 0); });
    if (n < 0) {
      int error = errno;
      std::memset(out, 0, 16);
      return posix::Fail(error);
    }
    got += static_cast<std::size_t>(n);
  }
  // Version 4: the high nibble of Data3's high byte, which is byte 7 in the
  // little-endian structure; variant 10xxxxxx in Data4[0], byte 8.
  out[7] = static_cast<std::uint8_t>((out[7] & 0x0F) | 0x40);
  out[8] = static_cast<std::uint8_t>((out[8] & 0x3F) | 0x80);
  return true;
}

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

}  // namespace tsp
