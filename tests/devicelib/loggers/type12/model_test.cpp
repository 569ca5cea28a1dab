// The model of the type-12 to type-14 loggers over hand-built memory: request packets,
// parameter codes, clock and identity replies, decoding into the API records and the
// programming plan with its exact write frames.
#include "devicelib/loggers/type12/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/loggers/type12/channel_set.h"
#include "devicelib/loggers/type12/codes.h"
#include "platform/clock.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using namespace type12;

plat::SYSTEMTIME Time(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
  plat::SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  return t;
}

std::string Text(const plat::SYSTEMTIME& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return buf;
}

// A type-14 logger in Celsius that has logged 2,000 readings every 10 minutes since
// 2024-03-01 00:00, so that its ring has wrapped.
Bytes BaseConfig() {
  Bytes c(kConfigSize, 0);
  std::memcpy(c.data(), "COLD ROOM 7", 11);
  c[16] = 10;                                  // interval, minutes
  c[17] = 104;                                 // upper alarm: 8.0 C
  c[18] = 80;                                  // lower alarm: -4.0 C
  c[19] = 0x01;                                // variant: type 14
  c[20] = 0x40; c[21] = 0xEE; c[22] = 0xC1;    // start: 2024-03-01 00:00
  c[23] = 0x4C; c[24] = 0x07;                  // reading limit 1,868
  c[25] = 0xD0; c[26] = 0x07;                  // 2,000 readings stored
  c[27] = 0xCC;                                // Celsius, wrapped, logging
  c[28] = 0xE8; c[29] = 0x03;                  // write position 1,000
  c[30] = 0xE8; c[31] = 0x03;                  // oldest reading at 1,000
  c[33] = 0x53;                                // alarm counts 3 and 5
  c[49] = 0x01;                                // hardware version 1
  c[51] = 0x80 | 0x3E;                         // zone recorded: UTC + 1 hour
  c[52] = 0x34; c[53] = 0x12; c[54] = 0x00; c[55] = 0x05;  // serial
  c[56] = 0x12; c[57] = 0x3F;                  // password 123
  c[58] = 20;                                  // third alarm 2.0
  c[60] = 0x5F; c[61] = 0xEA;                  // status word 59,999
  c[62] = 7;                                   // trip 7
  return c;
}

// Identity block: status byte, condition byte (ready), firmware 1.3.
Bytes Identity(uint8_t status = 0xCC, uint8_t condition = 0xC5) {
  return Bytes{0, status, condition, 0, 0, 0, 0x13, 0};
}

CMemBlock Served(int32_t key, uint32_t address, const Bytes& bytes) {
  CMemBlock b;
  b.SetRange(key, address, static_cast<int32_t>(bytes.size()));
  b.SetData(bytes.data(), bytes.size());
  return b;
}

class ModelType12Test : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetNow(Time(2024, 6, 1, 12, 0, 0));
    clock_.SetZone(plat::ZoneInfo{-60, -60, plat::DaylightState::Standard});
    plat::SetClockForTesting(&clock_);
  }
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  // Both images hold the configuration and identity as read from the logger.
  void Load(const Bytes& config, const Bytes& identity) {
    for (CMemoryImage* image : {&device_.WorkingImage(), &device_.DeviceImage()}) {
      image->PartForKey(kKeyConfig)->Write(config.data(), 0, kConfigSize);
      image->PartForKey(kKeyRegisters)->Write(identity.data(), kIdentityAddress, 8);
    }
  }

  bool Decode(INFO_REQUEST& request, const Bytes& config, const Bytes& identity) {
    CMemBlockList blocks;
    blocks.Add(Served(kKeyRegisters, kIdentityAddress, identity));
    blocks.Add(Served(kKeyConfig, 0, config));
    request.channelSet = &set_;
    return model_.DecodeInfo(&request, blocks, device_);
  }

  // The request frames of a plan (unframed), one hex text per request.
  static std::vector<std::string> Requests(const CBlockTransfer& transfer) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
      const CMemBlock* b = transfer.Requests()->ElementAt(i);
      out.push_back(Hex(b->Data(), b->DataLength()));
    }
    return out;
  }

  plat::FakeClock clock_;
  CConnection connection_{0};
  CChannelSetType12 set_{&connection_};
  CDevice device_{&connection_};
  CModelType12 model_{&connection_, 14};
};

