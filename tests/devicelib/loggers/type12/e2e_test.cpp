// Loggers of types 13 and 14 end to end: a simulated logger on a pseudo-terminal, reached
// through the library's C API only. The expected values come from the logger's own memory
// as the simulator was set up, never from the library's decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "devicelib/loggers/type12/codes.h"
#include "platform/clock.h"
#include "tests/devices/type13_logger.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/support/device_records.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using simdev::Type13Config;
using simdev::Type13Logger;
using testsupport::Bytes;
using testsupport::Hex;
using type12test::CelsiusOf;
using type12test::QuickProfile;
using type12test::SecondsOf;

constexpr unsigned kCom = 41;
constexpr uint16_t kRetries = 3;

// Minutes since 2000-01-01 of a date and time.
uint32_t Minutes(int y, int mo, int d, int h, int mi) {
  return static_cast<uint32_t>(Type13Logger::SecondsSince2000(y, mo, d, h, mi) / 60);
}

// A copy of a field of a packed record, which gtest may not bind a reference to.
template <typename T>
T V(T value) {
  return value;
}

// A frame as the logger sees it, the sum worked out here.
Bytes Frame(Bytes body) {
  body.insert(body.begin(), 0xA3);
  uint8_t sum = 0;
  for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
  body.push_back(sum);
  return body;
}

Bytes WriteFrame(uint16_t address, bool registers, Bytes data) {
  Bytes body = {static_cast<uint8_t>(data.size() + 6), static_cast<uint8_t>(address),
                static_cast<uint8_t>((address >> 8) | (registers ? 0x80 : 0)),
                static_cast<uint8_t>(data.size())};
  body.insert(body.end(), data.begin(), data.end());
  return Frame(body);
}

std::string Show(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += Hex(f) + "\n";
  return s;
}

Type13Config DefaultConfig() {
  Type13Config c;
  c.description = "Cold room 3";
  c.intervalMinutes = 15;
  c.upperAlarm = 120;  // 16 degrees
  c.lowerAlarm = 90;   // 1 degree
  c.startMinutes = Minutes(2024, 2, 1, 8, 0);
  c.alarmCounts = 0x21;
  c.statusWord = 1234;
  c.tripNumber = 7;
  return c;
}

class Type12EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(kRetries), 12, COMM_KIND_SERIAL), 1);
    sim_.SetLineRate(0);
    Load(DefaultConfig(), {});
    sim_.Start();
    Open({13, 14});
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }

  // A new handle on the port with this identify order.
  void Open(std::vector<uint32_t> order) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
              1);
  }
  // The logger without a password opens both levels once confirmed.
  void Confirm() { ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error(); }

  void Load(const Type13Config& config, const std::vector<uint8_t>& codes) {
    config_ = config;
    std::vector<uint8_t> m = Type13Logger::MakeMemory(config);
    Type13Logger::LogReadings(m, codes);
    logged_ = codes.size();
    sim_.SetMemory(m);
  }

  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // Every reading of channel 0 with its time.
  std::vector<READING_ENTRY> ReadAll(int32_t* result) {
    std::vector<READING_ENTRY> entries(Type13Logger::kReadingCapacity + 1);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    *result = Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0);
    entries.resize(*result == 1 ? request.count : 0);
    return entries;
  }

  Type13Logger sim_{kCom};
  Type13Config config_;
  size_t logged_ = 0;
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(Type12EndToEnd, EachVariantIsIdentifiedInEitherOrderAndReads) {
  for (uint8_t variant : {0, 1}) {
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{13, 14}, {14, 13}}) {
      SCOPED_TRACE(testing::Message() << "variant " << int{variant} << " order " << order[0]);
      Type13Config c = DefaultConfig();
      c.variant = variant;
      Load(c, {});
      Open(order);
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
      EXPECT_EQ(v.productType, variant == 0 ? 13u : 14u);
      EXPECT_EQ(v.firmwareMajor, 1);
      EXPECT_EQ(v.firmwareMinor, 2);
      // The first information read works on the type found.
      GENERAL_INFO g{};
      g.size = GENERAL_INFO_SIZE;
      ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
          << std::hex << Error();
      EXPECT_EQ(g.productType, variant == 0 ? 13u : 14u);
    }
  }
  // The probe's first request is the identity read, framed with its sum.
  const auto frames = sim_.Log().Frames(simdev::Direction::ToDevice);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Hex(frames.front().bytes), "A3 86 A0 80 08 51");
}

