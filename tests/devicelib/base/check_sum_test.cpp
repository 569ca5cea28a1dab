/*
 * Drives the checksum classes through their numbered kinds and compares the results with fixed
 * bytes, with sums worked out in the tests and with the zero-sum property of kind 5. Data goes in
 * through one Compute call or piece by piece through Update; the result comes out as stored bytes
 * from GetResult or as a number from GetValue. Append writes the checksum behind the data and
 * Verify takes both together, so the framing tests feed the output of one to the other.
 */
#include "devicelib/base/check_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devicelib/base/mem_block.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::LcgBytes;

// The buffer is sized from GetSize, so call this after the data has gone in. For kinds without a
// result the guard is the whole buffer, and an empty vector comes back.
Bytes ResultOf(CCheckSum& sum) {
  Bytes out(sum.GetSize() + 1, 0xEE);  // one guard byte
  sum.GetResult(out.data());
  EXPECT_EQ(out.back(), 0xEE) << "result wrote past its size";
  out.pop_back();
  return out;
}

const std::string kDigits = "123456789";

TEST(CheckSumTest, EveryKindOverTheNineDigits) {
  struct Case {
    int kind;
    Bytes result;
  };
  // Kinds outside 1 to 9 give no bytes, yet Compute still returns 1 for them. For kind 5 the sums
  // modulo 255 are a = 477 % 255 = 222 and b = 2325 % 255 = 30; the check bytes are 255 - (222 +
  // 30) = 3 and 255 - (222 + 3) = 30, or 03 1E.
  const Case cases[] = {
      {0, {}},
      {1, {0x31}},
      {2, {0xDD}},                    // 477 mod 256
      {3, {0xDD, 0x01}},              // 477, least significant byte first
      {4, {0xDD, 0x01, 0x00, 0x00}},
      {5, {0x03, 0x1E}},
      {6, {0x21, 0x89}},              // CRC-16/KERMIT 0x2189, most significant first
      {7, {0x6E, 0x90}},              // CRC-16/X-25 0x906E
      {8, {0x26, 0x39, 0xF4, 0xCB}},  // CRC-32 0xCBF43926
      {9, {0x83, 0x92, 0x06, 0xE3}},  // CRC-32C 0xE3069283
      {10, {}},
      {0xFFFF, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    EXPECT_EQ(CCheckSum::SizeOfKind(c.kind), c.result.size());

    CCheckSum sum(c.kind);
    EXPECT_EQ(sum.GetSize(), c.result.size());
    ASSERT_EQ(sum.Compute(kDigits.data(), kDigits.size()), 1);
    EXPECT_EQ(sum.GetSize(), c.result.size());
    Bytes four(4, 0);
    std::copy(c.result.begin(), c.result.end(), four.begin());
    // Missing high bytes count as zero, so kind 3 gives 0xDD + 0x100 = 477. The top byte is
    // widened to unsigned first, because shifting 0xCB left by 24 as an int would reach the sign
    // bit.
    const uint32_t value = four[0] | four[1] << 8 | four[2] << 16 | uint32_t{four[3]} << 24;
    EXPECT_EQ(sum.GetValue(), value);
    EXPECT_EQ(CCheckSum::ValueOf(c.kind, kDigits.data(), kDigits.size()), value);

    // Fed in pieces, through the running value, the result is the same.
    CPacketCheckSum pieces(c.kind);
    pieces.Reset();
    // Nine digits make four pieces of two and a last one of one byte; the minimum keeps that last
    // piece inside the string.
    for (size_t at = 0; at < kDigits.size(); at += 2) {
      pieces.Update(kDigits.data() + at, std::min<size_t>(2, kDigits.size() - at));
    }
    EXPECT_EQ(Hex(ResultOf(pieces)), Hex(c.result));
  }
}

TEST(CheckSumTest, CrcsMatchIndependentImplementationsOnRandomBuffers) {
  struct Case {
    size_t length;
    uint32_t seed;
    uint16_t kermit;
    uint16_t x25;
    uint32_t crc32;
    uint32_t crc32c;
  };
  // These constants hold only for the bytes LcgBytes makes from each length and seed; a change to
  // the generator calls for new ones. The kermit column is the plain CRC, so 0x538D in the first
  // row is expected from GetValue as 0x8D53.
  const Case cases[] = {
      {1, 1, 0x538D, 0xA3F5, 0xD3D99E8Bu, 0xE16DCDEEu},
      {2, 7, 0x273E, 0x2879, 0xF49B0F40u, 0x2037807Du},
      {3, 99, 0x32E1, 0xF42D, 0xCBDE0901u, 0x2DDA0E1Au},
      {31, 5, 0xC92C, 0x22D0, 0xBAD9337Fu, 0x7AF62212u},
      {256, 17, 0x85A3, 0x6DDE, 0x8841EAA2u, 0x594D7A0Cu},
      {1000, 12345, 0x8E45, 0xB41A, 0x64AAE0FDu, 0xD870A43Bu},
      {4099, 2024, 0xDA11, 0xBD7F, 0xDA2684C5u, 0x6E61A790u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    const Bytes data = LcgBytes(c.length, c.seed);
    CCheckSum kermit(6), x25(7), crc32(8), crc32c(9);
    ASSERT_EQ(kermit.Compute(data.data(), data.size()), 1);
    ASSERT_EQ(x25.Compute(data.data(), data.size()), 1);
    ASSERT_EQ(crc32.Compute(data.data(), data.size()), 1);
    ASSERT_EQ(crc32c.Compute(data.data(), data.size()), 1);
    // GetValue reads the stored result bytes little-endian: kind 6 comes out swapped.
    EXPECT_EQ(kermit.GetValue(), static_cast<uint32_t>((c.kermit >> 8) | (c.kermit & 0xFF) << 8));
    EXPECT_EQ(x25.GetValue(), c.x25);
    EXPECT_EQ(crc32.GetValue(), c.crc32);
    EXPECT_EQ(crc32c.GetValue(), c.crc32c);
  }
}

TEST(CheckSumTest, SumsAndXorWrapAround) {
  for (const size_t length : {1u, 255u, 300u, 70000u}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes data = LcgBytes(length, static_cast<uint32_t>(length));
    uint8_t x = 0;
    // Kept in 64 bits so that the reference itself cannot wrap. The largest case adds at most
    // 70000 * 255 = 17850000, which also fits 32 bits, so the wrap of kind 4 needs the separate
    // run below.
    uint64_t total = 0;
    for (const uint8_t b : data) {
      x ^= b;
      total += b;
    }
    const struct {
      int kind;
      uint32_t expected;
    } cases[] = {{1, x},
                 {2, static_cast<uint32_t>(total & 0xFF)},
                 {3, static_cast<uint32_t>(total & 0xFFFF)},
                 {4, static_cast<uint32_t>(total)}};
    for (const auto& c : cases) {
      CCheckSum sum(c.kind);
      ASSERT_EQ(sum.Compute(data.data(), data.size()), 1);
      EXPECT_EQ(sum.GetValue(), c.expected) << "kind " << c.kind;
    }
  }
  // The 32-bit sum wraps as well: 0x1020000 bytes of 0xFF add up to 0x1_00FE_0000.
  CCheckSum sum32(4);
  const Bytes chunk(0x10000, 0xFF);
  // Relies on Update carrying the sum from one call to the next. Of the total, the low 32 bits
  // 0x00FE0000 remain, stored least significant byte first.
  for (int i = 0; i < 0x102; ++i) sum32.Update(chunk.data(), chunk.size());
  EXPECT_EQ(Hex(ResultOf(sum32)), "00 00 FE 00");
}

TEST(CheckSumTest, FletcherCheckBytesZeroTheSumsOfDataAndCheckBytes) {
  CCheckSum small(5);
  // Over 01 02 the sums are a = 3 and b = 1 + 3 = 4. Adding F8 makes a = 251 and b = 255, which is
  // 0; adding 04 then brings a to 255, also 0, and leaves b at 0.
  const uint8_t twoBytes[] = {0x01, 0x02};
  ASSERT_EQ(small.Compute(twoBytes, sizeof twoBytes), 1);
  EXPECT_EQ(small.GetValue(), 0x04F8u);  // F8 04

  const Bytes buffers[] = {LcgBytes(1, 3), LcgBytes(2, 77), LcgBytes(17, 5), LcgBytes(1000, 9),
                           Bytes(1000, 0xFF),  // every byte is 0 modulo 255
                           Bytes(3, 0x00)};
  for (const Bytes& buffer : buffers) {
    Bytes data = buffer;
    // Append writes behind the data, so room for the two check bytes must exist first, while the
    // length passed to it leaves them out.
    data.resize(buffer.size() + 2);
    CCheckSum sum(5);
    ASSERT_EQ(sum.Append(data.data(), buffer.size()), 2u);
    uint32_t a = 0, b = 0;
    for (const uint8_t byte : data) {
      a = (a + byte) % 255;
      b = (b + a) % 255;
    }
    EXPECT_EQ(a, 0u) << Hex(data);
    EXPECT_EQ(b, 0u) << Hex(data);
    EXPECT_EQ(sum.Verify(data.data(), data.size()), 1);
  }
}

TEST(CheckSumTest, NothingToComputeLeavesSizeZero) {
  for (const int kind : {0, 1, 5, 8, 9}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    CCheckSum sum(kind);
    uint8_t buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // Empty or null input is a failure, not a checksum of nothing. The size falls to 0 with it,
    // and Reset brings back the size of the kind.
    EXPECT_EQ(sum.Compute(buffer, 0), 0);
    EXPECT_EQ(sum.GetSize(), 0);
    EXPECT_EQ(sum.Compute(nullptr, 4), 0);
    EXPECT_EQ(sum.Append(buffer, 0), 0u);
    EXPECT_EQ(Hex(buffer, sizeof buffer), "AA AA AA AA AA AA AA AA");
    sum.Reset();
    EXPECT_EQ(sum.GetSize(), CCheckSum::SizeOfKind(kind));
  }
  // A kind-0 object appends nothing even over data.
  CCheckSum none(0);
  uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(none.Append(data, 2), 0u);
  // This is the byte a checksum would have overwritten.
  EXPECT_EQ(data[2], 3);
}

TEST(CheckSumTest, VerifyFailsOnEveryFlippedBit) {
  const Bytes payload = LcgBytes(6, 42);
  for (int kind = 1; kind <= 9; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    CCheckSum sum(kind);
    const size_t size = CCheckSum::SizeOfKind(kind);
    Bytes framed = payload;
    framed.resize(payload.size() + size);
    ASSERT_EQ(sum.Append(framed.data(), payload.size()), size);
    ASSERT_EQ(sum.Verify(framed.data(), framed.size()), 1);
    // Covers payload and checksum alike: with kind 8, 10 bytes give 80 flips. One flip changes a
    // byte by a power of two up to 128, which is zero neither modulo 256 nor modulo 255, so the
    // plain sums notice it too.
    for (size_t bit = 0; bit < framed.size() * 8; ++bit) {
      Bytes bad = framed;
      bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_EQ(sum.Verify(bad.data(), bad.size()), 0) << "bit " << bit;
    }
    // Nothing but (part of) a checksum is no valid buffer.
    EXPECT_EQ(sum.Verify(framed.data() + payload.size(), size), 0);
    EXPECT_EQ(sum.Verify(framed.data(), 0), 0);
  }
}

TEST(CheckSumTest, BlocksCarryTheirChecksumBehindTheData) {
  CMemBlock block;
  ASSERT_TRUE(block.SetData(reinterpret_cast<const uint8_t*>(kDigits.data()), kDigits.size()));
  CPacketCheckSum sum(8);
  ASSERT_EQ(sum.AppendToBlock(block), 1);
  EXPECT_EQ(Hex(block.Data() + kDigits.size(), block.DataLength() - kDigits.size()),
            "26 39 F4 CB");
  EXPECT_EQ(sum.Verify(block), 1);

  // The whole frame is copied out, changed in its first byte and stored again with the old
  // checksum, so Verify has to fail although the last four bytes are intact.
  Bytes bad(block.Data(), block.Data() + block.DataLength());
  bad[0] ^= 0x40;
  ASSERT_TRUE(block.SetData(bad.data(), bad.size()));
  EXPECT_EQ(sum.Verify(block), 0);
}

}  // namespace
