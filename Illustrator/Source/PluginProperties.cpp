// The module's plug-in property list, placed in its own ELF section so that a
// host reads it from the module file without running any of the module's code.
#include <string_view>

#include "PluginProperties.h"

static_assert(std::string_view(hostpl::kSectionName) == ".tspipl");

// Kept by the linker although nothing refers to it.
[[gnu::used, gnu::section(".tspipl")]] static const auto gPluginPropertyList = kPluginPropertyList;
