// Programming type-1 loggers over a pseudo-terminal, through the C API: what the caller left
// as it read stays as the logger holds it, a change of the calibration area carries the
// area's check byte, and the clock is set to the time its command goes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/support/device_records.h"

namespace {

using namespace a5test;
using simdev::A5Type1Layout;
using testsupport::DeviceRecords;
using testsupport::Hex;

constexpr unsigned kCom = 71;

DEVICE_HANDLE* OpenType1(unsigned com) {
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  EXPECT_NE(h, nullptr);
  uint32_t order[] = {1};
  EXPECT_EQ(Velmora_InitSerialConnection(h, com, nullptr, 0), 1);
  EXPECT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
  EXPECT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
  return h;
}

int32_t WriteAll(DEVICE_HANDLE* h, DeviceRecords& r) {
  return Velmora_SetInfo(h, &r.general, &r.logging, &r.readings, static_cast<uint16_t>(r.channels.size()),
                         r.channels.data(), &r.display, r.Extended(), 1);
}

Bytes Slice(const Bytes& m, size_t from, size_t to) { return Bytes(m.begin() + from, m.begin() + to); }

// ---- the counter input of firmware 4.0 and the calibration area it lives in ----

// A firmware-4.0 logger (a thermistor and a counter input of one pulse a unit, counted per
// hour) whose sensor-type byte and prescale shift are as another program left them: the
// counter's kind in the low nibble only, and a shift this library would not work out.
struct CounterCase {
  const char* name;
  uint8_t kinds;     // byte 64
  uint8_t shift;     // byte 65
  uint8_t timeBase;  // byte 70
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

Bytes CounterMemory(const CounterCase& c) {
  Bytes m = Type1CounterMemory();
  m[64] = c.kinds;
  m[65] = c.shift;
  m[70] = c.timeBase;
  m[63] = Sum8(Slice(m, 64, 96));
  return m;
}

class Type1CounterUpload : public ::testing::TestWithParam<CounterCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    sim_.SetLineRate(0);
    sim_.SetMemory(CounterMemory(GetParam()));
    sim_.SetClock(Minutes(2020, 2024, 4, 2, 9, 0), 0);
    sim_.Start();
    h_ = OpenType1(kCom);
  }
  void TearDown() override {
    if (h_ != nullptr) Velmora_CloseDevice(h_);
  }
  int32_t Read(DeviceRecords& r) { return testsupport::ReadDeviceRecords(h_, 1, 2, 36, r); }
  // A fresh handle reads the logger whole, its channels built from what it holds now:
  // no error, the counter a counter.
  void ReadsBackClean(double fullScale) {
    DEVICE_HANDLE* fresh = OpenType1(kCom);
    DeviceRecords back;
    EXPECT_EQ(testsupport::ReadDeviceRecords(fresh, 1, 2, 36, back), 1) << std::hex << Velmora_GetLastError(fresh);
    EXPECT_EQ(Velmora_GetLastError(fresh), 0) << std::hex << Velmora_GetLastError(fresh);
    ASSERT_EQ(back.channels.size(), 2u);
    EXPECT_EQ(V(back.channels[1].kindSelected), 4);
    EXPECT_DOUBLE_EQ(V(back.channels[1].blocks[2].rangeDHigh), fullScale);
    Velmora_CloseDevice(fresh);
  }

  simdev::A5Logger sim_{kCom, A5Type1Layout(4, 0, 0, 8192, 0x1F00)};
  DEVICE_HANDLE* h_ = nullptr;
};

// An upload of the records as read changes nothing of the counter's settings nor of the
// calibration area's check: byte for byte, bytes 63 to 95 stay.
TEST_P(Type1CounterUpload, AnUnchangedUploadLeavesTheAreaAndItsCheckAsTheyAre) {
  if (HasFatalFailure()) return;
  const Bytes before = sim_.Memory();
  DeviceRecords r;
  ASSERT_EQ(Read(r), 1) << std::hex << Velmora_GetLastError(h_);
  ASSERT_EQ(V(r.channels[1].kindSelected), 4);
  ASSERT_EQ(WriteAll(h_, r), 1) << std::hex << Velmora_GetLastError(h_);
  EXPECT_EQ(Hex(Slice(sim_.Memory(), 63, 96)), Hex(Slice(before, 63, 96)));
  ReadsBackClean(10.0);
}

// A counter changed by the caller writes the area, and its check byte with it: the area
// sums to it afterwards, and a fresh read finds the counter as written, without error.
TEST_P(Type1CounterUpload, AChangedCounterWritesTheCheckByteWithTheArea) {
  if (HasFatalFailure()) return;
  DeviceRecords r;
  ASSERT_EQ(Read(r), 1) << std::hex << Velmora_GetLastError(h_);
  r.channels[1].blocks[2].rangeDHigh = 20.0;
  r.channels[1].blocks[2].highLimit = 20.0;
  ASSERT_EQ(WriteAll(h_, r), 1) << std::hex << Velmora_GetLastError(h_);
  const Bytes m = sim_.Memory();
  EXPECT_EQ(A5Logger::GetBE(m, 74, 2), 20u);
  EXPECT_EQ(m[63], Sum8(Slice(m, 64, 96))) << Hex(Slice(m, 63, 96));
  // Only the counter's full scale changed: the kinds of the channels stay as they were.
  EXPECT_EQ(m[64], GetParam().kinds);
  ReadsBackClean(20.0);
}

