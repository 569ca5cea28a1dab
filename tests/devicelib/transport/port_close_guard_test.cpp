// The pause between closing a COM port and opening it again, on a test clock. The guard
// is one list for the whole process, so every test uses port numbers of its own.
#include <gtest/gtest.h>

#include <cstdint>

#include "devicelib/transport/port_close_guard.h"
#include "platform/clock.h"

namespace {

class PortCloseGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClockForTesting(&clock_); }
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  uint32_t Pause(uint32_t port) { return guard_.PauseBeforeOpen(port, kPortReopenPauseMs); }

  plat::FakeClock clock_;
  CPortCloseGuard& guard_ = CPortCloseGuard::Instance();
};

TEST_F(PortCloseGuardTest, AReopenWaitsForWhatIsLeftOfThePause) {
  clock_.SetMonotonicMs(50'000);
  EXPECT_EQ(Pause(901), 0u) << "the first open of a port never waits";
  guard_.MarkClosed(901);
  const struct {
    int64_t afterClose;
    uint32_t pause;
  } cases[] = {{0, 10}, {3, 7}, {9, 1}, {10, 0}, {500, 0}};
  for (const auto& c : cases) {
    clock_.SetMonotonicMs(50'000 + c.afterClose);
    EXPECT_EQ(Pause(901), c.pause) << c.afterClose << " ms after the close";
  }
  // Another port is not held up by this one's close.
  clock_.SetMonotonicMs(50'001);
  EXPECT_EQ(Pause(902), 0u);
}

TEST_F(PortCloseGuardTest, ACloseLongAgoIsNoPauseEvenWhereA32BitCountWraps) {
  // Closed 3 ms before a 32-bit millisecond count wraps; reopened one full wrap (49.7
  // days) plus 6 ms later. A 32-bit difference would see 3 ms and make it wait 7.
  const int64_t closedAt = 0xFFFFFFFDLL;
  clock_.SetMonotonicMs(closedAt);
  Pause(903);
  guard_.MarkClosed(903);
  clock_.SetMonotonicMs(closedAt + 0x100000000LL + 3);
  EXPECT_EQ(Pause(903), 0u);
}

TEST_F(PortCloseGuardTest, OnlyPortsThatWereOpenedAreListed) {
  clock_.SetMonotonicMs(7'000);
  // A close without an open does not list the port: its first open still goes at once.
  guard_.MarkClosed(904);
  EXPECT_EQ(Pause(904), 0u);
  // A listed port that was not closed since waits the whole pause.
  EXPECT_EQ(Pause(904), kPortReopenPauseMs);
}

}  // namespace
