// Property: read of any text ends in true or false without a crash or an
// escaping exception; when it succeeds, the flat form of the message reads back
// to the same text, and the text settles after one more read: write, read,
// write, read, write gives the same text the last two times (a read changes
// -0 to 0 and doubles without fraction to ints once; a text holding null, the
// form of an infinity, is not read again, nor is one with a name holding a
// double quote or a backslash: names are written as stored, not escaped).
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "utils/umessage.h"

namespace {
bool NamesPlain(const umessage& m) {
  for (const auto& [name, values] : m.entries()) {
    if (std::string_view(name).find_first_of("\"\\") != std::string_view::npos) return false;
    if (auto* nested = umessage_details::as_impl<umessage::ptr>(values.get())) {
      for (const auto& p : nested->values) {
        if (p && !NamesPlain(*p)) return false;
      }
    }
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    std::cerr.rdbuf(nullptr);  // the readers log every error; keep the run fast
    return true;
  }();
  (void)quiet;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  umessage m;
  if (!m.read(in)) return 0;
  std::string text = m.to_text();

  std::string flat;
  m.flatten(flat);
  umessage back;
  if (!back.unflatten(flat.data(), flat.size())) std::abort();
  if (back.to_text() != text) std::abort();

  if (text.find("null") != std::string::npos || !NamesPlain(m)) return 0;
  std::istringstream in2(text);
  umessage again;
  if (!again.read(in2)) std::abort();
  std::string settled = again.to_text();
  std::istringstream in3(settled);
  umessage third;
  if (!third.read(in3)) std::abort();
  if (third.to_text() != settled) std::abort();
  return 0;
}
