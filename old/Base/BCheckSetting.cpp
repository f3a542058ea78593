// Check settings and the job's list of them.
#include "Base/BCheckSetting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "datastruct/CheckDefinitions.h"
#include "datastruct/WCheckProfile.h"
#include "utils/Geometry2D.h"
#include "utils/Log.h"
#include "utils/UFileSpecCore.h"

using namespace tsd;

namespace {

// Checks whose values are whole numbers (resolutions, counts, percentages of
// black) and checks compared to one decimal (ink weights, scaling, PDF
// versions); every other check compares to two decimals.
constexpr std::array<std::string_view, 15> kPrecision0 = {"ResTooHighContone",
                                                          "ResTooLowContone",
                                                          "ResTooLowBitmap",
                                                          "ResTooHighBitmap",
                                                          "Setting_ContoneDownsample",
                                                          "Setting_BitmapDownsample",
                                                          "MaxSpotsUsed",
                                                          "MinSpotsUsed",
                                                          "MaxPlates",
                                                          "MinPlates",
                                                          "MaxNonBlackPlates",
                                                          "MinNonBlackPlates",
                                                          "MaxBlackOnVector",
                                                          "MaxBlackOnText",
                                                          "TextNonPropScaled"};
constexpr std::array<std::string_view, 5> kPrecision1 = {"InkWeightTAC", "InkWeightShadow",
                                                         "ImageNonPropScaled", "PDFVersionTooHigh",
                                                         "PDFVersionTooLow"};

// A linear search of the two lists. For example, "MaxPlates" gives 0 and "InkWeightTAC" gives 1.
// An empty or unknown problem gives 2, the member's initial value.
std::int32_t PrecisionFor(std::string_view problem) {
  if (std::find(kPrecision0.begin(), kPrecision0.end(), problem) != kPrecision0.end()) return 0;
  if (std::find(kPrecision1.begin(), kPrecision1.end(), problem) != kPrecision1.end()) return 1;
  return 2;
}

// These four types keep their values in the four limit slots, which are read from the level keys.
bool IsLimitType(std::int32_t type) {
  return type == eSettingType_LimitsLow || type == eSettingType_LimitsHigh ||
         type == eSettingType_Parameter || type == eSettingType_CombiningParameterLow;
}

// The order in which limits are read and tested: the most severe first.
constexpr int kLevelOrder[] = {kLevelFault, kLevelWarn, kLevelNote, kLevelIgnore};

// Any level other than fault, warn and note, kLevelIgnore included, maps to the ignore severity.
std::int32_t SeverityOfLevel(int level) {
  switch (level) {
    case kLevelFault:
      return eProblemSeverity_Fault;
    case kLevelWarn:
      return eProblemSeverity_Warn;
    case kLevelNote:
      return eProblemSeverity_Note;
    default:
      return eProblemSeverity_Ignore;
  }
}

// The string is allocated once and never freed, so the returned reference stays valid even during
// static destruction.
const ustring& EmptyText() {
  static const ustring* empty = new ustring();
  return *empty;
}

bool IsProfileSetting(std::string_view problem) {
  return problem == kSetting_WorkingSpaceProfiles || problem == kSetting_LocalOutputProfiles ||
         problem == kSetting_ProcessProfile || problem == kSetting_GrayscaleProfile;
}

}  // namespace

// ---- BCheckSetting ---------------------------------------------------------------

BCheckSetting::BCheckSetting(const ustring& identifier) : problem_(identifier) {
  // An identifier that the registry does not type is cleared, so an empty Problem() marks a
  // setting with no definition.
  if (!problem_.empty()) {
    std::int32_t type = RegistryType(problem_);
    if (type != eSettingType_Undefined) {
      SetType(type);
    } else {
      SetType(eSettingType_Undefined);
      problem_.clear();
    }
  }
  // The precision is worked out after the clearing, so an unknown identifier gets 2.
  precision_ = PrecisionFor(problem_);
}

BCheckSetting::~BCheckSetting() = default;

void BCheckSetting::SetType(std::int32_t type) {
  type_ = type;
  typeCopy_ = type;
}

double BCheckSetting::Limit(int level) const {
  // A level outside the slots reads as 0, the same as a cleared limit.
  return level >= 0 && level < kLevels ? limit_[level] : 0.0;
}

