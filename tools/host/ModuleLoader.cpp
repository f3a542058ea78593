/*
 * Loads a plug-in in a fixed order: the property list is read from the file and checked before the
 * module is opened, so a module with a bad list is never loaded; then the entry named in the list
 * is resolved.
 */
#include "ModuleLoader.h"

#include <string_view>

#include "PropertyList.h"
#include "platform/Module.h"

namespace host {

// The platform reads the list where the plug-in's build puts it.
static_assert(std::string_view(hostpl::kSectionName) == tsp::kPropertyListSection);

bool ParsePropertyList(const std::vector<std::uint8_t>& bytes, PluginProperties& out,
                       std::string& error) {
  return hostpl::Read(bytes.data(), bytes.size(), out, error);
}

bool LoadPluginModule(const std::string& path, LoadedModule& out, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!tsp::ReadModulePropertyList(path, bytes, error)) {
    // Each failure keeps the platform's or parser's text in `error` and adds a prefix that names
    // the step.
    error = "no plug-in property list: " + error;
    return false;
  }
  if (!ParsePropertyList(bytes, out.properties, error)) {
    error = "bad plug-in property list in " + path + ": " + error;
    return false;
  }
  tsp::ModuleHandle module = tsp::OpenModule(path, error);
  if (!module.handle) {
    error = "cannot load " + path + ": " + error;
    return false;
  }
  // The symbol's name comes from the parsed property list, not from a fixed name.
  void* entry = tsp::ModuleSymbol(module, out.properties.entry, error);
  if (!entry) {
    error = "the module has no entry " + out.properties.entry + ": " + error;
    return false;
  }
  // The bare symbol address is cast to the plug-in entry type that the caller will invoke.
  out.entry = reinterpret_cast<HostPluginEntry>(entry);
  return true;
}

}  // namespace host
