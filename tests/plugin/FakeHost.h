// A small in-process host for the plug-in's unit tests: a basic suite that
// serves every suite the plug-in acquires, records the calls it gets, and can
// be told to refuse a suite or fail one operation with a code.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostSuites.h"
#include "PluginMain.h"

namespace fakehost {

// One menu item as the host records it: the key and group strings the plug-in passed, the text
// copied out of its host string, and the options bits. enabled starts true and changes only
// through the EnableItem and DisableItem operations of kMenu.
struct MenuItem {
  std::string key, group, text;
  int options;
  bool enabled = true;
};

// All configured and recorded host state in one process-wide object. Tests fill missing, failing
// and throwing before sending messages, and read the other fields afterwards.
struct State {
  std::set<std::string> missing;           // suites the host refuses
  std::map<std::string, HostErr> failing;  // operation name -> code it answers
  std::set<std::string> throwing;          // operations that throw std::runtime_error
  // A release of a name that was never acquired still decrements, so a count can go below zero;
  // HeldSuites counts only names above zero.
  std::map<std::string, int> held;         // suite name -> times held now
  std::vector<std::string> calls;          // operation names in call order
  std::vector<MenuItem> items;             // handle = index + 1
  std::vector<std::string> groups;
  std::vector<std::string> notifiers;
  std::vector<std::string> timers;
  bool timerActive = false;
  std::string pluginName;
  // Raised only by a successful PushAppContext, but lowered before PopAppContext's Op runs, so a
  // failing or throwing pop still lowers it. The depth returns to 0 only when pushes and pops pair
  // up.
  int contextDepth = 0;
  // Counted like contextDepth: each successful AcquirePlugin hands out the new count as its
  // handle, so the first hold gets handle 1.
  int accessHeld = 0;
  // Each FromUTF8 string is owned here through a unique_ptr, so the address handed out as a
  // HostUnicodeString stays put while the vector grows and lives until Reset.
  std::vector<std::unique_ptr<std::string>> texts;
};

// A function-local static gives every test in the process the same State. Nothing clears it except
// Reset, so each test has to start with Reset.
inline State& S() {
  static State s;
  return s;
}
// Replacing the whole object drops configured failures, recorded calls and the strings owned by
// texts, so text handles from before the Reset no longer point at anything.
inline void Reset() { S() = State(); }

// Records the call; a failing operation answers its code.
inline HostErr Op(const char* name) {
  // The name is recorded before the throwing and failing checks, so calls lists an operation even
  // when it throws or answers a code.
  S().calls.push_back(name);
  // throwing is checked first, so a name in both throwing and failing throws.
  if (S().throwing.count(name)) throw std::runtime_error(name);
  auto it = S().failing.find(name);
  return it == S().failing.end() ? kHostNoErr : it->second;
}

template <class T>
T Handle(std::size_t n) {
  // Turns a small count into an opaque handle that the fake only compares and never dereferences.
  // For example, the third menu item added comes back as Handle<HostMenuItemHandle>(3).
  return reinterpret_cast<T>(static_cast<std::uintptr_t>(n));
}

// Acquire stores the handle only on success. Release decrements before Op, so even a failing
// release gives up the hold.
inline const HostAccessSuite kAccess = {[](HostPluginRef, HostAccessRef* a) {
                                          HostErr e = Op("AcquirePlugin");
                                          if (!e) *a = Handle<HostAccessRef>(++S().accessHeld);
                                          return e;
                                        },
                                        [](HostAccessRef) {
                                          --S().accessHeld;
                                          return Op("ReleasePlugin");
                                        }};
// SetPluginName keeps the name only on success. GetPluginName fills the out-pointer before Op, so
// a failing call still returns the stored buffer, which stays valid until the name changes or
// Reset.
inline const HostPluginsSuite kPlugins = {[](HostPluginRef, const char* name) {
                                            HostErr e = Op("SetPluginName");
                                            if (!e) S().pluginName = name;
                                            return e;
                                          },
                                          [](HostPluginRef, const char** name) {
                                            *name = S().pluginName.c_str();
                                            return Op("GetPluginName");
                                          }};
inline const HostNotifierSuite kNotifier = {
    [](HostPluginRef, const char* name, const char*, HostNotifierHandle* h) {
      // The second string argument is ignored. The handle is the notifier's position plus one, so
      // the first notifier added gets 1.
      HostErr e = Op("AddNotifier");
      if (!e) {
        S().notifiers.push_back(name);
        *h = Handle<HostNotifierHandle>(S().notifiers.size());
      }
      return e;
    }};
inline const HostContextSuite kContext = {[](HostPluginRef, HostAppContext* c) {
                                            // The new depth doubles as the context handle; the pop
                                            // below ignores which context it is given.
                                            HostErr e = Op("PushAppContext");
                                            if (!e) *c = Handle<HostAppContext>(++S().contextDepth);
                                            return e;
                                          },
                                          [](HostAppContext) {
                                            --S().contextDepth;
                                            return Op("PopAppContext");
                                          }};
inline const HostTimerSuite kTimer = {
    [](HostPluginRef, const char* name, int32_t, HostTimerHandle* t) {
      // The period argument is ignored. Handles count from 1, the value Host::Tick always sends.
      HostErr e = Op("AddTimer");
      if (!e) {
        S().timers.push_back(name);
        *t = Handle<HostTimerHandle>(S().timers.size());
      }
      return e;
    },
    [](HostTimerHandle, HostBoolean on) {
      // One flag stands for every timer, and it is set before Op, so it changes even when the
      // operation fails.
      S().timerActive = on != 0;
      return Op("SetTimerActive");
    }};
inline const HostUnicodeStringSuite kUnicode = {
    [](const char* text, int32_t len, HostUnicodeString* out) {
      HostErr e = Op("FromUTF8");
      if (!e) {
        // A negative length means the text is read up to its terminator; otherwise exactly len
        // bytes are copied. ToUTF8 writes nothing to the buffer, and DisposeText frees nothing:
        // the strings live until Reset.
        S().texts.push_back(std::make_unique<std::string>(
            len < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(len))));
        *out = reinterpret_cast<HostUnicodeString>(S().texts.back().get());
      }
      return e;
    },
    [](HostUnicodeString, char*, int32_t, int32_t*) { return Op("ToUTF8"); },
    [](HostUnicodeString) { return Op("DisposeText"); }};
