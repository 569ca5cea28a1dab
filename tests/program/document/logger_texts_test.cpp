// What a logger says of itself: family, firmware, battery, warnings, how its trip starts
// and stops, the message of an error code; its statistics against the shelf-life product;
// and whether another logger's settings fit it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

class LoggerTexts : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }
  // A logger of `type` with an extended record of its size.
  std::unique_ptr<CLogger> Make(uint32_t type, uint32_t deviceClass = 0) {
    auto logger = std::make_unique<CLogger>();
    doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.productType = type; });
    doctest::EditVersion(*logger, [&](VERSION_INFO& v) { v.productType = deviceClass != 0 ? deviceClass : type; });
    doctest::GiveExtended(*logger);
    return logger;
  }
  // A trip of `count` readings `interval` seconds apart from `first`, its times kept local.
  static void GiveReadings(CLogger& logger, const CSysTime& first, uint32_t count, uint32_t interval) {
    doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.flags = CLogger::kStatusTimesLocal; });
    doctest::EditReadings(logger, [&](READINGS_INFO& r) {
      r.firstReadingTime = first;
      r.readingCount = count;
      r.interval = interval;
    });
  }
  // A trip programmed to start `hours` hours after programming, `limit` readings `interval`
  // seconds apart.
  static void GiveDelayedTrip(CLogger& logger, uint16_t hours, uint32_t limit, uint32_t interval) {
    doctest::EditTrip(logger, [&](TRIP_INFO& t) {
      t.flags = CLogger::kTripProgrammed;
      t.startMode = 0x10;
      t.startTime = plat::SYSTEMTIME{0, 0, 0, 0, hours, 0, 0, 0};
      t.readingLimit = limit;
      t.interval = interval;
    });
  }
  template <typename T>
  static void Put(CLogger& logger, size_t offset, T value) {
    doctest::PutExtended(logger, offset, &value, sizeof value);
  }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

TEST_F(LoggerTexts, FirmwareAndFamily) {
  struct Case {
    uint32_t type;
    uint16_t major, minor;
    char letter;
    uint16_t build;
    const char* text;
  } cases[] = {
      {1, 3, 4, 'B', 0, "3.4B"}, {2, 2, 5, 0, 0, "2.50"}, {2, 2, 12, 0, 0, "2.12"}, {10, 1, 7, 'C', 3, "1.7C"},
      {10, 1, 7, 0, 3, "1.7-03"}, {13, 1, 2, 'A', 0, "1.2"}, {5, 1, 2, 'A', 0, ""},
  };
  for (const Case& c : cases) {
    auto logger = Make(c.type);
    doctest::EditVersion(*logger, [&](VERSION_INFO& v) {
      v.firmwareMajor = c.major;
      v.firmwareMinor = c.minor;
      v.revision = static_cast<uint8_t>(c.letter);
      v.subCode = c.build;
    });
    EXPECT_EQ(logger->FormatFirmwareVersion(), c.text) << c.type;
  }
  auto hovrann = Make(1);
  doctest::EditVersion(*hovrann, [&](VERSION_INFO& v) { v.firmwareMajor = 9; });
  EXPECT_EQ(hovrann->GetDeviceFamilyText(), "Velmora Hovrann");
  auto unknown = Make(0, 14);
  EXPECT_EQ(unknown->GetDeviceFamilyText(), "Velmora Kestrel Orbis");
}

