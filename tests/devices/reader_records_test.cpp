// The simulated readers' own CRC and record writer, against the published check value of
// CRC-16/KERMIT and the record layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/devices/reader_device.h"
#include "tests/devices/reader_records.h"

namespace simdev {
namespace {

TEST(ReaderCrc, MatchesThePublishedCheckValue) {
  const char* digits = "123456789";
  EXPECT_EQ(Crc16Kermit(reinterpret_cast<const uint8_t*>(digits), std::strlen(digits)), 0x2189);
  EXPECT_EQ(Crc16Kermit(nullptr, 0), 0x0000);
}

TEST(ReaderRecords, ARecordCountsItselfWholeAndEndsInItsCrc) {
  const std::vector<uint8_t> body(300, 0x5A);
  const std::vector<uint8_t> record = MakeRecord(9, body);
  ASSERT_EQ(record.size(), 306u);
  EXPECT_EQ(record[0], 9);
  EXPECT_EQ(record[1] | record[2] << 8 | record[3] << 16, 306);
  const uint16_t crc = Crc16Kermit(record.data(), record.size() - 2);
  EXPECT_EQ(record[304], crc >> 8);
  EXPECT_EQ(record[305], crc & 0xFF);
  const std::vector<uint8_t> two = JoinRecords({record, MakeRecord(1, {})});
  ASSERT_EQ(two.size(), 312u);
  EXPECT_EQ(two[306], 1);
  EXPECT_EQ(two[307], 6);
}

}  // namespace
}  // namespace simdev
