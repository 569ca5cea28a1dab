// Type-1 loggers end to end: a simulated 0xA5 logger on a pseudo-terminal, reached through
// the library's C API only. Expected values come from the logger's memory as the test laid
// it out and from formulas worked out here.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"

namespace {

using namespace a5test;
using simdev::A5Type1Layout;
using testsupport::Hex;

constexpr unsigned kCom = 43;
constexpr int kBase = 2020;  // 1990 + the year offset the header holds

std::string Show(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += Hex(f) + "\n";
  return s;
}

// Everything GetInfo gives for one channel.
struct Records {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  std::vector<CHANNEL_RECORD> channels;
  DISPLAY_INFO display{};
  alignas(EXTENDED_INFO) uint8_t extended[36] = {};
  EXTENDED_INFO* Extended() { return reinterpret_cast<EXTENDED_INFO*>(extended); }
};

class Type1EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    sim_.SetLineRate(0);
    header_.endMinutes = Minutes(kBase, 2024, 3, 1, 12, 0);
    header_.startMinutes = Minutes(kBase, 2024, 2, 1, 8, 0);
    Load(header_, {});
    sim_.SetClock(Minutes(kBase, 2024, 3, 1, 12, 5), 30);
    sim_.SetStart(header_.startMinutes);
    sim_.Start();
    Open({1});
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  void Open(std::vector<uint32_t> order) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())), 1);
  }
  void Load(const Type1SmallHeader& h, const std::vector<uint8_t>& codes) {
    Bytes m = Type1SmallMemory(h);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t c : codes) sets.push_back({c});
    sim_.LogReadings(m, sets);
    sim_.SetMemory(m);
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // flags 1 reads everything from the logger, 0 what the device's image holds from it.
  void Read(Records& r, uint16_t channels = 1, uint32_t flags = 0) {
    r.general.size = GENERAL_INFO_SIZE;
    r.logging.size = LOGGING_INFO_SIZE;
    r.readings.size = READINGS_INFO_SIZE;
    r.channels.assign(channels, CHANNEL_RECORD{});
    for (CHANNEL_RECORD& c : r.channels) {
      c.size = CHANNEL_RECORD_SIZE;
      for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
    }
    r.display.size = DISPLAY_INFO_SIZE;
    r.extended[0] = sizeof r.extended;
    ASSERT_EQ(Velmora_GetInfo(handle_, &r.general, &r.logging, &r.readings, channels,
                              r.channels.data(), &r.display, r.Extended(), flags),
              1)
        << std::hex << Error();
  }

  std::vector<READING_ENTRY> Readings(uint32_t channel, uint32_t first, uint32_t last,
                                      int32_t* ok, uint32_t toDevice = 0) {
    std::vector<READING_ENTRY> entries(2100);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    *ok = Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, channel, first, last,
                                toDevice);
    entries.resize(*ok == 1 ? request.count : 0);
    return entries;
  }

  Type1SmallHeader header_;
  simdev::A5Logger sim_{kCom, A5Type1Layout(1, 2)};
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(Type1EndToEnd, InformationFillsEveryRecord) {
  std::vector<uint8_t> codes(300);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(60 + i % 120);
  Load(header_, codes);
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records r;
  Read(r);
  if (HasFatalFailure()) return;
  VERSION_INFO v{};
  v.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1);
  EXPECT_EQ(v.productType, 1u);
  EXPECT_EQ(v.firmwareMajor, 1);
  EXPECT_EQ(v.firmwareMinor, 2);
  EXPECT_EQ(v.revision, 'a');

  const GENERAL_INFO& g = r.general;
  EXPECT_EQ(g.productType, 1u);
  EXPECT_EQ(g.channelCount, 1);
  EXPECT_EQ(g.memoryCapacity, 2000u);
  EXPECT_STREQ(g.serial, "0512-3AB");
  EXPECT_STREQ(g.description, "Cold room 1");
  EXPECT_EQ(g.maxDescriptionLength, 16);
  EXPECT_NE(g.flags & GENERAL_FLAG_LOGGING, 0);
  EXPECT_EQ(V(g.readyPercent), 100);
  EXPECT_NE(std::string(g.modelCode), "");
  // The logger's clock, read a moment ago.
  EXPECT_NEAR(static_cast<double>(SecondsOf(g.clock, kBase)),
              static_cast<double>(int64_t{Minutes(kBase, 2024, 3, 1, 12, 5)} * 60 + 30), 5.0);

  const LOGGING_INFO& l = r.logging;
  EXPECT_EQ(V(l.interval), 900u);
  EXPECT_EQ(V(l.memoryCapacity), 2000u);
  EXPECT_EQ(V(l.readingLimit), 2000u);
  EXPECT_EQ(V(l.startMode), 8);
  EXPECT_EQ(SecondsOf(l.startTime, kBase), int64_t{header_.startMinutes} * 60);

  const READINGS_INFO& ri = r.readings;
  EXPECT_EQ(ri.readingCount, 300u);
  EXPECT_EQ(ri.interval, 900u);
  EXPECT_EQ(ri.channelMask, 1u);
  EXPECT_EQ(ri.flags & READINGS_FLAG_WRAPPED, 0);
  EXPECT_EQ(SecondsOf(ri.firstReadingTime, kBase), int64_t{header_.endMinutes} * 60 - 299 * 900);

  const CHANNEL_RECORD& c = r.channels[0];
  EXPECT_EQ(V(c.kindSelected), 8);
  EXPECT_NE(c.flags & CHANNEL_FLAG_ENABLED, 0);
  const MEASUREMENT_BLOCK& b = c.blocks[3];
  EXPECT_EQ(V(b.unit), 1);
  // Limits are kept in whole degrees Fahrenheit.
  EXPECT_DOUBLE_EQ(V(b.highLimit), std::round((80.0 - 32.0) / 1.8));
  EXPECT_DOUBLE_EQ(V(b.lowLimit), 0.0);

  const EXTENDED_INFO* x = r.Extended();
  uint32_t memory = 0;
  uint16_t trip = 0;
  std::memcpy(&memory, reinterpret_cast<const uint8_t*>(x) + 8, 4);
  std::memcpy(&trip, reinterpret_cast<const uint8_t*>(x) + 12, 2);
  EXPECT_EQ(memory, 2048u);
  EXPECT_EQ(trip, 3);
}

