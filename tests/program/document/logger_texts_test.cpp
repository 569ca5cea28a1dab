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

namespace {

class LoggerTexts : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }
  // A logger of `type` with an extended record of its size.
  std::unique_ptr<CLogger> Make(uint32_t type, uint32_t deviceClass = 0) {
    auto logger = std::make_unique<CLogger>();
    logger->m_info.productType = type;
    logger->m_version.productType = deviceClass != 0 ? deviceClass : type;
    void* extended = nullptr;
    CBrenic::AllocInfoRecord(&extended, type);
    logger->m_extended = static_cast<EXTENDED_INFO*>(extended);
    return logger;
  }
  template <typename T>
  static void Put(CLogger& logger, size_t offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(logger.m_extended) + offset, &value, sizeof value);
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
    logger->m_version.firmwareMajor = c.major;
    logger->m_version.firmwareMinor = c.minor;
    logger->m_version.revision = static_cast<uint8_t>(c.letter);
    logger->m_version.subCode = c.build;
    EXPECT_EQ(logger->FormatFirmwareVersion(), c.text) << c.type;
  }
  auto hovrann = Make(1);
  hovrann->m_version.firmwareMajor = 9;
  EXPECT_EQ(hovrann->GetDeviceFamilyText(), "Velmora Hovrann");
  auto unknown = Make(0, 14);
  EXPECT_EQ(unknown->GetDeviceFamilyText(), "Velmora Kestrel Orbis");
}

TEST_F(LoggerTexts, BatteryByKindOfDevice) {
  auto reader = Make(5);
  Put(*reader, 76, 7.25);
  reader->m_info.readyPercent = 76;
  EXPECT_EQ(reader->GetBatteryText(true), "Excellent, 7.2 Volts (76%)");
  reader->m_info.readyPercent = 0;
  EXPECT_EQ(reader->GetBatteryText(true), "Poor, needs recharging, 7.2 Volts (0%)");
  reader->m_info.readyPercent = 26;
  EXPECT_EQ(reader->GetBatteryText(false), "OK, 7.2 Volts (26%)");

  auto dravik = Make(2);
  Put(*dravik, 8, 3.6);
  dravik->m_info.flags = CLogger::kStatusBatteryGood;
  dravik->m_info.readyPercent = 90;
  EXPECT_EQ(dravik->GetBatteryText(true), "OK, 3.60 Volts (90%)");

  auto tesk = Make(15);
  tesk->m_info.readyPercent = 0x0345;  // BCD 3.45 V
  EXPECT_EQ(tesk->GetBatteryText(true), "Low, 3.45 V");

  auto orbis = Make(10);
  Put(*orbis, 52, uint16_t{100});
  Put(*orbis, 56, uint32_t{36000});
  EXPECT_EQ(orbis->GetBatteryText(true), " 10.0 %");

  auto lcd = Make(13);
  lcd->m_info.readyPercent = 30000;
  EXPECT_EQ(lcd->GetBatteryText(true), " 50.0 %");
  std::strcpy(lcd->m_info.modelCode, "LCD-R-2");
  lcd->m_info.flags = CLogger::kStatusBatteryGood;
  EXPECT_EQ(lcd->GetBatteryText(true), "OK");
}

TEST_F(LoggerTexts, WarningsAndTheirReasons) {
  auto logger = Make(13);
  std::string text;
  EXPECT_EQ(logger->GetOverheatText(text, true), 0);
  EXPECT_EQ(text, "");
  logger->m_info.flags = CLogger::kStatusOverheated;
  settings_->m_wTempScale = kUnitFahrenheit;
  EXPECT_EQ(logger->GetOverheatText(text, true), 1);
  EXPECT_EQ(text,
            "The electronics of the logger have been exposed to a temperature above 257°F. Readings recorded while "
            "the electronics were above 257°F may be unreliable; please have the logger checked by your local "
            "distributor.");
  EXPECT_EQ(logger->GetOverheatText(text, false), 1);
  EXPECT_EQ(text, "");

  EXPECT_EQ(logger->GetCannotProgramText(), "");
  logger->m_trip.flags = CLogger::kTripCannotProgram;
  EXPECT_EQ(logger->GetCannotProgramText(),
            "The battery in the Larrow Fennick LCD is too low to sustain for recording another trip. Please have the "
            "battery in the logger replaced with a new one.");
  logger->m_info.flags = CLogger::kStatusBatteryGood;
  logger->m_trip.flags = CLogger::kTripCannotProgram | CLogger::kTripTooHot;
  EXPECT_NE(logger->GetCannotProgramText().find("above 40°C"), std::string::npos);
  logger->m_trip.flags = CLogger::kTripCannotProgram;
  EXPECT_EQ(logger->GetCannotProgramText(), "");

  // The warning names the device and the reason; without one nothing is shown.
  QWidget page;
  doctest::CapturedMessages messages;
  std::strcpy(logger->m_info.serial, "VT123");
  logger->WarnCannotProgram(&page);
  EXPECT_TRUE(messages.shown.empty());
  logger->m_info.flags = CLogger::kStatusOverheated;
  logger->WarnCannotProgram(&page);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("Warning. The Larrow Fennick LCD with serial number VT123 cannot be "
                                                 "programmed.\nThe battery"));
}

