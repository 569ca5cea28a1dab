// Programming type-10 loggers through the C API over a pseudo-terminal: what goes over the
// line (the stop, the changed bytes only, the clock, the start, the run control byte and
// the restart), what the logger holds afterwards, and what is refused before anything is
// sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "platform/clock.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/support/device_records.h"
#include "tests/devices/type10_logger.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using simdev::Type10Config;
using simdev::Type10Logger;
using testsupport::Hex;
using type10test::Bytes;
using type10test::Frame;
using type10test::QuickProfile;

constexpr unsigned kCom = 52;

template <typename T>
T V(T value) {
  return value;
}

// The configuration bytes programming may write.
bool Writable(size_t a) {
  return (a >= 16 && a <= 20) || (a >= 25 && a <= 28) || (a >= 56 && a <= 65) ||
         (a >= 71 && a <= 79) || (a >= 85 && a <= 93) || (a >= 128 && a <= 207);
}

std::string Show(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += Hex(f) + "\n";
  return s;
}

// A memory write frame of the configuration.
Bytes WriteFrame(uint16_t address, const Bytes& data) {
  const uint16_t n = static_cast<uint16_t>(data.size());
  Bytes p = {0xE4, static_cast<uint8_t>((n + 6) >> 8), static_cast<uint8_t>(n + 6), 0x01, 0xA0,
             static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  p.insert(p.end(), data.begin(), data.end());
  return Frame(p);
}

Bytes RecordFrame(const Bytes& records) {
  Bytes p = {0xD8, static_cast<uint8_t>(records.size() >> 8), static_cast<uint8_t>(records.size())};
  p.insert(p.end(), records.begin(), records.end());
  return Frame(p);
}

// Start times: a delay of an hour and a half, and 10:00 on 15 July 2024.
constexpr SYSTEMTIME kNinetyMinutes{0, 0, 0, 0, 1, 30, 0, 0};
constexpr SYSTEMTIME kTenOnJuly15{2024, 7, 0, 15, 10, 0, 0, 0};

class Type10Programming : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    sim_.SetLineRate(0);
    sim_.Start();
    Reopen();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    // Whatever a test programmed, no write ever touched the logger's own bytes.
    for (const Bytes& w : sim_.Writes()) {
      if (w[2] != 0xE4) continue;
      const size_t address = static_cast<size_t>(w[7] << 8 | w[8]);
      const size_t count = static_cast<size_t>(w[9] << 8 | w[10]);
      EXPECT_LE(count, 22u) << Hex(w);
      EXPECT_LE(address % 64 + count, 64u) << Hex(w);
      for (size_t a = address; a < address + count; ++a) EXPECT_TRUE(Writable(a)) << a << " " << Hex(w);
    }
  }

  // A fresh handle with the logger's levels opened by its password.
  void Reopen(const char* password = "") {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    const uint32_t order = 10;
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, &order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, password, -1, 0x3), 1) << std::hex << Error();
  }

  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // The general and logging records as the logger has them.
  void ReadRecords(GENERAL_INFO& g, LOGGING_INFO& l) {
    g = GENERAL_INFO{};
    g.size = GENERAL_INFO_SIZE;
    l = LOGGING_INFO{};
    l.size = LOGGING_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << Error();
  }

  Type10Logger sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(Type10Programming, ProgrammedSettingsReadBack) {
  GENERAL_INFO g;
  LOGGING_INFO l;
  ReadRecords(g, l);
  std::vector<CHANNEL_RECORD> channels(1);
  channels[0].size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& b : channels[0].blocks) b.unit = 1;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, 1, channels.data(), nullptr, nullptr, 0), 1);
  std::strcpy(g.description, "Cold store 2");
  l.interval = 300;
  l.optionsSelected = 0x02;  // overwrite the oldest readings
  l.flags = 0x02;            // start at once on its condition
  l.startMode = 2;
  CHANNEL_RECORD& ch = channels[0];
  MEASUREMENT_BLOCK& b = ch.blocks[3];
  b.highLimit = 25.5;
  b.lowLimit = -3.5;
  b.alarmC = 0.5;
  std::strcpy(ch.textA, "Door");
  ch.alarmOptionsEnabled = 0x04;
  ch.alarmDelay1 = 3;
  ch.alarmDelay2 = 300;
  // The extended record: an adjustment of 5 on a new reference word, and the battery
  // counters reset.
  sim_.SetBattery(77);
  uint8_t extended[60] = {60, 0, 0, 0, 10};
  const uint16_t reference = 0x33;
  const uint16_t adjustment = 5;
  const uint16_t resetBattery = 1;
  std::memcpy(extended + 12, &reference, 2);
  std::memcpy(extended + 14, &adjustment, 2);
  std::memcpy(extended + 54, &resetBattery, 2);
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 1, channels.data(), nullptr,
                            reinterpret_cast<EXTENDED_INFO*>(extended), 1),
            1)
      << std::hex << Error();

  const std::vector<uint8_t> m = sim_.Memory();
  // The adjustment is on and counts from the reference's low seven bits; the reference
  // itself lies among the logger's own bytes and is not written.
  EXPECT_EQ(m[130], 0x80 | (0x33 + 5));
  EXPECT_EQ(m[46], 0);
  EXPECT_EQ(sim_.Battery(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[160])), "Cold store 2");
  EXPECT_EQ(m[18], 2);   // minutes
  EXPECT_EQ(m[19], 5);
  EXPECT_EQ(static_cast<int16_t>(Type10Logger::Get16(m, 134)), 255);
  EXPECT_EQ(static_cast<int16_t>(Type10Logger::Get16(m, 136)), -35);
  EXPECT_EQ(Type10Logger::Get16(m, 138), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[200]), 4), "Door");
  EXPECT_EQ(m[61], 2);    // first count - 1
  EXPECT_EQ(m[60], 255);  // 300 held to 256, less 1
  EXPECT_EQ(m[59], 0x10 | 0x20 | 0x01);
  // The run control byte: overwrite, start condition, at once.
  EXPECT_EQ(m[Type10Logger::kRunOffset], 0x10 | 0x20 | 0x40);
  EXPECT_TRUE(sim_.Running());

  Reopen();
  GENERAL_INFO g2;
  LOGGING_INFO l2;
  ReadRecords(g2, l2);
  EXPECT_STREQ(g2.description, "Cold store 2");
  EXPECT_EQ(V(l2.interval), 300u);
  EXPECT_EQ(V(l2.optionsSelected) & 0x02, 0x02);
  EXPECT_EQ(V(l2.flags) & 0x02, 0x02);
  EXPECT_EQ(V(l2.startMode), 2);
  std::vector<CHANNEL_RECORD> back(1);
  back[0].size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& x : back[0].blocks) x.unit = 1;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, 1, back.data(), nullptr, nullptr, 0), 1);
  EXPECT_DOUBLE_EQ(V(back[0].blocks[3].highLimit), 25.5);
  EXPECT_DOUBLE_EQ(V(back[0].blocks[3].lowLimit), -3.5);
  EXPECT_DOUBLE_EQ(V(back[0].blocks[3].alarmC), 0.5);
  EXPECT_STREQ(back[0].textA, "Door");
  EXPECT_EQ(V(back[0].alarmDelay1), 3);
  EXPECT_EQ(V(back[0].alarmDelay2), 256);
}

