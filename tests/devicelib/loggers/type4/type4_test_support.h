// What the type-4 tests share: the six layouts with where each header field lies (the
// test's own copy of the logger's map), a header of known values written into a memory
// image, a logger opened through the C API, and readers of its records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type1/a5_test_support.h"

namespace type4test {

using namespace a5test;
using simdev::A5Logger;

constexpr uint8_t kLead = 0xB3;
constexpr int kNoField = -1;

// Where a layout keeps each header field (-1: not in that layout). Alarm bits lie in the low
// nibble of `alarms`; the first count (minus 1) in its high nibble, or, where `counts` is
// given, in the low nibble of `counts` with the second count in its high nibble.
struct Map {
  const char* name;
  uint8_t major;
  uint8_t minor;
  size_t header;
  int description;
  bool reversedDescription;
  int serial, interval, limit, stored, latest, status, start, sensor, delay, alarms, counts;
  int threshold1, threshold2, yearOffset, trip, flags, password, upper, lower, third;
  int userText;
  bool reversedUserText;
  int zone, variant, areaSize;
};

inline const Map kMaps[] = {
    {"1.0", 1, 0, 48, 32, false, 0, 4, 5, 7, 9, 12, 13, 16, kNoField, 17, kNoField, 18, 19, 20,
     21, 23, 24, 27, 29, 31, kNoField, false, kNoField, kNoField, kNoField},
    {"1.1", 1, 1, 48, 0, true, 16, 20, 21, 23, 25, 28, 29, 32, kNoField, 33, kNoField, 34, 35,
     36, 37, 39, 40, 43, 45, 47, kNoField, false, kNoField, kNoField, kNoField},
    {"1.2", 1, 2, 58, 0, true, 16, 20, 21, 23, 25, 28, 29, 32, 33, 34, kNoField, 35, 36, 37, 38,
     40, 41, 44, 46, 48, 49, false, 57, kNoField, kNoField},
    {"1.3", 1, 3, 60, 0, true, 16, 20, 21, 23, 25, 28, 29, 32, 33, 34, 35, 36, 37, 38, 39, 41,
     42, 45, 47, 49, 52, false, 50, 51, kNoField},
    {"2.0", 2, 0, 96, 16, true, 32, 36, 37, 39, 41, 44, 45, 48, 49, 52, kNoField, 53, 54, 59, 60,
     65, 66, 68, 70, 72, 88, true, 73, 58, 62},
    {"2.1", 2, 1, 96, 16, true, 32, 36, 37, 39, 41, 44, 45, 48, 49, 50, 51, 52, 53, 59, 60, 65,
     66, 68, 70, 72, 88, true, 73, 58, 62},
};

// The memory size and readings area of a layout (major 2: the area given).
inline size_t AreaOf(const Map& m, size_t major2Area = 2000) {
  return m.major == 2 ? major2Area : 2048 - m.header;
}

struct Header {
  uint8_t serial[4] = {0x0C, 0x0F, 0xA1, 0x2C};  // CC250300
  uint8_t interval = 10;                         // minutes
  uint16_t limit = 1500;
  uint32_t latestMinutes = 0;
  uint8_t status = 0x81;                         // logging, channel built
  uint32_t startMinutes = 0;
  uint8_t sensorCode = 9;                        // table D
  uint8_t delay = 0;
  uint8_t alarmBits = 0x15;                      // flags 0x04 (bit 0), 0x02 (bit 2); count 1 used
  uint8_t count1 = 3;                            // stored as count - 1
  uint8_t count2 = 0;
  uint8_t threshold1 = 0;
  uint8_t threshold2 = 0;
  uint8_t yearOffset = 30;                       // counts from 2020
  uint16_t trip = 7;
  uint8_t flags = 0;                             // hardware version, protections, text bit
  uint8_t password[2] = {0xFF, 0xFF};
  int16_t upper = 770;                           // tenths of a degree Fahrenheit: 25.0 C
  int16_t lower = 320;                           // 0.0 C
  uint8_t third = 18;                            // 1.8 F: 1.0 C
  std::string description = "Cold store 4";
  std::string userText = "Lot 12";
  uint8_t zone = 0;                              // bit 7 recorded, bit 6 daylight, bias
  uint8_t variant = 0;
  uint16_t areaSize = 2000;                      // major 2
};

// The hardware version each firmware asks for.
inline uint8_t HardwareOf(const Map& m) { return m.major == 1 && m.minor != 0 ? 1 : 0; }

inline void PutTextField(Bytes& memory, size_t at, size_t n, const std::string& text, bool reversed) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    memory[reversed ? at + n - 1 - i : at + i] = c;
  }
}

