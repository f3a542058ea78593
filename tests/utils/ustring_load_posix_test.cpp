// The interface language a process picks from the POSIX locale variables,
// each case in a forked child that sets its locale before the first lookup.
#include <gtest/gtest.h>

#include <cstdlib>

#include "utils/ustring_load.h"

namespace {

TEST(ShippedTablesTest, ProcessLanguageFollowsTheLocale) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* locale;
    const char* text;
  } cases[] = {
      {"de_DE.UTF-8", "Größe anpassen..."},
      {"en_GB.UTF-8", "AdjustSize..."},
      {"ko_KR.UTF-8", "AdjustSize..."},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          setenv("LC_ALL", c.locale, 1);
          bool ok = ustring_load("AdjustSize...", "Illustrator") == c.text;
          std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.locale;
  }
}

}  // namespace
