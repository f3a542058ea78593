// What every POSIX backend file does around a system call: retry it when a
// signal interrupts it, and keep the error number of a failure as the
// calling thread's last error (tsp::LastError, Platform.h).
#pragma once

#include <cerrno>

namespace tsp::posix {

// Runs `call` (a system call answering -1 with errno on failure) again for as
// long as it fails with EINTR; answers its last result, errno as it left it.
template <class Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Makes `error` (an errno value) the calling thread's last error.
void RecordError(int error);

// RecordError(error), then false: `return Fail(errno);` ends a failing
// operation. Take errno before any clean-up call that may change it.
inline bool Fail(int error) {
  RecordError(error);
  return false;
}

}  // namespace tsp::posix
