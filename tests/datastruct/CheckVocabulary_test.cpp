/*
 * Pins down the check vocabulary's tables: the ordered list of check identifiers, the setting-type
 * and severity names with their lookups in both directions, the setting words used in definitions,
 * the severity keywords and the limit level keys. All lookups by name are exact and
 * case-sensitive. What an unknown name gives differs from table to table (nullptr, -1 or 0), and
 * each assertion below pins that value down.
 */
#include "datastruct/CheckVocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(CheckVocabularyTest, IdentifiersAreTheKnownSetInOrder) {
  EXPECT_EQ(tsd::kCheckIdentifiers.front(), "Actions");
  EXPECT_EQ(tsd::kCheckIdentifiers[1], "CorvaneDisclaimer");
  EXPECT_EQ(tsd::kCheckIdentifiers.back(), "WrongPluginVersion");
  // A set drops duplicates, so its size matching kCheckIdentifierCount shows that every identifier
  // in the list is distinct.
  std::set<std::string_view> unique(tsd::kCheckIdentifiers.begin(), tsd::kCheckIdentifiers.end());
  EXPECT_EQ(unique.size(), tsd::kCheckIdentifierCount);
  for (auto id : {tsd::kPDFVersionTooHigh, tsd::kPDFVersionTooLow, tsd::kSetting_PDFVersion,
                  tsd::kSetting_WorkingSpaceProfiles, tsd::kSetting_LocalOutputProfiles,
                  tsd::kSetting_ProcessProfile, tsd::kSetting_GrayscaleProfile}) {
    EXPECT_TRUE(tsd::IsKnownCheckIdentifier(id)) << id;
  }
  // Matching is case-sensitive: a lower-case spelling of a known identifier is refused, and so is
  // the empty string.
  EXPECT_FALSE(tsd::IsKnownCheckIdentifier("pdfversiontoohigh"));
  EXPECT_FALSE(tsd::IsKnownCheckIdentifier(""));
}

TEST(CheckVocabularyTest, SettingTypeNamesAndWords) {
  // Round trip over every type index; 10 is the last index with a name, so 11 and -1 give nullptr.
  for (int t = 0; t < tsd::kSettingTypeCount; ++t) {
    EXPECT_EQ(tsd::SettingTypeFromName(tsd::SettingTypeName(t)), t);
  }
  EXPECT_STREQ(tsd::SettingTypeName(10), "eSettingType_CombiningParameterHigh");
  EXPECT_EQ(tsd::SettingTypeName(11), nullptr);
  EXPECT_EQ(tsd::SettingTypeName(-1), nullptr);
  EXPECT_EQ(tsd::SettingTypeFromName("eSettingType_boolean"), -1);
  EXPECT_EQ(tsd::SettingTypeFromName(""), -1);
  struct {
    const char* word;
    int type;
  } words[] = {{"boolean", 1},   {"limitsLow", 2},       {"limitsHigh", 3},
               {"parameter", 5}, {"stringParameter", 6}, {"combiningParameterLow", 9},
               {"range", 0},     {"Boolean", 0},         {"", 0}};
  // Unlike SettingTypeFromName, an unknown word or a capitalised known word gives 0 here, not -1.
  for (const auto& w : words) EXPECT_EQ(tsd::SettingTypeFromDefinitionWord(w.word), w.type);
}

TEST(CheckVocabularyTest, SeverityNamesAndKeywords) {
  for (int s = 0; s < tsd::kSeverityCount; ++s) {
    EXPECT_EQ(tsd::SeverityFromName(tsd::SeverityName(s)), s);
  }
  // An unknown severity name gives 0, while an unknown or miscased keyword gives -1; severity 0
  // has no keyword at all.
  EXPECT_EQ(tsd::SeverityFromName("eProblemSeverity_Bogus"), 0);
  EXPECT_EQ(tsd::SeverityKeyword(0), nullptr);
  EXPECT_STREQ(tsd::SeverityKeyword(7), "parameterNotSet");
  EXPECT_EQ(tsd::SeverityFromKeyword("fault"), 4);
  EXPECT_EQ(tsd::SeverityFromKeyword("Fault"), -1);
  EXPECT_STREQ(tsd::LimitLevelKey(tsd::kLevelIgnore), "ignore");
  EXPECT_EQ(tsd::LimitLevelKey(4), nullptr);
}

}  // namespace
