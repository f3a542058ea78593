#include "CSBoilerPlate/PipeTransport.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Ipc.h"

namespace desklink {

namespace {

constexpr char16_t kAppPathsKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tessaline6.exe";
constexpr std::size_t kRegistryBufferBytes = 16383;
constexpr std::uint32_t kLaunchWait = 3000;

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string Folded(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) c = Fold(c);
  return out;
}

}  // namespace

std::string PipeName() {
  const char* user = std::getenv("USERNAME");
  if (!user) user = std::getenv("USER");
  if (!user) user = "123";
  return std::string("\\\\.\\pipe\\tessaline_corvane_ipc.") + user;
}

void SendMessage(const umessage& message) {
  std::string text;
  message.write(text);
  if (!tsp::WritePipe(PipeName(), text)) throw std::runtime_error("cannot open pipe");
}

std::u16string RegistryValue() {
  std::u16string value;
  if (!tsp::ReadUserRegistryString(kAppPathsKey, u"", value)) return {};
  // The value and its terminating null must fit the buffer.
  if ((value.size() + 1) * sizeof(char16_t) > kRegistryBufferBytes) return {};
  return value;
}

bool IsProcessRunning(const std::u16string& path) {
  const std::u16string wanted = Folded(path);
  for (const tsp::ProcessEntry& p : tsp::ProcessSnapshot()) {
    if (p.imagePath.empty()) continue;  // not readable: skipped
    if (Folded(p.imagePath).find(wanted) != std::u16string::npos) return true;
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
