// Interval, duration and start-method texts, text pairs and product family names, with
// the English string table.
#include "program/document/lang_text.h"

#include <gtest/gtest.h>

#include "program/binding/resource_module.h"
#include "tests/program/document/document_test_support.h"

namespace {

// Checks the free text functions and the text pair against literal English output. GoogleTest
// builds a new fixture for each test, so the string table and settings objects exist before the
// body runs and no test inherits another's state.
class LangTexts : public ::testing::Test {
 protected:
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

TEST_F(LangTexts, IntervalsInTheirLargestWholeUnit) {
  EXPECT_EQ(FormatIntervalText(7200, true), "2 Hours");
  // 90 seconds is not a whole number of minutes, so the unit stays seconds; 86400 divides evenly
  // and becomes one day.
  EXPECT_EQ(FormatIntervalText(90, false), "90 Seconds");
  EXPECT_EQ(FormatIntervalText(86400, true), "1 Day");
  EXPECT_EQ(FormatIntervalText(900, true), "15 Minutes");
  EXPECT_EQ(FormatIntervalText(60, true), "1 Minute");
  EXPECT_EQ(LoadIntervalUnitName(172800, true), "Days");
}

TEST_F(LangTexts, DurationsJoinTheirPartsThatAreNotZero) {
  // 90061 = 86400 + 3600 + 60 + 1, so each part appears once, in the singular.
  EXPECT_EQ(FormatDurationText(90061, true), "1 day, 1 hour, 1 minute, 1 second");
  // With every part zero, the seconds are still written, so the text is not empty.
  EXPECT_EQ(FormatDurationText(0, true), "0 seconds");
  EXPECT_EQ(FormatDurationText(3600, true), "1 hour");
  EXPECT_EQ(FormatDurationText(172800, true), "2 days");
  EXPECT_EQ(FormatDurationText(7260, true), "2 hours, 1 minute");
}

TEST_F(LangTexts, StartMethodsInTheirOrder) {
  const std::string format = "after %s start has been detected";
  // Bit 2 gives magnetic, 1 optical and 4 switch, listed in that order rather than by bit value. A
  // mask with none of these, such as 0 or 0x08, falls back to magnetic.
  struct Case {
    uint16_t mask;
    const char* text;
  } cases[] = {
      {0, "a magnetic"},
      {0x08, "a magnetic"},
      {4, "a switch"},
      {3, "a magnetic, or an optical"},
      {5, "an optical, or a switch"},
      {7, "a magnetic, an optical, or a switch"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTriggerMethods(format, c.mask, true), "after " + std::string(c.text) + " start has been detected")
        << c.mask;
  EXPECT_EQ(FormatTriggerMethods("", 3, true), "");
}

TEST_F(LangTexts, FamilyNamesAndPairs) {
  EXPECT_EQ(GetProductFamilyNameId(13), 14210u);
  EXPECT_EQ(GetProductFamilyNameId(14), 14211u);
  EXPECT_EQ(GetProductFamilyNameId(6), 14200u);
  CLangTextPair pair;
  EXPECT_EQ(pair.LoadString(14811), 1);
  EXPECT_EQ(pair.Display(), "Multi-Link: (%s)");
  EXPECT_EQ(pair.Print(), "Multi-Link: (%s)");
  // The pair still holds the text loaded above, so this also shows that a failed load clears it.
  EXPECT_EQ(pair.LoadString(1520), 0);  // deliberately absent from the table: an empty heading
  EXPECT_EQ(pair.Display(), "");
}

TEST_F(LangTexts, DatesAndTimesWithTheSettingsPatterns) {
  // The third field is the day of the week, so the 5 is the day of the month.
  const plat::SYSTEMTIME t{2024, 3, 0, 5, 14, 7, 9, 0};
  EXPECT_EQ(FormatDateTime(t, true), "2024-03-05  14:07:09");
  EXPECT_EQ(FormatDateTime(t, false), "2024-03-05  14:07");
}

}  // namespace