// A humidity channel's alarm levels are kept in tenths of a percent, not as raw codes.
// Another program programs the logger between this handle's search and its upload, with
// no read between them: it sets the logger's clock (an hour late) to the computer's and
// raises a limit. The upload leaves what its user uploaded (the limit as the search read
// it) and, keeping the logger's clock, the clock the logger runs now: what it compares
// with and the clock it keeps come from the logger in the upload's own call.
TEST_F(Type10Programming, AnUploadAfterAnotherProgramLeavesWhatItsUserUploaded) {
  const int64_t now = type10test::SecondsOf(plat::GetClock().UtcNow());
  sim_.SetClock(now - 3600);
  Reopen();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords searched;
  ASSERT_EQ(testsupport::ReadDeviceRecords(handle_, 10, 1, 60, searched), 1) << std::hex << Error();
  const double limit = V(searched.channels[0].blocks[3].highLimit);
  ASSERT_EQ(V(searched.general.flags) & GENERAL_FLAG_CLOCK_MODE, 0);

  {
    DEVICE_HANDLE* other = Velmora_CreateDevice();
    ASSERT_NE(other, nullptr);
    const uint32_t order = 10;
    ASSERT_EQ(Velmora_InitSerialConnection(other, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(other, &order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(other, "", -1, 0x3), 1);
    testsupport::DeviceRecords theirs;
    ASSERT_EQ(testsupport::ReadDeviceRecords(other, 10, 1, 60, theirs), 1) << std::hex << Velmora_GetLastError(other);
    theirs.general.flags = static_cast<uint16_t>(theirs.general.flags | GENERAL_CLOCK_UTC << GENERAL_CLOCK_MODE_SHIFT);
    theirs.channels[0].blocks[3].highLimit = limit + 5.0;
    EXPECT_EQ(Velmora_SetInfo(other, &theirs.general, &theirs.logging, nullptr, 1, theirs.channels.data(),
                              nullptr, theirs.Extended(), 1),
              1)
        << std::hex << Velmora_GetLastError(other);
    Velmora_CloseDevice(other);
  }
  ASSERT_NEAR(static_cast<double>(sim_.Clock()), static_cast<double>(now), 600.0);

  ASSERT_EQ(Velmora_SetInfo(handle_, &searched.general, &searched.logging, nullptr, 1, searched.channels.data(),
                            nullptr, searched.Extended(), 1),
            1)
      << std::hex << Error();
  EXPECT_NEAR(static_cast<double>(sim_.Clock()), static_cast<double>(now), 600.0);
  Reopen();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords back;
  ASSERT_EQ(testsupport::ReadDeviceRecords(handle_, 10, 1, 60, back), 1) << std::hex << Error();
  EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].highLimit), limit);
}

