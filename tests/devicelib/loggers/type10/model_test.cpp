// The type-10 model over hand-built blocks: the parameter encodings, the identity and
// configuration replies, the capability answers and the read plans.
#include "devicelib/loggers/type10/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "tests/devicelib/support/model_checks.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using namespace type10;

CMemBlock Block(int32_t key, uint32_t address, const Bytes& bytes) {
  CMemBlock b;
  b.SetRange(key, address, static_cast<int32_t>(bytes.size()));
  b.SetData(bytes.data(), bytes.size());
  return b;
}

CMemBlock Identity(uint8_t firmware) {
  return Block(kKeyRecords, kIdentifyReply, {0xA1, 0, 5, firmware, 0, 0x80, 0, 1});
}

class ModelType10Test : public ::testing::Test {
 protected:
  void SetUp() override {
    CMemBlock id = Identity(0x21);
    ASSERT_TRUE(model_.ParseVersionReply(id));
  }
  CConnection connection_{0};
  CModelType10 model_{&connection_};
};

TEST_F(ModelType10Test, IdentityRepliesOfEightBytesOnly) {
  CMemBlock shortReply = Block(kKeyRecords, kIdentifyReply, {0xA1, 0, 5, 0x21, 0, 0, 0});
  EXPECT_FALSE(model_.ParseVersionReply(shortReply));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_INCOMPLETE_OBJECT);
  CMemBlock other = Block(kKeyRecords, kIdentifyReply, {0xA2, 0, 5, 0x21, 0, 0, 0, 0});
  EXPECT_FALSE(model_.ParseVersionReply(other));
  CMemBlock good = Identity(0x13);
  ASSERT_TRUE(model_.ParseVersionReply(good));
  EXPECT_EQ(model_.MajorVersion(), 1);
  EXPECT_EQ(model_.MinorVersion(), 3);
}

TEST_F(ModelType10Test, ParameterEncodings) {
  CMemBlock c = Block(kKeyConfig, 0, Bytes(kConfigSize, 0));
  // An enable code of channel 0: 2 sets the second bit and reads back as 4.
  ASSERT_TRUE(model_.SetParameter(c, 2, kParamEnabled, 0));
  EXPECT_EQ(c.Data()[17], 0x04);
  uint8_t code = 0;
  ASSERT_TRUE(model_.GetParameter(&code, c, kParamEnabled, 0));
  EXPECT_EQ(code, 4);
  ASSERT_TRUE(model_.SetParameter(c, 1, kParamEnabled, 2));
  EXPECT_EQ(c.Data()[17], 0x04 | 0x08);

  // The time zone: five bits and a sign, bits 6 and 7 kept.
  c.Data()[131] = 0xC0;
  ASSERT_TRUE(model_.SetParameter(c, static_cast<uint32_t>(-3), kParamZone, 0));
  EXPECT_EQ(c.Data()[131], 0xC0 | 0x20 | 0x1D);
  int16_t zone = 0;
  ASSERT_TRUE(model_.GetParameter(&zone, c, kParamZone, 0));
  EXPECT_EQ(zone, -3);

  // Tenths held to 16 bits.
  const double big = 4000.0;
  ASSERT_TRUE(model_.SetParameterData(c, &big, kParamUpperLimit, 1));
  EXPECT_EQ(Hex(c.Data() + 140, 2), "7F FF");

  // Texts: a long one fills the location without a NUL; a short one ends with one NUL and
  // the old bytes after it.
  const char* longText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  ASSERT_TRUE(model_.SetParameterData(c, longText, kParamDescription, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Data() + 160), 24), std::string(longText, 24));
  EXPECT_EQ(c.Data()[184], 0);
  ASSERT_TRUE(model_.SetParameterData(c, "short", kParamDescription, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Data() + 160), 7), std::string("short\0G", 7));
  char text[25] = {};
  std::memcpy(c.Data() + 152, "pass    ", 8);
  ASSERT_TRUE(model_.GetParameter(text, c, kParamPassword, 0));
  EXPECT_STREQ(text, "pass");  // trailing blanks go

  // Packed times and the serial text.
  const Bytes packed = {0x61, 0x7C, 0xC9, 0x5E};  // 2024-05-30 12:37:30
  std::memcpy(c.Data() + 42, packed.data(), 4);
  SYSTEMTIME start{};
  ASSERT_TRUE(model_.GetParameter(&start, c, kParamStartTime, 0));
  EXPECT_EQ(start.wYear, 2024);
  EXPECT_EQ(start.wMonth, 5);
  EXPECT_EQ(start.wDay, 30);
  EXPECT_EQ(start.wHour, 12);
  EXPECT_EQ(start.wMinute, 37);
  EXPECT_EQ(start.wSecond, 30);
  const Bytes serial = {7, 0x1A, 0x2B, 0x3C};
  std::memcpy(c.Data() + 8, serial.data(), 4);
  char serialText[16] = {};
  ASSERT_TRUE(model_.GetParameter(serialText, c, kParamSerial, 0));
  EXPECT_STREQ(serialText, "071A-2B3C");

  // Channel parameters of channels 0 to 2 only (the enable bits also beyond).
  EXPECT_FALSE(model_.GetParameter(&code, c, kParamSensorCode, 3));
  EXPECT_TRUE(model_.GetParameter(&code, c, kParamEnabled, 5));
}

