// Memory images: packets in and out by block key, and the stored form through a real
// data file: its exact bytes, byte-exact round trips, damaged checksums with checking on
// and off, what older sections lack, and stored counts and lengths that no image can
// hold.
#include "devicelib/memory/memory_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/context/library_context.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/stream/data_file.h"
#include "tests/support/byte_text.h"
#include "vmapi_errors.h"
#include "vmapi_library.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::Hex;

// ---- packets ----

CMemBlock Packet(int32_t key, uint32_t address, int32_t length, const Bytes& data,
                 uint8_t header = 0, uint8_t prefix = 0) {
  CMemBlock block;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
  // compile in a function that returns a block.
  EXPECT_TRUE(block.SetData(data.data(), data.size()));
  block.SetRange(key, address, length);
  block.SetHeaderLength(header);
  block.SetPrefixLength(prefix);
  return block;
}

// Serves a request of (key, address, length); the reply bytes go to reply.
bool Serve(const CMemoryImage& image, int32_t key, uint32_t address, int32_t length,
           Bytes& reply, uint16_t flags = 0) {
  CRequestBlocks request(true, true, false);
  request.Request()->SetRange(key, address, length);
  request.Request()->SetFlags(flags);
  // The 3 is a marker. The check after the read expects it to survive for a tagged request and to
  // be 0 for the other keys, so ReadPacket must reset the reply's header length there.
  request.Reply()->SetHeaderLength(3);
  // A refused request returns before the reply is looked at, so the tests say nothing about what a
  // refusal leaves in it.
  if (!image.ReadPacket(request)) return false;
  EXPECT_EQ(request.Reply()->HeaderLength(), key == kMemKeyTagged ? 3 : 0);
  reply.assign(request.Reply()->Data(), request.Reply()->Data() + request.Reply()->DataLength());
  return true;
}