inline const HostMenuSuite kMenu = {
    [](HostPluginRef, const char* key, const char* group, HostUnicodeString text, int32_t options,
       HostMenuItemHandle* item) {
      HostErr e = Op("AddMenuItem");
      // The text handle is read as the std::string that kUnicode's FromUTF8 made, so only such
      // handles work here. It is read even when the first Op already failed.
      std::string t = *reinterpret_cast<std::string*>(text);
      // A second operation named after the text lets a test fail one item, for example
      // failing["AddMenuItem Show Job List Window"]; on success both names appear in calls. An
      // empty text gives the name "AddMenuItem " with a trailing space.
      if (!e) e = Op(("AddMenuItem " + t).c_str());
      if (!e) {
        // The handle is the position plus one, so the seventh item added gets handle 7.
        S().items.push_back({key, group, t, options});
        *item = Handle<HostMenuItemHandle>(S().items.size());
      }
      return e;
    },
    [](const char* name, int32_t, HostMenuItemHandle, HostMenuGroup* g) {
      HostErr e = Op("AddMenuGroupAsSubMenu");
      if (!e) {
        S().groups.push_back(name);
        *g = Handle<HostMenuGroup>(S().groups.size());
      }
      return e;
    },
    [](HostMenuItemHandle item) {
      // The handle minus one indexes items. at() throws std::out_of_range for a handle that
      // AddMenuItem never gave out; a null handle wraps to the largest value. The flag changes
      // before Op, so it holds even if the operation fails.
      S().items.at(reinterpret_cast<std::uintptr_t>(item) - 1).enabled = true;
      return Op("EnableItem");
    },
    [](HostMenuItemHandle item) {
      S().items.at(reinterpret_cast<std::uintptr_t>(item) - 1).enabled = false;
      return Op("DisableItem");
    }};
// Only the first operation is set, and it always answers kHostNoDocumentErr. The AdjustSize update
// test relies on this no-document answer to see its item disabled.
inline const HostDocumentSuite kDocument = {[](HostDocument*) { return kHostNoDocumentErr; },
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr};

// Suites the plug-in holds but does not call in these tests: a table of
// null operations is enough to hold.
struct Unused {
  void* ops[16] = {};
};
// One object stands for every unused suite, so all of those names resolve to the same address.
inline const Unused kUnused;

