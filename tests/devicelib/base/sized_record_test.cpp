// The field access of the self-sized API records: a field is read or written only when the
// caller's size covers it (whole, or byte by byte for the clipped forms), at any alignment.
#include "devicelib/base/sized_record.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using testsupport::Hex;

// A VERSION_INFO in a buffer of 24 bytes marked EE, with the given size word.
struct VersionBuffer {
  explicit VersionBuffer(uint32_t size) {
    std::memset(bytes, 0xEE, sizeof bytes);
    std::memcpy(bytes, &size, sizeof size);
  }
  VERSION_INFO* record() { return reinterpret_cast<VERSION_INFO*>(bytes); }
  std::string Tail(size_t from) const { return Hex(bytes + from, sizeof bytes - from); }
  alignas(8) uint8_t bytes[24];
};

TEST(SizedRecordTest, MemberOffsetsAreTheRecordLayouts) {
  EXPECT_EQ(MemberOffset(&VERSION_INFO::productType), offsetof(VERSION_INFO, productType));
  EXPECT_EQ(MemberOffset(&VERSION_INFO::secondaryMajor), 13u);  // packed, unaligned
  EXPECT_EQ(MemberOffset(&VERSION_INFO::subCode), 18u);
  EXPECT_EQ(MemberOffset(&GENERAL_INFO::limit), 260u);
  EXPECT_EQ(MemberOffset(&LOGGING_INFO::limitPercent), 66u);
  EXPECT_EQ(MemberOffset(&CHANNEL_RECORD::displayUnit), 1794u);
}

TEST(SizedRecordTest, AWholeFieldNeedsItsLastByte) {
  struct Row {
    uint32_t size;
    bool covered;
  };
  // The sub code occupies bytes 18 and 19.
  for (const Row& row : {Row{20, true}, Row{24, true}, Row{19, false}, Row{18, false},
                         Row{0, false}}) {
    SCOPED_TRACE(row.size);
    VersionBuffer buffer(row.size);
    EXPECT_EQ(Covers(buffer.record(), &VERSION_INFO::subCode), row.covered);
    EXPECT_EQ(PutField(buffer.record(), &VERSION_INFO::subCode, 0x1234), row.covered);
    EXPECT_EQ(buffer.Tail(18), row.covered ? "34 12 EE EE EE EE" : "EE EE EE EE EE EE");
    EXPECT_EQ(GetField(buffer.record(), &VERSION_INFO::subCode, uint16_t{7}),
              row.covered ? 0x1234 : 7);
  }
  const VERSION_INFO* none = nullptr;
  EXPECT_FALSE(Covers(none, &VERSION_INFO::subCode));
  EXPECT_EQ(GetField(none, &VERSION_INFO::subCode, uint16_t{9}), 9);
}

TEST(SizedRecordTest, UnalignedFieldsReadAndWriteInPlace) {
  VersionBuffer buffer(VERSION_INFO_SIZE);
  ASSERT_TRUE(PutField(buffer.record(), &VERSION_INFO::secondaryMajor, 0xABCD));
  EXPECT_EQ(Hex(buffer.bytes + 12, 4), "EE CD AB EE");
  EXPECT_EQ(GetField(buffer.record(), &VERSION_INFO::secondaryMajor), 0xABCD);
}

TEST(SizedRecordTest, ClippedWritesStopWhereTheRecordEnds) {
  // A record that ends inside the sub code gets its first byte only; one that ends
  // before it gets nothing.
  VersionBuffer partial(19);
  PutFieldClipped(partial.record(), &VERSION_INFO::subCode, 0x1234);
  EXPECT_EQ(partial.Tail(18), "34 EE EE EE EE EE");
  VersionBuffer shorter(18);
  PutFieldClipped(shorter.record(), &VERSION_INFO::subCode, 0x1234);
  ZeroFieldClipped(shorter.record(), &VERSION_INFO::subCode);
  EXPECT_EQ(shorter.Tail(18), "EE EE EE EE EE EE");
  VersionBuffer whole(21);
  ZeroFieldClipped(whole.record(), &VERSION_INFO::secondarySubCode);
  EXPECT_EQ(whole.Tail(18), "EE EE 00 EE EE EE");
}

TEST(SizedRecordTest, TextsAreCutToTheFieldAndToTheRecord) {
  std::vector<uint8_t> bytes(ABOUT_INFO_SIZE, 0xEE);
  auto* about = reinterpret_cast<ABOUT_INFO*>(bytes.data());
  about->size = ABOUT_INFO_SIZE;
  PutTextField(about, &ABOUT_INFO::serial, "0123456789ABCDEFGH");  // 18 characters
  EXPECT_EQ(Hex(bytes.data() + 8, 16), "30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 00");
  PutTextField(about, &ABOUT_INFO::serial, "AB");
  EXPECT_EQ(Hex(bytes.data() + 8, 4), "41 42 00 00");
  EXPECT_EQ(bytes[23], 0);

  // The record ends four bytes into the field: the part it holds takes a text cut to
  // fit with its terminator, and nothing is written behind the record.
  std::fill(bytes.begin(), bytes.end(), 0xEE);
  about->size = 12;
  PutTextField(about, &ABOUT_INFO::serial, "ABCDEFG");
  EXPECT_EQ(Hex(bytes.data() + 8, 6), "41 42 43 00 EE EE");
  about->size = 0;
  PutTextField(about, &ABOUT_INFO::serial, "X");
  EXPECT_EQ(bytes[8], 0x41);
}

TEST(ByteOrderTest, WidthsAndOrders) {
  const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  EXPECT_EQ(GetU16(bytes), 0x0201u);
  EXPECT_EQ(GetU24(bytes), 0x030201u);
  EXPECT_EQ(GetU32(bytes), 0x04030201u);
  EXPECT_EQ(GetU16BE(bytes), 0x0102u);
  EXPECT_EQ(GetU32BE(bytes), 0x01020304u);
  EXPECT_EQ(GetLE(bytes, 1), 0x01u);
  EXPECT_EQ(GetBE(bytes, 0), 0u);
  // Of a longer big-endian field the last four bytes count.
  EXPECT_EQ(GetBE(bytes, 6), 0x03040506u);

  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  PutU24(out, 0x00ABCDEF);
  EXPECT_EQ(Hex(out, 4), "EF CD AB EE");
  PutU16BE(out, 0x1234);
  EXPECT_EQ(Hex(out, 4), "12 34 AB EE");
  PutU32BE(out, 0xA1B2C3D4);
  EXPECT_EQ(Hex(out, 4), "A1 B2 C3 D4");
  PutU32(out, 0xA1B2C3D4);
  EXPECT_EQ(Hex(out, 4), "D4 C3 B2 A1");
}

}  // namespace
