// "Logger Data File" fixtures of every data version and product type, written by the test's
// own writer, loaded through the C API: the device answers with the identity, settings and
// readings the writer put in, and a damaged file is refused with a clear error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/channels/table_channel.h"
#include "tests/devicelib/files/older_file_samples.h"
#include "vmapi_library.h"

namespace {

using namespace olderfiles;

class LoggerFile : public OlderFileTest {};

TEST_F(LoggerFile, EveryDataVersionOfEveryTypeLoadsAsTheWriterMadeIt) {
  ASSERT_EQ(DaysFrom1600(1970, 1, 1), 135140);  // the calendar the times are checked by
  for (const LdfVariant& v : kLdfVariants) {
    for (uint8_t version = 0; version <= 3; ++version) {
      SCOPED_TRACE(std::string(v.name) + " version " + std::to_string(version));
      const uint32_t count = 37;
      const LdfContent c = LdfSample(v, version, count);
      int32_t error = 0;
      DEVICE_HANDLE* h = Load(WriteLoggerFile(c), &error);
      ASSERT_NE(h, nullptr) << std::hex << error;
      View view;
      ReadView(h, v.channels, view);
      if (HasFatalFailure()) return;
      EXPECT_EQ(view.general.productType, v.type);
      EXPECT_STREQ(view.general.serial, v.shownSerial.c_str());
      EXPECT_STREQ(view.general.description, "Cold room");
      EXPECT_EQ(view.readings.readingCount, count);
      EXPECT_EQ(view.readings.interval, kInterval);
      EXPECT_EQ(TimeText(view.readings.firstReadingTime), TimeText(TimeOfSeconds(kFirst)));
      EXPECT_EQ(view.readings.channelMask, (1u << v.channels) - 1);
      for (uint32_t ch = 0; ch < v.channels; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const CHANNEL_RECORD& r = view.channels[ch];
        EXPECT_EQ(r.kindSelected, kChannelTemperature);
        const MEASUREMENT_BLOCK& b = r.blocks[3];
        EXPECT_NEAR(b.lowLimit, 0.0, 1e-9);
        EXPECT_NEAR(b.highLimit, 30.0, 1e-9);
        ASSERT_EQ(view.timed[ch].size(), count);
        for (uint32_t i = 0; i < count; ++i) {
          const READING_ENTRY& e = view.timed[ch][i];
          const uint32_t raw = 90 + i / 5 + 20 * ch;
          const double value = e.value;
          ASSERT_EQ(value, ChannelValue(kChannelTemperature, v.type, v.sensorCode, raw)) << i;
          ASSERT_EQ(TimeText(e.time), TimeText(TimeOfSeconds(kFirst + int64_t{i} * kInterval))) << i;
        }
      }
      char custom[kCustomSize] = {};
      ASSERT_EQ(Velmora_GetCustomData(h, custom, sizeof custom), kCustomSize);
      const std::string first = version >= 3 ? "First custom text" : "Descr. Cold room";
      const std::string second =
          version >= 3 ? "Second" : v.type == 2 ? "" : "Trip No. 42";
      EXPECT_STREQ(custom + 6, first.c_str());
      EXPECT_STREQ(custom + 6 + 256, second.c_str());
    }
  }
}

// A type-1 file whose firmware only the type-3 model knows holds a type-3 logger.
TEST_F(LoggerFile, TypeOneFileOfTypeThreeFirmwareLoadsAsTypeThree) {
  LdfVariant v = kLdfVariants[2];
  v.type = 1;
  LdfContent c = LdfSample(v, 2, 12);
  c.checkType = 1;
  DEVICE_HANDLE* h = Load(WriteLoggerFile(c));
  ASSERT_NE(h, nullptr);
  View view;
  ReadView(h, 1, view);
  EXPECT_EQ(view.general.productType, 3u);
  // The serial of a type-3 logger stays as stored.
  EXPECT_STREQ(view.general.serial, "M12AB3456");
}

TEST_F(LoggerFile, RangesAreTakenInTheUnitsOfTheirDataVersion) {
  struct Case {
    uint8_t version;
    std::string unitText;
    double range[3];
    double low;  // shown in Celsius
    double high;
    double step;
  };
  const Case cases[] = {
      // Versions 0 to 2: tenths of a degree Celsius.
      {2, "", {250, 300, 10}, 25.0, 30.0, 1.0},
      // Version 3: Fahrenheit, whole numbers rounded to whole units of the display.
      {3, "", {32.0, 68.0, 36.0}, 0.0, 20.0, 20.0},
      {3, "", {32.0, 68.5, 1.8}, 0.0, 20.3, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.range[1]);
    LdfContent c = LdfSample(kLdfVariants[0], k.version, 5);
    for (LdfChannel& ch : c.channels) {
      std::copy(std::begin(k.range), std::end(k.range), ch.range);
      ch.unitText = k.unitText;
    }
    DEVICE_HANDLE* h = Load(WriteLoggerFile(c));
    ASSERT_NE(h, nullptr);
    View view;
    ReadView(h, 2, view);
    const MEASUREMENT_BLOCK& b = view.channels[0].blocks[3];
    // The logger keeps tenths of a degree Fahrenheit.
    EXPECT_NEAR(b.lowLimit, k.low, 0.03);
    EXPECT_NEAR(b.highLimit, k.high, 0.03);
    EXPECT_NEAR(b.alarmC, k.step, 0.03);
  }
}

// The calibration sections go to the humidity channels in their order; a section's series
// in use convert the channel's codes at its partner's temperature.
TEST_F(LoggerFile, CalibrationSectionsGoToTheHumidityChannels) {
  for (const uint8_t used : {uint8_t{2}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(used));
    LdfContent c = LdfSample(kLdfVariants[1], 2, 20);
    // A humidity sensor: its temperature (kind code 18) and humidity channel (24).
    c.channels[0].subKind = 0x12;
    c.channels[1].kind = 2;
    c.channels[1].subKind = 0x18;
    c.channels[1].name = "Humidity";
    c.channels[1].range[0] = 100;
    c.channels[1].range[1] = 900;
    LdfCalibration& cal = c.calibration[0];
    cal.count = used;
    cal.time = static_cast<uint32_t>(SecondsOf(2001, 3, 4));
    const int16_t values[3] = {0, 500, 1000};
    const uint8_t codes[2][3] = {{230, 150, 50}, {220, 140, 40}};
    const int16_t references[2] = {250, 50};
    for (int j = 0; j < 2; ++j) {
      cal.series[j].points = 3;
      cal.series[j].reference = references[j];
      for (int p = 0; p < 3; ++p) {
        cal.series[j].values[p] = values[p];
        cal.series[j].codes[p] = codes[j][p];
      }
    }
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(WriteLoggerFile(c), &error);
    ASSERT_NE(h, nullptr) << std::hex << error;
    if (used == 0) {
      // The file loads; the humidity channel it holds has no series to read by, which
      // the logger's records then say.
      GENERAL_INFO general{};
      general.size = GENERAL_INFO_SIZE;
      CHANNEL_RECORD channels[2] = {};
      for (CHANNEL_RECORD& r : channels) r.size = CHANNEL_RECORD_SIZE;
      EXPECT_EQ(Velmora_GetInfo(h, &general, nullptr, nullptr, 2, channels, nullptr, nullptr, 0), 0);
      EXPECT_EQ(Velmora_GetLastError(h), VMAPI_ERR_HUMIDITY_SERIES);
      continue;
    }
    View view;
    ReadView(h, 2, view);
    ASSERT_EQ(view.channels[1].kindSelected, kChannelHumidity);
    CConnection connection(0);
    CTableChannel table(&connection);
    table.SetHumidityDecimals(1);
    for (int j = 0; j < 2; ++j) {
      CalibrationSeries s{};
      s.temperature = references[j] * 0.1;
      s.pointCount = 3;
      for (int p = 0; p < 3; ++p) s.points[p] = {codes[j][p], values[p] * 0.1};
      table.PutKeyedRecord(s);
    }
    for (uint32_t i = 0; i < 20; ++i) {
      double celsius = ChannelValue(kChannelTemperature, 2, 3, 90 + i / 5, kUnitCelsius, 8, -1);
      ChannelArgs args;
      args.temperature = &celsius;
      uint16_t status = 0;
      double expected = 0.0;
      table.RawToValue(&status, expected, 110 + i / 5, args);
      const double value = view.timed[1][i].value;
      ASSERT_EQ(value, RoundToStep(expected, 1)) << i;
    }
  }
}

// A year offset far from now puts the logger's clock years away: its offsets are counted
// whole and the file still opens.
TEST_F(LoggerFile, AClockYearsAwayIsCountedWithoutOverflow) {
  for (const uint16_t offset : {uint16_t{200}, uint16_t{60000}}) {
    SCOPED_TRACE(offset);
    LdfContent c = LdfSample(kLdfVariants[0], 2, 6);
    c.yearOffset = offset;
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(WriteLoggerFile(c), &error);
    if (h == nullptr) {
      EXPECT_NE(error, 0);
      continue;
    }
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    Velmora_GetInfo(h, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0);
  }
}

// Decimals are the file's: a humidity top scaled by many of them is held to its 16-bit
// field (a conversion past it is undefined, which builds with clang's sanitizer catch).
TEST_F(LoggerFile, HumidityLimitsOfManyDecimalsStayInTheirField) {
  LdfContent c = LdfSample(kLdfVariants[1], 2, 6);
  c.channels[0].subKind = 0x12;
  c.channels[1].kind = 2;
  c.channels[1].subKind = 0x18;
  c.channels[1].decimals = 7;
  c.channels[1].range[1] = 2000;  // 200 %
  c.calibration[0].count = 1;
  c.calibration[0].series[0] = {3, 250, {0, 500, 1000}, {230, 150, 50}};
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteLoggerFile(c), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  View view;
  ReadView(h, 2, view);
  EXPECT_EQ(view.channels[1].kindSelected, kChannelHumidity);
  EXPECT_NEAR(view.channels[1].blocks[1].highLimit, 100.0, 1e-9);
}

// A limit far beyond any sensor's range is held to the logger's fields; its tenths digit is
// found without converting it to an integer that cannot hold it.
TEST_F(LoggerFile, LimitsFarOutOfRangeStillLoad) {
  LdfContent c = LdfSample(kLdfVariants[0], 3, 6);
  c.channels[0].range[0] = -1.5e29;
  c.channels[0].range[1] = 1.5e29;
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteLoggerFile(c), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  View view;
  ReadView(h, 2, view);
  EXPECT_EQ(view.readings.readingCount, 6u);
}

// A type-2 logger knows its channels by their kind codes: channels of none are no channels,
// the same when the device is read right after the load and after a save and reload.
TEST_F(LoggerFile, TypeTwoChannelsWithoutAKindCodeAreNone) {
  LdfContent c = LdfSample(kLdfVariants[1], 2, 6);
  for (LdfChannel& ch : c.channels) ch.subKind = 0;
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteLoggerFile(c), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  View loaded;
  ReadView(h, 2, loaded);
  EXPECT_EQ(loaded.readings.channelMask, 0u);
  EXPECT_EQ(loaded.channels[0].kindSelected, 0u);
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  const std::string path = (fs::path(dir_) / "saved.lcf").string();
  ASSERT_EQ(Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings), 1);
  DEVICE_HANDLE* back = NewHandle();
  ASSERT_EQ(Velmora_LoadFile(back, path.c_str(), nullptr, 0), 1);
  View reread;
  ReadView(back, 2, reread);
  EXPECT_EQ(Hex(reread.channels.data(), 2 * sizeof(CHANNEL_RECORD)),
            Hex(loaded.channels.data(), 2 * sizeof(CHANNEL_RECORD)));
}

