// tessaline: the command-line tool for people who support the product.
// Dispatches the first argument to a command group (see Command.h) and
// answers --help, -h and --version itself.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Command.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Program.h"

#ifndef TS_VERSION
#error "TS_VERSION comes from the ts_version library (tools/CMakeLists.txt)"
#endif

namespace tessaline {

// Command groups live in their own files; add one line here for each.
const CommandGroup kGroups[] = {
    {"msg", kMsgUsage, kMsgHelp, RunMsg},
    {"keys", kKeysUsage, kKeysHelp, RunKeys},
    {"ticket", kTicketUsage, kTicketHelp, RunTicket},          // ticket check, ticket boxes
    {"settings", kSettingsUsage, kSettingsHelp, RunSettings},  // settings
    {"job", kJobUsage, kJobHelp, RunJob},                      // job write, job read
    {"payload", kPayloadUsage, kPayloadHelp, RunPayload},      // payload encode, payload decode
    {nullptr, nullptr, nullptr, nullptr},                      // end of table
};

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// Every byte of `file` until its end; `name` names it in the error.
std::string ReadAll(std::FILE* file, const std::string& name) {
  std::string bytes;
  char buffer[1 << 16];
  std::size_t n = 0;
  errno = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  if (std::ferror(file)) {
    const int error = errno;
    throw CommandError("cannot read " + name + ": " + SystemReason(error));
  }
  return bytes;
}

const char kFileAndStatus[] =
    "FILE absent or \"-\" means standard input; results go to standard output.\n"
    "exit status: 0 success, 1 invalid input or failed operation, 2 usage error\n";

std::string UsageText() {
  std::string text = "usage:\n";
  for (const CommandGroup* g = kGroups; g->name; ++g) text += g->usage;
  text +=
      "  tessaline COMMAND --help                describe one command group (msg, keys, ...)\n"
      "  tessaline --help | -h                   this text\n"
      "  tessaline --version                     the version\n";
  text += kFileAndStatus;
  return text;
}

std::string GroupHelp(const CommandGroup& group) {
  return std::string("usage:\n") + group.usage + "\n" + group.help + "\n" + kFileAndStatus;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

const CommandGroup* FindGroup(const std::string& name) {
  for (const CommandGroup* g = kGroups; g->name; ++g) {
    if (name == g->name) return g;
  }
  return nullptr;
}

int Run(const Args& args) {
  if (args.empty()) throw UsageError("a command is needed");
  const std::string& first = args[0];
  if (IsHelp(first)) {
    WriteOutput(UsageText());
    return kExitOk;
  }
  if (first == "--version") {
    WriteOutput("tessaline " TS_VERSION "\n");
    return kExitOk;
  }
  const CommandGroup* group = FindGroup(first);
  if (!group) {
    throw UsageError(
        (first.size() > 1 && first[0] == '-' ? "unknown option \"" : "unknown command \"") + first +
        "\"");
  }
  Args rest(args.begin() + 1, args.end());
  // "tessaline job --help" and "tessaline job write --help" alike.
  for (const std::string& arg : rest) {
    if (IsHelp(arg)) {
      WriteOutput(GroupHelp(*group));
      return kExitOk;
    }
  }
  return group->run(rest);
}

}  // namespace

std::string ReadInput(const Args& args, std::size_t index) {
  std::string name = index < args.size() ? args[index] : "-";
  if (index + 1 < args.size()) throw UsageError("too many arguments");
  if (name == "-") return ReadAll(stdin, "standard input");
  std::FILE* file = tsp::OpenStdio(tsp::PathFromUtf8(name), u"rb");
  if (!file) throw CommandError("cannot open " + name + ": " + tsp::ErrorText(tsp::LastError()));
  try {
    std::string bytes = ReadAll(file, name);
    std::fclose(file);
    return bytes;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

void WriteOutput(const std::string& bytes) {
  errno = 0;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  if (written != bytes.size() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    throw CommandError("cannot write standard output: " +
                       (error ? SystemReason(error) : std::string("write error")));
  }
}

}  // namespace tessaline

int main(int argc, char** argv) {
  using namespace tessaline;
  tsp::UseBinaryStandardStreams();
  const Args args = tsp::ProgramArguments(argc, argv);
  try {
    const int status = Run(args);
    // Output a command wrote without WriteOutput still has to arrive.
    WriteOutput(std::string());
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessaline: %s\n%s", e.what(), UsageText().c_str());
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaline: %s\n", e.what());
    return kExitFailed;
  }
}