// One packet goes into main memory, one into the tagged items and one each into the first and last
// sections. The requests that follow must find the bytes only under the key they were written
// with. Keys 3 and 10 use the same address with different bytes, so a mix-up between sections
// would show.
TEST(MemoryImagePacketTest, PacketsGoToThePartTheirKeyNames) {
  CMemoryImage image;
  // Command byte, address byte, one prefix byte, then the payload.
  ASSERT_TRUE(image.WritePacket(Packet(1, 0x100, 4, {0xE9, 0x10, 0xFF, 1, 2, 3, 4}, 2, 1)));
  // A tagged packet is filed under its first data byte, here 0xA0, not under the range's address,
  // which is 0. That byte stays part of the item, so reading address 0xA0 later gives all three
  // bytes, A0 55 66, although the request's length is 0.
  ASSERT_TRUE(image.WritePacket(Packet(2, 0, 3, {0xA0, 0x55, 0x66})));
  ASSERT_TRUE(image.WritePacket(Packet(3, 0x10, 2, {0x31, 0x32})));
  ASSERT_TRUE(image.WritePacket(Packet(10, 0x10, 2, {0x3A, 0x3B})));

  struct Case {
    const char* what;
    int32_t key;
    uint32_t address;
    int32_t length;
    uint16_t flags;
    bool ok;
    std::string bytes;
  };
  // Main memory now holds 01 02 03 04 at 0x100 to 0x103. Three bytes from 0x101 are all known and
  // come back as 02 03 04; three from 0x102 would need 0x104, and the whole request is refused
  // rather than cut short. Length 0 succeeds even at 0x999, where nothing was written, while -1 is
  // not taken as "to the end" when reading. The skipped request asks for the same bytes as the
  // first case, so only its flag can refuse it.
  const Case cases[] = {
      {"main", 1, 0x101, 3, 0, true, "02 03 04"},
      {"main, a byte never read", 1, 0x102, 3, 0, false, ""},
      {"main, length 0", 1, 0x999, 0, 0, true, ""},
      {"main, open length", 1, 0x100, -1, 0, false, ""},
      {"main, huge length", 1, 0x100, 0x7FFFFFFF, 0, false, ""},
      {"tagged item by address", 2, 0xA0, 0, 0, true, "A0 55 66"},
      {"tagged item absent", 2, 0xB0, 0, 0, false, ""},
      {"first section", 3, 0x10, 2, 0, true, "31 32"},
      {"last section", 10, 0x10, 2, 0, true, "3A 3B"},
      {"a section never written", 4, 0x10, 2, 0, false, ""},
      {"no such key", 11, 0x10, 2, 0, false, ""},
      {"key 0", 0, 0x10, 2, 0, false, ""},
      {"skipped request", 1, 0x101, 3, kMemBlockNotInImage, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes reply;
    EXPECT_EQ(Serve(image, c.key, c.address, c.length, reply, c.flags), c.ok);
    if (c.ok) {
      EXPECT_EQ(Hex(reply), c.bytes);
    }
  }
}

// Each packet goes to a fresh image, which must still hold nothing afterwards. That includes the
// accepted empty range: it succeeds without leaving a range of length 0 behind.
TEST(MemoryImagePacketTest, PacketsTheImageCannotTakeAreRefused) {
  struct Case {
    const char* what;
    CMemBlock packet;
    bool ok;
  };
  CMemBlock skipped = Packet(1, 0, 2, {1, 2});
  skipped.SetFlags(kMemBlockNotInImage);
  // The payload is what follows the header: five data bytes less a header of one leave four, too
  // few for a range of five. The range at 0xFFFFFFFF with length 2 would run past the last 32-bit
  // address.
  Case cases[] = {
      {"payload shorter than the range", Packet(1, 0, 5, {0xE9, 1, 2, 3, 4}, 1), false},
      {"open range", Packet(1, 0, -1, {1, 2}), false},
      {"empty tagged packet", Packet(2, 0, 0, {}), false},
      {"another key", Packet(11, 0, 2, {1, 2}), false},
      {"skipped", std::move(skipped), false},
      {"range past the top of memory", Packet(1, 0xFFFFFFFFu, 2, {1, 2}), false},
      {"empty range", Packet(1, 0x40, 0, {}), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryImage image;
    EXPECT_EQ(image.WritePacket(c.packet), c.ok);
    EXPECT_TRUE(image.Main().IsEmpty());
    EXPECT_TRUE(image.Tagged().Items().empty());
  }
}

// Discarding takes only the key and range of a packet, so the packets carry no data. A tagged item
// is named here by the range's address, whereas writing takes its key from the first data byte.
TEST(MemoryImagePacketTest, DiscardsForgetRangesAndItems) {
  CMemoryImage image;
  ASSERT_TRUE(image.WritePacket(Packet(1, 0, 8, testsupport::LcgBytes(8, 1))));
  ASSERT_TRUE(image.WritePacket(Packet(5, 0, 8, testsupport::LcgBytes(8, 2))));
  ASSERT_TRUE(image.WritePacket(Packet(2, 0, 2, {0xA0, 1})));

  EXPECT_TRUE(image.DiscardPacket(Packet(1, 2, 2, {})));
  EXPECT_TRUE(image.DiscardPacket(Packet(5, 4, -1, {})));  // open: to the end
  EXPECT_TRUE(image.DiscardPacket(Packet(2, 0xA0, 0, {})));
  EXPECT_FALSE(image.DiscardPacket(Packet(12, 0, 1, {})));

  // Ranges are pairs of start and length. Taking bytes 2 and 3 out of 0 to 7 splits the one range
  // in two: two bytes from 0 and four from 4.
  ASSERT_EQ(image.Main().Ranges().size(), 2u);
  EXPECT_EQ(image.Main().Ranges()[0], (IMAGE_RANGE{0, 2}));
  EXPECT_EQ(image.Main().Ranges()[1], (IMAGE_RANGE{4, 4}));
  // Key 5 is Section(2): section indexes start at 0 with key 3, so the index is the key minus 3.
  // The open discard from 4 leaves the first four bytes.
  ASSERT_EQ(image.Section(2)->Ranges().size(), 1u);
  EXPECT_EQ(image.Section(2)->Ranges()[0], (IMAGE_RANGE{0, 4}));
  EXPECT_EQ(image.Tagged().Find(0xA0), nullptr);
}

TEST(MemoryImagePacketTest, FillBlockFromImageServesOnlyWhatIsKnown) {
  CMemoryImage image;
  ASSERT_TRUE(image.WritePacket(Packet(4, 0, 6, {1, 2, 3, 4, 5, 6})));
  CMemBlock data;
  // A header length other than 0 beforehand shows that a successful fill resets it, since the data
  // then holds payload alone.
  data.SetHeaderLength(4);
  CMemBlock request = Packet(4, 2, 3, {});
  ASSERT_TRUE(FillBlockFromImage(image, data, request));
  EXPECT_EQ(Hex(data.Data(), data.DataLength()), "03 04 05");
  EXPECT_EQ(data.HeaderLength(), 0);

  // Bytes 4 to 6 are asked for but 5 is the last one known, so a partly known range is refused.
  request.SetRange(4, 4, 3);
  EXPECT_FALSE(FillBlockFromImage(image, data, request));
  // Bytes 0 and 1 are known, so this refusal can come only from the flag.
  request.SetRange(4, 0, 2);
  request.SetFlags(kMemBlockNotInImage);
  EXPECT_FALSE(FillBlockFromImage(image, data, request));
}

// ---- the stored form ----

// Stored image parts written by hand. The running checksum of the stream is kind 4 (a
// 32-bit sum of every byte since the file's start), stored least significant byte first.
struct Stored {
  Bytes bytes;
  Stored& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Stored& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // The sum runs over everything written so far, earlier checksums included, and is taken before
  // its own four bytes are appended. For one item 0xA0 with data A0 01 02 it is 1 + 160 + 3 + 163
  // = 327, stored as 47 01 00 00. Those bytes add 72, so an empty image after it has the checksum
  // 399. The parts must therefore be appended in file order.
  Stored& Sum() {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return U32(sum);
  }
  // The three zeros are the range count, the span's start and the span's length; no data follows
  // before the checksum.
  Stored& EmptyImage() { return U32(0).U32(0).U32(0).Sum(); }
  Stored& NoItems() { return U32(0).Sum(); }
};

class MemoryImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-image-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so templ holds the real directory name
    // only after this call.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "image.bin").string();
  }
  void TearDown() override {
    // The option belongs to the library, not to the fixture. Without this, a test that turned
    // checking off would leave it off for the tests that run after it.
    SetChecksumTesting(true);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void SetChecksumTesting(bool on) {
    ChangeLibraryOptions([on](LIBRARY_OPTIONS& options) {
      if (on) {
        options.lib.options |= LIB_OPTION_VERIFY_CHECKSUMS;
      } else {
        // Clears this one bit and keeps the other library options as they are.
        options.lib.options &= ~static_cast<uint32_t>(LIB_OPTION_VERIFY_CHECKSUMS);
      }
    });
  }

  bool Save(const CMemoryImage& image) {
    // Starting without the old file keeps bytes of an earlier, longer save from remaining behind
    // the new ones, which the exact comparisons would see.
    fs::remove(path_);
    CDataFile file(&connection_, nullptr, 0);
    if (!file.Open(path_.c_str(), kDataFileReadWrite)) return false;
    const bool saved = image.Save(file);
    // Close comes first so that the file is closed even when saving failed; a failed close also
    // makes the save count as failed.
    return file.Close() && saved;
  }
  bool Load(CMemoryImage& image, uint32_t sectionVersion = 1,
            const IMAGE_MODEL_VERSION* model = nullptr) {
    CDataFile file(&connection_, nullptr, 0);
    if (!file.Open(path_.c_str(), kDataFileRead)) return false;
    // The file holds bare image parts with nothing that tells their version, so the version has to
    // be set on the open file before the image loads.
    file.SetSectionVersion(sectionVersion);
    return image.Load(file, model);
  }
  Bytes Slurp() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Put(const Bytes& data) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
  }

  fs::path dir_;
  std::string path_;
  // The data files opened by Save and Load report their errors here. An error stays from one load
  // to the next, so the tests that check codes reset it first.
  CConnection connection_{0};
};

