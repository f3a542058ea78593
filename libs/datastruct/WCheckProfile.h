// Check profiles and effective settings.
//
// A ticket carries check profiles under "qcs": one for the ticket, one per
// destination. A profile maps check identifiers to profile settings under
// "checks" (the name "all" stands in for boolean and limit checks the profile
// does not name) and may nest profiles under "restrictions", consulted
// before its own settings.
//
// A profile setting message: "sev" (severity keyword), "fix" (int, lowest bit
// counts), "precision" (int, default 2), "PV" (number), "P" (up to 3 texts),
// and "fault", "warn", "note", "ignore" (the limit of each level).
//
// WEffectiveProfileT lists every check any profile names (CheckIdentifiers)
// and merges the settings of one check into one (EffectiveSetting). All of
// these are views over messages the ticket owns; nothing here throws and
// nothing is cached between requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "datastruct/CheckVocabulary.h"
#include "datastruct/WTicket.h"
#include "utils/umessage.h"
#include "utils/ustring.h"

namespace tsd {

class WCheckSetting {
 public:
  WCheckSetting() = default;
  explicit WCheckSetting(std::shared_ptr<const umessage> setting) : setting_(std::move(setting)) {}
  virtual ~WCheckSetting() = default;
  WCheckSetting(const WCheckSetting&) = default;
  WCheckSetting& operator=(const WCheckSetting&) = default;

  // The eProblemSeverity of "sev" by keyword; 0 for anything else.
  virtual std::int32_t Severity() const;

  bool IsNull() const { return !setting_; }
  const std::shared_ptr<const umessage>& Message() const { return setting_; }
  // "sev", empty when absent.
  ustring SeverityText() const;
  // "fix" (lowest bit), false when absent.
  bool Fix() const;
  // "precision", 2 when absent.
  std::int32_t Precision() const;
  // A "PV" field of any kind exists; its value as a number (0 when not one).
  bool HasPV() const;
  double PV() const;
  // The level's key (tsd::LimitLevel) does not hold a number at entry 0.
  bool LimitAbsent(int level) const;
  double Limit(int level) const;
  // Entry i of "P" is not text.
  bool TextParameterAbsent(int i) const;
  ustring TextParameter(int i) const;

 private:
  std::shared_ptr<const umessage> setting_;
};

class WCheckProfile {
 public:
  WCheckProfile() = default;
  explicit WCheckProfile(std::shared_ptr<const umessage> profile);

  bool IsNull() const { return !profile_; }
  const std::shared_ptr<const umessage>& Message() const { return profile_; }
  // Entry 0 of "checks" when a message; null otherwise.
  const std::shared_ptr<const umessage>& Checks() const { return checks_; }
  // The field names of "checks" in order; none without "checks".
  std::vector<ustring> CheckNames() const;
  // Entry 0 of the identifier's field of "checks"; null when absent.
  WCheckSetting Setting(std::string_view identifier) const;
  std::size_t RestrictionCount() const;
  WCheckProfile Restriction(std::size_t i) const;

 private:
  std::shared_ptr<const umessage> profile_;
  std::shared_ptr<const umessage> checks_;
};

template <typename Ptr>
class WEffectiveProfileT : public WTicketT<Ptr> {
 public:
  using WTicketT<Ptr>::WTicketT;

  // Every check name of every profile (destinations', then the ticket's,
  // restrictions included), ascending bytewise.
  std::set<ustring> CheckIdentifiers() const;
  // The settings every profile gives the check, merged by its definition
  // type; without any, the check's "defaults". Null when there is nothing.
  WCheckSetting EffectiveSetting(const ustring& identifier) const;
  // EffectiveSetting of every check of CheckIdentifiers, in that order; the
  // profiles are read once for all of them.
  std::vector<std::pair<ustring, WCheckSetting>> EffectiveSettings() const;
  // The settings of the check in collection order (exposed for tests).
  std::vector<WCheckSetting> CollectSettings(const ustring& identifier) const;
};

using WEffectiveProfile = WEffectiveProfileT<std::shared_ptr<const umessage>>;
extern template class WEffectiveProfileT<std::shared_ptr<const umessage>>;

// Merges collected settings of one check (one setting: unchanged).
WCheckSetting CombineSettings(const ustring& identifier, const std::vector<WCheckSetting>& list);

}  // namespace tsd
