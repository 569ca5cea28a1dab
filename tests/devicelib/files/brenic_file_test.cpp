// "brenic " fixtures of header versions 2.48 to 3.05, written by the test's own writer,
// loaded through the C API as product-type-2 devices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/files/brenic_file.h"
#include "tests/devicelib/files/brenic_file_writer.h"
#include "tests/devicelib/files/older_file_samples.h"

namespace {

using namespace olderfiles;

// The humidity a loaded device shows for a code at a temperature, by a humidity channel
// that holds the series and computes with `decimals`, rounded to the record's one decimal.
// Loggers of initialisation 3 keep the decimals a file gives (1), older ones none.
double HumidityValue(const std::vector<CalibrationSeries>& series, uint32_t code, double celsius,
                     uint16_t decimals) {
  CConnection connection(0);
  CTableChannel channel(&connection);
  channel.SetHumidityDecimals(decimals);
  for (const CalibrationSeries& s : series) channel.PutKeyedRecord(s);
  ChannelArgs args;
  args.temperature = &celsius;
  uint16_t status = 0;
  double value = 0.0;
  channel.RawToValue(&status, value, code, args);
  return RoundToStep(value, 1);
}

CalibrationSeries Series(double reference, std::vector<std::pair<double, uint16_t>> points) {
  CalibrationSeries s{};
  s.temperature = reference;
  s.pointCount = static_cast<uint16_t>(points.size());
  for (size_t p = 0; p < points.size(); ++p) {
    s.points[p].humidity = points[p].first;
    s.points[p].code = points[p].second;
  }
  return s;
}

class BrenicFile : public OlderFileTest {
 protected:
  // Loads the file and reads the view of `channels` channels (a fatal failure otherwise).
  void LoadView(const Bytes& file, uint32_t channels, View& view) {
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(file, &error);
    ASSERT_NE(h, nullptr) << std::hex << error;
    ReadView(h, channels, view);
  }
};

TEST_F(BrenicFile, VersionsTwoLoadAsTheWriterMadeThem) {
  const uint16_t count = 30;
  for (const Version2& v : kVersions2) {
    SCOPED_TRACE(std::string(v.version) + (v.older248 ? " older layout" : ""));
    const Brenic2Content c = Brenic2Sample(v, count);
    View view;
    LoadView(WriteBrenic2File(c), 2, view);
    if (HasFatalFailure()) return;
    EXPECT_EQ(view.general.productType, 2u);
    EXPECT_STREQ(view.general.serial, "0012-345");
    EXPECT_EQ(std::string(view.general.description), c.texts[0]);
    EXPECT_EQ(view.readings.readingCount, count);
    EXPECT_EQ(view.readings.interval, 900u);
    EXPECT_EQ(TimeText(view.readings.firstReadingTime),
              TimeText(TimeOfSeconds(kLast - int64_t{count - 1} * 900)));
    EXPECT_EQ(view.readings.channelMask, 3u);
    EXPECT_EQ(view.channels[0].kindSelected, kChannelTemperature);
    EXPECT_EQ(view.channels[1].kindSelected, kChannelHumidity);
    const std::vector<CalibrationSeries> series =
        v.storedCalibration
            ? std::vector<CalibrationSeries>{Series(25.0, {{0, 220}, {50, 150}, {100, 60}}),
                                             Series(5.0, {{0, 220}, {50, 140}, {100, 60}})}
            : std::vector<CalibrationSeries>{Series(15.0, {{0, 0}, {100, 100}})};
    for (uint32_t i = 0; i < count; ++i) {
      const double celsius = view.timed[0][i].value;
      ASSERT_EQ(celsius, ChannelValue(kChannelTemperature, 2, 3, TemperatureCode(i))) << i;
      const double humidity = view.timed[1][i].value;
      const double measured =
          ChannelValue(kChannelTemperature, 2, 3, TemperatureCode(i), kUnitCelsius, 8, -1);
      ASSERT_EQ(humidity, HumidityValue(series, HumidityCode(i), measured, 0)) << i;
      const int64_t at = kLast - int64_t{count - 1 - i} * 900;
      ASSERT_EQ(TimeText(view.timed[0][i].time), TimeText(TimeOfSeconds(at))) << i;
      ASSERT_EQ(TimeText(view.timed[1][i].time), TimeText(TimeOfSeconds(at))) << i;
    }
  }
}

// The two 2.48 layouts, each written as its table places the fields, with what telling
// them apart and settling the older one must not lose: an ordinary start year, texts
// shorter than their fields, slot 0 in use and enabled, the unit flag and serial parts.
TEST_F(BrenicFile, VersionTwoFourEightLayoutsKeepEveryField) {
  struct Case {
    const char* name;
    void (*change)(Brenic2Content&);
    uint16_t firstKind;  // of channel 0, then channel 1 is the other kind
  };
  const Case cases[] = {
      {"as sampled", [](Brenic2Content&) {}, kChannelTemperature},
      {"another serial, a year of low byte 1", [](Brenic2Content& c) {
         c.serial1 = 9876;
         c.serial2 = 5;
         c.start.year = 2049;
         c.last.year = 2049;
       }, kChannelTemperature},
      // Slot 0's own humidity and enabled flags make its channel, with no partner before it.
      {"humidity in slot 0", [](Brenic2Content& c) { std::swap(c.channels[0], c.channels[2]); },
       kChannelHumidity},
      {"texts of twenty characters", [](Brenic2Content& c) {
         c.texts[0] = "ABCDEFGHIJKLMNOPQRST";
         c.texts[3] = "abcdefghijklmnopqrst";
       }, kChannelTemperature},
  };
  for (const Version2& v : {kVersions2[0], kVersions2[1]}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(v.older248 ? "older: " : "newer: ") + k.name);
      Brenic2Content c = Brenic2Sample(v, 4);
      k.change(c);
      View view;
      LoadView(WriteBrenic2File(c), 2, view);
      if (HasFatalFailure()) return;
      char serial[16];
      std::snprintf(serial, sizeof serial, "%04u-%03u", c.serial1, c.serial2);
      EXPECT_STREQ(view.general.serial, serial);
      EXPECT_EQ(std::string(view.general.description), c.texts[0]);
      EXPECT_EQ(TimeText(view.logging.startTime),
                TimeText(TimeOfCivil({c.start.year, c.start.month, c.start.day, c.start.hour,
                                      c.start.minute, c.start.second})));
      EXPECT_EQ(TimeText(view.readings.firstReadingTime),
                TimeText(TimeOfCivil({c.last.year, c.last.month, c.last.day, 8, 23, 0})));
      EXPECT_EQ(view.readings.channelMask, 3u);
      EXPECT_EQ(view.readings.readingCount, 4u);
      EXPECT_EQ(view.channels[0].kindSelected, k.firstKind);
      EXPECT_EQ(view.channels[1].kindSelected,
                k.firstKind == kChannelHumidity ? kChannelTemperature : kChannelHumidity);
    }
  }
}

