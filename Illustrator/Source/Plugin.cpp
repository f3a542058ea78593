#include "Plugin.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "utils/ustring.h"

namespace {

Plugin* gInstance = nullptr;

bool Is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

struct Route {
  const char* caller;
  const char* selector;  // null: any selector
  int slot;
};

// The dispatch table: caller, selector, slot.
const Route kRoutes[] = {
    {kHostCallerAccess, kHostSelUnload, 7},
    {kHostCallerAccess, kHostSelReload, 8},
    {kHostCallerInterface, kHostSelAbout, Plugin::kSlotAnswerZero},
    {kHostCallerInterface, kHostSelStartup, Plugin::kSlotAnswerZero},
    {kHostCallerCache, kHostSelPurge, Plugin::kSlotPurge},
    {kHostCallerProperties, kHostSelAcquireProperty, 9},
    {kHostCallerProperties, kHostSelReleaseProperty, 10},
    {kHostCallerNotifier, nullptr, Plugin::kSlotNotifier},
    {"Action Manager", "Do Action", 20},
    {kHostCallerMenu, kHostSelGo, 21},
    {kHostCallerMenu, kHostSelUpdate, 22},
    {"AI Filter", "AI Get Parameters", 23},
    {"AI Filter", "AI Go", 24},
    {"AI Plugin Group", "AI Notify Edits", 25},
    {"AI Plugin Group", "AI Update", 26},
    {"AI File Format", "AI Get Parameters", 27},
    {"AI File Format", "AI Go", 28},
    {"AI File Format", "AI Check", 29},
    {"AI File Format", "AI Update AI140", 30},
    {"AI File Format", "Do Action", 31},
    {"AI Tool", "AI Edit Options", 32},
    {"AI Tool", "AI Track Cursor", 33},
    {"AI Tool", "AI Mouse Down", 34},
    {"AI Tool", "AI Mouse Drag", 35},
    {"AI Tool", "AI Mouse Up", 36},
    {"AI Tool", "AI Select", 37},
    {"AI Tool", "AI Deselect", 38},
    {"AI Tool", "AI Reselect", 39},
    {"AI Tool", "AI Decrease Diameter", 40},
    {"AI Tool", "AI Increase Diameter", 41},
    {"AI Live Effect", "AI Live Effect Edit Parameters", 42},
    {"AI Live Effect", "AI Live Effect Go Live", 43},
    {"AI Live Effect", "AI Live Effect Interpolate Parameters", 44},
    {"AI Live Effect", "AI Live Effect Input Type", 45},
    {"AI Live Effect", "AI Live Effect Convert Color Space", 46},
    {"AI Live Effect", "AI Live Effect Scale Parameters", 47},
    {"AI Live Effect", "AI Live Effect Adjust Colors", 48},
    {"AI Live Effect", "AI Live Effect Handle Merge", 49},
    {kHostCallerTimer, kHostSelGo, 50},
    {"AI Clipboard", "AI Go", 51},
    {"AI Clipboard", "AI Can Copy", 52},
    {"AI Clipboard", "AI Clone", 53},
    {"AI Clipboard", "AI Dispose", 54},
    {"Workspace Manager", "Write Workspace", 55},
    {"Workspace Manager", "Restore Workspace", 56},
    {"Workspace Manager", "Default Workspace", 57},
};

// Pushes the application context for a plug-in and pops it on every path.
// A failed push is not popped; the notification runs without it.
class AppContext {
 public:
  AppContext(const HostContextSuite* suite, HostPluginRef ref) : suite_(suite) {
    if (suite_ && suite_->PushAppContext(ref, &context_) == kHostNoErr) pushed_ = true;
  }
  ~AppContext() {
    if (pushed_) suite_->PopAppContext(context_);
  }
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

 private:
  const HostContextSuite* suite_;
  HostAppContext context_ = nullptr;
  bool pushed_ = false;
};

}  // namespace

Plugin::Plugin(HostPluginRef ref) : ref_(ref) { SetName("Plugin"); }

Plugin::~Plugin() {
  // A deleted object must not stay reachable through the accessor, nor keep
  // the plug-in locked in the host (a startup that fails after the lock was
  // taken deletes the object).
  if (gInstance == this) gInstance = nullptr;
  if (access_ && suites_ && suites_->access) suites_->access->ReleasePlugin(access_);
  mark_ = 0;
}

void Plugin::SetName(const char* name) {
  std::size_t n = std::min(std::strlen(name), kNameLength - 1);
  std::memcpy(name_, name, n);
  name_[n] = '\0';
}

void Plugin::ReportFailure(HostErr, const char*, const char*, void*) {
  // No message text is defined for any code: nothing is shown.
}

