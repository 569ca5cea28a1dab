// The scrambled file layer against the tests' own scrambler and check values: the key
// streams start at the body's first byte and run on, and every record's check value
// covers its stored bytes.
#include "userdb/scrambled_body.h"

#include <gtest/gtest.h>

#include "tests/userdb/test_scrambler.h"

namespace userdb_test {
namespace {

TEST(ScrambledBody, CheckValueIsCrc32c) {
  const char text[] = "123456789";
  EXPECT_EQ(Crc32c(reinterpret_cast<const uint8_t*>(text), 9), 0xE3069283u);
  uint8_t check[4];
  userdb::ComputeFileCheck(reinterpret_cast<const uint8_t*>(text), 9, check);
  EXPECT_EQ(GetCheck(check), 0xE3069283u);
}

TEST(ScrambledBody, WriterMatchesAnIndependentScrambler) {
  userdb::CScrambledBodyWriter mine;
  BodyWriter theirs;
  // Records long enough to run the key streams past their common period (13,800 bytes).
  for (int r = 0; r < 40; ++r) {
    const std::u16string text(200 + r, static_cast<char16_t>(u'A' + r));
    mine.BeginRecord();
    theirs.BeginRecord();
    ASSERT_TRUE(mine.WriteU32(0x01020304u + r));
    theirs.U32(0x01020304u + r);
    ASSERT_TRUE(mine.WriteUnits(text, true));
    theirs.Units(text, true);
    ASSERT_TRUE(mine.EndRecord(r == 7));
    theirs.EndRecord(r == 7);
  }
  const std::vector<uint8_t> bytes = mine.Detach();
  ASSERT_GT(bytes.size(), 13800u);
  EXPECT_EQ(bytes, theirs.Stored());
}

TEST(ScrambledBody, ReaderFindsDamagedAndShortRecords) {
  BodyWriter w;
  for (uint32_t id : {1u, 2u}) {
    w.BeginRecord();
    w.U32(id);
    w.Units(u"same text", true);
    w.EndRecord();
  }
  const std::vector<uint8_t> good = w.Stored();
  const size_t recordBytes = good.size() / 2;
  // The same fields twice are stored differently: the key streams have moved on.
  EXPECT_FALSE(std::equal(good.begin() + 4, good.begin() + recordBytes, good.begin() + recordBytes + 4));

  struct Case {
    const char* what;
    size_t flip;   // offset to change, or SIZE_MAX
    size_t size;   // bytes given to the reader
    bool first;
    bool second;
  };
  const Case cases[] = {
      {"intact", SIZE_MAX, good.size(), true, true},
      {"first record's check changed", recordBytes - 2, good.size(), false, true},
      {"second record's check changed", good.size() - 1, good.size(), true, false},
      {"check value cut short", SIZE_MAX, good.size() - 2, true, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + c.size);
    if (c.flip != SIZE_MAX) bytes[c.flip] ^= 0x10;
    userdb::CScrambledBodyReader reader(bytes.data(), bytes.size());
    bool sound[2] = {false, false};
    for (int r = 0; r < 2; ++r) {
      reader.BeginRecord();
      uint32_t id = 0;
      std::u16string text;
      bool terminated = false;
      ASSERT_TRUE(reader.ReadU32(id)) << c.what;
      ASSERT_TRUE(reader.ReadText(64, text, terminated)) << c.what;
      EXPECT_EQ(id, static_cast<uint32_t>(r + 1)) << c.what;
      EXPECT_EQ(text, u"same text") << c.what;
      sound[r] = reader.EndRecord();
    }
    EXPECT_EQ(sound[0], c.first) << c.what;
    EXPECT_EQ(sound[1], c.second) << c.what;
    EXPECT_TRUE(reader.AtEnd());
  }
}

}  // namespace
}  // namespace userdb_test