TEST_F(Type12EndToEnd, ASilentLoggerIsNotFound) {
  sim_.AnswerOnly(0);
  EXPECT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 0);
  EXPECT_NE(Error(), 0);
}

TEST_F(Type12EndToEnd, InformationFillsEveryRecord) {
  const int64_t before = SecondsOf(plat::GetClock().UtcNow());
  sim_.SetClock(before - 3600);  // the logger's clock is an hour late
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  LOGGING_INFO l{};
  l.size = LOGGING_INFO_SIZE;
  READINGS_INFO r{};
  r.size = READINGS_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(1);
  channels[0].size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& b : channels[0].blocks) b.unit = 1;
  DISPLAY_INFO d{};
  d.size = DISPLAY_INFO_SIZE;
  uint8_t extended[34] = {34};
  auto* x = reinterpret_cast<EXTENDED_INFO*>(extended);
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, &l, &r, 1, channels.data(), &d, x, 0), 1)
      << std::hex << Error();

  // Status byte 0x8C: logging flags L and M both set; no radio, no zone recorded.
  EXPECT_EQ(g.productType, 13u);
  EXPECT_EQ(g.resolution, 8);
  EXPECT_EQ(g.channelCount, 1);
  EXPECT_EQ(g.channelMask, 1u);
  EXPECT_EQ(g.memoryCapacity, 1868u);
  EXPECT_EQ(g.flags, 0x0001 | 0x0004 | 0x0008 | 0x0800) << std::hex << g.flags;
  EXPECT_EQ(g.readyPercent, 1234);
  EXPECT_NEAR(static_cast<double>(SecondsOf(g.clock)), static_cast<double>(before - 3600), 5.0);
  EXPECT_EQ(g.timeZoneOffset, 0);
  EXPECT_EQ(g.maxDescriptionLength, 16);
  EXPECT_EQ(g.serial, std::string(type12::kSerialPrefixClear) + "BF001564");
  EXPECT_STREQ(g.description, "Cold room 3");
  const std::string model = g.modelCode;
  ASSERT_GE(model.size(), 4u);
  EXPECT_EQ(model.substr(model.size() - 4), "-2-L") << model;

  EXPECT_EQ(V(l.memoryCapacity), 1868u);
  EXPECT_EQ(V(l.longestInterval), 15300u);
  EXPECT_EQ(V(l.shortestInterval), 60u);
  EXPECT_EQ(V(l.interval), 900u);
  EXPECT_EQ(V(l.startMode), 4);
  EXPECT_EQ(V(l.startModesSupported), 36);
  EXPECT_EQ(V(l.flags), 0x3);
  EXPECT_EQ(V(l.readingLimit), 1868u);
  EXPECT_EQ(V(l.limitCapacity), 1868u);
  EXPECT_EQ(SecondsOf(V(l.startTime)), int64_t{config_.startMinutes} * 60);
  EXPECT_DOUBLE_EQ(V(l.limitPercent), 100.0);

  EXPECT_EQ(r.flags, 0x5);
  EXPECT_EQ(r.enabledChannels, 1);
  EXPECT_EQ(r.readingCount, 0u);
  EXPECT_EQ(r.interval, 900u);
  EXPECT_EQ(SecondsOf(r.startTime), int64_t{config_.startMinutes} * 60);

  const CHANNEL_RECORD& c = channels[0];
  EXPECT_EQ(V(c.kindsSupported), 8);
  EXPECT_EQ(V(c.kindSelected), 8);
  EXPECT_EQ(V(c.flags), 1);
  EXPECT_EQ(V(c.resolution), 8);
  EXPECT_EQ(V(c.firstValidReading), 0);
  EXPECT_EQ(V(c.alarmOptionsEnabled), 0);
  EXPECT_EQ(V(c.alarmDelay1Max), 15);
  EXPECT_EQ(V(c.alarmDelay1), 1);  // configuration byte 33, low nibble
  EXPECT_EQ(V(c.alarmDelay2), 2);  // high nibble
  const MEASUREMENT_BLOCK& b = c.blocks[3];
  EXPECT_EQ(V(b.unit), 1);
  EXPECT_DOUBLE_EQ(V(b.lowLimit), CelsiusOf(config_.lowerAlarm));
  EXPECT_DOUBLE_EQ(V(b.highLimit), CelsiusOf(config_.upperAlarm));
  EXPECT_DOUBLE_EQ(V(b.alarmC), 1.0);  // the third alarm: 10 tenths of a degree
  EXPECT_EQ(V(c.displayUnit), 1);

  EXPECT_EQ(V(d.flags) & 1, 1);
  uint32_t memory = 0;
  uint16_t trip = 0;
  int16_t reserved = 0;
  std::memcpy(&memory, extended + 8, 4);
  std::memcpy(&reserved, extended + 12, 2);
  std::memcpy(&trip, extended + 32, 2);
  EXPECT_EQ(x->productType, 13u);
  EXPECT_EQ(memory, 2048u);
  EXPECT_EQ(reserved, -1);
  EXPECT_EQ(trip, 7);
}

