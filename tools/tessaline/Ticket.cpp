// tessaline ticket: look into a job ticket in message form.
//
//   ticket check [FILE]  exit 0 when the ticket is well formed, 1 when not;
//                        the check's own log lines on stderr
//   ticket boxes [FILE]  the ticket's boxes as
//                        {"bleedBox":[x,y,w,h],"trimBox":[...],"typeArea":[...]},
//                        a box no destination gives left out
//
// A message input may be in text form or in flat form (first byte 0x01 to
// 0x04).
#include <memory>
#include <sstream>
#include <string>

#include "Command.h"
#include "datastruct/WTicket.h"
#include "utils/Geometry2D.h"
#include "utils/umessage.h"

namespace tessaline {

umessage ReadMessageInput(const std::string& bytes, const char* what) {
  umessage m;
  if (!bytes.empty() && bytes[0] >= 0x01 && bytes[0] <= 0x04) {
    if (!m.unflatten(bytes.data(), bytes.size()))
      throw CommandError(std::string(what) + " is not a message in flat form (versions 1 to 4)");
    return m;
  }
  std::istringstream in(bytes);
  if (!m.read(in)) throw CommandError(std::string(what) + " is not a message in text form");
  return m;
}

namespace {

void AddBox(umessage& out, const char* name, const tsu::Rect2D& r) {
  if (tsu::IsNull(r)) return;
  for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height}) out.add_array(name, v);
}

}  // namespace

int RunTicket(const Args& args) {
  if (args.empty()) throw UsageError("ticket needs a command: check or boxes");
  const std::string& command = args[0];
  if (command != "check" && command != "boxes")
    throw UsageError("unknown ticket command \"" + command + "\"");
  auto ticket = std::make_shared<const umessage>(ReadMessageInput(ReadInput(args, 1), "the input"));

  if (command == "check") return tsd::TicketIsWellFormed(ticket) ? kExitOk : kExitFailed;

  tsd::TicketBoxes boxes = tsd::GetTicketBoxes(ticket);
  umessage out;
  AddBox(out, "bleedBox", boxes.bleedBox);
  AddBox(out, "trimBox", boxes.trimBox);
  AddBox(out, "typeArea", boxes.typeArea);
  std::string text;
  out.write(text);
  text += '\n';
  WriteOutput(text);
  return kExitOk;
}

extern const char kTicketUsage[] =
    "  tessaline ticket check [FILE]           exit 0 when the ticket is well formed\n"
    "  tessaline ticket boxes [FILE]           the ticket's boxes\n";

extern const char kTicketHelp[] =
    "Looks into a job ticket, a message in text or flat form.\n"
    "  check     reads the ticket and writes nothing to standard output: exit 0\n"
    "            when it is well formed, 1 when not, with the check's own lines\n"
    "            on standard error\n"
    "  boxes     reads the ticket and writes its boxes in points on one line,\n"
    "            {\"bleedBox\":[x,y,w,h],\"trimBox\":[...],\"typeArea\":[...]};\n"
    "            a box that no destination gives is left out\n";

}  // namespace tessaline
