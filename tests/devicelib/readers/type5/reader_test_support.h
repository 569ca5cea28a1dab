// What the tests of the readers of types 5, 9 and 11 share: quick comm profiles, a handle
// on a simulated reader, and the loggers whose records the readers hold, set up from the
// loggers' own memory maps (the test's writing, not the library's).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "devicelib/readers/type5/type5.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/readers/read_once.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/a5_logger.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/reader_records.h"
#include "tests/devices/type13_logger.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace readertest {

using simdev::ReaderLayout;
using simdev::ReaderLayoutOf;
using simdev::ReaderSettings;
using simdev::SimulatedReader;

// Quick timing on the profile of a product type, with a few retries.
inline COMM_PROFILE QuickProfile(uint32_t productType, uint16_t retries = 2) {
  return testsupport::QuickProfile(productType, retries, 300, 100);
}

// Quick profiles for every type the identify loop tries.
inline bool UseQuickProfiles(uint16_t retries = 2) {
  for (uint32_t type : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 10u, 11u, 12u, 15u}) {
    if (SetStoredProfile(QuickProfile(type, retries), type, COMM_KIND_SERIAL) != 1) return false;
  }
  return true;
}

// A new handle on a COM port with an identify order (empty: the default order).
inline DEVICE_HANDLE* OpenHandle(unsigned com, std::vector<uint32_t> order) {
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  if (h == nullptr) return nullptr;
  if (Velmora_InitSerialConnection(h, com, nullptr, 0) != 1 ||
      Velmora_SetIdentifyOrder(h, order.data(), static_cast<uint32_t>(order.size())) != 1) {
    Velmora_CloseDevice(h);
    return nullptr;
  }
  return h;
}

inline int32_t Error(DEVICE_HANDLE* h) { return Velmora_GetLastError(h); }

// The reader's records of one information read.
struct ReaderRecords {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  DISPLAY_INFO display{};
  type5::ExtendedInfo extended{};
};
inline void ReadReaderRecords(DEVICE_HANDLE* h, ReaderRecords& r) {
  r.general.size = GENERAL_INFO_SIZE;
  r.logging.size = LOGGING_INFO_SIZE;
  r.display.size = DISPLAY_INFO_SIZE;
  r.extended.size = type5::kExtendedInfoBytes;
  ASSERT_EQ(Velmora_GetInfo(h, &r.general, &r.logging, nullptr, 0, nullptr, &r.display,
                            reinterpret_cast<EXTENDED_INFO*>(&r.extended), 0),
            1)
      << std::hex << Error(h);
}

// The general records of one logger read a moment apart: equal but for the clock the
// logger tells, which has run on meanwhile.
inline void ExpectSameGeneral(const GENERAL_INFO& a, const GENERAL_INFO& b) {
  GENERAL_INFO general = a;
  EXPECT_NEAR(static_cast<double>(a5test::SecondsOf(general.clock)),
              static_cast<double>(a5test::SecondsOf(b.clock)), 10.0);
  general.clock = b.clock;
  EXPECT_EQ(testsupport::HexOf(general), testsupport::HexOf(b));
}

// A copy of a packed field, which gtest may not bind a reference to.
template <typename T>
T V(T value) {
  return value;
}

// ---- the loggers the readers hold ----

// A type-1 logger of firmware 1.1 (overwrites when full): one channel, a 48-byte header,
// readings 48 to 2,047. Codes logged from the start time at 15-minute intervals.
inline std::vector<uint8_t> Type1SmallMemory(const simdev::A5Logger& sim, size_t readings,
                                             uint8_t first = 40) {
  a5test::Type1SmallHeader h;
  h.status = 0x81;
  h.interval = 15;
  h.endMinutes = a5test::Minutes(2020, 2024, 5, 6, 7, 30);
  h.startMinutes = a5test::Minutes(2020, 2024, 4, 1, 8, 0);
  h.limit = 2000;
  std::vector<uint8_t> m = a5test::Type1SmallMemory(h);
  std::vector<std::vector<uint8_t>> sets;
  for (size_t i = 0; i < readings; ++i) sets.push_back({static_cast<uint8_t>(first + i % 150)});
  sim.LogReadings(m, sets);
  return m;
}
inline simdev::HeaderLoggerShape Type1SmallShape() { return {.limit = 2000}; }

