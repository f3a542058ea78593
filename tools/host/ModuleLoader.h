// Loading a plug-in module: its property list is read from the module file
// (without running the module), checked, and the entry it names resolved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostTypes.h"
#include "PropertyList.h"

namespace host {

using PluginProperties = hostpl::Properties;

// Parses and checks a property list (hostpl::Read).
bool ParsePropertyList(const std::vector<std::uint8_t>& bytes, PluginProperties& out,
                       std::string& error);

struct LoadedModule {
  PluginProperties properties;
  HostPluginEntry entry = nullptr;
};

// Reads and checks the property list of the module at `path`, then loads it
// and resolves its entry. False with a clear `error` otherwise.
bool LoadPluginModule(const std::string& path, LoadedModule& out, std::string& error);

}  // namespace host
