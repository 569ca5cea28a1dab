#include "devicelib/base/scrambled_mem_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devicelib/base/scrambler_key.h"
#include "platform/registry.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::LcgBytes;

Bytes Stored(const CMemFile& file) {
  return file.GetLength() == 0 ? Bytes{} : Bytes(file.Data(), file.Data() + file.GetLength());
}

Bytes ReadAll(CMemFile& file) {
  Bytes out(file.GetLength() - file.GetPosition());
  EXPECT_EQ(file.Read(out.data(), out.size()), out.size());
  return out;
}

TEST(ScrambledMemFileTest, StoresTheScrambledFormAndReadsTheBytesBack) {
  const Bytes content = LcgBytes(500, 1);
  for (const bool scrambling : {false, true}) {
    SCOPED_TRACE(scrambling);
    CScrambledMemFile writer(16);
    writer.SetScrambling(scrambling);
    for (size_t at = 0; at < content.size(); at += 33) {
      ASSERT_TRUE(writer.Write(content.data() + at, std::min<size_t>(33, content.size() - at)));
    }
    const Bytes stored = Stored(writer);
    ASSERT_EQ(stored.size(), content.size());

    // What is stored is the plain XOR of the built-in key stream, from position 0.
    Bytes expected = content;
    if (scrambling) {
      CStreamScrambler reference(GetBuiltInScramblerKey().c_str(), CStreamScrambler::kScramble,
                                 CStreamScrambler::kPlain);
      ASSERT_EQ(reference.Process(expected.data(), expected.size()), 1);
    }
    EXPECT_EQ(stored, expected);

    writer.SeekToBegin();
    EXPECT_EQ(ReadAll(writer), content);

    // A reader over the stored bytes (a fixed-size file over the caller's buffer).
    Bytes buffer = stored;
    CScrambledMemFile reader(buffer.data(), buffer.size());
    reader.SetScrambling(scrambling);
    EXPECT_EQ(reader.GetLength(), buffer.size());
    EXPECT_EQ(ReadAll(reader), content);
  }
}

TEST(ScrambledMemFileTest, TheDefaultKeyIsFixed) {
  EXPECT_EQ(GetBuiltInScramblerKey(), kDefaultScramblerKey);
  EXPECT_EQ(std::string(kDefaultScramblerKey).size(), 8u);  // no zero byte inside
  CScrambledMemFile file;
  file.SetScrambling(true);
  const uint8_t zeros[8] = {};
  ASSERT_TRUE(file.Write(zeros, sizeof zeros));
  // Files written with the default key must stay readable: its key stream never changes.
  EXPECT_EQ(Hex(file.Data(), 8), "88 97 5D 3E 10 C8 52 D9");
}

TEST(ScrambledMemFileTest, TheRegistryCanOverrideTheKey) {
  plat::RegistryKey key;
  ASSERT_EQ(plat::RegistryKey::Create(plat::RegHive::LocalMachine, "Software\\Ombrelo", key),
            plat::RegStatus::Ok);
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {"abc", "abc"},
      {"", kDefaultScramblerKey},
      {std::string("ab\0cd", 5), "ab"},  // a key text ends at its zero
      {std::string("\0x", 2), kDefaultScramblerKey},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(key.SetString("ScramblerKey", c.value), plat::RegStatus::Ok);
    EXPECT_EQ(GetBuiltInScramblerKey(), c.expected);
  }

  ASSERT_EQ(key.SetString("ScramblerKey", "abc"), plat::RegStatus::Ok);
  CScrambledMemFile file;
  file.SetScrambling(true);
  const uint8_t zeros[4] = {};
  ASSERT_TRUE(file.Write(zeros, sizeof zeros));
  EXPECT_EQ(Hex(file.Data(), 4), "67 8F 04 BB");  // the key stream of "abc"

  ASSERT_EQ(key.DeleteValue("ScramblerKey"), plat::RegStatus::Ok);
  EXPECT_EQ(GetBuiltInScramblerKey(), kDefaultScramblerKey);
}

