// Property: reading a plug-in property list never reads past its bytes and
// throws nothing; a list it accepts, written again with the same four
// properties, reads back to the same values.
#include <cstdint>
#include <string>
#include <vector>

#include "Illustrator/Host/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  hostpl::Properties p;
  std::string error;
  if (!hostpl::Read(bytes.data(), bytes.size(), p, error)) return 0;
  if (p.entry.size() > 200 || p.name.size() > 200) return 0;  // the writer's text limit

  hostpl::Writer<1024> w(4);
  w.Text(hostpl::kVendor, hostpl::kKindKey, p.kind, false);
  w.Int(hostpl::kVendor, hostpl::kInterfaceVersionKey, p.interfaceVersion);
  w.Text(hostpl::kVendor, hostpl::kEntryKey, p.entry, true);
  w.Text(hostpl::kVendor, hostpl::kNameKey, p.name, true);
  hostpl::Properties again;
  if (!hostpl::Read(w.bytes.data(), w.size, again, error) || again.kind != p.kind ||
      again.interfaceVersion != p.interfaceVersion || again.entry != p.entry ||
      again.name != p.name) {
    __builtin_trap();
  }
  return 0;
}
