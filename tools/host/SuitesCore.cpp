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

// The text and path objects handed out to the plug-in, by handle.
struct TextAndPathObjects {
  // Maps each live text object's handle to its UTF-8 text; objects enter through NewTextObject and
  // leave through the Unicode string suite's Dispose.
  std::map<std::size_t, std::string> texts;
  // Maps each live path object's handle to its path text, filled by NewPathObject and emptied by
  // the file path suite's Dispose.
  std::map<std::size_t, std::string> paths;
  // One counter serves both maps, so a handle names an object in at most one of them, and since it
  // starts at 1 no object ever gets handle 0.
  std::size_t next = 1;
};
// The store is a function-local static, built on first use and kept for the life of the process,
// so every suite operation sees the same objects.
TextAndPathObjects& Objects() {
  static TextAndPathObjects objects;
  return objects;
}

// Takes the next shared id and stores a copy of the text under it; for example, a first text
// object gets 1 and a path object made after it gets 2.
HostUnicodeString NewTextObject(const std::string& text) {
  std::size_t id = Objects().next++;
  Objects().texts[id] = text;
  return ToHandle<HostUnicodeString>(id);
}

// The text of a live text or path object; null for any other handle.
const std::string* TextOf(HostUnicodeString string) {
  // Only the text map is searched, so passing a path object's handle here yields null.
  auto it = Objects().texts.find(FromHandle(string));
  return it == Objects().texts.end() ? nullptr : &it->second;
}
// Only the path map is searched; a text object's handle yields null.
const std::string* PathOf(HostFilePath path) {
  auto it = Objects().paths.find(FromHandle(path));
  return it == Objects().paths.end() ? nullptr : &it->second;
}

// Linear search by name over all groups; AddMenuItem accepts only a group name already present
// here.
bool HasMenuGroup(const std::string& name) {
  for (const MenuGroup& g : TheHost().groups) {
    if (g.name == name) return true;
  }
  return false;
}

// Menu item handles are 1-based positions in `items`: with three items, handle 3 gives items[2],
// while 0 or 4 gives null.
MenuItem* MenuItemOf(HostMenuItemHandle handle) {
  std::vector<MenuItem>& items = TheHost().items;
  std::size_t i = FromHandle(handle);
  return i >= 1 && i <= items.size() ? &items[i - 1] : nullptr;
}

// Every operation below wraps its body in HostCall under a "Suite/Operation" name, and that name
// is what the call records show.
const HostAccessSuite kAccess = {
    .AcquirePlugin =
        [](HostPluginRef, HostAccessRef* access) {
          // The handle is the hold count after the increment, so the first acquire gives handle 1
          // and a second gives 2.
          return HostCall("SP Access Suite/AcquirePlugin", [&]() -> HostErr {
            if (!access) return kHostBadParameterErr;
            *access = ToHandle<HostAccessRef>(++TheHost().accessHeld);
            return kHostNoErr;
          });
        },
    .ReleasePlugin =
        [](HostAccessRef access) {
          return HostCall("SP Access Suite/ReleasePlugin", [&]() -> HostErr {
            // Any non-null handle releases one hold, whichever acquire it came from, and the count
            // never drops below zero.
            if (!access || TheHost().accessHeld <= 0) return kHostBadParameterErr;
            --TheHost().accessHeld;
            return kHostNoErr;
          });
        },
};

const HostPluginsSuite kPlugins = {
    .SetPluginName =
        [](HostPluginRef, const char* name) {
          // The name is copied into a std::string, so the caller's buffer need not outlive the
          // call.
          return HostCall("SP Plug-ins Suite/SetPluginName", [&]() -> HostErr {
            if (!name) return kHostBadParameterErr;
            TheHost().pluginName = name;
            return kHostNoErr;
          });
        },
    .GetPluginName =
        [](HostPluginRef, const char** name) {
          // The pointer handed back is into pluginName's buffer, so it stays valid only until the
          // next SetPluginName changes that string.
          return HostCall("SP Plug-ins Suite/GetPluginName", [&]() -> HostErr {
            if (!name) return kHostBadParameterErr;
            *name = TheHost().pluginName.c_str();
            return kHostNoErr;
          });
        },
};