TEST_F(Type1EndToEnd, ReadingsFollowTheRangeRuleWrappedOrNot) {
  for (size_t logged : {size_t{300}, size_t{2100}}) {
    SCOPED_TRACE(logged);
    std::vector<uint8_t> codes(logged);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(20 + (i * 7) % 200);
    Load(header_, codes);
    Open({1});
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
    int32_t ok = 0;
    const std::vector<READING_ENTRY> all = Readings(0, 0, 0xFFFFFFFFu, &ok);
    ASSERT_EQ(ok, 1) << std::hex << Error();
    // Wrapped, the set at the write position is given up: capacity - 1 readings, the newest.
    const size_t held = logged > 2000 ? 1999 : logged;
    ASSERT_EQ(all.size(), held);
    const size_t lost = logged - held;
    const int64_t end = int64_t{header_.endMinutes} * 60;
    for (size_t i = 0; i < held; ++i) {
      ASSERT_DOUBLE_EQ(all[i].value, TableDCelsius(codes[lost + i])) << i;
      ASSERT_EQ(SecondsOf(all[i].time, kBase), end - int64_t(held - 1 - i) * 900) << i;
    }
    // First up to but not including last.
    const std::vector<READING_ENTRY> part = Readings(0, 10, 20, &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(part.size(), 10u);
    EXPECT_DOUBLE_EQ(part[0].value, all[10].value);
    EXPECT_DOUBLE_EQ(part[9].value, all[19].value);
    // A range past the newest ends at it.
    const std::vector<READING_ENTRY> tail = Readings(0, held - 3, held + 50, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(tail.size(), 3u);
  }
}

// The logger goes on logging between reads: a read from the device takes the count it
// holds now, with every reading's time counted from the newest, as a new connection
// does; another logger on the port is read with its own count.
TEST_F(Type1EndToEnd, EveryReadFromTheDeviceTakesTheCountItHoldsNow) {
  std::vector<uint8_t> codes(300);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + i % 150);
  Load(header_, codes);
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records first;
  Read(first);
  if (HasFatalFailure()) return;
  ASSERT_EQ(first.readings.readingCount, 300u);

  Bytes m = sim_.Memory();
  sim_.LogReadings(m, std::vector<std::vector<uint8_t>>(20, std::vector<uint8_t>{7}));
  sim_.SetMemory(m);
  ASSERT_EQ(A5Logger::GetBE(m, 7, 2), 320u);

  Records again;
  Read(again, 1, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(again.readings.readingCount, 320u);
  int32_t ok = 0;
  const std::vector<READING_ENTRY> all = Readings(0, 0, 0xFFFFFFFFu, &ok, 1);
  ASSERT_EQ(ok, 1) << std::hex << Error();
  ASSERT_EQ(all.size(), 320u);
  EXPECT_DOUBLE_EQ(all[299].value, TableDCelsius(codes[299]));
  EXPECT_DOUBLE_EQ(all[319].value, TableDCelsius(7));
  // The newest reading is the one at the header's end time.
  const int64_t end = int64_t{header_.endMinutes} * 60;
  EXPECT_EQ(SecondsOf(all[319].time, kBase), end);
  EXPECT_EQ(SecondsOf(all[0].time, kBase), end - 319 * 900);

  Type1SmallHeader other = header_;
  other.serial[3] = 0xAC;
  Load(other, std::vector<uint8_t>(310, 9));
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records swapped;
  Read(swapped, 1, 1);
  if (HasFatalFailure()) return;
  EXPECT_STREQ(swapped.general.serial, "0512-3AC");
  EXPECT_EQ(swapped.readings.readingCount, 310u);

  sim_.SetMemory(m);
  Open({1});
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records fresh;
  Read(fresh, 1, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(fresh.readings.readingCount, 320u);
}

TEST_F(Type1EndToEnd, ProgrammingWritesOnlyTheChangedBytes) {
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records r;
  Read(r);
  if (HasFatalFailure()) return;
  sim_.ClearWrites();
  // One character of the description.
  r.general.description[5] = 'R';
  ASSERT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            1)
      << std::hex << Error();
  const std::vector<Bytes> writes = sim_.Writes();
  // The clock-and-start command, then one write of the one byte (address 37).
  ASSERT_GE(writes.size(), 2u) << Show(writes);
  EXPECT_EQ(writes[0][1], 0xE0) << Show(writes);
  EXPECT_EQ(Hex(writes[1]), Hex(WriteFrame(37, {'R'}))) << Show(writes);
  for (size_t i = 2; i < writes.size(); ++i) EXPECT_NE(writes[i][1], 0xE7) << Show(writes);
  const Bytes m = sim_.Memory();
  EXPECT_EQ(std::string(m.begin() + 32, m.begin() + 43), "Cold Room 1");

  // Read back: the change is there and everything else as it was.
  Records back;
  Read(back);
  EXPECT_STREQ(back.general.description, "Cold Room 1");
  EXPECT_STREQ(back.general.serial, r.general.serial);
  EXPECT_EQ(V(back.logging.interval), V(r.logging.interval));
}

// The logger counts its interval in whole minutes: one it cannot keep is refused, and
// nothing of the call is sent.
TEST_F(Type1EndToEnd, AnIntervalTheLoggerCannotKeepIsRefused) {
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  for (uint32_t seconds : {90u, 150u, 3630u}) {
    SCOPED_TRACE(seconds);
    Records r;
    Read(r);
    if (HasFatalFailure()) return;
    const Bytes before = sim_.Memory();
    sim_.ClearWrites();
    std::strcpy(r.general.description, "Not sent");
    r.logging.interval = seconds;
    EXPECT_EQ(Velmora_SetInfo(handle_, &r.general, &r.logging, nullptr, 0, nullptr, nullptr,
                              nullptr, 1),
              0);
    EXPECT_EQ(Error(), 0x20000012);
    EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
    EXPECT_TRUE(sim_.Memory() == before);
  }
}

TEST_F(Type1EndToEnd, ALoggerNotReadyIsNotProgrammed) {
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records r;
  Read(r);
  if (HasFatalFailure()) return;
  sim_.SetReady(false);
  Records again;
  Read(again);  // the library learns the logger's state
  sim_.ClearWrites();
  std::strcpy(again.general.description, "Not now");
  EXPECT_EQ(Velmora_SetInfo(handle_, &again.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            0);
  EXPECT_EQ(Error(), 0x2000003d);
  EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
}

TEST_F(Type1EndToEnd, AWriteFailingPartWayIsCompletedByTheNextProgramming) {
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records r;
  Read(r);
  if (HasFatalFailure()) return;
  sim_.ClearWrites();
  // Every byte of the description: two writes (32-40, 41-47) after the clock command.
  std::strcpy(r.general.description, "ABCDEFGHIJKLMNOP");
  sim_.AnswerWritesOnly(2);  // the clock command and the first write only
  EXPECT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            0);
  EXPECT_NE(Error(), 0);
  Bytes m = sim_.Memory();
  EXPECT_EQ(std::string(m.begin() + 32, m.begin() + 41), "ABCDEFGHI");
  EXPECT_NE(std::string(m.begin() + 41, m.begin() + 48), "JKLMNOP");

  sim_.AnswerWritesOnly(-1);
  ASSERT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            1)
      << std::hex << Error();
  m = sim_.Memory();
  EXPECT_EQ(std::string(m.begin() + 32, m.begin() + 48), "ABCDEFGHIJKLMNOP");
}

// The clock counts 24-bit minutes from 1990 plus the year offset: with offset 0 it would
// wrap after 2021-11-24 20:16. Programming raises the offset until every time fits.
TEST_F(Type1EndToEnd, TheClockIsCountedFromAYearThatHoldsNow) {
  Type1SmallHeader h = header_;
  h.yearOffset = 0;
  h.startMinutes = 0;
  h.endMinutes = 0;
  Load(h, {});
  sim_.SetClock(0, 0);
  sim_.SetStart(0);
  Open({1});
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records r;
  Read(r);
  if (HasFatalFailure()) return;
  r.general.flags = static_cast<uint16_t>((r.general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                          (GENERAL_CLOCK_UTC << GENERAL_CLOCK_MODE_SHIFT));
  ASSERT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            1)
      << std::hex << Error();
  const Bytes m = sim_.Memory();
  const int base = 1990 + m[20];
  const SYSTEMTIME now = plat::GetClock().UtcNow();
  EXPECT_GT(m[20], 0);
  EXPECT_LE(base, now.wYear);
  // The logger now runs at UTC counted from that base.
  EXPECT_NEAR(static_cast<double>(sim_.ClockMinutes()),
              static_cast<double>(SecondsOf(now, base) / 60), 2.0);
  Records back;
  Read(back);
  EXPECT_NEAR(static_cast<double>(SecondsOf(back.general.clock)), static_cast<double>(SecondsOf(now)),
              90.0);
}

TEST_F(Type1EndToEnd, ASerialThatDoesNotReadBackIsLeftAlone) {
  Type1SmallHeader h = header_;
  h.serial[2] = 0x1F;  // its text shows three hex digits where the writer reads two
  Load(h, {});
  Open({1});
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  Records r;
  Read(r);
  if (HasFatalFailure()) return;
  EXPECT_STREQ(r.general.serial, "0512-1FAB");
  std::strcpy(r.general.description, "Other");
  ASSERT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            1)
      << std::hex << Error();
  const Bytes m = sim_.Memory();
  EXPECT_EQ(Hex(Bytes(m.begin(), m.begin() + 4)), "05 12 1F AB");
}