void Plugin::SetPluginLock(bool lock) {
  if (lock) {
    if (++lockCount_ == 1 && suites_ && suites_->access) {
      suites_->access->AcquirePlugin(ref_, &access_);
    }
    return;
  }
  if (--lockCount_ <= 0) {
    if (lockCount_ == 0 && access_ && suites_ && suites_->access) {
      suites_->access->ReleasePlugin(access_);
    }
    if (lockCount_ == 0) access_ = nullptr;
    lockCount_ = 0;
  }
}

HostErr Plugin::OnStartup(HostMessageData* message) {
  HostErr err = SetInstance(this);
  if (err != kHostNoErr) return err;

  err = HostSuites::Create(message->basic, suites_);
  if (err != kHostNoErr) return err;

  err = suites_->plugins->SetPluginName(ref_, name_);
  if (err != kHostNoErr) return err;

  ustring started = ustring::format("%s App Started Notifier", name_);
  err = suites_->notifier->AddNotifier(ref_, started.c_str(), kHostAppStartedNotifier,
                                       &appStartedNotifier_);
  if (err != kHostNoErr) return err;

  ustring shutdown = ustring::format("%s Application Shutdown Notifier", name_);
  err = suites_->notifier->AddNotifier(ref_, shutdown.c_str(), kHostAppShutdownNotifier,
                                       &appShutdownNotifier_);
  if (err != kHostNoErr) return err;

  err = AfterNotifiersAdded();
  if (err != kHostNoErr) return err;
  AfterSuitesAcquired();
  SetPluginLock(true);
  return kHostNoErr;
}

HostErr Plugin::OnAppStarted(HostNotifierMessage*) { return kHostNoErr; }
HostErr Plugin::OnAppShutdown(HostNotifierMessage*) { return kHostNoErr; }
HostErr Plugin::OnShutdown(HostMessageData*) { return kHostNoErr; }

HostErr Plugin::OnUnload(HostMessageData*) {
  BeforeSuitesReleased();
  SetInstance(nullptr);
  suites_.reset();
  return kHostNoErr;
}

HostErr Plugin::OnReload(HostMessageData* message) {
  SetInstance(this);
  HostErr err = kHostNoErr;
  if (!suites_) err = HostSuites::Create(message->basic, suites_);
  if (err != kHostNoErr) {
    suites_.reset();
    return err;
  }
  AfterSuitesAcquired();
  return kHostNoErr;
}