TEST_F(LoggerTexts, BatteryByKindOfDevice) {
  auto reader = Make(5);
  Put(*reader, 76, 7.25);
  doctest::EditInfo(*reader, [&](LOGGER_INFO& i) { i.readyPercent = 76; });
  EXPECT_EQ(reader->GetBatteryText(true), "Excellent, 7.2 Volts (76%)");
  doctest::EditInfo(*reader, [&](LOGGER_INFO& i) { i.readyPercent = 0; });
  EXPECT_EQ(reader->GetBatteryText(true), "Poor, needs recharging, 7.2 Volts (0%)");
  doctest::EditInfo(*reader, [&](LOGGER_INFO& i) { i.readyPercent = 26; });
  EXPECT_EQ(reader->GetBatteryText(false), "OK, 7.2 Volts (26%)");

  auto dravik = Make(2);
  Put(*dravik, 8, 3.6);
  doctest::EditInfo(*dravik, [&](LOGGER_INFO& i) {
    i.flags = CLogger::kStatusBatteryGood;
    i.readyPercent = 90;
  });
  EXPECT_EQ(dravik->GetBatteryText(true), "OK, 3.60 Volts (90%)");

  auto tesk = Make(15);
  doctest::EditInfo(*tesk, [&](LOGGER_INFO& i) {
    i.readyPercent = 0x0345;  // BCD 3.45 V
  });
  EXPECT_EQ(tesk->GetBatteryText(true), "Low, 3.45 V");

  auto orbis = Make(10);
  Put(*orbis, 52, uint16_t{100});
  Put(*orbis, 56, uint32_t{36000});
  EXPECT_EQ(orbis->GetBatteryText(true), " 10.0 %");

  auto lcd = Make(13);
  doctest::EditInfo(*lcd, [&](LOGGER_INFO& i) { i.readyPercent = 30000; });
  EXPECT_EQ(lcd->GetBatteryText(true), " 50.0 %");
  doctest::EditInfo(*lcd, [&](LOGGER_INFO& i) {
    std::strcpy(i.modelCode, "LCD-R-2");
    i.flags = CLogger::kStatusBatteryGood;
  });
  EXPECT_EQ(lcd->GetBatteryText(true), "OK");
}

TEST_F(LoggerTexts, WarningsAndTheirReasons) {
  auto logger = Make(13);
  std::string text;
  EXPECT_EQ(logger->GetOverheatText(text, true), 0);
  EXPECT_EQ(text, "");
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.flags = CLogger::kStatusOverheated; });
  settings_->m_wTempScale = kUnitFahrenheit;
  EXPECT_EQ(logger->GetOverheatText(text, true), 1);
  EXPECT_EQ(text,
            "The electronics of the logger have been exposed to a temperature above 257°F. Readings recorded while "
            "the electronics were above 257°F may be unreliable; please have the logger checked by your local "
            "distributor.");
  EXPECT_EQ(logger->GetOverheatText(text, false), 1);
  EXPECT_EQ(text, "");

  EXPECT_EQ(logger->GetCannotProgramText(), "");
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) { t.flags = CLogger::kTripCannotProgram; });
  EXPECT_EQ(logger->GetCannotProgramText(),
            "The battery in the Larrow Fennick LCD is too low to sustain for recording another trip. Please have the "
            "battery in the logger replaced with a new one.");
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.flags = CLogger::kStatusBatteryGood; });
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) { t.flags = CLogger::kTripCannotProgram | CLogger::kTripTooHot; });
  EXPECT_NE(logger->GetCannotProgramText().find("above 40°C"), std::string::npos);
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) { t.flags = CLogger::kTripCannotProgram; });
  EXPECT_EQ(logger->GetCannotProgramText(), "");

  // The warning names the device and the reason; without one nothing is shown.
  QWidget page;
  doctest::CapturedMessages messages;
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { std::strcpy(i.serial, "VT123"); });
  logger->WarnCannotProgram(&page);
  EXPECT_TRUE(messages.shown.empty());
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.flags = CLogger::kStatusOverheated; });
  logger->WarnCannotProgram(&page);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("Warning. The Larrow Fennick LCD with serial number VT123 cannot be "
                                                 "programmed.\nThe battery"));
}

