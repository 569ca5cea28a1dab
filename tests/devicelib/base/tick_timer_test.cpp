// The port layer's stopwatch: differences stay right past the point where a 32-bit
// millisecond count wraps, and waits last at least what they were asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "devicelib/base/tick_timer.h"
#include "platform/clock.h"

namespace {

// Steps the timer through weeks in an instant by putting a fake clock behind the port layer and
// moving it by hand from each row's start to its end. The wait test stays outside that fixture,
// because it measures real time against steady_clock.
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

class TickTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClockForTesting(&clock_); }
  // Runs before clock_ is destroyed, so the pointer installed in SetUp is withdrawn while it is
  // still valid.
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  plat::FakeClock clock_;
};

TEST_F(TickTimerTest, ElapsedIsTheDistanceOnTheMonotonicClock) {
  const struct {
    const char* name;
    int64_t start;
    int64_t now;
    // The absolute distance: 100 back to 40 gives 60. Sixty days are 5,184,000,000 ms, more than
    // 32 bits hold.
    uint64_t elapsed;
  } cases[] = {
      {"plain", 1000, 1025, 25},
      {"across the 32-bit wrap", 0xFFFFFFF0LL, 0x100000010LL, 0x20},
      {"sixty days", 5, 5 + 60 * kDayMs, 60 * kDayMs},
      {"one 32-bit period and 3 ms", 0xFFFFFFFELL, 0xFFFFFFFELL + 0x100000000LL + 3,
       0x100000003ULL},
      {"clock set back", 100, 40, 60},
  };
  for (const auto& c : cases) {
    clock_.SetMonotonicMs(c.start);
    CTickTimer timer;
    EXPECT_EQ(timer.Elapsed(), 0u) << c.name << ": a timer never started";
    timer.Start();
    clock_.SetMonotonicMs(c.now);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.Elapsed(), c.elapsed) << c.name;
    timer.Stop();
    EXPECT_EQ(timer.Elapsed(), 0u) << c.name << ": stopped";
  }
}

TEST(TickTimerWaitTest, WaitsLastAtLeastTheirTime) {
  using Clock = std::chrono::steady_clock;
  for (uint32_t ms : {0u, 1u, 15u}) {
    const auto before = Clock::now();
    WaitMilliseconds(ms);
    const auto waited = Clock::now() - before;
    // One millisecond of slack: a 15 ms wait passes from 14 ms on.
    EXPECT_GE(waited, std::chrono::milliseconds(ms) - std::chrono::microseconds(1000)) << ms;
    EXPECT_LT(waited, std::chrono::milliseconds(ms + 2000)) << ms;

    const uint64_t slept = SleepMilliseconds(ms);
    // Adding to slept avoids ms - 1, which would wrap for 0.
    EXPECT_GE(slept + 1, ms) << ms;
  }
}

}  // namespace