// ---- what a damaged file gets ----

TEST_F(LoggerFile, CountsBeyondTheirRecordsAreRefusedAsDamage) {
  struct Case {
    const char* name;
    void (*change)(LdfContent&);
  };
  const Case cases[] = {
      {"eleven channels", [](LdfContent& c) { c.channelCountOverride = 11; }},
      {"eleven calibration series",
       [](LdfContent& c) { c.calibration[0].count = 11; }},
      {"fourteen points in a series in use",
       [](LdfContent& c) {
         c.calibration[1].count = 1;
         c.calibration[1].series[0].points = 14;
       }},
      {"a reading area larger than the memory",
       [](LdfContent& c) { c.areaA = 49152 * 8 + 1; }},
      {"a reading start beyond the memory",
       [](LdfContent& c) { c.areaB = 0xFFFFFFF8u; }},
      {"one byte short of the readings the start names",
       [](LdfContent& c) { c.areaB += 8; }},
      {"a channel kind no logger has", [](LdfContent& c) { c.channels[0].kind = 4; }},
      {"a range that is no number", [](LdfContent& c) {
         c.version = 3;
         c.channels[1].range[2] = std::nan("");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LdfContent c = LdfSample(kLdfVariants[0], 2, 10);
    k.change(c);
    int32_t error = 0;
    std::string context;
    EXPECT_EQ(Load(WriteLoggerFile(c), &error, &context), nullptr);
    EXPECT_EQ(error, VMAPI_ERR_FILE_CORRUPT);
    EXPECT_NE(context.find("fixture.dat"), std::string::npos) << context;
  }
}

// A series count of 0 takes the section's time and no series; unused series may hold
// anything.
TEST_F(LoggerFile, UnusedCalibrationSeriesAreNotRead) {
  LdfContent c = LdfSample(kLdfVariants[0], 2, 10);
  c.calibration[0].count = 0;
  c.calibration[0].series[3].points = 200;
  EXPECT_NE(Load(WriteLoggerFile(c)), nullptr);
}

TEST_F(LoggerFile, OnlyProductTypesOneToThreeAreRead) {
  for (const uint8_t type : {0, 4, 7, 255}) {
    SCOPED_TRACE(static_cast<int>(type));
    LdfContent c = LdfSample(kLdfVariants[0], 2, 10);
    c.type = type;
    EXPECT_EQ(LoadError(WriteLoggerFile(c)), VMAPI_ERR_NO_DEVICE);
  }
}

TEST_F(LoggerFile, HeaderCheckRefusesNewerVersionsAndUnknownFirmware) {
  struct Case {
    const char* name;
    void (*change)(LdfContent&);
    int32_t error;
  };
  const Case cases[] = {
      {"data version 4", [](LdfContent& c) { c.version = 4; }, VMAPI_ERR_FILE_VERSION},
      {"firmware no model knows", [](LdfContent& c) { c.checkFirmware = 77; },
       VMAPI_ERR_FIRMWARE_VERSION},
      {"a header type without a model", [](LdfContent& c) { c.checkType = 6; }, VMAPI_ERR_NO_DEVICE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LdfContent c = LdfSample(kLdfVariants[0], 2, 10);
    k.change(c);
    EXPECT_EQ(LoadError(WriteLoggerFile(c)), k.error);
  }
  LdfContent c = LdfSample(kLdfVariants[0], 2, 10);
  Bytes file = WriteLoggerFile(c);
  file[19] = 1;
  EXPECT_EQ(LoadError(file), VMAPI_ERR_FILE_VERSION);
}

TEST_F(LoggerFile, StoredSumIsComparedOnlyWhileTheLibraryVerifiesChecksums) {
  LdfContent c = LdfSample(kLdfVariants[1], 2, 10);
  c.checksumError = 1;
  const Bytes file = WriteLoggerFile(c);
  int32_t error = 0;
  EXPECT_EQ(Load(file, &error), nullptr);
  EXPECT_EQ(error, VMAPI_ERR_FILE_CORRUPT);

  LIB_PARAMS params{};
  ASSERT_EQ(GetLibParams(0, &params), 1);
  const uint32_t options = params.options;
  params.options &= ~static_cast<uint32_t>(LIB_OPTION_VERIFY_CHECKSUMS);
  ASSERT_EQ(SetLibParams(0, &params), 1);
  DEVICE_HANDLE* h = Load(file, &error);
  params.options = options;
  ASSERT_EQ(SetLibParams(0, &params), 1);
  ASSERT_NE(h, nullptr) << std::hex << error;
  View view;
  ReadView(h, 2, view);
  EXPECT_EQ(view.readings.readingCount, 10u);
}

// Every byte of the summed part changes the sum: a file changed anywhere there is refused,
// and a file cut anywhere reads as damaged, never past its end.
TEST_F(LoggerFile, AnyChangedOrCutByteIsRefused) {
  for (const LdfVariant& v : kLdfVariants) {
    SCOPED_TRACE(v.name);
    const auto refused = [this](const Bytes& b) { return LoadError(b) != 0; };
    SweepDamage(WriteLoggerFile(LdfSample(v, 3, 4)), 22, 0x5A, refused, refused);
  }
}

}  // namespace
