// The base device's readings walk over a pseudo-terminal, with the test-only product type:
// a range of stored readings that starts at a later index (an explicit first reading, or
// the most recent ones) is delivered in full, the last entry being the newest stored
// reading, and every timed entry carries the time of its own reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/devicelib/support/test_type_product.h"
#include "tests/support/civil_calendar.h"
#include "vmapi.h"

namespace {

using testsupport::Civil;
using testsupport::CivilFromSeconds;
using testsupport::DaysFromCivil;
using testtype::kTypeA;
using testtype::Sim;

constexpr unsigned kCom = 47;

// Stored readings, their spacing and the time of reading 0: the times run across the
// end of February of a leap year, a month and a day boundary.
constexpr uint32_t kStored = 100;
constexpr uint32_t kInterval = 40000;  // seconds, about 11 hours
constexpr Civil kFirst{2024, 2, 27, 23, 59, 30};

// The time of stored reading n.
Civil TimeOfReading(uint32_t n) {
  const int64_t first = DaysFromCivil(kFirst.year, kFirst.month, kFirst.day) * 86400 +
                        kFirst.hour * 3600 + kFirst.minute * 60 + kFirst.second;
  return CivilFromSeconds(first + int64_t{n} * kInterval);
}

::testing::AssertionResult SameTime(const SYSTEMTIME& got, const Civil& want) {
  if (got.wYear == want.year && got.wMonth == want.month && got.wDay == want.day &&
      got.wHour == want.hour && got.wMinute == want.minute && got.wSecond == want.second) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << got.wYear << "-" << got.wMonth << "-" << got.wDay << " " << got.wHour
         << ":" << got.wMinute << ":" << got.wSecond << ", want " << want.year << "-"
         << want.month << "-" << want.day << " " << want.hour << ":" << want.minute << ":"
         << want.second;
}

// A round of attempts that ran out is not retried for ever.
int32_t VMAPI_CALL GiveUp(uint32_t code, intptr_t value, intptr_t) {
  return code == VMAPI_NOTIFY_RETRY && value != 0 ? 1 : 0;
}

class TestTypeReadings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> m = Sim::MakeMemory("TT000123", "", kStored);
    m[Sim::kIntervalAddress] = static_cast<uint8_t>(kInterval >> 8);
    m[Sim::kIntervalAddress + 1] = static_cast<uint8_t>(kInterval);
    const uint8_t first[] = {static_cast<uint8_t>(kFirst.year >> 8),
                             static_cast<uint8_t>(kFirst.year),
                             static_cast<uint8_t>(kFirst.month),
                             static_cast<uint8_t>(kFirst.day),
                             static_cast<uint8_t>(kFirst.hour),
                             static_cast<uint8_t>(kFirst.minute),
                             static_cast<uint8_t>(kFirst.second)};
    for (size_t i = 0; i < sizeof first; ++i) m[Sim::kFirstTimeAddress + i] = first[i];
    // Reading n holds the code 3n + 7 (mod 256), so no value equals its index.
    for (uint32_t n = 0; n < kStored; ++n) {
      m[Sim::kReadingsAddress + n] = static_cast<uint8_t>(3 * n + 7);
    }
    sim_.SetMemory(m);
    sim_.Start();
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, GiveUp, 0), 1);
    uint32_t order[] = {kTypeA};
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    // The readings are open once their level has been confirmed (no password is set).
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1)
        << std::hex << Velmora_GetLastError(handle_);
  }
  void TearDown() override { Velmora_CloseDevice(handle_); }

  static double ValueOfReading(uint32_t n) { return static_cast<double>((3 * n + 7) % 256); }

  testtype::RegisterTestTypes types_;
  Sim sim_{testtype::kLeadA, kCom};
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(TestTypeReadings, ARangeFromALaterReadingCarriesTheTimesOfItsOwnReadings) {
  constexpr uint32_t kToNewest = 0xFFFFFFFF;
  struct Case {
    const char* name;
    bool recent;     // Velmora_GetRecentReadingsEx with `count`; else first .. last
    uint32_t first;
    uint32_t last;
    uint32_t count;
    uint32_t wantFirst;  // index of the first reading delivered
    uint32_t wantCount;
  };
  const Case cases[] = {
      {"all, from reading 0", false, 0, kToNewest, 0, 0, kStored},
      {"from a later reading to the newest", false, 37, kToNewest, 0, 37, kStored - 37},
      {"a window in the middle", false, 5, 12, 0, 5, 7},
      {"the newest one alone", false, kStored - 1, kToNewest, 0, kStored - 1, 1},
      {"10 recent of 100", true, 0, 0, 10, 90, 10},
      {"1 recent", true, 0, 0, 1, kStored - 1, 1},
      {"more recent than stored", true, 0, 0, kStored + 50, 0, kStored},
      {"all recent", true, 0, 0, kStored, 0, kStored},
      {"none recent", true, 0, 0, 0, kStored, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly as many entries as the range holds: a write past them is an overflow.
    std::vector<READING_ENTRY> entries(c.wantCount);
    READINGS_REQUEST_KIND2 request{};
    request.size = sizeof request;
    request.entries = entries.data();
    const int32_t result =
        c.recent ? Velmora_GetRecentReadingsEx(handle_, READING_KIND_TIMED, &request, 0, c.count, 0)
                 : Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, c.first, c.last,
                                         0);
    ASSERT_EQ(result, 1) << std::hex << Velmora_GetLastError(handle_);
    ASSERT_EQ(request.count, c.wantCount);
    for (uint32_t e = 0; e < c.wantCount; ++e) {
      const uint32_t n = c.wantFirst + e;
      SCOPED_TRACE(n);
      EXPECT_DOUBLE_EQ(entries[e].value, ValueOfReading(n));
      EXPECT_EQ(entries[e].status & (0x8000 | READING_BEFORE_FIRST_VALID), 0);
      EXPECT_TRUE(SameTime(entries[e].time, TimeOfReading(n)));
    }
  }
}

}  // namespace