// Reads the whole span, gaps included, which a strict read would refuse. This lets the tests
// compare bytes that are stored but not marked as known.
Bytes SpanOf(const CSparseImage& image) {
  Bytes bytes(image.SpanLength());
  EXPECT_TRUE(image.Read(bytes.data(), image.SpanStart(), image.SpanLength(), kImageReadSpan));
  return bytes;
}

void ExpectSameImage(const CMemoryImage& a, const CMemoryImage& b) {
  // The sizes must agree before the loop indexes both lists; a mismatch leaves this function at
  // once.
  ASSERT_EQ(a.Tagged().Items().size(), b.Tagged().Items().size());
  for (size_t i = 0; i < a.Tagged().Items().size(); ++i) {
    EXPECT_EQ(a.Tagged().Items()[i].key, b.Tagged().Items()[i].key);
    EXPECT_EQ(a.Tagged().Items()[i].data, b.Tagged().Items()[i].data);
  }
  for (int key = 1; key <= kMemKeyLastSection; ++key) {
    // Tagged items have no ranges or span and were compared one by one above.
    if (key == kMemKeyTagged) continue;
    SCOPED_TRACE(::testing::Message() << "key " << key);
    const CSparseImage& x = *a.PartForKey(key);
    const CSparseImage& y = *b.PartForKey(key);
    EXPECT_EQ(x.Ranges(), y.Ranges());
    EXPECT_EQ(x.SpanStart(), y.SpanStart());
    EXPECT_EQ(x.SpanLength(), y.SpanLength());
    EXPECT_EQ(SpanOf(x), SpanOf(y));
  }
}

