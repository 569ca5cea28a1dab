// Type-4 loggers end to end over a pseudo-terminal, through the C API: the records of each
// layout, the current value, the stored readings with their times, the zone difference a
// reader applies, and downloads that meet faults on the line. Expected values come from the
// memory the test laid out and from formulas worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"

namespace {

using namespace type4test;

constexpr unsigned kCom = 48;
constexpr int kBase = 2020;

class Type4EndToEnd : public LoggerFixture {
 protected:
  Type4EndToEnd() : LoggerFixture(kCom) {}

  std::vector<READING_ENTRY> Readings(uint32_t first, uint32_t last, int32_t* ok, uint16_t unit = 1) {
    std::vector<READING_ENTRY> entries(2100);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = unit;
    request.entries = entries.data();
    *ok = Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, first, last, 0);
    entries.resize(*ok == 1 ? request.count : 0);
    return entries;
  }

};

TEST_F(Type4EndToEnd, EachLayoutReportsItsRecords) {
  for (const Map& m : kMaps) {
    for (bool textInDescription : {false, true}) {
      SCOPED_TRACE(testing::Message() << m.name << (textInDescription ? " text in description" : ""));
      Header h;
      h.flags = textInDescription ? 0x80 : 0;
      Use(m, h, {});
      if (HasFatalFailure()) return;
      Records r;
      ASSERT_EQ(ReadRecords(handle_, r), 1) << std::hex << Error();
      const size_t area = AreaOf(m);
      const bool userText = m.userText >= 0;
      EXPECT_EQ(r.general.productType, 4u);
      EXPECT_EQ(r.general.memoryCapacity, area);
      EXPECT_STREQ(r.general.serial, "CC250300");
      EXPECT_EQ((r.general.flags & 0x0100) != 0, textInDescription);
      // Without a user text of its own, the description field holds it when the flag says.
      const bool described = userText || !textInDescription;
      EXPECT_STREQ(r.general.description, described ? "Cold store 4" : "");
      EXPECT_STREQ(r.general.modelCode, "FNK04-D-2");
      EXPECT_EQ(V(r.logging.interval), 600u);
      EXPECT_EQ(V(r.logging.readingLimit), 1500u);
      EXPECT_EQ(V(r.logging.limitCapacity), area);
      EXPECT_EQ(V(r.logging.startModesSupported), m.major == 1 && m.minor < 2 ? 4 : 36);
      // The limits are kept in tenths of a degree Fahrenheit.
      EXPECT_EQ(V(r.channel.kindSelected), 8);
      EXPECT_EQ(V(r.channel.blocks[3].unit), 1);
      EXPECT_DOUBLE_EQ(V(r.channel.blocks[3].highLimit), 25.0);
      EXPECT_DOUBLE_EQ(V(r.channel.blocks[3].lowLimit), 0.0);
      EXPECT_DOUBLE_EQ(V(r.channel.blocks[3].alarmC), 1.0);
      EXPECT_EQ(V(r.channel.alarmOptionsEnabled), 0x06);
      EXPECT_EQ(V(r.channel.alarmDelay1), 4);
      const bool second = m.counts >= 0;
      EXPECT_EQ(V(r.channel.alarmDelay2Max), second ? 16 : 0);
      // The extended record: memory, trip, the user text and its room in the logger.
      EXPECT_EQ(U32At(r.extended, 8), 2048u);
      EXPECT_EQ(U16At(r.extended, 12), 7u);
      EXPECT_EQ(static_cast<int16_t>(U16At(r.extended, 14)), -1);
      EXPECT_EQ(U16At(r.extended, 18), userText ? 8u : 0u);
      const std::string text(reinterpret_cast<const char*>(r.extended.data() + 20));
      EXPECT_EQ(text, userText ? "Lot 12" : textInDescription ? "Cold store 4" : "");
    }
  }
}

