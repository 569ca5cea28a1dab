// The time a device is busy after a reply, kept for every port of the process, on a test
// clock. The list is one for the whole process, so every test uses keys of its own.
#include <gtest/gtest.h>

#include <cstdint>

#include "devicelib/transport/device_quiet_times.h"
#include "platform/clock.h"

namespace {

class DeviceQuietTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClockForTesting(&clock_);
    clock_.SetMonotonicMs(80'000);
  }
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  plat::FakeClock clock_;
  CDeviceQuietTimes& times_ = CDeviceQuietTimes::Instance();
};

// A logger restarting for 4.5 s answers nothing meanwhile; a reply with a short wait that
// comes after it (another handle's exchange, the restart's own reply) does not cut it short.
TEST_F(DeviceQuietTimesTest, AHoldNeverShortensALongerOne) {
  times_.HoldUntil("quiet test 1", 84'500);
  times_.HoldUntil("quiet test 1", 80'100);
  EXPECT_EQ(times_.QuietUntil("quiet test 1"), 84'500);
  // A longer one lengthens it.
  times_.HoldUntil("quiet test 1", 86'000);
  EXPECT_EQ(times_.QuietUntil("quiet test 1"), 86'000);
  // Another device is not held by it, and a hold that passed is none.
  EXPECT_EQ(times_.QuietUntil("quiet test 2"), -1);
  clock_.SetMonotonicMs(86'000);
  EXPECT_EQ(times_.QuietUntil("quiet test 1"), -1);
}

}  // namespace