// Pins the file format byte by byte: the tagged items, then sections 0 to 7, then main memory,
// each part closed by its own checksum. A change in order, width or byte order fails here even if
// saving and loading still agree with each other.
TEST_F(MemoryImageFileTest, StoredFormIsExact) {
  CMemoryImage image;
  ASSERT_TRUE(image.Tagged().Set(0xA0, 3, Bytes{0xA0, 1, 2}.data()));
  ASSERT_TRUE(image.Section(2)->Write(Bytes{0x5A}.data(), 7, 1));
  ASSERT_TRUE(image.Main().Write(Bytes{0x11, 0x22}.data(), 0, 2));
  ASSERT_TRUE(image.Main().Write(Bytes{0x33, 0x44}.data(), 4, 2));
  ASSERT_TRUE(Save(image));

  Stored expected;
  expected.U32(1).U32(0xA0).U32(3).Raw({0xA0, 1, 2}).Sum();
  expected.EmptyImage().EmptyImage();
  // Section 2 comes after two empty ones: one range (start 7, length 1), then the span with the
  // same start and length, then its single byte.
  expected.U32(1).U32(7).U32(1).U32(7).U32(1).Raw({0x5A}).Sum();
  for (int i = 3; i < 8; ++i) expected.EmptyImage();
  // The two bytes between the ranges were never written: they are stored as zeros.
  expected.U32(2).U32(0).U32(2).U32(4).U32(2);                 // ranges
  expected.U32(0).U32(6).Raw({0x11, 0x22, 0, 0, 0x33, 0x44}).Sum();  // span
  EXPECT_EQ(Hex(Slurp()), Hex(expected.bytes));
}

