// What the type-15 tests share: a comm profile with quick timing, a fixture with a
// simulated station on a pseudo-terminal reached through the C API, the frames the station
// took, and a clock the tests pin.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "platform/clock.h"
#include "tests/devicelib/support/fast_link_support.h"
#include "tests/devices/type13_logger.h"
#include "tests/devices/type15_station.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace type15test {

using simdev::Direction;
using simdev::LoggedFrame;
using simdev::Type13Config;
using simdev::Type13Logger;
using simdev::Type15Station;

inline constexpr unsigned kStationCom = 48;
inline constexpr uint16_t kRetries = 3;

// Quick timing for the station's profile (15) and the loggers' (12).
inline COMM_PROFILE QuickProfile(uint16_t productType, uint16_t retries = kRetries) {
  return fastlinktest::QuickProfile(productType, retries);
}

// A copy of a field of a packed record, which gtest may not bind a reference to.
template <typename T>
T V(T value) {
  return value;
}

// The computer's clock pinned at one UTC instant and a zone without daylight time; the
// monotonic count runs on, so that the line's timeouts still pass.
class PinnedClock : public plat::SystemClock {
 public:
  PinnedClock(int64_t utcMs, int32_t biasMinutes) : now_(utcMs), zone_{biasMinutes, 0, {}} {}
  int64_t NowMs() const override { return now_; }
  plat::ZoneInfo ZoneAt(int64_t) const override { return zone_; }

 private:
  int64_t now_;
  plat::ZoneInfo zone_;
};

// Installs a clock for its lifetime.
class ScopedClock {
 public:
  explicit ScopedClock(plat::Clock* clock) { plat::SetClockForTesting(clock); }
  ~ScopedClock() { plat::SetClockForTesting(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Minutes since 2000-01-01 of a date and time.
inline uint32_t Minutes(int y, int mo, int d, int h, int mi) {
  return static_cast<uint32_t>(Type13Logger::SecondsSince2000(y, mo, d, h, mi) / 60);
}

// A type-14 logger's memory: programmed, started at 2024-02-01 08:00, logging every 15
// minutes, with these reading codes logged.
inline std::vector<uint8_t> LoggerMemory(const std::vector<uint8_t>& codes,
                                         const std::string& description = "Radio 1") {
  Type13Config c;
  c.variant = 1;
  c.description = description;
  c.intervalMinutes = 15;
  c.upperAlarm = 120;
  c.lowerAlarm = 90;
  c.startMinutes = Minutes(2024, 2, 1, 8, 0);
  c.radio = 2;
  c.tripNumber = 3;
  std::vector<uint8_t> m = Type13Logger::MakeMemory(c);
  Type13Logger::LogReadings(m, codes);
  return m;
}

// n reading codes of a pattern the tests can tell apart.
inline std::vector<uint8_t> Codes(size_t n, uint8_t from = 80) {
  std::vector<uint8_t> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(from + (i * 7) % 90);
  return codes;
}

inline constexpr int64_t kIntervalSeconds = 15 * 60;

// Seconds since 2000-01-01 of a date and time.
inline int64_t SecondsOf(const SYSTEMTIME& t) {
  return Type13Logger::SecondsSince2000(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The logger's own formula for a Celsius code: half degrees from -44.
inline double CelsiusOf(uint8_t code) { return -44.0 + code * 0.5; }

// The version record of a handle: its product type and firmware version.
inline void ExpectVersion(DEVICE_HANDLE* handle, uint32_t productType, uint16_t major,
                          uint16_t minor) {
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle, &version), 1) << std::hex << Velmora_GetLastError(handle);
  EXPECT_EQ(V(version.productType), productType);
  EXPECT_EQ(V(version.firmwareMajor), major);
  EXPECT_EQ(V(version.firmwareMinor), minor);
}

// Everything the library tells of one type-14 logger.
struct LoggerView {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO trip{};
  CHANNEL_RECORD channel{};
  alignas(EXTENDED_INFO) uint8_t extended[34] = {};
  std::vector<READING_ENTRY> readings;
  // How far the logger's clock may have run on between the read of its clock and the copy
  // of it that a station keeps: the length of the read, which a loaded machine stretches.
  double clockRunsOnSeconds = 5.0;
};

inline int32_t ReadLogger(DEVICE_HANDLE* handle, LoggerView& view) {
  view.general.size = GENERAL_INFO_SIZE;
  view.logging.size = LOGGING_INFO_SIZE;
  view.trip.size = READINGS_INFO_SIZE;
  view.channel.size = CHANNEL_RECORD_SIZE;
  view.channel.blocks[3].unit = 1;
  auto* extended = reinterpret_cast<EXTENDED_INFO*>(view.extended);
  extended->size = sizeof view.extended;
  extended->productType = 14;
  if (Velmora_GetInfo(handle, &view.general, &view.logging, &view.trip, 1, &view.channel, nullptr,
                      extended, 1) != 1) {
    return 0;
  }
  view.readings.assign(Type13Logger::kReadingCapacity + 1, READING_ENTRY{});
  READINGS_REQUEST_KIND2 request{};
  request.size = READINGS_REQUEST_KIND2_SIZE64;
  request.unit = 1;
  request.entries = view.readings.data();
  if (Velmora_GetReadingsEx(handle, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 1) != 1) return 0;
  view.readings.resize(request.count);
  return 1;
}

// Two views equal in every record and reading; the loggers' clocks, which run on, within the
// time the direct read allowed them.
inline void ExpectSameLogger(LoggerView direct, LoggerView group) {
  EXPECT_NEAR(static_cast<double>(SecondsOf(group.general.clock)),
              static_cast<double>(SecondsOf(direct.general.clock)), direct.clockRunsOnSeconds);
  direct.general.clock = group.general.clock = SYSTEMTIME{};
  EXPECT_EQ(std::memcmp(&direct.general, &group.general, sizeof direct.general), 0);
  EXPECT_STREQ(group.general.serial, direct.general.serial);
  EXPECT_STREQ(group.general.description, direct.general.description);
  EXPECT_STREQ(group.general.modelCode, direct.general.modelCode);
  EXPECT_EQ(std::memcmp(&direct.logging, &group.logging, sizeof direct.logging), 0);
  EXPECT_EQ(std::memcmp(&direct.trip, &group.trip, sizeof direct.trip), 0);
  EXPECT_EQ(std::memcmp(&direct.channel, &group.channel, sizeof direct.channel), 0);
  EXPECT_EQ(std::memcmp(direct.extended, group.extended, sizeof direct.extended), 0);
  ASSERT_EQ(group.readings.size(), direct.readings.size());
  for (size_t i = 0; i < direct.readings.size(); ++i) {
    EXPECT_EQ(V(group.readings[i].value), V(direct.readings[i].value)) << i;
    EXPECT_EQ(V(group.readings[i].status), V(direct.readings[i].status)) << i;
    EXPECT_EQ(std::memcmp(&group.readings[i].time, &direct.readings[i].time, sizeof(SYSTEMTIME)), 0) << i;
  }
}

// The readings a logger logged `codes` from its start holds, worked out here: the last
// 1,868 of them, reading n logged n intervals after the start.
inline void ExpectReadingsOf(const LoggerView& view, const std::vector<uint8_t>& codes) {
  const size_t held = std::min(codes.size(), Type13Logger::kReadingCapacity);
  const size_t first = codes.size() - held;
  ASSERT_EQ(view.readings.size(), held);
  const int64_t start = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60;
  for (size_t i = 0; i < held; i += std::max<size_t>(1, held / 50)) {
    EXPECT_DOUBLE_EQ(V(view.readings[i].value), CelsiusOf(codes[first + i])) << i;
    EXPECT_EQ(SecondsOf(view.readings[i].time), start + static_cast<int64_t>(first + i) * kIntervalSeconds)
        << i;
  }
}

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
    sim_.SetPacing(false);
    sim_.SetCommSettings(0x88, 256);
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : extra_) Velmora_CloseDevice(h);
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    if (HasFailure()) fastlinktest::PrintLastFrames(sim_.Log());
  }