TEST_F(LoggerTexts, HowTheTripStartsAndStops) {
  doctest::PinnedClock clock(plat::SYSTEMTIME{2024, 3, 0, 1, 12, 0, 0, 0});
  auto logger = Make(13);
  // A trip that has been recorded: it finished with its last reading, as the reports say.
  GiveReadings(*logger, CSysTime(2024, 2, 1, 8, 0, 0), 4, 900);
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger was started 2024-02-01  08:00:00, recorded readings every 15 Minutes, and finished logging "
            "2024-02-01  08:45:00.");
  // Programmed to start after a delay of two hours, 100 readings every 10 minutes.
  GiveDelayedTrip(*logger, 2, 100, 600);
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start in 2 hours, recording a reading every 10 Minutes, and will finish logging "
            "2024-03-02  06:30:00, when 100 readings have been taken.");
  // After a start is detected, on a logger that has a switch.
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) {
    t.startMode = 0x20 | 0x01;
    t.startModesSupported = 0x04;
  });
  // When the trigger comes is not known, so neither is the date the trip finishes.
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start in 2 hours after an optical, or a switch start has been detected, recording a reading "
            "every 10 Minutes, and will finish logging when 100 readings have been taken.");
  // Until the logger is reset by new settings.
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) {
    t.optionsSelected = 0x2;
    t.startMode = 0x02;
  });
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start after a magnetic start has been detected, recording a reading every 10 Minutes, and "
            "will finish logging when the logger is reset by new program settings.");
  // Running, without a limit.
  doctest::EditTrip(*logger, [&](TRIP_INFO& t) {
    t.optionsSelected = 0;
    t.readingLimit = 0;
    t.flags = CLogger::kTripProgrammed | CLogger::kTripStarted;
  });
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger was started 2024-02-01  08:00:00, is recording readings every 10 Minutes, and will finish "
            "logging according to the condition last used by the loggers..");
  auto reader = Make(5);
  EXPECT_EQ(reader->GetDescriptionText(true), "");
}

// A running logger's finish is counted from its first reading, as its start is, whatever
// its start held: a delayed or triggered start holds a delay, not a date (a type-4 logger
// started 27 April 2024 14:15 after "Wait 0:30:0 after a switch start", 1,988 readings
// every 15 minutes), and a logger may keep no start time at all.
TEST_F(LoggerTexts, ARunningTripFinishesCountedFromItsStart) {
  doctest::PinnedClock clock(plat::SYSTEMTIME{2024, 5, 0, 2, 9, 0, 0, 0});
  struct Case {
    uint16_t mode;
    plat::SYSTEMTIME programmed;
  } cases[] = {
      {0x20, {0, 0, 0, 0, 0, 30, 0, 0}},    // Wait 0:30:0 after a switch start
      {0x10, {0, 0, 0, 1, 2, 0, 0, 0}},     // In 1 day 2 hours
      {0x04, {1990, 1, 0, 1, 0, 0, 0, 0}},  // a switch start, no time kept
      {0x08, {2020, 1, 0, 1, 0, 0, 0, 0}},  // a dated start that kept none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto logger = Make(4);
    GiveReadings(*logger, CSysTime(2024, 4, 27, 14, 15, 0), 400, 900);
    doctest::EditTrip(*logger, [&](TRIP_INFO& t) {
      t.flags = CLogger::kTripProgrammed | CLogger::kTripStarted;
      t.startMode = c.mode;
      t.startModesSupported = 0x24;
      t.startTime = c.programmed;
      t.readingLimit = 1988;
      t.interval = 900;
    });
    // The last of 1,988 readings 15 minutes apart: 20 days, 16 hours and 45 minutes on.
    EXPECT_EQ(logger->GetDescriptionText(true),
              "Logger was started 2024-04-27  14:15:00, is recording readings every 15 Minutes, and will finish "
              "logging 2024-05-18  07:00:00, when 1988 readings have been taken.");
  }
}

// A delay has no time zone: a logger whose times are kept in a zone other than the
// computer's still starts in the delay it was given.
TEST_F(LoggerTexts, ADelayReadsAsProgrammedInAnyZone) {
  doctest::PinnedClock clock(plat::SYSTEMTIME{2024, 3, 0, 1, 12, 0, 0, 0}, -60);  // UTC+1
  auto logger = Make(4);
  GiveDelayedTrip(*logger, 2, 6, 600);
  ASSERT_NE(logger->GetTimeZoneMinutes(), -60) << "the logger's zone is not the computer's";
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start in 2 hours, recording a reading every 10 Minutes, and will finish logging "
            "2024-03-01  15:50:00, when 6 readings have been taken.");
}