// Saves an image full of edge cases, loads it and saves it again; the second file must equal the
// first byte for byte. Because the ranges are stored, both section versions must give the same
// result.
TEST_F(MemoryImageFileTest, SavedImagesLoadBackByteExact) {
  CMemoryImage image;
  ASSERT_TRUE(image.Tagged().Set(0xA0, 14, testsupport::LcgBytes(14, 1).data()));
  ASSERT_TRUE(image.Tagged().Set(0x42, 0, Bytes{0}.data()));  // an empty item
  ASSERT_TRUE(image.Tagged().Set(0xC3, 3000, testsupport::LcgBytes(3000, 2).data()));
  // Main memory read in blocks out of order, with gaps and a discarded piece.
  for (uint32_t address : {0x400u, 0x0u, 0x40u, 0x800u, 0x80u, 0x1F00u}) {
    // The address is also the seed, so blocks differ in content and one loaded to the wrong place
    // would show.
    ASSERT_TRUE(image.Main().Write(testsupport::LcgBytes(0x40, address).data(), address, 0x40));
  }
  image.Main().Discard(0x410, 0x10);
  // The range ends exactly at the top of the 32-bit address space: 0xFFFFFFE0 + 32 is 2^32, which
  // no longer fits in 32 bits. It must still be accepted, unlike a range that goes beyond.
  ASSERT_TRUE(image.Section(0)->Write(testsupport::LcgBytes(32, 7).data(), 0xFFFFFFE0u, 32));
  ASSERT_TRUE(image.Section(7)->Write(testsupport::LcgBytes(5, 8).data(), 3, 5));
  // Everything of section 4 discarded: nothing of it is known after loading either.
  ASSERT_TRUE(image.Section(4)->Write(testsupport::LcgBytes(5, 9).data(), 3, 5));
  image.Section(4)->Discard(3, 5);

  ASSERT_TRUE(Save(image));
  const Bytes first = Slurp();

  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(::testing::Message() << "section version " << version);
    CMemoryImage loaded;
    ASSERT_TRUE(Load(loaded, version)) << std::hex << connection_.Error().Code();
    EXPECT_EQ(image.Main().Ranges(), loaded.Main().Ranges());
    EXPECT_EQ(SpanOf(image.Main()), SpanOf(loaded.Main()));
    EXPECT_TRUE(loaded.Section(4)->IsEmpty());
    Bytes probe(1);
    EXPECT_FALSE(loaded.Section(4)->Read(probe.data(), 3, 1, kImageReadStrict));

    ASSERT_TRUE(Save(loaded));
    EXPECT_EQ(Slurp(), first);
  }
  // ExpectSameImage also compares span start and length, not just what is known. Clearing the
  // discarded section brings it to the empty state that the loaded image is held to.
  image.Section(4)->Clear();
  CMemoryImage loaded;
  ASSERT_TRUE(Load(loaded));
  ExpectSameImage(image, loaded);

  CMemoryImage copy;
  ASSERT_TRUE(copy.Assign(loaded));
  ExpectSameImage(image, copy);
}