bool BCheckSetting::LimitNotSet(int level) const {
  return level >= 0 && level < kLevels ? limitNotSet_[level] : true;
}

const ustring& BCheckSetting::TextParameter(int i) const {
  return i >= 0 && i < kTextParameters ? textParameter_[i] : EmptyText();
}

bool BCheckSetting::TextParameterNotSet(int i) const {
  return i >= 0 && i < kTextParameters ? textParameterNotSet_[i] : true;
}

void BCheckSetting::SetLimit(int level, double value) {
  if (level < 0 || level >= kLevels) return;
  limit_[level] = value;
  limitNotSet_[level] = false;
  // The severity is recomputed after every change, so for the limit and parameter types it always
  // follows the slots that are set.
  UpdateSeverity();
}

void BCheckSetting::ClearLimit(int level) {
  if (level < 0 || level >= kLevels) return;
  limit_[level] = 0;
  limitNotSet_[level] = true;
  UpdateSeverity();
}

void BCheckSetting::SetTextParameter(int i, const ustring& text) {
  if (i < 0 || i >= kTextParameters) return;
  textParameter_[i] = text;
  textParameterNotSet_[i] = false;
  UpdateSeverity();
}

void BCheckSetting::UpdateSeverity() {
  switch (type_) {
    case eSettingType_LimitsLow:
    case eSettingType_LimitsHigh:
      // The most severe level with a set limit wins. For example, with only warn and note set, the
      // severity is Warn. The ignore slot is not consulted.
      if (!limitNotSet_[kLevelFault])
        severity_ = eProblemSeverity_Fault;
      else if (!limitNotSet_[kLevelWarn])
        severity_ = eProblemSeverity_Warn;
      else if (!limitNotSet_[kLevelNote])
        severity_ = eProblemSeverity_Note;
      else
        severity_ = eProblemSeverity_Ignore;
      break;
    case eSettingType_Parameter:
    case eSettingType_CombiningParameterLow:
      // ParameterNotSet only when the note, warn and fault slots are all unset. The ignore slot is
      // not consulted.
      severity_ = limitNotSet_[kLevelNote] && limitNotSet_[kLevelWarn] && limitNotSet_[kLevelFault]
                      ? eProblemSeverity_ParameterNotSet
                      : eProblemSeverity_Parameter;
      break;
    case eSettingType_StringParameter:
      // Only text slots 0 to 2 decide here.
      severity_ = textParameterNotSet_[0] && textParameterNotSet_[1] && textParameterNotSet_[2]
                      ? eProblemSeverity_ParameterNotSet
                      : eProblemSeverity_Parameter;
      break;
    // Other types keep whatever severity was assigned, for example a Boolean's severity from its
    // message.
    default:
      break;
  }
}

BCheckSetting::Evaluation BCheckSetting::Evaluate(double value) const {
  Evaluation result;
  // For a non-limit type the result keeps its defaults: Ignore and no limit.
  if (type_ != eSettingType_LimitsLow && type_ != eSettingType_LimitsHigh) return result;
  // Lengths compare as the user sees them in the current unit; without a
  // current unit they compare like every other value.
  const tsu::UUnits* units = userUnit_ ? tsu::CurrentUnits() : nullptr;
  auto comparable = [&](double x) {
    // The value and each limit are rounded the same way. With precision 1, a value of 300.04 and a
    // high limit of 300.0 both compare as 300.0, so the limit is not crossed.
    return units ? units->RoundInUnits(x) : tsu::RoundDecimals(x, precision_);
  };
  const double v = comparable(value);
  for (int level : kLevelOrder) {
    if (limitNotSet_[level]) continue;
    const double limit = comparable(limit_[level]);
    // A low limit is crossed by a value below it and a high limit by a value above it; a value
    // equal to the limit is never crossed.
    const bool crossed = type_ == eSettingType_LimitsLow ? limit > v : limit < v;
    if (crossed) {
      result.severity = SeverityOfLevel(level);
      // The stored limit is returned, not its rounded form.
      result.limit = limit_[level];
      return result;
    }
  }
  return result;
}