TEST_F(Type10Programming, HumidityAlarmLevelsInTenths) {
  sim_.SetMemory(type10test::MemoryWith(type10test::HumidityConfig(1, false),
                                        type10test::CalibrationBlock({type10test::kSeries}, 40, 1, 1, 24)));
  Reopen();
  std::vector<CHANNEL_RECORD> channels(2);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, 2, channels.data(), nullptr, nullptr, 0), 1)
      << std::hex << Error();
  CHANNEL_RECORD& h = channels[1];
  ASSERT_EQ(V(h.kindSelected), 2);
  h.alarmOptionsEnabled = 0x04;
  h.alarmDelay1 = 1;
  h.blocks[1].alarmA = 75.3;
  h.blocks[1].alarmB = 20.0;
  ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 2, channels.data(), nullptr, nullptr, 1), 1)
      << std::hex << Error();
  const std::vector<uint8_t> m = sim_.Memory();
  // Channel 1's block: first level at 78, second at 76.
  EXPECT_EQ(Type10Logger::Get16(m, 64 + 14), 753);
  EXPECT_EQ(Type10Logger::Get16(m, 62 + 14), 200);
}

// A description change: the stop, the changed bytes in runs of at most 22 that never cross
// 192, the clock, the start the logger held, the run control byte and the restart.
TEST_F(Type10Programming, ADescriptionChangeSendsOnlyItsBytes) {
  struct Case {
    const char* description;
    std::vector<Bytes> writes;
  };
  const std::string longText = "Cold store north side 12";
  const Case cases[] = {
      {"Greenhouse 5", {WriteFrame(171, {'5'})}},
      {"Cold store north side 12",
       {WriteFrame(160, Bytes(longText.begin(), longText.begin() + 22)),
        WriteFrame(182, Bytes(longText.begin() + 22, longText.end()))}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.description);
    sim_.SetMemory(Type10Logger::MakeMemory(Type10Config{}));
    const int64_t noon = Type10Logger::SecondsSince2000(2024, 6, 1, 12);
    sim_.SetClock(noon);
    const auto clockSet = std::chrono::steady_clock::now();
    Reopen();
    GENERAL_INFO g;
    LOGGING_INFO l;
    ReadRecords(g, l);
    const std::vector<uint8_t> before = sim_.Memory();
    sim_.ClearWrites();
    std::strncpy(g.description, k.description, sizeof g.description - 1);
    ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    const std::vector<Bytes> writes = sim_.Writes();
    ASSERT_EQ(writes.size(), k.writes.size() + 5) << Show(writes);
    std::vector<Bytes> expected = {RecordFrame({0x22, 1, 0, 0x24, 1, 0})};
    expected.insert(expected.end(), k.writes.begin(), k.writes.end());
    // The clock goes with the logger's time: its bytes are checked apart.
    const Bytes clock = writes[1 + k.writes.size()];
    expected.push_back(clock);
    expected.push_back(RecordFrame({0x21, 4, 0, 0, 0, 1}));  // the start held: now
    expected.push_back(RecordFrame({0x22, 1, 0x40}));
    expected.push_back(Frame({0xEE, 0, 0}));
    EXPECT_EQ(Show(writes), Show(expected));
    ASSERT_EQ(clock.size(), 16u);
    EXPECT_EQ(Hex(Bytes(clock.begin(), clock.begin() + 7)), "82 00 D8 00 09 20 07");
    // The logger's own time, run on since it was set (as long as the test took, however
    // busy the machine), not the computer's; a second either way for the whole seconds
    // the time is read and written in.
    const auto ranFor = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - clockSet);
    EXPECT_GE(sim_.Clock(), noon - 1);
    EXPECT_LE(sim_.Clock(), noon + ranFor.count() + 1);

    std::vector<uint8_t> after = sim_.Memory();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[160]), std::strlen(k.description)),
              k.description);
    std::copy(before.begin() + 160, before.begin() + 184, after.begin() + 160);
    EXPECT_EQ(Hex(after), Hex(before));
    EXPECT_TRUE(sim_.Running());
  }
}

