// Property: unflatten of any bytes ends in true or false without a crash or
// an escaping exception; when it succeeds, flatten, unflatten, flatten gives
// the same bytes twice, and reading through a stream gives the same message.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "utils/umessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    std::cerr.rdbuf(nullptr);  // the readers log every error; keep the run fast
    return true;
  }();
  (void)quiet;
  umessage m;
  if (!m.unflatten(data, size)) {
    if (!m.empty()) std::abort();
    return 0;
  }
  std::string once;
  m.flatten(once);
  umessage again;
  if (!again.unflatten(once.data(), once.size())) std::abort();
  std::string twice;
  again.flatten(twice);
  if (once != twice) std::abort();

  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  umessage streamed;
  if (!streamed.unflatten(in)) std::abort();
  std::string thrice;
  streamed.flatten(thrice);
  if (thrice != once) std::abort();
  return 0;
}