struct PasswordCase {
  const char* text;
  bool accepted;
  const char* stored;  // the two bytes after, as hex
};

TEST_F(Type1EndToEnd, PasswordsAreUpToFourDigits) {
  const PasswordCase cases[] = {
      {"1234", true, "12 34"}, {"12", true, "12 FF"},  {"1", true, "1F FF"},
      {"", true, "FF FF"},     {"A1", false, "FF FF"}, {"12345", false, "FF FF"},
      {"12a4", false, "FF FF"},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.text);
    Load(header_, {});
    Open({1});
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
    sim_.ClearWrites();
    const int32_t ok = Velmora_SetPassword(handle_, c.text, 0xFFFFFFFFu, 0x3, 1);
    EXPECT_EQ(ok, c.accepted ? 1 : 0) << std::hex << Error();
    const Bytes m = sim_.Memory();
    EXPECT_EQ(Hex(Bytes(m.begin() + 24, m.begin() + 26)), c.stored);
    if (!c.accepted) {
      EXPECT_EQ(Error(), 0x20000019);
      EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
      // Nothing is left pending: the next programming writes the old password.
      Records r;
      Read(r);
      ASSERT_EQ(Velmora_SetInfo(handle_, &r.general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
                1)
          << std::hex << Error();
      const Bytes after = sim_.Memory();
      EXPECT_EQ(Hex(Bytes(after.begin() + 24, after.begin() + 26)), "FF FF");
    } else {
      char back[16] = {};
      ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 1), 1) << std::hex << Error();
      EXPECT_STREQ(back, c.text);
    }
  }
}