TEST_F(ModelType12Test, ProductTypeFollowsTheVariantCode) {
  CModelType12 type12(&connection_, 12);
  CModelType12 type13(&connection_, 13);
  EXPECT_EQ(type12.GetProductType(), 14u);
  EXPECT_EQ(type12.GetProductId(), 0x1000Eu);
  EXPECT_EQ(type13.GetProductType(), 13u);
  EXPECT_EQ(type13.GetProductId(), 0x1000Du);
}

// Every code the loggers answer, the ones they pass on to the common layer and to the
// version layer, and codes nobody answers: the answer, the bytes written (EE: untouched)
// and the error left behind, with a place for the value and without one.
TEST_F(ModelType12Test, CapabilityAnswers) {
  model_.SetVersion(1, 3);
  model_.Secondary().SetVersion(2, 7);
  struct Row {
    uint32_t code;
    bool result;
    const char* written;
    int32_t error;
    bool resultWithoutOut;
  };
  constexpr int32_t kNone = 0;
  constexpr int32_t kRefused = VMAPI_ERR_UNSUPPORTED;
  const Row rows[] = {
      {0, false, "EE EE EE EE", kRefused, false},
      {1, true, "00 EE EE EE", kNone, true},       // no revision letter
      {2, true, "00 00 EE EE", kNone, true},
      {3, true, "01 00 EE EE", kNone, true},
      {4, true, "03 00 EE EE", kNone, true},
      {5, true, "24 00 EE EE", kNone, true},       // start modes 4 and 32
      {6, true, "EE EE EE EE", kNone, true},
      {7, false, "EE EE EE EE", kNone, false},
      {8, true, "08 00 EE EE", kNone, true},       // a temperature channel
      {9, true, "08 00 EE EE", kNone, true},
      {10, false, "EE EE EE EE", kNone, false},    // no humidity pages (code 15)
      {11, true, "EE EE EE EE", kNone, true},      // as code 41
      {12, true, "02 00 EE EE", kNone, true},
      {13, true, "07 00 EE EE", kNone, true},
      {14, true, "EE EE EE EE", kNone, true},
      {15, false, "EE EE EE EE", kNone, false},
      {16, true, "EE EE EE EE", kNone, true},
      {17, true, "EE EE EE EE", kNone, true},
      {18, true, "EE EE EE EE", kNone, true},
      {19, false, "00 00 EE EE", kNone, false},
      {20, true, "B4 00 00 00", kNone, true},      // 180
      {21, true, "B4 00 00 00", kNone, true},
      {22, true, "0F 00 EE EE", kNone, true},
      {23, true, "0F 00 EE EE", kNone, true},
      {24, true, "C4 3B 00 00", kNone, true},      // 15,300 seconds
      {25, true, "A0 1F 00 00", kNone, true},      // 8,096
      {26, true, "04 00 EE EE", kNone, true},
      {27, false, "EE EE EE EE", kRefused, false},
      {28, false, "EE EE EE EE", kRefused, false},
      {29, true, "3C 00 00 00", kNone, true},
      {30, true, "00 00 EE EE", kNone, true},
      {31, false, "EE EE EE EE", kNone, false},
      {32, false, "EE EE EE EE", kNone, false},
      {33, true, "01 00 EE EE", kNone, true},
      {34, true, "03 00 EE EE", kNone, true},
      {35, false, "EE EE EE EE", kNone, true},     // asked for password EEEE
      {36, false, "EE EE EE EE", kNone, false},
      {38, true, "01 00 EE EE", kNone, true},
      {39, false, "EE EE EE EE", kNone, false},
      {40, true, "EE EE EE EE", kNone, true},
      {41, true, "EE EE EE EE", kNone, true},
      {42, false, "EE EE EE EE", kRefused, false},
      {60, false, "EE EE EE EE", kRefused, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "code " << row.code);
    connection_.Error().Set(0, 0, nullptr);
    uint8_t out[4];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(model_.GetCapability(row.code, out), row.result);
    EXPECT_EQ(Hex(out, sizeof out), row.written);
    EXPECT_EQ(connection_.Error().Code(), row.error);
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_EQ(model_.GetCapability(row.code, nullptr), row.resultWithoutOut);
  }

  // Password 0 covers levels 1 and 2; the clock reference needs a place to go.
  uint16_t password = 0;
  EXPECT_TRUE(model_.GetCapability(35, &password));
  EXPECT_EQ(password, 3);
  const plat::SYSTEMTIME reference = Time(2024, 6, 1, 12, 0, 0);
  CMemBlock clockReply;
  clockReply.SetRange(kKeyRegisters, kClockAddress, 8);
  const Bytes reply = {0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  clockReply.SetData(reply.data(), reply.size());
  clockReply.SetHeaderLength(1);
  ASSERT_TRUE(model_.ParseReplyBlock(clockReply, 1));
  plat::SYSTEMTIME time{};
  EXPECT_TRUE(model_.GetCapability(37, &time));
  EXPECT_EQ(Text(time), Text(reference));
}

TEST_F(ModelType12Test, ReadsAreCutAtBoundariesAndWritesAtSixteenBytes) {
  struct Case {
    int32_t key;
    uint32_t address;
    int32_t length;
    const char* bytes;
  };
  const Case reads[] = {
      {kKeyRegisters, 160, 8, "86 A0 80 08"},
      {kKeyReadings, 180, 8, "86 B4 00 04"},
      {kKeyReadings, 2044, 8, "86 FC 07 04"},
      {kKeyReadings, 184, 8, "86 B8 00 08"},
      {kKeyConfig, 40, 8, "86 28 00 08"},
  };
  for (const Case& c : reads) {
    CMemBlock block;
    block.SetRange(c.key, c.address, c.length);
    ASSERT_TRUE(model_.BuildMemoryRead(block));
    EXPECT_EQ(Hex(block.Data(), block.DataLength()), c.bytes) << c.address;
  }
  // The identity read goes out with an 8-bit sum of 0x51 behind the lead byte 0xA3.
  uint8_t sum = 0xA3;
  for (uint8_t b : {0x86, 0xA0, 0x80, 0x08}) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0x51);

  const std::pair<uint32_t, uint32_t> writes[] = {{60, 4}, {64, 8}, {9, 7}, {0, 8}, {27, 5}};
  for (auto [address, most] : writes) EXPECT_EQ(CModelType12::GetWriteLength(address), most) << address;
  CMemBlock write;
  write.SetRange(kKeyConfig, 60, 8);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(model_.BuildMemoryWrite(write, data, 8));
  EXPECT_EQ(Hex(write.Data(), write.DataLength()), "0A 3C 00 04 01 02 03 04");
}