// The interval is held to what the logger can count (1 s to 255 hours), whatever the
// caller's own longest-interval field says.
TEST_F(Type10Programming, IntervalsAreSentInTheirUnit) {
  struct Case {
    uint32_t seconds;
    uint8_t count;
    uint8_t unit;
  };
  const Case cases[] = {
      {0, 1, 1},         {1, 1, 1},        {255, 255, 1},     {256, 5, 2},
      {3599, 60, 2},     {3600, 1, 3},     {3601, 2, 3},      {918000, 255, 3},
      {918001, 255, 3},  {0xFFFFFFFFu, 255, 3},
  };
  GENERAL_INFO g;
  LOGGING_INFO l;
  ReadRecords(g, l);
  for (const uint32_t longest : {0u, 918000u, 0xFFFFFFFFu}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.seconds << " s, longest " << longest);
      LOGGING_INFO x = l;
      x.interval = k.seconds;
      x.longestInterval = longest;
      ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, &x, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
          << std::hex << Error();
      const std::vector<uint8_t> m = sim_.Memory();
      EXPECT_EQ(m[19], k.count);
      EXPECT_EQ(m[18], k.unit);
    }
  }
}

// A start at a set time must lie more than a minute after the logger's time.
TEST_F(Type10Programming, AStartAtASetTimeMustBeMoreThanAMinuteAhead) {
  GENERAL_INFO g;
  LOGGING_INFO l;
  ReadRecords(g, l);
  // The clock is set to a time given here, which the start is measured from.
  SYSTEMTIME clock{};
  clock.wYear = 2024;
  clock.wMonth = 7;
  clock.wDay = 15;
  clock.wHour = 9;
  g.flags = static_cast<uint16_t>(g.flags | 0x30);
  g.clock = clock;
  l.startMode = 8;
  l.flags = 0x02;
  struct Case {
    int seconds;
    bool accepted;
  };
  // The logger's time runs on from the clock set here while the call goes on; a second
  // boundary crossed in between puts it one second later, so the first accepted case
  // allows that second.
  for (const Case& k : {Case{60, false}, Case{62, true}, Case{3600, true}}) {
    SCOPED_TRACE(k.seconds);
    SYSTEMTIME start = clock;
    start.wMinute = static_cast<uint16_t>(k.seconds / 60);
    start.wSecond = static_cast<uint16_t>(k.seconds % 60);
    l.startTime = start;
    sim_.ClearWrites();
    const int32_t result = Velmora_SetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 1);
    if (!k.accepted) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Error(), VMAPI_ERR_BAD_TIMES);
      EXPECT_TRUE(sim_.Writes().empty());
      continue;
    }
    ASSERT_EQ(result, 1) << std::hex << Error();
    const int64_t at = Type10Logger::SecondsSince2000(2024, 7, 15, 9, k.seconds / 60, k.seconds % 60);
    // Whole minutes from the logger's time: the start comes at most a minute early, or a
    // second late when the logger's clock crossed a second boundary during the call.
    EXPECT_LE(sim_.StartAt(), at + 1);
    EXPECT_GT(sim_.StartAt(), at - 62);
  }
}

