// A writer of "Logger Data File" fixtures for the tests, made from the format's layout
// tables alone: it lays every field out byte by byte and sums the checksum itself, so a
// misreading in the library's reader cannot hide behind shared code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace olderfiles {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void Put16(Bytes& b, uint32_t v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline void PutFloat(Bytes& b, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  Put32(b, bits);
}
inline void PutZeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }
// A fixed text field of n bytes, zero-padded; a longer text fills it whole.
inline void PutField(Bytes& b, const std::string& text, size_t n) {
  for (size_t i = 0; i < n; ++i) Put8(b, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Seconds since 1970 that a logger of these files stores for a UTC moment: eight hours on.
inline uint32_t StoredSeconds(int64_t utcSeconds) {
  return static_cast<uint32_t>(utcSeconds + 8 * 3600);
}

struct LdfChannel {
  uint8_t kind = 1;  // 1 temperature, 2 humidity, 3 composite, 5 counter
  uint8_t subKind = 0;
  uint16_t enabled = 1;
  uint16_t mode = 1;
  std::string name = "Air";
  std::string unitText;
  uint8_t codeScale = 0;
  uint8_t codeOption = 0;
  double range[3] = {0, 0, 0};  // floats from version 3, else whole i16
  int16_t q1 = 0;
  int16_t q2 = 0;
  int8_t decimals = 1;
  uint8_t shift = 0;
  uint8_t bits = 8;
  uint16_t rawA = 0;
  uint16_t rawB = 0;
  uint8_t counter[10] = {};  // written for counter channels (unit mask 4)
};

struct LdfSeries {
  uint8_t points = 0;
  int16_t reference = 0;  // tenths
  int16_t values[13] = {};
  uint8_t codes[13] = {};
};

struct LdfCalibration {
  uint8_t count = 0;
  uint32_t time = 0;  // seconds since 1970, as they are
  LdfSeries series[10];
};

struct LdfContent {
  uint8_t version = 2;
  uint8_t checkType = 1;
  uint8_t checkFirmware = 20;  // major x 10 + minor
  uint8_t type = 1;
  std::string serial = "01234567";
  uint16_t major = 2;
  uint16_t minor = 0;
  uint16_t subCode = 0;
  uint16_t hardwareMajor = 0;
  uint16_t hardwareMinor = 0;
  uint32_t timeA = 0;
  uint32_t timeB = 0;
  uint32_t timeC = 0;
  uint32_t v1 = 0;
  uint16_t status = 0;
  int channelCountOverride = -1;  // the stored N when not the number of channels
  uint16_t v2 = 1;
  std::vector<LdfChannel> channels;
  uint8_t memoryFlag = 0;
  uint32_t memoryBits = 0;
  uint32_t readingCount = 0;
  uint16_t f[4] = {0, 0, 0, 0};
  uint8_t intervalUnit = 2;
  uint8_t intervalCount = 1;
  uint16_t battery = 300;
  LdfCalibration calibration[2];
  uint16_t v5 = 0;
  uint8_t v3 = 8;
  uint32_t areaA = 0;
  uint32_t areaB = 0;
  std::string custom1;
  std::string custom2;
  // Types 1 and 3.
  std::string description = "Trip";
  std::string identifier;
  uint16_t trip = 0;
  uint8_t identifierByte = 0;
  uint16_t option = 0;
  uint16_t yearOffset = 0;
  // Type 2.
  std::string texts[10];
  uint16_t words[3] = {0, 0, 0};
  Bytes readings;
  uint32_t checksumError = 0;  // added to the stored checksum
};

inline Bytes WriteLoggerFile(const LdfContent& c) {
  Bytes b;
  PutField(b, "Logger Data File", 16);
  Put8(b, 0);
  Put8(b, c.version);
  Put16(b, 0);
  Put8(b, c.checkType);
  Put8(b, c.checkFirmware);
  const size_t sumFrom = b.size();  // 22
  Put8(b, c.type);
  PutField(b, c.serial, 10);
  Put16(b, c.major);
  Put16(b, c.minor);
  if (c.version >= 3) Put16(b, c.subCode);
  Put16(b, c.hardwareMajor);
  Put16(b, c.hardwareMinor);
  Put32(b, c.timeA);
  PutZeros(b, 4);
  Put32(b, c.timeB);
  Put32(b, c.timeC);
  PutZeros(b, 8);
  Put32(b, c.v1);
  PutZeros(b, 4);
  Put16(b, c.status);
  Put16(b, c.channelCountOverride >= 0 ? static_cast<uint32_t>(c.channelCountOverride)
                                       : static_cast<uint32_t>(c.channels.size()));
  Put16(b, c.v2);
  PutZeros(b, 40);
  for (const LdfChannel& ch : c.channels) {
    if (c.version >= 1) Put8(b, 0);
    Put8(b, ch.kind);
    Put8(b, ch.subKind);
    Put16(b, ch.enabled);
    PutZeros(b, 2);
    Put16(b, ch.mode);
    PutField(b, ch.name, 25);
    PutZeros(b, 28);
    PutField(b, ch.unitText, 6);
    Put8(b, ch.codeScale);
    Put8(b, ch.codeOption);
    for (double r : ch.range) {
      if (c.version >= 3) {
        PutFloat(b, static_cast<float>(r));
      } else {
        Put16(b, static_cast<uint16_t>(static_cast<int16_t>(r)));
      }
    }
    Put16(b, static_cast<uint16_t>(ch.q1));
    Put16(b, static_cast<uint16_t>(ch.q2));
    Put8(b, static_cast<uint8_t>(ch.decimals));
    Put8(b, ch.shift);
    Put8(b, ch.bits);
    Put16(b, ch.rawA);
    Put16(b, ch.rawB);
    PutZeros(b, 4);
    if (ch.kind == 5) b.insert(b.end(), ch.counter, ch.counter + 10);
  }
  if (c.version == 0 && c.channels.size() < 10) PutZeros(b, (10 - c.channels.size()) * 91);
  Put8(b, c.memoryFlag);
  Put32(b, c.memoryBits);
  Put32(b, c.readingCount);
  for (uint16_t flag : c.f) Put16(b, flag);
  Put8(b, c.intervalUnit);
  Put8(b, c.intervalCount);
  PutZeros(b, 13);
  Put16(b, c.battery);
  for (const LdfCalibration& cal : c.calibration) {
    Put8(b, cal.count);
    Put32(b, cal.time);
    for (const LdfSeries& s : cal.series) {
      Put8(b, s.points);
      Put16(b, static_cast<uint16_t>(s.reference));
      for (int k = 0; k < 13; ++k) {
        Put16(b, static_cast<uint16_t>(s.values[k]));
        Put8(b, s.codes[k]);
      }
    }
  }
  Put16(b, c.v5);
  Put8(b, c.v3);
  PutZeros(b, 16);
  Put32(b, c.areaA);
  Put32(b, c.areaB);
  PutZeros(b, 6);
  if (c.version >= 3) {
    for (const std::string* text : {&c.custom1, &c.custom2}) {
      Put16(b, static_cast<uint32_t>(text->size() + 1));
      PutField(b, *text, text->size() + 1);
    }
  }
  if (c.type != 2) {
    PutField(b, c.description, 25);
    PutField(b, c.identifier, 5);
    Put16(b, c.trip);
    Put8(b, c.identifierByte);
    Put16(b, c.option);
    Put16(b, c.yearOffset);
  } else {
    for (const std::string& text : c.texts) PutField(b, text, 25);
    PutField(b, c.description, 25);
    if (c.version >= 2) {
      for (uint16_t w : c.words) Put16(b, w);
    }
  }
  b.insert(b.end(), c.readings.begin(), c.readings.end());
  uint32_t sum = 0;
  for (size_t i = sumFrom; i < b.size(); ++i) sum += b[i];
  Put32(b, sum + c.checksumError);
  return b;
}

}  // namespace olderfiles