inline const void* SuiteFor(const std::string& name) {
  // Built once on first use. The keys compare by string contents, and the map holds nineteen
  // names; the startup test's count of 18 held suites is this set without the timer suite.
  static const std::map<std::string, const void*> suites = {
      {kHostAccessSuite, &kAccess},
      {kHostPluginsSuite, &kPlugins},
      {kHostNotifierSuite, &kNotifier},
      {kHostContextSuite, &kContext},
      {kHostTimerSuite, &kTimer},
      {kHostUnicodeStringSuite, &kUnicode},
      {kHostMenuSuite, &kMenu},
      {kHostDocumentSuite, &kDocument},
      {kHostUserSuite, &kUnused},
      {kHostFilePathSuite, &kUnused},
      {kHostFoldersSuite, &kUnused},
      {kHostBlocksSuite, &kUnused},
      {kHostDocumentListSuite, &kUnused},
      {kHostDictionarySuite, &kUnused},
      {kHostActionManagerSuite, &kUnused},
      {kHostMatchingArtSuite, &kUnused},
      {kHostMdMemorySuite, &kUnused},
      {kHostArtSuite, &kUnused},
      {kHostArtboardSuite, &kUnused},
  };
  auto it = suites.find(name);
  return it == suites.end() ? nullptr : it->second;
}

// The out-pointer is cleared first, so a refused suite leaves null. A name in missing is refused
// even when SuiteFor knows it, and the version argument is ignored. Only a successful acquire is
// counted, so a refused one needs no release.
inline const HostBasicSuite kBasic = {[](const char* name, int32_t, const void** suite) {
                                        *suite = nullptr;
                                        if (S().missing.count(name)) return kHostSuiteMissingErr;
                                        const void* p = SuiteFor(name);
                                        if (!p) return kHostSuiteMissingErr;
                                        ++S().held[name];
                                        *suite = p;
                                        return kHostNoErr;
                                      },
                                      [](const char* name, int32_t) {
                                        // Always answers kHostNoErr, even for a name that was
                                        // never acquired.
                                        --S().held[name];
                                        return kHostNoErr;
                                      }};

// The suites held now (acquired more often than released).
inline int HeldSuites() {
  // Names are counted, not holds: a suite acquired twice and released once counts as one.
  int n = 0;
  for (auto& [name, count] : S().held) n += count > 0 ? 1 : 0;
  return n;
}

// The host's side of one plug-in: its globals pointer, and one call of
// PluginMain with each kind of message.
struct Host {
  // Starts null and is overwritten by Finish after every message, so the object that PluginMain
  // keeps in the message carries over to the next call as it would with a real host.
  void* globals = nullptr;
  // A fixed non-null reference; nothing in the fake dereferences it.
  HostPluginRef self = Handle<HostPluginRef>(0x77);

  // Every message carries the check word and kBasic, so PluginMain accepts it; one test clears
  // checkWord to see the message refused.
  HostMessageData Data() const { return {kHostMessageCheckWord, self, globals, &kBasic}; }
  HostErr Send(const char* caller, const char* selector) {
    HostMessageData m = Data();
    return Finish(PluginMain(caller, selector, &m), m);
  }
  HostErr Menu(const char* selector, HostMenuItemHandle item) {
    HostMenuMessage m{Data(), item};
    return Finish(PluginMain(kHostCallerMenu, selector, &m), m.d);
  }
  HostErr Tick() {
    // Always names timer handle 1, the first handle AddTimer gives out.
    HostTimerMessage m{Data(), Handle<HostTimerHandle>(1)};
    return Finish(PluginMain(kHostCallerTimer, kHostSelGo, &m), m.d);
  }
  HostErr Notify(HostNotifierHandle notifier) {
    // Always sends the app-started type with null data, whatever notifier handle is passed.
    HostNotifierMessage m{Data(), notifier, kHostAppStartedNotifier, nullptr};
    return Finish(PluginMain(kHostCallerNotifier, kHostSelNotify, &m), m.d);
  }

 private:
  HostErr Finish(HostErr e, const HostMessageData& m) {
    // Copying globals back is how a Startup that creates the object, or a Shutdown that deletes
    // it, shows up on the next message and in tests.
    globals = m.globals;
    return e;
  }
};

}  // namespace fakehost