// The readings of a ring that has or has not wrapped, the oldest first, each stamped
// from the logger's start time and the number of readings it has lost to the ring.
TEST_F(Type12EndToEnd, ReadingsComeOldestFirstWithTheirTimes) {
  struct Case {
    const char* name;
    size_t logged;
  };
  // Once wrapped, the logger counts only the readings it holds; the times come from its
  // write position and its clock, which stands a few minutes after the newest reading.
  const size_t ring = Type13Logger::kReadingCapacity;
  const Case cases[] = {
      {"a few", 5},
      {"exactly full", ring},
      {"wrapped", 2000},
      {"wrapped with the oldest at the end of memory", ring * 2 - 1},
      {"wrapped exactly at the end", ring * 2},
      {"wrapped twice", ring * 2 + 500},
      {"wrapped three times", ring * 3 + 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> codes(k.logged);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(20 + (i * 7) % 181);
    Load(DefaultConfig(), codes);
    sim_.SetClock(int64_t{config_.startMinutes} * 60 + int64_t(k.logged - 1) * 900 + 240);
    Open({13});
    Confirm();
    int32_t result = 0;
    const std::vector<READING_ENTRY> entries = ReadAll(&result);
    ASSERT_EQ(result, 1) << std::hex << Error();
    const size_t held = std::min(k.logged, Type13Logger::kReadingCapacity);
    ASSERT_EQ(entries.size(), held);
    const size_t lost = k.logged - held;
    const int64_t start = int64_t{config_.startMinutes} * 60;
    for (size_t i = 0; i < held; ++i) {
      SCOPED_TRACE(i);
      const size_t n = lost + i;  // the reading's number since the start
      ASSERT_DOUBLE_EQ(entries[i].value, CelsiusOf(codes[n]));
      ASSERT_EQ(SecondsOf(entries[i].time), start + static_cast<int64_t>(n) * 900);
    }
  }
}

// A write position past the end of the memory loses the readings beyond it: those up to
// the end are delivered, and the caller learns of the loss.
TEST_F(Type12EndToEnd, ReadingsLostPastTheEndOfMemoryAreReported) {
  std::vector<uint8_t> codes(40);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(50 + i);
  Load(DefaultConfig(), codes);
  std::vector<uint8_t> m = sim_.Memory();
  const uint16_t beyond = Type13Logger::kMemorySize + 20;
  m[28] = static_cast<uint8_t>(beyond);
  m[29] = static_cast<uint8_t>(beyond >> 8);
  sim_.SetMemory(m);
  Open({13});
  Confirm();
  int32_t result = 0;
  ReadAll(&result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Error(), VMAPI_ERR_READINGS_LOST);
  EXPECT_EQ(Velmora_GetLastErrorEx(handle_), 20u);
}

TEST_F(Type12EndToEnd, ARangeOfReadingsKeepsItsOwnTimes) {
  std::vector<uint8_t> codes(1900);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(30 + i % 150);
  Load(DefaultConfig(), codes);
  Open({13});
  Confirm();
  std::vector<READING_ENTRY> entries(10);
  READINGS_REQUEST_KIND2 request{};
  request.size = READINGS_REQUEST_KIND2_SIZE64;
  request.unit = 1;
  request.entries = entries.data();
  ASSERT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 100, 110, 0), 1)
      << std::hex << Error();
  ASSERT_EQ(request.count, 10u);
  const size_t lost = codes.size() - Type13Logger::kReadingCapacity;
  for (size_t i = 0; i < 10; ++i) {
    const size_t n = lost + 100 + i;
    EXPECT_DOUBLE_EQ(entries[i].value, CelsiusOf(codes[n]));
    EXPECT_EQ(SecondsOf(entries[i].time), int64_t{config_.startMinutes} * 60 + int64_t(n) * 900);
  }
  // Channel 1 does not exist on these loggers.
  EXPECT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 1, 0, 1, 0), 0);
}

