// The check vocabulary: check identifiers, setting types, severities and
// limit levels, with the texts that name them in messages.
//
// A check identifier is a fixed text naming one quality-control check
// ("PDFVersionTooHigh", "Setting_ProcessProfile", ...). Identifiers are only
// keys: the "problem" of a setting, the names under a profile's "checks" and
// the field names of the definitions message. Any text may arrive as an
// identifier; kCheckIdentifiers is the known set, in its fixed order. The
// identifiers that carry behaviour of their own have named constants below.
//
// Everything here is constant for the whole process; nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tsd {

inline constexpr std::size_t kCheckIdentifierCount = 323;

// The known check identifiers, in their fixed order.
extern const std::array<std::string_view, kCheckIdentifierCount> kCheckIdentifiers;

// True when `id` is one of kCheckIdentifiers.
bool IsKnownCheckIdentifier(std::string_view id);

// Identifiers with behaviour of their own.
inline constexpr std::string_view kPDFVersionTooHigh = "PDFVersionTooHigh";
inline constexpr std::string_view kPDFVersionTooLow = "PDFVersionTooLow";
inline constexpr std::string_view kSetting_PDFVersion = "Setting_PDFVersion";
inline constexpr std::string_view kSetting_WorkingSpaceProfiles = "Setting_WorkingSpaceProfiles";
inline constexpr std::string_view kSetting_LocalOutputProfiles = "Setting_LocalOutputProfiles";
inline constexpr std::string_view kSetting_ProcessProfile = "Setting_ProcessProfile";
inline constexpr std::string_view kSetting_GrayscaleProfile = "Setting_GrayscaleProfile";

// The kind of a check setting, as stored (32-bit signed). A name that matches
// no value reads as -1.
enum eSettingType : std::int32_t {
  eSettingType_Undefined = 0,
  eSettingType_Boolean = 1,
  eSettingType_LimitsLow = 2,
  eSettingType_LimitsHigh = 3,
  eSettingType_Range = 4,
  eSettingType_Parameter = 5,
  eSettingType_StringParameter = 6,
  eSettingType_LimitsLowSeverity = 7,
  eSettingType_LimitsHighSeverity = 8,
  eSettingType_CombiningParameterLow = 9,
  eSettingType_CombiningParameterHigh = 10,
};
inline constexpr int kSettingTypeCount = 11;

// "eSettingType_Boolean" and so on; null for a value outside 0..10.
const char* SettingTypeName(std::int32_t type);
// The value whose name equals `name` exactly, or -1.
std::int32_t SettingTypeFromName(std::string_view name);
// The word a check definition uses under "type" ("boolean", "limitsLow",
// "limitsHigh", "parameter", "stringParameter", "combiningParameterLow"); any
// other word is type 0.
std::int32_t SettingTypeFromDefinitionWord(std::string_view word);

// How severe a finding is (32-bit signed).
enum eProblemSeverity : std::int32_t {
  eProblemSeverity_NotSet = 0,
  eProblemSeverity_Ignore = 1,
  eProblemSeverity_Note = 2,
  eProblemSeverity_Warn = 3,
  eProblemSeverity_Fault = 4,
  eProblemSeverity_Dynamic = 5,
  eProblemSeverity_Parameter = 6,
  eProblemSeverity_ParameterNotSet = 7,
};
inline constexpr int kSeverityCount = 8;

// "eProblemSeverity_Ignore" and so on; null outside 0..7.
const char* SeverityName(std::int32_t severity);
// The value whose name equals `name` exactly, or 0 (NotSet).
std::int32_t SeverityFromName(std::string_view name);
// The keyword of profiles and definitions: "ignore", "note", "warn", "fault",
// "dynamic", "parameter", "parameterNotSet"; null for NotSet and outside 0..7.
const char* SeverityKeyword(std::int32_t severity);
// The value whose keyword equals `keyword` exactly, or -1 when none does.
std::int32_t SeverityFromKeyword(std::string_view keyword);

// The four limit slots of a setting, by level, and their keys in messages.
enum LimitLevel : int { kLevelNote = 0, kLevelWarn = 1, kLevelFault = 2, kLevelIgnore = 3 };
inline constexpr int kLimitLevelCount = 4;
// "note", "warn", "fault", "ignore" by level.
const char* LimitLevelKey(int level);

}  // namespace tsd
