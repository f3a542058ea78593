// Check profiles, the collection of a check's settings and their combination.
#include "datastruct/WCheckProfile.h"

#include <algorithm>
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

// One profile of a ticket, read once per request.
struct ProfileLevel {
  WCheckProfile profile;
  WCheckSetting all;     // the "all" setting; null when absent
  bool ticket = false;   // the ticket's own profile
  std::size_t next = 0;  // in a walk over every check: the profile's first check not reached

  // In a walk over every check name of every profile in ascending order (the
  // order of the names in "checks"): the profile's setting of `identifier`.
  // The name is either the profile's next one or none of its names, so a
  // check the profile does not name costs one comparison, not a search. The
  // walk must call this for every level at every name, whether or not the
  // collection goes on to use the setting, or the cursor falls behind.
  WCheckSetting NextSetting(std::string_view identifier) {
    const std::shared_ptr<const umessage>& checks = profile.Checks();
    if (!checks || next == checks->size()) return WCheckSetting();
    const umessage::entry& e = checks->entries()[next];
    if (std::string_view(e.first) != identifier) return WCheckSetting();
    ++next;
    // The entry under the cursor is the one a search by name would find.
    const auto* values = umessage_details::as_impl<umessage::ptr>(e.second.get());
    if (!values || values->values.empty()) return WCheckSetting();
    return WCheckSetting(values->values[0]);
  }
};

// The profile's restrictions (depth first), then the profile itself: the
// order in which their settings are collected.
void AddLevels(const WCheckProfile& profile, bool ticket, std::vector<ProfileLevel>& levels) {
  for (std::size_t i = 0, n = profile.RestrictionCount(); i < n; ++i) {
    WCheckProfile restriction = profile.Restriction(i);
    if (!restriction.IsNull()) AddLevels(restriction, false, levels);
  }
  levels.push_back({profile, profile.Setting("all"), ticket});
}

// Every profile of the ticket in collection order: each destination's, then
// the ticket's own (which therefore comes last).
template <typename Ptr>
std::vector<ProfileLevel> ProfileLevels(const WEffectiveProfileT<Ptr>& ticket) {
  std::vector<ProfileLevel> levels;
  if (ticket.IsNull()) return levels;
  for (std::size_t i = 0, n = ticket.DestinationCount(); i < n; ++i) {
    WDestination d = ticket.Destination(i);
    if (d.IsNull()) continue;
    WCheckProfile profile = d.Profile();
    if (!profile.IsNull()) AddLevels(profile, false, levels);
  }
  WCheckProfile own = ticket.Profile();
  if (!own.IsNull()) AddLevels(own, true, levels);
  return levels;
}

// The check names of every profile, ascending bytewise, each once; views of
// the names in the profiles.
std::vector<std::string_view> NamesOf(const std::vector<ProfileLevel>& levels) {
  std::vector<std::string_view> names;
  for (const ProfileLevel& level : levels) {
    const std::shared_ptr<const umessage>& checks = level.profile.Checks();
    if (!checks) continue;
    for (const umessage::entry& e : checks->entries()) names.emplace_back(e.first);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// `own(i)` gives level i's own setting of the check; the settings to combine
// go to `list`, which is emptied first (a walk over every check reuses it).
template <typename Own>
void CollectFrom(const std::vector<ProfileLevel>& levels, const ustring& identifier,
                 bool hasDestinations, Own own, std::vector<WCheckSetting>& list) {
  list.clear();
  std::optional<std::int32_t> type;  // of the identifier's definition, once needed
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const ProfileLevel& level = levels[i];
    if (level.ticket && hasDestinations) {
      if (IsOneOf(kAlwaysFault, identifier)) {
        auto fault = std::make_shared<umessage>();
        fault->add("sev", "fault");
        list.emplace_back(std::move(fault));
      }
      if (IsOneOf(kDestinationsDecide, identifier) && !list.empty()) break;
    }
    // A reference where `own` gives one: most levels have no setting of the
    // check, and a copy of each would cost a reference count for nothing.
    auto&& setting = own(i);
    if (!setting.IsNull()) {
      list.push_back(setting);
      continue;
    }
    if (level.all.IsNull()) continue;
    if (!type) {
      const CheckDefinitions* registry = CheckDefinitions::Get();
      if (!registry) continue;
      type = registry->Lookup(identifier).Type();
    }
    if (*type == eSettingType_Boolean || *type == eSettingType_LimitsLow ||
        *type == eSettingType_LimitsHigh)
      list.push_back(level.all);
  }
}

WCheckSetting Effective(const std::vector<WCheckSetting>& list, const ustring& identifier) {
  if (!list.empty()) return CombineSettings(identifier, list);
  if (const CheckDefinitions* registry = CheckDefinitions::Get())
    return WCheckSetting(registry->Lookup(identifier).Defaults());
  return WCheckSetting();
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
  for (std::string_view name : NamesOf(ProfileLevels(*this))) ids.emplace_hint(ids.end(), name);
  return ids;
}

template <typename Ptr>
std::vector<WCheckSetting> WEffectiveProfileT<Ptr>::CollectSettings(
    const ustring& identifier) const {
  std::vector<ProfileLevel> levels = ProfileLevels(*this);
  std::vector<WCheckSetting> list;
  CollectFrom(
      levels, identifier, this->DestinationCount() > 0,
      [&](std::size_t i) { return levels[i].profile.Setting(identifier); }, list);
  return list;
}

template <typename Ptr>
WCheckSetting WEffectiveProfileT<Ptr>::EffectiveSetting(const ustring& identifier) const {
  return Effective(CollectSettings(identifier), identifier);
}

template <typename Ptr>
std::vector<std::pair<ustring, WCheckSetting>> WEffectiveProfileT<Ptr>::EffectiveSettings() const {
  std::vector<std::pair<ustring, WCheckSetting>> settings;
  std::vector<ProfileLevel> levels = ProfileLevels(*this);
  const bool hasDestinations = this->DestinationCount() > 0;
  const std::vector<std::string_view> names = NamesOf(levels);
  settings.reserve(names.size());
  // Every level's own setting of the current name. All cursors move at every
  // name, before the collection, which may stop early at the ticket level.
  std::vector<WCheckSetting> own(levels.size());
  std::vector<WCheckSetting> list;
  for (std::string_view name : names) {
    for (std::size_t i = 0; i < levels.size(); ++i) own[i] = levels[i].NextSetting(name);
    ustring identifier(name);
    CollectFrom(
        levels, identifier, hasDestinations,
        [&](std::size_t i) -> const WCheckSetting& { return own[i]; }, list);
    WCheckSetting effective = Effective(list, identifier);
    settings.emplace_back(std::move(identifier), std::move(effective));
  }
  return settings;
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