TEST_F(MemoryImageFileTest, AFlippedByteIsCaughtWhenCheckingIsOn) {
  CMemoryImage image;
  ASSERT_TRUE(image.Tagged().Set(0xA0, 4, Bytes{0xA0, 1, 2, 3}.data()));
  ASSERT_TRUE(image.Main().Write(testsupport::LcgBytes(64, 3).data(), 0x200, 64));
  ASSERT_TRUE(Save(image));
  const Bytes good = Slurp();

  struct Case {
    const char* what;
    size_t offset;  // of the flipped byte
  };
  // The file starts with the item count, key and length, four bytes each, so the item's data
  // begins at offset 12 and 13 is its second byte. Counting from the end, four bytes of checksum
  // and ten more lead to byte 54 of the 64-byte span.
  const Case cases[] = {
      {"tagged item data", 13},
      {"main image span", good.size() - 4 - 10},
      {"last checksum", good.size() - 1},
  };
  for (const Case& c : cases) {
    for (bool checking : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.what << (checking ? ", checking" : ", not checking"));
      SetChecksumTesting(checking);
      Bytes bad = good;
      bad[c.offset] ^= 0x08;
      Put(bad);
      CMemoryImage loaded;
      // This byte at address 1 tells the outcomes apart: a failed load must leave it alone, and a
      // successful one must replace it, so that the span starts at 0x200 and not at 1.
      ASSERT_TRUE(loaded.Main().Write(Bytes{9}.data(), 1, 1));
      // Drops the error of the pass before, which would otherwise still be there when the
      // unchecked load is expected to report 0.
      connection_.Error().Set(0, 0, nullptr);
      EXPECT_EQ(Load(loaded), !checking);
      if (checking) {
        EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_FILE_CORRUPT);
        EXPECT_STREQ(connection_.Error().Context(), path_.c_str());
        EXPECT_EQ(loaded.Main().Ranges(), (std::vector<IMAGE_RANGE>{{1, 1}}));  // unchanged
      } else {
        EXPECT_EQ(connection_.Error().Code(), 0);
        EXPECT_EQ(loaded.Main().SpanStart(), 0x200u);
      }
    }
  }
  // Accepted as it stands, flipped byte included.
  SetChecksumTesting(false);
  Bytes bad = good;
  bad[good.size() - 4 - 10] ^= 0x08;
  Put(bad);
  CMemoryImage loaded;
  ASSERT_TRUE(Load(loaded));
  Bytes span = SpanOf(loaded.Main());
  // Flipping the same bit again must give back the original byte, which proves that the load
  // neither repaired nor dropped the changed one.
  EXPECT_EQ(span[64 - 10] ^ 0x08, testsupport::LcgBytes(64, 3)[64 - 10]);
}

