// Loading a plug-in module: its property list is read from the module file
// (without running the module), checked, and the entry it names resolved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostTypes.h"

namespace host {

struct PluginProperties {
  std::string kind;  // "SPEA"
  int32_t interfaceVersion = -1;
  std::string entry;  // "PluginMain"
  std::string name;
};

// Parses the list (layout in PropertyList.h). False with `error` set when it
// is malformed, lacks a property, or names another kind or interface version.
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
