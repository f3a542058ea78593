// POSIX backend of the platform layer (see Platform.h).
#include "platform/Platform.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsp {

bool NewUuid(std::uint8_t out[16]) {
  std::size_t got = 0;
  while (got < 16) {
    ssize_t n = getrandom(out + got, 16 - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::memset(out, 0, 16);
      return false;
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