TEST_F(BrenicFile, HeaderVersionsAreReadFromTheirDigits) {
  struct Case {
    const char* header;
    int32_t error;
  };
  const Case cases[] = {
      {"brenic 2.51", 0},
      {"brenic 2,51", VMAPI_ERR_FILE_FORMAT},
      {"brenic 2.47", VMAPI_ERR_FILE_VERSION},
      {"brenic 2.53", VMAPI_ERR_FILE_VERSION},
      {"brenic 3.06", VMAPI_ERR_FILE_VERSION},
      {"brenic x.yz", VMAPI_ERR_FILE_VERSION},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.header);
    Bytes file = WriteBrenic2File(Brenic2Sample(kVersions2[4], 4));
    std::copy(k.header, k.header + 11, file.begin());
    EXPECT_EQ(LoadError(file), k.error);
  }
}

TEST_F(BrenicFile, VersionTwoFiveTwoNeedsMoreThanTwoHundredTwentyBytes) {
  Brenic2Content c = Brenic2Sample(kVersions2[5], 0);
  c.calibration = false;
  c.extra = false;
  Bytes file = WriteBrenic2File(c);
  ASSERT_EQ(file.size(), 200u);
  file.resize(220, 0);
  EXPECT_EQ(LoadError(file), VMAPI_ERR_FILE_CORRUPT);
  file.resize(221, 0);
  EXPECT_EQ(LoadError(file), 0);
}

