// What the type-2 logger tests share: a quick comm profile, a handle on the simulated
// logger, and the channels the tests set up.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/type2_logger.h"
#include "vmapi.h"

namespace type2test {

using simdev::Type2Logger;
using Channel = Type2Logger::Channel;

// Quick timing with generous reply windows and a few retries.
inline COMM_PROFILE QuickProfile(uint16_t retries = 3) {
  COMM_PROFILE p = testsupport::QuickProfile(2, retries, 400, 200);
  p.Tx2RxDelayCount = 3;
  return p;
}

// An analog input used as a linear channel (kind code 17 or 19: inputs of code 16 stand
// alone as thermistors): 0 to 100.0 units over the raw code range.
inline Channel Linear(std::string name = "Flow", std::string unit = "l/m", uint8_t kind = 17) {
  Channel c;
  c.kind = kind;
  c.sensor = 0;
  c.decimals = 1;
  c.inputMode = 1;
  c.limitA = 900;
  c.limitB = 100;
  c.valueC = 10;
  c.low = 0;
  c.high = 1000;
  c.name = std::move(name);
  c.unit = std::move(unit);
  return c;
}

// A counter channel (kind code 61 + k).
inline Channel Counter(uint8_t k = 0) {
  Channel c;
  c.kind = static_cast<uint8_t>(61 + k);
  c.decimals = 0;
  c.low = 1;
  c.high = 100;
  c.pulses = 1;
  c.name = "Pulses";
  c.unit = "n";
  return c;
}

// A humidity channel of series A (24) or B (25).
inline Channel Humidity(bool seriesB = false) {
  Channel c;
  c.kind = seriesB ? 25 : 24;
  c.sensor = 3;
  c.decimals = 1;
  c.limitA = 900;
  c.limitB = 100;
  c.name = "Humidity";
  c.unit = "%";
  return c;
}

// The value of a linear channel's code (Linear() above): 0 to 100.0 over the codes below
// the reserved top ones (above 8 bits the top 2^(bits-8) codes are status codes), to two
// decimals (one more than the record's exponent gives, for a range below 3,276.8 in its
// units).
inline double LinearValue(uint32_t code, unsigned bits) {
  const double all = (1u << bits) - 1;
  const double max = bits > 8 ? all - (1u << (bits - 8)) : all;
  return std::min(100.0, std::round(code * 100.0 / max * 100) / 100);
}

// A copy of a field of a packed record, which gtest may not bind a reference to.
template <typename T>
T V(T value) {
  return value;
}

class Type2Fixture : public ::testing::Test {
 protected:
  static constexpr unsigned kCom = 43;
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    sim_.SetLineRate(0);
    sim_.Start();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  void Open(std::vector<uint32_t> order = {2}) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
              1);
  }
  void Confirm() {
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  Type2Logger sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
};

}  // namespace type2test

namespace type2test {

// The six clock bytes of a time as the logger keeps it (BCD; the year's remainder by 4 in
// the day's top bits).
inline std::vector<uint8_t> ClockBytes(int y, int mo, int d, int h, int mi, int s) {
  auto bcd = Type2Logger::Bcd;
  return {bcd(static_cast<unsigned>(s)), bcd(static_cast<unsigned>(mi)), bcd(static_cast<unsigned>(h)),
          static_cast<uint8_t>(bcd(static_cast<unsigned>(d)) | (y % 4) << 6),
          bcd(static_cast<unsigned>(mo)), 0};
}

// Seconds since 1970 of a civil time, and back.
inline int64_t Seconds(int y, int mo, int d, int h, int mi, int s) {
  y -= mo <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (era * 146097 + static_cast<int64_t>(doe) - 719468) * 86400 + h * 3600 + mi * 60 + s;
}
inline int64_t Seconds(const SYSTEMTIME& t) {
  return Seconds(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

}  // namespace type2test