TEST_F(Type1EndToEnd, DamagedPasswordDigitsGiveTheFactoryPassword) {
  Type1SmallHeader h = header_;
  h.password[0] = 0x1A;
  h.password[1] = 0x34;
  Load(h, {});
  Open({1});
  char back[16] = {};
  ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 1), 1) << std::hex << Error();
  EXPECT_STREQ(back, "8062");
}

struct FaultCase {
  const char* name;
  void (*arm)(simdev::A5Logger&);
  bool vanishes;
};

// Each fault on a fresh logger (a vanished one cannot come back): the download ends with a
// clear error, and no request is tried more often than the profile's retries allow.
TEST(Type1Faults, FaultsMidDownloadEndInAClearErrorWithinTheRetries) {
  constexpr uint16_t kRetries = 3;
  ASSERT_TRUE(UseQuickProfiles(kRetries));
  const FaultCase cases[] = {
      // Falls silent after the identity, header and first reading reads.
      {"silent", [](simdev::A5Logger& s) { s.AnswerOnly(s.RequestCount() + 4); }, false},
      {"bad sums", [](simdev::A5Logger& s) { s.SetCorruptChecksum(simdev::Arm::Always); }, false},
      {"vanish early", [](simdev::A5Logger& s) { s.SetVanish(simdev::Arm::Next, 3); }, true},
      {"vanish late", [](simdev::A5Logger& s) { s.SetVanish(simdev::Arm::Next, 200); }, true},
  };
  Type1SmallHeader header;
  header.endMinutes = Minutes(kBase, 2024, 3, 1, 12, 0);
  Bytes memory = Type1SmallMemory(header);
  {
    simdev::A5Logger layoutOnly(0, A5Type1Layout(1, 2));
    std::vector<std::vector<uint8_t>> sets(1500, std::vector<uint8_t>{100});
    layoutOnly.LogReadings(memory, sets);
  }
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto sim = std::make_unique<simdev::A5Logger>(kCom + 13, A5Type1Layout(1, 2));
    sim->SetLineRate(0);
    sim->SetMemory(memory);
    sim->Start();
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    ASSERT_NE(h, nullptr);
    uint32_t order[] = {1};
    ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 13, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
    READINGS_INFO info{};
    info.size = READINGS_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, &info, 0, nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(info.readingCount, 1500u);
    const int before = sim->RequestCount();
    c.arm(*sim);
    std::vector<double> values(1501);
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = 1;
    request.entries = values.data();
    EXPECT_EQ(Velmora_GetReadingsEx(h, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu, 0), 0);
    EXPECT_NE(Velmora_GetLastError(h), 0);
    if (!c.vanishes) {
      // The first request that meets the fault is tried once and retried kRetries times.
      EXPECT_LE(sim->RequestCount() - before, 4 + kRetries + 1);
    } else {
      EXPECT_TRUE(sim->Vanished());
    }
    Velmora_CloseDevice(h);
    sim.reset();
  }
}

}  // namespace