TEST_F(ModelType10Test, FirmwareOneHasNoBatteryParameters) {
  CParamLocation where;
  EXPECT_TRUE(model_.GetParameterLocation(where, kParamBatteryRated, 0));
  CMemBlock id = Identity(0x10);
  ASSERT_TRUE(model_.ParseVersionReply(id));
  for (uint32_t id6 : {kParamBatteryRated, kParamBatteryUsed, kParamBatteryTime, kParamBatteryCopy}) {
    CParamLocation none;
    EXPECT_FALSE(model_.GetParameterLocation(none, id6, 0)) << id6;
  }
}

TEST_F(ModelType10Test, TheFirstConfigurationBlockGivesTheMemoryLayout) {
  Bytes config(kReadMost, 0);
  config[29] = 7;                   // address shift
  config[23] = 0x10;                // capacity 4,096
  config[34] = 0x01;                // next write index 300
  config[35] = 0x2C;
  config[49] = kSensorHumidity;     // channel 1
  config[82] = 0x02;                // its calibration block at 700: below the ring
  config[83] = 0xBC;
  CMemBlock first = Block(kKeyConfig, 0, config);
  ASSERT_TRUE(model_.ParseReplyBlock(first, 1));
  EXPECT_EQ(model_.AddressShift(), 7);
  EXPECT_EQ(model_.Capacity(), 4096u);
  EXPECT_EQ(model_.NextIndex(), 300u);
  EXPECT_EQ(model_.CalibrationAddress(), 0u);
  // A later block is taken as it comes, index included: what the device holds of a trip
  // it gives its blocks before they reach the model, and the block is left as it is.
  config[35] = 0x40;  // 320
  config[82] = 0x40;  // the calibration block at 0x4000
  config[83] = 0x00;
  CMemBlock later = Block(kKeyConfig, 0, config);
  ASSERT_TRUE(model_.ParseReplyBlock(later, 1));
  EXPECT_EQ(model_.NextIndex(), 320u);
  EXPECT_EQ(later.Data()[35], 0x40);
  EXPECT_EQ(model_.CalibrationAddress(), 0x4000u);
}

// Reads of at most 192 bytes that end at every chip boundary; a wrapped ring from its next
// write index on first.
TEST_F(ModelType10Test, RingReadsAreCutAtChipsAndTheReadLimit) {
  Bytes config(kReadMost, 0);
  config[29] = 3;     // chips of 2,048 bytes
  config[23] = 0x04;  // capacity 1,200 words
  config[24] = 0xB0;
  config[34] = 0x01;  // next write index 400
  config[35] = 0x90;
  CMemBlock first = Block(kKeyConfig, 0, config);
  first.SetFlags(0x1000);
  ASSERT_TRUE(model_.ParseReplyBlock(first, 1));
  CBlockTransfer transfer(true, true, true);
  ASSERT_TRUE(model_.AddRingReads(transfer, 400, 1200));
  ASSERT_TRUE(model_.AddRingReads(transfer, 0, 400));
  uint32_t expected = 768 + 800;
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < transfer.Requests()->GetCount(); ++i) {
    const CMemBlock* r = transfer.Requests()->ElementAt(i);
    const uint32_t address = r->Address();
    const uint32_t count = static_cast<uint32_t>(r->Length());
    SCOPED_TRACE(address);
    if (address != expected) expected = 768;  // the second part starts at the ring's start
    EXPECT_EQ(address, expected);
    EXPECT_LE(count, kReadMost);
    EXPECT_EQ(address / 2048, (address + count - 1) / 2048);
    // The select byte names the chip, the address bytes its low 16 bits.
    EXPECT_EQ(r->Data()[4], 0xA0 | ((address >> 10) & 0x0E));
    EXPECT_EQ(r->Data()[5] << 8 | r->Data()[6], static_cast<int>(address & 0xFFFF));
    expected = address + count;
    bytes += count;
  }
  EXPECT_EQ(bytes, 2400u);
}

// Every code the logger answers itself, with what it writes (EE: untouched).
TEST_F(ModelType10Test, CapabilityAnswers) {
  struct Case {
    uint32_t code;
    bool answer;
    const char* bytes;
  };
  const Case cases[] = {
      {kCapStartModes, true, "3A 00 EE EE"},       {kCapChannelKinds, true, "0A 00 EE EE"},
      {kCapDisplayUnits, true, "EE EE EE EE"},     {kCapDisplayChannelOption, true, "EE EE EE EE"},
      {kCapMarkerMask, true, "00 80 EE EE"},       {kCapReadingAreaAddress, true, "00 03 00 00"},
      {kCapAlarmCount1Max, false, "EE EE EE EE"},  {kCapLongestInterval, true, "F0 01 0E 00"},
      {kCapReadingMemorySize, true, "00 80 00 00"}, {kCapPasswordMaxLength, true, "08 00 EE EE"},
      {kCapCounterValueMax, false, "00 00 00 00"}, {kCapShortestInterval, true, "01 00 00 00"},
      {kCapPasswordIndex, true, "00 00 EE EE"},    {kCapPasswordLevels, true, "03 00 EE EE"},
      {kCapChannelCount, true, "03 00 EE EE"},     {kCapCounterChannel, false, "EE EE EE EE"},
      {kCapClockReference, false, "EE EE EE EE"},  {kCapOverwriteWhenFull, true, "EE EE EE EE"},
      {kCapType10Code42, false, "EE EE EE EE"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(model_.GetCapability(k.code, out), k.answer);
    EXPECT_EQ(Hex(out, 4), k.bytes);
  }
  modeltest::ExpectOnePasswordOfBothLevels(model_);
}

}  // namespace
