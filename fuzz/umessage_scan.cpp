// Property: the scanner behind umessage::read reads any input exactly as the
// reader on the text stream parser (read_reference) does: both succeed or
// both fail with the same exception type and text (line number included),
// and the message each leaves behind is the same down to type codes, array
// flags and the bits of doubles. The scanner is run on the bytes in memory
// and through a stream. An exception that is not a std::exception escapes
// and counts as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

#include "support/MessageDump.h"
#include "utils/umessage.h"
#include "utils/umessage_reader.h"

namespace {

template <typename Read>
std::string Outcome(Read read) {
  umessage m;
  m.add("before", 1);
  std::string out;
  try {
    read(m);
    out = "ok";
  } catch (const std::exception& e) {
    out = std::string(typeid(e).name()) + ": " + e.what();
  }
  out += '\n';
  tstest::DumpMessage(m, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string want = Outcome([&](umessage& m) {
    std::istringstream in(bytes);
    tsu::text_reader::read_reference(m, in);
  });
  const std::string memory =
      Outcome([&](umessage& m) { tsu::text_reader::read_scanned(m, std::string_view(bytes)); });
  const std::string stream = Outcome([&](umessage& m) {
    std::istringstream in(bytes);
    tsu::text_reader::read_scanned(m, in);
  });
  if (memory != want || stream != want) {
    std::fprintf(stderr, "reference:\n%s\nscanned (memory):\n%s\nscanned (stream):\n%s\n",
                 want.c_str(), memory.c_str(), stream.c_str());
    std::abort();
  }
  return 0;
}
