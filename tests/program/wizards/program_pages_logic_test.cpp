// The program wizard's page logic without its controls: the start-up page's intervals,
// readings, durations and checks with the time given, the shipping lines joined and split,
// the summary's trip sentence, and the remembered options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/document/logger.h"
#include "program/wizards/prog_logger_clock_page.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_summary_page.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/startup_rules.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

StartupLimits Limits(uint32_t type, uint32_t smallest, uint32_t largest, uint32_t capacity) {
  StartupLimits l;
  l.type = type;
  l.smallest = smallest;
  l.largest = largest;
  l.capacity = capacity;
  return l;
}

TEST(StartupRules, IntervalFormsByType) {
  struct Case {
    uint32_t type, smallest, interval, message;
  };
  const Case cases[] = {
      {1, 1, 90, 14391},    {1, 1, 120, 0},       {1, 60, 90, 14390},   {1, 1, 45, 0},
      {2, 1, 150, 14389},   {2, 1, 10800, 0},     {2, 1, 99, 0},        {2, 1, 5940, 0},
      {2, 1, 6000, 14389},  {2, 1, 172800, 0},    {10, 1, 300, 0},      {10, 1, 3630, 14392},
      {10, 1, 255, 0},      {10, 1, 257, 14392},  {10, 1, 255 * 3600, 0}, {10, 1, 256 * 3600, 14392},
      {10, 1, 300 * 3600, 0}, {13, 1, 77, 0},     {1, 1, 0, 14388},     {1, 10, 5, 14388},
  };
  for (const Case& c : cases) {
    const StartupLimits l = Limits(c.type, c.smallest, 0xFFFFFFFF, 8000);
    EXPECT_EQ(CheckInterval(l, c.interval), c.message) << "type " << c.type << " interval " << c.interval;
  }
}

TEST(StartupRules, IntervalForATripDuration) {
  struct Case {
    uint32_t type, smallest, capacity, seconds, interval;
  };
  const Case cases[] = {
      {1, 1, 8000, 5184000, 660},    // 648 s rounded up to whole minutes
      {2, 1, 1000, 432000, 480},     // 432 s: above 99 s, below an hour: whole minutes
      {10, 1, 32000, 864000, 27},    // short enough to stay in seconds
      {10, 1, 1000, 5184000, 7200},  // 5184 s: whole hours
      {3, 120, 2000, 432000, 240},   // a logger that starts at two minutes: whole minutes
  };
  for (const Case& c : cases) {
    const StartupLimits l = Limits(c.type, c.smallest, 0xFFFFFFFF, c.capacity);
    const uint32_t got = IntervalForDuration(l, c.seconds);
    EXPECT_EQ(got, c.interval) << "type " << c.type << " for " << c.seconds;
    EXPECT_EQ(CheckInterval(l, got), 0u) << "type " << c.type;
  }
  // The readings that then fill the trip: 5,184,000 / 660 rounded up.
  EXPECT_EQ((5184000u + 659) / 660, 7855u);
}

TEST(StartupRules, ReadingsAndDurationRoundTrip) {
  for (uint32_t interval : {1u, 60u, 600u, 3600u}) {
    for (uint32_t n : {1u, 2u, 100u, 7855u}) {
      const uint32_t d = DurationOfReadings(n, interval);
      EXPECT_EQ(d, (n - 1) * interval);
      EXPECT_EQ(ReadingsOfDuration(d, interval, 100000), n) << interval << " " << n;
    }
  }
  EXPECT_EQ(DurationOfReadings(0, 600), 0u);
  // A duration beyond the memory is held at the capacity.
  EXPECT_EQ(ReadingsOfDuration(3600 * 1000, 60, 500), 500u);
  const CSysTime start(2025, 3, 1, 12, 0, 0);
  EXPECT_EQ(ReadingsUntil(CSysTime(2025, 3, 1, 13, 0, 0), start, 600), 6u);
  EXPECT_EQ(ReadingsUntil(CSysTime(2025, 3, 1, 13, 0, 1), start, 600), 7u);
  EXPECT_EQ(ReadingsUntil(CSysTime(2025, 3, 1, 11, 0, 0), start, 600), 0u);
}

TEST(StartupRules, DifferentIntervalsStartFromTheSmallestAllowed) {
  StartupLimits l = Limits(1, 30, 3600, 8000);
  l.interval = 0;  // the loggers differ
  EXPECT_EQ(InitialInterval(l, 0), 30u);
  EXPECT_EQ(InitialInterval(l, 600), 600u);
  EXPECT_EQ(InitialInterval(l, 7200), 3600u);
  l.interval = 120;
  EXPECT_EQ(InitialInterval(l, 0), 120u);
  // Nothing that divides by the interval ever sees 0.
  EXPECT_EQ(ReadingsOfDuration(86400, InitialInterval(Limits(1, 0, 0xFFFFFFFF, 10), 0), 10), 10u);
}

