// Type-2 loggers end to end: a simulated logger on a pseudo-terminal, reached through the
// library's C API only. Expected values come from the simulator's memory and from the
// logger's formulas worked out here, never from the library's decoding.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace {

using namespace type2test;

struct VariantCase {
  Type2Logger::Variant v;
  const char* name;
};
const VariantCase kVariants[] = {{Type2Logger::kF204L252, "F2.04 L2.52"},
                                 {Type2Logger::kF206L300, "F2.06 L3.00"},
                                 {Type2Logger::kF302L301, "F3.02 L3.01"}};

class Type2EndToEnd : public Type2Fixture {};

TEST_F(Type2EndToEnd, EachVariantIsIdentifiedInEitherOrder) {
  for (const VariantCase& c : kVariants) {
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{2}, {13, 14, 2}}) {
      SCOPED_TRACE(testing::Message() << c.name << " order of " << order.size());
      sim_.Reset(c.v);
      sim_.SetChannels({Linear()});
      Open(order);
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
      EXPECT_EQ(v.productType, 2u);
      EXPECT_EQ(v.firmwareMajor, c.v.fMajor);
      EXPECT_EQ(v.firmwareMinor, c.v.fMinor);
      EXPECT_EQ(V(v.secondaryMajor), c.v.lMajor);
      EXPECT_EQ(V(v.secondaryMinor), c.v.lMinor);
    }
  }
  // Before the firmware is known the version request is the three bytes alone.
  sim_.ClearRequests();
  Open();
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  const auto requests = sim_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), (std::vector<uint8_t>{0x02, 0x01, 0xA8}));
}

}  // namespace

