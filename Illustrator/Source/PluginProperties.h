// The module's plug-in property list (layout in PropertyList.h): the one
// source of its bytes. POSIX builds put them in the module's ELF section
// (PluginProperties.cpp); Windows builds write them to a file at build time
// (PropertyListWriter/) that the module's resource script embeds.
#pragma once

#include "PropertyList.h"

inline constexpr auto kPluginPropertyList = hostpl::PluginPropertyList("TSIllustrator");