TEST_F(LoggerTexts, ErrorMessagesByCode) {
  auto logger = Make(13);
  const std::string contact = " Please contact your local distributor for further assistance with the cause of this "
                              "error if you require it.";
  struct Case {
    uint32_t code;
    std::string text;
  } cases[] = {
      {0x2000001D, "The software has detected a different Larrow Fennick LCD to the original connected to the "
                   "communications port and was therefore unable to safely proceed." + contact},
      {0x20000024, "The software detected a condition instructing it to not continue with its current task." + contact},
      {0x2000004E, "An error with the code 0x2000004e has occurred." + contact},
      {0x20000051, "The Larrow Fennick LCD changed the readings it holds while they were being read (it began "
                   "another trip, or moved the records of the loggers it stores), and again when they were read "
                   "anew, so no complete set of its readings could be downloaded. Please download it again." +
                       contact},
      {0x30000001, "An error with the code 0x30000001 has occurred." + contact},
      {0x20000034, "The software experienced a failure communicating with the attached interface. It is therefore "
                   "recommended that you obtain and try an update of this software to overcome this error." + contact},
      {0, "The operation was completed successfully." + contact},
  };
  for (const Case& c : cases) {
    logger->RecordError(c.code);
    EXPECT_EQ(logger->GetErrorText(), c.text) << std::hex << c.code;
  }
  logger->RecordError(0x20000002);  // no code of the table
  EXPECT_EQ(logger->GetErrorText(), "An error with the code 0x20000002 has occurred." + contact);
}

TEST_F(LoggerTexts, StatisticsSkipAbsentReadingsAndKeepToTheWindow) {
  settings_->m_nShelfLifeSelection = 0;  // Apple (Golden Delicious), ideal -1 to 1 C
  settings_->m_shelfLifeMaxDays[0] = "300";
  auto logger = Make(13);
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.channelCount = 2; });
  doctest::EditReadings(*logger, [&](READINGS_INFO& r) {
    r.readingCount = 6;
    r.interval = 3600;
    r.channelMask = 3;
  });
  for (int s = 0; s < 2; ++s) {
    doctest::EditSensor(*logger, s, [&](SENSOR_RECORD& sensor) {
      sensor.SensorType = kSensorTemperature;
      sensor.ChannelFlags = 1;
      sensor.unitId = 14020;
      sensor.Units[3].SpecLow = 0.0;
      sensor.Units[3].SpecHigh = 4.0;
    });
  }
  auto* channels = new CHANNEL_DATA[2]{};
  const double values[2][6] = {{0, 2, 10, 10, -5, -5}, {20, 20, 20, 20, 20, 20}};
  for (int s = 0; s < 2; ++s) {
    auto* entries = static_cast<READING_RECORD*>(std::calloc(6, sizeof(READING_RECORD)));
    for (int i = 0; i < 6; ++i) entries[i].value = values[s][i];
    channels[s].entries = entries;
    channels[s].count = 6;
    channels[s].unit = kUnitCelsius;
  }
  // Reading 3 of the first sensor is absent: the intervals around it have no mean.
  static_cast<READING_RECORD*>(channels[0].entries)[3].status = 0x4000;
  logger->TakeReadings(channels);
  logger->SetAnalysisRange(0, 6);
  logger->ComputeStatistics();
  const SENSOR_RECORD& first = logger->Sensor(0);
  // Interval means 1, 6, -, -, -5 against the ideal -1 to 1 and the specification 0 to 4.
  EXPECT_EQ(first.aboveProductIntervals, 1u);
  EXPECT_EQ(first.belowProductIntervals, 1u);
  EXPECT_EQ(first.aboveSpecIntervals, 1u);
  EXPECT_EQ(first.belowSpecIntervals, 1u);
  // The time out of specification, reading by reading: 10 for an hour (the absent one
  // stands for nothing), -5 for an hour and, at the window's end, for half of one.
  EXPECT_EQ(first.aboveSpecSeconds, 3600u);
  EXPECT_EQ(first.belowSpecSeconds, 5400u);
  const SENSOR_RECORD& second = logger->Sensor(1);
  EXPECT_EQ(second.aboveProductIntervals, 5u);
  EXPECT_EQ(second.aboveSpecIntervals, 5u);
  EXPECT_EQ(second.aboveSpecSeconds, 5 * 3600u) << "six readings span five hours";
  EXPECT_EQ(second.belowSpecSeconds, 0u);
  // Two sensors, two independent remaining shelf lives: the first used less than the
  // quarter day the window lasted, the second five hours at 20 C.
  EXPECT_DOUBLE_EQ(first.remainingShelfLife, 300 - 0.25);
  const double rate = 0.04 * 400 + 0.1 * 20 + 4.5;
  EXPECT_NEAR(second.remainingShelfLife, 300 - 5 * rate * 300 / (4.5 * 7200), 1e-9);
  // A narrower window: its first and last readings stand for half an hour each.
  logger->SetAnalysisRange(1, 4);
  logger->ComputeStatistics();
  EXPECT_EQ(logger->Sensor(0).aboveSpecSeconds, 3600u);
  EXPECT_EQ(logger->Sensor(1).aboveSpecSeconds, 1800u + 3600u + 1800u);
  // Without a product, nothing changes.
  settings_->m_nShelfLifeSelection = -1;
  doctest::EditSensor(*logger, 1, [&](SENSOR_RECORD& sensor) { sensor.remainingShelfLife = 42; });
  logger->ComputeStatistics();
  EXPECT_EQ(logger->Sensor(1).remainingShelfLife, 42);
}