// Each start mode: the run control byte, the delay byte and the start record it sends, and
// how the logger's information reads it back.
TEST_F(Type10Programming, StartModesAndTheirRecords) {
  struct Case {
    const char* name;
    uint8_t major, minor;
    uint16_t mode;
    uint16_t flags;          // LOGGING_INFO flags: 0x02 starts on the logger's condition
    SYSTEMTIME time;         // a span, or the start time
    uint8_t run;             // configuration byte 40
    uint8_t delay;           // configuration byte 20
    int64_t startAfter;      // seconds from the clock to the start, -1: no start record
    uint16_t modeBack;
  };
  const SYSTEMTIME none{};
  const SYSTEMTIME ninety = kNinetyMinutes;
  SYSTEMTIME dayAndTwoHours{};
  dayAndTwoHours.wDay = 1;
  dayAndTwoHours.wHour = 2;
  const SYSTEMTIME atTen = kTenOnJuly15;
  const Case cases[] = {
      {"at once", 2, 1, 2, 0x02, none, 0x60, 0, -1, 2},
      {"after a delay", 2, 1, 32, 0x02, ninety, 0x60, 90, -1, 32},
      {"after a span", 2, 1, 16, 0x02, dayAndTwoHours, 0x20, 0, 26 * 3600, 8},
      {"at a set time", 2, 1, 8, 0x02, atTen, 0x20, 0, 3600, 8},
      {"at a set time, firmware 1.0", 1, 0, 8, 0x02, atTen, 0x20, 0, 3600, 8},
      {"without a start condition", 2, 1, 2, 0x00, none, 0x40, 0, -1, 2},
  };
  const int64_t clockSeconds = Type10Logger::SecondsSince2000(2024, 7, 15, 9);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sim_.SetFirmware(k.major, k.minor);
    sim_.SetMemory(Type10Logger::MakeMemory(Type10Config{}));
    sim_.SetStartAt(-1);
    Reopen();
    GENERAL_INFO g;
    LOGGING_INFO l;
    ReadRecords(g, l);
    // The clock is set to 2024-07-15 09:00:00, which the start is measured from.
    g.flags = static_cast<uint16_t>(g.flags | 0x30);
    g.clock = SYSTEMTIME{2024, 7, 1, 15, 9, 0, 0, 0};
    l.startMode = k.mode;
    l.flags = k.flags;
    l.startTime = k.time;
    sim_.ClearWrites();
    ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    const std::vector<uint8_t> m = sim_.Memory();
    EXPECT_EQ(m[Type10Logger::kRunOffset], k.run);
    EXPECT_EQ(m[20], k.delay);
    bool startSent = false;
    for (const Bytes& w : sim_.Writes()) startSent = startSent || (w[2] == 0xD8 && w[5] == 0x21);
    EXPECT_EQ(startSent, k.startAfter >= 0);
    if (k.startAfter >= 0) {
      // Firmware after 1.0 counts whole minutes from its clock: at most a minute early.
      // The logger's clock runs on while the call goes on, so a second boundary crossed
      // between the library reading it and the logger taking the start puts it a second
      // later.
      const int64_t at = clockSeconds + k.startAfter;
      EXPECT_LE(sim_.StartAt(), at + 1);
      EXPECT_GT(sim_.StartAt(), at - (k.major == 1 && k.minor == 0 ? 1 : 62));
    }
    // Restarted, the logger logs at once or waits for the start it was given.
    const bool waits = (k.run & 0x20) != 0 && ((k.run & 0x40) == 0 || k.delay != 0);
    EXPECT_EQ(sim_.Running(), !waits);
    EXPECT_EQ(sim_.Waiting(), waits);

    LOGGING_INFO back;
    ReadRecords(g, back);
    EXPECT_EQ(V(back.startMode), k.modeBack);
    EXPECT_EQ((V(back.flags) & LOGGING_FLAG_LOGGING) != 0, !waits);
    EXPECT_EQ((V(back.flags) & LOGGING_FLAG_START_CONDITION) != 0, (k.run & 0x20) != 0);
    if (k.mode == 32) {
      EXPECT_EQ(V(back.startTime).wHour, 1);
      EXPECT_EQ(V(back.startTime).wMinute, 30);
    }
    if (k.modeBack == 8) {
      const int64_t at = clockSeconds + k.startAfter;
      EXPECT_NEAR(static_cast<double>(type10test::SecondsOf(back.startTime)), static_cast<double>(at), 62.0);
    }
  }
}