const HostNotifierSuite kNotifier = {
    .AddNotifier =
        [](HostPluginRef, const char* name, const char* type, HostNotifierHandle* notifier) {
          return HostCall("AI Notifier Suite/AddNotifier", [&]() -> HostErr {
            if (!name || !type || !notifier) return kHostBadParameterErr;
            // Notifiers are only ever appended, and each one's handle is its 1-based position,
            // i.e. the new size.
            TheHost().notifiers.push_back({name, type});
            *notifier = ToHandle<HostNotifierHandle>(TheHost().notifiers.size());
            return kHostNoErr;
          });
        },
};

const HostContextSuite kContext = {
    .PushAppContext =
        [](HostPluginRef, HostAppContext* context) {
          // The handle is the depth after the push, so nested pushes give 1, 2, 3 in turn.
          return HostCall("AI Context Suite/PushAppContext", [&]() -> HostErr {
            if (!context) return kHostBadParameterErr;
            *context = ToHandle<HostAppContext>(++TheHost().contextDepth);
            return kHostNoErr;
          });
        },
    .PopAppContext =
        [](HostAppContext context) {
          return HostCall("AI Context Suite/PopAppContext", [&]() -> HostErr {
            // Contexts are popped in the reverse order of their pushes.
            int& depth = TheHost().contextDepth;
            // Only the innermost context can be popped: at depth 2, popping handle 1 fails while
            // handle 2 succeeds and leaves depth 1.
            if (FromHandle(context) != static_cast<std::size_t>(depth) || depth <= 0) {
              return kHostBadParameterErr;
            }
            --depth;
            return kHostNoErr;
          });
        },
};

const HostUserSuite kUser = {
    .GetApplicationName =
        [](HostUnicodeString* name) {
          // Each call makes a new text object, which the caller is expected to give back through
          // the Unicode string suite's Dispose.
          return HostCall("AI User Suite/GetApplicationName", [&]() -> HostErr {
            if (!name) return kHostBadParameterErr;
            *name = NewTextObject("tessaline-host");
            return kHostNoErr;
          });
        },
};

const HostFoldersSuite kFolders = {
    .FindFolder =
        [](int32_t kind, HostBoolean, HostFilePath* folder) {
          return HostCall("AI Folders Suite/FindFolder", [&]() -> HostErr {
            if (!folder) return kHostBadParameterErr;
            // The folder is found as UTF-16 and converted to UTF-8 through ustring before being
            // stored as a path object.
            std::u16string path;
            if (kind == kHostFolderApplication) {
              if (!tsp::ExecutablePath(path)) return kHostFileErr;
              // The application folder is the executable's directory, cut at the last slash or
              // backslash, so "C:\app\host.exe" becomes "C:\app"; a path with no separator is kept
              // whole.
              std::size_t slash = path.find_last_of(u"/\\");
              if (slash != std::u16string::npos) path.resize(slash);
            } else if (kind == kHostFolderTemporary) {
              if (!tsp::TempFolder(path)) return kHostFileErr;
            } else {
              // Folder kinds other than application and temporary are refused, and no path object
              // is made.
              return kHostBadParameterErr;
            }
            *folder = NewPathObject(ustring(std::u16string_view(path)).c_str());
            return kHostNoErr;
          });
        },
};

const HostBlocksSuite kBlocks = {
    .AllocateBlock =
        [](size_t size, void** block) {
          return HostCall("SP Blocks Suite/AllocateBlock", [&]() -> HostErr {
            if (!block) return kHostBadParameterErr;
            *block = std::malloc(size == 0 ? 1 : size);
            // A zero size is rounded up to one byte, so success always gives a non-null block; a
            // null from malloc is reported as out of memory.
            return *block ? kHostNoErr : kHostOutOfMemoryErr;
          });
        },
    .FreeBlock =
        [](void* block) {
          return HostCall("SP Blocks Suite/FreeBlock", [&]() -> HostErr {
            // std::free ignores null, so freeing a null block also answers no error.
            std::free(block);
            return kHostNoErr;
          });
        },
};