TEST_F(Type4EndToEnd, TheModelCodeAndMemoryFollowTheReadingsArea) {
  for (size_t area : {2000u, 4000u, 8000u}) {
    SCOPED_TRACE(area);
    Use(kMaps[4], Header{}, {}, area);
    if (HasFatalFailure()) return;
    Records r;
    ASSERT_EQ(ReadRecords(handle_, r), 1) << std::hex << Error();
    EXPECT_EQ(r.general.memoryCapacity, area);
    const uint32_t memory = static_cast<uint32_t>((area + 1023) / 1024 * 1024);
    EXPECT_EQ(U32At(r.extended, 8), memory);
    EXPECT_EQ(std::string(r.general.modelCode), "FNK04-D-" + std::to_string(memory / 1024));
  }
}

TEST_F(Type4EndToEnd, TheCurrentValueComesInTheUnitAskedFor) {
  Use(kMaps[3], Header{}, {});
  if (HasFatalFailure()) return;
  const uint8_t code = 140;
  sim_.SetRawNow(code, 77);

  struct Case {
    uint32_t mask;
    uint16_t unit;
    uint32_t filled;
    uint16_t unitUsed;
  };
  // Asked for no unit, the value comes in the channel's display unit (0 below), which the
  // entry names.
  const double celsius = TableDCelsius(code);
  const Case cases[] = {
      {1, 0, 1, 0},
      {1, 2, 1, 2},
      {3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " unit " << c.unit);
    CURRENT_READING entries[2] = {};
    for (CURRENT_READING& e : entries) {
      e.size = CURRENT_READING_SIZE;
      e.unit = c.unit;
      e.value = -999.0;
    }
    uint32_t mask = c.mask;
    ASSERT_EQ(Velmora_GetCurrentReadings(handle_, entries, &mask), 1) << std::hex << Error();
    EXPECT_EQ(mask, c.filled);
    EXPECT_EQ(V(entries[0].kind), 8);
    const uint16_t used = entries[0].unit;
    if (c.unitUsed != 0) {
      EXPECT_EQ(used, c.unitUsed);
    }
    ASSERT_TRUE(used == 1 || used == 2) << used;
    EXPECT_NEAR(V(entries[0].value), used == 2 ? celsius * 9 / 5 + 32 : celsius, 1e-5);
    EXPECT_DOUBLE_EQ(V(entries[1].value), -999.0);
  }
}

// Every reading with its time: the latest reading's time less the readings after it.
TEST_F(Type4EndToEnd, EachLayoutDownloadsItsReadingsWithTheirTimes) {
  for (const Map& m : kMaps) {
    SCOPED_TRACE(m.name);
    const size_t area = AreaOf(m);
    const size_t logged = area - 37;
    std::vector<uint8_t> codes(logged);
    for (size_t i = 0; i < logged; ++i) codes[i] = static_cast<uint8_t>(30 + (i * 11) % 190);
    Header h;
    h.latestMinutes = Minutes(kBase, 2024, 5, 1, 18, 0);
    Use(m, h, codes);
    if (HasFatalFailure()) return;
    int32_t ok = 0;
    const std::vector<READING_ENTRY> all = Readings(0, 0xFFFFFFFFu, &ok);
    ASSERT_EQ(ok, 1) << std::hex << Error();
    ASSERT_EQ(all.size(), logged);
    const int64_t latest = int64_t{h.latestMinutes} * 60;
    for (size_t i = 0; i < logged; ++i) {
      ASSERT_DOUBLE_EQ(all[i].value, TableDCelsius(codes[i])) << i;
      ASSERT_EQ(SecondsOf(all[i].time, kBase), latest - int64_t(logged - 1 - i) * 600) << i;
    }
    // A range runs from its first reading up to, not including, its last.
    const std::vector<READING_ENTRY> part = Readings(5, 9, &ok, 2);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(part.size(), 4u);
    EXPECT_NEAR(part[3].value, all[8].value * 9 / 5 + 32, 0.051);
    EXPECT_EQ(SecondsOf(part[0].time, kBase), SecondsOf(all[5].time, kBase));
  }
}