void BCheckSetting::DeserialiseSetting(const umessage& entry) {
  // The type comes from "subtype", else "type", else the registry. A type the registry knows for
  // the problem overrides both names.
  problem_ = entry.get_string("problem");

  ustring name;
  std::int32_t type;
  if (entry.find("subtype", 0, name) || entry.find("type", 0, name))
    type = SettingTypeFromName(name);
  else
    type = RegistryType(problem_);
  if (!problem_.empty()) {
    std::int32_t known = RegistryType(problem_);
    if (known != eSettingType_Undefined) type = known;
  }
  SetType(type);

  precision_ = entry.get_int("precision");
  userUnit_ = entry.get_bool("UserUnit");
  // For the limit types this severity is replaced when the loop below sets or clears each level. A
  // string-parameter type keeps it only while none of P0 to P2 is present.
  if (entry.find("severity", 0, name)) severity_ = SeverityFromName(name);
  double pv = 0;
  if (entry.find("PV", 0, pv)) {
    parameterValue_ = pv;
    parameterValueNotSet_ = false;
  }

  // A larger severity read for a boolean check is lowered to Fault.
  if (type_ == eSettingType_Boolean) {
    if (severity_ > eProblemSeverity_Fault) severity_ = eProblemSeverity_Fault;
  } else if (IsLimitType(type_)) {
    // Every level is visited, and an absent key clears its slot, so no limit from an earlier fill
    // survives.
    for (int level : kLevelOrder) {
      double limit = 0;
      if (entry.find(LimitLevelKey(level), 0, limit))
        SetLimit(level, limit);
      else
        ClearLimit(level);
    }
  } else if (type_ == eSettingType_StringParameter) {
    // A missing P key leaves its slot as it was.
    for (int i = 0; i < 3; ++i) {
      ustring text;
      if (entry.find(ustring::format("P%d", i), 0, text)) SetTextParameter(i, text);
    }
  }
}

bool BCheckSetting::DeserialiseSetting2(BCheckSetting& setting, const ustring& identifier,
                                        const WCheckSetting& profileSetting) {
  // Without a registry the setting cannot be typed, so it is reported unusable.
  const CheckDefinitions* registry = CheckDefinitions::Get();
  if (!registry) return false;
  CheckDefinition definition = registry->Lookup(identifier);
  if (definition.IsNull()) {
    // Logged under the unit's historical location, which support tools match.
    if (tsu::ProcessLogger::IsEnabled(tsu::kLogInfo)) {
      tsu::LogStatement<tsu::ProcessLogger>(tsu::TheLogger(), tsu::kLogInfo, "BCheckSetting.cpp",
                                            726, "BCheckSetting::DeserialiseSetting2")
              .record()
          << "new setting not found";
    }
    return false;
  }

  // The problem, type and user-unit flag come from the definition; the precision comes from the
  // profile.
  setting.problem_ = identifier;
  setting.SetType(definition.Type());
  setting.precision_ = profileSetting.Precision();
  setting.userUnit_ = definition.UserUnits();
  std::int32_t severity = SeverityFromKeyword(profileSetting.SeverityText());
  // A keyword that maps to 0 or less leaves the severity the setting already had.
  if (severity > 0) setting.severity_ = severity;
  // The value is reset to 0 even when no PV follows, but its not-set flag is only changed when one
  // does.
  setting.parameterValue_ = 0;
  if (profileSetting.HasPV()) {
    setting.parameterValueNotSet_ = false;
    setting.parameterValue_ = profileSetting.PV();
  }

  if (setting.type_ == eSettingType_Boolean) {
    if (setting.severity_ > eProblemSeverity_Fault) setting.severity_ = eProblemSeverity_Fault;
  } else if (IsLimitType(setting.type_)) {
    for (int level : kLevelOrder) {
      // Every level is visited, so limits the profile lacks are cleared.
      if (profileSetting.LimitAbsent(level))
        setting.ClearLimit(level);
      else
        setting.SetLimit(level, profileSetting.Limit(level));
    }
  } else if (setting.type_ == eSettingType_StringParameter) {
    for (int i = 0; i < 3; ++i) {
      if (!profileSetting.TextParameterAbsent(i))
        setting.SetTextParameter(i, profileSetting.TextParameter(i));
    }
  }
  return true;
}

