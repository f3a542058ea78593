// BCheckSetting: one check setting of a job, and BCheckSettingList, the
// job's list of them.
//
// A setting names its check ("problem", a check identifier), its type
// (tsd::eSettingType, or -1 for a type name outside the table), its severity
// (tsd::eProblemSeverity), four limits by level (tsd::LimitLevel: note, warn,
// fault, ignore) each with a not-set flag, four text parameters each with a
// not-set flag, the precision used when values are compared, whether values
// are lengths in the user's unit, and a parameter value ("PV").
//
// Settings come from a "settings" message (one entry per setting, see
// DeserialiseSetting), or from the check profiles of a ticket through the
// effective settings (DeserialiseSetting2). Both need the check-definition
// registry (tsd::CheckDefinitions) for the types of known checks.
//
// The list keeps its settings in ascending order of problem (bytewise;
// settings with equal problems in the order they were added) and owns them,
// together with the defaults that FindSetting creates on demand.
//
// Nothing here throws on bad input: unknown names give -1 (type) or 0
// (severity), missing fields leave the initial values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "datastruct/CheckVocabulary.h"
#include "utils/umessage.h"
#include "utils/ustring.h"

namespace tsd {
class WCheckSetting;
}

class BCheckSetting {
 public:
  static constexpr int kLevels = 4;
  static constexpr int kTextParameters = 4;

  // Initial values, problem = identifier; then the type of the identifier's
  // definition. An identifier without a definition (or no registry at all)
  // leaves type 0 and an empty problem. The precision follows the problem.
  explicit BCheckSetting(const ustring& identifier = ustring());
  virtual ~BCheckSetting();
  BCheckSetting(const BCheckSetting&) = default;
  BCheckSetting& operator=(const BCheckSetting&) = default;

  const ustring& Problem() const { return problem_; }
  std::int32_t Type() const { return type_; }
  std::int32_t Severity() const { return severity_; }
  std::int32_t Precision() const { return precision_; }
  bool UserUnit() const { return userUnit_; }
  double ParameterValue() const { return parameterValue_; }
  bool ParameterValueNotSet() const { return parameterValueNotSet_; }

  // By level (tsd::LimitLevel); a level outside 0..3 reads as 0 / not set.
  double Limit(int level) const;
  bool LimitNotSet(int level) const;
  // By index 0..3; an index outside reads as empty / not set.
  const ustring& TextParameter(int i) const;
  bool TextParameterNotSet(int i) const;

  // Each stores the value, marks it set (SetLimit, SetTextParameter) or not
  // set (ClearLimit, which stores 0), and recomputes the severity from the
  // type. An index outside the slots is ignored.
  void SetLimit(int level, double value);
  void ClearLimit(int level);
  void SetTextParameter(int i, const ustring& text);

  // For the limit types (2 and 3): the severity of the first level whose
  // limit is crossed, testing fault, warn, note, ignore, and that level's
  // stored limit. Ignore and no limit when nothing is crossed or for any
  // other type. Values compare after rounding (precision decimals, or the
  // current unit's precision when UserUnit).
  struct Evaluation {
    std::int32_t severity = tsd::eProblemSeverity_Ignore;
    std::optional<double> limit;
  };
  Evaluation Evaluate(double value) const;

  // Fills a setting constructed with an empty identifier from one entry of
  // a "settings" message.
  void DeserialiseSetting(const umessage& entry);

  // Fills `setting` from an effective profile setting of the check
  // `identifier`. False (the setting unusable) without a registry, or when
  // the registry has no definition for the identifier (logged at INFO).
  static bool DeserialiseSetting2(BCheckSetting& setting, const ustring& identifier,
                                  const tsd::WCheckSetting& profileSetting);

  // The setting as one entry of the tools' "settings" listing: "problem",
  // "type" (the type's name, empty for a type outside the table), "severity"
  // (the severity's name), "precision", "UserUnit", and only where set "PV",
  // the limits by level key and "P0", "P1", "P2".
  umessage Describe() const;

 private:
  void SetType(std::int32_t type);
  void UpdateSeverity();

  ustring problem_;
  std::int32_t type_ = tsd::eSettingType_Undefined;
  std::int32_t typeCopy_ = tsd::eSettingType_Undefined;
  std::int32_t severity_ = tsd::eProblemSeverity_Ignore;
  double limit_[kLevels] = {0, 0, 0, 0};
  bool limitNotSet_[kLevels] = {true, true, true, true};
  ustring textParameter_[kTextParameters];
  bool textParameterNotSet_[kTextParameters] = {true, true, true, true};
  std::int32_t precision_ = 2;
  bool userUnit_ = false;
  double parameterValue_ = 0;
  bool parameterValueNotSet_ = true;
};

// For the colour-profile settings ("Setting_WorkingSpaceProfiles",
// "Setting_LocalOutputProfiles", "Setting_ProcessProfile",
// "Setting_GrayscaleProfile"): each set text parameter that names an
// existing file inside the system's colour-profile folder becomes that
// file's full path. A text that would leave the folder, or names no file,
// stays unchanged. Other settings are left alone.
void ResolveProfilePaths(BCheckSetting& setting);

class BCheckSettingList {
 public:
  using const_iterator = std::vector<BCheckSetting*>::const_iterator;

  BCheckSettingList() = default;
  virtual ~BCheckSettingList();
  BCheckSettingList(const BCheckSettingList&) = delete;
  BCheckSettingList& operator=(const BCheckSettingList&) = delete;

  // Three-way comparison of the problems (bytewise).
  virtual int compare(const BCheckSetting& a, const BCheckSetting& b) const;

  // Destroys every setting and every created default.
  void clear();
  // Takes ownership; inserts after every setting whose problem is not greater.
  void add(BCheckSetting* setting);
  void add(std::unique_ptr<BCheckSetting> setting) { add(setting.release()); }

  // The settings in order (created defaults not included).
  std::size_t count() const { return settings_.size(); }
  bool empty() const { return settings_.empty(); }
  const BCheckSetting& at(std::size_t i) const { return *settings_.at(i); }
  const_iterator begin() const { return settings_.begin(); }
  const_iterator end() const { return settings_.end(); }
  // The defaults FindSetting created, in creation order.
  const std::vector<BCheckSetting*>& CreatedDefaults() const { return defaults_; }

  // The first setting for the identifier; else a created default for it;
  // else, with a registry that has "defaults" for it, a new created default.
  // Null when there is none. The list keeps ownership.
  BCheckSetting* FindSetting(std::string_view identifier);

  // Clears the list and fills it from a "settings" message, or, when the
  // message has no "settings" message, from a ticket's check profiles.
  void LoadSettings(const umessage& message);
  void LoadSettings(const std::shared_ptr<const umessage>& message);

  // The PDF version the PDF-version checks demand: 0 when nothing is
  // demanded, else from 1.3 to 1.7.
  double RequiredPDFVersion();

  // {"settings":[entry, ...]} with BCheckSetting::Describe of each setting in
  // order; an empty message when the list is empty.
  umessage Describe() const;

 private:
  std::vector<BCheckSetting*> settings_;
  std::vector<BCheckSetting*> defaults_;
};