// A stored count beyond the readings area delivers the area and says how many were lost.
TEST_F(Type4EndToEnd, MoreReadingsCountedThanTheAreaHoldsDeliverTheArea) {
  for (size_t layout : {size_t{1}, size_t{4}}) {
    const Map& m = kMaps[layout];
    SCOPED_TRACE(m.name);
    Header h;
    h.latestMinutes = Minutes(kBase, 2024, 4, 30, 6, 0);
    Use(m, h, {});
    if (HasFatalFailure()) return;
    Bytes memory = sim_.Memory();
    for (size_t i = 0; i < 2000; ++i) memory[m.header + i] = static_cast<uint8_t>(20 + i % 200);
    PutBE(memory, static_cast<size_t>(m.stored), 2, 2100);
    sim_.SetMemory(memory);
    Records r;
    ASSERT_EQ(ReadRecords(handle_, r), 1) << std::hex << Error();
    EXPECT_EQ(r.readings.readingCount, 2000u);
    EXPECT_EQ(Error(), 0x2000004b);
    EXPECT_EQ(Velmora_GetLastErrorEx(handle_), 100u);
    int32_t ok = 0;
    const std::vector<READING_ENTRY> all = Readings(0, 0xFFFFFFFFu, &ok);
    ASSERT_EQ(ok, 1) << std::hex << Error();
    ASSERT_EQ(all.size(), 2000u);
    const int64_t latest = int64_t{h.latestMinutes} * 60;
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_DOUBLE_EQ(all[i].value, TableDCelsius(static_cast<uint8_t>(20 + i % 200))) << i;
      ASSERT_EQ(SecondsOf(all[i].time, kBase), latest - int64_t(1999 - i) * 600) << i;
    }
  }
}

// The computer's clock pinned to a day of the test's choosing; it runs on from there.
class PinnedClock : public plat::Clock {
 public:
  int64_t NowMs() const override { return system_.NowMs() + shift_.load(); }
  int64_t MonotonicMs() const override { return system_.MonotonicMs(); }
  plat::ZoneInfo ZoneAt(int64_t utcMs) const override { return system_.ZoneAt(utcMs); }
  void Pin(int64_t utcSeconds) { shift_ = utcSeconds * 1000 - system_.NowMs(); }

 private:
  plat::SystemClock system_;
  std::atomic<int64_t> shift_{0};
};

// Seconds since 1970 of a UTC date, by the test's own calendar.
int64_t UnixSeconds(int y, int mo, int d, int h) { return A5Logger::SecondsSince(1970, y, mo, d, h); }

