#include "devicelib/base/stream_scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::LcgBytes;

// The key bytes from the scrambler's current position: plain XOR over zeros.
Bytes KeyBytes(CStreamScrambler& scrambler, size_t count) {
  Bytes zeros(count, 0);
  EXPECT_EQ(scrambler.Process(zeros.data(), zeros.size()), 1);
  return zeros;
}

// Expected bytes below come from a separate small script written from the description
// of the expansion (72 bytes dealt in order to streams of 23, 24 and 25 bytes).
TEST(StreamScramblerTest, KeyExpansionAndKeyStream) {
  uint8_t expanded[kExpandedScramblerKeySize];
  std::fill(std::begin(expanded), std::end(expanded), 0xEE);
  // One key byte still gives 72 expanded bytes.
  ASSERT_TRUE(ExpandScramblerKey(reinterpret_cast<const uint8_t*>("Z"), 1, expanded));
  EXPECT_EQ(Hex(expanded, sizeof expanded, ""),
            "3E1CF4C6925818D28634DC7E1AB040CA4ECC44B62288E84296E42C6EAAE0103A5E7C94A6B2B8B8B2A6"
            "947C5E3A10E0AA6E2CE49642E88822B644CC4ECA40B01A7EDC3486D2185892");
  EXPECT_FALSE(ExpandScramblerKey(reinterpret_cast<const uint8_t*>("Z"), 0, expanded));
  EXPECT_FALSE(ExpandScramblerKey(nullptr, 1, expanded));

  struct Case {
    const char* key;
    const char* stream;
  };
  const Case cases[] = {
      {"Z", "D6 E4 3C 0E 6A B0 10 4A 9E DC E4 26 F2 C8 B8 C2"},
      {"abc",
       "67 8F 04 BB 6D DA 80 95 0B 9E E7 B7 65 CB AE 8D 29 60 36 19 FD E0 A3 DB 43 1A E7 A2 D5 "
       "E2 5E 69"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CStreamScrambler scrambler(c.key, CStreamScrambler::kScramble, CStreamScrambler::kPlain);
    ASSERT_TRUE(scrambler.IsKeyed());
    const size_t count = (std::string(c.stream).size() + 1) / 3;
    EXPECT_EQ(Hex(KeyBytes(scrambler, count).data(), count), c.stream);
  }
}

TEST(StreamScramblerTest, KeyStreamRepeatsAfter13800BytesAndNotBefore) {
  constexpr size_t kPeriod = 13800;  // 23 x 24 x 25
  CStreamScrambler scrambler("abc", CStreamScrambler::kScramble, CStreamScrambler::kPlain);
  const Bytes stream = KeyBytes(scrambler, 2 * kPeriod);
  EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + kPeriod, stream.begin() + kPeriod));
  // The largest proper divisors of the period: a wrong stream length repeats at one.
  for (const size_t shorter : {kPeriod / 2, kPeriod / 3, kPeriod / 5, kPeriod / 23}) {
    EXPECT_FALSE(std::equal(stream.begin(), stream.begin() + kPeriod, stream.begin() + shorter))
        << shorter;
  }

  // Seek takes each stream to position modulo its length; Reset back to 0.
  for (const uint64_t position : {uint64_t{1}, uint64_t{23}, uint64_t{599}, uint64_t{kPeriod + 41},
                                  uint64_t{5} * kPeriod + 7, (uint64_t{1} << 40) + 3}) {
    SCOPED_TRACE(position);
    scrambler.Seek(position);
    const Bytes at = KeyBytes(scrambler, 30);
    const size_t offset = static_cast<size_t>(position % kPeriod);
    EXPECT_TRUE(std::equal(at.begin(), at.end(), stream.begin() + offset));
  }
  scrambler.Reset();
  EXPECT_EQ(KeyBytes(scrambler, 8), Bytes(stream.begin(), stream.begin() + 8));
}