TEST_F(ModelType12Test, PasswordAndSerialCodes) {
  struct Read {
    uint8_t b0, b1;
    const char* text;
    bool ok;
  };
  const Read reads[] = {
      {0x12, 0x3F, "123", true}, {0x1F, 0xFF, "1", true},   {0x12, 0x34, "1234", true},
      {0xFF, 0x12, "", true},    {0xB1, 0x23, "", false},   {0xAF, 0x00, "A", true},
      {0x12, 0xC4, "", false},
  };
  for (const Read& r : reads) {
    const uint8_t bytes[2] = {r.b0, r.b1};
    char text[8] = "junk";
    EXPECT_EQ(DecodePassword(bytes, text), r.ok) << Hex(bytes, 2);
    EXPECT_STREQ(text, r.text) << Hex(bytes, 2);
  }
  struct Write {
    const char* text;
    const char* bytes;  // starting from 00 00
    bool ok;
  };
  const Write writes[] = {
      {"123", "12 3F", true}, {"12", "12 FF", true}, {"1234", "12 34", true},
      {"", "FF 00", true},    {"1", "1F 00", true},  {"12a", "00 00", false},
      {"AB", "00 00", false},
  };
  for (const Write& w : writes) {
    uint8_t bytes[2] = {0, 0};
    EXPECT_EQ(EncodePassword(w.text, bytes), w.ok) << w.text;
    EXPECT_EQ(Hex(bytes, 2), w.bytes) << w.text;
  }
  const uint8_t serial[4] = {0x34, 0x12, 0x00, 0x05};
  char text[16];
  FormatSerialNumber(serial, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(kSerialPrefixClear) + "BF001564");
}