namespace {

// The memory of an 8 KB firmware-2.2 logger logging both channels every `minutes`, with
// the sensor codes of its channels (a nibble each) and thermistors by sensor type.
Bytes TwoChannelMemory(uint8_t minutes, uint8_t sensorCodes) {
  Bytes m(8192, 0);
  std::memcpy(m.data(), "\x07\x21\x04\x56", 4);
  m[4] = minutes;
  m[12] = 0x83;  // logging, both channels
  m[16] = sensorCodes;
  m[20] = 30;
  PutBE(m, 61, 2, 0x1F00);
  m[64] = 0xFF;
  return m;
}

// A two-channel logger of firmware 2.2 (which overwrites when full) with 8 KB of memory:
// each reading set holds both channels, and each channel downloads its own codes.
TEST(Type1TwoChannels, EachChannelDownloadsItsOwnReadings) {
  ASSERT_TRUE(UseQuickProfiles());
  const simdev::A5Layout layout = A5Type1Layout(2, 2, 0, 8192, 0x1F00);
  simdev::A5Logger sim(kCom + 10, layout);
  sim.SetLineRate(0);
  Bytes m = TwoChannelMemory(5, 0x99);  // thermistor D on both
  PutBE(m, 9, 3, Minutes(kBase, 2024, 7, 1, 6, 0));
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap);
    const size_t sets = wrap ? 4100 : 1000;  // the area holds 3,968 sets
    std::vector<std::vector<uint8_t>> codes(sets);
    for (size_t i = 0; i < sets; ++i) {
      codes[i] = {static_cast<uint8_t>(30 + i % 100), static_cast<uint8_t>(200 - i % 90)};
    }
    Bytes image = m;
    sim.LogReadings(image, codes);
    sim.SetMemory(image);
    if (!wrap) sim.Start();
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    ASSERT_NE(h, nullptr);
    uint32_t order[] = {3, 1};
    ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 10, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 2), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
    READINGS_INFO info{};
    info.size = READINGS_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, &info, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(h);
    // Wrapped: the set at the write position is given up.
    const size_t held = wrap ? 3968 - 1 : sets;
    EXPECT_EQ(info.readingCount, held);
    EXPECT_EQ(info.channelMask, 3u);
    for (uint32_t channel : {0u, 1u}) {
      std::vector<READING_ENTRY> entries(held + 1);
      READINGS_REQUEST_KIND2 request{};
      request.size = READINGS_REQUEST_KIND2_SIZE64;
      request.unit = 1;
      request.entries = entries.data();
      ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, channel, 0, 0xFFFFFFFFu, 0), 1)
          << std::hex << Velmora_GetLastError(h);
      ASSERT_EQ(request.count, held);
      const int64_t end = int64_t{Minutes(kBase, 2024, 7, 1, 6, 0)} * 60;
      for (size_t i = 0; i < held; ++i) {
        ASSERT_DOUBLE_EQ(entries[i].value, TableDCelsius(codes[sets - held + i][channel]))
            << "channel " << channel << " reading " << i;
        ASSERT_EQ(SecondsOf(entries[i].time, kBase), end - int64_t(held - 1 - i) * 300) << i;
      }
    }
    Velmora_CloseDevice(h);
  }
}

// The channel records alone, as read and with channel 1's limits edited, program the
// logger: a new connection reads both channels back as they were given.
TEST(Type1TwoChannels, ChannelRecordsAloneProgramWhatTheyHold) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 16, A5Type1Layout(2, 2, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  const Bytes m = TwoChannelMemory(5, 0x99);  // thermistor D on both
  sim.SetMemory(m);
  sim.Start();
  auto open = [&] {
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    uint32_t order[] = {1};
    EXPECT_EQ(Velmora_InitSerialConnection(h, kCom + 16, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
    EXPECT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
    return h;
  };
  auto read = [](DEVICE_HANDLE* h, std::vector<CHANNEL_RECORD>& channels) {
    channels.assign(16, CHANNEL_RECORD{});
    for (CHANNEL_RECORD& c : channels) {
      c.size = CHANNEL_RECORD_SIZE;
      for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
    }
    return Velmora_GetInfo(h, nullptr, nullptr, nullptr, 16, channels.data(), nullptr, nullptr, 0);
  };
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    DEVICE_HANDLE* h = open();
    std::vector<CHANNEL_RECORD> given;
    ASSERT_EQ(read(h, given), 1) << std::hex << Velmora_GetLastError(h);
    if (edit) {
      given[1].blocks[3].lowLimit = -5.0;   // 23 F
      given[1].blocks[3].highLimit = 30.0;  // 86 F
    }
    EXPECT_EQ(Velmora_SetInfo(h, nullptr, nullptr, nullptr, 16, given.data(), nullptr, nullptr, 1), 1)
        << std::hex << Velmora_GetLastError(h);
    Velmora_CloseDevice(h);
    h = open();
    std::vector<CHANNEL_RECORD> back;
    ASSERT_EQ(read(h, back), 1) << std::hex << Velmora_GetLastError(h);
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(V(back[c].flags), V(given[c].flags));
      EXPECT_DOUBLE_EQ(V(back[c].blocks[3].lowLimit), V(given[c].blocks[3].lowLimit));
      EXPECT_DOUBLE_EQ(V(back[c].blocks[3].highLimit), V(given[c].blocks[3].highLimit));
    }
    Velmora_CloseDevice(h);
  }
}

}  // namespace

