/*
 * Drives a pool that packs NUL-terminated texts into one buffer and hands out byte offsets instead
 * of pointers. Each test adds texts, then compares the returned offsets and the raw bytes, so both
 * sharing and layout are pinned down. The mode given at construction decides whether equal texts
 * share an entry and how letter case is folded before they are compared. Growth, reservation and
 * freeing are checked through the same offsets and counters.
 */
#include "devicelib/locale/string_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pool's bytes as a string, NULs included.
std::string Contents(const CStringPool& pool) {
  // Data() is null while no text is stored. Passing the size keeps the NULs between texts, where a
  // plain C string would end at the first one.
  return pool.Data() == nullptr ? std::string() : std::string(pool.Data(), pool.Size());
}

TEST(StringPoolTest, ModesAndDuplicates) {
  using std::string_literals::operator""s;
  const struct {
    const char* name;
    uint32_t mode;
    std::vector<const char*> texts;
    // An offset is the sum of the earlier stored lengths plus one NUL each: "abc" at 0, "abd" at
    // 4, "abc" again at 0, "ab" at 8. A mere prefix of a stored text gets its own entry.
    std::vector<int32_t> offsets;
    std::string contents;
  } kCases[] = {
      {"duplicates share", 0, {"abc", "abd", "abc", "ab"}, {0, 4, 0, 8}, "abc\0abd\0ab\0"s},
      {"duplicates kept", CStringPool::kKeepDuplicates, {"abc", "abc"}, {0, 4}, "abc\0abc\0"s},
      {"equal after folding",
       CStringPool::MakeMode(CStringPool::kCaseUpper),
       {"aBc", "ABC", "abc1"},
       {0, 0, 4},
       "ABC\0ABC1\0"s},
      {"lower, kept",
       CStringPool::MakeMode(CStringPool::kCaseLower, true),
       {"MiXeD", "mixed"},
       {0, 6},
       "mixed\0mixed\0"s},
      {"first lower", CStringPool::MakeMode(CStringPool::kCaseFirstLower), {"ABC"}, {0}, "aBC\0"s},
      {"first upper",
       CStringPool::MakeMode(CStringPool::kCaseFirstUpper),
       {"abc", "1ab"},
       {0, 4},
       "Abc\0"
       "1ab\0"s},
      {"only ASCII letters fold",
       CStringPool::MakeMode(CStringPool::kCaseUpper),
       {"\xE9t\xE9"},
       {0},
       "\xE9T\xE9\0"s},
      {"unused case modes leave texts alone",
       7u << CStringPool::kCaseShift,
       {"aBc"},
       {0},
       "aBc\0"s},
  };
  for (const auto& c : kCases) {
    CStringPool pool(c.mode);
    std::vector<int32_t> offsets;
    for (const char* text : c.texts) offsets.push_back(pool.Add(text));
    EXPECT_EQ(c.offsets, offsets) << c.name;
    EXPECT_EQ(c.contents, Contents(pool)) << c.name;
    // Counts shared texts too: the first case adds four but stores three.
    EXPECT_EQ(c.texts.size(), pool.AddedCount()) << c.name;
  }
}

TEST(StringPoolTest, LengthsAndLimits) {
  using std::string_literals::operator""s;
  const struct {
    const char* text;
    int32_t length;
    // -1 means no limit, for the length as well; otherwise the smaller one wins, so length 5 with
    // maximum 3 stores "abc".
    int32_t maximum;
    // -1 when nothing is left to store: a null or empty text, or a limit of 0. The pool then stays
    // empty.
    int32_t result;
    std::string contents;
  } kCases[] = {
      {"abcdef", 3, -1, 0, "abc\0"s}, {"abcdef", -1, 2, 0, "ab\0"s}, {"abcdef", 5, 3, 0, "abc\0"s},
      {"ab\0cd", 5, -1, 0, "ab\0"s},  // a NUL inside the given length ends the text
      {"", -1, -1, -1, ""},           {nullptr, -1, -1, -1, ""},     {"abc", 0, -1, -1, ""},
      {"abc", -1, 0, -1, ""},
  };
  for (const auto& c : kCases) {
    CStringPool pool;
    EXPECT_EQ(c.result, pool.Add(c.text, c.length, c.maximum)) << (c.text ? c.text : "(null)");
    EXPECT_EQ(c.contents, Contents(pool)) << (c.text ? c.text : "(null)");
  }
}

TEST(StringPoolTest, GrowsKeepingEveryText) {
  CStringPool pool;
  EXPECT_EQ(0u, pool.Capacity());
  ASSERT_EQ(0, pool.Add("first"));
  EXPECT_GE(pool.Capacity(), 2048u);

  std::vector<std::pair<int32_t, std::string>> added;
  for (int i = 0; i < 3000; ++i) {
    std::string text = "text number " + std::to_string(i);
    if (i % 500 == 0) text.append(4000, 'x');  // now and then one longer than the buffer
    const int32_t offset = pool.Add(text.c_str());
    ASSERT_GE(offset, 0);
    added.emplace_back(offset, text);
  }
  EXPECT_EQ(3001u, pool.Count());
  for (const auto& [offset, text] : added) {
    ASSERT_LT(static_cast<uint32_t>(offset), pool.Size());
    // Offsets are resolved against the current Data(), since growing may move the buffer.
    EXPECT_EQ(text, std::string(pool.Data() + offset));
    EXPECT_EQ(offset, pool.Add(text.c_str())) << "found again";
  }
  EXPECT_EQ(3001u, pool.Count());
}

TEST(StringPoolTest, ReserveAndFree) {
  CStringPool pool(CStringPool::kKeepDuplicates);
  EXPECT_TRUE(pool.Reserve(10000));
  EXPECT_GE(pool.Capacity(), 10000u);
  EXPECT_EQ(0u, pool.Size());
  // Reserved space alone does not make Data() non-null; a stored text does.
  EXPECT_EQ(nullptr, pool.Data());
  EXPECT_FALSE(pool.Reserve(0xFFFFFFFFu));  // more than offsets can reach

  ASSERT_EQ(0, pool.Add("one"));
  ASSERT_EQ(4, pool.Add("two"));
  const uint32_t capacity = pool.Capacity();
  EXPECT_TRUE(pool.Reserve(16));  // never shrinks
  EXPECT_EQ(capacity, pool.Capacity());
  EXPECT_EQ(std::string("one\0two\0", 8), Contents(pool));

  pool.Free();
  EXPECT_EQ(0u, pool.Size());
  EXPECT_EQ(0u, pool.Count());
  EXPECT_EQ(0u, pool.Capacity());
  EXPECT_EQ(nullptr, pool.Data());
  EXPECT_EQ(CStringPool::kKeepDuplicates, pool.Mode());
  // Offsets restart at 0 after Free(), and the second "two" lands at 4 because the mode still
  // keeps duplicates.
  EXPECT_EQ(0, pool.Add("two"));
  EXPECT_EQ(4, pool.Add("two"));
}

}  // namespace