// A logger given a delayed start waits for it once restarted, logging nothing: a restart
// whose reply is garbled or lost is not sent again (a second restart would start the wait
// anew), and the call says what the logger holds: a restart it took, or, for one that never
// reached it, a logger still stopped.
TEST_F(Type10Programming, ARestartWithADelayedStartGoesOnceAndTheResultSaysWhetherItTook) {
  const struct {
    const char* name;
    uint16_t mode;
    SYSTEMTIME time;
  } starts[] = {{"after a delay", 32, kNinetyMinutes}, {"at a set time", 8, kTenOnJuly15}};
  const struct {
    const char* name;
    std::function<void(Type10Logger&)> spoil;
    bool taken;  // the logger got the restart
  } replies[] = {
      {"garbled", [](Type10Logger& d) { d.SetCorruptChecksum(simdev::Arm::Next); }, true},
      {"lost", [](Type10Logger& d) { d.SetSilent(simdev::Arm::Next); }, true},
      {"never came: the restart was lost on its way in", [](Type10Logger& d) { d.LoseNextFrames(1); }, false},
  };
  for (const auto& start : starts) {
    for (const auto& reply : replies) {
      SCOPED_TRACE(std::string(start.name) + ", the restart's reply " + reply.name);
      sim_.SetMemory(Type10Logger::MakeMemory(Type10Config{}));
      sim_.SetClock(Type10Logger::SecondsSince2000(2024, 7, 15, 9));
      sim_.SetStartAt(-1);
      Reopen();
      GENERAL_INFO g;
      LOGGING_INFO l;
      ReadRecords(g, l);
      l.startMode = start.mode;
      l.flags = static_cast<uint16_t>(V(l.flags) | LOGGING_FLAG_START_CONDITION);
      l.startTime = start.time;
      const int restartsBefore = sim_.Restarts();
      sim_.BeforeFrame([](const std::vector<uint8_t>& f) { return f.size() > 2 && f[2] == 0xEE; },
                       [this, &reply] { reply.spoil(sim_); });
      sim_.Log().Clear();
      const int32_t result = Velmora_SetInfo(handle_, nullptr, &l, nullptr, 0, nullptr, nullptr, nullptr, 1);
      const int32_t error = Error();
      sim_.ClearFaults();
      int sent = 0;
      for (const simdev::LoggedFrame& f : sim_.Log().Frames(simdev::Direction::ToDevice)) sent += f.bytes[2] == 0xEE;
      EXPECT_EQ(sent, 1);
      if (!reply.taken) {
        // The logger stays stopped, and the call does not say it was restarted.
        EXPECT_EQ(result, 0);
        EXPECT_NE(error, 0);
        EXPECT_EQ(sim_.Restarts(), restartsBefore);
        EXPECT_FALSE(sim_.Waiting());
        EXPECT_FALSE(sim_.Running());
        // The same call made again restarts it.
        ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, &l, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << Error();
      } else {
        ASSERT_EQ(result, 1) << std::hex << error;
      }
      EXPECT_EQ(sim_.Restarts(), restartsBefore + 1);
      EXPECT_TRUE(sim_.Waiting());
      EXPECT_FALSE(sim_.Running());
      Reopen();
      LOGGING_INFO back;
      ReadRecords(g, back);
      EXPECT_NE(V(back.flags) & LOGGING_FLAG_START_CONDITION, 0);
      EXPECT_EQ(V(back.flags) & LOGGING_FLAG_LOGGING, 0);
    }
  }
}