namespace {

// A configurable input set up as a linear input (0 to 100.0 in the sensor's own unit) on
// channel 0 of a firmware-2.2 logger, a thermistor on channel 1.
TEST(Type1LinearInput, ReadsItsRangeAndItsReadings) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 11, A5Type1Layout(2, 2, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  Bytes m = TwoChannelMemory(1, 0x9F);  // channel 0 configurable (15), channel 1 thermistor D
  PutBE(m, 9, 3, Minutes(kBase, 2024, 7, 1, 6, 0));
  m[64] = 0xF1;           // sensor-type byte: channel 0 a linear input
  PutBE(m, 65, 2, 0);     // range low, raw
  PutBE(m, 67, 2, 1000);  // range high, raw
  m[69] = 0x01;           // one decimal
  m[63] = Sum8(Bytes(m.begin() + 64, m.begin() + 96));
  std::vector<std::vector<uint8_t>> codes;
  for (int i = 0; i < 256; ++i) codes.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(100)});
  sim.LogReadings(m, codes);
  sim.SetMemory(m);
  sim.Start();
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  ASSERT_NE(h, nullptr);
  uint32_t order[] = {1};
  ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 11, nullptr, 0), 1);
  ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
  ASSERT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
  std::vector<CHANNEL_RECORD> channels(2);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, nullptr, 2, channels.data(), nullptr, nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  EXPECT_EQ(V(channels[0].kindSelected), 1);
  EXPECT_EQ(V(channels[1].kindSelected), 8);
  EXPECT_EQ(V(channels[0].blocks[0].unit), 0x8000);
  // The raw range 0 to 1,000 with one decimal: two value decimals.
  EXPECT_EQ(V(channels[0].decimals), 2);

  std::vector<double> values(257);
  READINGS_REQUEST request{};
  request.size = READINGS_REQUEST_SIZE64;
  request.entries = values.data();
  ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  ASSERT_EQ(request.count, 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(values[i], std::round(100.0 * i / 255.0 * 100.0) / 100.0, 1e-9) << i;
  }
  Velmora_CloseDevice(h);
}

}  // namespace

namespace {

// The configuration segment at the top of memory holds the alarm thresholds of firmware 2
// and later; it counts only while its identity and sum hold.
TEST(Type1Segment, AlarmThresholdsComeFromAValidSegmentOnly) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 12, A5Type1Layout(2, 2, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  sim.Start();
  for (bool valid : {true, false}) {
    SCOPED_TRACE(valid);
    Bytes m(8192, 0);
    m[4] = 1;
    m[12] = 0x83;
    m[16] = 0x99;
    m[20] = 30;
    PutBE(m, 61, 2, 0x1F00);
    m[64] = 0xFF;
    // Channel 0: threshold B (segment byte 14) code 50, threshold A (byte 15) code 150.
    A5Logger::PutSegment(m, 8192 - 32, {0, 0, 0, 0x25, 0, 0, 0, 0, 0, 0, 0, 50, 150, 0, 0});
    if (!valid) m[8192 - 32 + 18] ^= 0xFF;
    sim.SetMemory(m);
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    ASSERT_NE(h, nullptr);
    uint32_t order[] = {1};
    ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 12, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
    std::vector<CHANNEL_RECORD> channels(2);
    for (CHANNEL_RECORD& c : channels) {
      c.size = CHANNEL_RECORD_SIZE;
      for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
    }
    ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, nullptr, 2, channels.data(), nullptr, nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(h);
    const MEASUREMENT_BLOCK& b = channels[0].blocks[3];
    if (valid) {
      EXPECT_DOUBLE_EQ(V(b.alarmA), TableDCelsius(150));
      EXPECT_DOUBLE_EQ(V(b.alarmB), TableDCelsius(50));
      EXPECT_NE(channels[0].alarmOptionsSupported, 0);
    } else {
      EXPECT_EQ(channels[0].alarmOptionsSupported, 0);
    }
    Velmora_CloseDevice(h);
  }
}

}  // namespace

