// The time-zone list: offset texts, order, look-ups by bias and text, the texts documents
// show, the zones of the tz database (with their daylight-time rules), and the zone the
// settings choose and keep.
#include "program/binding/time_zone_array.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "program/binding/app_settings.h"
#include "tests/program/binding/binding_test_support.h"

namespace {

// The bias is in minutes and is what must be added to local time to get UTC, so zones east of
// Greenwich are negative: +10:00 is -600.
TIME_ZONE_DATA Zone(int32_t bias) {
  TIME_ZONE_DATA data;
  data.bias = bias;
  return data;
}

// Out of order on purpose, with two zones of bias -600 of which only one has daylight time, and
// one name without a blank. The indexes expected in the tests below are places in the sorted list,
// not in this one.
std::vector<SourceTimeZone> SomeZones() {
  TIME_ZONE_DATA sydney = Zone(-600);
  sydney.daylightBias = -60;
  // Year 0 marks a rule that repeats yearly, in the order month, weekday, week, hour: the first
  // Sunday in October at 2:00. Standard time returns on the first Sunday in April at 3:00.
  sydney.daylightDate = {0, 10, 0, 1, 2, 0, 0, 0};
  sydney.standardDate = {0, 4, 0, 1, 3, 0, 0, 0};
  return {
      {Zone(0), "(UTC+00:00) Reykjavik"},
      {Zone(-600), "(UTC+10:00) Brisbane"},
      {sydney, "(UTC+10:00) Canberra, Melbourne, Sydney"},
      {Zone(300), "(UTC-05:00) Bogota, Lima, Quito"},
      {Zone(-330), "(UTC+05:30) Chennai, Kolkata"},
      {Zone(720), "(UTC-12:00) International Date Line West"},
      {Zone(-780), "NoBlankHere"},
  };
}

class TimeZoneArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(english_.Loaded());
    zones_.Load([] { return SomeZones(); }, ":");
  }
  bindtest::EnglishTexts english_;
  CTimeZoneArray zones_;
};

// The sign is turned round and the hours are not padded: -345 is 5 * 60 + 45 minutes east and
// gives "+5:45". A bias of 0 gives an empty text, which is why Reykjavik shows as "(GMT)" alone.
TEST(TimeZoneText, TheOffsetIsSignedHoursAndTwoDigitMinutes) {
  struct Case {
    int32_t bias;
    const char* separator;
    const char* text;
  } cases[] = {{-600, ":", "+10:00"}, {300, ":", "-5:00"}, {0, ":", ""},
               {-330, ".", "+5.30"},  {-345, ":", "+5:45"}, {720, ":", "-12:00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatBiasText(c.bias, c.separator), c.text) << c.bias;
}

TEST_F(TimeZoneArrayTest, ZonesRunFromWestToEastWithTheirOwnOffsetTexts) {
  std::vector<std::string> texts;
  for (int i = 0; i < zones_.GetSize(); ++i) texts.push_back(zones_.At(i).DisplayText());
  // The source's own offset, up to the first blank, is replaced by one built from the bias, so
  // "(UTC-05:00) Bogota" becomes "(GMT-5:00) Bogota".
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "(GMT-12:00) International Date Line West",
                       "(GMT-5:00) Bogota, Lima, Quito",
                       "(GMT) Reykjavik",
                       "(GMT+5:30) Chennai, Kolkata",
                       // Of one bias, the greater text first.
                       "(GMT+10:00) Canberra, Melbourne, Sydney",
                       "(GMT+10:00) Brisbane",
                       // A name without a blank leaves only the offset.
                       "(GMT+13:00)",
                   }));
  EXPECT_EQ(zones_.At(0).ShortText(), "(GMT-12:00)");
  EXPECT_EQ(zones_.At(4).Daylight(), 1);
  EXPECT_EQ(zones_.At(5).Daylight(), 0);
}

TEST_F(TimeZoneArrayTest, LookUpsByBiasAndText) {
  // FindByBias takes seconds while the list holds minutes: -36000 / 60 is -600, and of the two
  // zones with that bias the first in the list is returned.
  EXPECT_EQ(zones_.FindByBias(-36000), 4);
  EXPECT_EQ(zones_.FindByBias(-36059), 4);   // the division truncates towards zero
  EXPECT_EQ(zones_.FindByBias(-35999), -1);  // bias -599
  // FindEntry takes minutes. The bias has to match; the text only chooses among zones of that
  // bias.
  EXPECT_EQ(zones_.FindEntry(-600, "(GMT+10:00) Brisbane"), 5);
  EXPECT_EQ(zones_.FindEntry(-600, "(GMT+10:00) Hobart"), 4);  // the first of that bias
  EXPECT_EQ(zones_.FindEntry(-601, "(GMT+10:00) Brisbane"), -1);
}