// A small change writes the one changed byte between the two status writes that stop the
// logger and set it going again.
TEST_F(Type12EndToEnd, ProgrammingWritesOnlyTheChangedBytes) {
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
      << std::hex << Error();
  const std::vector<uint8_t> before = sim_.Memory();
  std::strcpy(g.description, "Cold room 4");
  sim_.ClearWrites();
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();

  const std::vector<Bytes> writes = sim_.Writes();
  ASSERT_GE(writes.size(), 5u) << Show(writes);
  const std::vector<Bytes> programming(writes.end() - 5, writes.end());
  const std::vector<Bytes> expected = {
      WriteFrame(27, false, {0x82}),  // stopped: only the unit bit and bit 1
      WriteFrame(164, true, {0x00}),
      WriteFrame(10, false, {'4'}),
      WriteFrame(27, false, {0x8C}),  // the status byte as it was
      WriteFrame(164, true, {0x00}),
  };
  EXPECT_EQ(Show(programming), Show(expected));
  // Before them only the information read's control write went out.
  for (size_t i = 0; i + 5 < writes.size(); ++i) EXPECT_EQ(writes[i][3], 0x80) << Hex(writes[i]);

  std::vector<uint8_t> after = sim_.Memory();
  EXPECT_EQ(after[10], '4');
  after[10] = before[10];
  EXPECT_EQ(Hex(after), Hex(before));

  GENERAL_INFO again{};
  again.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &again, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_STREQ(again.description, "Cold room 4");
  EXPECT_EQ(again.readyPercent, g.readyPercent);
}

// The logger shows its description up to the first zero or the field's end; the old text's
// tail must not survive behind a shorter one.
TEST_F(Type12EndToEnd, AShorterDescriptionClearsTheOldTail) {
  for (uint8_t variant : {0, 1}) {
    SCOPED_TRACE(int{variant});
    Type13Config config = DefaultConfig();
    config.variant = variant;
    config.description = "VERIFICATOR";
    Load(config, {});
    Open({13, 14});
    Confirm();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << Error();
    std::strcpy(g.description, "VERIFIED");
    ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    const std::vector<uint8_t> m = sim_.Memory();
    Bytes expected(16, 0);
    std::memcpy(expected.data(), "VERIFIED", 8);
    EXPECT_EQ(Hex(Bytes(m.begin(), m.begin() + 16)), Hex(expected));
  }
}

