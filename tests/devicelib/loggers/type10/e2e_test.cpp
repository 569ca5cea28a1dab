// Loggers of type 10 end to end: a simulated logger on a pseudo-terminal, reached through
// the library's C API only. The expected values come from the logger's memory as the test
// set it up and from the conversions worked out in the test, never from the library's own
// decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "platform/clock.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devices/type10_logger.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using simdev::Type10Config;
using simdev::Type10Logger;
using testsupport::Hex;
using type10test::Bytes;
using type10test::CalibrationBlock;
using type10test::Celsius;
using type10test::Frame;
using type10test::HumidityConfig;
using type10test::Humidity;
using type10test::kSeries;
using type10test::QuickProfile;
using type10test::SecondsOf;
using type10test::Series;

constexpr unsigned kCom = 51;

template <typename T>
T V(T value) {
  return value;
}

class Type10EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    ASSERT_EQ(SetStoredProfile(QuickProfile(12), 12, COMM_KIND_SERIAL), 1);
    sim_.SetLineRate(0);
    sim_.Start();
    Open({10});
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }

  void Open(std::vector<uint32_t> order) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
              1);
  }
  // Opens the logger's levels (it has no password).
  void Confirm() { ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error(); }

  // A memory of the configuration, with a calibration block where the test puts it.
  void Load(const Type10Config& c, const Bytes& calibration = {}) {
    sim_.SetMemory(type10test::MemoryWith(c, calibration));
  }

  int32_t Error() const { return Velmora_GetLastError(handle_); }

  Type10Logger sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
};

// ---- identification ----

TEST_F(Type10EndToEnd, FoundInEitherOrderWithItsVersions) {
  struct Case {
    uint8_t major, minor, sub;
    char revision;
  };
  for (const Case& k : {Case{2, 1, 3, 'd'}, Case{1, 0, 0, 'a'}, Case{2, 3, 27, 0}}) {
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{10}, {13, 14, 10}}) {
      SCOPED_TRACE(testing::Message() << int{k.major} << "." << int{k.minor} << " order " << order[0]);
      sim_.SetFirmware(k.major, k.minor, k.sub);
      Open(order);
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
      EXPECT_EQ(v.productType, 10u);
      EXPECT_EQ(V(v.firmwareMajor), k.major);
      EXPECT_EQ(V(v.firmwareMinor), k.minor);
      EXPECT_EQ(v.revision, static_cast<uint8_t>(k.revision));
      EXPECT_EQ(V(v.subCode), k.sub < 26 ? k.sub : k.sub - 26);
      // The initialisation version (configuration byte 128, bits 0-3).
      EXPECT_EQ(V(v.secondaryMajor), 0);
    }
  }
  // The probe's first frame is the identity request with its check bytes.
  sim_.Log().Clear();
  Open({10});
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1);
  const auto frames = sim_.Log().Frames(simdev::Direction::ToDevice);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(Hex(frames.front().bytes), Hex(Frame({0xA0, 0x00, 0x00})));
}

TEST_F(Type10EndToEnd, AnInitialisationVersionThisLibraryDoesNotServeEndsTheSearch) {
  Type10Config c;
  c.levels = 0x03;
  Load(c);
  EXPECT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_INIT_VERSION);
  char text[16] = {};
  Velmora_GetLastErrorContext(handle_, text, sizeof text);
  EXPECT_STREQ(text, "3");
}

// A same-device check asks the logger for its about record alone: the identity and the
// first block of the configuration, which holds the serial number and the description,
// not the rest of the configuration a full read takes.
TEST_F(Type10EndToEnd, TheAboutRecordFromTheLoggerReadsTheFirstBlockAlone) {
  Type10Config c;
  c.description = "Cold room 2";
  Load(c);
  Confirm();
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                            VMAPI_READ_FROM_DEVICE),
            1)
      << std::hex << Error();
  ABOUT_INFO full{};
  full.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(handle_, &full, 0), 1) << std::hex << Error();
  ASSERT_NE(full.serial[0], '\0');
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "a fresh handle" : "the handle that read the configuration");
    if (fresh) Open({10});
    const int first = sim_.ReadsOf(0, 192);
    const int rest = sim_.ReadsOf(192, 768);
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    ASSERT_EQ(Velmora_GetAboutInfo(handle_, &about, VMAPI_READ_FROM_DEVICE), 1) << std::hex << Error();
    EXPECT_STREQ(about.serial, full.serial);
    EXPECT_STREQ(about.description, "Cold room 2");
    EXPECT_EQ(about.productType, 10u);
    EXPECT_GT(sim_.ReadsOf(0, 192), first);
    EXPECT_EQ(sim_.ReadsOf(192, 768), rest);
  }
}

