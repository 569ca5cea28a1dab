// A writer of Fennick data files for the tests, written from the format's layout tables:
// the fixed head, one 89-byte block per channel, the tail with its counted texts, the
// readings and the running 32-bit sum of every byte from offset 25 on. Fixtures of known
// values, and damaged ones, come from here; no file of the original system is used.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fennick {

using Bytes = std::vector<uint8_t>;

struct Channel {
  uint8_t kind = 1;          // temperature
  uint8_t subKind = 3;
  uint16_t enabled = 1;
  uint16_t mode = 1;
  std::string name = "Probe";
  std::string unit = "\xB0" "C";  // code page 1252
  uint8_t sensorCode = 9;    // the first channel parameter
  uint8_t inputMode = 0;     // the second
  float high = 68.0f;        // range value 1, degrees Fahrenheit
  float low = 32.0f;         // range value 2
  float span = 9.0f;         // a difference (the logger holds up to 25.5)
  int8_t decimals = 1;
  uint8_t bits = 8;
  uint16_t rawA = 200;
  uint16_t rawB = 20;
};

struct Spec {
  uint8_t firmwareByte = 11;  // major x 10 + minor
  std::string serial = "CC250300";
  uint16_t major = 1;
  uint16_t minor = 1;
  uint16_t subCode = 0;
  uint16_t hardwarePlusOne = 2;  // hardware version 1
  uint16_t hardwareMinor = 0;
  uint32_t timeA = 0;  // seconds since 1970 (the reader takes 8 hours off)
  uint32_t timeB = 0;
  uint32_t timeC = 0;
  uint32_t v1 = 0;
  uint16_t status = 0;
  int32_t channelCount = -1;  // -1: the number of channels below
  uint16_t v2 = 1;
  std::vector<Channel> channels = {Channel{}};
  uint8_t memoryFlag = 0;
  uint32_t memoryBits = 2000 * 8;
  uint16_t flags[4] = {0, 0, 0, 1};
  uint8_t intervalUnit = 3;  // minutes
  uint8_t intervalCount = 10;
  uint16_t battery = 310;
  uint8_t v3 = 8;
  uint32_t areaAddress = 48;
  uint32_t areaStart = 0;
  std::string text1 = "Dispatch 7";
  int32_t text1Length = -1;  // -1: the text's length + 1
  std::string text2 = "Store 12";
  int32_t text2Length = -1;
  std::string description = "Chill line 3";
  std::string identifier = "K7";
  uint16_t v4 = 17;  // the trip number
  uint8_t identifierByte = 0x85;
  uint16_t options = 0;
  uint16_t yearOffset = 20;  // the clock counts from 2010
  std::vector<uint8_t> readings;
  bool spoilSum = false;
};

inline void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
inline void Text(Bytes& b, const std::string& text, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
inline void Float(Bytes& b, float f) {
  uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  U32(b, v);
}

// The file's bytes.
inline Bytes Write(const Spec& s) {
  Bytes b;
  Text(b, "Fennick Data File", 21);
  b.insert(b.end(), {0, 0, 0});
  b.push_back(s.firmwareByte);
  Text(b, s.serial, 16);
  U16(b, s.major);
  U16(b, s.minor);
  U16(b, s.subCode);
  U16(b, s.hardwarePlusOne);
  U16(b, s.hardwareMinor);
  U32(b, s.timeA);
  U32(b, s.timeB);
  U32(b, s.timeC);
  U32(b, 0);
  U32(b, 0);
  U32(b, s.v1);
  U32(b, 0);
  U16(b, s.status);
  U16(b, s.channelCount >= 0 ? static_cast<uint32_t>(s.channelCount)
                             : static_cast<uint32_t>(s.channels.size()));
  U16(b, s.v2);
  for (int i = 0; i < 4; ++i) U16(b, 0);
  for (const Channel& c : s.channels) {
    b.push_back(0);
    b.push_back(c.kind);
    b.push_back(c.subKind);
    U16(b, c.enabled);
    U16(b, 0);
    U16(b, c.mode);
    Text(b, c.name, 25);
    Text(b, "", 21);
    Text(b, "", 7);
    Text(b, c.unit, 6);
    b.push_back(c.sensorCode);
    b.push_back(c.inputMode);
    Float(b, c.high);
    Float(b, c.low);
    Float(b, c.span);
    b.push_back(static_cast<uint8_t>(c.decimals));
    b.push_back(0);
    b.push_back(c.bits);
    U16(b, c.rawA);
    U16(b, c.rawB);
  }
  b.push_back(s.memoryFlag);
  U32(b, s.memoryBits);
  U32(b, static_cast<uint32_t>(s.readings.size()));
  for (uint16_t f : s.flags) U16(b, f);
  b.push_back(s.intervalUnit);
  b.push_back(s.intervalCount);
  U16(b, s.battery);
  U16(b, 0);
  b.push_back(s.v3);
  U32(b, 0);
  U16(b, s.areaAddress & 0xFFFF);
  U16(b, s.areaAddress >> 16);
  U16(b, s.areaStart & 0xFFFF);
  U16(b, s.areaStart >> 16);
  Text(b, "", 6);
  for (const auto& [text, given] : {std::pair{s.text1, s.text1Length}, std::pair{s.text2, s.text2Length}}) {
    const size_t n = given >= 0 ? static_cast<size_t>(given) : text.size() + 1;
    U16(b, static_cast<uint32_t>(n));
    Text(b, text, n);
  }
  Text(b, s.description, 25);
  Text(b, s.identifier, 5);
  U16(b, s.v4);
  b.push_back(s.identifierByte);
  U16(b, s.options);
  U16(b, s.yearOffset);
  b.insert(b.end(), s.readings.begin(), s.readings.end());
  uint32_t sum = 0;
  for (size_t i = 25; i < b.size(); ++i) sum += b[i];
  U32(b, s.spoilSum ? sum + 1 : sum);
  return b;
}

}  // namespace fennick