namespace {

using namespace type2test;

class Type2Info : public Type2Fixture, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(Type2Info, EveryRecordIsFilled) {
  const Type2Logger::Variant v = GetParam().v;
  sim_.Reset(v);
  Channel t = Linear();
  t.limitA = 500;
  sim_.SetChannels({t, Humidity()});
  Open();
  Confirm();
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  LOGGING_INFO l{};
  l.size = LOGGING_INFO_SIZE;
  READINGS_INFO r{};
  r.size = READINGS_INFO_SIZE;
  std::vector<CHANNEL_RECORD> ch(4);
  for (CHANNEL_RECORD& c : ch) c.size = CHANNEL_RECORD_SIZE;
  std::vector<uint8_t> ext(2132);
  ext[0] = 0x54;
  ext[1] = 0x08;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, &l, &r, 4, ch.data(), nullptr,
                            reinterpret_cast<EXTENDED_INFO*>(ext.data()), 0),
            1)
      << std::hex << Error();
  EXPECT_EQ(g.productType, 2u);
  EXPECT_STREQ(g.serial, "7305-218");
  EXPECT_STREQ(g.description, "Store 7");
  EXPECT_EQ(g.resolution, 8);
  EXPECT_EQ(l.interval, 900u);
  EXPECT_EQ(r.interval, 900u);
  // Two channels, both enabled; the supply of 3.3 V is good.
  EXPECT_EQ(g.channelCount, 2);
  EXPECT_EQ(g.channelMask, 0x3u);
  EXPECT_EQ(g.flags & 0x0001, 0x0001);
  EXPECT_EQ((g.flags & 0x0040) != 0, v.lMajor < 3) << std::hex << g.flags;
  // Without a battery capacity the counter 5,000 of 20,000 leaves 75 %.
  EXPECT_EQ(g.readyPercent, 75);
  // The model code: the family prefix by the readings addressing.
  EXPECT_EQ(std::string(g.modelCode).substr(0, 3), v.fMajor >= 3 ? "DX-" : "DR-") << g.modelCode;
  // The channels: an analog input that pairs with the humidity channel behind it reads
  // as a temperature; the humidity channel carries its calibration time (2024-01-15,
  // more than a year ago).
  EXPECT_EQ(ch[0].kindsSupported, 0x8);
  EXPECT_EQ(ch[0].kindSelected, 0x8);
  EXPECT_EQ(ch[0].flags & CHANNEL_FLAG_ENABLED, CHANNEL_FLAG_ENABLED);
  EXPECT_EQ(ch[1].kindSelected, 0x2);
  EXPECT_EQ(ch[1].flags & (CHANNEL_FLAG_CALIBRATION_RECORD | CHANNEL_FLAG_CALIBRATION_OLD | 1),
            CHANNEL_FLAG_CALIBRATION_RECORD | CHANNEL_FLAG_CALIBRATION_OLD | 1);
  EXPECT_EQ(ch[2].kindsSupported, 0);
  if (v.fMinor != 4) {
    // Names and unit texts come with the channel records of firmware 2.05 on.
    EXPECT_STREQ(ch[0].textA, "Flow");
    EXPECT_STREQ(ch[1].textA, "Humidity");
    EXPECT_STREQ(ch[1].textC, "%");
  }
  // The limits in the temperature block, 50.0 and 10.0 (tenths in the record).
  EXPECT_DOUBLE_EQ(ch[0].blocks[3].highLimit, 50.0);
  EXPECT_DOUBLE_EQ(ch[0].blocks[3].lowLimit, 10.0);
  EXPECT_DOUBLE_EQ(ch[1].blocks[1].highLimit, 90.0);
  EXPECT_DOUBLE_EQ(ch[1].blocks[1].lowLimit, 10.0);
  // The extended record: the supply voltage.
  double volts = 0;
  std::memcpy(&volts, ext.data() + 8, sizeof volts);
  EXPECT_NEAR(volts, 3.3, 0.02);
  // No reading yet.
  EXPECT_EQ(r.readingCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(Variants, Type2Info, ::testing::ValuesIn(kVariants),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace

namespace {

using namespace type2test;

struct ReadingsCase {
  Type2Logger::Variant v;
  uint8_t bits0;   // resolution of channel 0 (the logger's below firmware 3)
  uint8_t bits1;   // of channel 1 (firmware 3 only)
  bool wrapped;
  const char* name;
};

const ReadingsCase kReadingsCases[] = {
    {Type2Logger::kF206L300, 8, 8, false, "F206_8bit"},
    {Type2Logger::kF206L300, 10, 10, false, "F206_10bit"},
    {Type2Logger::kF206L300, 12, 12, true, "F206_12bit_wrapped"},
    {Type2Logger::kF302L301, 12, 10, false, "F302_12_10bit"},
    {Type2Logger::kF302L301, 8, 12, true, "F302_8_12bit_wrapped"},
    {Type2Logger::kF302L301, 10, 10, true, "F302_10bit_wrapped"},
};

class Type2Readings : public Type2Fixture, public ::testing::WithParamInterface<ReadingsCase> {};

// The raw code of channel c in sample i.
uint32_t CodeOf(uint64_t i, unsigned c, unsigned bits) {
  return static_cast<uint32_t>((i * 37 + c * 101 + 5) % (1u << bits));
}

TEST_P(Type2Readings, EveryReadingComesBackWithItsTime) {
  const ReadingsCase& k = GetParam();
  sim_.Reset(k.v);
  const bool three = k.v.fMajor >= 3;
  Channel a = Linear("Flow", "l/m");
  a.resolution = k.bits0;
  Channel b = Linear("Level", "cm", 19);
  b.resolution = three ? k.bits1 : k.bits0;
  sim_.SetChannels({a, b});
  sim_.SetResolution(three ? 12 : k.bits0);
  const uint32_t field0 = three ? k.bits0 : (k.bits0 + 7) / 8 * 8;
  const uint32_t field1 = three ? k.bits1 : (k.bits0 + 7) / 8 * 8;
  const uint32_t sampleBits = field0 + field1;
  ASSERT_EQ(sim_.SampleBits(), sampleBits);
  // Logged: either 1,000 samples or the whole memory and 77 more.
  const uint64_t capacity = Type2Logger::kReadingBits / sampleBits;
  const uint64_t logged = k.wrapped ? capacity + 77 : 1000;
  std::vector<std::vector<uint32_t>> samples;
  samples.reserve(logged);
  for (uint64_t i = 0; i < logged; ++i) {
    samples.push_back({CodeOf(i, 0, k.bits0), CodeOf(i, 1, three ? k.bits1 : k.bits0)});
  }
  sim_.LogSamples(samples);
  // A wrapped memory gives every whole sample but the oldest one the logger overwrites next.
  const uint64_t held = k.wrapped ? capacity - 1 : logged;
  const uint64_t oldest = logged - held;
  // The last reading at 2024-03-01 11:00:00, every 15 minutes.
  const int64_t last = Seconds(2024, 3, 1, 11, 0, 0);
  sim_.SetRecord(11, ClockBytes(2024, 3, 1, 11, 0, 0));
  sim_.SetRecord(10, ClockBytes(2024, 1, 1, 0, 0, 0));
  Open();
  Confirm();

  for (unsigned channel : {0u, 1u}) {
    SCOPED_TRACE(channel);
    const unsigned bits = channel == 0 ? k.bits0 : (three ? k.bits1 : k.bits0);
    std::vector<READING_ENTRY> entries(held + 1);
    READINGS_REQUEST_KIND2 request{};
    request.size = sizeof request;
    request.entries = entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(handle_, 2, &request, channel, 0, 0xFFFFFFFFu, 0), 1)
        << std::hex << Error();
    ASSERT_EQ(request.count, held);
    for (uint64_t n = 0; n < held; n += (n < 5 || n + 5 > held) ? 1 : 97) {
      SCOPED_TRACE(n);
      const uint32_t code = CodeOf(oldest + n, channel, bits);
      EXPECT_NEAR(entries[n].value, LinearValue(code, bits), 1e-9);
      EXPECT_EQ(Seconds(entries[n].time), last - static_cast<int64_t>(held - 1 - n) * 900);
    }
  }
  // A part of the range: readings 10 up to 20 only.
  std::vector<READING_ENTRY> part(10);
  READINGS_REQUEST_KIND2 request{};
  request.size = sizeof request;
  request.entries = part.data();
  ASSERT_EQ(Velmora_GetReadingsEx(handle_, 2, &request, 0, 10, 20, 0), 1) << std::hex << Error();
  ASSERT_EQ(request.count, 10u);
  EXPECT_NEAR(part[0].value, LinearValue(CodeOf(oldest + 10, 0, k.bits0), k.bits0), 1e-9);
  EXPECT_EQ(Seconds(part[0].time), last - static_cast<int64_t>(held - 11) * 900);
}

INSTANTIATE_TEST_SUITE_P(Cases, Type2Readings, ::testing::ValuesIn(kReadingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace type2test;

class Type2Channels : public Type2Fixture {};

// Channels rebuilt from records 81 up: a linear input, one whose unit text is the
// Celsius text over 0 to 1000 (a thermocouple), a thermistor with the humidity channel of
// series A behind it, a humidity channel of series B and a pulse counter.
TEST_F(Type2Channels, AreRebuiltFromTheirRecordsAndGiveTheirCurrentValues) {
  sim_.Reset(Type2Logger::kF302L301);
  sim_.SetResolution(12);
  Channel linear = Linear("Flow", "l/m");
  linear.resolution = 12;
  linear.current = 2000;
  Channel couple = Linear("Oven", "\xB0" "C", 19);
  couple.resolution = 12;
  couple.high = 10000;  // 1000.0
  Channel thermistor = Linear("Air", "", 16);
  thermistor.inputMode = 0;
  thermistor.sensor = 3;
  Channel a = Humidity(false);
  Channel b = Humidity(true);
  Channel counter = Counter(0);
  sim_.SetChannels({linear, couple, thermistor, a, b, counter});
  Open();
  Confirm();
  std::vector<CHANNEL_RECORD> ch(9);
  for (CHANNEL_RECORD& c : ch) c.size = CHANNEL_RECORD_SIZE;
  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 9, ch.data(), nullptr, nullptr, 0), 1)
      << std::hex << Error();
  EXPECT_EQ(g.channelCount, 6);
  EXPECT_EQ(ch[0].kindSelected, 0x01);  // linear
  EXPECT_EQ(ch[1].kindSelected, 0x10);  // thermocouple
  EXPECT_EQ(ch[2].kindSelected, 0x08);  // temperature
  EXPECT_EQ(ch[2].kindsSupported, 0x08);
  EXPECT_EQ(ch[3].kindSelected, 0x02);  // humidity, series A
  EXPECT_EQ(ch[4].kindSelected, 0x02);  // humidity, series B
  EXPECT_EQ(ch[5].kindSelected, 0x04);  // counter
  EXPECT_EQ(ch[6].kindsSupported, 0);
  EXPECT_STREQ(ch[5].textA, "Pulses");
  // The thermistor names its curve by its own sensor code; word 10 is its display unit.
  EXPECT_EQ(+ch[2].productValue50, 3u);
  EXPECT_EQ(+ch[2].productValue10, 1);
  EXPECT_EQ(+ch[0].productValue50, 0u);
  // Both calibration pages were read: the two humidity channels carry their calibration.
  EXPECT_EQ(ch[3].flags & CHANNEL_FLAG_CALIBRATION_RECORD, CHANNEL_FLAG_CALIBRATION_RECORD);
  EXPECT_EQ(ch[4].flags & CHANNEL_FLAG_CALIBRATION_RECORD, CHANNEL_FLAG_CALIBRATION_RECORD);

  // Current values of channels 0 and 5 only: two entries, in channel order.
  CURRENT_READING now[6] = {};
  for (CURRENT_READING& r : now) r.size = CURRENT_READING_SIZE;
  uint32_t mask = 0x21;
  ASSERT_EQ(Velmora_GetCurrentReadings(handle_, now, &mask), 1) << std::hex << Error();
  EXPECT_EQ(mask, 0x21u);
  EXPECT_EQ(now[0].kind, 1);
  EXPECT_EQ(now[0].unit, 0x8000);
  // 2,000 of the codes below the 16 reserved ones of 12 bits, 0 to 100.0.
  EXPECT_NEAR(now[0].value, std::round(2000 * 100.0 / 4079 * 100) / 100, 1e-9);
  EXPECT_EQ(now[1].kind, 4);
  EXPECT_EQ(now[2].size, CURRENT_READING_SIZE);
  EXPECT_EQ(now[2].kind, 0);
}

}  // namespace

namespace {

using namespace type2test;

class Type2OldLayout : public Type2Fixture {};

// Firmware 2.04 stores a sample's channels by their kind codes (16 before 17), whatever
// their order in the logger: channel 0 (code 17) lies behind channel 1 (code 16).
TEST_F(Type2OldLayout, SamplesAreOrderedByKindCode) {
  sim_.Reset(Type2Logger::kF204L252);
  Channel first = Linear("", "", 17);
  first.inputMode = 0;
  first.current = 100;
  Channel second = Linear("", "", 16);
  second.inputMode = 0;
  second.current = 200;
  sim_.SetChannels({first, second});
  std::vector<std::vector<uint32_t>> samples(50, std::vector<uint32_t>{100, 200});
  sim_.LogSamples(samples);
  // The simulator wrote code 200 (channel 1) first in every sample.
  EXPECT_EQ(sim_.Readings()[0], 200);
  EXPECT_EQ(sim_.Readings()[1], 100);
  Open();
  Confirm();
  // The current values (from the status records of codes 17 and 16, asked on a fresh
  // connection) give each channel's value of its own code; every stored reading must be
  // that value.
  CURRENT_READING now[2] = {};
  for (CURRENT_READING& r : now) {
    r.size = CURRENT_READING_SIZE;
    r.unit = 1;
  }
  uint32_t mask = 0x3;
  ASSERT_EQ(Velmora_GetCurrentReadings(handle_, now, &mask), 1) << std::hex << Error();
  ASSERT_NE(now[0].value, now[1].value);
  for (unsigned channel : {0u, 1u}) {
    SCOPED_TRACE(channel);
    std::vector<READING_ENTRY> entries(51);
    READINGS_REQUEST_KIND2 request{};
    request.size = sizeof request;
    request.unit = 1;
    request.entries = entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(handle_, 2, &request, channel, 0, 0xFFFFFFFFu, 0), 1)
        << std::hex << Error();
    ASSERT_EQ(request.count, 50u);
    for (size_t n = 0; n < 50; ++n) EXPECT_DOUBLE_EQ(V(entries[n].value), now[channel].value);
  }
}

}  // namespace