// ---- information ----

TEST_F(Type10EndToEnd, OneChannelFillsEveryRecord) {
  Type10Config c;
  c.resolution = 1;  // 12-bit
  c.nextIndex = 500;
  c.newestTime = Type10Logger::Packed(2024, 5, 30, 8, 20, 0);
  c.startTime = Type10Logger::Packed(2024, 5, 27, 0, 0, 0);
  Load(c);
  std::vector<uint8_t> m = sim_.Memory();
  m[13] = 0x5A;                       // identification byte 2
  m[131] = 0x80 | 0x40 | 0x3E;        // zone recorded, daylight, -2 half hours
  Type10Logger::Put16(m, 134, 305);   // upper limit 30.5
  Type10Logger::Put16(m, 136, static_cast<uint16_t>(-52));  // lower limit -5.2
  Type10Logger::Put16(m, 138, 15);    // difference 1.5
  Type10Logger::Put16(m, 64, 2000);   // first alarm level, raw
  std::memcpy(&m[200], "Shelf A ", 8);
  Type10Logger::Put32(m, 116, 3600 * 100);  // battery used
  sim_.SetMemory(m);
  sim_.SetBattery(77);
  Confirm();

  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  LOGGING_INFO l{};
  l.size = LOGGING_INFO_SIZE;
  READINGS_INFO r{};
  r.size = READINGS_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(3);
  for (CHANNEL_RECORD& ch : channels) {
    ch.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : ch.blocks) b.unit = 1;
  }
  DISPLAY_INFO d{};
  d.size = DISPLAY_INFO_SIZE;
  uint8_t extended[60] = {60};
  auto* x = reinterpret_cast<EXTENDED_INFO*>(extended);
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, &l, &r, 3, channels.data(), &d, x, 0), 1)
      << std::hex << Error();

  EXPECT_EQ(g.productType, 10u);
  EXPECT_EQ(g.resolution, 12);
  EXPECT_EQ(g.channelCount, 1);
  EXPECT_EQ(g.channelMask, 1u);
  EXPECT_EQ(g.memoryCapacity, 16000u);
  // Ready, logging, the zone recorded in daylight time.
  EXPECT_EQ(g.flags, 0x0001 | 0x0004 | 0x1000 | 0x4000) << std::hex << g.flags;
  EXPECT_EQ(g.readyPercent, 100);
  EXPECT_STREQ(g.serial, "071A-2B3C");
  EXPECT_STREQ(g.description, "Greenhouse 4");
  EXPECT_EQ(std::string(g.modelCode), "VO-MT-D-16");
  EXPECT_EQ(g.timeZoneOffset, (-2 * 30 - plat::GetClock().BiasMinutes()) * 60);
  EXPECT_NEAR(static_cast<double>(SecondsOf(g.clock)), static_cast<double>(sim_.Clock()), 3.0);

  EXPECT_EQ(V(l.memoryCapacity), 16000u);
  EXPECT_EQ(V(l.interval), 600u);
  EXPECT_EQ(V(l.longestInterval), 918000u);
  EXPECT_EQ(V(l.shortestInterval), 1u);
  EXPECT_EQ(V(l.startMode), 2);  // run control bit 6
  EXPECT_EQ(V(l.startModesSupported), 58);
  EXPECT_EQ(V(l.flags), 0x1);
  EXPECT_EQ(V(l.limitCapacity), 16000u);
  EXPECT_EQ(V(l.readingLimit), 16000u);

  EXPECT_EQ(r.flags, 0x1);
  EXPECT_EQ(r.enabledChannels, 1);
  EXPECT_EQ(r.channelMask, 1u);
  EXPECT_EQ(r.readingCount, 500u);
  EXPECT_EQ(r.interval, 600u);
  EXPECT_EQ(SecondsOf(r.startTime), Type10Logger::SecondsSince2000(2024, 5, 27));
  EXPECT_EQ(SecondsOf(r.firstReadingTime),
            Type10Logger::SecondsSince2000(2024, 5, 30, 8, 20) - 499 * 600);

  const CHANNEL_RECORD& ch = channels[0];
  EXPECT_EQ(V(ch.kindsSupported), 8);
  EXPECT_EQ(V(ch.kindSelected), 8);
  EXPECT_EQ(V(ch.flags), 1);
  EXPECT_EQ(V(ch.resolution), 12);
  EXPECT_EQ(V(ch.decimals), 1);
  EXPECT_STREQ(ch.textA, "Shelf A");
  EXPECT_STREQ(ch.sensorCode, "D");
  const MEASUREMENT_BLOCK& b = ch.blocks[3];
  EXPECT_EQ(V(b.unit), 1);
  EXPECT_DOUBLE_EQ(V(b.highLimit), 30.5);
  EXPECT_DOUBLE_EQ(V(b.lowLimit), -5.2);
  EXPECT_DOUBLE_EQ(V(b.alarmC), 1.5);
  EXPECT_DOUBLE_EQ(V(b.alarmA), Celsius(2000, 12));
  // No channel behind the other records.
  EXPECT_EQ(V(channels[1].kindsSupported), 0);
  EXPECT_EQ(V(channels[2].flags) & 1, 0);
  // Without a display the display record stays empty.
  EXPECT_EQ(V(d.flags), 0);

  uint32_t memory = 0;
  uint16_t adjustment = 0;
  uint16_t ident = 0;
  uint16_t hours = 0;
  uint32_t left = 0;
  std::memcpy(&memory, extended + 8, 4);
  std::memcpy(&adjustment, extended + 14, 2);
  std::memcpy(&ident, extended + 16, 2);
  std::memcpy(&hours, extended + 52, 2);
  std::memcpy(&left, extended + 56, 4);
  EXPECT_EQ(x->productType, 10u);
  EXPECT_EQ(memory, 32768u);
  EXPECT_EQ(adjustment, 0xFFFF);
  EXPECT_EQ(ident, 0x5A);
  EXPECT_EQ(hours, 81000000u / 3600);  // rated life 0: the default
  EXPECT_EQ(left, 81000000u - 3600 * 100);
}

