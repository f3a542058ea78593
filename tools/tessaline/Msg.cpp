// tessaline msg: convert and show messages.
//
//   msg flatten [FILE]  text form -> flat form (version 4), binary on stdout
//   msg text [FILE]     flat form (versions 1-4) -> compact text form
//   msg pretty [FILE]   either form -> diagnostic form; a flat form is told
//                       by its first byte, 0x01 to 0x04
#include <sstream>
#include <string>

#include "Command.h"
#include "utils/umessage.h"

namespace tessaline {

namespace {

umessage ReadText(const std::string& bytes) {
  std::istringstream in(bytes);
  umessage m;
  if (!m.read(in)) throw CommandError("the input is not a message in text form");
  return m;
}

umessage ReadFlat(const std::string& bytes) {
  umessage m;
  if (!m.unflatten(bytes.data(), bytes.size()))
    throw CommandError("the input is not a message in flat form (versions 1 to 4)");
  return m;
}

bool LooksFlat(const std::string& bytes) {
  return !bytes.empty() && bytes[0] >= 0x01 && bytes[0] <= 0x04;
}

}  // namespace

int RunMsg(const Args& args) {
  if (args.empty()) throw UsageError("msg needs a command: flatten, text or pretty");
  const std::string& command = args[0];
  if (command != "flatten" && command != "text" && command != "pretty")
    throw UsageError("unknown msg command \"" + command + "\"");
  std::string input = ReadInput(args, 1);
  std::string output;
  if (command == "flatten") {
    ReadText(input).flatten(output);
  } else if (command == "text") {
    ReadFlat(input).write(output);
    output += '\n';
  } else {
    umessage m = LooksFlat(input) ? ReadFlat(input) : ReadText(input);
    output = m.to_diagnostic();
    output += '\n';
  }
  WriteOutput(output);
  return kExitOk;
}

extern const char kMsgUsage[] =
    "  tessaline msg flatten [FILE]            message text form -> flat form\n"
    "  tessaline msg text [FILE]               message flat form -> text form\n"
    "  tessaline msg pretty [FILE]             message in either form -> diagnostic form\n";

extern const char kMsgHelp[] =
    "Converts a message (the system's structured value) between its forms.\n"
    "  flatten   reads a message in text form (JSON-like) and writes its flat form,\n"
    "            version 4 (binary)\n"
    "  text      reads a message in flat form (versions 1 to 4) and writes its compact\n"
    "            text form on one line\n"
    "  pretty    reads a message in either form (a flat form starts with a byte 0x01\n"
    "            to 0x04) and writes the indented diagnostic form for people\n";

}  // namespace tessaline
