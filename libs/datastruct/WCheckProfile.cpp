// Check profiles, the collection of a check's settings and their combination.
#include "datastruct/WCheckProfile.h"

#include <array>
#include <optional>

#include "datastruct/CheckDefinitions.h"
#include "datastruct/CheckVocabulary.h"

namespace tsd {

namespace {

umessage::ptr EntryMessage(const umessage* m, std::string_view name, std::size_t i = 0) {
  umessage::ptr out;
  if (m) m->find(name, i, out);
  return out;
}

// Checks that every ticket with destinations fails at fault level, whatever
// its profiles say: the ticket level always contributes a "fault" setting.
constexpr std::array<std::string_view, 6> kAlwaysFault = {"IncorrectBleedBox", "MissingBleedBox",
                                                          "IncorrectTrimBox",  "MissingTrimBox",
                                                          "MediaTooSmall",     "ArtBoxDetected"};
// Checks the destinations decide alone once any of them sets them.
constexpr std::array<std::string_view, 4> kDestinationsDecide = {
    "InkWeightTAC", "ImageNotJPEGEncoded", "ImageJPEGEncoded", "Setting_PrinterMarks"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& set, std::string_view id) {
  for (std::string_view s : set) {
    if (s == id) return true;
  }
  return false;
}

void AddNames(const WCheckProfile& profile, std::set<ustring>& out) {
  if (profile.IsNull()) return;
  for (ustring& name : profile.CheckNames()) out.insert(std::move(name));
  for (std::size_t i = 0, n = profile.RestrictionCount(); i < n; ++i)
    AddNames(profile.Restriction(i), out);
}

void CollectFrom(const WCheckProfile& profile, const ustring& identifier, bool ticketLevel,
                 bool hasDestinations, std::vector<WCheckSetting>& list) {
  for (std::size_t i = 0, n = profile.RestrictionCount(); i < n; ++i)
    CollectFrom(profile.Restriction(i), identifier, false, hasDestinations, list);
  if (ticketLevel && hasDestinations) {
    if (IsOneOf(kAlwaysFault, identifier)) {
      auto fault = std::make_shared<umessage>();
      fault->add("sev", "fault");
      list.emplace_back(std::move(fault));
    }
    if (IsOneOf(kDestinationsDecide, identifier) && !list.empty()) return;
  }
  WCheckSetting own = profile.Setting(identifier);
  if (!own.IsNull()) {
    list.push_back(std::move(own));
    return;
  }
  WCheckSetting all = profile.Setting("all");
  if (all.IsNull()) return;
  const CheckDefinitions* registry = CheckDefinitions::Get();
  if (!registry) return;
  std::int32_t type = registry->Lookup(identifier).Type();
  if (type == eSettingType_Boolean || type == eSettingType_LimitsLow ||
      type == eSettingType_LimitsHigh)
    list.push_back(std::move(all));
}

int Rank(std::string_view sev) {
  if (sev == "ignore") return 1;
  if (sev == "note") return 2;
  if (sev == "warn") return 3;
  if (sev == "fault") return 4;
  return 0;
}

WCheckSetting Rebuilt(const WCheckSetting& base, const ustring& sev, bool fix,
                      const std::optional<double>* gathered) {
  auto m = std::make_shared<umessage>(*base.Message());
  m->erase("sev");
  m->add("sev", sev);
  if (gathered) {
    for (int level : {kLevelFault, kLevelWarn, kLevelNote}) {
      m->erase(LimitLevelKey(level));
      if (gathered[level]) m->add(LimitLevelKey(level), *gathered[level]);
    }
  }
  m->erase("fix");
  if (fix) m->add("fix", std::int32_t{1});
  return WCheckSetting(std::move(m));
}

WCheckSetting CombineBoolean(const std::vector<WCheckSetting>& list) {
  const WCheckSetting* best = nullptr;
  int bestRank = 0;
  bool fixAny = false;
  for (const WCheckSetting& s : list) {
    fixAny = fixAny || s.Fix();
    int rank = Rank(s.SeverityText());
    if (rank > bestRank) {
      bestRank = rank;
      best = &s;
    }
  }
  if (!best) return WCheckSetting();
  ustring sev = best->SeverityText();
  if (fixAny && sev == "fault") sev = "warn";
  return Rebuilt(*best, sev, fixAny, nullptr);
}

WCheckSetting CombineLimits(const std::vector<WCheckSetting>& list, bool low) {
  std::optional<double> gathered[kLimitLevelCount];
  const WCheckSetting* base = nullptr;
  int chosenRank = 0;
  bool fixAny = false;
  for (const WCheckSetting& s : list) {
    fixAny = fixAny || s.Fix();
    for (int level : {kLevelFault, kLevelWarn, kLevelNote}) {
      if (s.LimitAbsent(level)) continue;
      const double v = s.Limit(level);
      std::optional<double>& g = gathered[level];
      if (g && !(low ? v > *g : v < *g)) continue;
      g = v;
      int rank = Rank(LimitLevelKey(level));
      if (rank > chosenRank) {
        chosenRank = rank;
        base = &s;
      }
    }
  }
  if (!base) return WCheckSetting();
  const char* sev = chosenRank == 4 ? "fault" : (chosenRank == 3 ? "warn" : "note");
  return Rebuilt(*base, sev, fixAny && chosenRank != 4, gathered);
}

WCheckSetting CombineParameters(const std::vector<WCheckSetting>& list) {
  for (const WCheckSetting& s : list) {
    for (int i = 0; i < 3; ++i) {
      if (!s.TextParameterAbsent(i)) return s;
    }
  }
  return WCheckSetting();
}

}  // namespace

// ---- WCheckSetting ------------------------------------------------------------------

std::int32_t WCheckSetting::Severity() const {
  std::int32_t s = SeverityFromKeyword(SeverityText());
  return s > 0 ? s : eProblemSeverity_NotSet;
}

ustring WCheckSetting::SeverityText() const {
  return setting_ ? setting_->get_string("sev") : ustring();
}

bool WCheckSetting::Fix() const { return setting_ && (setting_->get_int("fix") & 1) != 0; }

std::int32_t WCheckSetting::Precision() const {
  std::int32_t precision = 2;
  if (setting_) setting_->find("precision", 0, precision);
  return precision;
}

bool WCheckSetting::HasPV() const { return setting_ && setting_->has("PV"); }

double WCheckSetting::PV() const { return setting_ ? setting_->get_double("PV") : 0; }

bool WCheckSetting::LimitAbsent(int level) const {
  double v = 0;
  const char* key = LimitLevelKey(level);
  return !setting_ || !key || !setting_->find(key, 0, v);
}

double WCheckSetting::Limit(int level) const {
  const char* key = LimitLevelKey(level);
  return setting_ && key ? setting_->get_double(key) : 0;
}

bool WCheckSetting::TextParameterAbsent(int i) const {
  return !setting_ || i < 0 || !setting_->has("P", umessage::type_string, static_cast<size_t>(i));
}

ustring WCheckSetting::TextParameter(int i) const {
  return setting_ && i >= 0 ? setting_->get_string("P", static_cast<size_t>(i)) : ustring();
}

// ---- WCheckProfile ------------------------------------------------------------------

WCheckProfile::WCheckProfile(std::shared_ptr<const umessage> profile)
    : profile_(std::move(profile)), checks_(EntryMessage(profile_.get(), "checks")) {}

std::vector<ustring> WCheckProfile::CheckNames() const {
  return checks_ ? checks_->names() : std::vector<ustring>();
}

WCheckSetting WCheckProfile::Setting(std::string_view identifier) const {
  return WCheckSetting(EntryMessage(checks_.get(), identifier));
}

std::size_t WCheckProfile::RestrictionCount() const {
  std::size_t n = 0;
  if (profile_) profile_->count("restrictions", n);
  return n;
}

WCheckProfile WCheckProfile::Restriction(std::size_t i) const {
  return WCheckProfile(EntryMessage(profile_.get(), "restrictions", i));
}

// ---- WEffectiveProfileT -------------------------------------------------------------

template <typename Ptr>
std::set<ustring> WEffectiveProfileT<Ptr>::CheckIdentifiers() const {
  std::set<ustring> ids;
  if (this->IsNull()) return ids;
  for (std::size_t i = 0, n = this->DestinationCount(); i < n; ++i) {
    WDestination d = this->Destination(i);
    if (!d.IsNull()) AddNames(d.Profile(), ids);
  }
  AddNames(this->Profile(), ids);
  return ids;
}

template <typename Ptr>
std::vector<WCheckSetting> WEffectiveProfileT<Ptr>::CollectSettings(
    const ustring& identifier) const {
  std::vector<WCheckSetting> list;
  if (this->IsNull()) return list;
  const std::size_t count = this->DestinationCount();
  const bool hasDestinations = count > 0;
  for (std::size_t i = 0; i < count; ++i) {
    WDestination d = this->Destination(i);
    if (d.IsNull()) continue;
    WCheckProfile profile = d.Profile();
    if (!profile.IsNull()) CollectFrom(profile, identifier, false, hasDestinations, list);
  }
  WCheckProfile own = this->Profile();
  if (!own.IsNull()) CollectFrom(own, identifier, true, hasDestinations, list);
  return list;
}

template <typename Ptr>
WCheckSetting WEffectiveProfileT<Ptr>::EffectiveSetting(const ustring& identifier) const {
  std::vector<WCheckSetting> list = CollectSettings(identifier);
  if (!list.empty()) return CombineSettings(identifier, list);
  if (const CheckDefinitions* registry = CheckDefinitions::Get())
    return WCheckSetting(registry->Lookup(identifier).Defaults());
  return WCheckSetting();
}

template class WEffectiveProfileT<std::shared_ptr<const umessage>>;

WCheckSetting CombineSettings(const ustring& identifier, const std::vector<WCheckSetting>& list) {
  if (list.empty()) return WCheckSetting();
  if (list.size() == 1) return list.front();
  const CheckDefinitions* registry = CheckDefinitions::Get();
  if (!registry) return WCheckSetting();
  switch (registry->Lookup(identifier).Type()) {
    case eSettingType_Boolean:
      return CombineBoolean(list);
    case eSettingType_LimitsLow:
      return CombineLimits(list, true);
    case eSettingType_LimitsHigh:
      return CombineLimits(list, false);
    case eSettingType_Parameter:
    case eSettingType_StringParameter:
      return CombineParameters(list);
    default:
      return WCheckSetting();
  }
}

}  // namespace tsd