TEST_F(LoggerTexts, HowTheTripStartsAndStops) {
  doctest::PinnedClock clock(plat::SYSTEMTIME{2024, 3, 0, 1, 12, 0, 0, 0});
  auto logger = Make(13);
  logger->m_info.flags = CLogger::kStatusTimesLocal;
  // A trip that has been recorded.
  logger->m_readings.firstReadingTime = CSysTime(2024, 2, 1, 8, 0, 0);
  logger->m_readings.readingCount = 4;
  logger->m_readings.interval = 900;
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger was started 2024-02-01  08:00:00, recorded readings every 15 Minutes, and finished logging "
            "2024-02-01  09:00:00.");
  // Programmed to start after a delay of two hours, 100 readings every 10 minutes.
  logger->m_trip.flags = CLogger::kTripProgrammed;
  logger->m_trip.startMode = 0x10;
  logger->m_trip.startTime = plat::SYSTEMTIME{0, 0, 0, 0, 2, 0, 0, 0};
  logger->m_trip.readingLimit = 100;
  logger->m_trip.interval = 600;
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start in 2 hours, recording a reading every 10 Minutes, and will finish logging "
            "2024-03-02  06:40:00, when 100 readings have been taken.");
  // After a start is detected, on a logger that has a switch.
  logger->m_trip.startMode = 0x20 | 0x01;
  logger->m_trip.startModesSupported = 0x04;
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start in 2 hours after an optical, or a switch start has been detected, recording a reading "
            "every 10 Minutes, and will finish logging 2024-03-02  06:40:00, when 100 readings have been taken.");
  // Until the logger is reset by new settings.
  logger->m_trip.optionsSelected = 0x2;
  logger->m_trip.startMode = 0x02;
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger will start after a magnetic start has been detected, recording a reading every 10 Minutes, and "
            "will finish logging when the logger is reset by new program settings.");
  // Running, without a limit.
  logger->m_trip.optionsSelected = 0;
  logger->m_trip.readingLimit = 0;
  logger->m_trip.flags = CLogger::kTripProgrammed | CLogger::kTripStarted;
  EXPECT_EQ(logger->GetDescriptionText(true),
            "Logger was started 2024-02-01  08:00:00, is recording readings every 10 Minutes, and will finish "
            "logging according to the condition last used by the loggers..");
  auto reader = Make(5);
  EXPECT_EQ(reader->GetDescriptionText(true), "");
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
      {0x30000001, "An error with the code 0x30000001 has occurred." + contact},
      {0x20000034, "The software experienced a failure communicating with the attached interface. It is therefore "
                   "recommended that you obtain and try an update of this software to overcome this error." + contact},
      {0, "The operation was completed successfully." + contact},
  };
  for (const Case& c : cases) {
    logger->m_lastError = c.code;
    EXPECT_EQ(logger->GetErrorText(), c.text) << std::hex << c.code;
  }
  logger->m_lastError = 0x20000002;  // no code of the table
  EXPECT_EQ(logger->GetErrorText(), "An error with the code 0x20000002 has occurred." + contact);
}