namespace {

// A temperature and humidity logger (firmware 3.2): channel 1 converts through the two
// calibration tables of the header (here the same points at 0 and 40 degrees: the humidity
// falls by 10 % for every 20 codes from code 230), whatever the temperature of its set.
TEST(Type1Humidity, TheHumidityChannelReadsThroughItsTables) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 14, A5Type1Layout(3, 2, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  Bytes m(8192, 0);
  m[4] = 1;
  m[12] = 0x83;
  m[16] = 0x09;  // channel 0 thermistor D
  m[20] = 30;
  PutBE(m, 61, 2, 0x1F00);
  // The calibration header: 15 June 2024, format 0.
  m[64] = 0x15;
  m[65] = 0x06;
  m[66] = 0x24;
  for (size_t table : {size_t{72}, size_t{84}}) {
    m[table] = table == 72 ? 0 : 40;  // the table's temperature
    for (int j = 0; j <= 10; ++j) m[table + 1 + j] = static_cast<uint8_t>(230 - 20 * j);
  }
  m[63] = Sum8(Bytes(m.begin() + 64, m.begin() + 96));
  // Sets at 20 degrees and at 60 (beyond the warmer table).
  uint8_t hot = 0;
  uint8_t mild = 0;
  for (int c = 0; c < 256; ++c) {
    if (hot == 0 && TableDCelsius(static_cast<uint8_t>(c)) >= 60.0) hot = static_cast<uint8_t>(c);
    if (mild == 0 && TableDCelsius(static_cast<uint8_t>(c)) >= 20.0) mild = static_cast<uint8_t>(c);
  }
  ASSERT_NE(hot, 0);
  const std::vector<std::vector<uint8_t>> sets = {
      {mild, 130}, {mild, 150}, {hot, 210}, {hot, 214}, {mild, 50}, {hot, 190}};
  sim.LogReadings(m, sets);
  sim.SetMemory(m);
  sim.Start();
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  ASSERT_NE(h, nullptr);
  uint32_t order[] = {1};
  ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 14, nullptr, 0), 1);
  ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
  ASSERT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
  std::vector<CHANNEL_RECORD> channels(2);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, nullptr, 2, channels.data(), nullptr, nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  EXPECT_EQ(V(channels[0].kindSelected), 8);
  EXPECT_EQ(V(channels[1].kindSelected), 2);

  std::vector<READING_VALUE_STATUS> rh(sets.size() + 1);
  READINGS_REQUEST request{};
  request.size = READINGS_REQUEST_SIZE64;
  request.unit = 1;
  request.entries = rh.data();
  ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_VALUE_STATUS, &request, 1, 0, 0xFFFFFFFFu, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  ASSERT_EQ(request.count, sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(rh[i].value, (230.0 - sets[i][1]) / 2.0);
  }
  // The temperature channel of the pair reads its own codes.
  std::vector<double> t(sets.size() + 1);
  request.unit = 1;
  request.entries = t.data();
  ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  ASSERT_EQ(request.count, sets.size());
  for (size_t i = 0; i < sets.size(); ++i) EXPECT_DOUBLE_EQ(t[i], TableDCelsius(sets[i][0])) << i;
  Velmora_CloseDevice(h);
}

}  // namespace

namespace {

// The computer's clock moved on by the test: the counter's rate is pulses over the time
// between two reads of its register.
class ShiftedClock : public plat::Clock {
 public:
  int64_t NowMs() const override { return system_.NowMs() + shift_.load(); }
  int64_t MonotonicMs() const override { return system_.MonotonicMs(); }
  plat::ZoneInfo ZoneAt(int64_t utcMs) const override { return system_.ZoneAt(utcMs); }
  void Advance(int64_t ms) { shift_ += ms; }

 private:
  plat::SystemClock system_;
  std::atomic<int64_t> shift_{0};
};

// A firmware-4.0 logger: channel 0 a thermistor, channel 1 a counter input of one pulse a
// unit, counted per hour (time base index 2), full scale 100. Its register holds four BCD
// digits and goes from 9,999 on to 0.
TEST(Type1Counter, TheCurrentRateCountsPulsesAcrossTheRegistersWrap) {
  ASSERT_TRUE(UseQuickProfiles());
  ShiftedClock clock;
  plat::SetClockForTesting(&clock);
  struct Restore {
    ~Restore() { plat::SetClockForTesting(nullptr); }
  } restore;
  simdev::A5Logger sim(kCom + 15, A5Type1Layout(4, 0, 0, 8192, 0x1F00));
  sim.SetLineRate(0);
  Bytes m(8192, 0);
  m[4] = 1;
  m[12] = 0x83;
  m[16] = 0x09;
  m[20] = 30;
  PutBE(m, 61, 2, 0x1F00);
  m[64] = 0xFF;           // both nibbles 15: channel 1 a counter input
  PutBE(m, 68, 2, 1);     // pulses a unit
  m[70] = 2;              // per hour
  PutBE(m, 72, 2, 1);     // scale
  PutBE(m, 74, 2, 100);   // full scale
  m[63] = Sum8(Bytes(m.begin() + 64, m.begin() + 96));
  sim.SetMemory(m);
  sim.Start();
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  ASSERT_NE(h, nullptr);
  uint32_t order[] = {1};
  ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 15, nullptr, 0), 1);
  ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
  std::vector<CHANNEL_RECORD> channels(2);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h, nullptr, nullptr, nullptr, 2, channels.data(), nullptr, nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  EXPECT_EQ(V(channels[1].kindSelected), 4);

  auto rate = [&](uint16_t count) {
    sim.SetCounter(count);
    CURRENT_READING entries[2] = {};
    for (CURRENT_READING& e : entries) e.size = CURRENT_READING_SIZE;
    uint32_t mask = 0x2;
    EXPECT_EQ(Velmora_GetCurrentReadings(h, entries, &mask), 1) << std::hex << Velmora_GetLastError(h);
    EXPECT_EQ(mask, 0x2u);
    return V(entries[0].value);
  };
  EXPECT_DOUBLE_EQ(rate(9998), 0.0);  // no earlier read: no rate yet
  clock.Advance(3'600'000);
  EXPECT_NEAR(rate(5), 7.0, 0.01);    // 9,999, 0, 1, ... 5: seven pulses in the hour
  clock.Advance(3'600'000);
  EXPECT_NEAR(rate(19), 14.0, 0.01);
  clock.Advance(7'200'000);
  EXPECT_NEAR(rate(33), 7.0, 0.01);   // fourteen in two hours
  Velmora_CloseDevice(h);
}