// A check byte that does not match the area (the area damaged, or written without it) is
// not made to match by an upload that leaves the area as read: it goes on telling that the
// area cannot be trusted. An upload that writes the area writes its check with it.
TEST(Type1CalibrationCheck, AnUploadThatLeavesTheAreaLeavesABrokenCheckAsItIs) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 1, A5Type1Layout(4, 0, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  Bytes m = CounterMemory({"", 0x0F, 0x01, 2});
  const uint8_t broken = static_cast<uint8_t>(m[63] + 1);
  m[63] = broken;
  sim.SetMemory(m);
  sim.SetClock(Minutes(2020, 2024, 4, 2, 9, 0), 0);
  sim.Start();
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "the counter changed" : "as read");
    DEVICE_HANDLE* h = OpenType1(kCom + 1);
    DeviceRecords r;
    ASSERT_EQ(testsupport::ReadDeviceRecords(h, 1, 2, 36, r), 1) << std::hex << Velmora_GetLastError(h);
    if (change) r.channels[1].blocks[2].rangeDHigh = 20.0;
    EXPECT_EQ(WriteAll(h, r), 1) << std::hex << Velmora_GetLastError(h);
    const Bytes now = sim.Memory();
    if (change) {
      EXPECT_EQ(now[63], Sum8(Slice(now, 64, 96)));
    } else {
      EXPECT_EQ(now[63], broken);
      EXPECT_EQ(Hex(Slice(now, 64, 96)), Hex(Slice(m, 64, 96)));
    }
    Velmora_CloseDevice(h);
  }
}

// The prescale follows the interval: a counter left as read on a logger whose interval
// changes gets the prescale of the new interval, and the area's check with it. Ten pulses a
// minute at full scale make 600 in an hour: shifted up by 6 and divided by 151 they fit the
// logger's 8-bit readings (600 x 64 / 151 = 254).
TEST(Type1CalibrationCheck, AnIntervalChangeWorksThePrescaleOutAgain) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 2, A5Type1Layout(4, 0, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  sim.SetMemory(CounterMemory({"", 0x0F, 0x02, 1}));
  sim.SetClock(Minutes(2020, 2024, 4, 2, 9, 0), 0);
  sim.Start();
  DEVICE_HANDLE* h = OpenType1(kCom + 2);
  DeviceRecords r;
  ASSERT_EQ(testsupport::ReadDeviceRecords(h, 1, 2, 36, r), 1) << std::hex << Velmora_GetLastError(h);
  r.logging.interval = 3600;
  EXPECT_EQ(WriteAll(h, r), 1) << std::hex << Velmora_GetLastError(h);
  const Bytes m = sim.Memory();
  EXPECT_EQ(m[65], 6);
  EXPECT_EQ(A5Logger::GetBE(m, 66, 2), 151u);
  EXPECT_EQ(m[63], Sum8(Slice(m, 64, 96)));
  Velmora_CloseDevice(h);
}

// ---- the clock ----

// The clock command carries the time it goes out, however long the exchanges before it
// took: a logger whose reply before it comes late (the library asks again meanwhile, and
// then waits until the answers to the copies it sent have had as long to come in) is set to
// the computer's time when the command reaches it, not to the time it was made ready.
TEST(Type1Clock, TheClockIsSetToTheTimeItsCommandGoesOut) {
  COMM_PROFILE slow = QuickProfile(1, 12);
  std::fill(std::begin(slow.Tx2RxDelay), std::end(slow.Tx2RxDelay), uint16_t{1000});
  ASSERT_EQ(SetStoredProfile(slow, 1, COMM_KIND_SERIAL), 1);
  struct Restore {
    ~Restore() { UseQuickProfiles(); }
  } restore;
  simdev::A5Logger sim(kCom + 3, A5Type1Layout(1, 2));
  sim.SetLineRate(0);
  sim.SetMemory(Type1SmallMemory(Type1SmallHeader{}));
  sim.SetClock(Minutes(2020, 2024, 4, 2, 9, 0), 0);
  sim.Start();
  DEVICE_HANDLE* h = OpenType1(kCom + 3);
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  general.flags = static_cast<uint16_t>((general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                        (GENERAL_CLOCK_UTC << GENERAL_CLOCK_MODE_SHIFT));
  // The upload's read of the header, the last exchange before the clock command, is
  // answered 3 s late: the library has sent it three times by then.
  sim.BeforeFrame([](const Bytes& frame) { return frame.size() > 1 && frame[1] == 0xE9; },
                  [&sim] { sim.SetDelay(simdev::Arm::Next, 3000); });
  ASSERT_EQ(Velmora_SetInfo(h, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Velmora_GetLastError(h);
  EXPECT_EQ(sim.ActionsRun(), 1);
  // The logger's clock runs from what the command set, the computer's on: they differ by
  // the second or two the command sets the clock ahead to meet the moment it is taken.
  const Bytes payload = sim.VersionPayload();
  const int64_t logger = int64_t{A5Logger::GetBE(payload, 1, 3)} * 60 + payload[0];
  const int64_t pc = SecondsOf(plat::GetClock().UtcNow(), 2020);
  EXPECT_NEAR(static_cast<double>(logger - pc), 1.0, 3.0);
  Velmora_CloseDevice(h);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Type1CounterUpload,
    ::testing::Values(CounterCase{"kind_in_both_nibbles", 0xFF, 0x00, 2},
                      CounterCase{"kind_in_the_low_nibble_with_a_shift", 0x0F, 0x01, 2},
                      CounterCase{"counted_per_minute_with_a_shift", 0x0F, 0x02, 1},
                      CounterCase{"a_time_base_this_library_does_not_know", 0x0F, 0x01, 5}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

}  // namespace
