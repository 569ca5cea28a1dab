// The remembered start and finish of a trip: proposals moved to the present, and the
// record written to the registry and read back.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "program/binding/registry_key.h"
#include "program/wizards/start_finish_settings.h"
#include "tests/program/document/document_test_support.h"

namespace {

plat::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s = 0) {
  return CSysTime(y, mo, d, h, mi, s);
}

// Two trips remembered as started at `hour`:`minute` on fixed times of day, the latest
// defined a day before its start.
void FixedTimeOfDay(START_FINISH_SETTINGS pair[2], int hour, int minute, int startDay) {
  // Both entries get method 0x08 and the same hour and minute on different days, pair[0] on
  // `startDay` and pair[1] on 2 May, so the stored dates differ while the time of day agrees.
  pair[0] = START_FINISH_SETTINGS{};
  pair[1] = START_FINISH_SETTINGS{};
  pair[0].startMethod = pair[1].startMethod = 0x08;
  pair[0].startTime = CSysTime(At(2024, 5, startDay, hour, minute));
  pair[0].definedAt = CSysTime(At(2024, 5, startDay, 6, 0));
  pair[1].startTime = CSysTime(At(2024, 5, 2, hour, minute));
}

// `expectedDay` is a day of June 2024, because the test pins the clock to the 10th: 10 means today
// and 11 means tomorrow.
struct TimeOfDayCase {
  int nowHour, nowMinute, nowSecond;
  int startHour, startMinute;
  int expectedDay;
};

class ResolveTimeOfDay : public ::testing::TestWithParam<TimeOfDayCase> {};

TEST_P(ResolveTimeOfDay, AFixedTimeOfDayThatHasPassedMovesToTomorrow) {
  const TimeOfDayCase c = GetParam();
  // The clock has to be pinned before the resolve call, since the expected day depends on how the
  // start compares with the current time.
  doctest::PinnedClock clock(At(2024, 6, 10, c.nowHour, c.nowMinute, c.nowSecond));
  START_FINISH_SETTINGS pair[2];
  FixedTimeOfDay(pair, c.startHour, c.startMinute, 3);
  START_FINISH_SETTINGS out;
  ResolveStartFinish(pair, out, 0x1F, 0x0F);
  EXPECT_EQ(out.startMethod, 0x08);
  EXPECT_EQ(out.startTime.wDay, c.expectedDay);
  EXPECT_EQ(out.startTime.wHour, c.startHour);
  EXPECT_EQ(out.startTime.wMinute, c.startMinute);
  // The seconds come from the remembered start and not from the clock: with now at 07:30:15 the
  // proposal is still 08:00:00.
  EXPECT_EQ(out.startTime.wSecond, 0);
}

// The third and fourth cases fix the boundary: at 08:00:00 a start at 08:00 still counts as today,
// and one second later it moves to the 11th.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveTimeOfDay,
                         ::testing::Values(TimeOfDayCase{9, 5, 0, 10, 0, 10},   // 10:00 is still ahead today
                                           TimeOfDayCase{7, 30, 15, 8, 0, 10},  // 08:00 too
                                           TimeOfDayCase{8, 0, 1, 8, 0, 11},    // a second late
                                           TimeOfDayCase{8, 0, 0, 8, 0, 10},    // on the dot
                                           TimeOfDayCase{23, 0, 0, 8, 0, 11}));

TEST(StartFinish, ANeverStoredPairProposesNowAndTheFirstAllowedMethods) {
  doctest::PinnedClock clock(At(2024, 6, 10, 12, 0));
  // The pair is left as default construction makes it, which is the state that stands for nothing
  // remembered.
  START_FINISH_SETTINGS pair[2];
  START_FINISH_SETTINGS out;
  ResolveStartFinish(pair, out, 0x1F, 0x0E);
  EXPECT_EQ(out.startMethod, 0x07);
  EXPECT_EQ(out.finishMethod, 2);
  EXPECT_EQ(CSysTime(out.startTime).DiffSeconds(CSysTime(At(2024, 6, 10, 12, 0))), 0);
  // With 0x18 both 0x08 and 0x10 are allowed and 0x10 is expected, so the fallback for the start
  // is not simply the lowest set bit.
  ResolveStartFinish(pair, out, 0x18, 0x08);
  EXPECT_EQ(out.startMethod, 0x10);
  EXPECT_EQ(out.finishMethod, 8);
  // Empty masks allow nothing, and both methods come back as 0.
  ResolveStartFinish(pair, out, 0, 0);
  EXPECT_EQ(out.startMethod, 0);
  EXPECT_EQ(out.finishMethod, 0);
}

TEST(StartFinish, AStartThreeHoursAfterItsDefinitionStaysThreeHoursAhead) {
  doctest::PinnedClock clock(At(2024, 6, 10, 22, 30));
  START_FINISH_SETTINGS pair[2];
  pair[0].startMethod = 0x10;
  pair[0].definedAt = CSysTime(At(2024, 1, 31, 9, 0));
  pair[0].startTime = CSysTime(At(2024, 1, 31, 12, 0));
  pair[0].finishTime = CSysTime(At(2024, 2, 5, 8, 0));
  START_FINISH_SETTINGS out;
  ResolveStartFinish(pair, out, 0x1F, 0x0F);
  // The offset of 12:00 minus 09:00 is added to the pinned 22:30, which crosses midnight and gives
  // 01:30 on the 11th.
  EXPECT_EQ(CSysTime(out.startTime).DiffSeconds(CSysTime(At(2024, 6, 11, 1, 30))), 0);
  // A fixed finish time is proposed unchanged.
  EXPECT_EQ(CSysTime(out.finishTime).DiffSeconds(CSysTime(At(2024, 2, 5, 8, 0))), 0);
}

TEST(StartFinish, TheRegistryKeepsTheRecordToTheSecond) {
  doctest::App();
  fw::SetProfileCompanyName("Ombrelo");
  START_FINISH_SETTINGS pair[2];
  // The two slots fill different fields, so a record saved or loaded under the wrong slot would
  // fail the final comparison.
  pair[0].startMethod = 0x20;
  pair[0].finishMethod = 4;
  pair[0].startDelay = 3600;
  pair[0].finishCount = 500;
  pair[0].startTime = CSysTime(At(2025, 12, 31, 23, 59, 58));
  pair[0].startTime.wMilliseconds = 300;
  pair[1].interval = 900;
  pair[1].definedAt = CSysTime(At(2024, 2, 29, 0, 0, 1));
  {
    // The inner scope destroys the writing key before the reading key is opened.
    CRegistryKey key("Program", CRegistryKey::kWriteAccess);
    SaveStartFinishPair(key, "Logger.StartFinish", pair);
  }
  START_FINISH_SETTINGS back[2];
  CRegistryKey key("Program", CRegistryKey::kReadAccess);
  // Slot numbers in value names start at 1, so pair[0] is found under ".1.".
  EXPECT_EQ(key.ReadDword("Logger.StartFinish.1.Start.Method", 0), 0x20u);
  LoadStartFinishPair(key, "Logger.StartFinish", back);
  // Only the low byte of the milliseconds survives: 300 is 0x12C, which reads back as 0x2C, or 44.
  EXPECT_EQ(back[0].startTime.wMilliseconds, 300 & 0xFF);
  // Putting 300 back keeps that expected loss out of the comparison of the whole pair.
  back[0].startTime.wMilliseconds = 300;
  EXPECT_EQ(StartFinishPairEqual(pair, back), 1);
}

}  // namespace
