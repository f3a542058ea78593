/*
 * Routes host messages to the plug-in's virtual handlers. Each message is identified by a caller
 * and a selector, and is matched against a static table of routes. Dispatch first acquires the
 * optional suites, then runs the first route whose caller matches and whose selector matches or is
 * null. Messages with no matching route are answered kHostUnhandledMsgErr. OnStartup gets the
 * suites, sends the name to the host and registers two notifiers, and takes the plug-in lock last.
 * OnUnload drops the suites and OnReload gets them back. A global instance pointer and a mark
 * field let the entry find a live object; the destructor clears both.
 */
#include "Plugin.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "HostError.h"
#include "utils/ustring.h"

namespace {

// What Instance answers; set only through SetGlobalInstance and cleared by the destructor of the
// object it points at.
Plugin* gInstance = nullptr;

// Null on either side is never a match, so a message with a null caller finds no route, and a null
// selector only reaches a route whose own selector is null.
bool SameText(const char* left, const char* right) {
  return left && right && std::strcmp(left, right) == 0;
}

// The message record type a handler takes (HostMessageData, HostMenuMessage,
// HostTimerMessage, ...).
template <class>
struct MessageOf;
// Takes the message type from the handler's member-pointer type, so Run<&Plugin::OnTimerGo> casts
// to HostTimerMessage*; a handler of any other shape does not compile.
template <class Message>
struct MessageOf<HostErr (Plugin::*)(Message*)> {
  using type = Message;
};

// Runs the virtual operation `Handler` with the message as the record it
// takes; an override of the plug-in class is what runs.
template <auto Handler>
HostErr Run(Plugin& plugin, const char*, void* message) {
  using Message = typename MessageOf<decltype(Handler)>::type;
  // The cast is unchecked: it rests on the table pairing each handler with the caller and selector
  // whose record that handler takes.
  return (plugin.*Handler)(static_cast<Message*>(message));
}

// "SP Interface" "About" and "Startup": nothing to do, nothing shown.
HostErr AnswerZero(Plugin&, const char*, void*) { return kHostNoErr; }

// The base OnPurge answers false, so without an override the purge is answered kHostNoErr.
HostErr Purge(Plugin& plugin, const char*, void*) {
  return plugin.OnPurge() ? kHostCachesFlushed : kHostNoErr;
}

// Pushes the application context for a plug-in and pops it on every path.
// A failed push is not popped; the notification runs without it.
class AppContext {
 public:
  // A null suite skips the push. pushed_ becomes true only when the push succeeded, so the
  // destructor pops exactly what was pushed.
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

// The dispatch table: slot, caller, selector, operation.
const Plugin::Route Plugin::kRoutes[] = {
    {7, kHostCallerAccess, kHostSelUnload, Run<&Plugin::OnUnload>},
    {8, kHostCallerAccess, kHostSelReload, Run<&Plugin::OnReload>},
    {kSlotAnswerZero, kHostCallerInterface, kHostSelAbout, AnswerZero},
    {kSlotAnswerZero, kHostCallerInterface, kHostSelStartup, AnswerZero},
    {kSlotPurge, kHostCallerCache, kHostSelPurge, Purge},
    {9, kHostCallerProperties, kHostSelAcquireProperty, Run<&Plugin::OnPropertyAcquire>},
    {10, kHostCallerProperties, kHostSelReleaseProperty, Run<&Plugin::OnPropertyRelease>},
    {kSlotNotifier, kHostCallerNotifier, nullptr,
     [](Plugin& plugin, const char* selector, void* message) {
       // The notifier route has a null selector and so takes every selector from the notifier
       // caller; the selector is passed on so that DispatchNotifier can tell the notify message
       // apart.
       return plugin.DispatchNotifier(selector, static_cast<HostNotifierMessage*>(message));
     }},
    {20, "Action Manager", "Do Action", Run<&Plugin::OnDoAction>},
    {21, kHostCallerMenu, kHostSelGo, Run<&Plugin::OnMenuGo>},
    {22, kHostCallerMenu, kHostSelUpdate, Run<&Plugin::OnMenuUpdate>},
    {23, "AI Filter", "AI Get Parameters", Run<&Plugin::OnFilterGetParameters>},
    {24, "AI Filter", "AI Go", Run<&Plugin::OnFilterGo>},
    {25, "AI Plugin Group", "AI Notify Edits", Run<&Plugin::OnPluginGroupNotifyEdits>},
    {26, "AI Plugin Group", "AI Update", Run<&Plugin::OnPluginGroupUpdate>},
    {27, "AI File Format", "AI Get Parameters", Run<&Plugin::OnFileFormatGetParameters>},
    {28, "AI File Format", "AI Go", Run<&Plugin::OnFileFormatGo>},
    {29, "AI File Format", "AI Check", Run<&Plugin::OnFileFormatCheck>},
    {30, "AI File Format", "AI Update AI140", Run<&Plugin::OnFileFormatUpdate>},
    {31, "AI File Format", "Do Action", Run<&Plugin::OnFileFormatDoAction>},
    {32, "AI Tool", "AI Edit Options", Run<&Plugin::OnToolEditOptions>},
    {33, "AI Tool", "AI Track Cursor", Run<&Plugin::OnToolTrackCursor>},
    {34, "AI Tool", "AI Mouse Down", Run<&Plugin::OnToolMouseDown>},
    {35, "AI Tool", "AI Mouse Drag", Run<&Plugin::OnToolMouseDrag>},
    {36, "AI Tool", "AI Mouse Up", Run<&Plugin::OnToolMouseUp>},
    {37, "AI Tool", "AI Select", Run<&Plugin::OnToolSelect>},
    {38, "AI Tool", "AI Deselect", Run<&Plugin::OnToolDeselect>},
    {39, "AI Tool", "AI Reselect", Run<&Plugin::OnToolReselect>},
    {40, "AI Tool", "AI Decrease Diameter", Run<&Plugin::OnToolDecreaseDiameter>},
    {41, "AI Tool", "AI Increase Diameter", Run<&Plugin::OnToolIncreaseDiameter>},
    {42, "AI Live Effect", "AI Live Effect Edit Parameters",
     Run<&Plugin::OnLiveEffectEditParameters>},
    {43, "AI Live Effect", "AI Live Effect Go Live", Run<&Plugin::OnLiveEffectGoLive>},
    {44, "AI Live Effect", "AI Live Effect Interpolate Parameters",
     Run<&Plugin::OnLiveEffectInterpolateParameters>},
    {45, "AI Live Effect", "AI Live Effect Input Type", Run<&Plugin::OnLiveEffectInputType>},
    {46, "AI Live Effect", "AI Live Effect Convert Color Space",
     Run<&Plugin::OnLiveEffectConvertColorSpace>},
    {47, "AI Live Effect", "AI Live Effect Scale Parameters",
     Run<&Plugin::OnLiveEffectScaleParameters>},
    {48, "AI Live Effect", "AI Live Effect Adjust Colors", Run<&Plugin::OnLiveEffectAdjustColors>},
    {49, "AI Live Effect", "AI Live Effect Handle Merge", Run<&Plugin::OnLiveEffectHandleMerge>},
    {50, kHostCallerTimer, kHostSelGo, Run<&Plugin::OnTimerGo>},
    {51, "AI Clipboard", "AI Go", Run<&Plugin::OnClipboardGo>},
    {52, "AI Clipboard", "AI Can Copy", Run<&Plugin::OnClipboardCanCopy>},
    {53, "AI Clipboard", "AI Clone", Run<&Plugin::OnClipboardClone>},
    {54, "AI Clipboard", "AI Dispose", Run<&Plugin::OnClipboardDispose>},
    {55, "Workspace Manager", "Write Workspace", Run<&Plugin::OnWriteWorkspace>},
    {56, "Workspace Manager", "Restore Workspace", Run<&Plugin::OnRestoreWorkspace>},
    {57, "Workspace Manager", "Default Workspace", Run<&Plugin::OnDefaultWorkspace>},
};

// name_ is sent to the host and built into the notifier names in OnStartup, so a subclass's own
// name must be set before then.
Plugin::Plugin(HostPluginRef ref) : ref_(ref) { SetName("Plugin"); }

Plugin::~Plugin() {
  // A deleted object must not stay reachable through the accessor, nor keep
  // the plug-in locked in the host (a startup that fails after the lock was
  // taken deletes the object).
  if (gInstance == this) gInstance = nullptr;
  // This releases the held lock whatever lockCount_ says, but only while suites_ is still held;
  // once OnUnload has reset suites_, this line does not release it.
  if (access_ && suites_ && suites_->access) suites_->access->ReleasePlugin(access_);
  // With the mark cleared, FromGlobals no longer accepts this object.
  mark_ = 0;
}

// The name is cut to kNameLength - 1 characters so that the terminator always fits; a name
// kNameLength + 5 characters long keeps its first kNameLength - 1. The name must not be null.
void Plugin::SetName(const char* name) {
  std::size_t length = std::min(std::strlen(name), kNameLength - 1);
  std::memcpy(name_, name, length);
  name_[length] = '\0';
}

void Plugin::ReportFailure(HostErr, const char*, const char*, void*) {
  // No message text is defined for any code: nothing is shown.
}

// Locks nest. Only the step from 0 to 1 acquires the plug-in from the host, and only a return to
// exactly 0 releases it. Lock, lock, unlock, unlock gives counts 1, 2, 1, 0 with one acquire and
// one release. A lock taken while the suites are missing counts but acquires nothing.
void Plugin::SetPluginLock(bool lock) {
  if (lock) {
    if (++lockCount_ == 1 && suites_ && suites_->access) {
      suites_->access->AcquirePlugin(ref_, &access_);
    }
    return;
  }
  // An unlock with no lock held drives the count to -1: nothing is released, access_ is kept, and
  // the count is set back to 0.
  if (--lockCount_ <= 0) {
    if (lockCount_ == 0 && access_ && suites_ && suites_->access) {
      suites_->access->ReleasePlugin(access_);
    }
    // access_ is forgotten at 0 even when the release was skipped because the suites were missing.
    if (lockCount_ == 0) access_ = nullptr;
    lockCount_ = 0;
  }
}

// The steps run in the order below: instance, suites, name, the two notifiers, then the two hooks.
// The lock is taken last, after every step that can end the startup.
HostErr Plugin::OnStartup(HostMessageData* message) {
  // Each step's host code ends the startup when it is not 0; the entry turns
  // the ai::Error back into that code.
  ai::check(SetInstance(this));
  ai::check(HostSuites::Create(message->basic, suites_));
  ai::check(suites_->plugins->SetPluginName(ref_, name_));

  // For the name "Plugin" this gives "Plugin App Started Notifier"; the handle is kept so that
  // DispatchNotifier can recognise the notifier.
  ustring started = ustring::format("%s App Started Notifier", name_);
  ai::check(suites_->notifier->AddNotifier(ref_, started.c_str(), kHostAppStartedNotifier,
                                           &appStartedNotifier_));
  ustring shutdown = ustring::format("%s Application Shutdown Notifier", name_);
  ai::check(suites_->notifier->AddNotifier(ref_, shutdown.c_str(), kHostAppShutdownNotifier,
                                           &appShutdownNotifier_));

  ai::check(AfterNotifiersAdded());
  AfterSuitesAcquired();
  SetPluginLock(true);
  return kHostNoErr;
}

HostErr Plugin::OnAppStarted(HostNotifierMessage*) { return kHostNoErr; }
HostErr Plugin::OnAppShutdown(HostNotifierMessage*) { return kHostNoErr; }
HostErr Plugin::OnShutdown(HostMessageData*) { return kHostNoErr; }

// The subclass hook runs while the suites are still held; after the reset, suites_ is null until
// OnReload creates it again.
HostErr Plugin::OnUnload(HostMessageData*) {
  BeforeSuitesReleased();
  SetInstance(nullptr);
  suites_.reset();
  return kHostNoErr;
}

// Suites that are still held are kept and not created again. A failed creation leaves none held
// and passes on the host's code. AfterSuitesAcquired runs on every successful reload; the
// notifiers from OnStartup are not added again.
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

// The property messages are answered as unhandled unless overridden.
HostErr Plugin::OnPropertyAcquire(HostMessageData*) { return kHostUnhandledMsgErr; }
HostErr Plugin::OnPropertyRelease(HostMessageData*) { return kHostUnhandledMsgErr; }

// Copies at most length bytes and writes the terminator only when there is room. For "Plugin",
// length 6 gives 6 bytes without a terminator, and length 10 gives 6 bytes plus '\0'. The answer
// never counts the terminator.
std::size_t Plugin::CopyName(char* buffer, std::size_t length) {
  if (!buffer || length == 0) return 0;
  std::size_t copied = std::min(std::strlen(name_), length);
  std::memcpy(buffer, name_, copied);
  if (copied < length) buffer[copied] = '\0';
  return copied;
}

bool Plugin::OnPurge() { return false; }

// Table order decides: the first route that matches wins. Selectors such as "AI Go" appear under
// several callers, so the caller always has to match.
const Plugin::Route* Plugin::FindRoute(const char* caller, const char* selector) {
  for (const Route& route : kRoutes) {
    if (SameText(caller, route.caller) &&
        (route.selector == nullptr || SameText(selector, route.selector))) {
      return &route;
    }
  }
  return nullptr;
}

// kSlotNone when no route matches the pair.
int Plugin::SlotFor(const char* caller, const char* selector) {
  const Route* route = FindRoute(caller, selector);
  return route ? route->slot : kSlotNone;
}

// Optional suites are acquired before every message, unmatched ones included; a failure answers
// the message without running any route.
HostErr Plugin::Dispatch(const char* caller, const char* selector, void* message) {
  HostErr err = AcquireOptionalSuites();
  if (err != kHostNoErr) return err;
  const Route* route = FindRoute(caller, selector);
  return route ? route->run(*this, selector, message) : kHostUnhandledMsgErr;
}

// The application context is pushed around both the specific handler and OnNotify, and popped on
// return.
HostErr Plugin::DispatchNotifier(const char* selector, HostNotifierMessage* message) {
  AppContext context(suites_ ? suites_->context : nullptr, message->d.self);
  HostErr err = kHostUnhandledMsgErr;
  // The null check keeps a message carrying a null notifier from matching before OnStartup has
  // stored the handles.
  if (message->notifier == appStartedNotifier_ && appStartedNotifier_ != nullptr) {
    err = OnAppStarted(message);
  } else if (message->notifier == appShutdownNotifier_ && appShutdownNotifier_ != nullptr) {
    err = OnAppShutdown(message);
  }
  // OnNotify runs for the notify selector unless a specific handler answered an error. An
  // app-started notify answered 0 therefore reaches OnNotify as well, and an unknown notifier
  // leaves the answer to OnNotify.
  if ((err == kHostNoErr || err == kHostUnhandledMsgErr) && SameText(selector, kHostSelNotify)) {
    err = OnNotify(message);
  }
  return err;
}

// Default hooks: each does nothing, and the three that answer a code answer kHostNoErr.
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
// Unlike the other tool messages, these three answer kHostNoErr by default.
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

// Throws until SetGlobalInstance has been given an object, and again after that object's
// destructor has run.
Plugin& Plugin::Instance() {
  if (!gInstance) throw std::runtime_error("global isn't initialized");
  return *gInstance;
}

// The same pointer without the check; null when none is set.
Plugin* Plugin::InstanceOrNull() { return gInstance; }

void Plugin::SetGlobalInstance(Plugin* plugin) { gInstance = plugin; }

// The globals pointer the host keeps is accepted only when its mark_ equals kAliveMark; null input
// and objects whose mark the destructor cleared give null.
Plugin* Plugin::FromGlobals(void* globals) {
  if (!globals) return nullptr;
  auto* object = static_cast<Plugin*>(globals);
  return object->mark_ == kAliveMark ? object : nullptr;
}