TEST_F(Type10EndToEnd, HumidityChannelsAndTheirTemperature) {
  struct Case {
    const char* name;
    int humidity;
    bool three;
    uint8_t major, minor;
    uint16_t channels;
    const char* model;
  };
  const Case cases[] = {
      {"humidity on channel 1", 1, false, 2, 1, 2, "VO-TH-D-16"},
      {"humidity on channel 2, temperature on 1", 2, true, 2, 1, 3, "VO-TTH-DB-16"},
      {"firmware 1.0 drops channel 1", 2, true, 1, 0, 2, "VO-TH-D-16"},
  };
  const Bytes calibration = CalibrationBlock({kSeries}, 40, 17, 3, 24);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sim_.SetFirmware(k.major, k.minor);
    Type10Config c = HumidityConfig(k.humidity, k.three);
    c.display = 0x80 | 0x01 | 0x04;  // fitted, on, mode 2
    Load(c, calibration);
    Open({10});
    Confirm();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    std::vector<CHANNEL_RECORD> channels(3);
    for (CHANNEL_RECORD& ch : channels) ch.size = CHANNEL_RECORD_SIZE;
    DISPLAY_INFO d{};
    d.size = DISPLAY_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 3, channels.data(), &d, nullptr, 0), 1)
        << std::hex << Error();
    EXPECT_EQ(g.channelCount, k.channels);
    EXPECT_EQ(std::string(g.modelCode), std::string(k.model) + "-L");
    const CHANNEL_RECORD& h = channels[k.channels - 1];
    EXPECT_EQ(V(h.kindSelected), 2);
    EXPECT_EQ(V(h.flags), 1);  // enabled, numbered 0 as every humidity channel
    EXPECT_EQ(V(h.displayUnit), 4);
    EXPECT_EQ(V(h.blocks[1].unit), 4);
    EXPECT_DOUBLE_EQ(V(h.blocks[1].rangeFHigh), 100.0);
    EXPECT_EQ(V(channels[0].kindSelected), 8);
    // The display offers the humidity unit too.
    EXPECT_EQ(V(d.unitMask), 7);
    EXPECT_EQ(V(d.flags), 0x11);
    uint16_t mode = 0;
    std::memcpy(&mode, reinterpret_cast<uint8_t*>(&d) + 100, 2);
    EXPECT_EQ(mode, 2);
  }
}

