// Property: for any message read from text, TicketIsWellFormed answers
// without an escaping exception, and gives the same answer for the message's
// flat form read back and for its text form when that reads back (text
// holding null, the form of an infinity, is not read again). With a fixed definitions
// message in force (registry reset before each input), the ticket's
// effective check settings load without an exception, and loading them again
// gives the same list; the ticket boxes are computed without a fault.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "Base/BCheckSetting.h"
#include "datastruct/CheckDefinitions.h"
#include "datastruct/WTicket.h"
#include "utils/umessage.h"

namespace {

const char kDefinitions[] = R"({
  "ColourUsed":{"type":"boolean","defaults":{"sev":"warn"}},
  "MissingTrimBox":{"type":"boolean"},
  "InkWeightTAC":{"type":"limitsHigh","userUnits":true},
  "ResTooLowContone":{"type":"limitsLow","defaults":{"warn":150,"fault":100}},
  "PDFVersionTooHigh":{"type":"limitsHigh"},
  "PDFVersionTooLow":{"type":"limitsLow"},
  "Setting_PDFVersion":{"type":"parameter","defaults":{"note":1.4}},
  "Setting_ProcessProfile":{"type":"stringParameter","defaults":{"P":"x.icc"}},
  "Setting_TACSampleSize":{"type":"combiningParameterLow"}
})";

umessage Definitions() {
  umessage m;
  std::istringstream in(kDefinitions);
  if (!m.read(in)) std::abort();
  return m;
}

bool Check(const umessage& m) { return tsd::TicketIsWellFormed(std::make_shared<umessage>(m)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const umessage definitions = [] {
    std::cerr.rdbuf(nullptr);  // the checks log every reason; keep the run fast
    return Definitions();
  }();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  umessage m;
  if (!m.read(in)) return 0;

  const bool ok = Check(m);
  std::string flat;
  m.flatten(flat);
  umessage back;
  if (!back.unflatten(flat.data(), flat.size()) || Check(back) != ok) std::abort();
  // The text form's own target covers whether every text reads back; here a
  // text that reads back must judge the same.
  std::string text = m.to_text();
  if (text.find("null") == std::string::npos) {
    std::istringstream in2(text);
    umessage again;
    if (again.read(in2) && Check(again) != ok) std::abort();
  }

  tsd::ResetCheckDefinitions();
  tsd::SetDefinitionsMessage(definitions);
  auto ticket = std::make_shared<const umessage>(m);
  BCheckSettingList first;
  first.LoadSettings(ticket);
  const double version = first.RequiredPDFVersion();
  BCheckSettingList second;
  second.LoadSettings(ticket);
  if (!(first.Describe() == second.Describe())) std::abort();
  if (version != 0 && (version < 1.3 || version > 1.7)) std::abort();
  tsd::GetTicketBoxes(ticket);
  return 0;
}
