// The suites of the plug-in's lifetime, menus, timers, texts and paths.
// Each operation goes through HostCall, so it is counted, recorded and can
// be made to fail by the fault options.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "HostState.h"
#include "Suites.h"
#include "platform/Files.h"
#include "utils/ustring.h"

namespace host {
namespace {

HostState& H() { return TheHost(); }

// Host objects handed out as handles: texts and paths.
struct Objects {
  std::map<std::size_t, std::string> texts;
  std::map<std::size_t, std::string> paths;
  std::size_t next = 1;
};
Objects& O() {
  static Objects o;
  return o;
}

bool HasGroup(const std::string& name) {
  for (const MenuGroup& g : H().groups) {
    if (g.name == name) return true;
  }
  return false;
}

MenuItem* Item(HostMenuItemHandle handle) {
  std::size_t i = FromHandle(handle);
  return i >= 1 && i <= H().items.size() ? &H().items[i - 1] : nullptr;
}

// ---- SP Access Suite ----
const HostAccessSuite kAccess = {
    [](HostPluginRef, HostAccessRef* access) {
      return HostCall("SP Access Suite/AcquirePlugin", [&]() -> HostErr {
        if (!access) return kHostBadParameterErr;
        *access = ToHandle<HostAccessRef>(++H().accessHeld);
        return kHostNoErr;
      });
    },
    [](HostAccessRef access) {
      return HostCall("SP Access Suite/ReleasePlugin", [&]() -> HostErr {
        if (!access || H().accessHeld <= 0) return kHostBadParameterErr;
        --H().accessHeld;
        return kHostNoErr;
      });
    }};

// ---- SP Plug-ins Suite ----
const HostPluginsSuite kPlugins = {
    [](HostPluginRef, const char* name) {
      return HostCall("SP Plug-ins Suite/SetPluginName", [&]() -> HostErr {
        if (!name) return kHostBadParameterErr;
        H().pluginName = name;
        return kHostNoErr;
      });
    },
    [](HostPluginRef, const char** name) {
      return HostCall("SP Plug-ins Suite/GetPluginName", [&]() -> HostErr {
        if (!name) return kHostBadParameterErr;
        *name = H().pluginName.c_str();
        return kHostNoErr;
      });
    }};

// ---- AI Notifier Suite ----
const HostNotifierSuite kNotifier = {
    [](HostPluginRef, const char* name, const char* type, HostNotifierHandle* notifier) {
      return HostCall("AI Notifier Suite/AddNotifier", [&]() -> HostErr {
        if (!name || !type || !notifier) return kHostBadParameterErr;
        H().notifiers.push_back({name, type});
        *notifier = ToHandle<HostNotifierHandle>(H().notifiers.size());
        return kHostNoErr;
      });
    }};

// ---- AI Context Suite ----
const HostContextSuite kContext = {
    [](HostPluginRef, HostAppContext* context) {
      return HostCall("AI Context Suite/PushAppContext", [&]() -> HostErr {
        if (!context) return kHostBadParameterErr;
        *context = ToHandle<HostAppContext>(++H().contextDepth);
        return kHostNoErr;
      });
    },
    [](HostAppContext context) {
      return HostCall("AI Context Suite/PopAppContext", [&]() -> HostErr {
        // Contexts are popped in the reverse order of their pushes.
        if (FromHandle(context) != static_cast<std::size_t>(H().contextDepth) ||
            H().contextDepth <= 0) {
          return kHostBadParameterErr;
        }
        --H().contextDepth;
        return kHostNoErr;
      });
    }};

// ---- AI Timer Suite ----
const HostTimerSuite kTimer = {
    [](HostPluginRef, const char* name, int32_t period, HostTimerHandle* timer) {
      return HostCall("AI Timer Suite/AddTimer", [&]() -> HostErr {
        if (!name || !timer || period <= 0) return kHostBadParameterErr;
        H().timers.push_back({name, period, false, 0, {}});
        *timer = ToHandle<HostTimerHandle>(H().timers.size());
        return kHostNoErr;
      });
    },
    [](HostTimerHandle timer, HostBoolean active) {
      return HostCall("AI Timer Suite/SetTimerActive", [&]() -> HostErr {
        std::size_t i = FromHandle(timer);
        if (i < 1 || i > H().timers.size()) return kHostBadParameterErr;
        Timer& t = H().timers[i - 1];
        t.active = active != 0;
        t.due =
            std::chrono::steady_clock::now() + std::chrono::microseconds(t.period * 1000000LL / 60);
        return kHostNoErr;
      });
    }};

// ---- AI Runtime Suite ----
const HostRuntimeSuite kRuntime = {[](int32_t* major) {
  return HostCall("AI Runtime Suite/GetAppMajorVersion", [&]() -> HostErr {
    if (!major) return kHostBadParameterErr;
    *major = H().options.majorVersion;
    return kHostNoErr;
  });
}};

// ---- AI Unicode String Suite ----
const HostUnicodeStringSuite kUnicode = {
    [](const char* text, int32_t length, HostUnicodeString* string) {
      return HostCall("AI Unicode String Suite/FromUTF8", [&]() -> HostErr {
        if (!text || !string) return kHostBadParameterErr;
        std::size_t id = O().next++;
        O().texts[id] =
            length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
        *string = ToHandle<HostUnicodeString>(id);
        return kHostNoErr;
      });
    },
    [](HostUnicodeString string, char* buffer, int32_t size, int32_t* needed) {
      return HostCall("AI Unicode String Suite/ToUTF8", [&]() -> HostErr {
        auto it = O().texts.find(FromHandle(string));
        if (it == O().texts.end() || size < 0) return kHostBadParameterErr;
        if (needed) *needed = static_cast<int32_t>(it->second.size());
        if (buffer && static_cast<std::size_t>(size) > it->second.size()) {
          std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        }
        return kHostNoErr;
      });
    },
    [](HostUnicodeString string) {
      return HostCall("AI Unicode String Suite/Dispose", [&]() -> HostErr {
        return O().texts.erase(FromHandle(string)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    }};

// ---- AI Menu Suite ----
const HostMenuSuite kMenu = {
    [](HostPluginRef, const char* itemKey, const char* group, HostUnicodeString text,
       int32_t options, HostMenuItemHandle* item) {
      return HostCall("AI Menu Suite/AddMenuItem", [&]() -> HostErr {
        auto t = O().texts.find(FromHandle(text));
        if (!itemKey || !group || !item || t == O().texts.end() || !HasGroup(group)) {
          return kHostBadParameterErr;
        }
        H().items.push_back({itemKey, group, t->second, options, true});
        *item = ToHandle<HostMenuItemHandle>(H().items.size());
        return kHostNoErr;
      });
    },
    [](const char* name, int32_t options, HostMenuItemHandle parent, HostMenuGroup* group) {
      return HostCall("AI Menu Suite/AddMenuGroupAsSubMenu", [&]() -> HostErr {
        if (!name || !group || !Item(parent)) return kHostBadParameterErr;
        H().groups.push_back({name, FromHandle(parent), options});
        *group = ToHandle<HostMenuGroup>(H().groups.size());
        return kHostNoErr;
      });
    },
    [](HostMenuItemHandle item) {
      return HostCall("AI Menu Suite/EnableItem", [&]() -> HostErr {
        MenuItem* m = Item(item);
        if (!m) return kHostBadParameterErr;
        m->enabled = true;
        return kHostNoErr;
      });
    },
    [](HostMenuItemHandle item) {
      return HostCall("AI Menu Suite/DisableItem", [&]() -> HostErr {
        MenuItem* m = Item(item);
        if (!m) return kHostBadParameterErr;
        m->enabled = false;
        return kHostNoErr;
      });
    }};

// ---- SP Blocks Suite ----
const HostBlocksSuite kBlocks = {[](size_t size, void** block) {
                                   return HostCall(
                                       "SP Blocks Suite/AllocateBlock", [&]() -> HostErr {
                                         if (!block) return kHostBadParameterErr;
                                         *block = std::malloc(size == 0 ? 1 : size);
                                         return *block ? kHostNoErr : kHostOutOfMemoryErr;
                                       });
                                 },
                                 [](void* block) {
                                   return HostCall("SP Blocks Suite/FreeBlock", [&]() -> HostErr {
                                     std::free(block);
                                     return kHostNoErr;
                                   });
                                 }};

// ---- AI File Path Suite ----
const HostFilePathSuite kFilePath = {
    [](HostUnicodeString text, HostFilePath* path) {
      return HostCall("AI File Path Suite/FromText", [&]() -> HostErr {
        auto t = O().texts.find(FromHandle(text));
        if (t == O().texts.end() || !path) return kHostBadParameterErr;
        std::size_t id = O().next++;
        O().paths[id] = t->second;
        *path = ToHandle<HostFilePath>(id);
        return kHostNoErr;
      });
    },
    [](HostFilePath path, HostUnicodeString* text) {
      return HostCall("AI File Path Suite/ToText", [&]() -> HostErr {
        auto p = O().paths.find(FromHandle(path));
        if (p == O().paths.end() || !text) return kHostBadParameterErr;
        std::size_t id = O().next++;
        O().texts[id] = p->second;
        *text = ToHandle<HostUnicodeString>(id);
        return kHostNoErr;
      });
    },
    [](HostFilePath path) {
      return HostCall("AI File Path Suite/Dispose", [&]() -> HostErr {
        return O().paths.erase(FromHandle(path)) == 1 ? kHostNoErr : kHostBadParameterErr;
      });
    }};

// ---- AI User Suite ----
const HostUserSuite kUser = {[](HostUnicodeString* name) {
  return HostCall("AI User Suite/GetApplicationName", [&]() -> HostErr {
    if (!name) return kHostBadParameterErr;
    std::size_t id = O().next++;
    O().texts[id] = "tessaline-host";
    *name = ToHandle<HostUnicodeString>(id);
    return kHostNoErr;
  });
}};

// ---- AI Folders Suite ----
const HostFoldersSuite kFolders = {[](int32_t kind, HostBoolean, HostFilePath* folder) {
  return HostCall("AI Folders Suite/FindFolder", [&]() -> HostErr {
    if (!folder) return kHostBadParameterErr;
    std::u16string path;
    if (kind == kHostFolderApplication) {
      if (!tsp::ExecutablePath(path)) return kHostFileErr;
      std::size_t slash = path.find_last_of(u"/\\");
      if (slash != std::u16string::npos) path.resize(slash);
    } else if (kind == kHostFolderTemporary) {
      if (!tsp::TempFolder(path)) return kHostFileErr;
    } else {
      return kHostBadParameterErr;
    }
    *folder = NewPathObject(ustring(std::u16string_view(path)).c_str());
    return kHostNoErr;
  });
}};

}  // namespace

HostFilePath NewPathObject(const std::string& text) {
  std::size_t id = O().next++;
  O().paths[id] = text;
  return ToHandle<HostFilePath>(id);
}

bool PathObjectText(HostFilePath path, std::string& text) {
  auto p = O().paths.find(FromHandle(path));
  if (p == O().paths.end()) return false;
  text = p->second;
  return true;
}

bool UnicodeObjectText(HostUnicodeString string, std::string& text) {
  auto t = O().texts.find(FromHandle(string));
  if (t == O().texts.end()) return false;
  text = t->second;
  return true;
}

std::vector<SuiteEntry> CoreSuites() {
  return {
      {kHostAccessSuite, kHostAccessSuiteVersion, &kAccess},
      {kHostPluginsSuite, kHostPluginsSuiteVersion, &kPlugins},
      {kHostNotifierSuite, kHostNotifierSuiteVersion, &kNotifier},
      {kHostContextSuite, kHostContextSuiteVersion, &kContext},
      {kHostUserSuite, kHostUserSuiteVersion, &kUser},
      {kHostFilePathSuite, kHostFilePathSuiteVersion, &kFilePath},
      {kHostFoldersSuite, kHostFoldersSuiteVersion, &kFolders},
      {kHostBlocksSuite, kHostBlocksSuiteVersion, &kBlocks},
      {kHostMenuSuite, kHostMenuSuiteVersion, &kMenu},
      {kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion, &kUnicode},
      {kHostTimerSuite, kHostTimerSuiteVersion, &kTimer},
      {kHostRuntimeSuite, kHostRuntimeSuiteVersion, &kRuntime},
  };
}

}  // namespace host