TEST_F(Type10EndToEnd, ACalibrationBlockThatDoesNotHoldIsRefused) {
  struct Case {
    const char* name;
    Bytes block;
    bool accepted;
  };
  const Series five[5] = {kSeries, kSeries, kSeries, kSeries, kSeries};
  const Case cases[] = {
      {"one series in 40 bytes", CalibrationBlock({kSeries}, 40, 1, 1, 24), true},
      {"a wrong check value", CalibrationBlock({kSeries}, 40, 1, 1, 24, true), false},
      {"length 37", CalibrationBlock({kSeries}, 37, 1, 1, 24), false},
      {"length 129", CalibrationBlock({kSeries}, 129, 1, 1, 24), false},
      {"six series", CalibrationBlock({five, five + 5}, 128, 1, 1, 24, false, 6), false},
      // Five series need 126 bytes and the check value; in 60 bytes their codes would
      // come from whatever follows the block.
      {"five series in a short block", CalibrationBlock({five, five + 5}, 60, 1, 1, 24), false},
      {"its last codes under the check value", CalibrationBlock({kSeries}, 38, 1, 1, 24), false},
      // Whole without series: the channels are read, the humidity one without tables.
      {"no series", CalibrationBlock({}, 40, 1, 1, 24), true},
      {"another format", [] {
         Bytes b = CalibrationBlock({kSeries}, 40, 1, 1, 24);
         b[0] = 2;
         const Bytes check = type10test::Fletcher(Bytes(b.begin(), b.begin() + 38));
         b[38] = check[0];
         b[39] = check[1];
         return b;
       }(), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Load(HumidityConfig(1, false), k.block);
    Open({10});
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    const int32_t result = Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(result, k.accepted ? 1 : 0);
    if (k.accepted) {
      const uint16_t channels = g.channelCount;
      EXPECT_EQ(channels, 2);
    } else {
      EXPECT_EQ(Error(), VMAPI_ERR_SENSOR_UNSUPPORTED) << std::hex << Error();
    }
  }
}

// ---- current readings ----

TEST_F(Type10EndToEnd, CurrentReadingsOfAHumidityLogger) {
  Load(HumidityConfig(1, false), CalibrationBlock({kSeries}, 40, 1, 1, 24));
  const uint16_t temperatureCode = 600;
  const uint16_t humidityCode = 1500;
  sim_.SetCurrent(temperatureCode, 0, humidityCode, 0);
  CURRENT_READING readings[3] = {};
  for (CURRENT_READING& reading : readings) reading.size = CURRENT_READING_SIZE;
  readings[0].unit = 1;
  uint32_t mask = 1;
  ASSERT_EQ(Velmora_GetCurrentReadings(handle_, readings, &mask), 1) << std::hex << Error();
  // Asked for channel 0, the humidity comes with it.
  EXPECT_EQ(mask, 3u);
  EXPECT_EQ(readings[0].kind, 8);
  EXPECT_DOUBLE_EQ(readings[0].value, Celsius(temperatureCode, 10));
  EXPECT_EQ(readings[1].kind, 2);
  EXPECT_DOUBLE_EQ(readings[1].value, Humidity(kSeries, humidityCode));

  // In Fahrenheit when asked.
  readings[0].unit = 2;
  mask = 1;
  ASSERT_EQ(Velmora_GetCurrentReadings(handle_, readings, &mask), 1);
  EXPECT_NEAR(readings[0].value, Celsius(temperatureCode, 10) * 1.8 + 32, 1e-3);
}

// A logger asked what it measures now answers the samples it logs: its current reading is
// the one that joins its trip next.
TEST_F(Type10EndToEnd, CurrentReadingsAreWhatTheLoggerLogs) {
  Load(Type10Config{});
  sim_.NewTrip(Type10Logger::SecondsSince2000(2024, 6, 1, 8));
  sim_.LogMore(3);
  Confirm();
  CURRENT_READING now{};
  now.size = CURRENT_READING_SIZE;
  now.unit = 1;
  uint32_t mask = 1;
  ASSERT_EQ(Velmora_GetCurrentReadings(handle_, &now, &mask), 1) << std::hex << Error();
  ASSERT_EQ(mask, 1u);
  sim_.LogMore(1);
  std::vector<READING_ENTRY> entries(8);
  READINGS_REQUEST_KIND2 request{};
  request.size = READINGS_REQUEST_KIND2_SIZE64;
  request.unit = 1;
  request.entries = entries.data();
  ASSERT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, VMAPI_READ_FROM_DEVICE), 1)
      << std::hex << Error();
  ASSERT_EQ(request.count, 4u);
  EXPECT_DOUBLE_EQ(now.value, entries[3].value);
}

// ---- readings ----