TEST_F(ModelType12Test, ParameterEncodings) {
  CMemBlock c = Served(kKeyConfig, 0, BaseConfig());
  int16_t zone = 0;
  ASSERT_TRUE(model_.GetParameter(&zone, c, 37, 0));
  EXPECT_EQ(zone, -2);
  ASSERT_TRUE(model_.SetParameter(c, static_cast<uint32_t>(-5), 37, 0));
  EXPECT_EQ(c.Data()[51], 0x80 | 0x3B);  // bits 6 and 7 kept

  struct Alarm {
    double in;
    uint8_t stored;
  };
  for (const Alarm& a : {Alarm{25.56, 255}, Alarm{2.54, 25}, Alarm{-1.0, 1}, Alarm{0.05, 1}}) {
    ASSERT_TRUE(model_.SetParameterData(c, &a.in, kParamThirdAlarm));
    EXPECT_EQ(c.Data()[58], a.stored) << a.in;
  }
  c.Data()[58] = 0;
  double alarm = 0;
  ASSERT_TRUE(model_.GetParameter(&alarm, c, kParamThirdAlarm, 0));
  EXPECT_DOUBLE_EQ(alarm, 0.1);

  // A block that does not cover the parameter is refused; the readings are never a value.
  CMemBlock part = Served(kKeyConfig, 0, Bytes(16, 0));
  uint16_t word = 0;
  EXPECT_FALSE(model_.GetParameter(&word, part, kParamStatusWord, 0));
  EXPECT_FALSE(model_.GetParameter(nullptr, c, kParamReadings, 0));
  char password[8] = {};
  const char* bad = "12x4";
  EXPECT_FALSE(model_.SetParameterData(c, bad, kParamPassword));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_LINKAGE);
  ASSERT_TRUE(model_.GetParameter(password, c, kParamPassword, 0));
  EXPECT_STREQ(password, "123");
}

TEST_F(ModelType12Test, ClockReplyAndControlRegister) {
  CMemBlock clockReply;
  clockReply.SetRange(kKeyRegisters, kClockAddress, 8);
  const Bytes reply = {0x9B, 0x1E, 0x00, 0x40, 0xE2, 0x01, 0, 0, 0};
  clockReply.SetData(reply.data(), reply.size());
  clockReply.SetHeaderLength(1);
  clock_.SetNow(Time(2000, 3, 26, 17, 0, 0));
  ASSERT_TRUE(model_.ParseReplyBlock(clockReply, 1));
  EXPECT_EQ(model_.ClockOffset(), 36 * 60 + 30);
  clock_.SetNow(Time(2001, 1, 1, 0, 0, 0));
  plat::SYSTEMTIME logger{};
  ASSERT_TRUE(model_.GetLoggerTime(logger));
  EXPECT_EQ(Text(logger), "2001-01-01 00:36:30");

  CMemBlock identity = Served(kKeyRegisters, kIdentityAddress, Identity(0x80, 0xC5));
  ASSERT_TRUE(model_.ParseReplyBlock(identity, 0));
  EXPECT_EQ(model_.MajorVersion(), 1);
  EXPECT_EQ(model_.MinorVersion(), 3);
  for (auto [sent, out] : {std::pair<uint8_t, uint8_t>{0x6F, 0x45}, {0x10, 0xD5}, {0x00, 0x45}}) {
    CMemBlock control;
    control.SetRange(kKeyRegisters, kControlAddress, 1);
    ASSERT_TRUE(model_.BuildMemoryWrite(control, &sent, 1));
    ASSERT_TRUE(model_.PrepareRequest(control));
    EXPECT_EQ(control.Data()[4], out) << int{sent};
    ASSERT_TRUE(model_.PrepareRequest(control));  // a retry sends the same byte
    EXPECT_EQ(control.Data()[4], out) << int{sent};
  }
}