TEST(ScrambledMemFileTest, BytesCanBeRewrittenAndReadAfterASeek) {
  Bytes content = LcgBytes(300, 2);
  CScrambledMemFile file;
  file.SetScrambling(true);
  ASSERT_TRUE(file.Write(content.data(), content.size()));

  const Bytes patch = {0xDE, 0xAD, 0xBE, 0xEF};
  const struct {
    int64_t offset;
    CMemFile::SeekFrom from;
    size_t at;
  } cases[] = {
      {40, CMemFile::SeekFrom::Begin, 40},
      {-4, CMemFile::SeekFrom::End, 296},
      {-100, CMemFile::SeekFrom::Current, 200},  // from the end of the previous patch
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    if (c.from == CMemFile::SeekFrom::Current) file.Seek(300, CMemFile::SeekFrom::Begin);
    ASSERT_EQ(file.Seek(c.offset, c.from), static_cast<int64_t>(c.at));
    ASSERT_TRUE(file.Write(patch.data(), patch.size()));
    std::copy(patch.begin(), patch.end(), content.begin() + static_cast<ptrdiff_t>(c.at));

    // Read a piece in the middle, then the whole file.
    uint8_t piece[4];
    ASSERT_EQ(file.Seek(static_cast<int64_t>(c.at), CMemFile::SeekFrom::Begin),
              static_cast<int64_t>(c.at));
    ASSERT_EQ(file.Read(piece, sizeof piece), sizeof piece);
    EXPECT_EQ(Hex(piece, 4), "DE AD BE EF");
    file.SeekToBegin();
    EXPECT_EQ(ReadAll(file), content);
  }
  EXPECT_EQ(file.GetLength(), 300u);

  // Appending after SeekToEnd continues the key stream where the file ends.
  EXPECT_EQ(file.SeekToEnd(), 300u);
  ASSERT_TRUE(file.Write(patch.data(), patch.size()));
  file.Seek(296, CMemFile::SeekFrom::Begin);
  EXPECT_EQ(Hex(ReadAll(file).data(), 8), "DE AD BE EF DE AD BE EF");
}

TEST(ScrambledMemFileTest, Byte13800UsesTheKeyByteOfByte0) {
  CScrambledMemFile file;
  file.SetScrambling(true);
  const Bytes zeros(13801, 0);
  ASSERT_TRUE(file.Write(zeros.data(), zeros.size()));
  EXPECT_EQ(file.Data()[13800], file.Data()[0]);
  EXPECT_EQ(file.Data()[13801 - 2], file.Data()[13799]);

  // Rewritten and read at 13,800 after a seek, through the same key byte as byte 0.
  ASSERT_EQ(file.Seek(13800, CMemFile::SeekFrom::Begin), 13800);
  const uint8_t value = 0x5A;
  ASSERT_TRUE(file.Write(&value, 1));
  EXPECT_EQ(file.Data()[13800], file.Data()[0] ^ 0x5A);
  ASSERT_EQ(file.Seek(-1, CMemFile::SeekFrom::Current), 13800);
  uint8_t back = 0;
  ASSERT_EQ(file.Read(&back, 1), 1u);
  EXPECT_EQ(back, 0x5A);
}

