#include "utils/DeskPipe.h"

#include <cstdlib>

namespace tsu {

std::string DeskPipeName() {
  const char* user = std::getenv("USERNAME");
  if (!user) user = std::getenv("USER");
  if (!user) user = "123";
  return std::string("\\\\.\\pipe\\tessaline_corvane_ipc.") + user;
}

}  // namespace tsu
