// What the end-to-end tests of the 0xA5 loggers (types 1 and 3) and of their 0xB3 sibling
// (type 4) share: quick comm profiles,
// memory images laid out from the loggers' own maps (the test's writing, not the
// library's), frames worked out here, and the logger's clock and sensor formulas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/channels/thermistor_tables.h"
#include "devicelib/context/comm_profile.h"
#include "platform/systemtime.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/a5_logger.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace a5test {

using simdev::A5Logger;
using testsupport::Bytes;

// Quick timing on the profile of a product type, with a few retries.
inline COMM_PROFILE QuickProfile(uint32_t productType, uint16_t retries = 3) {
  COMM_PROFILE p = testsupport::QuickProfile(productType, retries, 800, 400);
  p.Tx2RxDelayCount = 3;
  return p;
}

inline bool UseQuickProfiles(uint16_t retries = 3) {
  return SetStoredProfile(QuickProfile(1, retries), 1, COMM_KIND_SERIAL) == 1 &&
         SetStoredProfile(QuickProfile(3, retries), 3, COMM_KIND_SERIAL) == 1 &&
         SetStoredProfile(QuickProfile(4, retries), 4, COMM_KIND_SERIAL) == 1;
}

inline uint8_t Sum8(const Bytes& b) {
  uint8_t s = 0;
  for (uint8_t x : b) s = static_cast<uint8_t>(s + x);
  return s;
}

// A frame as the logger takes it: lead byte, body, sum.
inline Bytes Frame(Bytes body, uint8_t lead = 0xA5) {
  body.insert(body.begin(), lead);
  body.push_back(Sum8(body));
  return body;
}

// Paged addressing of the 2,048-byte loggers.
inline Bytes WriteFrame(uint32_t address, Bytes data, bool paged = true, uint8_t lead = 0xA5) {
  Bytes body = {0xE7, static_cast<uint8_t>(data.size() + 2),
                static_cast<uint8_t>(paged ? (0xA0 | ((address >> 8) << 1)) : (address >> 8)),
                static_cast<uint8_t>(address)};
  body.insert(body.end(), data.begin(), data.end());
  return Frame(body, lead);
}