umessage BCheckSetting::Describe() const {
  umessage entry;
  entry.add("problem", problem_);
  // A type or severity without a name is written as an empty string.
  const char* typeName = SettingTypeName(type_);
  entry.add("type", typeName ? typeName : "");
  const char* severityName = SeverityName(severity_);
  entry.add("severity", severityName ? severityName : "");
  entry.add("precision", precision_);
  entry.add("UserUnit", userUnit_);
  if (!parameterValueNotSet_) entry.add("PV", parameterValue_);
  // Limits are written in slot order 0 to 3, not in the most-severe-first order used for reading.
  for (int level = 0; level < kLevels; ++level) {
    if (!limitNotSet_[level]) entry.add(LimitLevelKey(level), limit_[level]);
  }
  for (int i = 0; i < 3; ++i) {
    if (!textParameterNotSet_[i]) entry.add(ustring::format("P%d", i), textParameter_[i]);
  }
  return entry;
}

// ---- colour-profile paths -----------------------------------------------------------

void ResolveProfilePaths(BCheckSetting& setting) {
  // Settings other than the four colour-profile ones are left untouched.
  if (!IsProfileSetting(setting.Problem())) return;
  const tsu::UFileSpecCore folder(tsu::UFileSpecCore::kColourProfiles);
  if (!folder.is_set()) return;
  ustring inside = folder.path();
  // The trailing "/" makes the prefix test below accept only paths inside the folder. For example,
  // a folder "/p/Color" would not accept "/p/ColorX/a.icc".
  if (inside.empty() || inside[inside.size() - 1] != '/') inside += '/';
  for (int i = 0; i < BCheckSetting::kTextParameters; ++i) {
    if (setting.TextParameterNotSet(i)) continue;
    tsu::UFileSpecCore file = folder;
    // The text comes with the job: it may only name a file inside the folder,
    // so a path that climbs out of it (or an absolute one) is not resolved.
    if (!file.resolve(setting.TextParameter(i))) continue;
    if (std::string_view(file.path()).substr(0, inside.size()) != std::string_view(inside))
      continue;
    // Only an existing file replaces the text; a text that names anything else stays as given.
    if (file.is_file()) setting.SetTextParameter(i, file.path());
  }
}

// ---- BCheckSettingList ----------------------------------------------------------------

BCheckSettingList::~BCheckSettingList() { clear(); }

int BCheckSettingList::compare(const BCheckSetting& a, const BCheckSetting& b) const {
  int c = a.Problem().compare(b.Problem());
  // Normalised to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void BCheckSettingList::clear() {
  // The list owns the pointers in both vectors, so clear deletes them before emptying.
  for (BCheckSetting* s : settings_) delete s;
  settings_.clear();
  for (BCheckSetting* s : defaults_) delete s;
  defaults_.clear();
}

void BCheckSettingList::add(BCheckSetting* setting) {
  if (!setting) return;
  // Settings often come in order (a ticket's are loaded by ascending
  // identifier): then the new one goes last without a search.
  if (settings_.empty() || compare(*setting, *settings_.back()) >= 0) {
    settings_.push_back(setting);
    return;
  }
  // upper_bound places the new setting after every equal problem, so settings with equal problems
  // stay in the order they were added.
  auto at = std::upper_bound(
      settings_.begin(), settings_.end(), setting,
      [this](const BCheckSetting* a, const BCheckSetting* b) { return compare(*a, *b) < 0; });
  settings_.insert(at, setting);
}

BCheckSetting* BCheckSettingList::FindSetting(std::string_view identifier) {
  // The binary search relies on the ascending order that add keeps. It compares problems directly
  // rather than through the virtual compare.
  auto at = std::lower_bound(
      settings_.begin(), settings_.end(), identifier,
      [](const BCheckSetting* s, std::string_view id) { return s->Problem().compare(id) < 0; });
  // This finds the first of several settings with the same problem.
  if (at != settings_.end() && (*at)->Problem() == identifier) return *at;
  // Created defaults are not sorted, so they are searched in order.
  for (BCheckSetting* s : defaults_) {
    if (s->Problem() == identifier) return s;
  }
  // An empty identifier never creates a default.
  if (identifier.empty()) return nullptr;
  const CheckDefinitions* registry = CheckDefinitions::Get();
  if (!registry) return nullptr;
  std::shared_ptr<const umessage> defaults = registry->Lookup(identifier).Defaults();
  if (!defaults) return nullptr;
  // The new default is filled and resolved like a ticket's setting. Kept in defaults_, it is the
  // object that later calls for the identifier return.
  auto setting = std::make_unique<BCheckSetting>();
  if (!BCheckSetting::DeserialiseSetting2(*setting, ustring(identifier), WCheckSetting(defaults)))
    return nullptr;
  ResolveProfilePaths(*setting);
  defaults_.push_back(setting.release());
  return defaults_.back();
}