const HostTimerSuite kTimer = {
    .AddTimer =
        [](HostPluginRef, const char* name, int32_t period, HostTimerHandle* timer) {
          return HostCall("AI Timer Suite/AddTimer", [&]() -> HostErr {
            // The period must be positive; the timer is appended inactive, and only SetTimerActive
            // changes that here.
            if (!name || !timer || period <= 0) return kHostBadParameterErr;
            TheHost().timers.push_back({name, period, false, 0, {}});
            *timer = ToHandle<HostTimerHandle>(TheHost().timers.size());
            return kHostNoErr;
          });
        },
    .SetTimerActive =
        [](HostTimerHandle timer, HostBoolean active) {
          return HostCall("AI Timer Suite/SetTimerActive", [&]() -> HostErr {
            std::vector<Timer>& timers = TheHost().timers;
            std::size_t i = FromHandle(timer);
            // Timer handles are 1-based positions in `timers`, as AddTimer hands them out.
            if (i < 1 || i > timers.size()) return kHostBadParameterErr;
            Timer& t = timers[i - 1];
            t.active = active != 0;
            // The due time is reset to now plus one interval on both activation and deactivation,
            // so it always counts from this call.
            t.due = std::chrono::steady_clock::now() + t.Interval();
            return kHostNoErr;
          });
        },
};

const HostRuntimeSuite kRuntime = {
    .GetAppMajorVersion =
        [](int32_t* major) {
          return HostCall("AI Runtime Suite/GetAppMajorVersion", [&]() -> HostErr {
            // The version comes from the host options rather than a constant, so each run can
            // choose the version it reports.
            if (!major) return kHostBadParameterErr;
            *major = TheHost().options.majorVersion;
            return kHostNoErr;
          });
        },
};

const HostMenuSuite kMenu = {
    .AddMenuItem =
        [](HostPluginRef, const char* itemKey, const char* group, HostUnicodeString text,
           int32_t options, HostMenuItemHandle* item) {
          return HostCall("AI Menu Suite/AddMenuItem", [&]() -> HostErr {
            // The text is looked up first; a null or disposed text handle gives null and the call
            // fails.
            const std::string* shown = TextOf(text);
            // The group must already exist by name, for example one added through
            // AddMenuGroupAsSubMenu.
            if (!itemKey || !group || !item || !shown || !HasMenuGroup(group)) {
              return kHostBadParameterErr;
            }
            // The item copies the text, so disposing the text object afterwards leaves the menu
            // unchanged; every item starts enabled, and its handle is its 1-based position.
            TheHost().items.push_back({itemKey, group, *shown, options, true});
            *item = ToHandle<HostMenuItemHandle>(TheHost().items.size());
            return kHostNoErr;
          });
        },
    .AddMenuGroupAsSubMenu =
        [](const char* name, int32_t options, HostMenuItemHandle parent, HostMenuGroup* group) {
          return HostCall("AI Menu Suite/AddMenuGroupAsSubMenu", [&]() -> HostErr {
            // The parent must be a live menu item, and its 1-based index is stored as the group's
            // parent item.
            if (!name || !group || !MenuItemOf(parent)) return kHostBadParameterErr;
            // Group handles are 1-based positions in `groups`, matching the order of creation.
            TheHost().groups.push_back({name, FromHandle(parent), options});
            *group = ToHandle<HostMenuGroup>(TheHost().groups.size());
            return kHostNoErr;
          });
        },
    .EnableItem =
        [](HostMenuItemHandle item) {
          return HostCall("AI Menu Suite/EnableItem", [&]() -> HostErr {
            // Enabling an item that is already enabled is not an error.
            MenuItem* m = MenuItemOf(item);
            if (!m) return kHostBadParameterErr;
            m->enabled = true;
            return kHostNoErr;
          });
        },
    .DisableItem =
        [](HostMenuItemHandle item) {
          return HostCall("AI Menu Suite/DisableItem", [&]() -> HostErr {
            // Disabling is the mirror of EnableItem and has the same handle check.
            MenuItem* m = MenuItemOf(item);
            if (!m) return kHostBadParameterErr;
            m->enabled = false;
            return kHostNoErr;
          });
        },
};