TEST_F(Type10Programming, ALoggerNotInConditionIsNotProgrammed) {
  GENERAL_INFO g;
  LOGGING_INFO l;
  ReadRecords(g, l);
  sim_.SetConditionOk(false);
  Reopen();
  ReadRecords(g, l);
  EXPECT_EQ(g.flags & 1, 0);
  EXPECT_EQ(V(l.flags) & 0x4, 0x4);
  const std::vector<uint8_t> before = sim_.Memory();
  sim_.ClearWrites();
  std::strcpy(g.description, "Not now");
  EXPECT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_TOO_HOT);
  EXPECT_TRUE(sim_.Writes().empty());
  EXPECT_EQ(Hex(sim_.Memory()), Hex(before));
  EXPECT_TRUE(sim_.Running());
}

// A logger that stops answering after it was stopped: the caller learns why, and the next
// programming sets the logger going again with the run control byte it was meant to get.
TEST_F(Type10Programming, AWriteFailingAfterTheStopIsRecoveredByTheNextProgramming) {
  GENERAL_INFO g;
  LOGGING_INFO l;
  ReadRecords(g, l);
  std::strcpy(g.description, "Cold store 7");
  sim_.SilentAfterWrites(1);
  EXPECT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  const int32_t code = Error();
  EXPECT_TRUE(code == VMAPI_ERR_NO_RESPONSE || code == VMAPI_ERR_COMMUNICATION) << std::hex << code;
  EXPECT_FALSE(sim_.Running());
  EXPECT_EQ(sim_.Memory()[Type10Logger::kRunOffset], 0);

  sim_.SilentAfterWrites(-1);
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_TRUE(sim_.Running());
  const std::vector<uint8_t> m = sim_.Memory();
  EXPECT_EQ(m[Type10Logger::kRunOffset], 0x40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[160])), "Cold store 7");
}