TEST_F(ModelType12Test, DecodeFillsEveryRecordAndStampsFromTheOldestReadingHeld) {
  // 2,000 readings logged every 10 minutes: the ring wrapped once, the next reading goes
  // to 180 + 132 = 312, the logger counts the 1,868 it holds, and its clock stands just
  // after the newest reading (2024-03-14 21:10).
  Bytes config = BaseConfig();
  config[25] = 0x4C;
  config[26] = 0x07;
  config[28] = config[30] = 0x38;
  config[29] = config[31] = 0x01;
  clock_.SetNow(Time(2024, 3, 14, 21, 15, 0));
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO readingsInfo{};
  readingsInfo.size = READINGS_INFO_SIZE;
  std::vector<uint8_t> extendedBytes(34, 0);
  auto* extended = reinterpret_cast<EXTENDED_INFO*>(extendedBytes.data());
  extended->size = 34;
  CHANNEL_RECORD channel{};
  channel.size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& b : channel.blocks) b.unit = kUnitCelsius;
  READINGS_REQUEST_KIND2 readings{};
  readings.size = READINGS_REQUEST_KIND2_SIZE64;
  readings.unit = kUnitFahrenheit;
  INFO_REQUEST request{};
  request.about = &about;
  request.general = &general;
  request.logging = &logging;
  request.readingsInfo = &readingsInfo;
  request.extended = extended;
  request.channels = &channel;
  request.channelCount = 1;
  request.readings = reinterpret_cast<READINGS_REQUEST*>(&readings);
  request.readingKind = READING_KIND_TIMED;
  request.channelMask = 1;
  ASSERT_TRUE(Decode(request, config, Identity()));

  EXPECT_EQ(about.productType, 14u);
  EXPECT_STREQ(about.description, "COLD ROOM 7");
  EXPECT_EQ(std::string(about.serial), std::string(kSerialPrefixClear) + "BF001564");

  EXPECT_EQ(general.productType, 14u);
  EXPECT_EQ(general.memoryCapacity, 1868u);
  EXPECT_EQ(general.readyPercent, 59999);
  // Ready (status word below 60,000), flags L and M, zone recorded in standard time.
  EXPECT_EQ(general.flags, 0x0001 | 0x0004 | 0x0008 | 0x4000);
  EXPECT_EQ(general.timeZoneOffset, 0);  // the logger's zone is the PC's
  EXPECT_EQ(std::string(general.modelCode).rfind("VM-TB-", 0), 0u) << general.modelCode;
  EXPECT_EQ(std::string(general.modelCode).substr(std::strlen(general.modelCode) - 4), "-2-L");

  EXPECT_EQ(+logging.interval, 600u);
  EXPECT_EQ(+logging.startMode, 4);
  EXPECT_EQ(Text(logging.startTime), "2024-03-01 00:00:00");
  EXPECT_EQ(+logging.readingLimit, 1868u);
  EXPECT_DOUBLE_EQ(+logging.limitPercent, 100.0);

  // 2,000 readings were logged, 1,868 are held: the first one held was logged 132
  // intervals (22 hours) after the start.
  EXPECT_EQ(readingsInfo.readingCount, 1868u);
  EXPECT_EQ(Text(readingsInfo.startTime), "2024-03-01 00:00:00");
  EXPECT_EQ(Text(readingsInfo.firstReadingTime), "2024-03-01 22:00:00");
  EXPECT_EQ(readings.count, 1868u);
  EXPECT_EQ(Text(readings.firstTime), "2024-03-01 22:00:00");
  EXPECT_EQ(readings.unit, kUnitFahrenheit);

  const MEASUREMENT_BLOCK& block = channel.blocks[3];
  EXPECT_EQ(+channel.kindSelected, 8);
  EXPECT_EQ(+channel.alarmDelay1, 3);
  EXPECT_EQ(+channel.alarmDelay2, 5);
  EXPECT_EQ(+channel.displayUnit, kUnitCelsius);
  EXPECT_EQ(+block.flags, 0x21);
  EXPECT_DOUBLE_EQ(+block.highLimit, 8.0);
  EXPECT_DOUBLE_EQ(+block.lowLimit, -4.0);
  EXPECT_DOUBLE_EQ(+block.alarmC, 2.0);
  EXPECT_DOUBLE_EQ(+block.rangeFLow, -40.0);
  EXPECT_DOUBLE_EQ(+block.rangeFHigh, 70.0);

  uint16_t trip = 0;
  std::memcpy(&trip, extendedBytes.data() + 32, 2);
  EXPECT_EQ(extended->productType, 14u);
  EXPECT_EQ(trip, 7);

  EXPECT_EQ(set_.ReadingAreaStart(), 312u * 8);
  EXPECT_EQ(set_.StatusWord(0), 312u * 8);
  EXPECT_STREQ(set_.Password().Text(), "123");
}

