// The fixtures of the older data-file tests, made by the tests' own writers: for every
// format a logger of a few channels with readings whose codes and times are known, in every
// revision its format names. The per-format tests, the tests every format shares and the
// seed corpus of the fuzz target all start from them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/devicelib/files/brenic_file_writer.h"
#include "tests/devicelib/files/logger_file_writer.h"
#include "tests/devicelib/files/older_file_fixture.h"

namespace olderfiles {

// ---- Logger Data File ----

// The first reading of the fixtures: 8 September 2001, 23:00:00 UTC, and one every five
// minutes.
inline const int64_t kFirst = SecondsOf(2001, 9, 8, 23, 0, 0);
inline constexpr uint32_t kInterval = 300;

struct LdfVariant {
  const char* name;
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

inline const LdfVariant kLdfVariants[] = {
    {"type 1", 1, 2, 0, 0, 0, "01234567", "0123-567", 9, 9, 0, 2, 0x3F00 * 8},
    {"type 2", 2, 2, 6, 3, 0, "01234567", "0123-567", 3, 0, 0x10, 2, 30000 * 8},
    {"type 3", 3, 5, 0, 0, 0, "M12AB3456", "M12AB3456", 9, 9, 0, 1, 2000 * 8},
};

// A file of the variant and data version: its channels log temperatures, every fifth
// reading one more code.
inline LdfContent LdfSample(const LdfVariant& v, uint8_t version, uint32_t count) {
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

// ---- brenic 1.00 ----

inline const int64_t kBrenic100Clock = SecondsOf(2001, 9, 8, 23, 0, 0);

// A two-channel logger (firmware 2.0, 16 KB of memory) whose channels log temperatures
// every five minutes; or (humidity) a logger of firmware 3.0 with a humidity channel 1.
inline Brenic100Content Brenic100Sample(uint16_t count, bool humidity = false) {
  Brenic100Content c;
  c.major = humidity ? 3 : 2;
  c.minor = 0;
  c.memoryValue = 16383;
  for (int i = 0; i < 2; ++i) {
    c.channels[i].present = true;
    c.channels[i].parameter = 9;
    c.channels[i].range[0] = 0;
    c.channels[i].range[1] = 30;
    c.channels[i].range[2] = 1;
  }
  c.channels[1].humidity = humidity;
  c.clock = {2001, 9, 8, 23, 0, 0};
  c.intervalUnit = 1;
  c.intervalCount = 5;
  c.description = "Cold room";
  c.trip = "0042";
  c.readingsPerChannel = count;
  // The reading memory as the logger held it: a sample from its end, channel 1 first.
  for (uint16_t i = 0; i < count; ++i) {
    c.readings.push_back(static_cast<uint8_t>(110 + i / 3));
    c.readings.push_back(static_cast<uint8_t>(90 + i / 3));
  }
  if (humidity) {
    c.calibrationTime = {2001, 3, 4, 5, 6, 7};
    BrenicSeries s;
    s.points = 3;
    s.reference = 250;
    s.values[0] = 0;
    s.values[1] = 500;
    s.values[2] = 1000;
    s.codes[0] = 200;
    s.codes[1] = 120;
    s.codes[2] = 40;
    c.series = {s};
  }
  return c;
}

// ---- brenic 2.48 to 3.05 ----

// The readings of the brenic fixtures end with the last one at this time.
inline const int64_t kLast = SecondsOf(2003, 5, 6, 9, 8, 0);

// The codes of the fixtures' channels: temperatures rise by one code every third reading,
// humidity codes fall.
inline uint32_t TemperatureCode(uint32_t i) { return 100 + i / 3; }
inline uint32_t HumidityCode(uint32_t i) { return 180 - i / 2; }

// Codes of the given widths packed most significant bit first, as the loggers of firmware
// 3 store their samples.
inline Bytes PackBits(const std::vector<std::pair<uint32_t, uint32_t>>& codes) {
  size_t total = 0;
  for (const auto& c : codes) total += c.second;
  Bytes out((total + 7) / 8, 0);
  size_t at = 0;
  for (const auto& [code, bits] : codes) {
    for (int b = static_cast<int>(bits) - 1; b >= 0; --b, ++at) {
      if ((code >> b) & 1) out[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
    }
  }
  return out;
}

struct Version2 {
  const char* version;
  bool older248;
  bool storedCalibration;  // the file's own calibration, else the one built in
};
inline const Version2 kVersions2[] = {
    {"2.48", true, false}, {"2.48", false, true}, {"2.49", false, false},
    {"2.50", false, false}, {"2.51", false, true}, {"2.52", false, true},
};

// A logger of firmware 2.04 with a humidity sensor: its temperature channel in slot 0 and
// its humidity channel in slot 2 (slot 1 empty), one byte per reading and channel.
inline Brenic2Content Brenic2Sample(const Version2& v, uint16_t count) {
  Brenic2Content c;
  c.version = v.version;
  c.older248 = v.older248;
  // A humidity sensor and its temperature: kind codes 4 and 5.
  c.channels[0] = {true, true, false, 4, 0, {0, 30, 1}};
  c.channels[2] = {true, true, true, 5, 0, {10, 90, 1}};
  c.last = {2003, 5, 6, 9, 8, 0};
  c.start = {2003, 5, 6, 7, 0, 0};
  c.setBytes = 2;
  c.intervalCount = 15;
  c.intervalUnit = 'm';
  c.texts[0] = "Cold room";
  c.texts[1] = "Text two";
  c.texts[4] = "Text five";
  c.readingCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    c.readings.push_back(static_cast<uint8_t>(TemperatureCode(i)));
    c.readings.push_back(static_cast<uint8_t>(HumidityCode(i)));
  }
  c.calibration = v.storedCalibration;
  c.seriesCount = 2;
  c.calibrationHeader[0] = 2002;
  c.calibrationHeader[1] = 11;
  c.calibrationHeader[2] = 12;
  // Points in whole percents (they are taken as tenths times ten) and a reference of
  // 2990, kept as 25.0 degrees.
  c.series[0].points = 3;
  c.series[0].reference = 2990;
  const uint16_t values[3] = {0, 50, 100};
  const uint8_t codes[3] = {220, 150, 60};
  for (int p = 0; p < 3; ++p) {
    c.series[0].values[p] = values[p];
    c.series[0].codes[p] = codes[p];
  }
  c.series[1] = c.series[0];
  c.series[1].reference = 50;
  c.series[1].codes[1] = 140;
  c.extra = std::string(v.version) == "2.52";
  return c;
}

struct Version3 {
  int version;
  std::string firmware;
  std::string hardware;
  uint32_t bits;  // of a reading code
};
inline const Version3 kVersions3[] = {
    {300, "2.6", "3.00", 8},  {301, "3.2", "3.01", 10}, {302, "3.2", "3.01", 10},
    {303, "3.2", "3.01", 10}, {304, "3.2", "3.01", 10}, {305, "3.2", "3.01", 10},
};

// Temperature in slot 0, humidity in slot 1 (two blocks from 3.02 on: a second pair in
// slots 2 and 3), every channel enabled.
inline Brenic3Content Brenic3Sample(const Version3& v, uint32_t count) {
  Brenic3Content c;
  c.version = v.version;
  c.firmware = v.firmware;
  c.hardware = v.hardware;
  c.serial = "0042/017";
  c.description = "Cold room";
  c.texts[0] = "Label";
  c.intervalCount = 15;
  c.intervalUnit = 1;
  c.readingCount = count;
  c.lastDay = static_cast<uint32_t>(DaysFrom1600(2003, 5, 6));
  c.lastSeconds = 9 * 3600 + 8 * 60;
  c.startDay = c.lastDay;
  c.startSeconds = 6 * 3600;
  const bool pairs = v.version >= 302;
  const uint32_t channels = pairs ? 4 : 2;
  for (uint32_t i = 0; i < channels; ++i) {
    Brenic3Channel ch;
    ch.present = true;
    ch.humidity = i % 2 == 1;
    // A humidity sensor's pair: its temperature (kind code 18) and humidity (24 for the
    // first sensor, 25 for the second).
    ch.kindCode = ch.humidity ? 2 : 1;
    ch.subKind = ch.humidity ? (i < 2 ? 0x18 : 0x19) : 0x12;
    ch.name = ch.humidity ? "Humidity" : "Air";
    ch.unitText = ch.humidity ? "%RH" : "";
    ch.resolution = 1;  // code scale 3
    ch.range[0] = 0;
    ch.range[1] = 300;
    ch.range[2] = 10;
    // Humidity codes have eight bits at most.
    ch.bits = static_cast<uint8_t>(ch.humidity ? 8 : v.bits);
    ch.rawA = static_cast<uint16_t>((1u << ch.bits) - 1);
    c.channels.push_back(ch);
  }
  c.resolution = static_cast<uint8_t>(v.bits);
  std::vector<std::pair<uint32_t, uint32_t>> codes;
  size_t bits = 0;
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const bool humidity = ch % 2 == 1;
      codes.emplace_back(humidity ? HumidityCode(i) - 10 * ch : TemperatureCode(i) + 40 * ch,
                         humidity ? 8 : v.bits);
      bits += codes.back().second;
    }
  }
  c.readings = PackBits(codes);
  c.readingsLength = v.version >= 303 ? static_cast<uint32_t>(bits)
                                      : static_cast<uint32_t>(c.readings.size());
  c.writeCalibration = true;
  for (int b = 0; b < 2; ++b) {
    Brenic3Calibration& cal = c.calibration[b];
    cal.count = 1;
    cal.minutes = static_cast<uint32_t>(SecondsOf(2002, 11, 12) / 60);
    cal.series[0].points = 3;
    cal.series[0].reference = static_cast<int16_t>(b == 0 ? 250 : 150);
    const uint16_t values[3] = {0, 500, 1000};
    const uint8_t codes3[3] = {230, 150, 50};
    for (int p = 0; p < 3; ++p) {
      cal.series[0].values[p] = values[p];
      cal.series[0].codes[p] = codes3[p];
    }
  }
  return c;
}

// A logger of layout C without humidity: a temperature, a counter (its settings in the
// counter block from 3.04 on) and a composite input on its linear input; four readings.
inline Brenic3Content Brenic3CounterSample(const Version3& v) {
  Brenic3Content c = Brenic3Sample(v, 4);
  Brenic3Channel counter;
  counter.present = true;
  counter.kindCode = 15;
  counter.subKind = 61;
  counter.name = "Pulses";
  counter.unitText = "l";
  counter.bits = 10;
  counter.rawA = 1023;
  Brenic3Channel composite = counter;
  composite.kindCode = 3;
  composite.subKind = 0x13;
  composite.option = 1;
  composite.q2 = 500;
  composite.name = "Flow";
  composite.unitText = "l/m";
  c.channels = {c.channels[0], counter, composite};
  c.writeCalibration = false;
  c.counterRecords[0] = 2;
  c.counterRecords[1] = 10;
  c.words[0] = 7;
  c.readingsLength = 4 * 30;
  c.readings.assign(15, 0x55);
  return c;
}

// ---- every sample, by name ----

struct NamedSample {
  std::string name;
  Bytes bytes;
  uint32_t channels;  // the channels a loaded device holds (0: the file is damaged)
};

// Every revision the formats name, with and without humidity calibration, and damaged
// ones: the fuzz target's seeds. The names say what each is.
inline std::vector<NamedSample> AllSamples() {
  std::vector<NamedSample> out;
  for (const LdfVariant& v : kLdfVariants) {
    for (uint8_t version = 0; version <= 3; ++version) {
      out.push_back({"ldf_" + std::string(v.name).substr(5) + "_v" + std::to_string(version) + ".dat",
                     WriteLoggerFile(LdfSample(v, version, 6)), v.channels});
    }
  }
  {
    LdfContent c = LdfSample(kLdfVariants[1], 2, 6);
    c.channels[0].subKind = 0x12;
    c.channels[1].kind = 2;
    c.channels[1].subKind = 0x18;
    c.calibration[0].count = 1;
    c.calibration[0].series[0] = {3, 250, {0, 500, 1000}, {230, 150, 50}};
    out.push_back({"ldf_2_humidity.dat", WriteLoggerFile(c), 2});
    c.calibration[0].series[0].points = 14;
    out.push_back({"ldf_2_damaged_points.dat", WriteLoggerFile(c), 0});
  }
  {
    LdfContent c = LdfSample(kLdfVariants[0], 3, 6);
    c.checksumError = 3;
    out.push_back({"ldf_1_damaged_sum.dat", WriteLoggerFile(c), 0});
    c = LdfSample(kLdfVariants[0], 1, 6);
    c.channelCountOverride = 11;
    out.push_back({"ldf_1_damaged_count.dat", WriteLoggerFile(c), 0});
  }
  out.push_back({"brenic100.dat", WriteBrenic100File(Brenic100Sample(6)), 2});
  out.push_back({"brenic100_humidity.dat", WriteBrenic100File(Brenic100Sample(6, true)), 2});
  {
    Bytes cut = WriteBrenic100File(Brenic100Sample(6, true));
    cut.resize(cut.size() - 30);
    out.push_back({"brenic100_damaged_cut.dat", cut, 0});
  }
  for (const Version2& v : kVersions2) {
    std::string name = "brenic_" + std::string(v.version).erase(1, 1) + (v.older248 ? "_older" : "") +
                       (v.storedCalibration ? "_calibrated" : "") + ".dat";
    out.push_back({name, WriteBrenic2File(Brenic2Sample(v, 6)), 2});
  }
  {
    Brenic2Content c = Brenic2Sample(kVersions2[4], 6);
    c.seriesCount = 11;
    out.push_back({"brenic_251_damaged_series.dat", WriteBrenic2File(c), 0});
  }
  for (const Version3& v : kVersions3) {
    out.push_back({"brenic_" + std::to_string(v.version) + ".dat",
                   WriteBrenic3File(Brenic3Sample(v, 6)), v.version >= 302 ? 4u : 2u});
  }
  out.push_back({"brenic_305_counters.dat", WriteBrenic3File(Brenic3CounterSample(kVersions3[5])), 3});
  {
    Brenic3Content c = Brenic3Sample(kVersions3[5], 6);
    c.corruptBlock = 1;
    out.push_back({"brenic_305_damaged_block.dat", WriteBrenic3File(c), 0});
    c = Brenic3Sample(kVersions3[0], 6);
    c.alteredBlock = 0;
    out.push_back({"brenic_300_damaged_rechecked.dat", WriteBrenic3File(c), 0});
  }
  return out;
}

}  // namespace olderfiles
