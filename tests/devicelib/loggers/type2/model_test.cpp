// The model of the type-2 loggers on its own: versions and the records they bring, the
// initialisation versions served, parameter places and value codes.
#include "devicelib/loggers/type2/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/loggers/type2/codes.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "vmapi_errors.h"

namespace {

using namespace type2;

// Sets a firmware and an initialisation version on a bare model, then asks it for records, pages,
// parameter places and values, with zero-filled memory blocks standing for the logger's memory. No
// line is opened. The version pairs choose the layout, so each test of the model sets them before
// its first question. Refusals are read from the error the model leaves on the shared connection,
// so loops that check it clear it for each case. The clock and password scrambling functions are
// called directly, without the model.
class Type2Model : public ::testing::Test {
 protected:
  void Versions(uint16_t fMajor, uint16_t fMinor, uint16_t lMajor, uint16_t lMinor) {
    model_.SetVersion(fMajor, fMinor);
    model_.Secondary().SetVersion(lMajor, lMinor);
  }
  // A block of key and address holding length bytes.
  static CMemBlock Block(int32_t key, uint32_t address, uint32_t length) {
    CMemBlock b;
    b.SetRange(key, address, static_cast<int32_t>(length));
    b.SetLength(length);
    b.Fill(0, length, 0);
    return b;
  }
  // Declared before the model, which is given its address: members are built in this order and
  // destroyed in reverse, so the connection outlives the model.
  CConnection connection_{0};
  CModelType2 model_{&connection_};
};

TEST_F(Type2Model, Firmware205BringsItsRecords) {
  Versions(2, 5, 3, 0);
  // Record 20 stays known beside 9 at 2.5, though programming is expected to use 9 from this
  // firmware on and 20 below it.
  for (uint32_t code : {9u, 29u, 81u, 86u, 110u, 20u}) EXPECT_TRUE(model_.SupportsRecord(code)) << code;
  for (uint32_t code : {25u, 26u, 70u, 73u, 87u, 89u, 111u, 115u, 61u}) {
    EXPECT_FALSE(model_.SupportsRecord(code)) << code;
  }
  // The list end and codes outside the table are no records.
  EXPECT_FALSE(model_.SupportsRecord(255));
  EXPECT_FALSE(model_.SupportsRecord(200));
  EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_INCOMPLETE_OBJECT);
}

TEST_F(Type2Model, OnlyTheKnownInitialisationsAreServed) {
  // 2.51 and 3.2 lie just outside the served versions, so a check by range or by major number
  // alone would fail here.
  const struct {
    uint16_t major, minor;
    bool served;
  } cases[] = {{0, 0, true}, {2, 52, true}, {3, 0, true}, {3, 1, true},
               {2, 51, false}, {3, 2, false}, {1, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major * 100 + c.minor);
    Versions(2, 6, c.major, c.minor);
    // The connection is shared by all cases; without this, the error of an earlier refusal could
    // satisfy a later check.
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_EQ(model_.CheckFirmwareVersion(0), c.served);
    if (!c.served) {
      EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_INIT_VERSION);
      char text[16];
      // The minor number is padded to two places with a blank, not a nought: 3.2 gives "3. 2",
      // while 2.51 gives "2.51".
      std::snprintf(text, sizeof text, "%u.%2u", c.major, c.minor);
      EXPECT_STREQ(connection_.Error().Context(), text);
    }
  }
}

// The pages are laid out by the initialisation: one not served has no pages to read, and
// says why; a logger not yet initialised reads the three pages it has.
TEST_F(Type2Model, PagesAreReadOnlyForAServedInitialisation) {
  const struct {
    uint16_t major, minor;
    uint32_t pages;  // 0: refused
  } cases[] = {{0, 0, 3}, {2, 52, 3}, {3, 1, 5}, {2, 51, 0}, {2, 60, 0}, {3, 2, 0}, {4, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major * 100 + c.minor);
    Versions(2, 6, c.major, c.minor);
    connection_.Error().Set(0, 0, nullptr);
    uint32_t read = 0;
    for (uint32_t n = 0; n < 5; ++n) {
      // A new plan for each page keeps the count to that page's requests, so the sum below counts
      // none twice.
      CBlockTransfer plan(true, true, true);
      const bool ok = model_.BuildReadRequestList(plan, kParamPage, n, false, false);
      if (c.pages == 0) {
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_INIT_VERSION) << n;
        char text[16];
        std::snprintf(text, sizeof text, "%u.%2u", c.major, c.minor);
        EXPECT_STREQ(connection_.Error().Context(), text);
        continue;
      }
      // All five calls must succeed even where only three requests come out in total: asking past
      // the last page is no error.
      EXPECT_TRUE(ok) << n;
      read += plan.Requests()->GetCount();
    }
    EXPECT_EQ(read, c.pages);
  }
}

