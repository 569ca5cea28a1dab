// A type-1 logger that held a trip is programmed to start in 30 minutes, as Program and
// Configure programs it, and downloaded: the new trip holds no reading until its start, and
// once the logger's own clock has passed the start it holds the readings it took since.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace a5test;
using type15test::PinnedClock;
using type15test::ScopedClock;

constexpr unsigned kCom = 47;
constexpr int kBase = 2020;  // 1990 + the year offset the header holds
constexpr simdev::A5TripFields kFields{.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20};
constexpr size_t kOldReadings = 609;

// Product type 1's extended record, as a caller hands it over.
struct Extended {
  uint8_t bytes[EXTENDED_INFO_TYPE1_SIZE] = {};
  Extended() {
    const uint32_t size = EXTENDED_INFO_TYPE1_SIZE;
    const uint32_t type = 1;
    std::memcpy(bytes, &size, 4);
    std::memcpy(bytes + 4, &type, 4);
  }
  EXTENDED_INFO* Record() { return reinterpret_cast<EXTENDED_INFO*>(bytes); }
};

int64_t UtcMs(int y, int mo, int d, int h, int mi) {
  return A5Logger::SecondsSince(1970, y, mo, d, h, mi) * 1000;
}

class DelayedStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    sim_.SetLineRate(0);
    sim_.Start();
  }
  // A logger of firmware 1.2 that has logged n readings every 15 minutes, the newest at
  // 21:45 on 16 December 2026 (a ring of 2,000 wraps beyond them), and logs on; its clock
  // stands at the minute after its newest reading.
  void HoldOldTrip(size_t n) {
    sim_.SetMemory(Type1SmallMemory(Type1SmallHeader{}));
    sim_.SetClockRunning(false);
    const uint32_t newest = Minutes(kBase, 2026, 12, 16, 21, 45);
    sim_.NewTrip(kFields, newest - static_cast<uint32_t>(n - 1) * 15, 3);
    std::vector<std::vector<uint8_t>> sets;
    for (size_t i = 0; i < n; ++i) sets.push_back({static_cast<uint8_t>(40 + i % 150)});
    sim_.LogOn(kFields, sets);
    sim_.SetClock(newest + 1, 0);
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  void Open() {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    uint32_t order[] = {1};
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // Program and Configure's upload: the records read from the logger (the extended record
  // with its trip number written back as read), the clock set to the computer's and a
  // start 30 minutes after it.
  void ProgramStartIn30Minutes() {
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    LOGGING_INFO logging{};
    logging.size = LOGGING_INFO_SIZE;
    CHANNEL_RECORD channel{};
    channel.size = CHANNEL_RECORD_SIZE;
    Extended extended;
    ASSERT_EQ(Velmora_GetInfo(handle_, &general, &logging, nullptr, 1, &channel, nullptr, extended.Record(),
                              VMAPI_READ_FROM_DEVICE),
              1)
        << std::hex << Error();
    general.flags = static_cast<uint16_t>((general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                          GENERAL_CLOCK_LOCAL << GENERAL_CLOCK_MODE_SHIFT);
    logging.flags |= LOGGING_FLAG_START_CONDITION;
    logging.startMode = 16;
    logging.startTime = SYSTEMTIME{};
    logging.startTime.wMinute = 30;
    ASSERT_EQ(Velmora_SetInfo(handle_, &general, &logging, nullptr, 1, &channel, nullptr, extended.Record(), 1),
              1)
        << std::hex << Error();
  }

  // The logger of HoldOldTrip(n), uploaded to at 21:53 on the computer's clock to start in
  // 30 minutes.
  void ArmAt2153(size_t n) {
    HoldOldTrip(n);
    PinnedClock clock(UtcMs(2026, 12, 16, 21, 53), 0);
    ScopedClock pinned(&clock);
    Open();
    if (HasFatalFailure()) return;
    ProgramStartIn30Minutes();
  }

  // A fresh download's readings record.
  READINGS_INFO Download() {
    Open();
    READINGS_INFO readings{};
    readings.size = READINGS_INFO_SIZE;
    EXPECT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, &readings, 0, nullptr, nullptr, nullptr,
                              VMAPI_READ_FROM_DEVICE),
              1)
        << std::hex << Error();
    return readings;
  }

  // What a fresh download says of the trip: the readings record, the logging record's
  // state and the extended record's trip number.
  struct TripState {
    READINGS_INFO readings{};
    uint16_t loggingFlags = 0;
    uint16_t trip = 0;
  };
  TripState DownloadState() {
    Open();
    TripState state;
    state.readings.size = READINGS_INFO_SIZE;
    LOGGING_INFO logging{};
    logging.size = LOGGING_INFO_SIZE;
    Extended extended;
    EXPECT_EQ(Velmora_GetInfo(handle_, nullptr, &logging, &state.readings, 0, nullptr, nullptr, extended.Record(),
                              VMAPI_READ_FROM_DEVICE),
              1)
        << std::hex << Error();
    state.loggingFlags = logging.flags;
    std::memcpy(&state.trip, extended.bytes + EXTENDED_INFO_TYPE1_TRIP_OFFSET, sizeof state.trip);
    return state;
  }

  A5Logger sim_{kCom, simdev::A5Type1Layout(1, 2)};
  DEVICE_HANDLE* handle_ = nullptr;
};