TEST_F(Type12EndToEnd, ProgrammedSettingsReadBack) {
  std::vector<uint8_t> codes(40, 100);
  Load(DefaultConfig(), codes);
  Open({13});
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  LOGGING_INFO l{};
  l.size = LOGGING_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
      << std::hex << Error();
  l.interval = 30 * 60;
  l.flags = 0;
  l.readingLimit = 500;
  l.startMode = 4;
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();

  const std::vector<uint8_t> m = sim_.Memory();
  EXPECT_EQ(m[Type13Logger::kIntervalOffset], 30);
  EXPECT_EQ(m[Type13Logger::kLimitOffset] | m[Type13Logger::kLimitOffset + 1] << 8, 500);
  EXPECT_EQ(m[Type13Logger::kCountOffset] | m[Type13Logger::kCountOffset + 1] << 8, 0);
  EXPECT_EQ(m[Type13Logger::kWritePositionOffset] | m[Type13Logger::kWritePositionOffset + 1] << 8,
            180);
  EXPECT_EQ(m[Type13Logger::kTripOffset], 8);  // readings were stored: a new trip
  EXPECT_EQ(m[Type13Logger::kStatusOffset] & 0x42, 0);  // not wrapped, not stopped

  LOGGING_INFO back{};
  back.size = LOGGING_INFO_SIZE;
  READINGS_INFO r{};
  r.size = READINGS_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, &back, &r, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(V(back.interval), 1800u);
  EXPECT_EQ(V(back.readingLimit), 500u);
  EXPECT_EQ(V(back.startMode), 4);
  EXPECT_EQ(r.readingCount, 0u);
}

// The trip number a handle's records carry, by the records of one read.
uint16_t TripOf(testsupport::DeviceRecords& r) {
  uint16_t trip = 0;
  std::memcpy(&trip, r.extended.data() + 32, 2);
  return trip;
}

// Handle A searches the logger on trip 1; another program then programs it (trip 2, and it
// may log on); A's records are uploaded, through A or a handle that never read them. The
// trip number never goes back to the one A read: it is the logger's (one up when the
// logger stored readings since), unless A's user set another, which A then writes.
TEST_F(Type12EndToEnd, AnUploadAfterAnotherProgramKeepsTheLoggersTripNumber) {
  struct Case {
    const char* name;
    size_t loggedSince;  // readings the logger stores after the other program's upload
    int16_t set;         // A's user sets this trip number (-1: as read)
    bool fresh;          // uploaded through a new handle
    uint16_t expected;
  };
  const Case cases[] = {
      {"as read", 0, -1, false, 2},
      {"as read, readings stored since", 25, -1, false, 3},
      {"set by the user", 0, 9, false, 9},
      {"as read, through a new handle", 0, -1, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type13Config config = DefaultConfig();
    config.tripNumber = 1;
    Load(config, std::vector<uint8_t>(40, 100));
    sim_.SetClockRunning(false);
    Open({13});
    Confirm();
    if (HasFatalFailure()) return;
    testsupport::DeviceRecords a;
    ASSERT_EQ(testsupport::ReadDeviceRecords(handle_, 13, 1, 34, a), 1) << std::hex << Error();
    ASSERT_EQ(TripOf(a), 1);

    {
      DEVICE_HANDLE* other = Velmora_CreateDevice();
      ASSERT_NE(other, nullptr);
      uint32_t order[] = {13};
      ASSERT_EQ(Velmora_InitSerialConnection(other, kCom, nullptr, 0), 1);
      ASSERT_EQ(Velmora_SetIdentifyOrder(other, order, 1), 1);
      ASSERT_EQ(Velmora_ConfirmPassword(other, "", 0, 0x3), 1);
      testsupport::DeviceRecords b;
      ASSERT_EQ(testsupport::ReadDeviceRecords(other, 13, 1, 34, b), 1) << std::hex << Velmora_GetLastError(other);
      b.logging.interval = 30 * 60;
      EXPECT_EQ(Velmora_SetInfo(other, &b.general, &b.logging, nullptr, 1, b.channels.data(), nullptr,
                                b.Extended(), 1),
                1)
          << std::hex << Velmora_GetLastError(other);
      Velmora_CloseDevice(other);
    }
    ASSERT_EQ(sim_.Memory()[Type13Logger::kTripOffset], 2);
    if (c.loggedSince != 0) sim_.LogOn(std::vector<uint8_t>(c.loggedSince, 90));

    if (c.set >= 0) {
      const auto trip = static_cast<uint16_t>(c.set);
      std::memcpy(a.extended.data() + 32, &trip, 2);
    }
    if (c.fresh) {
      Open({13});
      Confirm();
      if (HasFatalFailure()) return;
    }
    // The same-device check of an upload, then the upload.
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    ASSERT_EQ(Velmora_GetAboutInfo(handle_, &about, VMAPI_READ_FROM_DEVICE), 1) << std::hex << Error();
    ASSERT_EQ(Velmora_SetInfo(handle_, &a.general, &a.logging, nullptr, 1, a.channels.data(), nullptr,
                              a.Extended(), 1),
              1)
        << std::hex << Error();

    const std::vector<uint8_t> m = sim_.Memory();
    EXPECT_EQ(m[Type13Logger::kTripOffset] | m[Type13Logger::kTripOffset + 1] << 8, c.expected);
    Open({13});
    Confirm();
    if (HasFatalFailure()) return;
    testsupport::DeviceRecords fresh;
    ASSERT_EQ(testsupport::ReadDeviceRecords(handle_, 13, 1, 34, fresh), 1) << std::hex << Error();
    EXPECT_EQ(TripOf(fresh), c.expected);
  }
}

TEST_F(Type12EndToEnd, ALoggerNotReadyIsNotProgrammed) {
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
  sim_.SetReady(false);
  const std::vector<uint8_t> before = sim_.Memory();
  sim_.ClearWrites();
  std::strcpy(g.description, "Cold room 9");
  EXPECT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_TOO_HOT);
  // Only register writes of the information read; no memory byte was touched.
  for (const Bytes& w : sim_.Writes()) EXPECT_EQ(w[3], 0x80) << Hex(w);
  EXPECT_EQ(Hex(sim_.Memory()), Hex(before));
}