TEST_F(Type2Model, LabelTextsLieWhereTheInitialisationPutsThem) {
  CParamLocation at;
  Versions(2, 6, 2, 52);
  EXPECT_FALSE(model_.GetParameterLocation(at, kParamLabelA, 3));
  EXPECT_TRUE(model_.GetParameterLocation(at, kParamLabelA, 2));
  EXPECT_EQ(at.address, 32426u);
  Versions(2, 6, 3, 0);
  ASSERT_TRUE(model_.GetParameterLocation(at, kParamLabelA, 4));
  EXPECT_EQ(at.key, kKeyConfigPages);
  // Labels follow each other every 25 bytes from 32512, so index 4 lies at 32512 + 4 * 25 = 32612.
  EXPECT_EQ(at.address, 32612u);
}

TEST_F(Type2Model, SerialNumbersKeepTheirLastEightCharacters) {
  Versions(2, 6, 3, 0);
  CMemBlock b = Block(kKeySerial, kSerialAddress, kSerialBytes);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"7305-218", "7305-218"}, {"AB7305-218", "7305-218"}, {"12345", "0000-000"}};
  // The block is not cleared between cases, so "12345", too short to give eight characters, must
  // replace the serial stored before it with "0000-000".
  for (const auto& c : cases) {
    ASSERT_TRUE(model_.SetParameterData(b, c.in, kParamSerial, 0));
    char out[32] = {};
    ASSERT_TRUE(model_.GetParameter(out, b, kParamSerial, 0));
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST_F(Type2Model, DisplayCodesReadThroughTheirTable) {
  const struct {
    uint16_t fMinor, lMajor, lMinor;
    uint8_t stored;
    uint16_t read;
  } cases[] = {{6, 2, 52, 2, 252}, {4, 3, 0, 2, 2}, {4, 3, 0, 1, 3}};
  for (const auto& c : cases) {
    Versions(2, c.fMinor, c.lMajor, c.lMinor);
    CMemBlock page = Block(kKeyInitPage, kInitPageAddress, kPageBytes);
    // The code's place moves with the initialisation: from 3.00 on, the password field covers
    // 30060 to 30080, and so the old place 30061.
    const uint32_t slot = c.lMajor < 3 ? 30061 : 30145;
    page.Data()[slot - kInitPageAddress] = c.stored;
    uint16_t code = 0;
    ASSERT_TRUE(model_.GetParameter(&code, page, kParamDisplayCode, 0));
    EXPECT_EQ(code, c.read) << c.fMinor << " " << c.lMajor;
  }
}

TEST_F(Type2Model, ClockBytesOfDayNoughtAreTheDayBefore) {
  // Byte 3 is the day and byte 4 the month. Day 0 of January 2024 steps back over the year's start
  // to 31 December 2023.
  const uint8_t bytes[kClockBytes] = {0, 0, 0, 0, 0x01, 0};
  plat::SYSTEMTIME t{};
  ASSERT_TRUE(DecodeClock(bytes, 2024, t));
  EXPECT_EQ(t.wYear, 2023);
  EXPECT_EQ(t.wMonth, 12);
  EXPECT_EQ(t.wDay, 31);
  EXPECT_EQ(t.wHour, 0);
  // Digits no clock shows are refused.
  const uint8_t bad[kClockBytes] = {0x5A, 0, 0, 1, 1, 0};
  // The low digit of 0x5A is ten, which no BCD digit can be; the day and month are valid, so only
  // the first byte can cause the refusal.
  EXPECT_FALSE(DecodeClock(bad, 2024, t));
}

TEST_F(Type2Model, StoredPasswordsReadBackOrAsTheDefault) {
  for (uint16_t lMajor : {2, 3}) {
    SCOPED_TRACE(lMajor);
    Versions(2, 6, lMajor, lMajor == 2 ? 52 : 0);
    CParamLocation at;
    ASSERT_TRUE(model_.GetParameterLocation(at, kParamPassword, 0));
    // The block covers just the field the model located, so the same steps work for both layouts.
    CMemBlock b = Block(at.key, at.address, static_cast<uint32_t>(at.length));
    char out[32] = {};
    ASSERT_TRUE(model_.SetParameterData(b, "Door 7", kParamPassword, 0));
    ASSERT_TRUE(model_.GetParameter(out, b, kParamPassword, 0));
    EXPECT_STREQ(out, "Door 7");
    // A stored text with a control character reads as the default password.
    ASSERT_TRUE(model_.SetParameterData(b, "Do\x02r", kParamPassword, 0));
    // Storing the text succeeded; it is the reading that falls back to the default.
    ASSERT_TRUE(model_.GetParameter(out, b, kParamPassword, 0));
    EXPECT_STREQ(out, "PLUMAV");
  }
  // The scrambled form is not the text.
  uint8_t stored[kPasswordBytes];
  ScramblePassword("Door 7", 6, stored);
  EXPECT_EQ(stored[0], 20);
  // One differing byte is enough to pass: this shows the text is not kept plain after the first
  // byte, not what the scrambled bytes are.
  EXPECT_NE(std::memcmp(stored + 1, "Door 7", 6), 0);
}

}  // namespace