// A two-channel type-1 logger of firmware 2.2 (overwrites when full, keeps a configuration
// segment) with 8 KB of memory: a 96-byte header, 7,936 bytes of readings, the segment at
// the top.
inline constexpr size_t kWideMemory = 8192;
inline constexpr size_t kWideCapacity = 0x1F00;
inline std::vector<uint8_t> Type1WideMemory(const simdev::A5Logger& sim, size_t sets) {
  std::vector<uint8_t> m(kWideMemory, 0);
  std::memcpy(m.data(), "\x07\x21\x04\x56", 4);
  m[4] = 5;      // minutes
  m[12] = 0x83;  // logging, both channels
  m[16] = 0x99;  // thermistor D on both
  m[20] = 30;
  a5test::PutBE(m, 9, 3, a5test::Minutes(2020, 2024, 7, 1, 6, 0));
  a5test::PutBE(m, 5, 2, kWideCapacity);
  a5test::PutBE(m, 61, 2, kWideCapacity);
  m[64] = 0xFF;
  simdev::A5Logger::PutSegment(m, kWideMemory - 32, {0, 0, 0, 0x25, 0, 0, 0, 0, 0, 0, 0, 50, 150, 0, 0});
  std::vector<std::vector<uint8_t>> codes(sets);
  for (size_t i = 0; i < sets; ++i) {
    codes[i] = {static_cast<uint8_t>(30 + i % 100), static_cast<uint8_t>(200 - i % 90)};
  }
  sim.LogReadings(m, codes);
  return m;
}
inline simdev::HeaderLoggerShape Type1WideShape() {
  return {.headerBytes = 96, .areaStart = 96, .areaEnd = 96 + kWideCapacity, .setBytes = 2,
          .limit = kWideCapacity, .segmentBase = kWideMemory - 32};
}

// The codes a stored logger of type 13 or 14 logged: `readings` codes from `first`.
inline std::vector<uint8_t> Type13Codes(size_t readings, uint8_t first) {
  std::vector<uint8_t> codes(readings);
  for (size_t i = 0; i < readings; ++i) codes[i] = static_cast<uint8_t>(first + (i * 7) % 150);
  return codes;
}

// The class-9 record a type-11 reader keeps of a logger of type 13 (variant 0) or 14
// (variant 1) that logged `codes` every 15 minutes from 2024-02-01 08:00, its clock two
// minutes on from its last reading; `serial` is the last byte of its serial number. 200
// codes make a record of 282 bytes.
inline std::vector<uint8_t> Type13Record(uint8_t variant, const std::vector<uint8_t>& codes, uint8_t serial = 0x05) {
  simdev::Type13Config c;
  c.variant = variant;
  c.serial[3] = serial;
  c.intervalMinutes = 15;
  c.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  simdev::Type13Logger sim(0);
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(c);
  simdev::Type13Logger::LogReadings(memory, codes);
  sim.SetMemory(memory);
  sim.SetClock(int64_t{c.startMinutes} * 60 + static_cast<int64_t>(codes.size()) * 900 + 120);
  return simdev::Type13LoggerRecord(sim);
}

// A type-3 logger with the long header (firmware 5.2): readings 52 to 2,047.
inline std::vector<uint8_t> Type3Memory(const simdev::A5Logger& sim, size_t readings) {
  a5test::Type3Header h;
  h.status = 0x80 | 0x10;  // logging, overwrites when full
  h.latestMinutes = a5test::Minutes(2020, 2024, 6, 2, 10, 0);
  h.startMinutes = a5test::Minutes(2020, 2024, 5, 20, 9, 0);
  std::vector<uint8_t> m = a5test::Type3Memory(h);
  std::vector<std::vector<uint8_t>> sets;
  for (size_t i = 0; i < readings; ++i) sets.push_back({static_cast<uint8_t>(60 + i % 90)});
  sim.LogReadings(m, sets);
  return m;
}
inline simdev::HeaderLoggerShape Type3Shape() {
  return {.headerBytes = 52, .areaStart = 52, .usedAddress = 23, .statusAddress = 28};
}

// Where reads of the data area asked for a byte more or less than once.
using readonce::NotReadOnce;

}  // namespace readertest