  // A new handle on the station's port with this identify order (empty: the default).
  void Open(const std::vector<uint32_t>& order = {15}) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kStationCom, nullptr, 0), 1);
    if (!order.empty()) {
      ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
                1);
    }
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // The station's information record, read from it.
  int32_t ReadGeneral(GENERAL_INFO& general) {
    general = GENERAL_INFO{};
    general.size = GENERAL_INFO_SIZE;
    return Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1);
  }
  // The station's password level, given (no protection) or confirmed.
  void Confirm(const char* password = "") {
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, password, 0xFFFF, 0x1107), 1) << std::hex << Error();
  }
  // Stored logger `index` (0-based) as a handle of its own, or null; the handle is closed
  // with the fixture.
  DEVICE_HANDLE* OpenGroup(uint32_t index, intptr_t withInfo = 1) {
    DEVICE_HANDLE* group = nullptr;
    if (Velmora_GetDataGroup(handle_, &group, index, withInfo, 0) != 1) return nullptr;
    extra_.push_back(group);
    return group;
  }

  // The payloads of the frames the station took with a code.
  std::vector<std::vector<uint8_t>> Requests(uint8_t code) {
    std::vector<std::vector<uint8_t>> out;
    for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
      if (f.bytes.size() >= 8 && f.bytes[3] == code) out.emplace_back(f.bytes.begin() + 6, f.bytes.end() - 2);
    }
    return out;
  }

  Type15Station sim_{kStationCom};
  DEVICE_HANDLE* handle_ = nullptr;
  std::vector<DEVICE_HANDLE*> extra_;
};

}  // namespace type15test