// A memory image of the layout holding the header (the hardware version the firmware asks
// for unless flags gives one).
inline Bytes MemoryOf(const Map& m, const Header& h, size_t memorySize) {
  Bytes b(memorySize, 0);
  auto put = [&](int at, size_t n, uint32_t v) {
    if (at >= 0) PutBE(b, static_cast<size_t>(at), n, v);
  };
  PutTextField(b, static_cast<size_t>(m.description), 16, h.description, m.reversedDescription);
  std::memcpy(b.data() + m.serial, h.serial, 4);
  put(m.interval, 1, h.interval);
  put(m.limit, 2, h.limit);
  put(m.latest, 3, h.latestMinutes);
  put(m.status, 1, h.status);
  put(m.start, 3, h.startMinutes);
  put(m.sensor, 1, h.sensorCode);
  put(m.delay, 1, h.delay);
  if (m.counts >= 0) {
    put(m.alarms, 1, h.alarmBits);
    put(m.counts, 1, static_cast<uint32_t>(h.count2 << 4 | (h.count1 & 0x0F)));
  } else {
    put(m.alarms, 1, static_cast<uint32_t>(h.count1 << 4 | (h.alarmBits & 0x0F)));
  }
  put(m.threshold1, 1, h.threshold1);
  put(m.threshold2, 1, h.threshold2);
  put(m.yearOffset, 1, h.yearOffset);
  put(m.trip, 2, h.trip);
  put(m.flags, 1, (h.flags & 0xF0) | ((h.flags & 0x0F) != 0 ? (h.flags & 0x0F) : HardwareOf(m)));
  b[m.password] = h.password[0];
  b[m.password + 1] = h.password[1];
  put(m.upper, 2, static_cast<uint16_t>(h.upper));
  put(m.lower, 2, static_cast<uint16_t>(h.lower));
  put(m.third, 1, h.third);
  if (m.userText >= 0) {
    PutTextField(b, static_cast<size_t>(m.userText), 8, h.userText, m.reversedUserText);
  }
  put(m.zone, 1, h.zone);
  put(m.variant, 1, h.variant);
  put(m.areaSize, 2, h.areaSize);
  return b;
}

inline simdev::A5Layout LayoutOf(const Map& m, size_t major2Area = 2000) {
  return simdev::A5Type4Layout(m.major, m.minor, major2Area);
}

// The records of one information read.
struct Records {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  CHANNEL_RECORD channel{};
  std::vector<uint8_t> extended;
};

// Reads the records (the channel shown in unit).
inline int32_t ReadRecords(DEVICE_HANDLE* h, Records& r, uint16_t unit = 1, uint32_t flags = 0) {
  r = Records{};
  r.general.size = GENERAL_INFO_SIZE;
  r.logging.size = LOGGING_INFO_SIZE;
  r.readings.size = READINGS_INFO_SIZE;
  r.channel.size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& b : r.channel.blocks) b.unit = unit;
  r.extended.assign(52, 0);
  const uint32_t size = 52;
  std::memcpy(r.extended.data(), &size, 4);
  return Velmora_GetInfo(h, &r.general, &r.logging, &r.readings, 1, &r.channel, nullptr,
                         reinterpret_cast<EXTENDED_INFO*>(r.extended.data()), flags);
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// A simulated logger on a COM number of the test's and a handle on it, identified as type 4.
class LoggerFixture : public ::testing::Test {
 protected:
  explicit LoggerFixture(unsigned com) : sim_(com, LayoutOf(kMaps[0])), com_(com) {}
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    sim_.SetLineRate(0);
    sim_.Start();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  // A ready logger of the layout holding the header and the reading codes (a readings
  // area of `area` bytes for firmware 2.x), its clock on 2 May 2024, opened with order (4).
  void Use(const Map& m, const Header& h, const std::vector<uint8_t>& codes = {},
           size_t area = 2000) {
    const simdev::A5Layout layout = LayoutOf(m, area);
    sim_.SetLayout(layout);
    Header with = h;
    with.areaSize = static_cast<uint16_t>(area);
    Bytes memory = MemoryOf(m, with, layout.memorySize);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t c : codes) sets.push_back({c});
    sim_.LogReadings(memory, sets);
    sim_.SetMemory(memory);
    sim_.SetClock(Minutes(2020, 2024, 5, 2, 9, 0), 12);
    sim_.SetStart(h.startMinutes);
    sim_.SetReady(true);
    Reopen();
  }
  // A new handle on the logger, identified as `type` (a sibling of the family may be
  // simulated too).
  void Reopen(uint32_t type = 4) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, com_, nullptr, 0), 1);
    uint32_t order[] = {type};
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  simdev::A5Logger sim_;
  unsigned com_;
  DEVICE_HANDLE* handle_ = nullptr;
};

}  // namespace type4test
