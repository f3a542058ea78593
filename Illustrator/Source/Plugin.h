// Plugin: the host-adapter base class.
//
// The host calls the module's one entry, PluginMain (PluginMain.cpp), with a
// caller string, a selector string and a message. PluginMain keeps exactly one
// plug-in object in the message's globals pointer and routes every call but
// startup, shutdown and reload through Dispatch, which looks the
// (caller, selector) pair up in a fixed table (kRoutes in Plugin.cpp: slot,
// caller, selector, operation) and runs that row's operation.
// Plugin gives every operation its default behaviour; the plug-in class
// (TSIllustratorPlugin) overrides what it needs. The base OnStartup stops at
// the first step whose host code is not 0 by throwing ai::Error with that
// code; the entry turns it back into the code.
//
// The virtual operations keep a fixed order (the slots 0-57 below), so the
// table of the class is the same in every build.
//
// Everything runs on the host's main thread: no locks.
#pragma once

#include <cstddef>
#include <memory>

#include "HostSuites.h"
#include "SuiteHolder.h"

class Plugin {
 public:
  // Dispatch slots that are not a single virtual operation.
  enum : int {
    kSlotNone = -1,       // not in the table: the result stays kHostUnhandledMsgErr
    kSlotAnswerZero = 0,  // "SP Interface" "About" and "Startup": answer 0, nothing shown
    kSlotPurge = 12,      // "SP Cache" "Plug-in Purge": OnPurge
    kSlotNotifier = 19,   // "AI Notifier", any selector: see DispatchNotifier
  };
  static constexpr std::size_t kNameLength = 256;

  explicit Plugin(HostPluginRef ref);

  virtual ~Plugin();  // 0
  virtual void ReportFailure(HostErr code, const char* caller, const char* selector,
                             void* message);                                          // 1
  virtual void SetPluginLock(bool lock);                                              // 2
  virtual HostErr OnStartup(HostMessageData* message);                                // 3
  virtual HostErr OnAppStarted(HostNotifierMessage* message);                         // 4
  virtual HostErr OnAppShutdown(HostNotifierMessage* message);                        // 5
  virtual HostErr OnShutdown(HostMessageData* message);                               // 6
  virtual HostErr OnUnload(HostMessageData* message);                                 // 7
  virtual HostErr OnReload(HostMessageData* message);                                 // 8
  virtual HostErr OnPropertyAcquire(HostMessageData* message);                        // 9
  virtual HostErr OnPropertyRelease(HostMessageData* message);                        // 10
  virtual std::size_t CopyName(char* buffer, std::size_t length);                     // 11
  virtual bool OnPurge();                                                             // 12
  virtual HostErr Dispatch(const char* caller, const char* selector, void* message);  // 13
  virtual HostErr SetInstance(Plugin* plugin);                                        // 14
  virtual HostErr AfterNotifiersAdded();                                              // 15
  virtual void AfterSuitesAcquired();                                                 // 16
  virtual void BeforeSuitesReleased();                                                // 17
  virtual HostErr AcquireOptionalSuites();                                            // 18
  virtual HostErr OnNotify(HostNotifierMessage* message);                             // 19
  virtual HostErr OnDoAction(HostMessageData* message);                               // 20
  virtual HostErr OnMenuGo(HostMenuMessage* message);                                 // 21
  virtual HostErr OnMenuUpdate(HostMenuMessage* message);                             // 22
  virtual HostErr OnFilterGetParameters(HostMessageData* message);                    // 23
  virtual HostErr OnFilterGo(HostMessageData* message);                               // 24
  virtual HostErr OnPluginGroupNotifyEdits(HostMessageData* message);                 // 25
  virtual HostErr OnPluginGroupUpdate(HostMessageData* message);                      // 26
  virtual HostErr OnFileFormatGetParameters(HostMessageData* message);                // 27
  virtual HostErr OnFileFormatGo(HostMessageData* message);                           // 28
  virtual HostErr OnFileFormatCheck(HostMessageData* message);                        // 29
  virtual HostErr OnFileFormatUpdate(HostMessageData* message);                       // 30
  virtual HostErr OnFileFormatDoAction(HostMessageData* message);                     // 31
  virtual HostErr OnToolEditOptions(HostMessageData* message);                        // 32
  virtual HostErr OnToolTrackCursor(HostMessageData* message);                        // 33
  virtual HostErr OnToolMouseDown(HostMessageData* message);                          // 34
  virtual HostErr OnToolMouseDrag(HostMessageData* message);                          // 35
  virtual HostErr OnToolMouseUp(HostMessageData* message);                            // 36
  virtual HostErr OnToolSelect(HostMessageData* message);                             // 37
  virtual HostErr OnToolDeselect(HostMessageData* message);                           // 38
  virtual HostErr OnToolReselect(HostMessageData* message);                           // 39
  virtual HostErr OnToolDecreaseDiameter(HostMessageData* message);                   // 40
  virtual HostErr OnToolIncreaseDiameter(HostMessageData* message);                   // 41
  virtual HostErr OnLiveEffectEditParameters(HostMessageData* message);               // 42
  virtual HostErr OnLiveEffectGoLive(HostMessageData* message);                       // 43
  virtual HostErr OnLiveEffectInterpolateParameters(HostMessageData* message);        // 44
  virtual HostErr OnLiveEffectInputType(HostMessageData* message);                    // 45
  virtual HostErr OnLiveEffectConvertColorSpace(HostMessageData* message);            // 46
  virtual HostErr OnLiveEffectScaleParameters(HostMessageData* message);              // 47
  virtual HostErr OnLiveEffectAdjustColors(HostMessageData* message);                 // 48
  virtual HostErr OnLiveEffectHandleMerge(HostMessageData* message);                  // 49
  virtual HostErr OnTimerGo(HostTimerMessage* message);                               // 50
  virtual HostErr OnClipboardGo(HostMessageData* message);                            // 51
  virtual HostErr OnClipboardCanCopy(HostMessageData* message);                       // 52
  virtual HostErr OnClipboardClone(HostMessageData* message);                         // 53
  virtual HostErr OnClipboardDispose(HostMessageData* message);                       // 54
  virtual HostErr OnWriteWorkspace(HostMessageData* message);                         // 55
  virtual HostErr OnRestoreWorkspace(HostMessageData* message);                       // 56
  virtual HostErr OnDefaultWorkspace(HostMessageData* message);                       // 57