TEST_F(MemoryImageFileTest, OlderSectionsGetTheirMissingParts) {
  const IMAGE_MODEL_VERSION model{2, 0x13, 0x15};
  Stored stored;
  stored.NoItems();
  for (int i = 0; i < 8; ++i) stored.EmptyImage();
  // The range count is 0, yet the span has three bytes from address 100. Version 0 treats such a
  // span as known; version 1 goes by the ranges, so nothing is covered, though the bytes
  // themselves are still loaded.
  stored.U32(0).U32(100).U32(3).Raw({7, 8, 9}).Sum();  // a span without ranges
  Put(stored.bytes);

  struct Case {
    const char* what;
    uint32_t version;
    bool withModel;
    bool spanValid;
    std::string statusItem;
  };
  const Case cases[] = {
      {"version 0 with a model", 0, true, true, "A0 00 00 00 00 00 00 00 00 23 52 00 00 00"},
      {"version 0 without a model", 0, false, true, ""},
      {"version 1 with a model", 1, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryImage loaded;
    ASSERT_TRUE(Load(loaded, c.version, c.withModel ? &model : nullptr));
    const TAGGED_ITEM* status = loaded.Tagged().Find(kStatusItemKey);
    EXPECT_EQ(status != nullptr ? Hex(status->data) : "", c.statusItem);
    EXPECT_EQ(loaded.Main().IsCovered(100, 3), c.spanValid);
    EXPECT_EQ(SpanOf(loaded.Main()), (Bytes{7, 8, 9}));
  }
}

TEST_F(MemoryImageFileTest, CountsAndLengthsNoImageCanHoldAreRefused) {
  const uint32_t kTooLong = kSparseImageMaxSpan + 1;
  struct Case {
    const char* what;
    Stored stored;
  };
  // Each stream starts well and goes wrong in one place.
  auto goodStart = [] { return Stored().NoItems(); };
  // After goodStart the numbers belong to section 0: range count, start and length of each range,
  // span start, span length. A range must lie wholly inside the span: start 8 with length 5 ends
  // at 13, past a span that ends at 12. Starts near the top, such as 0xFFFFFFF0 with length 0x20,
  // would wrap round to 0x10 in 32-bit arithmetic and could then look small enough.
  const Case cases[] = {
      {"513 tagged items", Stored().U32(513)},
      {"tagged count at its top", Stored().U32(0xFFFFFFFFu)},
      {"tagged item of 4 GiB", Stored().U32(1).U32(0xA0).U32(0xFFFFFFFFu)},
      {"tagged item just too long", Stored().U32(1).U32(0xA0).U32(kTaggedItemMaxLength + 1)},
      {"range count at its top", goodStart().U32(0xFFFFFFFFu)},
      {"range count just too high", goodStart().U32(kSparseImageMaxRanges + 1)},
      {"range that wraps", goodStart().U32(1).U32(0xFFFFFFF0u).U32(0x20)},
      {"empty range", goodStart().U32(1).U32(8).U32(0).U32(8).U32(4)},
      {"range outside the span", goodStart().U32(1).U32(0).U32(4).U32(8).U32(4)},
      {"range reaching past the span", goodStart().U32(1).U32(8).U32(5).U32(8).U32(4)},
      {"ranges but no span", goodStart().U32(1).U32(8).U32(4).U32(0).U32(0)},
      {"span of 4 GiB", goodStart().U32(0).U32(0).U32(0xFFFFFFFFu)},
      {"span just too long", goodStart().U32(0).U32(0).U32(kTooLong)},
      {"span that wraps", goodStart().U32(0).U32(0xFFFFFFF0u).U32(0x20)},
      {"span longer than the file", goodStart().U32(0).U32(0).U32(1000).Raw(Bytes(10, 1))},
      {"no checksum", goodStart().U32(0).U32(0).U32(2).Raw({1, 2})},
      {"main image cut short", [] {
         Stored s;
         s.NoItems();
         for (int i = 0; i < 8; ++i) s.EmptyImage();
         // U32 returns a reference to s, but the lambda's deduced return type is a plain Stored,
         // so the caller gets a copy and not a reference to a dead local.
         return s.U32(1).U32(0).U32(4);
       }()},
      {"nothing at all", Stored()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.stored.bytes);
    CMemoryImage loaded;
    ASSERT_TRUE(loaded.Main().Write(Bytes{9}.data(), 1, 1));
    // In many of the streams the tagged part is complete and the damage comes later. Finding this
    // item afterwards shows that a load which fails late has not already replaced the parts it
    // read well.
    ASSERT_TRUE(loaded.Tagged().Set(0x77, 1, Bytes{0x77}.data()));
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_FALSE(Load(loaded));
    // A short read and a refused count are both a damaged file, named in the context.
    EXPECT_EQ(connection_.Error().Code(), VMAPI_ERR_FILE_CORRUPT);
    EXPECT_STREQ(connection_.Error().Context(), path_.c_str());
    EXPECT_EQ(loaded.Main().Ranges(), (std::vector<IMAGE_RANGE>{{1, 1}}));
    EXPECT_NE(loaded.Tagged().Find(0x77), nullptr);
  }
}

TEST_F(MemoryImageFileTest, NothingIsWrittenWhileTheStreamHoldsAnError) {
  CMemoryImage image;
  ASSERT_TRUE(image.Main().Write(Bytes{1, 2, 3}.data(), 0, 3));
  fs::remove(path_);
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path_.c_str(), kDataFileReadWrite));
  // The error is set after opening, so the open itself succeeds and the refusal comes from Save.
  // The file position must stay 0: not even the item count may be written.
  connection_.Error().Set(VMAPI_ERR_NO_RESPONSE, 0, nullptr);
  EXPECT_FALSE(image.Save(file));
  EXPECT_EQ(file.Tell(), 0u);
}

}  // namespace
