// The tessaline tool's command contract, shared by every command group.
//
// Exit status: 0 success; 1 the input was read but is invalid or the
// operation failed; 2 usage error. On exit 1 stdout is empty unless a command
// says otherwise, and the last line on stderr starts "tessaline: ". Binary
// outputs go to stdout unchanged; text outputs end with one newline. A FILE
// argument may be "-" or absent for stdin. Writing stdout is part of the
// operation: when it fails (a full disk, a closed stream) the tool exits 1
// with "tessaline: cannot write standard output: <reason>".
//
// Help: "tessaline --help" (or -h) prints the usage on stdout and exits 0,
// "tessaline COMMAND --help" (the option anywhere after COMMAND) prints the
// group's help; the usage goes to stderr, once, only after a usage error.
//
// A command group (msg, keys, job, ...) is one function in its own file,
// declared here and listed in main.cpp's table. It receives the arguments
// after the group name and returns the exit status; it reports failures by
// throwing CommandError (exit 1) or UsageError (exit 2), which main turns
// into the "tessaline: " line. A command builds its whole output first and
// writes it only on success, so that a failure leaves stdout empty.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

class umessage;

namespace tessaline {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The input was read but is invalid, or the operation failed.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line is wrong; main prints the message and the usage text.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

// The bytes of FILE (args[index]; "-" or no argument: stdin). Throws
// UsageError when more arguments follow it, CommandError with the system's
// reason when the file cannot be opened or read ("cannot open FILE: No such
// file or directory").
std::string ReadInput(const Args& args, std::size_t index);

// Writes bytes to stdout unchanged (binary safe) and flushes it. Throws
// CommandError("cannot write standard output: <reason>") when not every byte
// reached the stream.
void WriteOutput(const std::string& bytes);

// One command group: its name, its usage lines, its help and its function.
struct CommandGroup {
  const char* name;
  const char* usage;  // lines, each starting "  tessaline <name> ..."
  const char* help;   // what each command reads and writes, its options
  int (*run)(const Args& args);
};

// The command groups (one file each).
int RunMsg(const Args& args);  // Msg.cpp
extern const char kMsgUsage[];
extern const char kMsgHelp[];
int RunKeys(const Args& args);  // Keys.cpp
extern const char kKeysUsage[];
extern const char kKeysHelp[];
int RunTicket(const Args& args);  // Ticket.cpp
extern const char kTicketUsage[];
extern const char kTicketHelp[];
int RunSettings(const Args& args);  // Settings.cpp
extern const char kSettingsUsage[];
extern const char kSettingsHelp[];
int RunJob(const Args& args);  // Job.cpp
extern const char kJobUsage[];
extern const char kJobHelp[];
int RunPayload(const Args& args);  // Payload.cpp
extern const char kPayloadUsage[];
extern const char kPayloadHelp[];

// A message given in text form or in flat form (first byte 0x01 to 0x04);
// `what` names the input in the CommandError thrown when it is neither
// ("the input is not a message in text form"). Ticket.cpp.
::umessage ReadMessageInput(const std::string& bytes, const char* what);

}  // namespace tessaline