TEST_F(ModelType12Test, DecodeFlagsAndOtherVariant) {
  struct Case {
    uint8_t status;
    uint16_t word;
    uint8_t radio;
    uint8_t condition;
    uint16_t flagsLow;  // bits 0 to 3 of the general flags
  };
  const Case cases[] = {
      {0x8D, 59999, 0, 0xC5, 0x1 | 0x8},        // L clear, M set
      {0x8C, 59999, 0, 0xC5, 0x1 | 0x4 | 0x8},  // both
      {0x8E, 60000, 0, 0xC5, 0x4},              // L only; status word 60,000 is not ready
      {0x80, 60000, 2, 0xC5, 0x1},              // radio: ready from the condition byte
      {0x80, 0, 2, 0x45, 0x0},
  };
  for (const Case& c : cases) {
    Bytes config = BaseConfig();
    config[27] = c.status;
    config[60] = static_cast<uint8_t>(c.word);
    config[61] = static_cast<uint8_t>(c.word >> 8);
    config[59] = c.radio;
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    INFO_REQUEST request{};
    request.general = &general;
    CMemBlockList blocks;
    blocks.Add(Served(kKeyRegisters, kIdentityAddress, Identity(c.status, c.condition)));
    blocks.Add(Served(kKeyConfig, 0, config));
    request.channelSet = &set_;
    ASSERT_TRUE(model_.DecodeInfo(&request, blocks, device_)) << int{c.status};
    EXPECT_EQ(general.flags & 0xF, c.flagsLow) << int{c.status} << " radio " << int{c.radio};
    EXPECT_EQ(general.readyPercent, c.radio != 0 ? 0 : c.word);
  }
  // A type-13 model meets a type-14 logger: refused, and the model now says 14.
  CModelType12 type13(&connection_, 13);
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  general.productType = 99;
  INFO_REQUEST request{};
  request.general = &general;
  request.channelSet = &set_;
  CMemBlockList blocks;
  blocks.Add(Served(kKeyConfig, 0, BaseConfig()));
  EXPECT_FALSE(type13.DecodeInfo(&request, blocks, device_));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_UNEXPECTED_RESPONSE);
  EXPECT_EQ(general.productType, 99u);  // untouched
  EXPECT_EQ(type13.GetProductType(), 14u);
}

TEST_F(ModelType12Test, ReadPlanOfAWrappedRing) {
  Bytes identity = Identity(0xCC);
  CMemBlock id = Served(kKeyRegisters, kIdentityAddress, identity);
  model_.ParseReplyBlock(id, 0);  // the wrap bit comes with the status byte
  set_.SetReadingArea(1000 * 8, kReadingCapacity * 8);
  READINGS_REQUEST readings{};
  INFO_REQUEST request{};
  request.readings = &readings;
  request.channelSet = &set_;
  CBlockTransfer transfer(true, true, true);
  ASSERT_TRUE(model_.BuildInfoRequest(transfer, &request));
  std::vector<uint32_t> addresses;
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
    const CMemBlock* b = transfer.Requests()->ElementAt(i);
    if (b->Key() != kKeyReadings) continue;
    addresses.push_back(b->Address());
    bytes += static_cast<uint32_t>(b->Length());
  }
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.front(), 1000u);
  EXPECT_EQ(bytes, kReadingCapacity);
  const auto wrap = std::find(addresses.begin(), addresses.end(), kFirstReadingAddress);
  ASSERT_NE(wrap, addresses.end());
  EXPECT_EQ(*(wrap - 1), 2040u);
  EXPECT_EQ(addresses.back(), 992u);
  // Each read expects the status byte 0x9n with n = length + 3.
  const CMemBlock* expected = transfer.Expected()->ElementAt(transfer.Expected()->GetCount() - 1);
  EXPECT_EQ(expected->Data()[0], 0x9B);
}

class ModelType12EncodeTest : public ModelType12Test {
 protected:
  // Reads the logger as programming does and returns the plan for the request.
  bool Plan(INFO_REQUEST& request, CBlockTransfer& transfer, const Bytes& config,
            const Bytes& identity = Identity()) {
    Load(config, identity);
    INFO_REQUEST read{};
    CHANNEL_RECORD channel{};
    channel.size = CHANNEL_RECORD_SIZE;
    read.channels = &channel;
    read.channelCount = 1;
    if (!Decode(read, config, identity)) return false;
    request.channelSet = &set_;
    return model_.EncodeInfo(transfer, &request, device_);
  }
};

TEST_F(ModelType12EncodeTest, ASmallChangeWritesOnlyItsBytesBetweenTheStatusWrites) {
  // The description's sixth character changes; nothing else.
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  general.readyPercent = 59999;
  std::strcpy(general.description, "COLD RXOM 7");
  INFO_REQUEST request{};
  request.general = &general;
  CBlockTransfer transfer(true, true, true);
  Bytes config = BaseConfig();
  config[25] = 0;  // no readings since the last programming: the trip stays
  config[26] = 0;
  ASSERT_TRUE(Plan(request, transfer, config));
  const std::vector<std::string> expected = {
      "07 1B 00 01 82",  // stop: unit bit and programming bit
      "07 A4 80 01 00",  // control register
      "07 06 00 01 58",  // 'X' at 6
      "07 1B 00 01 CC",  // the status as it was
      "07 A4 80 01 00",
  };
  EXPECT_EQ(Requests(transfer), expected);
  // Every write expects the reply byte 0x13.
  for (uint32_t i = 0; i < transfer.Expected()->GetCount(); ++i) {
    EXPECT_EQ(Hex(transfer.Expected()->ElementAt(i)->Data(), 1), "13");
  }
}