void BCheckSettingList::LoadSettings(const umessage& message) {
  // On a "settings" message, entries are read until the first one that is missing or null.
  if (message.has("settings", umessage::type_message, 0)) {
    clear();
    for (std::size_t i = 0;; ++i) {
      umessage::ptr entry;
      if (!message.find("settings", i, entry) || !entry) break;
      // An entry without a problem is skipped rather than stored with an empty one.
      if (entry->get_string("problem").empty()) continue;
      auto setting = std::make_unique<BCheckSetting>();
      setting->DeserialiseSetting(*entry);
      add(std::move(setting));
    }
    return;
  }
  // A ticket: the wrappers need a shared pointer, but nothing keeps the top
  // message beyond this call (the settings found share only nested
  // messages), so a pointer that does not own it saves copying the ticket.
  LoadSettings(std::shared_ptr<const umessage>(std::shared_ptr<const umessage>(), &message));
}

void BCheckSettingList::LoadSettings(const std::shared_ptr<const umessage>& message) {
  // Cleared first, so a null message leaves an empty list.
  clear();
  if (!message) return;
  // Each overload calls the other only on the opposite outcome of this test, so the two never
  // recurse in a loop.
  if (message->has("settings", umessage::type_message, 0)) {
    LoadSettings(*message);
    return;
  }
  WEffectiveProfile ticket(message);
  for (const auto& [identifier, effective] : ticket.EffectiveSettings()) {
    // Empty identifiers and null settings are skipped, as are identifiers that DeserialiseSetting2
    // rejects.
    if (identifier.empty() || effective.IsNull()) continue;
    auto setting = std::make_unique<BCheckSetting>();
    if (!BCheckSetting::DeserialiseSetting2(*setting, identifier, effective)) continue;
    ResolveProfilePaths(*setting);
    add(std::move(setting));
  }
}

double BCheckSettingList::RequiredPDFVersion() {
  // v starts from the note limit of the PDF-version setting.
  double v = 0;
  // A limit that is not a number demands nothing (it would make every
  // comparison below false and come back as the version).
  if (const BCheckSetting* s = FindSetting(kSetting_PDFVersion);
      s && !s->LimitNotSet(kLevelNote) && !std::isnan(s->Limit(kLevelNote)))
    v = s->Limit(kLevelNote);
  if (const BCheckSetting* s = FindSetting(kPDFVersionTooHigh)) {
    // 999.9 lies above any version, so a high-limit setting reports its most severe set limit.
    // Only a warn or fault limit then caps v.
    BCheckSetting::Evaluation e = s->Evaluate(999.9);
    if ((e.severity == eProblemSeverity_Warn || e.severity == eProblemSeverity_Fault) && e.limit)
      v = v == 0 ? *e.limit : std::min(v, *e.limit);
  }
  if (const BCheckSetting* s = FindSetting(kPDFVersionTooLow)) {
    // 0 lies below any version, so a low-limit setting reports its most severe set limit. Only a
    // warn or fault limit then raises v.
    BCheckSetting::Evaluation e = s->Evaluate(0);
    if ((e.severity == eProblemSeverity_Warn || e.severity == eProblemSeverity_Fault) && e.limit)
      v = std::max(v, *e.limit);
  }
  // For example: a note limit of 1.4, a too-high fault limit of 1.6 and a too-low warn limit of
  // 1.5 give min(1.4, 1.6) = 1.4, then max(1.4, 1.5) = 1.5, which is within range. A result of 1.2
  // would become 1.3, and 0 stays 0.
  if (v != 0 && v < 1.3)
    v = 1.3;
  else if (v > 1.7)
    v = 1.7;
  return v;
}

umessage BCheckSettingList::Describe() const {
  umessage out;
  // Each setting is appended to the "settings" array in list order; created defaults are not
  // included.
  for (const BCheckSetting* s : settings_) out.add_array("settings", s->Describe());
  return out;
}
