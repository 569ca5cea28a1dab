// "brenic 1.00" fixtures, written by the test's own writer, loaded through the C API as
// product-type-1 devices.
#include <gtest/gtest.h>

#include <string>

#include "tests/devicelib/files/brenic_file_writer.h"
#include "tests/devicelib/files/older_file_samples.h"

namespace {

using namespace olderfiles;

class Brenic100File : public OlderFileTest {};

TEST_F(Brenic100File, LoadsAsTheWriterMadeIt) {
  const uint16_t count = 40;
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteBrenic100File(Brenic100Sample(count)), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  View view;
  ReadView(h, 2, view);
  if (HasFatalFailure()) return;
  EXPECT_EQ(view.general.productType, 1u);
  // Serial parts 512 and 7: four digits, a dash and the second part whole.
  EXPECT_STREQ(view.general.serial, "0512-007");
  EXPECT_EQ(view.readings.readingCount, count);
  EXPECT_EQ(view.readings.interval, 300u);
  EXPECT_EQ(view.readings.channelMask, 3u);
  // The one time of the file is the clock the trip started by.
  EXPECT_EQ(TimeText(view.readings.firstReadingTime), TimeText(TimeOfSeconds(kBrenic100Clock)));
  for (uint32_t ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const MEASUREMENT_BLOCK& b = view.channels[ch].blocks[3];
    EXPECT_NEAR(b.lowLimit, 0.0, 1e-9);
    EXPECT_NEAR(b.highLimit, 30.0, 1e-9);
    for (uint32_t i = 0; i < count; ++i) {
      const double value = view.timed[ch][i].value;
      ASSERT_EQ(value, ChannelValue(kChannelTemperature, 1, 9, 90 + 20 * ch + i / 3)) << i;
      ASSERT_EQ(TimeText(view.timed[ch][i].time), TimeText(TimeOfSeconds(kBrenic100Clock + 300 * int64_t{i})));
    }
  }
  char custom[kCustomSize] = {};
  ASSERT_EQ(Velmora_GetCustomData(h, custom, sizeof custom), kCustomSize);
  EXPECT_STREQ(custom + 6, "Descr. Cold room");
  EXPECT_STREQ(custom + 6 + 256, "Trip No. 42");
}

TEST_F(Brenic100File, HumidityChannelTakesItsTemperaturePartnerAlong) {
  Brenic100Content c = Brenic100Sample(12, true);
  c.channels[0].enabled = false;
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteBrenic100File(c), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  View view;
  ReadView(h, 2, view);
  EXPECT_EQ(view.channels[0].kindSelected, kChannelTemperature);
  EXPECT_EQ(view.channels[1].kindSelected, kChannelHumidity);
  EXPECT_EQ(view.readings.channelMask, 3u);
  EXPECT_EQ(view.readings.readingCount, 12u);
}

TEST_F(Brenic100File, IntervalsCountInTheirUnits) {
  struct Case {
    uint8_t unit;
    uint8_t count;
    uint32_t seconds;
  };
  for (const Case& k : {Case{1, 10, 600}, Case{2, 1, 3600}, Case{7, 120, 120}, Case{0, 180, 180}}) {
    SCOPED_TRACE(k.seconds);
    Brenic100Content c = Brenic100Sample(4);
    c.intervalUnit = k.unit;
    c.intervalCount = k.count;
    DEVICE_HANDLE* h = Load(WriteBrenic100File(c));
    ASSERT_NE(h, nullptr);
    View view;
    ReadView(h, 2, view);
    EXPECT_EQ(view.readings.interval, k.seconds);
  }
}

// The file's clock is not checked as a date; one that is none is not kept as the logger's
// clock reference, so that the device still saves into a compact data file that loads.
TEST_F(Brenic100File, AClockThatIsNoDateStillSavesAndLoadsBack) {
  Brenic100Content c = Brenic100Sample(4);
  c.clock = {2001, 9, 8, 23, 0, 1024};  // a second field of 1024
  int32_t error = 0;
  DEVICE_HANDLE* h = Load(WriteBrenic100File(c), &error);
  ASSERT_NE(h, nullptr) << std::hex << error;
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  const std::string path = (fs::path(dir_) / "saved.lcf").string();
  ASSERT_EQ(Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings), 1)
      << std::hex << Velmora_GetLastError(h);
  DEVICE_HANDLE* back = NewHandle();
  EXPECT_EQ(Velmora_LoadFile(back, path.c_str(), nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(back);
}

TEST_F(Brenic100File, CountedTextsLongerThanTheirFieldAreCut) {
  Brenic100Content c = Brenic100Sample(4);
  c.description = "ABCDEFGHIJKLMNOPQRST";
  c.descriptionLength = 200;
  DEVICE_HANDLE* h = Load(WriteBrenic100File(c));
  ASSERT_NE(h, nullptr);
  char custom[kCustomSize] = {};
  Velmora_GetCustomData(h, custom, sizeof custom);
  EXPECT_STREQ(custom + 6, "Descr. ABCDEFGHIJKLMNOPQRST");
}

// A serial the logger cannot keep is a clear error; the text is never written past its
// field, whatever the parts.
TEST_F(Brenic100File, SerialPartsOutsideTheLoggersFormAreAClearError) {
  Brenic100Content c = Brenic100Sample(4);
  c.serial1 = 0x80000000u;
  c.serial2 = -32768;
  EXPECT_EQ(LoadError(WriteBrenic100File(c)), VMAPI_ERR_PARAMETER);
  c.serial1 = 12345;
  c.serial2 = 678;
  DEVICE_HANDLE* h = Load(WriteBrenic100File(c));
  ASSERT_NE(h, nullptr);
  View view;
  ReadView(h, 2, view);
  EXPECT_STREQ(view.general.serial, "1234-678");
}

TEST_F(Brenic100File, DamageIsRefusedWithTheFilesPath) {
  struct Case {
    const char* name;
    void (*change)(Brenic100Content&);
  };
  const Case cases[] = {
      {"a series of fourteen points",
       [](Brenic100Content& c) { c.series[0].points = 14; }},
      {"a humidity channel only where the logger has none",
       [](Brenic100Content& c) {
         c.channels[1].humidity = false;
         c.channels[3].present = true;
         c.channels[3].humidity = true;
         c.readings.clear();
         c.readingsPerChannel = 0;
       }},
      {"fewer reading bytes than the counts",
       [](Brenic100Content& c) {
         c.series.clear();
         c.channels[1].humidity = false;
         c.readings.pop_back();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Brenic100Content c = Brenic100Sample(6, true);
    k.change(c);
    int32_t error = 0;
    std::string context;
    EXPECT_EQ(Load(WriteBrenic100File(c), &error, &context), nullptr);
    EXPECT_EQ(error, VMAPI_ERR_FILE_CORRUPT);
    EXPECT_NE(context.find("fixture.dat"), std::string::npos) << context;
  }
  // Thirteen points are what a series holds.
  Brenic100Content c = Brenic100Sample(6, true);
  c.series[0].points = 13;
  EXPECT_NE(Load(WriteBrenic100File(c)), nullptr);
}

// The type's loggers keep two channels. A file of a logger with more holds a byte of each
// present channel in every reading set, the highest channel first: channels 0 and 1 read
// as written, and the others' bytes are left out.
TEST_F(Brenic100File, ChannelsBeyondTheSecondAreLeftOutAndTheFirstTwoReadAsWritten) {
  const uint16_t count = 10;
  const auto code = [](uint32_t channel, uint32_t i) { return static_cast<uint8_t>(60 + 20 * channel + i); };
  for (const uint32_t present : {0xFu, 0x7u, 0x5u}) {
    SCOPED_TRACE("channels present " + std::to_string(present));
    Brenic100Content c = Brenic100Sample(0);
    for (uint32_t ch = 0; ch < 4; ++ch) {
      c.channels[ch] = c.channels[0];
      c.channels[ch].present = (present & (1u << ch)) != 0;
    }
    c.readingsPerChannel = count;
    for (uint32_t i = 0; i < count; ++i) {
      for (uint32_t ch = 4; ch-- > 0;) {
        if ((present & (1u << ch)) != 0) c.readings.push_back(code(ch, i));
      }
    }
    int32_t error = 0;
    DEVICE_HANDLE* h = Load(WriteBrenic100File(c), &error);
    ASSERT_NE(h, nullptr) << std::hex << error;
    View view;
    ReadView(h, 2, view);
    if (HasFatalFailure()) return;
    EXPECT_EQ(view.readings.channelMask, present & 0x3);
    EXPECT_EQ(view.readings.readingCount, count);
    for (uint32_t ch = 0; ch < 2; ++ch) {
      if ((present & (1u << ch)) == 0) continue;
      SCOPED_TRACE("channel " + std::to_string(ch));
      ASSERT_EQ(view.timed[ch].size(), count);
      for (uint32_t i = 0; i < count; ++i) {
        const double value = view.timed[ch][i].value;
        EXPECT_EQ(value, ChannelValue(kChannelTemperature, 1, 9, code(ch, i))) << i;
      }
    }
  }
}

// No byte of a file can make the reader go past it: any cut and any changed byte is
// loaded or refused with an error.
TEST_F(Brenic100File, AnyChangedOrCutByteGivesAClearAnswer) {
  const auto clear = [this](const Bytes& b) { return AnswersClearly(b); };
  for (const bool humidity : {false, true}) {
    SweepDamage(WriteBrenic100File(Brenic100Sample(3, humidity)), 11, 0xA5, clear, clear);
  }
}

}  // namespace