TEST_F(LoggerTexts, StatisticsSkipAbsentReadingsAndKeepToTheWindow) {
  settings_->m_nShelfLifeSelection = 0;  // Apple (Golden Delicious), ideal -1 to 1 C
  settings_->m_shelfLifeMaxDays[0] = "300";
  auto logger = Make(13);
  logger->m_info.channelCount = 2;
  logger->m_readings.readingCount = 6;
  logger->m_readings.interval = 3600;
  logger->m_readings.channelMask = 3;
  for (int s = 0; s < 2; ++s) {
    logger->m_sensors[s].SensorType = kSensorTemperature;
    logger->m_sensors[s].ChannelFlags = 1;
    logger->m_sensors[s].unitId = 14020;
    logger->m_sensors[s].Units[3].SpecLow = 0.0;
    logger->m_sensors[s].Units[3].SpecHigh = 4.0;
  }
  logger->m_channelData = new CHANNEL_DATA[2]{};
  const double values[2][6] = {{0, 2, 10, 10, -5, -5}, {20, 20, 20, 20, 20, 20}};
  for (int s = 0; s < 2; ++s) {
    auto* entries = static_cast<READING_RECORD*>(std::calloc(6, sizeof(READING_RECORD)));
    for (int i = 0; i < 6; ++i) entries[i].value = values[s][i];
    logger->m_channelData[s].entries = entries;
    logger->m_channelData[s].count = 6;
    logger->m_channelData[s].unit = kUnitCelsius;
  }
  // Reading 3 of the first sensor is absent: the intervals around it have no mean.
  static_cast<READING_RECORD*>(logger->m_channelData[0].entries)[3].status = 0x4000;
  logger->m_analysisFirst = 0;
  logger->m_analysisEnd = 6;
  logger->ComputeStatistics();
  const SENSOR_RECORD& first = logger->m_sensors[0];
  // Means 1, 6, -, -, -5 against the ideal -1 to 1 and the specification 0 to 4.
  EXPECT_EQ(first.aboveProductCount, 1u);
  EXPECT_EQ(first.belowProductCount, 1u);
  EXPECT_EQ(first.aboveSpecCount, 1u);
  EXPECT_EQ(first.belowSpecCount, 1u);
  const SENSOR_RECORD& second = logger->m_sensors[1];
  EXPECT_EQ(second.aboveProductCount, 5u);
  EXPECT_EQ(second.aboveSpecCount, 5u);
  // Two sensors, two independent remaining shelf lives: the first used less than the
  // quarter day the window lasted, the second five hours at 20 C.
  EXPECT_DOUBLE_EQ(first.remainingShelfLife, 300 - 0.25);
  const double rate = 0.04 * 400 + 0.1 * 20 + 4.5;
  EXPECT_NEAR(second.remainingShelfLife, 300 - 5 * rate * 300 / (4.5 * 7200), 1e-9);
  // Without a product, nothing changes.
  settings_->m_nShelfLifeSelection = -1;
  logger->m_sensors[1].remainingShelfLife = 42;
  logger->ComputeStatistics();
  EXPECT_EQ(logger->m_sensors[1].remainingShelfLife, 42);
}

TEST_F(LoggerTexts, ProgrammingCheckLeavesTheTargetAsItWasOnFailure) {
  auto make = [&] {
    auto l = Make(13);
    l->m_info.flags = CLogger::kStatusBatteryGood;
    l->m_info.channelCount = 2;
    l->m_trip.shortestInterval = 60;
    l->m_trip.longestInterval = 15300;
    l->m_trip.interval = 600;
    l->m_trip.limitCapacity = 1868;
    l->m_trip.startModesSupported = 0x24;
    l->m_trip.startMode = 0x04;
    for (int s = 0; s < 2; ++s) {
      l->m_sensors[s].SensorType = kSensorTemperature;
      l->m_sensors[s].ChannelFlags = 1;
      l->m_sensors[s].AlarmOptions = 12;
      l->m_sensors[s].Units[3].ScaleLow = -40;
      l->m_sensors[s].Units[3].ScaleHigh = 85;
      l->m_sensors[s].Units[3].Flags = 1;
    }
    return l;
  };
  auto target = make();
  auto source = make();
  source->m_sensors[0].Units[3].SpecLow = 2;
  source->m_sensors[0].Units[3].SpecHigh = 8;
  source->m_sensors[1].Units[3].SpecLow = -60;  // below the target's scale: refused
  const double before = target->m_sensors[0].Units[3].SpecHigh;
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), kErrConfigurationMismatch);
  const double after = target->m_sensors[0].Units[3].SpecHigh;
  EXPECT_EQ(after, before);  // the first sensor was not taken

  source->m_sensors[1].Units[3].SpecLow = -10;
  source->m_trip.readingLimit = 0xFFFFFFFF;  // no limit passes whatever the capacity
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), 0u);
  const double taken = target->m_sensors[0].Units[3].SpecHigh;
  EXPECT_EQ(taken, 8);
  source->m_trip.readingLimit = 5000;
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), kErrConfigurationMismatch);
  source->m_trip.readingLimit = 100;
  source->m_trip.interval = 30;
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), kErrConfigurationMismatch);
  source->m_trip.interval = 600;
  target->m_trip.flags = CLogger::kTripCannotProgram;
  EXPECT_EQ(target->CheckProgramCompatible(source.get()), 0x2000003Du);
  EXPECT_EQ(target->CheckProgramCompatible(nullptr), kErrConfigurationMismatch);
}

}  // namespace
