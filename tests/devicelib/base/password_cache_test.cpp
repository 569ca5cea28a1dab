// The password cache's two matching rules and its temporary grants.
#include <gtest/gtest.h>

#include "devicelib/base/password_cache.h"

namespace {

TEST(PasswordCache, AddMergesTheSameDeviceAndAppendsOthers) {
  CPasswordCache cache;
  cache.Add(1, "A", 4);
  cache.Add(2, "A", 4);
  ASSERT_EQ(cache.Entries().size(), 1u);
  EXPECT_EQ(cache.Entries()[0].levels, 3u);
  cache.Add(1, "B", 4);
  ASSERT_EQ(cache.Entries().size(), 2u);
  EXPECT_EQ(cache.Entries()[1].levels, 1u);
  // Serial texts are kept to 15 characters.
  cache.Add(8, "0123456789ABCDEFGH", 2);
  EXPECT_STREQ(cache.Entries()[2].serial.data(), "0123456789ABCDE");
}

TEST(PasswordCache, MatchingRulesDifferForLookupsAndChecks) {
  // One cache entry (product type, serial) and a query; whether Check (exact rule)
  // and Grant/Revoke (loose rule) reach the entry.
  struct Case {
    int32_t entryType;
    const char* entrySerial;
    int32_t queryType;
    const char* querySerial;
    bool exact;
    bool loose;
  };
  const Case cases[] = {
      {4, "A", 4, "A", true, true},
      {4, "A", 4, "B", false, false},
      {4, "A", 3, "A", false, false},
      {4, "A", 0, "B", true, true},    // type 0 in the query matches any entry
      {0, "A", 4, "B", true, true},    // an entry of type 0 matches any query
      {4, "", 4, "A", false, true},    // empty entry serial: loose only
      {4, "A", 4, "", false, true},    // empty query serial: loose only
      {4, "A", 4, nullptr, false, true},
      {4, "", 4, "", true, true},
      {4, "0123456789ABCDEF", 4, "0123456789ABCDEX", true, true},  // both cut to 15
  };
  for (const Case& c : cases) {
    CPasswordCache exact;
    exact.Add(1, c.entrySerial, c.entryType);
    EXPECT_EQ(exact.Check(1, c.querySerial, c.queryType), c.exact)
        << c.entryType << "/" << c.entrySerial << " vs " << c.queryType;

    CPasswordCache loose;
    loose.Add(1, c.entrySerial, c.entryType);
    EXPECT_EQ(loose.Revoke(c.querySerial, c.queryType), c.loose ? 1 : 0)
        << c.entryType << "/" << c.entrySerial << " vs " << c.queryType;
    loose.Grant(2, c.querySerial, c.queryType);
    EXPECT_EQ(loose.Entries().size(), c.loose ? 1u : 2u);
  }
}

TEST(PasswordCache, CheckNeedsEveryLevelAsked) {
  CPasswordCache cache;
  EXPECT_FALSE(cache.Check(1, "A", 4));  // no entry at all
  cache.Add(0x5, "A", 4);
  EXPECT_TRUE(cache.Check(0x1, "A", 4));
  EXPECT_TRUE(cache.Check(0x5, "A", 4));
  EXPECT_FALSE(cache.Check(0x3, "A", 4));
  EXPECT_TRUE(cache.Check(0, "A", 4));
}

TEST(PasswordCache, RemoveClearsLevelsAndDropsEmptyEntries) {
  CPasswordCache cache;
  cache.Add(3, "A", 4);
  cache.Add(1, "B", 4);
  EXPECT_EQ(cache.Remove(1, "A", 4), 1);
  ASSERT_EQ(cache.Entries().size(), 2u);
  EXPECT_EQ(cache.Entries()[0].levels, 2u);
  EXPECT_EQ(cache.Remove(2, "A", 4), 1);
  ASSERT_EQ(cache.Entries().size(), 1u);
  EXPECT_STREQ(cache.Entries()[0].serial.data(), "B");
  EXPECT_EQ(cache.Remove(1, "C", 4), 0);
  // Product type 0 reaches the first entry, whatever device it belongs to.
  EXPECT_EQ(cache.Remove(1, "", 0), 1);
  EXPECT_TRUE(cache.Entries().empty());
}

TEST(PasswordCache, TemporaryGrantsReplaceGivenLevelsUntilRevoked) {
  CPasswordCache cache;
  cache.Add(1, "A", 4);
  cache.Add(1, "B", 4);
  cache.Grant(0xFFFF, "A", 4);
  EXPECT_TRUE(cache.TemporaryActive());
  EXPECT_TRUE(cache.Check(0x8000, "A", 4));
  // During the grant another device is judged on its temporary levels (none), not on
  // the levels it was given.
  EXPECT_FALSE(cache.Check(1, "B", 4));
  EXPECT_EQ(cache.Revoke("A", 4), 1);
  EXPECT_FALSE(cache.TemporaryActive());
  EXPECT_FALSE(cache.Check(0x8000, "A", 4));
  EXPECT_TRUE(cache.Check(1, "B", 4));

  // A grant for a device without an entry makes one with no given levels.
  cache.Grant(2, "C", 5);
  ASSERT_EQ(cache.Entries().size(), 3u);
  EXPECT_EQ(cache.Entries()[2].levels, 0u);
  EXPECT_EQ(cache.Entries()[2].temporary, 2u);
  EXPECT_EQ(cache.Revoke("C", 5), 1);
  EXPECT_FALSE(cache.Check(2, "C", 5));
}

}  // namespace