TEST_F(TimeZoneArrayTest, OffsetTextsForDocuments) {
  std::string display, print;
  struct Case {
    int index;
    int daylight;
    const char* text;
  } cases[] = {
      {4, -1, "(GMT+10:00)"},
      {4, 0, "(GMT+10:00) Standard time"},
      {4, 1, "(GMT+10:00) Daylight time"},
      {2, -1, "(GMT)"},
      {99, 0, "(GMT) Standard time"},
      {-1, 1, ""},
  };
  // A daylight value of -1 adds no words, 0 adds standard time and 1 daylight time. An index past
  // the end falls back to plain GMT, while -1 empties both texts.
  for (const Case& c : cases) {
    zones_.GetOffsetText(display, print, c.index, c.daylight);
    EXPECT_EQ(display, c.text) << c.index << " " << c.daylight;
    EXPECT_EQ(print, c.text) << c.index << " " << c.daylight;
  }
}

TEST_F(TimeZoneArrayTest, ASourceWithoutZonesLeavesTheListAsItWas) {
  zones_.Load([] { return std::vector<SourceTimeZone>(); }, ":");
  EXPECT_EQ(zones_.GetSize(), 7);
  zones_.RemoveAll();
  EXPECT_TRUE(zones_.IsEmpty());
}

class SettingsTimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(english_.Loaded());
    bindtest::ResetProgramRegistry();
    // A machine in Brisbane.
    plat::ZoneInfo zone;
    zone.bias = -600;
    zone.state = plat::DaylightState::Standard;
    clock_.SetZone(zone);
    plat::SetClockForTesting(&clock_);
  }
  // The clock set in SetUp is a member of this fixture, so the pointer to it has to be withdrawn
  // before the fixture is destroyed.
  void TearDown() override { plat::SetClockForTesting(nullptr); }
  // Has to run before Load, so that the zone list is the fixed one and the indexes do not depend
  // on the machine.
  void Prepare(CAppSettings& s) {
    s.m_probePorts = [] { return std::vector<uint16_t>{1}; };
    s.m_timeZoneSource = [] { return SomeZones(); };
  }
  bindtest::EnglishTexts english_;
  plat::FakeClock clock_;
};

TEST_F(SettingsTimeZoneTest, TheStoredZoneIsFoundAgainByItsBiasAndText) {
  struct Case {
    const char* what;
    int64_t bias;  // -1: none stored
    const char* name;
    int index;
  } cases[] = {
      {"nothing stored: the machine's zone", -1, nullptr, 4},
      {"the stored zone", -600, "(GMT+10:00) Brisbane", 5},
      {"a renamed zone: the first of its bias", 300, "(GMT-5:00) Lima", 1},
      {"a bias no zone has: the machine's", 123, "", 4},
  };
  for (const Case& c : cases) {
    // Without the reset a case would find the zone stored by the case before it. The machine's
    // zone has bias -600 and resolves to index 4, the first of that bias, even though Brisbane is
    // at 5.
    bindtest::ResetProgramRegistry();
    if (c.bias != -1) {
      bindtest::SettingsKey().SetDWord("TimeZone.Bias", static_cast<uint32_t>(c.bias));
      bindtest::SettingsKey().SetString("TimeZone.Name", c.name);
    }
    CAppSettings s;
    Prepare(s);
    s.Load();
    EXPECT_EQ(s.m_nTimeZoneIndex, c.index) << c.what;
  }
}

TEST_F(SettingsTimeZoneTest, TheChosenZoneIsSavedByItsBiasAndText) {
  CAppSettings s;
  Prepare(s);
  s.Load();
  s.m_nTimeZoneIndex = 3;
  s.m_wFlags |= CAppSettings::kChanged;
  s.Save();
  uint32_t bias = 0;
  std::string name;
  EXPECT_EQ(bindtest::SettingsKey().QueryDWord("TimeZone.Bias", bias), plat::RegStatus::Ok);
  // The registry value is unsigned, so a negative bias is kept as its two's complement and has to
  // be cast back.
  EXPECT_EQ(static_cast<int32_t>(bias), -330);
  EXPECT_EQ(bindtest::SettingsKey().QueryString("TimeZone.Name", name), plat::RegStatus::Ok);
  EXPECT_EQ(name, "(GMT+5:30) Chennai, Kolkata");
  // The index itself is not what the registry values checked above hold; a second object has to
  // find place 3 again from the bias and the text.
  CAppSettings again;
  Prepare(again);
  again.Load();
  EXPECT_EQ(again.m_nTimeZoneIndex, 3);
}

TEST_F(SettingsTimeZoneTest, WithoutAnyZoneNoneIsStored) {
  CAppSettings s;
  Prepare(s);
  // Replaces the source that Prepare has just set, so it has to stand between Prepare and Load.
  s.m_timeZoneSource = [] { return std::vector<SourceTimeZone>(); };
  s.Load();
  s.m_wFlags |= CAppSettings::kChanged;
  s.Save();
  const std::vector<std::string> names = bindtest::StoredNames("Settings");
  EXPECT_EQ(std::count(names.begin(), names.end(), "TimeZone.Bias"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TimeZone.Name"), 0);
}

}  // namespace