TEST_F(LoggerTexts, ProgrammingCheckLeavesTheTargetAsItWasOnFailure) {
  auto make = [&] {
    auto l = Make(13);
    doctest::EditInfo(*l, [&](LOGGER_INFO& i) {
      i.flags = CLogger::kStatusBatteryGood;
      i.channelCount = 2;
    });
    doctest::EditTrip(*l, [&](TRIP_INFO& t) {
      t.shortestInterval = 60;
      t.longestInterval = 15300;
      t.interval = 600;
      t.limitCapacity = 1868;
      t.startModesSupported = 0x24;
      t.startMode = 0x04;
    });
    for (int s = 0; s < 2; ++s) {
      doctest::EditSensor(*l, s, [&](SENSOR_RECORD& sensor) {
        sensor.SensorType = kSensorTemperature;
        sensor.ChannelFlags = 1;
        sensor.AlarmOptions = 12;
        sensor.Units[3].ScaleLow = -40;
        sensor.Units[3].ScaleHigh = 85;
        sensor.Units[3].Flags = 1;
      });
    }
    return l;
  };
  auto target = make();
  auto source = make();
  doctest::EditSensor(*source, 0, [&](SENSOR_RECORD& sensor) {
    sensor.Units[3].SpecLow = 2;
    sensor.Units[3].SpecHigh = 8;
  });
  doctest::EditSensor(*source, 1, [&](SENSOR_RECORD& sensor) {
    sensor.Units[3].SpecLow = -60;  // below the target's scale: refused
  });
  const double before = target->Sensor(0).Units[3].SpecHigh;
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), kErrConfigurationMismatch);
  const double after = target->Sensor(0).Units[3].SpecHigh;
  EXPECT_EQ(after, before);  // the first sensor was not taken

  doctest::EditSensor(*source, 1, [&](SENSOR_RECORD& sensor) { sensor.Units[3].SpecLow = -10; });
  doctest::EditTrip(*source, [&](TRIP_INFO& t) {
    t.readingLimit = 0xFFFFFFFF;  // no limit passes whatever the capacity
  });
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), 0u);
  const double taken = target->Sensor(0).Units[3].SpecHigh;
  EXPECT_EQ(taken, 8);
  doctest::EditTrip(*source, [&](TRIP_INFO& t) { t.readingLimit = 5000; });
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), kErrConfigurationMismatch);
  doctest::EditTrip(*source, [&](TRIP_INFO& t) {
    t.readingLimit = 100;
    t.interval = 30;
  });
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), kErrConfigurationMismatch);
  doctest::EditTrip(*source, [&](TRIP_INFO& t) { t.interval = 600; });
  doctest::EditTrip(*target, [&](TRIP_INFO& t) { t.flags = CLogger::kTripCannotProgram; });
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), 0x2000003Du);
  EXPECT_EQ(target->CheckProgramCompatible(nullptr), kErrConfigurationMismatch);
}

}  // namespace
