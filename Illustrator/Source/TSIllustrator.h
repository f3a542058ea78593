// TSIllustratorPlugin: the plug-in class.
//
// Startup brings up the plug-in's own parts (the measurement unit, the timer
// "TessalineTimer", the reply window and the menu group "Tessaline Group"
// under the host's "Place Document" group); the menu commands and the
// AdjustSize menu update run the request and document operations
// (Operations.h); each timer tick hands the pending received payload, when
// there is one, to HandleReceivedEvent. Shutdown, Unload and Reload take the
// parts down and up again. Everything runs on the host's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Plugin.h"
#include "utils/ustring.h"

// A received payload waiting for the next timer tick (at most one).
struct PendingEvent {
  std::unique_ptr<std::vector<std::uint8_t>> buffer;  // null: nothing pending
  int kind = 0;                                       // the ReceivedEventKind
};

class TSIllustratorPlugin : public Plugin {
 public:
  // The item key of every menu item and the name of the plug-in's group.
  static constexpr const char* kMenuGroup = "Tessaline Group";
  static constexpr const char* kHostGroup = "Place Document";
  static constexpr const char* kTimerName = "TessalineTimer";
  static constexpr int kTimerPeriod = 60;  // host ticks of 1/60 s: once a second

  using ReceivedEventHandler =
      std::function<void(const HostBasicSuite*, const std::vector<std::uint8_t>&, int)>;

  explicit TSIllustratorPlugin(HostPluginRef ref);
  ~TSIllustratorPlugin() override;

  HostErr OnStartup(HostMessageData* message) override;
  HostErr OnShutdown(HostMessageData* message) override;
  HostErr OnUnload(HostMessageData* message) override;
  HostErr OnReload(HostMessageData* message) override;
  // Runs the base dispatch as the call's one exception boundary
  // (HostCodeOf): ai::Error becomes its code, any other exception
  // kHostCantErr, and "!MSG" 0.
  HostErr Dispatch(const char* caller, const char* selector, void* message) final;
  HostErr SetInstance(Plugin* plugin) override;
  HostErr OnMenuGo(HostMenuMessage* message) override;
  HostErr OnMenuUpdate(HostMenuMessage* message) override;
  HostErr OnTimerGo(HostTimerMessage* message) override;

  HostErr pluginStartup(HostMessageData* message);
  // The process-wide part of the initialisation; runs once per process (later
  // calls answer true at once). False when the timer suite cannot be had.
  bool TSIllustratorInit(HostPluginRef ref, const HostBasicSuite* basic);
  HostErr addMenu();
  HostMenuItemHandle menu_add(const char* group, const ustring& text, int options);
  HostErr goMenuItem(HostMenuMessage* message);

  // Stores a received payload for the next tick; a newer one replaces an
  // older one that was not handled yet.
  void SetPendingEvent(std::vector<std::uint8_t> bytes, int kind);
  const PendingEvent& pendingEvent() const { return pending_; }
  // Who handles a payload at the tick (HandleReceivedEvent unless replaced).
  void SetReceivedEventHandler(ReceivedEventHandler handler) { handler_ = std::move(handler); }

  HostMenuItemHandle aboutItem() const { return aboutItem_; }
  HostMenuItemHandle jobListItem() const { return jobListItem_; }
  HostMenuItemHandle detailsItem() const { return detailsItem_; }
  HostMenuItemHandle adjustSizeItem() const { return adjustSizeItem_; }
  HostTimerHandle timer() const { return timer_; }
  const HostBasicSuite* basicSuite() const { return basic_; }

  // The About command's identification record: a 16-bit big-endian 2, then
  // "Illustrator Plugin" and "Corvane Holdings", each after its byte length
  // as a 32-bit big-endian number.
  static std::vector<std::uint8_t> IdentificationRecord();

  // Whether the process-wide initialisation has run (for tests).
  static bool InitDone();

 private:
  bool HasCurrentDocument() const;

  HostMenuItemHandle aboutItem_ = nullptr;
  HostMenuItemHandle jobListItem_ = nullptr;
  HostMenuItemHandle detailsItem_ = nullptr;
  HostMenuItemHandle adjustSizeItem_ = nullptr;
  HostTimerHandle timer_ = nullptr;
  PendingEvent pending_;
  const HostBasicSuite* basic_ = nullptr;
  ReceivedEventHandler handler_;
};

// The plug-in object; throws std::runtime_error while there is none.
TSIllustratorPlugin& ThePlugin();
