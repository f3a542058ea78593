/*
 * Builds the current user's pipe path from USERNAME, else USER, else the fixed text "123".
 */
#include "utils/DeskPipe.h"

#include <optional>

#include "platform/System.h"

namespace tsu {

std::string DeskPipeName() {
  std::optional<std::string> user = tsp::EnvironmentVariable("USERNAME");
  if (!user) user = tsp::EnvironmentVariable("USER");
  return std::string("\\\\.\\pipe\\tessaline_corvane_ipc.") + user.value_or("123");
}

}  // namespace tsu