HostErr Plugin::OnPropertyAcquire(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnPropertyRelease(HostMessageData*) { return kHostUnhandledMsgErr; }

std::size_t Plugin::CopyName(char* buffer, std::size_t length) {
  if (!buffer || length == 0) return 0;
  std::size_t n = std::min(std::strlen(name_), length);
  std::memcpy(buffer, name_, n);
  if (n < length) buffer[n] = '\0';
  return n;
}

bool Plugin::OnPurge() { return false; }

int Plugin::SlotFor(const char* caller, const char* selector) {
  for (const Route& r : kRoutes) {
    if (Is(caller, r.caller) && (r.selector == nullptr || Is(selector, r.selector))) return r.slot;
  }
  return kSlotNone;
}

HostErr Plugin::Dispatch(const char* caller, const char* selector, void* message) {
  HostErr err = AcquireOptionalSuites();
  if (err != kHostNoErr) return err;
  int slot = SlotFor(caller, selector);
  if (slot == kSlotNotifier) {
    return DispatchNotifier(selector, static_cast<HostNotifierMessage*>(message));
  }
  return CallSlot(slot, message);
}

HostErr Plugin::DispatchNotifier(const char* selector, HostNotifierMessage* message) {
  AppContext context(suites_ ? suites_->context : nullptr, message->d.self);
  HostErr err = kHostUnhandledMsgErr;
  if (message->notifier == appStartedNotifier_ && appStartedNotifier_ != nullptr) {
    err = OnAppStarted(message);
  } else if (message->notifier == appShutdownNotifier_ && appShutdownNotifier_ != nullptr) {
    err = OnAppShutdown(message);
  }
  if ((err == kHostNoErr || err == kHostUnhandledMsgErr) && Is(selector, kHostSelNotify)) {
    err = OnNotify(message);
  }
  return err;
}

HostErr Plugin::CallSlot(int slot, void* message) {
  auto* m = static_cast<HostMessageData*>(message);
  switch (slot) {
    case kSlotAnswerZero:
      return kHostNoErr;
    case 7:
      return OnUnload(m);
    case 8:
      return OnReload(m);
    case 9:
      return OnPropertyAcquire(m);
    case 10:
      return OnPropertyRelease(m);
    case kSlotPurge:
      return OnPurge() ? kHostCachesFlushed : kHostNoErr;
    case 20:
      return OnDoAction(m);
    case 21:
      return OnMenuGo(static_cast<HostMenuMessage*>(message));
    case 22:
      return OnMenuUpdate(static_cast<HostMenuMessage*>(message));
    case 23:
      return OnFilterGetParameters(m);
    case 24:
      return OnFilterGo(m);
    case 25:
      return OnPluginGroupNotifyEdits(m);
    case 26:
      return OnPluginGroupUpdate(m);
    case 27:
      return OnFileFormatGetParameters(m);
    case 28:
      return OnFileFormatGo(m);
    case 29:
      return OnFileFormatCheck(m);
    case 30:
      return OnFileFormatUpdate(m);
    case 31:
      return OnFileFormatDoAction(m);
    case 32:
      return OnToolEditOptions(m);
    case 33:
      return OnToolTrackCursor(m);
    case 34:
      return OnToolMouseDown(m);
    case 35:
      return OnToolMouseDrag(m);
    case 36:
      return OnToolMouseUp(m);
    case 37:
      return OnToolSelect(m);
    case 38:
      return OnToolDeselect(m);
    case 39:
      return OnToolReselect(m);
    case 40:
      return OnToolDecreaseDiameter(m);
    case 41:
      return OnToolIncreaseDiameter(m);
    case 42:
      return OnLiveEffectEditParameters(m);
    case 43:
      return OnLiveEffectGoLive(m);
    case 44:
      return OnLiveEffectInterpolateParameters(m);
    case 45:
      return OnLiveEffectInputType(m);
    case 46:
      return OnLiveEffectConvertColorSpace(m);
    case 47:
      return OnLiveEffectScaleParameters(m);
    case 48:
      return OnLiveEffectAdjustColors(m);
    case 49:
      return OnLiveEffectHandleMerge(m);
    case 50:
      return OnTimerGo(static_cast<HostTimerMessage*>(message));
    case 51:
      return OnClipboardGo(m);
    case 52:
      return OnClipboardCanCopy(m);
    case 53:
      return OnClipboardClone(m);
    case 54:
      return OnClipboardDispose(m);
    case 55:
      return OnWriteWorkspace(m);
    case 56:
      return OnRestoreWorkspace(m);
    case 57:
      return OnDefaultWorkspace(m);
    default:
      return kHostUnhandledMsgErr;
  }
}

HostErr Plugin::SetInstance(Plugin*) { return kHostNoErr; }
HostErr Plugin::AfterNotifiersAdded() { return kHostNoErr; }
void Plugin::AfterSuitesAcquired() {}
void Plugin::BeforeSuitesReleased() {}
HostErr Plugin::AcquireOptionalSuites() { return kHostNoErr; }

HostErr Plugin::OnNotify(HostNotifierMessage*) { return kHostNoErr; }
HostErr Plugin::OnDoAction(HostMessageData*) { return kHostNoErr; }
HostErr Plugin::OnMenuGo(HostMenuMessage*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnMenuUpdate(HostMenuMessage*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFilterGetParameters(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFilterGo(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnPluginGroupNotifyEdits(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnPluginGroupUpdate(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFileFormatGetParameters(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFileFormatGo(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFileFormatCheck(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFileFormatUpdate(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnFileFormatDoAction(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolEditOptions(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolTrackCursor(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolMouseDown(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolMouseDrag(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolMouseUp(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolSelect(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolDeselect(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnToolReselect(HostMessageData*) { return kHostNoErr; }
HostErr Plugin::OnToolDecreaseDiameter(HostMessageData*) { return kHostNoErr; }
HostErr Plugin::OnToolIncreaseDiameter(HostMessageData*) { return kHostNoErr; }
HostErr Plugin::OnLiveEffectEditParameters(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectGoLive(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectInterpolateParameters(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectInputType(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectConvertColorSpace(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectScaleParameters(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectAdjustColors(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnLiveEffectHandleMerge(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnTimerGo(HostTimerMessage*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnClipboardGo(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnClipboardCanCopy(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnClipboardClone(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnClipboardDispose(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnWriteWorkspace(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnRestoreWorkspace(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnDefaultWorkspace(HostMessageData*) { return kHostUnhandledMsgErr; }

Plugin& Plugin::Instance() {
  if (!gInstance) throw std::runtime_error("global isn't initialized");
  return *gInstance;
}

Plugin* Plugin::InstanceOrNull() { return gInstance; }

void Plugin::SetGlobalInstance(Plugin* plugin) { gInstance = plugin; }

Plugin* Plugin::FromGlobals(void* globals) {
  if (!globals) return nullptr;
  auto* p = static_cast<Plugin*>(globals);
  return p->mark_ == kAliveMark ? p : nullptr;
}
