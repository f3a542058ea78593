// tessaline payload: the UTF-16 hex text of window payloads.
//
//   payload encode [FILE]   bytes -> the UTF-16LE bytes of their upper-case
//                           hex digits (4 bytes per byte, no newline)
//   payload decode [FILE]   UTF-16LE hex text -> the bytes, decoded as the
//                           reply window decodes (every input decodes)
#include <string>

#include "Command.h"
#include "utils/HexCodec.h"

namespace tessaline {

int RunPayload(const Args& args) {
  if (args.empty()) throw UsageError("payload needs a command: encode or decode");
  const std::string& command = args[0];
  if (command != "encode" && command != "decode")
    throw UsageError("unknown payload command \"" + command + "\"");
  std::string input = ReadInput(args, 1);
  if (command == "encode") {
    WriteOutput(tsu::EncodeUtf16Hex(input.data(), input.size()));
  } else {
    std::vector<std::uint8_t> bytes = tsu::DecodeUtf16Hex(input.data(), input.size());
    WriteOutput(std::string(bytes.begin(), bytes.end()));
  }
  return kExitOk;
}

extern const char kPayloadUsage[] =
    "  tessaline payload encode [FILE]         bytes -> UTF-16LE hex text\n"
    "  tessaline payload decode [FILE]         UTF-16LE hex text -> bytes\n";

extern const char kPayloadHelp[] =
    "The UTF-16 hex text that the window messages between the plug-in and the\n"
    "desktop application carry.\n"
    "  encode    reads any bytes and writes the UTF-16LE bytes of their upper-case\n"
    "            hex digits (4 bytes per byte read, no newline)\n"
    "  decode    reads UTF-16LE hex text and writes the bytes, decoded as the\n"
    "            plug-in's reply window decodes them (every input decodes)\n";

}  // namespace tessaline