TEST(StartupRules, StartChecks) {
  const CSysTime now(2025, 6, 1, 10, 0, 0);
  struct Case {
    uint32_t type;
    uint16_t code;
    uint32_t delay;
    int atSeconds;  // start time from now (0x08)
    int32_t offset;
    uint32_t message;
  };
  const Case cases[] = {
      {1, 0x10, 45, 0, 0, 14394},  {2, 0x10, 45, 0, 0, 0},     {2, 0x10, 20, 0, 0, 14393},
      {1, 0x10, 60, 0, 0, 0},      {1, 0x08, 0, 30, 0, 14393}, {1, 0x08, 0, 120, 0, 0},
      {1, 0x08, 0, 120, 90, 14393}, {1, 0x20, 10, 0, 0, 14382}, {1, 0x20, 5000, 0, 0, 14383},
      {1, 0x20, 600, 0, 0, 0},     {1, 0x07, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StartupLimits l = Limits(c.type, 1, 0xFFFFFFFF, 1000);
    l.minActivation = 60;
    l.maxActivation = 3600;
    StartChoice start;
    start.code = c.code;
    start.delay = c.delay;
    start.time = now;
    start.time.AddSeconds(c.atSeconds);
    EXPECT_EQ(CheckStart(l, start, now, {c.offset}), c.message) << "type " << c.type << " code " << c.code;
  }
}

TEST(StartupRules, FinishReadings) {
  const CSysTime now(2025, 6, 1, 10, 0, 0);
  const StartupLimits l = Limits(1, 1, 0xFFFFFFFF, 1000);
  StartChoice start;
  start.code = 0x07;
  struct Case {
    uint16_t code;
    int64_t readings;
    uint32_t duration;
    int finishSeconds;
    uint32_t message, n;
  };
  const Case cases[] = {
      {1, 500, 0, 0, 0, 500},      {1, 0, 0, 0, 14384, 0},     {1, -3, 0, 0, 14384, 0},
      {1, 1001, 0, 0, 14385, 0},   {2, 0, 6000, 0, 0, 100},    {2, 0, 60 * 2000, 0, 14386, 0},
      {4, 0, 0, 6000, 0, 100},     {4, 0, 0, -60, 14384, 0},   {4, 0, 0, 60 * 1001, 14387, 0},
      {8, 0, 0, 0, 0, 1000},
  };
  for (const Case& c : cases) {
    FinishChoice finish;
    finish.code = c.code;
    finish.readings = c.readings;
    finish.duration = c.duration;
    finish.time = now;
    finish.time.AddSeconds(c.finishSeconds);
    const FinishResult r = ComputeFinish(l, 60, start, finish, now);
    EXPECT_EQ(r.message, c.message) << "finish " << c.code;
    EXPECT_EQ(r.readings, c.n) << "finish " << c.code;
  }
}

TEST(InfoItems, JoinAndSplit) {
  std::vector<InfoItem> items(10);
  for (InfoItem& item : items) item.limit = 8;
  items[0].text = QStringLiteral("Alpha\x01");
  items[2].text = QStringLiteral("Gamma");
  EXPECT_EQ(JoinInfoItems(items), QStringLiteral("Alpha\r\nGamma"));
  // Back into the items in order: the empty one closes up.
  SplitInfoItems(JoinInfoItems(items), items);
  EXPECT_EQ(items[0].text, QStringLiteral("Alpha"));
  EXPECT_EQ(items[1].text, QStringLiteral("Gamma"));
  EXPECT_TRUE(items[2].text.isEmpty());
  // A line longer than its item goes on in the next one.
  SplitInfoItems(QStringLiteral("ABCDEFGHIJK\r\nxyz"), items);
  EXPECT_EQ(items[0].text, QStringLiteral("ABCDEFGH"));
  EXPECT_EQ(items[1].text, QStringLiteral("IJK"));
  EXPECT_EQ(items[2].text, QStringLiteral("xyz"));
  EXPECT_TRUE(items[3].text.isEmpty());
}

TEST(ClockPage, ChosenOffsetHeldWithin32Bits) {
  const CSysTime now(2025, 1, 1, 0, 0, 0);
  EXPECT_EQ(ChosenClockOffset(CSysTime(2025, 1, 1, 1, 0, 0), now), 3600);
  EXPECT_EQ(ChosenClockOffset(CSysTime(2100, 1, 1, 0, 0, 0), now), INT32_MAX);
  EXPECT_EQ(ChosenClockOffset(CSysTime(1950, 1, 1, 0, 0, 0), now), INT32_MIN);
}

class ProgramPagesLogic : public wiztest::WizardFixture {};

// A logger with a trip record of the program's own making.
CLogger* TripLogger(uint16_t startMode, uint32_t interval, uint32_t limit, uint16_t options, plat::SYSTEMTIME start) {
  auto* logger = new CLogger(true);
  logger->AddRef();
  TRIP_INFO trip{};
  trip.size = LOGGING_INFO_SIZE;
  trip.startMode = startMode;
  trip.interval = interval;
  trip.readingLimit = limit;
  trip.optionsSelected = options;
  trip.startTime = start;
  logger->TakeRecords(nullptr, nullptr, &trip);
  return logger;
}

TEST_F(ProgramPagesLogic, TripSentence) {
  const CSysTime now(2025, 6, 1, 10, 0, 0);
  plat::SYSTEMTIME delay{};
  delay.wHour = 2;
  CLogger* a = TripLogger(0x10, 600, 7, 0, delay);
  CLogger* b = TripLogger(0x10, 600, 7, 0, delay);
  CLogger* c = TripLogger(0x10, 300, 7, 0, delay);
  CLogger* d = TripLogger(0x02, 600, 0xFFFFFFFF, 2, {});
  const QString same = TripSentence({a, b}, now);
  EXPECT_TRUE(same.startsWith(QStringLiteral("Logger will start in "))) << same.toStdString();
  EXPECT_TRUE(same.contains(QStringLiteral("when 7 readings have been taken"))) << same.toStdString();
  // Loggers of different intervals: the finish is the condition they last used.
  EXPECT_TRUE(TripSentence({a, c}, now).contains(QStringLiteral("according to the condition last used by the loggers.")));
  const QString continuous = TripSentence({d}, now);
  EXPECT_TRUE(continuous.contains(QStringLiteral("when the logger is reset by new program settings"))) << continuous.toStdString();
  EXPECT_TRUE(continuous.contains(QStringLiteral("start has been detected"))) << continuous.toStdString();
  // Mixed continuous logging: the condition last used.
  EXPECT_TRUE(TripSentence({a, d}, now).contains(QStringLiteral("according to the condition last used by the loggers.")));
  for (CLogger* logger : {a, b, c, d}) {
    logger->CloseWhenUnused();
    logger->Release();
  }
}

// The start as the start-up page chose it and the logger's properties will say it once
// programmed: the delay of a delayed trigger start and the trigger the loggers have.
TEST_F(ProgramPagesLogic, TripSentenceStartsAsTheStartupPageChose) {
  const CSysTime now(2024, 4, 27, 13, 45, 0);
  plat::SYSTEMTIME wait{};
  wait.wMinute = 30;
  struct Case {
    uint16_t mode, supported;
    const char* sentence;
  } cases[] = {
      // Type 4: "Wait 0:30:0 after a switch start".
      {0x20, 0x24, "Logger will start in 30 minutes after a switch start has been detected, recording a reading every "
                   "15 Minutes, and will finish logging when 1988 readings have been taken."},
      // A logger without a switch waits for a magnet.
      {0x20, 0x3B, "Logger will start in 30 minutes after a magnetic start has been detected, recording a reading "
                   "every 15 Minutes, and will finish logging when 1988 readings have been taken."},
      {0x04, 0x24, "Logger will start after a switch start has been detected, recording a reading every 15 Minutes, "
                   "and will finish logging when 1988 readings have been taken."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CLogger* logger = TripLogger(c.mode, 900, 1988, 0, wait);
    TRIP_INFO trip = logger->Trip();
    trip.startModesSupported = c.supported;
    logger->TakeRecords(nullptr, nullptr, &trip);
    EXPECT_EQ(TripSentence({logger}, now).toStdString(), c.sentence);
    logger->CloseWhenUnused();
    logger->Release();
  }
}

TEST_F(ProgramPagesLogic, SettingsSavedAndReadBack) {
  ForgetProgramSettings();
  PROGRAM_SETTINGS s;
  s.flags = PROGRAM_SETTINGS::kChanged | PROGRAM_SETTINGS::kAutoExpand | PROGRAM_SETTINGS::kAgain;
  s.groupBy = 3;
  s.descriptionFormat = 1;
  s.startFinish[0].interval = 600;
  s.startFinish[0].startMethod = 0x10;
  SaveProgramSettings(s);
  EXPECT_EQ(s.flags & PROGRAM_SETTINGS::kChanged, 0);
  PROGRAM_SETTINGS back;
  LoadProgramSettings(back);
  EXPECT_EQ(back.flags, PROGRAM_SETTINGS::kAutoExpand);  // no prompt, no upgrade, "again" never stored
  EXPECT_EQ(back.groupBy, 3);
  EXPECT_EQ(back.descriptionFormat, 1);
  EXPECT_EQ(back.startFinish[0].interval, 600u);
  EXPECT_EQ(ProgramSettingsDiffer(s, back), 1);  // the again bit
  s.flags = back.flags;
  EXPECT_EQ(ProgramSettingsDiffer(s, back), 0);
  ForgetProgramSettings();
}

}  // namespace