const HostUnicodeStringSuite kUnicodeString = {
    .FromUTF8 =
        [](const char* text, int32_t length, HostUnicodeString* string) {
          // A negative length means the text is NUL-terminated; otherwise exactly `length` bytes
          // are taken, so ("abc", 2) stores "ab".
          return HostCall("AI Unicode String Suite/FromUTF8", [&]() -> HostErr {
            if (!text || !string) return kHostBadParameterErr;
            *string =
                NewTextObject(length < 0 ? std::string(text)
                                         : std::string(text, static_cast<std::size_t>(length)));
            return kHostNoErr;
          });
        },
    .ToUTF8 =
        [](HostUnicodeString string, char* buffer, int32_t size, int32_t* needed) {
          return HostCall("AI Unicode String Suite/ToUTF8", [&]() -> HostErr {
            const std::string* text = TextOf(string);
            // A negative buffer size is refused before anything is written.
            if (!text || size < 0) return kHostBadParameterErr;
            // `needed` is the byte count without the terminator: 3 for "abc".
            if (needed) *needed = static_cast<int32_t>(text->size());
            // The copy happens only when the buffer holds the text plus its terminator, so "abc"
            // needs size 4 or more; a smaller buffer is left untouched and the call still answers
            // no error, so callers compare `needed` with `size`.
            if (buffer && static_cast<std::size_t>(size) > text->size()) {
              std::memcpy(buffer, text->c_str(), text->size() + 1);
            }
            return kHostNoErr;
          });
        },
    .Dispose =
        [](HostUnicodeString string) {
          // The text object is removed from the text map through ReleaseObject.
          return HostCall("AI Unicode String Suite/Dispose",
                          [&] { return ReleaseObject(Objects().texts, string); });
        },
};

const HostFilePathSuite kFilePath = {
    .FromText =
        [](HostUnicodeString text, HostFilePath* path) {
          // The path gets its own copy of the text, so the text object stays live and must still
          // be disposed by the caller.
          return HostCall("AI File Path Suite/FromText", [&]() -> HostErr {
            const std::string* t = TextOf(text);
            if (!t || !path) return kHostBadParameterErr;
            *path = NewPathObject(*t);
            return kHostNoErr;
          });
        },
    .ToText =
        [](HostFilePath path, HostUnicodeString* text) {
          // The text object made here is new and separate from the path, so each must be disposed
          // on its own.
          return HostCall("AI File Path Suite/ToText", [&]() -> HostErr {
            const std::string* p = PathOf(path);
            if (!p || !text) return kHostBadParameterErr;
            *text = NewTextObject(*p);
            return kHostNoErr;
          });
        },
    .Dispose =
        [](HostFilePath path) {
          // Path objects leave the path map through ReleaseObject, the same way texts leave
          // theirs.
          return HostCall("AI File Path Suite/Dispose",
                          [&] { return ReleaseObject(Objects().paths, path); });
        },
};

}  // namespace

// Path objects share the id counter with text objects, so their handles never collide.
HostFilePath NewPathObject(const std::string& text) {
  std::size_t id = Objects().next++;
  Objects().paths[id] = text;
  return ToHandle<HostFilePath>(id);
}

// Copies the stored text out; a handle not in the path map gives false and leaves `text`
// untouched.
bool PathObjectText(HostFilePath path, std::string& text) {
  const std::string* p = PathOf(path);
  if (!p) return false;
  text = *p;
  return true;
}

// Copies the stored text out; a handle not in the text map gives false and leaves `text`
// untouched.
bool UnicodeObjectText(HostUnicodeString string, std::string& text) {
  const std::string* t = TextOf(string);
  if (!t) return false;
  text = *t;
  return true;
}

// A new vector on each call, holding pointers to the file-scope suite tables, which live for the
// whole program.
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
      {kHostUnicodeStringSuite, kHostUnicodeStringSuiteVersion, &kUnicodeString},
      {kHostTimerSuite, kHostTimerSuiteVersion, &kTimer},
      {kHostRuntimeSuite, kHostRuntimeSuiteVersion, &kRuntime},
  };
}

}  // namespace host