// Programmed with the computer's local time in one season and read in the same or the
// other: the first reading's time plus the zone difference the logger reports is the time
// the reading was taken, on the computer's clock when it is read.
TEST_F(Type4EndToEnd, TheZoneDifferenceFollowsTheSeasonsOfProgrammingAndReading) {
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  PinnedClock clock;
  plat::SetClockForTesting(&clock);
  struct Restore {
    bool had;
    std::string tz;
    ~Restore() {
      plat::SetClockForTesting(nullptr);
      if (had) {
        ::setenv("TZ", tz.c_str(), 1);
      } else {
        ::unsetenv("TZ");
      }
      ::tzset();
    }
  } restore{old != nullptr, saved};

  struct Season {
    const char* name;
    int month;
    int offsetHours;  // Berlin: UTC+1 in winter, UTC+2 in summer
  };
  const Season seasons[] = {{"January", 1, 1}, {"July", 7, 2}};
  for (size_t layout : {size_t{2}, size_t{4}}) {
    for (const Season& programmed : seasons) {
      for (const Season& read : seasons) {
        const Map& m = kMaps[layout];
        SCOPED_TRACE(testing::Message() << m.name << " programmed in " << programmed.name
                                        << ", read in " << read.name);
        clock.Pin(UnixSeconds(2024, programmed.month, 15, 12));
        Use(m, Header{}, {});
        if (HasFatalFailure()) return;
        Records r;
        ASSERT_EQ(ReadRecords(handle_, r), 1) << std::hex << Error();
        r.general.flags = static_cast<uint16_t>((r.general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                                (GENERAL_CLOCK_LOCAL << GENERAL_CLOCK_MODE_SHIFT));
        ASSERT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr,
                                  nullptr, 1),
                  1)
            << std::hex << Error();
        // The logger's clock shows the local time it was set to; it logs 13 readings, the
        // latest two hours on.
        const uint32_t setTo = sim_.ClockMinutes();
        const int year = 1990 + sim_.Memory()[m.yearOffset];
        EXPECT_NEAR(static_cast<double>(setTo),
                    static_cast<double>(Minutes(year, 2024, programmed.month, 15,
                                                12 + programmed.offsetHours, 0)),
                    2.0);
        Bytes memory = sim_.Memory();
        const uint32_t latest = setTo + 120;
        PutBE(memory, static_cast<size_t>(m.latest), 3, latest);
        PutBE(memory, static_cast<size_t>(m.stored), 2, 13);
        sim_.SetMemory(memory);

        clock.Pin(UnixSeconds(2024, read.month, 20, 9));
        Reopen();
        ASSERT_EQ(ReadRecords(handle_, r), 1) << std::hex << Error();
        const int64_t firstLogged = int64_t{latest - 120} * 60;
        EXPECT_EQ(SecondsOf(r.readings.firstReadingTime, year), firstLogged);
        // Taken at UTC = logger time - programming offset; shown at UTC + reading offset.
        EXPECT_EQ(r.readings.timeZoneOffset, (read.offsetHours - programmed.offsetHours) * 3600);
        EXPECT_EQ(r.general.timeZoneOffset, r.readings.timeZoneOffset);
        EXPECT_EQ((r.general.flags & GENERAL_FLAG_ZONE_DAYLIGHT) != 0, programmed.month == 7);
      }
    }
  }
}

// Faults on the line while the readings come in end the download with a clear error, each
// request tried no more often than the retry budget allows.
TEST_F(Type4EndToEnd, FaultsMidDownloadEndWithAClearError) {
  std::vector<uint8_t> codes(1500);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + i % 150);
  Header h;
  h.latestMinutes = Minutes(kBase, 2024, 5, 1);
  Use(kMaps[1], h, codes);
  if (HasFatalFailure()) return;
  int32_t ok = 0;
  const int before = sim_.RequestCount();
  ASSERT_EQ(Readings(0, 0xFFFFFFFFu, &ok).size(), codes.size());
  const int whole = sim_.RequestCount() - before;
  ASSERT_GT(whole, 6);

  // One spoilt reply is tried again and the download is whole.
  sim_.SetCorruptChecksum(simdev::Arm::Next);
  EXPECT_EQ(Readings(0, 0xFFFFFFFFu, &ok).size(), codes.size()) << std::hex << Error();

  struct Case {
    const char* name;
    int32_t error;
  };
  const Case cases[] = {{"silent from the middle on", VMAPI_ERR_NO_RESPONSE},
                        {"every sum spoilt", VMAPI_ERR_INVALID_RESPONSE},
                        {"every reply cut short", VMAPI_ERR_RESPONSE_SIZE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    if (HasFatalFailure()) return;
    sim_.ClearFaults();
    const int start = sim_.RequestCount();
    if (std::strcmp(c.name, "silent from the middle on") == 0) {
      sim_.AnswerOnly(start + whole / 2);
    } else if (std::strcmp(c.name, "every sum spoilt") == 0) {
      sim_.SetCorruptChecksum(simdev::Arm::Always);
    } else {
      sim_.SetCutShort(simdev::Arm::Always, 6);
    }
    EXPECT_TRUE(Readings(0, 0xFFFFFFFFu, &ok).empty());
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Error(), c.error) << std::hex << Error();
    // Three retries: four attempts of a request, a damaged reply restarting it at most three
    // more times.
    EXPECT_LE(sim_.RequestCount() - start, whole + 16);
    sim_.AnswerOnly(-1);
    sim_.ClearFaults();
  }
}

}  // namespace