TEST_F(BrenicFile, IntervalUnitsOfVersionTwo) {
  struct Case {
    uint8_t unit;
    uint8_t count;
    uint32_t seconds;
  };
  for (const Case& k : {Case{'h', 2, 7200}, Case{3, 0, 3600}, Case{'M', 5, 300},
                        Case{'J', 1, 86400}, Case{9, 40, 40}}) {
    SCOPED_TRACE(k.seconds);
    Brenic2Content c = Brenic2Sample(kVersions2[4], 3);
    c.intervalUnit = k.unit;
    c.intervalCount = k.count;
    DEVICE_HANDLE* h = Load(WriteBrenic2File(c));
    ASSERT_NE(h, nullptr);
    View view;
    ReadView(h, 2, view);
    EXPECT_EQ(view.readings.interval, k.seconds);
  }
}

TEST_F(BrenicFile, VersionTwoDamageIsRefused) {
  struct Case {
    const char* name;
    void (*change)(Brenic2Content&);
  };
  const Case cases[] = {
      {"eleven calibration series", [](Brenic2Content& c) { c.seriesCount = 11; }},
      {"fourteen points", [](Brenic2Content& c) { c.series[1].points = 14; }},
      {"a kind code above 6", [](Brenic2Content& c) { c.channels[0].kindCode = 7; }},
      {"a resolution index above 10", [](Brenic2Content& c) { c.channels[2].resolution = 11; }},
      {"readings the file does not hold", [](Brenic2Content& c) {
         c.calibration = false;
         c.extra = false;
         c.readings.pop_back();
       }},
      // Bytes per reading set times readings beyond what 16 bits count: more than the
      // logger's memory, never a length cut to 16 bits.
      {"a reading area beyond the memory", [](Brenic2Content& c) {
         c.setBytes = 255;
         c.readingCount = 300;
         c.readings.assign(255 * 300, 7);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Brenic2Content c = Brenic2Sample(kVersions2[4], 6);
    k.change(c);
    int32_t error = 0;
    std::string context;
    EXPECT_EQ(Load(WriteBrenic2File(c), &error, &context), nullptr);
    EXPECT_EQ(error, VMAPI_ERR_FILE_CORRUPT);
    EXPECT_NE(context.find("fixture.dat"), std::string::npos) << context;
  }
}

TEST_F(BrenicFile, CountedTextsOfVersionTwoAreCutToTheirFields) {
  Brenic2Content c = Brenic2Sample(kVersions2[4], 3);
  c.texts[0] = "ABCDEFGHIJKLMNOPQRST";
  Bytes file = WriteBrenic2File(c);
  file[50] = 250;  // the description's length byte
  DEVICE_HANDLE* h = Load(file);
  ASSERT_NE(h, nullptr);
  View view;
  ReadView(h, 2, view);
  EXPECT_STREQ(view.general.description, "ABCDEFGHIJKLMNOPQRST");
}

// Versions 2 hold no check value: no changed or cut byte may take the reader past the file
// or its records.
TEST_F(BrenicFile, AnyChangedOrCutByteOfVersionTwoGivesAClearAnswer) {
  const auto clear = [this](const Bytes& b) { return AnswersClearly(b); };
  for (const Version2& v : {kVersions2[0], kVersions2[5]}) {
    SCOPED_TRACE(v.version);
    SweepDamage(WriteBrenic2File(Brenic2Sample(v, 2)), 11, 0xC3, clear, clear);
  }
}

// A humidity channel that is the first channel has no temperature channel before it to
// enable along with it.
TEST_F(BrenicFile, HumidityAsTheFirstChannelMarksNoPartner) {
  Brenic2Content c = Brenic2Sample(kVersions2[4], 4);
  c.channels[0].present = false;
  c.setBytes = 1;
  c.readings.resize(4);
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteBrenic2File(c), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  READINGS_INFO readings{};
  readings.size = READINGS_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, &readings, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(readings.channelMask, 1u);
}

// ---- versions 3.00 to 3.05 ----

TEST_F(BrenicFile, VersionsThreeLoadAsTheWriterMadeThem) {
  const uint32_t count = 25;
  for (const Version3& v : kVersions3) {
    SCOPED_TRACE(v.version);
    const Brenic3Content c = Brenic3Sample(v, count);
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(WriteBrenic3File(c), &error);
    ASSERT_NE(h, nullptr) << std::hex << error;
    const uint32_t channels = v.version >= 302 ? 4 : 2;
    View view;
    ReadView(h, channels, view);
    if (HasFatalFailure()) return;
    EXPECT_STREQ(view.general.serial, "0042-017");
    EXPECT_STREQ(view.general.description, "Cold room");
    EXPECT_EQ(view.readings.readingCount, count);
    EXPECT_EQ(view.readings.interval, 900u);
    // The last reading's day number counts from 1 January 1600.
    EXPECT_EQ(TimeText(view.readings.firstReadingTime),
              TimeText(TimeOfSeconds(kLast - int64_t{count - 1} * 900)));
    EXPECT_EQ(view.readings.channelMask, (1u << channels) - 1);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      SCOPED_TRACE("channel " + std::to_string(ch));
      const bool humidity = ch % 2 == 1;
      EXPECT_EQ(view.channels[ch].kindSelected, humidity ? kChannelHumidity : kChannelTemperature);
      if (v.version > 300) {
        EXPECT_STREQ(view.channels[ch].textA, humidity ? "Humidity" : "Air");
      }
      const std::vector<CalibrationSeries> series{
          Series(ch < 2 ? 25.0 : 15.0, {{0, 230}, {50, 150}, {100, 50}})};
      for (uint32_t i = 0; i < count; ++i) {
        const double value = view.timed[ch][i].value;
        if (!humidity) {
          ASSERT_EQ(value, ChannelValue(kChannelTemperature, 2, 3, TemperatureCode(i) + 40 * ch,
                                        kUnitCelsius, static_cast<uint16_t>(v.bits)))
              << i;
        } else {
          // Read at the temperature of its partner's reading, as measured.
          const double celsius =
              ChannelValue(kChannelTemperature, 2, 3, TemperatureCode(i) + 40 * (ch - 1),
                           kUnitCelsius, static_cast<uint16_t>(v.bits), -1);
          ASSERT_EQ(value, HumidityValue(series, HumidityCode(i) - 10 * ch, celsius, 1)) << i;
        }
        ASSERT_EQ(TimeText(view.timed[ch][i].time),
                  TimeText(TimeOfSeconds(kLast - int64_t{count - 1 - i} * 900)))
            << i;
      }
    }
  }
}

TEST_F(BrenicFile, ProtectedBlockCrcIsTheReflectedCrc32FromZero) {
  const char* text = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  EXPECT_EQ(BrenicBlockCrc(bytes, 9), 0x2DFD2D88u);
  EXPECT_EQ(Crc(bytes, 9), 0x2DFD2D88u);
  // The writer's scramble undone by the reader's, over more than 256 bytes.
  Bytes data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  for (const BrenicScramble start : {BrenicScramble{0x3A, 0xC4}, BrenicScramble{0xFF, 0x00}}) {
    Bytes scrambled = data;
    Scramble(scrambled.data(), scrambled.size(), start.a, start.b);
    EXPECT_NE(scrambled, data);
    DescrambleBrenicBytes(scrambled.data(), scrambled.size(), start);
    EXPECT_EQ(scrambled, data);
  }
}

// Files written with any start pair load: the library's own, pairs at the ends of the
// range and one it has never seen; the pair found in the settings block serves the
// counter, calibration and readings blocks too.
TEST_F(BrenicFile, VersionsThreeLoadWhateverTheirScramblePair) {
  const BrenicScramble pairs[] = {kBrenicScrambleStart, {0x00, 0x00}, {0xFF, 0xFF},
                                  {0x80, 0x01}, {0x3A, 0xC4}};
  for (const BrenicScramble& pair : pairs) {
    for (const int version : {300, 302, 305}) {
      SCOPED_TRACE(testing::Message() << std::hex << int{pair.a} << " " << int{pair.b} << " "
                                      << std::dec << version);
      Brenic3Content c = Brenic3Sample(kVersions3[version - 300], 6);
      c.scrambleA = pair.a;
      c.scrambleB = pair.b;
      View view;
      LoadView(WriteBrenic3File(c), 2, view);
      if (HasFatalFailure()) return;
      EXPECT_STREQ(view.general.description, "Cold room");
      EXPECT_EQ(view.readings.readingCount, 6u);
      const double last = view.timed[0][5].value;
      EXPECT_EQ(last, ChannelValue(kChannelTemperature, 2, 3, TemperatureCode(5), kUnitCelsius,
                                   static_cast<uint16_t>(kVersions3[version - 300].bits)));
    }
  }
}

// A block that two start pairs descramble to data matching their check value (found by a
// search over four-byte blocks written with the pair 11 22): both are named, and a reader
// could not tell which one the file was written with.
TEST_F(BrenicFile, EveryFittingScramblePairIsFound) {
  const uint8_t data[] = {0x48, 0x3C, 0x82, 0xD1};
  const uint8_t check2[] = {0xC9, 0x48, 0x36, 0x6B};
  EXPECT_EQ(FindBrenicScrambles(data, sizeof data, check2),
            (std::vector<BrenicScramble>{{0x11, 0x22}, {0xB5, 0x05}}));
  // One byte more and the check value no longer fits either.
  const uint8_t longer[] = {0x48, 0x3C, 0x82, 0xD1, 0x00};
  EXPECT_TRUE(FindBrenicScrambles(longer, sizeof longer, check2).empty());
  // A block the writer made: its pair alone.
  Bytes block(42);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(3 * i + 1);
  Bytes file;
  PutProtected(file, block, 0x5D, 0xE2);
  EXPECT_EQ(FindBrenicScrambles(file.data() + 4, block.size(), file.data() + 4 + block.size()),
            (std::vector<BrenicScramble>{{0x5D, 0xE2}}));
}

// Any changed byte of a protected block fails its check; any cut file is refused. The
// files are written with the library's own start pair, so that none of the thousands of
// damaged files needs the search for its pair.
TEST_F(BrenicFile, AnyChangedOrCutByteOfVersionThreeIsRefused) {
  const auto corrupt = [this](const Bytes& b) { return LoadError(b) == VMAPI_ERR_FILE_CORRUPT; };
  const auto refused = [this](const Bytes& b) { return LoadError(b) != 0; };
  for (const int version : {300, 304, 305}) {
    SCOPED_TRACE(version);
    Brenic3Content c = Brenic3Sample(kVersions3[version - 300], 2);
    c.scrambleA = kBrenicScrambleStart.a;
    c.scrambleB = kBrenicScrambleStart.b;
    SweepDamage(WriteBrenic3File(c), 11, 0x81, corrupt, refused);
  }
}

TEST_F(BrenicFile, VersionThreeDamageIsRefused) {
  struct Case {
    const char* name;
    int version;
    void (*change)(Brenic3Content&);
  };
  const Case cases[] = {
      {"a file smaller than its version's", 300, [](Brenic3Content& c) {
         c.channels.clear();
         c.writeCalibration = false;
         c.readings.clear();
       }},
      {"eleven series in a calibration", 302, [](Brenic3Content& c) { c.calibration[1].count = 11; }},
      {"fourteen points", 301, [](Brenic3Content& c) { c.calibration[0].series[0].points = 14; }},
      {"a resolution index above 11", 303, [](Brenic3Content& c) { c.channels[0].resolution = 12; }},
      {"a counter channel before version 3.03", 302, [](Brenic3Content& c) {
         c.channels[0].kindCode = 15;
       }},
      {"a fourth counter", 304, [](Brenic3Content& c) {
         for (int i = 0; i < 4; ++i) {
           Brenic3Channel counter;
           counter.present = true;
           counter.kindCode = 15;
           counter.subKind = 61;
           c.channels.push_back(counter);
         }
       }},
      {"readings of more bits than the memory", 303, [](Brenic3Content& c) {
         c.readingsLength = 0xFFFFFFFFu;
       }},
      {"no readings", 303, [](Brenic3Content& c) {
         c.readingsLength = 0;
         c.readings.clear();
         c.writeCalibration = false;
       }},
      // Check value 1 made anew over a changed byte: no start pair makes check value 2 fit.
      {"settings changed under check value 1", 300, [](Brenic3Content& c) { c.alteredBlock = 0; }},
      {"readings changed under check value 1", 305, [](Brenic3Content& c) { c.alteredBlock = 7; }},
      // The pair of a file is the one of its first block.
      {"readings under another start pair", 303, [](Brenic3Content& c) { c.otherPairBlock = 3; }},
      {"counters under another start pair", 304, [](Brenic3Content& c) { c.otherPairBlock = 1; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Brenic3Content c = Brenic3Sample(kVersions3[k.version - 300], 4);
    k.change(c);
    int32_t error = 0;
    std::string context;
    EXPECT_EQ(Load(WriteBrenic3File(c), &error, &context), nullptr);
    EXPECT_EQ(error, VMAPI_ERR_FILE_CORRUPT);
    EXPECT_NE(context.find("fixture.dat"), std::string::npos) << context;
  }
}

TEST_F(BrenicFile, CountedTextsOfVersionThreeAreCutToTheirFields) {
  Brenic3Content c = Brenic3Sample(kVersions3[3], 3);
  c.serial = "0042/017XYZ";
  c.serialLength = 200;
  DEVICE_HANDLE* h = Load(WriteBrenic3File(c));
  ASSERT_NE(h, nullptr);
  View view;
  ReadView(h, 4, view);
  // Eleven characters at most; the logger keeps the last eight.
  EXPECT_STREQ(view.general.serial, "2/01-XYZ");
}


TEST_F(BrenicFile, ChannelTextsOfVersionThreeAreCutToTheirFields) {
  Brenic3Content c = Brenic3Sample(kVersions3[3], 3);
  // Length bytes beyond their fields: the writer stores the lengths of these texts and as
  // many characters as the fields hold (24 and 6).
  c.channels[0].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  c.channels[0].unitText = "degC1234";
  DEVICE_HANDLE* h = Load(WriteBrenic3File(c));
  ASSERT_NE(h, nullptr);
  View view;
  ReadView(h, 4, view);
  EXPECT_STREQ(view.channels[0].textA, "ABCDEFGHIJKLMNOPQRSTUVWX");
  // Of the six characters the field holds the logger keeps five.
  EXPECT_STREQ(view.channels[0].textC, "degC1");
}

// Layout C keeps counters (with their settings in the counter block from 3.04 on) and
// composite inputs; a file without humidity channels has no calibration blocks.
TEST_F(BrenicFile, CountersAndCompositeInputsOfLayoutC) {
  for (const int version : {303, 304, 305}) {
    SCOPED_TRACE(version);
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(WriteBrenic3File(Brenic3CounterSample(kVersions3[version - 300])), &error);
    ASSERT_NE(h, nullptr) << std::hex << error;
    View view;
    ReadView(h, 3, view);
    EXPECT_EQ(view.readings.channelMask, 7u);
    EXPECT_EQ(view.readings.readingCount, 4u);
    EXPECT_EQ(view.channels[1].kindSelected, kChannelCounter);
    EXPECT_STREQ(view.channels[1].textA, "Pulses");
    EXPECT_STREQ(view.channels[1].textC, "l");
    EXPECT_EQ(view.channels[2].kindsSupported, kChannelComposite);
    EXPECT_EQ(view.channels[2].kindSelected, kChannelLinear);
    EXPECT_STREQ(view.channels[2].textA, "Flow");
    EXPECT_STREQ(view.channels[2].textC, "l/m");
  }
}

}  // namespace
