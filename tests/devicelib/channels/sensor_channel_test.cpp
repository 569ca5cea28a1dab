// What every channel shares: the factory by kind and product type, the code range rules,
// the base properties and flags, and names and captions from the report texts.
#include "devicelib/channels/sensor_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "devicelib/channels/composite_channel.h"
#include "devicelib/base/connection.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/channels/temperature_channel_type12.h"
#include "devicelib/channels/thermocouple_channel.h"
#include "devicelib/locale/report_texts.h"
#include "vmapi_errors.h"

namespace {

// Creates channels through the factory and compares their dynamic types, then uses a linear
// channel to exercise the behaviour that the channel kinds have in common. That covers the code
// limits, which are checked against the resolution and each other, the numbered properties, the
// flag bits and the display unit. The last test puts names and captions together from report texts
// and the channel's own unit text. Steps within a test often build on the state left by earlier
// ones, so their order matters.
constexpr int32_t kSentinel = 0x12345;

// Kinds are bits: 1, 2, 4, 8 and 16 each name one class family, and 25 = 16 + 8 + 1 is the
// composite. Other sums, such as 3 and 24, set an error. A known kind with an unmatched product
// type, such as 4/3 or 8/7, gives null but leaves the error alone, so a caller cannot rely on the
// error to detect it.
TEST(SensorChannelFactoryTest, ClassByKindAndProductType) {
  CConnection connection(0);
  const struct {
    uint16_t kind;
    uint32_t productType;
    const std::type_info* type;  // null: no channel
    int32_t error;               // kSentinel: the connection's error is left alone
  } kCases[] = {
      {0, 1, nullptr, kSentinel},
      {1, 99, &typeid(CLinearChannel), kSentinel},
      {2, 0, &typeid(CTableChannel), kSentinel},
      {4, 1, &typeid(CCounterChannelType1), kSentinel},
      {4, 5, &typeid(CCounterChannelType1), kSentinel},
      {4, 2, &typeid(CCounterChannelType2), kSentinel},
      {4, 6, &typeid(CCounterChannelType2), kSentinel},
      {4, 3, nullptr, kSentinel},
      {8, 1, &typeid(CTemperatureChannelType1), kSentinel},
      {8, 5, &typeid(CTemperatureChannelType1), kSentinel},
      {8, 2, &typeid(CTemperatureChannelType2), kSentinel},
      {8, 6, &typeid(CTemperatureChannelType2), kSentinel},
      {8, 3, &typeid(CTemperatureChannelType3), kSentinel},
      {8, 11, &typeid(CTemperatureChannelType3), kSentinel},
      {8, 4, &typeid(CTemperatureChannelType4), kSentinel},
      {8, 9, &typeid(CTemperatureChannelType4), kSentinel},
      {8, 10, &typeid(CTemperatureChannelType10), kSentinel},
      {8, 12, &typeid(CTemperatureChannelType12), kSentinel},
      {8, 13, &typeid(CTemperatureChannelType12), kSentinel},
      {8, 14, &typeid(CTemperatureChannelType12), kSentinel},
      {8, 7, nullptr, kSentinel},
      {16, 42, &typeid(CThermocoupleChannel), kSentinel},
      {25, 2, &typeid(CCompositeChannel), kSentinel},
      {3, 1, nullptr, VMAPI_ERR_UNSUPPORTED},
      {24, 1, nullptr, VMAPI_ERR_UNSUPPORTED},
  };
  for (const auto& c : kCases) {
    // Stored anew for each row; otherwise the error from an earlier refused kind could pass for
    // one set by this call.
    connection.Error().Set(kSentinel, 0, nullptr);
    std::unique_ptr<CSensorChannel> channel = CreateSensorChannel(&connection, c.kind, c.productType);
    if (c.type == nullptr) {
      EXPECT_EQ(channel, nullptr) << c.kind << "/" << c.productType;
    } else {
      // Has to stop the test, since the next line dereferences the pointer.
      ASSERT_NE(channel, nullptr) << c.kind << "/" << c.productType;
      // The dereference matters: typeid of a polymorphic object gives its dynamic class, while
      // typeid of the pointer would give the pointer's type.
      EXPECT_EQ(typeid(*channel), *c.type) << c.kind << "/" << c.productType;
      EXPECT_EQ(channel->GetKindMask(), c.kind);
      EXPECT_EQ(channel->Owner(), &connection);
    }
    EXPECT_EQ(connection.Error().Code(), c.error) << c.kind << "/" << c.productType;
  }
  // Without a connection there is no channel, even for a valid kind.
  EXPECT_EQ(CreateSensorChannel(nullptr, 1, 1), nullptr);
  // The composite's thermistor is the product type's.
  auto composite = CreateSensorChannel(&connection, 25, 2);
  // This pointer only borrows the object, which the unique_ptr above owns until the end of the
  // test.
  auto* c = dynamic_cast<CCompositeChannel*>(composite.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(typeid(*c->Temperature()), typeid(CTemperatureChannelType2));
}

class SensorChannelTest : public ::testing::Test {
 protected:
  CConnection connection_{0};
  CLinearChannel channel_{&connection_};  // no code-range rules of its own
};

// The upper limit is first cut to the highest code, 255 for 8 bits and 4079 for 12. If the lower
// limit is then not below it, the pair becomes the whole range: 200..200 gives 0..255, and
// 4079..4090 is cut to 4079..4079 and gives 0..4079.
TEST_F(SensorChannelTest, CodeRangeStaysOrderedWithinTheResolution) {
  const struct {
    uint16_t resolution, lower, upper;
    uint16_t storedLower, storedUpper;
  } kCases[] = {
      {8, 300, 200, 0, 255}, {8, 10, 300, 10, 255}, {8, 10, 200, 10, 200},
      {8, 200, 200, 0, 255}, {12, 100, 4079, 100, 4079}, {12, 100, 4080, 100, 4079},
      {12, 4079, 4090, 0, 4079},
  };
  for (const auto& c : kCases) {
    channel_.SetResolution(c.resolution);
    channel_.SetCodeRange(c.lower, c.upper);
    EXPECT_EQ(channel_.LowerCodeLimit(), c.storedLower) << c.lower << ".." << c.upper;
    EXPECT_EQ(channel_.UpperCodeLimit(), c.storedUpper) << c.lower << ".." << c.upper;
  }
}

TEST_F(SensorChannelTest, BaseProperties) {
  uint16_t v = 0;
  // A resolution of 0 stands for 8 bits, through the setter as well as through the property below.
  channel_.SetResolution(0);
  ASSERT_TRUE(channel_.GetProperty(kPropResolution, &v));
  EXPECT_EQ(v, 8);
  // The assignment yields v itself, so the property receives the address of a variable that
  // already holds the new value.
  ASSERT_TRUE(channel_.SetProperty(kPropResolution, &(v = 0)));
  EXPECT_EQ(channel_.Resolution(), 8);

  // Upper limits beyond the resolution mean "no limit"; a lower limit must stay below both.
  channel_.SetCodeRange(0, 255);
  // 0x1000 is stored as 0xFFFF here, whereas SetCodeRange would cut it to the highest code.
  ASSERT_TRUE(channel_.SetProperty(kPropUpperCodeLimit, &(v = 0x1000)));
  EXPECT_EQ(channel_.UpperCodeLimit(), 0xFFFF);
  ASSERT_TRUE(channel_.SetProperty(kPropUpperCodeLimit, &(v = 200)));
  EXPECT_EQ(channel_.UpperCodeLimit(), 200);
  // 250 fits in 8 bits but is not below the upper limit of 200 set just before. The call still
  // returns true, so success does not mean that the limit was taken.
  ASSERT_TRUE(channel_.SetProperty(kPropLowerCodeLimit, &(v = 250)));
  EXPECT_EQ(channel_.LowerCodeLimit(), 0);
  ASSERT_TRUE(channel_.SetProperty(kPropLowerCodeLimit, &(v = 20)));
  EXPECT_EQ(channel_.LowerCodeLimit(), 20);

  const struct {
    uint32_t index;
    uint16_t value;
  } kPlain[] = {{kPropInputMode, 3}, {kPropValueDecimals, 2}, {kPropDisplayDecimals, 0},
                {kPropNameTextId, 4}};
  for (const auto& c : kPlain) {
    ASSERT_TRUE(channel_.SetProperty(c.index, &c.value));
    // None of the rows stores 0xEEEE, so a getter that returns true without writing is caught.
    uint16_t back = 0xEEEE;
    ASSERT_TRUE(channel_.GetProperty(c.index, &back));
    EXPECT_EQ(back, c.value) << c.index;
  }
  // Properties that carry a value need a buffer in both directions, unlike those answered by the
  // return value alone.
  EXPECT_FALSE(channel_.GetProperty(kPropInputMode, nullptr));
  EXPECT_FALSE(channel_.SetProperty(kPropInputMode, nullptr));
  EXPECT_FALSE(channel_.GetProperty(99, &v));
  EXPECT_FALSE(channel_.SetProperty(99, &v));
}

TEST_F(SensorChannelTest, FlagsAndDisplayUnit) {
  channel_.SetFlags(0x6, true);
  EXPECT_TRUE(channel_.TestFlags(0x2));
  channel_.ClearFlags(0x2);
  EXPECT_FALSE(channel_.TestFlags(0x2));
  // One matching bit is enough: only 0x4 is set at this point, and 0x5 also asks for 0x1.
  EXPECT_TRUE(channel_.TestFlags(0x5));
  channel_.SetFlags(0x4, false);
  EXPECT_FALSE(channel_.TestFlags(0xFFFFFFFF));
  // A unit the kind does not support leaves the display unit as it was.
  CTableChannel humidity(&connection_);
  humidity.SetDisplayUnit(kUnitCelsius);
  EXPECT_EQ(humidity.GetDisplayUnit(), kUnitPercentRh);
  double value = 12.0;
  EXPECT_TRUE(humidity.ConvertToUnit(value, kUnitPercentRh));
  EXPECT_FALSE(humidity.ConvertToUnit(value, kUnitCelsius));
  // Neither conversion changes the number: the first is to the channel's own unit and the second
  // is refused.
  EXPECT_EQ(value, 12.0);
}

TEST_F(SensorChannelTest, NamesAndCaptions) {
  CTemperatureChannelType1 channel(&connection_);
  char out[64] = "xyz";
  EXPECT_FALSE(channel.GetName(out, sizeof out));
  EXPECT_STREQ(out, "");
  // Filled again because GetName has just emptied the buffer; GetCaption must be seen to empty it
  // too.
  std::strcpy(out, "xyz");
  EXPECT_FALSE(channel.GetCaption(out, sizeof out, nullptr));
  EXPECT_STREQ(out, "");

  uint16_t id = 2;
  ASSERT_TRUE(channel.SetProperty(kPropNameTextId, &id));
  ASSERT_TRUE(channel.GetName(out, sizeof out));
  EXPECT_EQ(std::string(out), GetReportText(2, kReportLanguageEnglish));
  ASSERT_TRUE(channel.GetCaption(out, sizeof out, nullptr));
  const std::string expected = std::string(GetReportText(2, kReportLanguageEnglish)) + " (" +
                               GetReportText(39, kReportLanguageEnglish) + ")";
  EXPECT_EQ(std::string(out), expected);
  // The size counts the terminator, so 6 leaves room for five characters. A shortened caption
  // still counts as success.
  ASSERT_TRUE(channel.GetCaption(out, 6, nullptr));
  EXPECT_EQ(std::string(out), expected.substr(0, 5));
  // A unit passed by the caller takes the place of the channel's unit text in the brackets.
  ASSERT_TRUE(channel.GetCaption(out, sizeof out, "mV"));
  EXPECT_EQ(std::string(out), std::string(GetReportText(2, kReportLanguageEnglish)) + " (mV)");
  EXPECT_FALSE(channel.GetCaption(out, 0, nullptr));

  // Units: the texts of 1, 2, 4 and 8; the channel's own text for any other.
  const struct {
    CSensorChannel* channel;
    uint16_t unit;
    std::string text;
  } kUnits[] = {
      {&channel, kUnitFahrenheit, GetReportText(40, kReportLanguageEnglish)},
      {&channel, kUnitKelvin, GetReportText(43, kReportLanguageEnglish)},
      {&channel_, kUnitNative, "mA"},
  };
  // Must come before the loop, whose last row expects this text for the channel's own unit.
  channel_.SetUnitText("mA");
  for (const auto& c : kUnits) {
    c.channel->SetDisplayUnit(c.unit);
    ASSERT_TRUE(c.channel->GetUnitName(out, sizeof out));
    EXPECT_EQ(std::string(out), c.text) << c.unit;
  }
  CTableChannel humidity(&connection_);
  ASSERT_TRUE(humidity.GetUnitName(out, sizeof out));
  EXPECT_EQ(std::string(out), GetReportText(41, kReportLanguageEnglish));
  // The literal is split because a hex escape takes in as many hex digits as follow, and C is one
  // of them.
  EXPECT_EQ(std::string(GetReportText(39, kReportLanguageEnglish)), "\xB0" "C");  // code page 1252
  // Unit texts keep seven characters; the rest is dropped without an error.
  channel_.SetUnitText("abcdefghij");
  EXPECT_STREQ(channel_.UnitText(), "abcdefg");
  // A size of 0 leaves no room even for the terminator.
  EXPECT_FALSE(channel_.GetUnitName(out, 0));
}

}  // namespace