TEST_F(Type10EndToEnd, ReadingsOfTheRingWithTheirTimes) {
  struct Case {
    const char* name;
    bool humidity;
    uint16_t capacity;
    uint16_t logged;  // samples
    uint8_t shift;
  };
  const Case cases[] = {
      {"a few", false, 16000, 40, 6},
      {"across a chip", false, 16000, 9000, 6},
      {"wrapped", false, 600, 1000, 6},
      // The write index one set before the capacity: the oldest set is the ring's first.
      {"wrapped, the oldest set at the ring's start", false, 600, 1199, 6},
      {"two channels, the oldest set at the ring's start", true, 1200, 1199, 6},
      {"two channels, wrapped", true, 1200, 1000, 6},
      {"small chips", true, 2000, 700, 3},
  };
  const Series series = kSeries;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Type10Config c = k.humidity ? HumidityConfig(1, false) : Type10Config{};
    c.capacity = k.capacity;
    c.shift = k.shift;
    c.newestTime = Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    Load(c, CalibrationBlock({series}, 40, 1, 1, 24));
    std::vector<uint8_t> m = sim_.Memory();
    const size_t E = k.humidity ? 2 : 1;
    std::vector<uint16_t> words;
    std::vector<uint16_t> t(k.logged);
    std::vector<uint16_t> h(k.logged);
    for (size_t i = 0; i < k.logged; ++i) {
      t[i] = static_cast<uint16_t>(200 + (i * 37) % 700);
      h[i] = static_cast<uint16_t>(1000 + 2 * ((i * 53) % 1000));
      // Every 97th sample marked: the marker bit of its temperature word.
      words.push_back(static_cast<uint16_t>(t[i] | (i % 97 == 5 ? 0x8000 : 0)));
      if (k.humidity) words.push_back(h[i]);
    }
    const bool wrapped = Type10Logger::LogWords(m, words);
    sim_.SetMemory(m);
    sim_.SetWrapped(wrapped);
    Open({10});
    Confirm();
    // Held: every sample, or once wrapped a ring's worth less the one being overwritten.
    const size_t held = wrapped ? k.capacity / E - 1 : k.logged;
    const size_t lost = k.logged - held;
    for (uint16_t channel = 0; channel < E; ++channel) {
      std::vector<READING_ENTRY> entries(held + 1);
      READINGS_REQUEST_KIND2 request{};
      request.size = READINGS_REQUEST_KIND2_SIZE64;
      request.unit = 1;
      request.entries = entries.data();
      ASSERT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, channel, 0, 0xFFFFFFFFu, 0), 1)
          << std::hex << Error();
      ASSERT_EQ(request.count, held);
      const int64_t newest = Type10Logger::SecondsSince2000(2024, 5, 30, 23, 50);
      for (size_t i = 0; i < held; ++i) {
        SCOPED_TRACE(i);
        const size_t n = lost + i;
        const double expected = channel == 0 ? Celsius(t[n], 10) : Humidity(series, h[n]);
        ASSERT_DOUBLE_EQ(entries[i].value, expected);
        // The mark shows on every channel of the sample.
        ASSERT_EQ(entries[i].status & 0x0100, n % 97 == 5 ? 0x0100 : 0);
        ASSERT_EQ(SecondsOf(entries[i].time), newest - static_cast<int64_t>(held - 1 - i) * 600);
      }
    }
    EXPECT_EQ(sim_.RefusedReads(), 0);
  }
}

// The fault of a logger whose next write index lies past its ring: the words beyond are not
// there. An unwrapped ring delivers what it holds and says readings were lost; a wrapped one
// has no known oldest word and delivers none.
TEST_F(Type10EndToEnd, ANextIndexPastTheRingIsCaught) {
  for (const bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "wrapped" : "not wrapped");
    Type10Config c;
    c.capacity = 300;
    Load(c);
    std::vector<uint8_t> m = sim_.Memory();
    std::vector<uint16_t> words(300);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(100 + i);
    Type10Logger::LogWords(m, words);
    Type10Logger::Put16(m, Type10Logger::kNextOffset, 340);
    sim_.SetMemory(m);
    sim_.SetWrapped(wrapped);
    Open({10});
    Confirm();
    std::vector<double> values(400, -1000.0);
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = 1;
    request.entries = values.data();
    const int32_t result =
        Velmora_GetReadingsEx(handle_, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu, 0);
    if (!wrapped) {
      ASSERT_EQ(result, 1) << std::hex << Error();
      EXPECT_EQ(request.count, 300u);
      EXPECT_EQ(Error(), VMAPI_ERR_READINGS_LOST);
      EXPECT_EQ(Velmora_GetLastErrorEx(handle_), 40u);
      EXPECT_DOUBLE_EQ(values[299], Celsius(399, 10));
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Error(), VMAPI_ERR_MEMORY_CORRUPT);
    }
    // Nothing past the ring was asked for.
    EXPECT_EQ(sim_.ReadsOf(768 + 600, 768 + 680), 0);
  }
}

}  // namespace