  // The slot the dispatch table names for (caller, selector), or kSlotNone.
  // Strings are compared byte for byte.
  static int SlotFor(const char* caller, const char* selector);

  // The one plug-in object. Throws std::runtime_error("global isn't
  // initialized") while there is none.
  static Plugin& Instance();
  static Plugin* InstanceOrNull();

  // The object stored in a message's globals pointer, or null when the
  // pointer is null or does not hold a live plug-in object. The module stays
  // mapped between Unload and Reload, so a kept object's class is intact;
  // this also revives an object after Reload.
  static Plugin* FromGlobals(void* globals);

  HostPluginRef pluginRef() const { return ref_; }
  const char* name() const { return name_; }
  bool HasSuites() const { return suites_ != nullptr; }
  HostSuites* suites() const { return suites_.get(); }
  int lockCount() const { return lockCount_; }
  HostNotifierHandle appStartedNotifier() const { return appStartedNotifier_; }
  HostNotifierHandle appShutdownNotifier() const { return appShutdownNotifier_; }

 protected:
  // Records `plugin` as the process-wide instance (null clears it).
  static void SetGlobalInstance(Plugin* plugin);
  void SetName(const char* name);

  // "AI Notifier": the started / shutdown operations and OnNotify inside a
  // pushed application context.
  HostErr DispatchNotifier(const char* selector, HostNotifierMessage* message);

  HostPluginRef ref_;
  char name_[kNameLength];
  std::unique_ptr<HostSuites> suites_;
  int lockCount_ = 0;
  HostAccessRef access_ = nullptr;
  HostNotifierHandle appStartedNotifier_ = nullptr;
  HostNotifierHandle appShutdownNotifier_ = nullptr;

 private:
  // One row of the dispatch table: the slot, the (caller, selector) pair that
  // reaches it and the operation it runs.
  struct Route {
    int slot;
    const char* caller;
    const char* selector;  // null: any selector of the caller
    HostErr (*run)(Plugin& plugin, const char* selector, void* message);
  };
  static const Route kRoutes[];
  // The first row for (caller, selector), or null.
  static const Route* FindRoute(const char* caller, const char* selector);

  static constexpr unsigned kAliveMark = 0x54536c67;  // set while the object lives
  unsigned mark_ = kAliveMark;
};
