// "Logger Data File" fixtures of every data version and product type, written by the test's
// own writer, loaded through the C API: the device answers with the identity, settings and
// readings the writer put in, and a damaged file is refused with a clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/devicelib/files/older_file_fixture.h"
#include "vmapi_library.h"

namespace {

using namespace olderfiles;

// The first reading of the fixtures: 8 September 2001, 23:00:00 UTC, and one every five
// minutes.
const int64_t kFirst = SecondsOf(2001, 9, 8, 23, 0, 0);
constexpr uint32_t kInterval = 300;

struct Variant {
  const char* name;
  uint8_t version;
  uint8_t type;
  uint16_t major;
  uint16_t minor;
  uint16_t hardwareMajor;  // as stored
  uint16_t hardwareMinor;
  std::string serial;
  std::string shownSerial;  // as the device shows it
  uint16_t sensorCode;      // of the channel made from the code-scale byte
  uint8_t codeScale;
  uint8_t kindCode;         // the channels' sub-kind
  uint32_t channels;
  uint32_t memoryBits;
};

const Variant kVariants[] = {
    {"type 1", 0, 1, 2, 0, 0, 0, "01234567", "0123-567", 9, 9, 0, 2, 0x3F00 * 8},
    {"type 2", 0, 2, 2, 6, 3, 0, "01234567", "0123-567", 3, 0, 0x10, 2, 30000 * 8},
    {"type 3", 0, 3, 5, 0, 0, 0, "M12AB3456", "M12AB3456", 9, 9, 0, 1, 2000 * 8},
};

// A file of the variant and data version: its channels log temperatures, every fifth
// reading one more code.
LdfContent Fixture(const Variant& v, uint8_t version, uint32_t count) {
  LdfContent c;
  c.version = version;
  c.type = v.type;
  c.checkType = v.type;
  c.checkFirmware = static_cast<uint8_t>(v.major * 10 + v.minor);
  c.serial = v.serial;
  c.major = v.major;
  c.minor = v.minor;
  c.subCode = 0;
  c.hardwareMajor = v.hardwareMajor;
  c.hardwareMinor = v.hardwareMinor;
  c.timeA = StoredSeconds(kFirst + 86400);
  c.timeB = c.timeA;
  c.timeC = StoredSeconds(kFirst);
  for (uint32_t i = 0; i < v.channels; ++i) {
    LdfChannel ch;
    ch.kind = 1;
    ch.subKind = v.kindCode;
    ch.name = i == 0 ? "Air" : "Probe";
    ch.codeScale = v.codeScale;
    ch.range[0] = version >= 3 ? 32.0 : 0.0;   // 0 degrees Celsius either way
    ch.range[1] = version >= 3 ? 86.0 : 300.0;  // 30
    ch.range[2] = version >= 3 ? 1.8 : 10.0;   // 1
    ch.rawA = 255;
    ch.rawB = 0;
    c.channels.push_back(ch);
  }
  c.v2 = static_cast<uint16_t>(v.channels);
  c.memoryBits = v.memoryBits;
  c.readingCount = count;
  c.f[2] = 1;  // started at its start time
  c.intervalUnit = 3;
  c.intervalCount = kInterval / 60;
  c.areaA = v.memoryBits;
  c.areaB = count * v.channels * 8;
  c.description = "Cold room";
  c.trip = 42;
  c.texts[0] = "Label one";
  c.custom1 = "First custom text";
  c.custom2 = "Second";
  // The reading memory as the logger held it: types 1 and 3 lay a sample out from its end.
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < v.channels; ++k) {
      const uint32_t ch = v.type == 2 ? k : v.channels - 1 - k;
      c.readings.push_back(static_cast<uint8_t>(90 + i / 5 + 20 * ch));
    }
  }
  return c;
}

class LoggerFile : public OlderFileTest {};

TEST_F(LoggerFile, EveryDataVersionOfEveryTypeLoadsAsTheWriterMadeIt) {
  ASSERT_EQ(DaysFrom1600(1970, 1, 1), 135140);  // the calendar the times are checked by
  for (const Variant& v : kVariants) {
    for (uint8_t version = 0; version <= 3; ++version) {
      SCOPED_TRACE(std::string(v.name) + " version " + std::to_string(version));
      const uint32_t count = 37;
      const LdfContent c = Fixture(v, version, count);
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
  Variant v = kVariants[2];
  v.type = 1;
  LdfContent c = Fixture(v, 2, 12);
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
    LdfContent c = Fixture(kVariants[0], k.version, 5);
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
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LdfContent c = Fixture(kVariants[0], 2, 10);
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
  LdfContent c = Fixture(kVariants[0], 2, 10);
  c.calibration[0].count = 0;
  c.calibration[0].series[3].points = 200;
  EXPECT_NE(Load(WriteLoggerFile(c)), nullptr);
}

TEST_F(LoggerFile, OnlyProductTypesOneToThreeAreRead) {
  for (const uint8_t type : {0, 4, 7, 255}) {
    SCOPED_TRACE(static_cast<int>(type));
    LdfContent c = Fixture(kVariants[0], 2, 10);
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
    LdfContent c = Fixture(kVariants[0], 2, 10);
    k.change(c);
    EXPECT_EQ(LoadError(WriteLoggerFile(c)), k.error);
  }
  LdfContent c = Fixture(kVariants[0], 2, 10);
  Bytes file = WriteLoggerFile(c);
  file[19] = 1;
  EXPECT_EQ(LoadError(file), VMAPI_ERR_FILE_VERSION);
}

TEST_F(LoggerFile, StoredSumIsComparedOnlyWhileTheLibraryVerifiesChecksums) {
  LdfContent c = Fixture(kVariants[1], 2, 10);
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
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const Bytes file = WriteLoggerFile(Fixture(v, 3, 4));
    for (size_t at = 22; at < file.size(); ++at) {
      Bytes damaged = file;
      damaged[at] ^= 0x5A;
      ASSERT_NE(LoadError(damaged), 0) << "byte " << at;
    }
    for (size_t length = 0; length < file.size(); ++length) {
      ASSERT_NE(LoadError(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length))), 0)
          << "cut at " << length;
    }
  }
}

}  // namespace
