/*
 * Drives the plug-in through its entry point. Each call builds a message record with the shared
 * header and passes it through Call, which keeps the globals the plug-in left, records the call
 * and turns an escaping exception into an error. The lifecycle steps check the current state
 * through Allowed before sending anything and update TheHost().lifecycle afterwards. Pick,
 * UpdateMenus, Tick and NotifyAll walk the host's item, timer and notifier lists, turning an index
 * into a handle by adding one.
 */
#include "Driver.h"

#include <cstdio>

#include "Suites.h"
#include "utils/ustring_load.h"

namespace host {
namespace {

// The plug-in reference placed in every message header.
HostPluginRef kSelf = ToHandle<HostPluginRef>(0x5151);

}  // namespace

std::string LocalisedMenuText(const std::string& key) {
  ustring text = ustring_load(ustring(key), "Illustrator");
  return std::string(text.data(), text.size());
}

HostMessageData PluginDriver::Header() {
  return {kHostMessageCheckWord, kSelf, globals_, BasicSuite()};
}

HostErr PluginDriver::Call(const char* caller, const char* selector, HostMessageData& data) {
  HostErr result;
  try {
    result = entry_(caller, selector, &data);
  } catch (...) {
    // The plug-in broke the interface: nothing may leave its entry.
    TheHost().exceptionEscaped = true;
    result = kHostCantErr;
  }
  // Copied back after every call, including one that threw, so globals the plug-in sets at Startup
  // reach its later calls.
  globals_ = data.globals;
  TheHost().pluginCalls.push_back({caller, selector, result});
  return result;
}

HostErr PluginDriver::Send(const char* caller, const char* selector) {
  // Whatever the caller, the record is as long as the longest one the
  // interface defines, zero past the header: a plug-in that reads the menu,
  // timer or notifier fields of its caller's record finds null handles.
  union {
    HostMessageData d;
    HostMenuMessage menu;
    HostTimerMessage timer;
    HostNotifierMessage notifier;
  } m{};
  // Only the header is filled in; the handles stay null and the type text is empty.
  m.notifier = HostNotifierMessage{Header(), nullptr, "", nullptr};
  return Call(caller, selector, m.notifier.d);
}

HostErr PluginDriver::Menu(const char* selector, std::size_t item) {
  HostMenuMessage m{Header(), ToHandle<HostMenuItemHandle>(item)};
  return Call(kHostCallerMenu, selector, m.d);
}

HostErr PluginDriver::Timer(std::size_t timer) {
  HostTimerMessage m{Header(), ToHandle<HostTimerHandle>(timer)};
  return Call(kHostCallerTimer, kHostSelGo, m.d);
}

HostErr PluginDriver::Notify(std::size_t notifier) {
  // Notifier handle N is list entry N-1; an unknown handle throws from at().
  const Notifier& n = TheHost().notifiers.at(notifier - 1);
  HostNotifierMessage m{Header(), ToHandle<HostNotifierHandle>(notifier), n.type.c_str(), nullptr};
  return Call(kHostCallerNotifier, kHostSelNotify, m.d);
}

void PluginDriver::NotifyAll(const char* type) {
  // Index loop: a notifier may add notifiers.
  for (std::size_t i = 0; i < TheHost().notifiers.size(); ++i) {
    if (TheHost().notifiers[i].type == type) Notify(i + 1);
  }
}

bool PluginDriver::Allowed(bool legal, const char* what, std::string& error) {
  if (legal || TheHost().options.illegalOrders) return true;
  error = std::string("illegal call order: ") + what + " " + LifecyclePlace(TheHost().lifecycle) +
          " (allowed with --illegal-orders)";
  return false;
}

bool PluginDriver::Startup(std::string& error) {
  Lifecycle l = TheHost().lifecycle;
  // Startup is legal from loaded or after Shutdown, so a plug-in can be started again.
  if (!Allowed(l == Lifecycle::kLoaded || l == Lifecycle::kShutDown, "Startup", error)) {
    return false;
  }
  Send(kHostCallerInterface, kHostSelStartup);
  // A plug-in that set no globals at Startup counts as shut down, and no application-started
  // notification is sent.
  if (HasObject()) {
    TheHost().lifecycle = Lifecycle::kStarted;
    NotifyAll(kHostAppStartedNotifier);
  } else {
    TheHost().lifecycle = Lifecycle::kShutDown;
  }
  return true;
}

bool PluginDriver::Shutdown(std::string& error) {
  if (!Allowed(TheHost().lifecycle == Lifecycle::kStarted, "Shutdown", error)) return false;
  NotifyAll(kHostAppShutdownNotifier);
  Send(kHostCallerInterface, kHostSelShutdown);
  TheHost().lifecycle = Lifecycle::kShutDown;
  return true;
}

bool PluginDriver::AccessStep(const char* selector, Lifecycle from, Lifecycle to,
                              std::string& error) {
  if (!Allowed(TheHost().lifecycle == from, selector, error)) return false;
  Send(kHostCallerAccess, selector);
  // Only a plug-in still in `from` moves; if the call was allowed out of order, the lifecycle is
  // left as it was.
  if (TheHost().lifecycle == from) TheHost().lifecycle = to;
  return true;
}

bool PluginDriver::Unload(std::string& error) {
  return AccessStep(kHostSelUnload, Lifecycle::kStarted, Lifecycle::kUnloaded, error);
}

bool PluginDriver::Reload(std::string& error) {
  return AccessStep(kHostSelReload, Lifecycle::kUnloaded, Lifecycle::kStarted, error);
}

bool PluginDriver::Tick(int count, std::string& error) {
  if (!Allowed(TheHost().lifecycle == Lifecycle::kStarted, "a timer tick", error)) return false;
  for (int n = 0; n < count; ++n) {
    // The list size is read again on each pass, so an active timer added during a tick is fired in
    // the same round.
    for (std::size_t i = 0; i < TheHost().timers.size(); ++i) {
      if (!TheHost().timers[i].active) continue;
      // The count goes up before the plug-in is called, so the timer handler already sees the tick
      // it is handling.
      ++TheHost().timers[i].ticks;
      Timer(i + 1);
    }
  }
  return true;
}

bool PluginDriver::UpdateMenus(std::string& error) {
  if (!Allowed(TheHost().lifecycle == Lifecycle::kStarted, "a menu update", error)) return false;
  for (std::size_t i = 0; i < TheHost().items.size(); ++i) {
    if (TheHost().items[i].options & kHostMenuItemWantsUpdate) Menu(kHostSelUpdate, i + 1);
  }
  return true;
}

bool PluginDriver::Pick(const std::string& text, std::string& error) {
  if (!Allowed(TheHost().lifecycle == Lifecycle::kStarted, "a menu pick", error)) return false;
  std::string localised = LocalisedMenuText(text);
  std::size_t found = 0;
  for (std::size_t i = 0; i < TheHost().items.size() && !found; ++i) {
    const MenuItem& item = TheHost().items[i];
    // Separators are never matched; the first item whose text equals either the given text or its
    // localised form wins.
    if (!(item.options & kHostMenuItemSeparator) && (item.text == text || item.text == localised)) {
      found = i + 1;
    }
  }
  if (!found) {
    error = "no menu item \"" + text + "\"; the items are:";
    const char* sep = " ";
    for (const MenuItem& item : TheHost().items) {
      if (item.options & kHostMenuItemSeparator) continue;
      error += sep + ("\"" + item.text + "\"");
      sep = ", ";
    }
    // A separator still set to one blank means no item was listed.
    if (*sep == ' ') error += " none (the plug-in added no menu item)";
    return false;
  }
  // The update comes first so that the enabled state reflects what the plug-in's update handler
  // set.
  if (!UpdateMenus(error)) return false;
  if (!TheHost().items[found - 1].enabled) {
    // As for a user: a disabled item cannot be chosen.
    std::fprintf(stderr, "tessaline-host: menu item \"%s\" is disabled, not picked\n",
                 text.c_str());
    return true;
  }
  Menu(kHostSelGo, found);
  return true;
}

}  // namespace host
