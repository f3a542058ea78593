// tessaline settings: the check settings a job would load, and the PDF
// version they demand.
//
//   settings [--definitions FILE] [FILE]
//
// FILE holds a "settings" message or a ticket; --definitions gives the check
// definitions message to have in force (the ticket's check profiles need it).
// Prints {"requiredPDFVersion":v,"settings":[...]}, one entry per loaded
// setting (see BCheckSetting::Describe); "settings" is left out when no
// setting was loaded.
#include <string>

#include "Base/BCheckSetting.h"
#include "Command.h"
#include "datastruct/CheckDefinitions.h"
#include "utils/umessage.h"

namespace tessaline {

int RunSettings(const Args& args) {
  Args rest;
  std::string definitionsFile;
  bool haveDefinitions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--definitions") {
      if (i + 1 >= args.size()) throw UsageError("--definitions needs a file");
      definitionsFile = args[++i];
      haveDefinitions = true;
    } else if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
      throw UsageError("unknown option \"" + args[i] + "\"");
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() > 1) throw UsageError("too many arguments");
  const std::string input = rest.empty() ? "-" : rest[0];
  if (haveDefinitions && definitionsFile == "-" && input == "-")
    throw UsageError("the definitions and the settings cannot both come from stdin");

  if (haveDefinitions) {
    tsd::SetDefinitionsMessage(
        ReadMessageInput(ReadInput(Args{definitionsFile}, 0), "the definitions file"));
  }
  umessage message = ReadMessageInput(ReadInput(Args{input}, 0), "the input");

  BCheckSettingList list;
  list.LoadSettings(message);
  umessage out = list.Describe();
  out.add("requiredPDFVersion", list.RequiredPDFVersion());
  std::string text;
  out.write(text);
  text += '\n';
  WriteOutput(text);
  return kExitOk;
}

extern const char kSettingsUsage[] =
    "  tessaline settings [--definitions FILE] [FILE]\n"
    "                                          check settings and the PDF version\n";

extern const char kSettingsHelp[] =
    "Reads a \"settings\" message or a job ticket (text or flat form) and writes\n"
    "the check settings a job would load and the PDF version they demand, on one\n"
    "line: {\"requiredPDFVersion\":v,\"settings\":[...]} (\"settings\" left out\n"
    "when none is loaded; version 0 when nothing demands one).\n"
    "  --definitions FILE   the check definitions message to have in force (a\n"
    "                       ticket's check profiles need it); it and the input\n"
    "                       cannot both come from standard input\n";

}  // namespace tessaline
