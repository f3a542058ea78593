// The host's side of the plug-in: owns its globals pointer and sends it the
// host's calls, each with the message record its caller expects. Keeps the
// plug-in's lifecycle and refuses calls out of order unless the host was
// told to allow illegal orders. Every call and its answer is recorded.
#pragma once

#include <string>

#include "HostState.h"

namespace host {

class PluginDriver {
 public:
  explicit PluginDriver(HostPluginEntry entry) : entry_(entry) {}

  // One raw call; its record has the header and null handles.
  HostErr Send(const char* caller, const char* selector);
  HostErr Menu(const char* selector, std::size_t item);
  HostErr Timer(std::size_t timer);
  HostErr Notify(std::size_t notifier);

  // The lifecycle steps. False with `error` set when the step is out of order
  // and illegal orders are not allowed; the plug-in is then not called.
  bool Startup(std::string& error);   // Startup, then the application-started notification
  bool Shutdown(std::string& error);  // the application-shutdown notification, then Shutdown
  bool Unload(std::string& error);
  bool Reload(std::string& error);
  // Fires every active timer `count` times.
  bool Tick(int count, std::string& error);
  // Sends "AI Update" for every item that asked for updates.
  bool UpdateMenus(std::string& error);
  // Updates the menus, then sends "AI Go" for the item whose text (or whose
  // localised text) is `text`.
  bool Pick(const std::string& text, std::string& error);

  bool HasObject() const { return globals_ != nullptr; }

 private:
  HostErr Call(const char* caller, const char* selector, HostMessageData& data);
  HostMessageData Header();
  bool Allowed(bool legal, const char* what, std::string& error);
  // Unload and Reload: an "SP Access" call, legal in `from`, that moves the
  // plug-in from `from` to `to` (a plug-in elsewhere, called out of order,
  // stays where it is).
  bool AccessStep(const char* selector, Lifecycle from, Lifecycle to, std::string& error);
  void NotifyAll(const char* type);

  HostPluginEntry entry_;
  void* globals_ = nullptr;
};

// The text of `key` in the string table "Illustrator" for the user's
// language, or the key itself.
std::string LocalisedMenuText(const std::string& key);

}  // namespace host