TEST(ScrambledMemFileTest, RunningChecksumCoversTheStoredForm) {
  const Bytes content = LcgBytes(1000, 3);
  CScrambledMemFile writer;
  writer.SetScrambling(true);
  ASSERT_TRUE(writer.Write(content.data(), content.size()));
  uint8_t sum[4];
  writer.GetCheckSum().GetResult(sum);
  ASSERT_EQ(writer.GetCheckSum().GetSize(), 4);

  // The stored form, not the content, is what the checksum covers.
  CCheckSum overStored(kCheckSumCrc32C);
  ASSERT_EQ(overStored.Compute(writer.Data(), content.size()), 1);
  CCheckSum overContent(kCheckSumCrc32C);
  ASSERT_EQ(overContent.Compute(content.data(), content.size()), 1);
  const uint32_t value = sum[0] | sum[1] << 8 | sum[2] << 16 | uint32_t{sum[3]} << 24;
  EXPECT_EQ(value, overStored.GetValue());
  EXPECT_NE(value, overContent.GetValue());
  ASSERT_TRUE(writer.Write(sum, sizeof sum));

  // A reader recomputes over the content and compares with what follows it; a changed
  // stored byte fails.
  for (const bool tamper : {false, true}) {
    SCOPED_TRACE(tamper);
    Bytes stored = Stored(writer);
    if (tamper) stored[123] ^= 0x10;
    CScrambledMemFile reader(stored.data(), stored.size());
    reader.SetScrambling(true);
    Bytes read(content.size());
    ASSERT_EQ(reader.Read(read.data(), read.size()), read.size());
    uint8_t expected[4];
    reader.GetCheckSum().GetResult(expected);
    uint8_t trailer[4];
    ASSERT_EQ(reader.Read(trailer, sizeof trailer), sizeof trailer);
    EXPECT_EQ(Hex(expected, 4) == Hex(trailer, 4), !tamper);
    EXPECT_EQ(read == content, !tamper);
  }
}

TEST(MemFileTest, FixedBufferNeitherGrowsNorLosesBytes) {
  uint8_t buffer[6] = {1, 2, 3, 4, 5, 6};
  CMemFile file(buffer, sizeof buffer);
  EXPECT_EQ(file.GetLength(), 6u);
  file.Seek(4, CMemFile::SeekFrom::Begin);
  const uint8_t more[3] = {7, 8, 9};
  EXPECT_FALSE(file.Write(more, sizeof more));  // would pass the end
  EXPECT_EQ(Hex(buffer, 6), "01 02 03 04 05 06");
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_TRUE(file.Write(more, 2));  // rewrites in place
  EXPECT_EQ(Hex(buffer, 6), "01 02 03 04 07 08");

  uint8_t out[10] = {};
  EXPECT_EQ(file.Read(out, sizeof out), 0u);  // at the end
  file.SeekToBegin();
  EXPECT_EQ(file.Read(out, sizeof out), 6u);
  EXPECT_EQ(file.Seek(-1, CMemFile::SeekFrom::Begin), -1);
  EXPECT_EQ(file.Seek(-7, CMemFile::SeekFrom::End), -1);
  EXPECT_EQ(file.Seek(static_cast<int64_t>(CMemFile::kMaxLength) + 1, CMemFile::SeekFrom::Begin),
            -1);
  EXPECT_EQ(file.GetPosition(), 6u);
}

TEST(MemFileTest, GrowsPastTheCallersBufferAndFillsGaps) {
  uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  CMemFile file(buffer, sizeof buffer, 4);
  EXPECT_EQ(file.GetLength(), 0u);  // a growable file over a buffer starts empty
  const uint8_t two[2] = {1, 2};
  ASSERT_TRUE(file.Write(two, sizeof two));
  EXPECT_EQ(Hex(buffer, 4), "01 02 AA AA");
  // A seek past the end, then a write that no longer fits the caller's buffer.
  ASSERT_EQ(file.Seek(5, CMemFile::SeekFrom::Current), 7);
  ASSERT_TRUE(file.Write(two, sizeof two));
  EXPECT_EQ(Hex(file.Data(), static_cast<size_t>(file.GetLength())),
            "01 02 00 00 00 00 00 01 02");
  EXPECT_EQ(Hex(buffer, 4), "01 02 AA AA");  // left behind, untouched

  // A huge position never becomes a huge allocation.
  ASSERT_EQ(file.Seek(static_cast<int64_t>(CMemFile::kMaxLength), CMemFile::SeekFrom::Begin),
            static_cast<int64_t>(CMemFile::kMaxLength));
  EXPECT_FALSE(file.Write(two, sizeof two));
  EXPECT_EQ(file.GetLength(), 9u);

  const Bytes detached = file.Detach();
  EXPECT_EQ(detached.size(), 9u);
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.Data(), nullptr);
  ASSERT_TRUE(file.Write(two, sizeof two));
  EXPECT_EQ(file.GetLength(), 2u);
}

}  // namespace