TEST_F(ModelType12EncodeTest, ChangesAroundTheStatusByteAndANewTrip) {
  // Bytes 26 and 27 differ: 26 goes alone, 27 only with the status writes. The 2,000
  // stored readings start a new trip (7 -> 8 at 62).
  Bytes config = BaseConfig();
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  logging.interval = 600;
  logging.startMode = 4;
  logging.flags = 0x02;
  logging.readingLimit = 1868;
  INFO_REQUEST request{};
  request.logging = &logging;
  CBlockTransfer transfer(true, true, true);
  ASSERT_TRUE(Plan(request, transfer, config));
  const std::vector<std::string> got = Requests(transfer);
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.front(), "07 1B 00 01 82");
  // Start time 0 at 20-22 and stored readings 0 at 25-26 go in one write that stops short
  // of the status byte; the trip number goes up (62).
  EXPECT_NE(std::find(got.begin(), got.end(), "0D 14 00 07 00 00 00 4C 07 00 00"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "07 3E 00 01 08"), got.end());
  // Wrap bit cleared, bit 2 kept, start mode 4 sets bit 5.
  EXPECT_EQ(got[got.size() - 2], "07 1B 00 01 AC");
}

TEST_F(ModelType12EncodeTest, RadioStatusWordIsKeptUnlessChanged) {
  Bytes config = BaseConfig();
  config[59] = 0x02;  // radio, status word 59,999 not reported
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  std::strcpy(general.description, "COLD ROOM 7");
  INFO_REQUEST request{};
  request.general = &general;
  CBlockTransfer transfer(true, true, true);
  config[25] = config[26] = 0;
  ASSERT_TRUE(Plan(request, transfer, config));
  for (const std::string& r : Requests(transfer)) EXPECT_EQ(r.find(" 3C 00 "), std::string::npos) << r;

  general.readyPercent = 1234;  // the caller sets a word
  CBlockTransfer again(true, true, true);
  ASSERT_TRUE(Plan(request, again, config));
  const std::vector<std::string> got = Requests(again);
  EXPECT_NE(std::find(got.begin(), got.end(), "08 3C 00 02 D2 04"), got.end());
}

TEST_F(ModelType12EncodeTest, RefusalsPlanNothing) {
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  INFO_REQUEST request{};
  request.general = &general;
  {
    // Not ready: condition byte bit 7 clear.
    CBlockTransfer transfer(true, true, true);
    EXPECT_FALSE(Plan(request, transfer, BaseConfig(), Identity(0xCC, 0x45)));
    EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_TOO_HOT);
    EXPECT_EQ(transfer.Requests()->GetCount(), 0u);
  }
  {
    // A new password that is not all digits.
    CBlockTransfer transfer(true, true, true);
    Load(BaseConfig(), Identity());
    INFO_REQUEST read{};
    ASSERT_TRUE(Decode(read, BaseConfig(), Identity()));
    set_.Password().Set("12ab", 4);
    set_.SetStatusFlag(kType12PasswordPending, true);
    request.channelSet = &set_;
    EXPECT_FALSE(model_.EncodeInfo(transfer, &request, device_));
    EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_LINKAGE);
    EXPECT_EQ(transfer.Requests()->GetCount(), 0u);
    EXPECT_EQ(set_.StatusFlags() & kType12PasswordPending, 0u);
  }
  {
    // A clock the 24-bit minute count cannot hold.
    connection_.Descriptor().kind |= kConnectionDeviceBit;
    general.flags = 0x20;  // clock mode 2: the PC's UTC time
    for (auto [now, ok] : {std::pair{Time(2031, 11, 24, 20, 15, 59), true},
                           std::pair{Time(2031, 11, 24, 20, 16, 0), false}}) {
      clock_.SetNow(now);
      CBlockTransfer transfer(true, true, true);
      EXPECT_EQ(Plan(request, transfer, BaseConfig()), ok) << Text(now);
      if (!ok) {
        EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_BAD_TIMES);
        EXPECT_EQ(transfer.Requests()->GetCount(), 0u);
      } else {
        // The clock write takes the time as it goes out: minute 0xFFFFFF, second 59.
        CMemBlock clockWrite;
        for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
          const CMemBlock* b = transfer.Requests()->ElementAt(i);
          if (b->Key() == kKeyRegisters && b->Address() == kClockAddress) clockWrite.Assign(*b);
        }
        ASSERT_TRUE(model_.PrepareRequest(clockWrite));
        EXPECT_EQ(Hex(clockWrite.Data(), clockWrite.DataLength()), "0B 90 80 05 3B 00 FF FF FF");
        clock_.SetNow(Time(2031, 11, 24, 20, 16, 0));
        EXPECT_FALSE(model_.PrepareRequest(clockWrite));
      }
    }
    connection_.Descriptor().kind &= ~kConnectionDeviceBit;
  }
}

