#include "CSBoilerPlate/PipeTransport.h"

#include <stdexcept>
#include <string_view>

#include "platform/Ipc.h"
#include "platform/System.h"
#include "utils/DeskPipe.h"

namespace desklink {

namespace {

constexpr char16_t kAppPathsKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tessaline6.exe";
constexpr std::size_t kRegistryBufferBytes = 16383;
constexpr std::uint32_t kLaunchWait = 3000;

// Whether `text` contains `part`, letters compared as the system compares
// them without regard to case (any script, not only A-Z).
bool ContainsIgnoreCase(std::u16string_view text, std::u16string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (tsp::EqualsOrdinalIgnoreCase(text.substr(at, part.size()), part)) return true;
  }
  return false;
}

}  // namespace

void SendMessage(const umessage& message) {
  std::string text;
  message.write(text);
  // Only a pipe that cannot be opened counts as a failure (it starts the
  // desktop application). A write that fails or stalls after the open ends
  // this message: what was written is not checked.
  if (tsp::WritePipe(tsu::DeskPipeName(), text) == tsp::PipeWrite::kNotOpened)
    throw std::runtime_error("cannot open pipe");
}

std::u16string RegistryValue() {
  std::u16string value;
  if (!tsp::ReadUserRegistryString(kAppPathsKey, u"", value)) return {};
  // The value and its terminating null must fit the buffer.
  if ((value.size() + 1) * sizeof(char16_t) > kRegistryBufferBytes) return {};
  return value;
}

bool IsProcessRunning(const std::u16string& path) {
  for (const tsp::ProcessEntry& process : tsp::ProcessSnapshot()) {
    if (process.imagePath.empty()) continue;  // not readable: skipped
    if (ContainsIgnoreCase(process.imagePath, path)) return true;
  }
  return false;
}

void LaunchDesktopApp() {
  std::u16string path = RegistryValue();
  if (IsProcessRunning(path)) return;
  tsp::ShellOpen(path);
  tsp::SleepMilliseconds(kLaunchWait);
}

}  // namespace desklink
