// The module's plug-in property list (layout in PropertyList.h), placed in
// its own ELF section so that a host reads it from the module file without
// running any of the module's code.
#include <array>
#include <cstdint>
#include <string_view>

#include "PropertyList.h"

namespace {

constexpr char kEntryName[] = "PluginMain";
constexpr char kPluginName[] = "TSIllustrator";

constexpr std::size_t kSize = hostpl::kHeaderSize + hostpl::PropertySize(4) +
                              hostpl::PropertySize(4) + hostpl::PropertySize(sizeof(kEntryName)) +
                              hostpl::PropertySize(sizeof(kPluginName));

constexpr std::array<std::uint8_t, kSize> kList = [] {
  hostpl::Writer<kSize> w(4);
  w.Text(hostpl::kVendor, hostpl::kKindKey, hostpl::kKindPlugin, false);
  w.Int(hostpl::kVendor, hostpl::kInterfaceVersionKey, hostpl::kInterfaceVersion);
  w.Text(hostpl::kVendor, hostpl::kEntryKey, kEntryName, true);
  w.Text(hostpl::kVendor, hostpl::kNameKey, kPluginName, true);
  return w.bytes;
}();

}  // namespace

static_assert(std::string_view(hostpl::kSectionName) == ".tspipl");

// Kept by the linker although nothing refers to it.
[[gnu::used, gnu::section(".tspipl")]] static const std::array<std::uint8_t, kSize>
    gPluginPropertyList = kList;
