/*
 * Runs the plug-in's life on the host: startup chains the base startup, the once-per-process setup
 * (millimetre units and a repeating timer) and the menu build, and answers with the first failure.
 * Menu messages compare the chosen handle with the four kept item handles and run the matching
 * request or document operation. Each timer tick empties the single pending-payload slot that
 * SetPendingEvent fills and passes its bytes to the handler. gInitDone is shared by every object
 * in the process, while basic_ and the item handles belong to each object.
 */
#include "TSIllustrator.h"

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "DetailsRequest.h"
#include "HostCalls.h"
#include "MenuText.h"
#include "Operations.h"
#include "PluginMain.h"
#include "utils/Geometry2D.h"
#include "utils/Log.h"

namespace {

// Set once TSIllustratorInit has run in this process.
bool gInitDone = false;

// Appends `text` after its byte length as a 32-bit big-endian number.
void AppendLengthPrefixed(std::vector<std::uint8_t>& out, const char* text) {
  std::string_view bytes(text);
  auto length = static_cast<std::uint32_t>(bytes.size());
  // The length goes out high byte first through shifts 24, 16, 8 and 0, so the 16-byte "Corvane
  // Holdings" becomes 00 00 00 10 followed by its text.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// The downcast is unchecked, so it holds only while the registered instance is a
// TSIllustratorPlugin.
TSIllustratorPlugin& ThePlugin() { return static_cast<TSIllustratorPlugin&>(Plugin::Instance()); }

TSIllustratorPlugin::TSIllustratorPlugin(HostPluginRef ref)
    : Plugin(ref), handler_(&HandleReceivedEvent) {
  SetName("TSIllustrator");
}

TSIllustratorPlugin::~TSIllustratorPlugin() = default;

bool TSIllustratorPlugin::InitDone() { return gInitDone; }

HostErr TSIllustratorPlugin::OnStartup(HostMessageData* message) {
  HostErr err = Plugin::OnStartup(message);
  if (err != kHostNoErr) return err;
  // pluginStartup runs only after the base startup succeeds, and the reply window is created only
  // when both succeed.
  err = pluginStartup(message);
  if (err == kHostNoErr) CreateReplyWindow();
  return err;
}

HostErr TSIllustratorPlugin::pluginStartup(HostMessageData* message) {
  bool ok = TSIllustratorInit(message->self, message->basic);
  TSLOG(tsu::kLogDebug) << "init res = " << ok;
  // An init failure stops startup before the menu is added.
  if (!ok) return kHostUnimplementedErr;
  return addMenu();
}

bool TSIllustratorPlugin::TSIllustratorInit(HostPluginRef ref, const HostBasicSuite* basic) {
  // Every object keeps the basic suite, also when the process-wide part
  // already ran for an earlier object: the tick hands it to the handlers.
  basic_ = basic;
  if (gInitDone) return true;

  tsu::SetCurrentUnits(std::make_unique<tsu::UUnits>(tsu::UUnits::IndexOf("mm")));

  SuiteGuard<HostTimerSuite> timers(basic, kHostTimerSuite, kHostTimerSuiteVersion);
  if (!timers.ok()) return false;

  // Timer errors are only logged, so init still counts as done without a working timer.
  HostErr err = timers->AddTimer(ref, kTimerName, kTimerPeriod, &timer_);
  TSLOG(tsu::kLogDebug) << "timer err = " << err;
  err = timers->SetTimerActive(timer_, 1);
  TSLOG(tsu::kLogDebug) << "activate timer err = " << err;

  CreateReplyWindow();
  // This is set only after the timer suite was obtained, so a false return lets a later object try
  // the setup again.
  gInitDone = true;
  return true;
}

HostMenuItemHandle TSIllustratorPlugin::menu_add(const char* group, const ustring& text,
                                                 int options) {
  HostMenuItemHandle item = nullptr;
  // The UTF-8 text becomes the host's unicode text first; if that conversion fails, no item is
  // added and the null handle is returned.
  hostcalls::TextRef hostText(suites_->unicode);
  HostErr err =
      suites_->unicode->FromUTF8(text.c_str(), static_cast<int32_t>(text.size()), hostText.out());
  if (err == kHostNoErr) {
    err = suites_->menu->AddMenuItem(ref_, kMenuGroup, group, hostText.get(), options, &item);
  }
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "addmenu error (" << err << ") (agroup=" << group << ", txt=" << text
                          << ")";
  }
  return item;
}

HostErr TSIllustratorPlugin::addMenu() {
  // The results of the separator and parent additions are not checked, so parent can be null when
  // it reaches AddMenuGroupAsSubMenu.
  menu_add(kHostGroup, "", kHostMenuItemSeparator);
  HostMenuItemHandle parent = menu_add(kHostGroup, "Tessaline", 0);

  HostMenuGroup group = nullptr;
  HostErr err = suites_->menu->AddMenuGroupAsSubMenu(kMenuGroup, 0, parent, &group);
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "submenu add error (" << err << ")";
    return err;
  }