TEST_F(Type12EndToEnd, TheClockIsSetToThePcTimeAndATimeItCannotHoldIsRefused) {
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
  sim_.SetClock(0);
  GENERAL_INFO utc = g;
  utc.flags = static_cast<uint16_t>((utc.flags & ~0x30) | 0x20);  // clock mode 2: PC UTC
  ASSERT_EQ(Velmora_SetInfo(handle_, &utc, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_NEAR(static_cast<double>(sim_.Clock()),
              static_cast<double>(SecondsOf(plat::GetClock().UtcNow())), 5.0);

  // The 24-bit minute count ends on 2031-11-24.
  const std::vector<uint8_t> before = sim_.Memory();
  const int64_t clockBefore = sim_.Clock();
  sim_.ClearWrites();
  GENERAL_INFO late = g;
  late.flags = static_cast<uint16_t>(late.flags | 0x30);  // clock mode 3: the time given
  late.clock = SYSTEMTIME{};
  late.clock.wYear = 2032;
  late.clock.wMonth = 1;
  late.clock.wDay = 1;
  EXPECT_EQ(Velmora_SetInfo(handle_, &late, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_NE(Error(), 0);
  for (const Bytes& w : sim_.Writes()) {
    EXPECT_EQ(w[3], 0x80) << Hex(w);
    EXPECT_NE(w[2], 144) << Hex(w);
  }
  EXPECT_EQ(Hex(sim_.Memory()), Hex(before));
  EXPECT_NEAR(static_cast<double>(sim_.Clock()), static_cast<double>(clockBefore), 5.0);
}

TEST_F(Type12EndToEnd, PasswordsOfDigitsOnly) {
  Confirm();
  ASSERT_EQ(Velmora_SetPassword(handle_, "4711", VMAPI_TEXT_LENGTH_AUTO, 0x3, 1), 1)
      << std::hex << Error();
  std::vector<uint8_t> m = sim_.Memory();
  EXPECT_EQ(m[Type13Logger::kPasswordOffset], 0x47);
  EXPECT_EQ(m[Type13Logger::kPasswordOffset + 1], 0x11);
  char text[8] = {};
  ASSERT_EQ(Velmora_GetPassword(handle_, text, sizeof text, 0x3), 1) << std::hex << Error();
  EXPECT_STREQ(text, "4711");

  sim_.ClearWrites();
  for (const char* refused : {"47a1", "12345"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Velmora_SetPassword(handle_, refused, VMAPI_TEXT_LENGTH_AUTO, 0x3, 1), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_LINKAGE);
    EXPECT_TRUE(sim_.Writes().empty());
  }
  m = sim_.Memory();
  EXPECT_EQ(m[Type13Logger::kPasswordOffset], 0x47);
  ASSERT_EQ(Velmora_GetPassword(handle_, text, sizeof text, 0x3), 1);
  EXPECT_STREQ(text, "4711");
}

// Programming that stops half-way reports why, and the next attempt finishes the job.
TEST_F(Type12EndToEnd, ProgrammingCutOffHalfWayIsRecoveredByTheNextAttempt) {
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
  std::strcpy(g.description, "Freezer 12");
  // A run without a change shows how many requests come before the programming writes:
  // all but its last four (two status and two control-register writes).
  sim_.ClearWrites();
  const int start = sim_.RequestCount();
  GENERAL_INFO same = g;
  std::strcpy(same.description, "Cold room 3");
  ASSERT_EQ(Velmora_SetInfo(handle_, &same, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1);
  ASSERT_GE(sim_.Writes().size(), 4u);
  const int beforeWrites = sim_.RequestCount() - start - 4;
  // Now the logger stops answering right after the first status write.
  sim_.AnswerOnly(sim_.RequestCount() + beforeWrites + 1);
  EXPECT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  const int32_t code = Error();
  EXPECT_TRUE(code == VMAPI_ERR_NO_RESPONSE || code == VMAPI_ERR_COMMUNICATION) << std::hex << code;
  EXPECT_NE(sim_.Memory()[Type13Logger::kStatusOffset] & Type13Logger::kStatusReprogramming, 0);

  sim_.AnswerOnly(-1);
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  const std::vector<uint8_t> m = sim_.Memory();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), 10), "Freezer 12");
  EXPECT_EQ(m[Type13Logger::kStatusOffset], config_.status);
}

// A download that fails part-way ends with an error within the retry budget; it never
// reports the readings it did get as a success.
TEST_F(Type12EndToEnd, ADownloadThatFailsPartWayEndsWithAnError) {
  enum class Fault { Silence, CorruptAlways, Vanish };
  struct Case {
    const char* name;
    Fault fault;
    int after;  // requests of the download answered before the fault
  };
  const Case cases[] = {
      {"silent at once", Fault::Silence, 0},
      {"silent half-way", Fault::Silence, 20},
      {"every reply damaged", Fault::CorruptAlways, 10},
      {"vanishes early", Fault::Vanish, 3},
      {"vanishes half-way", Fault::Vanish, 25},
  };
  std::vector<uint8_t> codes(300, 100);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sim_.Stop();
    // A fresh logger for every case: a vanished one is gone for good.
    auto sim = std::make_unique<Type13Logger>(kCom);
    sim->SetLineRate(0);
    std::vector<uint8_t> m = Type13Logger::MakeMemory(DefaultConfig());
    Type13Logger::LogReadings(m, codes);
    sim->SetMemory(m);
    sim->Start();
    Open({13});
    Confirm();
    READINGS_INFO r{};
    r.size = READINGS_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, &r, 0, nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(r.readingCount, 300u);

    const int base = sim->RequestCount();
    std::atomic<bool> done{false};
    std::thread arm;
    if (k.fault == Fault::Silence) {
      sim->AnswerOnly(base + k.after);
    } else {
      arm = std::thread([&] {
        const size_t target =
            sim->Log().Frames(simdev::Direction::ToDevice).size() + static_cast<size_t>(k.after);
        while (!done.load()) {
          if (sim->Log().Frames(simdev::Direction::ToDevice).size() >= target) {
            if (k.fault == Fault::Vanish) {
              sim->SetVanish(simdev::Arm::Next, 4);
            } else {
              sim->SetCorruptChecksum(simdev::Arm::Always);
            }
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    std::vector<double> values(300, -1000.0);
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = 1;
    request.entries = values.data();
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t result =
        Velmora_GetReadingsEx(handle_, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu, 0);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done.store(true);
    if (arm.joinable()) arm.join();
    EXPECT_EQ(result, 0);
    EXPECT_NE(Error(), 0);
    EXPECT_LT(seconds, 60.0);  // nothing hangs
    if (k.fault == Fault::Silence) {
      // After the last answer: one request and its retries, no more.
      EXPECT_LE(sim->RequestCount() - base - k.after, int{kRetries}) << sim->RequestCount();
    }
    sim->Stop();
  }
}

}  // namespace