// The logger holds eight characters and gives them back without trailing blanks.
TEST_F(Type10Programming, PasswordsTheLoggerCanGiveBack) {
  struct Case {
    const char* text;
    uint16_t levels;
    bool accepted;
    uint8_t levelBits;  // configuration byte 128, bits 6 and 7
  };
  const Case cases[] = {
      {"abcdefgh", 0x3, true, 0xC0},
      {"abcdefghi", 0x3, false, 0},
      {"abc ", 0x1, false, 0},
      {"key", 0x1, true, 0x40},
      {"key", 0x2, true, 0x80},
      {"", 0x3, true, 0xC0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << '"' << k.text << "\" levels " << k.levels);
    sim_.SetMemory(Type10Logger::MakeMemory(Type10Config{}));
    Reopen();
    const std::vector<uint8_t> before = sim_.Memory();
    sim_.ClearWrites();
    const int32_t result = Velmora_SetPassword(handle_, k.text, VMAPI_TEXT_LENGTH_AUTO, k.levels, 1);
    if (!k.accepted) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Error(), VMAPI_ERR_LINKAGE);
      EXPECT_TRUE(sim_.Writes().empty());
      EXPECT_EQ(Hex(sim_.Memory()), Hex(before));
      continue;
    }
    ASSERT_EQ(result, 1) << std::hex << Error();
    const std::vector<uint8_t> m = sim_.Memory();
    const size_t n = std::strlen(k.text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[152]), n), k.text);
    if (n < 8) {
      EXPECT_EQ(m[152 + n], 0);
    }
    EXPECT_EQ(m[128] & 0xC0, k.levelBits);
    Reopen(k.text);
    char text[16] = {};
    ASSERT_EQ(Velmora_GetPassword(handle_, text, sizeof text, 0x3), 1) << std::hex << Error();
    EXPECT_STREQ(text, k.text);
    EXPECT_EQ(Velmora_ConfirmPassword(handle_, k.text, -1, k.levels), 1);
    if (n > 0) {
      EXPECT_EQ(Velmora_ConfirmPassword(handle_, "wrong", -1, k.levels), 0);
    }
  }
  // Four bytes of buffer give the first three characters.
  ASSERT_EQ(Velmora_SetPassword(handle_, "abcdefgh", VMAPI_TEXT_LENGTH_AUTO, 0x3, 1), 1);
  char four[4] = {};
  ASSERT_EQ(Velmora_GetPassword(handle_, four, sizeof four, 0x3), 1);
  EXPECT_STREQ(four, "abc");
}

// A password change that does not reach the logger is forgotten: the logger's own password
// reads back, and the next programming writes it, not the one that failed.
TEST_F(Type10Programming, APasswordChangeThatFailsIsForgotten) {
  ASSERT_EQ(Velmora_SetPassword(handle_, "first", VMAPI_TEXT_LENGTH_AUTO, 0x1, 1), 1)
      << std::hex << Error();
  sim_.SilentAfterWrites(1);
  EXPECT_EQ(Velmora_SetPassword(handle_, "second", VMAPI_TEXT_LENGTH_AUTO, 0x3, 1), 0);
  sim_.SilentAfterWrites(-1);
  char text[16] = {};
  ASSERT_EQ(Velmora_GetPassword(handle_, text, sizeof text, 0x3), 1) << std::hex << Error();
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(Velmora_HasPassword(handle_), 0x1);

  GENERAL_INFO g;
  LOGGING_INFO l;
  ReadRecords(g, l);
  std::strcpy(g.description, "Cold store 8");
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  const std::vector<uint8_t> m = sim_.Memory();
  EXPECT_STREQ(reinterpret_cast<const char*>(&m[152]), "first");
  EXPECT_EQ(m[128] & 0xC0, 0x40);
}

// A password change goes as every programming does: only the password and level bytes
// are written between the stop and the restart.
TEST_F(Type10Programming, APasswordChangeWritesItsBytesOnly) {
  sim_.ClearWrites();
  ASSERT_EQ(Velmora_SetPassword(handle_, "secret", VMAPI_TEXT_LENGTH_AUTO, 0x3, 1), 1)
      << std::hex << Error();
  const std::vector<Bytes> writes = sim_.Writes();
  ASSERT_EQ(writes.size(), 7u) << Show(writes);
  EXPECT_EQ(Hex(writes[0]), Hex(RecordFrame({0x22, 1, 0, 0x24, 1, 0})));
  EXPECT_EQ(Hex(writes[1]), Hex(WriteFrame(128, {0xC0})));
  EXPECT_EQ(Hex(writes[2]), Hex(WriteFrame(152, {'s', 'e', 'c', 'r', 'e', 't'})));
  EXPECT_EQ(writes[3][5], 0x20);  // the clock
  EXPECT_EQ(Hex(writes[4]), Hex(RecordFrame({0x21, 4, 0, 0, 0, 1})));
  EXPECT_EQ(Hex(writes[5]), Hex(RecordFrame({0x22, 1, 0x40})));
  EXPECT_EQ(Hex(writes[6]), Hex(Frame({0xEE, 0, 0})));
}

}  // namespace
