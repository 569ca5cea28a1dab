// Blocks, block lists, request sets and block transfers: the announced frame length,
// the buffer operations at their edges, deep copies and who frees what.
#include "devicelib/base/mem_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "tests/support/byte_text.h"
#include "vmapi_errors.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

// Takes the bytes up to the data length and leaves out spare capacity. A block without a buffer
// gives a range from null to null, which is an empty result.
Bytes Used(const CMemBlock& block) {
  return Bytes(block.Data(), block.Data() + block.DataLength());
}

CMemBlock BlockOf(const Bytes& bytes) {
  CMemBlock block;
  // EXPECT is used because ASSERT returns without a value and so can't be used in a function that
  // returns a block.
  EXPECT_TRUE(block.SetData(bytes.data(), bytes.size()));
  return block;
}

TEST(MemBlockTest, AnnouncedLengthComesFromTheDescriptor) {
  // expected is the sum of the length field read from bytes and the descriptor's constant part.
  struct Case {
    const char* what;
    uint16_t descriptor;
    bool littleEndian;
    Bytes bytes;
    uint32_t expected;
  };
  // Descriptor 0x2046 reads two bytes at offset 1 and adds 6: AA 01 02 BB gives 0x0102 + 6 = 264
  // big-endian and 0x0201 + 6 = 519 little-endian. The AA and BB around the field would change the
  // result if the offset or the width were off by one.
  const Case cases[] = {
      {"constant only", 0x0394, false, {}, 20},
      {"constant only, bytes ignored", 0x0394, false, Bytes(15, 9), 20},
      {"two bytes big-endian", 0x2046, false, {0xAA, 0x01, 0x02, 0xBB}, 0x0102 + 6},
      {"two bytes little-endian", 0x2046, true, {0xAA, 0x01, 0x02, 0xBB}, 0x0201 + 6},
      {"one byte at offset 0", 0x1000, false, {0x7F}, 0x7F},
      // Beyond the used bytes nothing is read: the field is cut to what is present.
      {"field cut to one byte", 0x2046, false, {0xAA, 0x05}, 0x05 + 6},
      {"field wholly absent", 0x2046, false, {0xAA}, 6},
      {"empty block", 0x4083, true, {}, 3},
      // At most four bytes count little-endian; big-endian keeps the last four.
      {"eight bytes little-endian", 0x8000, true, {1, 2, 3, 4, 5, 6, 7, 8}, 0x04030201},
      {"five bytes big-endian", 0x5000, false, {9, 1, 2, 3, 4}, 0x01020304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemBlock block = BlockOf(c.bytes);
    block.SetLengthDescriptor(c.descriptor);
    if (c.littleEndian) block.SetFlags(kMemBlockLengthLittleEndian);
    EXPECT_EQ(block.GetDataLength(), c.expected);
  }

  // Capacity beyond the used bytes does not count as present.
  CMemBlock roomy = BlockOf({0xAA});
  ASSERT_TRUE(roomy.Reserve(64));
  // Descriptor 0x1040 asks for the one byte at offset 1. It lies in the buffer but behind the
  // single used byte; if capacity counted, the result would be 0x40 instead of 0.
  roomy.Data()[1] = 0x40;
  roomy.SetLengthDescriptor(0x1040);
  EXPECT_EQ(roomy.GetDataLength(), 0u);
}

TEST(MemBlockTest, BufferOperationsAtTheirEdges) {
  // op is a plain function pointer, so the lambdas in the table can't capture anything. A refused
  // operation is checked twice, by its result and by the bytes it must leave alone.
  struct Case {
    const char* what;
    bool (*op)(CMemBlock&);
    bool result;
    std::string bytes;  // used bytes afterwards
  };
  // Each row starts from 00 01 02 03. Inserting accepts position 4, which equals the length, and
  // refuses 5, while setting a byte at 6 grows the block and zeroes the gap at 4 and 5.
  const Case cases[] = {
      {"insert at the end", [](CMemBlock& b) { return b.InsertByte(0xEE, 4); }, true,
       "00 01 02 03 EE"},
      {"insert at the front", [](CMemBlock& b) { return b.InsertByte(0xEE, 0); }, true,
       "EE 00 01 02 03"},
      {"insert past the end", [](CMemBlock& b) { return b.InsertByte(0xEE, 5); }, false,
       "00 01 02 03"},
      {"set a byte past the end", [](CMemBlock& b) { return b.SetByte(0xEE, 6); }, true,
       "00 01 02 03 00 00 EE"},
      {"write across the end", [](CMemBlock& b) {
         const uint8_t x[] = {0xA1, 0xA2, 0xA3};
         return b.Write(x, 3, 3);
       }, true, "00 01 02 A1 A2 A3"},
      {"write that wraps the position", [](CMemBlock& b) {
         const uint8_t x[] = {0xA1, 0xA2};
         // Position 0xFFFFFFFF plus 2 bytes wraps to 1 in 32 bits, which would pass a plain
         // comparison with the length. The SetByte row after it wraps to 0 in the same way.
         return b.Write(x, 2, 0xFFFFFFFFu);
       }, false, "00 01 02 03"},
      {"set the last position there is", [](CMemBlock& b) { return b.SetByte(1, 0xFFFFFFFFu); },
       false, "00 01 02 03"},
      {"erase inside", [](CMemBlock& b) { return b.Erase(1, 2); }, true, "00 03"},
      {"erase to the end", [](CMemBlock& b) { return b.Erase(2, 2); }, true, "00 01"},
      {"erase past the end", [](CMemBlock& b) { return b.Erase(3, 2); }, false, "00 01 02 03"},
      {"fill within the capacity", [](CMemBlock& b) { return b.Fill(0x55, 2, 1); }, true,
       "00 55 55 03"},
      {"fill past the capacity", [](CMemBlock& b) { return b.Fill(0x55, 2, 7); }, false,
       "00 01 02 03"},
      {"shrink below the length", [](CMemBlock& b) { return b.Reserve(2); }, true, "00 01"},
      {"set a shorter length", [](CMemBlock& b) { return b.SetLength(1); }, true, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemBlock block = BlockOf({0, 1, 2, 3});
    // The fill rows depend on this capacity of 8: two bytes at 1 end at 3 and fit, two bytes at 7
    // would end at 9 and are refused.
    ASSERT_TRUE(block.Reserve(8));
    EXPECT_EQ(c.op(block), c.result);
    EXPECT_EQ(Hex(Used(block)), c.bytes);
    // This matters most for the row that reserves 2 bytes, where the length has to come down from
    // 4 together with the capacity.
    EXPECT_LE(block.DataLength(), block.Capacity());
  }
}

TEST(MemBlockTest, EraseAndFillFollowTheLengthAndCapacity) {
  // Length 10: erasing 4 bytes at 8 would pass the end and changes nothing.
  CMemBlock block = BlockOf(testsupport::LcgBytes(10, 1));
  const Bytes before = Used(block);
  EXPECT_FALSE(block.Erase(8, 4));
  EXPECT_EQ(Used(block), before);
  EXPECT_TRUE(block.Erase(2, 4));
  EXPECT_EQ(block.DataLength(), 6u);

  // Fill never grows, even where the buffer could.
  CMemBlock small;
  ASSERT_TRUE(small.Reserve(4));
  // Five bytes from position 0 don't fit a capacity of 4, so the call fails and leaves the
  // capacity alone.
  EXPECT_FALSE(small.Fill(1, 5, 0));
  EXPECT_EQ(small.Capacity(), 4u);
}

TEST(MemBlockTest, GrownBytesAreZeroAndCapacityIsExplicit) {
  // The used bytes are FF, so they can't be mistaken for the zeros that growing must supply.
  CMemBlock block = BlockOf({0xFF, 0xFF});
  ASSERT_TRUE(block.Reserve(6));
  EXPECT_EQ(block.Capacity(), 6u);
  EXPECT_EQ(block.DataLength(), 2u);
  EXPECT_EQ(Hex(block.Data(), 6), "FF FF 00 00 00 00");
  // Length 9 passes the capacity of 6, so the buffer has to grow; bytes 2 to 8 must read as zero,
  // whether they were reserved before or are new.
  ASSERT_TRUE(block.SetLength(9));
  EXPECT_EQ(Hex(Used(block)), "FF FF 00 00 00 00 00 00 00");
  // Reserving 0 gives the buffer up: the pointer becomes null and the length follows to 0.
  ASSERT_TRUE(block.Reserve(0));
  EXPECT_EQ(block.Data(), nullptr);
  EXPECT_EQ(block.DataLength(), 0u);
}

TEST(MemBlockTest, AHugeLengthFailsAsNoMemoryAndChangesNothing) {
  CMemBlock block = BlockOf({1, 2, 3});
  // Cleared first, so the code read below must come from one of the refused calls.
  SetThreadLastError(0);
  EXPECT_FALSE(block.SetLength(0xFFFFFFF0u));
  // One byte over the limit is the smallest capacity that must be refused.
  EXPECT_FALSE(block.Reserve(kMemBlockMaxCapacity + 1));
  EXPECT_FALSE(block.SetKeyAndRange(1, 0, 0x7FFFFFFF));
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(Hex(Used(block)), "01 02 03");
  EXPECT_EQ(block.Capacity(), 3u);
}

TEST(MemBlockTest, RequestFieldsAndTimingItems) {
  struct Case {
    uint16_t item;
    uint32_t count;
    uint16_t expected;
  };
  // A block holds at most 32 items, so 40 are cut to 32. Item 0xFFFF adds nothing, whatever the
  // count.
  const Case cases[] = {{5, 40, 32}, {0xFFFF, 3, 0}, {7, 0, 0}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "item " << c.item << " count " << c.count);
    CMemBlock block;
    block.AddItems(9, 2);  // emptied by SetRequest
    block.SetRequest(3, 2, 1200, c.item, c.count);
    EXPECT_EQ(block.ProductType(), 3);
    EXPECT_EQ(block.ChecksumKind(), 2);
    EXPECT_EQ(block.BaudRate(), 1200u);
    EXPECT_EQ(block.ItemCount(), c.expected);
    for (uint16_t i = 0; i < block.ItemCount(); ++i) EXPECT_EQ(block.Item(i), c.item);
    // The index one past the last item yields the no-item value. The first row checks this at
    // index 32, where the item table is full.
    EXPECT_EQ(block.Item(block.ItemCount()), kMemBlockNoItem);
  }
  CMemBlock full;
  // After 30 items only two of the next five fit, so the last place, index 31, holds a 2.
  full.AddItems(1, 30);
  full.AddItems(2, 5);
  EXPECT_EQ(full.ItemCount(), 32);
  EXPECT_EQ(full.Item(31), 2);
}

TEST(MemBlockTest, PayloadStartsBehindHeaderAndPrefix) {
  // Header 2 and prefix 1 put the payload at index 3, so three of the six bytes are left and the
  // first of them is 01.
  CMemBlock block = BlockOf({0xE9, 0x10, 0xAA, 0x01, 0x02, 0x03});
  block.SetHeaderLength(2);
  block.SetPrefixLength(1);
  EXPECT_EQ(block.PayloadLength(), 3u);
  EXPECT_EQ(*block.GetDataAt(0), 0x01);
  EXPECT_EQ(block.GetDataAt(3), block.Data() + 6);  // the end itself
  // Offset 3 still gives the end position, which may be compared but not read; one step further
  // gives null.
  EXPECT_EQ(block.GetDataAt(4), nullptr);
  // Header 9 plus prefix 1 exceeds the 6 used bytes. The payload length has to stop at 0, since an
  // unsigned 6 - 10 would wrap to a huge number.
  block.SetHeaderLength(9);
  EXPECT_EQ(block.PayloadLength(), 0u);
  EXPECT_EQ(CMemBlock().GetDataAt(0), nullptr);
}

TEST(MemBlockTest, CopiesAreDeepAndCarryTheWholeHeader) {
  CMemBlock source = BlockOf({1, 2, 3});
  ASSERT_TRUE(source.Reserve(5));
  source.Data()[4] = 0x44;  // past the length, inside the capacity: copied too
  // The range length of 3 equals the current data length, so the three bytes stay as they are
  // while key and address are set.
  ASSERT_TRUE(source.SetKeyAndRange(4, 0x1234, 3));
  source.SetRequest(10, 6, 9600, 3, 2);
  source.SetFlags(0x0140);
  source.SetExtraPostWait(-5);

  CMemBlock copy;
  ASSERT_TRUE(copy.Assign(source));
  EXPECT_EQ(copy.Key(), 4);
  EXPECT_EQ(copy.Address(), 0x1234u);
  EXPECT_EQ(copy.BaudRate(), 9600u);
  EXPECT_EQ(copy.ItemCount(), 2);
  EXPECT_EQ(copy.Flags(), 0x0140);
  EXPECT_EQ(copy.ExtraPostWait(), -5);
  // The comparison runs over the capacity, not the length, so it covers the zero at index 3 and
  // the 44 set behind the used bytes.
  EXPECT_EQ(Hex(copy.Data(), copy.Capacity()), "01 02 03 00 44");
  EXPECT_NE(copy.Data(), source.Data());

  copy.Data()[0] = 0x99;
  EXPECT_EQ(source.Data()[0], 1);
  CMemBlock viaCtor(source);
  EXPECT_EQ(Hex(Used(viaCtor)), "01 02 03");
}

// ---- lists ----

CMemBlock Keyed(int32_t key, const Bytes& bytes, uint8_t header = 0, uint8_t prefix = 0) {
  CMemBlock block = BlockOf(bytes);
  block.SetKey(key);
  // Header and prefix are counted inside the given bytes, not added to them: 7 bytes with header 2
  // and prefix 1 leave a payload of 4.
  block.SetHeaderLength(header);
  block.SetPrefixLength(prefix);
  return block;
}

TEST(MemBlockListTest, FindsAndCopiesOutByKeyAndIndex) {
  CMemBlockList list;
  // An empty list is searched with a null output block; the answer is -1, as for a key that isn't
  // there.
  EXPECT_EQ(list.FindByKey(nullptr, 1, 0), -1);
  ASSERT_TRUE(list.Add(Keyed(1, {0x10})));
  ASSERT_TRUE(list.Add(Keyed(2, {0x20})));
  ASSERT_TRUE(list.Add(Keyed(1, {0x11})));
  EXPECT_EQ(list.GetCount(), 3u);

  struct Case {
    int32_t key;
    uint32_t start;
    int32_t expected;
  };
  // The keys in the list are 1, 2, 1. A search for key 1 from index 1 passes over the 2 and finds
  // index 2, and a start at or past the count of 3 finds nothing.
  const Case cases[] = {{1, 0, 0}, {1, 1, 2}, {2, 0, 1}, {3, 0, -1}, {1, 3, -1}, {1, 99, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " from " << c.start);
    CMemBlock out;
    EXPECT_EQ(list.FindByKey(&out, c.key, c.start), c.expected);
    if (c.expected >= 0) {
      EXPECT_EQ(out.Key(), c.key);
    }
  }

  CMemBlock out;
  EXPECT_FALSE(list.GetAt(out, 3));
  ASSERT_TRUE(list.GetAt(out, 2));
  EXPECT_EQ(Hex(Used(out)), "11");
  out.Data()[0] = 0;  // a copy: the list keeps its own bytes
  ASSERT_TRUE(list.GetAt(out, 2));
  EXPECT_EQ(Hex(Used(out)), "11");
}

TEST(MemBlockListTest, GatherJoinsThePayloadsOfOneKey) {
  CMemBlockList list;
  const Bytes a = testsupport::LcgBytes(10, 1);
  const Bytes b = testsupport::LcgBytes(7, 2);
  const Bytes c = testsupport::LcgBytes(7, 3);
  ASSERT_TRUE(list.Add(Keyed(5, a, 2, 1)));
  // A block of another key stands between the others, so the gathering can't rely on matching
  // blocks being neighbours.
  ASSERT_TRUE(list.Add(Keyed(6, {0xEE, 0xEE, 0xEE, 0xEE})));
  ASSERT_TRUE(list.Add(Keyed(5, b, 2, 1)));
  ASSERT_TRUE(list.Add(Keyed(5, c, 2, 1)));

  CMemBlock out;
  ASSERT_TRUE(list.GatherByKey(out, 5));
  // The first matching block goes in whole, with its header and prefix. The later ones add only
  // what follows their first 3 bytes, which makes 10 + 4 + 4 = 18.
  Bytes expected = a;
  expected.insert(expected.end(), b.begin() + 3, b.end());
  expected.insert(expected.end(), c.begin() + 3, c.end());
  EXPECT_EQ(out.DataLength(), 10u + 4 + 4);
  EXPECT_EQ(Used(out), expected);
  EXPECT_EQ(out.HeaderLength(), 2);

  // No element of the key: the header goes to zeros, the buffer stays.
  const uint8_t* buffer = out.Data();
  const uint32_t capacity = out.Capacity();
  EXPECT_FALSE(list.GatherByKey(out, 9));
  EXPECT_EQ(out.Key(), 0);
  EXPECT_EQ(out.DataLength(), 0u);
  EXPECT_EQ(out.HeaderLength(), 0);
  EXPECT_EQ(out.Data(), buffer);
  EXPECT_EQ(out.Capacity(), capacity);
}

TEST(BlockTransferTest, RequestsGoIntoTheListsTheirFlagsName) {
  // lists and counts share one order, in which index 1 is the request list. addBits chooses which
  // of the request's blocks are to be added.
  struct Case {
    const char* what;
    bool lists[3];
    bool expectedBlock;
    uint16_t addBits;
    uint32_t counts[3];
  };
  const Case cases[] = {
      {"everything", {true, true, true}, true, kRequestAddMask, {1, 1, 1}},
      {"no request list", {true, false, true}, true, kRequestAddMask, {1, 0, 1}},
      {"no expected block", {true, true, true}, false, kRequestAddMask, {1, 1, 0}},
      {"only the request flagged", {true, true, true}, true, kRequestAddsBlock0 << 1, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBlockTransfer transfer(c.lists[0], c.lists[1], c.lists[2]);
    EXPECT_EQ(transfer.OwnedMask(),
              (c.lists[0] ? 1 : 0) | (c.lists[1] ? 2 : 0) | (c.lists[2] ? 4 : 0));
    auto request = std::make_unique<CRequestBlocks>(true, true, c.expectedBlock);
    ASSERT_TRUE(request->IsComplete());
    // The flags word also holds the ownership bits. They are kept while the add bits are replaced,
    // because a request that lost them would no longer know which blocks are its own to free.
    request->SetFlags(static_cast<uint16_t>((request->Flags() & kRequestOwnedMask) | c.addBits));
    request->Request()->SetKey(1);
    const uint8_t command[] = {0xE9, 0x02};
    ASSERT_TRUE(request->Request()->SetData(command, sizeof command));
    // The call also succeeds when a flagged block or its list is absent; that pair is passed over.
    EXPECT_TRUE(transfer.AddRequest(*request));
    request.reset();  // the lists hold their own copies
    for (int i = 0; i < 3; ++i) {
      const CMemBlockList* list = transfer.List(i);
      EXPECT_EQ(list != nullptr ? list->GetCount() : 0u, c.counts[i]) << "list " << i;
    }
    // Without a request list there is no element to look at, so the bytes are checked only where a
    // copy is expected. The request is gone by now, so they must be the list's own.
    if (c.counts[1] == 1) {
      EXPECT_EQ(Hex(Used(*transfer.Requests()->ElementAt(0))), "E9 02");
    }
  }
}

TEST(BlockTransferTest, OnlyOwnedBlocksAndListsAreFreed) {
  // Under the address sanitizer a double free or a leak here fails the test.
  CMemBlock outside = BlockOf({1, 2, 3});
  {
    // The first argument leaves the reply block out, so its place is empty and can take a block
    // from outside.
    CRequestBlocks request(false, true, true);
    EXPECT_EQ(request.Reply(), nullptr);
    EXPECT_TRUE(request.OwnsBlock(1));
    // The block lives on the stack, so false is essential here: an owning request would delete it
    // at the end of the scope.
    request.SetBlock(kRequestReply, &outside, false);
    // The expected block made by the constructor has to be freed here, and the new one when the
    // request goes.
    request.SetBlock(kRequestExpected, new CMemBlock(), true);  // replaces an owned one
    EXPECT_FALSE(request.OwnsBlock(0));
  }
  EXPECT_EQ(Hex(Used(outside)), "01 02 03");

  CMemBlockList shared;
  {
    CBlockTransfer transfer(true, false, false);
    transfer.SetList(kTransferRequests, &shared, false);
    // The shared list is in place but not owned, so only the bit of list 0 is set.
    EXPECT_EQ(transfer.OwnedMask(), 1);
    CRequestBlocks request(true, true, true);
    EXPECT_TRUE(transfer.AddRequest(request));
  }
  // The list outlives the transfer and keeps the block added through it, although transfer and
  // request are both gone.
  EXPECT_EQ(shared.GetCount(), 1u);
}

}  // namespace