// Seconds since 1970 of a time the library gave.
int64_t Seconds(const SYSTEMTIME& t) { return SecondsOf(t, 1970); }

TEST_F(DelayedStart, NewTripHoldsNoReadingBeforeItsStart) {
  for (const size_t held : {kOldReadings, size_t{2100}}) {
    SCOPED_TRACE(held == kOldReadings ? "old trip of 609 readings" : "old trip wrapped");
    HoldOldTrip(held);
    ASSERT_EQ((sim_.Memory()[12] & A5Logger::kStatusWrapped) != 0, held > 2000);
    PinnedClock clock(UtcMs(2026, 12, 16, 21, 53), 0);
    ScopedClock pinned(&clock);
    Open();
    ProgramStartIn30Minutes();
    if (HasFatalFailure()) return;
    const READINGS_INFO readings = Download();
    EXPECT_EQ(readings.readingCount, 0u);
    EXPECT_EQ(readings.flags & READINGS_FLAG_WRAPPED, 0);
    EXPECT_EQ(Seconds(readings.startTime), A5Logger::SecondsSince(1970, 2026, 12, 16, 22, 23));
  }
}

TEST_F(DelayedStart, NewTripLogsFromItsStart) {
  ArmAt2153(kOldReadings);
  if (HasFatalFailure()) return;
  // The logger's own clock runs on: an hour later it has taken the readings at its start,
  // 22:23, and at 22:38 and 22:53.
  sim_.SetLogging(true);
  sim_.AdvanceClock(60 * 60);
  const simdev::LoggedTrip trip = sim_.Logged();
  EXPECT_EQ(trip.start, A5Logger::SecondsSince(1970, 2026, 12, 16, 22, 23));
  EXPECT_EQ(trip.earlier, 0u);
  EXPECT_EQ(trip.sets.size(), 3u);
  const READINGS_INFO readings = Download();
  EXPECT_EQ(readings.readingCount, 3u);
  EXPECT_EQ(Seconds(readings.firstReadingTime), trip.start);
}

// The logger steps its trip number and sets its logging bit when it starts, not when it is
// armed: before its start a download finds the armed trip waiting under the old number; after
// it, the trip running under the next number, the one Program and Configure's summary named.
TEST_F(DelayedStart, AtItsStartTheLoggerRunsUnderTheNextTripNumber) {
  ArmAt2153(kOldReadings);
  if (HasFatalFailure()) return;
  const TripState armed = DownloadState();
  EXPECT_EQ(armed.loggingFlags & (LOGGING_FLAG_LOGGING | LOGGING_FLAG_START_CONDITION),
            LOGGING_FLAG_START_CONDITION);
  EXPECT_EQ(armed.trip, 3);
  EXPECT_EQ(armed.readings.flags & READINGS_FLAG_LOGGING, 0);

  sim_.SetLogging(true);
  sim_.AdvanceClock(60 * 60);
  const TripState running = DownloadState();
  EXPECT_EQ(running.loggingFlags & (LOGGING_FLAG_LOGGING | LOGGING_FLAG_START_CONDITION),
            LOGGING_FLAG_LOGGING | LOGGING_FLAG_START_CONDITION);
  EXPECT_EQ(running.trip, 4);
  EXPECT_NE(running.readings.flags & READINGS_FLAG_LOGGING, 0);
  EXPECT_EQ(running.readings.readingCount, 3u);
}

}  // namespace