  // These handles are what goMenuItem and OnMenuUpdate compare against. Only AdjustSize asks the
  // host for update messages.
  aboutItem_ = menu_add(kMenuGroup, MenuText("About Tessaline..."), 0);
  jobListItem_ = menu_add(kMenuGroup, MenuText("Show Job List Window"), 0);
  menu_add(kMenuGroup, "", kHostMenuItemSeparator);
  detailsItem_ = menu_add(kMenuGroup, MenuText("Job Details / Export..."), 0);
  adjustSizeItem_ = menu_add(kMenuGroup, MenuText("AdjustSize..."), kHostMenuItemWantsUpdate);
  // err is kHostNoErr here, because failures of single items are only logged by menu_add.
  return err;
}

HostErr TSIllustratorPlugin::OnMenuGo(HostMenuMessage* message) { return goMenuItem(message); }

HostErr TSIllustratorPlugin::goMenuItem(HostMenuMessage* message) {
  TSLOG(tsu::kLogDebug) << "goMenuItem";
  // Every command needs the optional suites, so failing to get them ends the call with that error.
  HostErr err = AcquireOptionalSuites();
  if (err != kHostNoErr) return err;

  HostMenuItemHandle item = message->menuItem;
  if (item == nullptr) return kHostNoErr;  // a null handle matches no kept item
  if (item == aboutItem_) {
    SendRequest(RequestKind::About, IdentificationRecord());
  } else if (item == jobListItem_) {
    SendRequest(RequestKind::JobList, {});
  } else if (item == detailsItem_) {
    SendDetailsRequest();
  } else if (item == adjustSizeItem_) {
    AdjustDocumentToJob(basic_, true, true);
  }
  return kHostNoErr;
}

HostErr TSIllustratorPlugin::OnMenuUpdate(HostMenuMessage* message) {
  if (message->menuItem == nullptr || message->menuItem != adjustSizeItem_) return kHostNoErr;
  // A stored job that cannot be read counts as none: the item is disabled
  // and the update succeeds, so choosing the item cannot fail on it later.
  bool enable = false;
  try {
    // If there is no current document, the && stops early and the stored job is never read.
    enable = HasCurrentDocument() && CreateFromDocumentSLUG(nullptr);
  } catch (const std::exception&) {
    enable = false;
  }
  if (enable) {
    suites_->menu->EnableItem(adjustSizeItem_);
  } else {
    suites_->menu->DisableItem(adjustSizeItem_);
  }
  return kHostNoErr;
}

bool TSIllustratorPlugin::HasCurrentDocument() const {
  HostDocument document = nullptr;
  // suites_ is tested first because it can be null before the suites are acquired.
  return suites_ && suites_->document->GetCurrentDocument(&document) == kHostNoErr &&
         document != nullptr;
}

HostErr TSIllustratorPlugin::OnTimerGo(HostTimerMessage* message) {
  Plugin::OnTimerGo(message);
  // Take the payload out of the slot first: one that arrives while this one
  // is handled waits in the slot for the next tick instead of being freed.
  std::unique_ptr<std::vector<std::uint8_t>> buffer = std::move(pending_.buffer);
  int kind = pending_.kind;
  // The tick hands over the basic suite kept by TSIllustratorInit. Without a payload or a handler,
  // the tick does nothing.
  if (buffer && handler_) handler_(basic_, *buffer, kind);
  return kHostNoErr;
}

void TSIllustratorPlugin::SetPendingEvent(std::vector<std::uint8_t> bytes, int kind) {
  pending_.buffer = std::make_unique<std::vector<std::uint8_t>>(std::move(bytes));
  pending_.kind = kind;
}

HostErr TSIllustratorPlugin::OnShutdown(HostMessageData*) {
  // A payload still waiting at shutdown is dropped without being handled.
  pending_.buffer.reset();
  DestroyReplyWindow();
  return kHostNoErr;
}

HostErr TSIllustratorPlugin::OnUnload(HostMessageData* message) {
  HostErr err = Plugin::OnUnload(message);
  DestroyReplyWindow();
  return err;
}

HostErr TSIllustratorPlugin::OnReload(HostMessageData* message) {
  HostErr err = Plugin::OnReload(message);
  CreateReplyWindow();
  return err;
}

HostErr TSIllustratorPlugin::SetInstance(Plugin* plugin) {
  SetGlobalInstance(plugin);
  return kHostNoErr;
}

HostErr TSIllustratorPlugin::Dispatch(const char* caller, const char* selector, void* message) {
  // The boundary of every dispatched call; PluginMain reports a failure.
  return HostAnswer(HostCodeOf([&] { return Plugin::Dispatch(caller, selector, message); }));
}

std::vector<std::uint8_t> TSIllustratorPlugin::IdentificationRecord() {
  std::vector<std::uint8_t> out{0, 2};
  AppendLengthPrefixed(out, "Illustrator Plugin");
  AppendLengthPrefixed(out, "Corvane Holdings");
  return out;
}
