#include "ModuleLoader.h"

#include "PropertyList.h"
#include "platform/Module.h"

namespace host {
namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A zero-terminated text property's value (without the zero).
bool Text(const std::vector<std::uint8_t>& data, std::string& out) {
  if (data.empty() || data.back() != 0) return false;
  out.assign(data.begin(), data.end() - 1);
  return out.find('\0') == std::string::npos;
}

}  // namespace

bool ParsePropertyList(const std::vector<std::uint8_t>& bytes, PluginProperties& out,
                       std::string& error) {
  out = PluginProperties();
  if (bytes.size() < hostpl::kHeaderSize) {
    error = "property list too short";
    return false;
  }
  if (U32(bytes.data()) != hostpl::kListVersion) {
    error = "property list version " + std::to_string(U32(bytes.data())) + " is not 0";
    return false;
  }
  std::uint32_t count = U32(bytes.data() + 4);
  std::size_t pos = hostpl::kHeaderSize;
  bool haveKind = false, haveVersion = false, haveEntry = false, haveName = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - pos < hostpl::kPropertyHeaderSize) {
      error = "property " + std::to_string(i) + " runs past the list";
      return false;
    }
    std::string vendor(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4));
    std::string key(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                    bytes.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    std::uint32_t length = U32(bytes.data() + pos + 12);
    pos += hostpl::kPropertyHeaderSize;
    std::size_t padded = hostpl::Padded(length);
    if (length > bytes.size() - pos || padded > bytes.size() - pos) {
      error = "property " + key + " runs past the list";
      return false;
    }
    std::vector<std::uint8_t> data(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += padded;
    if (vendor != hostpl::kVendor) continue;
    if (key == hostpl::kKindKey) {
      if (length != 4) {
        error = "property kind is not four characters";
        return false;
      }
      out.kind.assign(data.begin(), data.end());
      haveKind = true;
    } else if (key == hostpl::kInterfaceVersionKey) {
      if (length != 4) {
        error = "property ivrs is not a 32-bit number";
        return false;
      }
      out.interfaceVersion = static_cast<int32_t>(U32(data.data()));
      haveVersion = true;
    } else if (key == hostpl::kEntryKey) {
      if (!Text(data, out.entry) || out.entry.empty()) {
        error = "property wx86 is not a zero-terminated name";
        return false;
      }
      haveEntry = true;
    } else if (key == hostpl::kNameKey) {
      if (!Text(data, out.name)) {
        error = "property pinm is not a zero-terminated name";
        return false;
      }
      haveName = true;
    }
  }
  if (!haveKind || !haveVersion || !haveEntry || !haveName) {
    error = std::string("property list lacks ") + (!haveKind      ? "kind"
                                                   : !haveVersion ? "ivrs"
                                                   : !haveEntry   ? "wx86"
                                                                  : "pinm");
    return false;
  }
  if (out.kind != hostpl::kKindPlugin) {
    error = "module kind is \"" + out.kind + "\", not \"SPEA\"";
    return false;
  }
  if (out.interfaceVersion != hostpl::kInterfaceVersion) {
    error = "module interface version is " + std::to_string(out.interfaceVersion) + ", not 2";
    return false;
  }
  return true;
}

bool LoadPluginModule(const std::string& path, LoadedModule& out, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!tsp::ReadModuleSection(path, hostpl::kSectionName, bytes, error)) {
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
  void* entry = tsp::ModuleSymbol(module, out.properties.entry, error);
  if (!entry) {
    error = "the module has no entry " + out.properties.entry + ": " + error;
    return false;
  }
  out.entry = reinterpret_cast<HostPluginEntry>(entry);
  return true;
}

}  // namespace host