inline void PutBE(Bytes& m, size_t at, size_t n, uint32_t v) { A5Logger::PutBE(m, at, n, v); }
inline void PutText(Bytes& m, size_t at, size_t n, const std::string& text) {
  for (size_t i = 0; i < n; ++i) m[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

// Minutes since 1 January of baseYear.
inline uint32_t Minutes(int baseYear, int y, int mo, int d, int h = 0, int mi = 0) {
  return static_cast<uint32_t>(A5Logger::SecondsSince(baseYear, y, mo, d, h, mi) / 60);
}
inline int64_t SecondsOf(const SYSTEMTIME& t, int baseYear = 1990) {
  return A5Logger::SecondsSince(baseYear, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                t.wSecond);
}

// Adds seconds to a time, through the seconds since 1990.
inline void AddSecondsTo(SYSTEMTIME& t, int64_t seconds) {
  int64_t s = SecondsOf(t) + seconds;
  int64_t days = s / 86400;
  s %= 86400;
  int y = 1990;
  auto daysIn = [](int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 366 : 365; };
  while (days >= daysIn(y)) days -= daysIn(y++);
  static const int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int mo = 0;
  while (days >= kMonth[mo] + (mo == 1 && daysIn(y) == 366 ? 1 : 0)) {
    days -= kMonth[mo] + (mo == 1 && daysIn(y) == 366 ? 1 : 0);
    ++mo;
  }
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(mo + 1);
  t.wDay = static_cast<uint16_t>(days + 1);
  t.wHour = static_cast<uint16_t>(s / 3600);
  t.wMinute = static_cast<uint16_t>(s % 3600 / 60);
  t.wSecond = static_cast<uint16_t>(s % 60);
  t.wMilliseconds = 0;
}

// The calibration data of the thermistor table a sensor code selects: code 9 is table D
// on both types (device calibration data, not the library's decoding).
inline double TableDCelsius(uint8_t code) { return kThermistorTables[0][code] / 10.0; }

// A copy of a packed field, which gtest may not bind a reference to.
template <typename T>
T V(T value) {
  return value;
}

// ---- type 1, major 1 and 9 (48-byte header, paged addressing) ----
struct Type1SmallHeader {
  uint8_t serial[4] = {0x05, 0x12, 0x03, 0xAB};  // 0512-3AB
  uint8_t interval = 15;                         // minutes
  uint16_t limit = 2000;
  uint8_t status = 0x81;                         // logging, channel 0
  uint32_t startMinutes = 0;
  uint32_t endMinutes = 0;
  uint8_t sensorCode = 9;                        // table D
  uint8_t yearOffset = 30;                       // counts from 2020
  uint16_t trip = 3;
  uint8_t flags23 = 0;                           // protection flags, tenfold, version
  uint8_t password[2] = {0xFF, 0xFF};
  int16_t upper = 80;                            // degrees Fahrenheit
  int16_t lower = 32;
  uint8_t scale = 1;
  std::string description = "Cold room 1";
};

inline Bytes Type1SmallMemory(const Type1SmallHeader& h, bool major9 = false) {
  Bytes m(2048, 0);
  const size_t o = major9 ? 1 : 0;  // major 9 moves most fields one byte up
  std::memcpy(m.data(), h.serial, 4);
  m[4] = h.interval;
  PutBE(m, 5, 2, h.limit);
  PutBE(m, major9 ? 11 : 9, major9 ? 4 : 3, h.endMinutes);
  m[major9 ? 15 : 12] = h.status;
  PutBE(m, major9 ? 16 : 13, major9 ? 4 : 3, h.startMinutes);
  m[major9 ? 20 : 16] = h.sensorCode;
  m[20 + o] = h.yearOffset;
  PutBE(m, 21 + o, 2, h.trip);
  m[23 + o] = h.flags23;
  m[24 + o] = h.password[0];
  m[25 + o] = h.password[1];
  PutBE(m, 27, 2, static_cast<uint16_t>(h.upper));
  PutBE(m, 29, 2, static_cast<uint16_t>(h.lower));
  m[31] = h.scale;
  PutText(m, 32, 16, h.description);
  return m;
}

// ---- type 1, majors 2 to 4 (96-byte header, the configuration segment at the top) ----
// The newer header (major 2 from minor 4, major 3 from minor 3) keeps its interval, limit,
// count, times, status and sensor codes elsewhere, and its times with a seconds byte.
inline bool Type1NewerHeader(uint8_t major, uint8_t minor) {
  return (major == 2 && minor > 3) || (major == 3 && minor > 2);
}
struct Type1LongHeader {
  uint8_t major = 2;
  uint8_t minor = 2;
  size_t memorySize = 8192;
  uint16_t capacityCode = 0x1F00;                // 7,936 reading bytes
  uint8_t serial[4] = {0x07, 0x21, 0x04, 0x56};  // 0721-456
  uint8_t interval = 5;                          // minutes
  uint16_t limit = 0x1F00;                       // reading bytes
  uint8_t status = 0x83;                         // logging, both channels
  uint8_t sensorCodes = 0x99;                    // a nibble per channel: table D
  uint8_t yearOffset = 30;                       // counts from 2020
  uint16_t trip = 3;
  uint8_t flags23 = 0;
  uint8_t password[2] = {0xFF, 0xFF};
  int16_t upper[2] = {77, 77};                   // degrees Fahrenheit, or scaled by the exponent
  int16_t lower[2] = {36, 36};
  uint8_t step[2] = {1, 1};
  std::string description = "Cold store 4";
  Bytes configuration = Bytes(32, 0xFF);          // bytes 64 to 95; its check byte is byte 63
  Bytes segment;                                 // bytes 3 to 17 of a valid segment; empty: none
};

// Where the header keeps its trip, for A5Logger.
inline simdev::A5TripFields Type1LongTripFields(uint8_t major, uint8_t minor) {
  if (Type1NewerHeader(major, minor)) return {.latest = 11, .start = 16, .trip = 21, .interval = 5, .yearOffset = 20};
  return {.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20};
}

inline Bytes Type1LongMemory(const Type1LongHeader& h) {
  Bytes m(h.memorySize, 0);
  const bool newer = Type1NewerHeader(h.major, h.minor);
  std::memcpy(m.data(), h.serial, 4);
  m[newer ? 5 : 4] = h.interval;
  PutBE(m, newer ? 6 : 5, 2, h.limit);
  m[newer ? 14 : 12] = h.status;
  m[newer ? 19 : 16] = h.sensorCodes;
  m[20] = h.yearOffset;
  PutBE(m, 21, 2, h.trip);
  m[23] = h.flags23;
  m[24] = h.password[0];
  m[25] = h.password[1];
  for (size_t c = 0; c < 2; ++c) {
    PutBE(m, c == 0 ? 27 : 56, 2, static_cast<uint16_t>(h.upper[c]));
    PutBE(m, c == 0 ? 29 : 58, 2, static_cast<uint16_t>(h.lower[c]));
    m[c == 0 ? 31 : 60] = h.step[c];
  }
  PutText(m, 32, 24, h.description);
  PutBE(m, 61, 2, h.capacityCode);
  std::copy(h.configuration.begin(), h.configuration.begin() + std::min<size_t>(32, h.configuration.size()),
            m.begin() + 64);
  m[63] = Sum8(Bytes(m.begin() + 64, m.begin() + 96));
  if (!h.segment.empty()) A5Logger::PutSegment(m, h.memorySize - 32, h.segment);
  return m;
}

// A firmware-2.2 logger with display options: a linear input of 0 to 100.0 (raw 0 to
// 1,000 at exponent 1, its label "mA") on channel 0, its limits 10.0 and 80.0, and a
// thermistor (table D) on channel 1, with a valid segment.
inline Bytes Type1LinearMemory() {
  Type1LongHeader h;
  h.sensorCodes = 0x9F;  // channel 0 a configurable input, channel 1 table D
  h.flags23 = 0x10;      // each channel's sensor kind in its own nibble
  Bytes& c = h.configuration;
  c.assign(32, 0);
  c[0] = 0xF1;           // channel 0 a linear input
  PutBE(c, 3, 2, 1000);  // its range, raw: 0 to 1,000
  c[5] = 0x01;           // exponent 1
  PutText(c, 15, 5, "mA");
  h.upper[0] = 800;
  h.lower[0] = 100;
  h.step[0] = 10;
  h.segment = {0x04, 0, 0, 0x88, 0x3C, 0, 0, 0x88, 0x0C, 0x11, 0x11, 60, 140, 90, 170};
  return Type1LongMemory(h);
}

// A firmware-4.0 logger: a thermistor (table D) on channel 0 and a counter input on
// channel 1 of one pulse a unit, counted per hour, its full scale and upper limit
// fullScale x 10^-exponent, with a valid segment.
inline Bytes Type1CounterMemory(uint16_t fullScale = 10, int8_t exponent = 0) {
  Type1LongHeader h;
  h.major = 4;
  h.minor = 0;
  h.sensorCodes = 0x09;
  Bytes& c = h.configuration;
  c.assign(32, 0);
  c[0] = 0xFF;                    // both nibbles 15: channel 1 a counter input
  PutBE(c, 2, 2, 1);              // prescale multiplier
  PutBE(c, 4, 2, 1);              // pulses a unit
  c[6] = 2;                       // per hour
  PutBE(c, 8, 2, 1);              // scale
  PutBE(c, 10, 2, fullScale);     // full scale
  c[12] = static_cast<uint8_t>(exponent & 0x0F);
  PutText(c, 13, 5, "Pulse");
  h.upper[1] = static_cast<int16_t>(fullScale);
  h.lower[1] = 0;
  h.step[1] = 1;
  h.segment = {0, 0, 0, 0, 0x0C, 0, 0, 0, 0x0C, 0x11, 0x11, 60, 140, 2, 8};
  return Type1LongMemory(h);
}

}  // namespace a5test

namespace a5test {

// ---- type 3: the short header (firmware 5.0) and the long one (5.1, 5.2) ----
struct Type3Header {
  bool longHeader = true;
  uint8_t serial[4] = {0x05, 0x12, 0x11, 0xD7};  // M0512 4567 in the long header
  uint8_t interval = 10;                         // minutes
  uint16_t limit = 1996;
  uint8_t status = 0x80;                         // logging
  uint32_t latestMinutes = 0;
  uint32_t startMinutes = 0;
  uint8_t sensorCode = 9;                        // table D
  uint8_t yearOffset = 30;
  uint16_t trip = 5;
  uint8_t hardware = 1;                          // byte 41 (long) or 23 (short)
  uint8_t password[2] = {0xFF, 0xFF};
  int16_t upper = 500;                           // tenths of a degree Fahrenheit
  int16_t lower = 320;
  uint8_t thresholds[2] = {0, 0};
  std::string description = "Truck 7";
};

inline Bytes Type3Memory(const Type3Header& h) {
  Bytes m(2048, 0);
  if (h.longHeader) {
    // The description reads from byte 15 down.
    for (size_t i = 0; i < 16; ++i) m[15 - i] = i < h.description.size() ? h.description[i] : 0;
    std::memcpy(m.data() + 16, h.serial, 4);
    m[20] = h.interval;
    PutBE(m, 21, 2, h.limit);
    PutBE(m, 25, 3, h.latestMinutes);
    m[28] = h.status;
    PutBE(m, 29, 3, h.startMinutes);
    m[32] = h.sensorCode;
    m[36] = h.thresholds[0];
    m[37] = h.thresholds[1];
    m[38] = h.yearOffset;
    PutBE(m, 39, 2, h.trip);
    m[41] = h.hardware;
    m[42] = h.password[0];
    m[43] = h.password[1];
    PutBE(m, 45, 2, static_cast<uint16_t>(h.upper));
    PutBE(m, 47, 2, static_cast<uint16_t>(h.lower));
    PutBE(m, 49, 2, 10);
    return m;
  }
  std::memcpy(m.data() + (h.hardware != 0 ? 44 : 0), h.serial, 4);
  m[4] = h.interval;
  PutBE(m, 5, 2, h.limit);
  PutBE(m, 9, 3, h.latestMinutes);
  m[12] = h.status;
  PutBE(m, 13, 3, h.startMinutes);
  m[16] = h.sensorCode;
  m[18] = h.thresholds[0];
  m[19] = h.thresholds[1];
  m[20] = h.yearOffset;
  PutBE(m, 21, 2, h.trip);
  m[23] = h.hardware;
  m[24] = h.password[0];
  m[25] = h.password[1];
  PutBE(m, 27, 2, static_cast<uint16_t>(h.upper));
  PutBE(m, 29, 2, static_cast<uint16_t>(h.lower));
  m[31] = 10;
  PutText(m, 32, h.hardware != 0 ? 12 : 16, h.description);
  return m;
}

}  // namespace a5test