// A logger of firmware 9 keeps the electronics' two internal temperatures in header bytes 7
// and 8, as codes of channel 0's thermistor. The extended record names the unit its two
// values are in, and it is the same record whether a caller asks for it alone (as a
// configuration read does) or beside every other record, whatever unit the channel records
// ask for.
TEST(Type1InternalSensors, TheExtendedRecordIsTheSameAloneOrBesideEveryRecord) {
  ASSERT_TRUE(UseQuickProfiles());
  simdev::A5Logger sim(kCom + 17, A5Type1Layout(9, 1));
  sim.SetLineRate(0);
  constexpr uint8_t kRawA = 0x5C;
  constexpr uint8_t kRawB = 0x71;
  Bytes m = Type1SmallMemory(Type1SmallHeader{}, true);
  m[7] = kRawA;
  m[8] = kRawB;
  sim.SetMemory(m);
  sim.Start();

  // Celsius from a value in unit 1 (Celsius) or 2 (Fahrenheit); any other unit is no
  // temperature scale the values could be in.
  auto celsius = [](double value, uint16_t unit) {
    EXPECT_TRUE(unit == 1 || unit == 2) << "unit " << unit;
    return unit == 2 ? (value - 32.0) / 1.8 : value;
  };
  struct Case {
    const char* name;
    bool everyRecord;
    uint16_t channelUnit;  // the unit the channel records ask for
  };
  const Case cases[] = {
      {"alone", false, 0},
      {"beside every record, channels in Celsius", true, 1},
      {"beside every record, channels in Fahrenheit", true, 2},
  };
  std::vector<uint8_t> alone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    ASSERT_NE(h, nullptr);
    uint32_t order[] = {1};
    ASSERT_EQ(Velmora_InitSerialConnection(h, kCom + 17, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
    Records r;
    r.extended[0] = sizeof r.extended;
    int32_t ok = 0;
    if (c.everyRecord) {
      r.general.size = GENERAL_INFO_SIZE;
      r.logging.size = LOGGING_INFO_SIZE;
      r.readings.size = READINGS_INFO_SIZE;
      r.display.size = DISPLAY_INFO_SIZE;
      r.channels.assign(2, CHANNEL_RECORD{});
      for (CHANNEL_RECORD& record : r.channels) {
        record.size = CHANNEL_RECORD_SIZE;
        for (MEASUREMENT_BLOCK& b : record.blocks) b.unit = c.channelUnit;
      }
      ok = Velmora_ConfirmPassword(h, "", 0, 0x3);
      if (ok == 1) {
        ok = Velmora_GetInfo(h, &r.general, &r.logging, &r.readings, 2, r.channels.data(), &r.display,
                             r.Extended(), 1);
      }
    } else {
      ok = Velmora_GetInfo(h, nullptr, nullptr, nullptr, 0, nullptr, nullptr, r.Extended(), 1);
    }
    const int32_t error = Velmora_GetLastError(h);
    Velmora_CloseDevice(h);
    ASSERT_EQ(ok, 1) << std::hex << error;
    if (c.everyRecord) {
      ASSERT_EQ(V(r.channels[0].kindSelected), 8);
      EXPECT_EQ(V(r.channels[0].blocks[3].unit), c.channelUnit);
    }

    const uint8_t* x = r.extended;
    uint16_t valid = 0;
    uint16_t unit = 0;
    double a = 0.0;
    double b = 0.0;
    std::memcpy(&valid, x + EXTENDED_INFO_TYPE1_INTERNAL_FLAGS_OFFSET, 2);
    std::memcpy(&unit, x + EXTENDED_INFO_TYPE1_INTERNAL_UNIT_OFFSET, 2);
    std::memcpy(&a, x + EXTENDED_INFO_TYPE1_INTERNAL_A_OFFSET, 8);
    std::memcpy(&b, x + EXTENDED_INFO_TYPE1_INTERNAL_B_OFFSET, 8);
    EXPECT_EQ(valid, 3);
    EXPECT_NEAR(celsius(a, unit), TableDCelsius(kRawA), 1e-9);
    EXPECT_NEAR(celsius(b, unit), TableDCelsius(kRawB), 1e-9);

    const std::vector<uint8_t> record(std::begin(r.extended), std::end(r.extended));
    if (alone.empty()) {
      alone = record;
    } else {
      EXPECT_EQ(Hex(record), Hex(alone));
    }
  }
}

}  // namespace