namespace {

using namespace type2test;

class Type2Battery : public Type2Fixture {};

// The battery left, 0 to 100: by its age and use where the logger keeps its capacity
// and life (initialisation 3.01), else by its use counter, else by the supply voltage.
TEST_F(Type2Battery, IsKeptBetweenNothingAndFull) {
  const int64_t today = static_cast<int64_t>(std::time(nullptr)) / 86400 -
                        Seconds(1990, 1, 1, 0, 0, 0) / 86400;
  struct Case {
    uint16_t capacity, life;
    int64_t age;       // days since the battery was fitted
    uint16_t counter;  // use counter
    int expected;
  };
  const Case cases[] = {
      {1900, 1826, 365, 190, static_cast<int>((1.0 - 365.0 / 1826 - 190.0 / 1900) * 100)},
      {1900, 1826, 3000, 190, 0},        // older than its life: nothing left, not below
      {0, 1826, 365, 5000, 75},          // no capacity: by the counter
      // No life, no counter: by the voltage, 3.3 V as its 8-bit record gives it (210 of
      // 255 of 4 V, 3.29 V): 3.29 x 100 / 3.4.
      {1900, 0, 365, 0, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    sim_.Reset(Type2Logger::kF302L301);
    sim_.SetChannels({Linear()});
    auto le16 = [](uint32_t v) {
      return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    };
    sim_.Write(30141, le16(c.capacity));
    sim_.Write(30139, le16(c.life));
    sim_.Write(30137, le16(static_cast<uint32_t>(today - c.age)));
    sim_.Write(Type2Logger::kBatteryCounter, {static_cast<uint8_t>(c.counter >> 8),
                                              static_cast<uint8_t>(c.counter)});
    Open();
    Confirm();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << Error();
    EXPECT_EQ(g.readyPercent, c.expected);
  }
}

}  // namespace
