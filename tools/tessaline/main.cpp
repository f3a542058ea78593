// tessaline: the command-line tool for people who support the product.
// Dispatches the first argument to a command group (see Command.h).
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "Command.h"

namespace tessaline {

// Command groups live in their own files; add one line here for each.
const CommandGroup kGroups[] = {
    {"msg", kMsgUsage, RunMsg},
    {"keys", kKeysUsage, RunKeys},
    {"ticket", kTicketUsage, RunTicket},        // ticket check, ticket boxes
    {"settings", kSettingsUsage, RunSettings},  // settings
    {"job", kJobUsage, RunJob},                 // job write, job read
    {"payload", kPayloadUsage, RunPayload},     // payload encode, payload decode
    {nullptr, nullptr, nullptr},                // end of table
};

std::string ReadInput(const Args& args, std::size_t index) {
  std::string name = index < args.size() ? args[index] : "-";
  if (index + 1 < args.size()) throw UsageError("too many arguments");
  std::ostringstream bytes;
  if (name == "-") {
    bytes << std::cin.rdbuf();
    if (std::cin.bad()) throw CommandError("cannot read stdin");
    return bytes.str();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) throw CommandError("cannot open " + name);
  bytes << in.rdbuf();
  if (in.bad()) throw CommandError("cannot read " + name);
  return bytes.str();
}

void WriteOutput(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

namespace {

void PrintUsage() {
  std::cerr << "usage:\n";
  for (const CommandGroup* g = kGroups; g->name; ++g) std::cerr << g->usage;
  std::cerr << "exit status: 0 success, 1 invalid input or failed operation, 2 usage error\n";
}

}  // namespace
}  // namespace tessaline

int main(int argc, char** argv) {
  using namespace tessaline;
  Args args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    PrintUsage();
    return args.empty() ? kExitUsage : kExitOk;
  }
  for (const CommandGroup* g = kGroups; g->name; ++g) {
    if (args[0] != g->name) continue;
    try {
      return g->run(Args(args.begin() + 1, args.end()));
    } catch (const UsageError& e) {
      std::cerr << "tessaline: " << e.what() << "\n";
      PrintUsage();
      return kExitUsage;
    } catch (const std::exception& e) {
      std::cerr << "tessaline: " << e.what() << "\n";
      return kExitFailed;
    }
  }
  std::cerr << "tessaline: unknown command \"" << args[0] << "\"\n";
  PrintUsage();
  return kExitUsage;
}