TEST(StreamScramblerTest, UnscramblingGivesBackTheBytesInBothModes) {
  const std::string longKey(300, 'k');
  const struct {
    const char* key;
    int mode;
    size_t length;
  } cases[] = {
      {"Z", CStreamScrambler::kPlain, 1},
      {"abc", CStreamScrambler::kPlain, 14000},
      {longKey.c_str(), CStreamScrambler::kPlain, 100},
      {"Z", CStreamScrambler::kFeedback, 1},
      {"abc", CStreamScrambler::kFeedback, 14000},
      {longKey.c_str(), CStreamScrambler::kFeedback, 100},
      {"abc", 7, 50},  // any mode but feedback is plain
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key).substr(0, 8) + " mode " + std::to_string(c.mode) +
                 " length " + std::to_string(c.length));
    const Bytes original = LcgBytes(c.length, static_cast<uint32_t>(c.length));
    Bytes data = original;
    CStreamScrambler scrambler(c.key, CStreamScrambler::kScramble, c.mode);
    // In uneven pieces: the chaining carries over from one call to the next.
    for (size_t at = 0; at < data.size(); at += 7) {
      ASSERT_EQ(scrambler.Process(data.data() + at, std::min<size_t>(7, data.size() - at)), 1);
    }
    if (c.length > 1) {
      EXPECT_NE(data, original);
    }

    CStreamScrambler reader(c.key, CStreamScrambler::kUnscramble, c.mode);
    Bytes back = data;
    for (size_t at = 0; at < back.size(); at += 11) {
      ASSERT_EQ(reader.Process(back.data() + at, std::min<size_t>(11, back.size() - at)), 1);
    }
    EXPECT_EQ(back, original);

    if (c.mode != CStreamScrambler::kFeedback) {
      // Plain XOR is its own inverse at the same position, whatever the direction.
      scrambler.Reset();
      ASSERT_EQ(scrambler.Process(data.data(), data.size()), 1);
      EXPECT_EQ(data, original);
    }
  }
}

TEST(StreamScramblerTest, FeedbackChainsEveryLaterByte) {
  const Bytes original = LcgBytes(40, 9);
  Bytes changed = original;
  changed[10] ^= 0x01;
  for (const int mode : {CStreamScrambler::kPlain, CStreamScrambler::kFeedback}) {
    SCOPED_TRACE(mode);
    CStreamScrambler a("abc", CStreamScrambler::kScramble, mode);
    CStreamScrambler b("abc", CStreamScrambler::kScramble, mode);
    Bytes x = original, y = changed;
    a.Process(x.data(), x.size());
    b.Process(y.data(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
      const bool shouldDiffer = i == 10 || (mode == CStreamScrambler::kFeedback && i > 10);
      EXPECT_EQ(x[i] != y[i], shouldDiffer) << "byte " << i;
    }
  }
}

TEST(StreamScramblerTest, TheFirstKeyStaysInForce) {
  CStreamScrambler keyed("abc", CStreamScrambler::kScramble, CStreamScrambler::kPlain);
  EXPECT_EQ(keyed.SetKey("Z"), 0);
  EXPECT_EQ(Hex(KeyBytes(keyed, 4).data(), 4), "67 8F 04 BB");  // still "abc"

  // Without a key there is nothing to process with; the bytes stay as they are.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    CStreamScrambler unkeyed(none, CStreamScrambler::kScramble, CStreamScrambler::kPlain);
    EXPECT_FALSE(unkeyed.IsKeyed());
    Bytes data = {1, 2, 3};
    EXPECT_EQ(unkeyed.Process(data.data(), data.size()), 0);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
    unkeyed.Seek(5);  // harmless without key bytes
    EXPECT_EQ(unkeyed.SetKey(""), 0);
    EXPECT_EQ(unkeyed.SetKey(nullptr), 0);
    EXPECT_FALSE(unkeyed.IsKeyed());
    EXPECT_EQ(unkeyed.SetKey("Z"), 1);
    EXPECT_EQ(unkeyed.SetKey("abc"), 0);
    EXPECT_EQ(Hex(KeyBytes(unkeyed, 4).data(), 4), "D6 E4 3C 0E");  // "Z"
  }
}

}  // namespace