TEST_F(ModelType12EncodeTest, AnInterruptedProgrammingIsCompletedByTheNextOne) {
  // The first plan stopped the logger (status 0x82) and failed before its final status
  // write; the next programming without a logging record sets the status it meant.
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  logging.interval = 60;
  logging.startMode = 4;
  logging.flags = 0x02;
  INFO_REQUEST first{};
  first.logging = &logging;
  CBlockTransfer transfer(true, true, true);
  ASSERT_TRUE(Plan(first, transfer, BaseConfig()));
  const std::string final = Requests(transfer)[transfer.Requests()->GetCount() - 2];

  Bytes stopped = BaseConfig();
  stopped[27] = 0x82;
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  std::strcpy(general.description, "COLD ROOM 7");
  general.readyPercent = 59999;
  INFO_REQUEST second{};
  second.general = &general;
  CBlockTransfer retry(true, true, true);
  ASSERT_TRUE(Plan(second, retry, stopped, Identity(0x82)));
  std::vector<std::string> got = Requests(retry);
  EXPECT_EQ(got[got.size() - 2], final);

  // Without that memory (a new model) the logger leaves the programming state stopped.
  CModelType12 fresh(&connection_, 14);
  Load(stopped, Identity(0x82));
  INFO_REQUEST read{};
  CMemBlockList blocks;
  blocks.Add(Served(kKeyConfig, 0, stopped));
  read.channelSet = &set_;
  ASSERT_TRUE(fresh.DecodeInfo(&read, blocks, device_));
  second.channelSet = &set_;
  CBlockTransfer plain(true, true, true);
  ASSERT_TRUE(fresh.EncodeInfo(plain, &second, device_));
  got = Requests(plain);
  EXPECT_EQ(got[got.size() - 2], "07 1B 00 01 80");
}

TEST_F(ModelType12EncodeTest, ANewUnitWritesTheDisplayTable) {
  CHANNEL_RECORD channel{};
  channel.size = CHANNEL_RECORD_SIZE;
  channel.displayUnit = kUnitFahrenheit;
  channel.alarmDelay1 = 3;
  channel.alarmDelay2 = 5;
  channel.blocks[3].unit = kUnitFahrenheit;
  channel.blocks[3].lowLimit = 24.8;
  channel.blocks[3].highLimit = 46.4;
  channel.blocks[3].alarmC = 3.6;
  INFO_REQUEST request{};
  request.channels = &channel;
  request.channelCount = 1;
  CBlockTransfer transfer(true, true, true);
  ASSERT_TRUE(Plan(request, transfer, BaseConfig()));
  uint32_t tableWrites = 0;
  uint32_t tableBytes = 0;
  for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
    const CMemBlock* b = transfer.Requests()->ElementAt(i);
    if (b->Key() == kKeyConfig && b->Address() >= kDisplayTableAddress) {
      ++tableWrites;
      tableBytes += static_cast<uint32_t>(b->Length());
    }
  }
  EXPECT_EQ(tableWrites, 15u);
  EXPECT_EQ(tableBytes, kDisplayTableBytes);
  const std::vector<std::string> got = Requests(transfer);
  // Limits in the Fahrenheit codes (degrees from -48); the third alarm in tenths (58) goes
  // with the bytes up to the new trip number (62) in one write.
  EXPECT_NE(std::find(got.begin(), got.end(), "08 11 00 02 5E 49"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "0B 3A 00 05 24 00 5F EA 08"), got.end());
  EXPECT_EQ(got[got.size() - 2], "07 1B 00 01 4C");
}

}  // namespace
