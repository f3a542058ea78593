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

#include "utils/umessage.h"
#include "utils/umessage_reader.h"

namespace {

void Describe(const umessage& m, std::string& out) {
  out += '{';
  for (const auto& [name, values] : m.entries()) {
    out += '<';
    out.append(name.data(), name.size());
    out += ">t" + std::to_string(values->type()) + (values->is_array ? "A" : "") + '(';
    if (auto* a = umessage_details::as_impl<std::int32_t>(values.get())) {
      for (std::int32_t v : a->values) out += std::to_string(v) + ',';
    } else if (auto* d = umessage_details::as_impl<double>(values.get())) {
      for (double v : d->values) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%a,", v);
        out += hex;
      }
    } else if (auto* b = umessage_details::as_impl<bool>(values.get())) {
      for (bool v : b->values) out += v ? "T," : "F,";
    } else if (auto* s = umessage_details::as_impl<ustring>(values.get())) {
      for (const ustring& v : s->values) {
        out += std::to_string(v.size()) + ':';
        out.append(v.data(), v.size());
        out += ',';
      }
    } else if (auto* n = umessage_details::as_impl<umessage::ptr>(values.get())) {
      for (const umessage::ptr& v : n->values) Describe(*v, out);
    } else {
      out += '?';
    }
    out += ')';
  }
  out += '}';
}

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
  Describe(m, out);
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
