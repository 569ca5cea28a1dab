// Tagged items: replacing, removing and copying items, and their packet form.
#include "devicelib/memory/tagged_item_list.h"

#include <gtest/gtest.h>

#include <string>

#include "devicelib/base/mem_block.h"
#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

TEST(TaggedItemListTest, SetReplacesRemovesAndAdds) {
  CTaggedItemList list;
  const Bytes status = {0xA0, 1, 2, 3};
  const Bytes version = {0xB0, 9};
  // A null source is refused when the length is not 0.
  EXPECT_FALSE(list.Set(0xA0, 4, nullptr));
  ASSERT_TRUE(list.Set(0xA0, 4, status.data()));
  ASSERT_TRUE(list.Set(0xB0, 2, version.data()));
  ASSERT_TRUE(list.Set(0xC0, 0, version.data()));  // a new key may be empty
  ASSERT_NE(list.Find(0xC0), nullptr);
  EXPECT_TRUE(list.Find(0xC0)->data.empty());

  const Bytes newer = {0xA0, 7};
  ASSERT_TRUE(list.Set(0xA0, 2, newer.data()));  // replaced in place
  ASSERT_TRUE(list.Set(0xB0, 0, version.data()));  // an existing key with length 0 goes
  EXPECT_EQ(list.Find(0xB0), nullptr);
  // What remains is 0xA0 and the empty 0xC0. The first still stands at index 0, which shows that a
  // replacement keeps an item's place in the list.
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.Items()[0].key, 0xA0u);

  struct Case {
    uint32_t key;
    uint32_t size;
    uint32_t copied;
    std::string bytes;
  };
  // CopyOut copies the smaller of the item's length and the room given: the two-byte item gives 2
  // with room for 8 and 1 with room for 1. An empty item and a missing key both return 0; Find
  // tells them apart.
  const Case cases[] = {{0xA0, 8, 2, "A0 07"}, {0xA0, 1, 1, "A0"}, {0xC0, 8, 0, ""},
                        {0xD0, 8, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " size " << c.size);
    Bytes out(8, 0xEE);
    EXPECT_EQ(list.CopyOut(out.data(), c.size, c.key), c.copied);
    EXPECT_EQ(Hex(out.data(), c.copied), c.bytes);
  }
  // The source holds only four bytes, so the length has to be refused before anything is copied.
  EXPECT_FALSE(list.Set(0xE0, kTaggedItemMaxLength + 1, status.data()));
}

TEST(TaggedItemListTest, PacketsCarryTheItemKeyedByTheirFirstByte) {
  CTaggedItemList list;
  CMemBlock packet;
  EXPECT_FALSE(list.SetFromPacket(packet));  // empty
  // The first byte serves as the item's key and also stays in its data, so the item is five bytes
  // long, not four.
  const Bytes reply = {0xA0, 0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(packet.SetData(reply.data(), reply.size()));
  packet.SetHeaderLength(1);  // the whole data counts, header included
  ASSERT_TRUE(list.SetFromPacket(packet));

  CMemBlock out;
  // A missing key returns 0 and leaves the packet's key at 0.
  EXPECT_EQ(list.ToPacket(out, 0xB0), 0u);
  EXPECT_EQ(out.Key(), 0);
  EXPECT_EQ(list.ToPacket(out, 0xA0), 5u);
  EXPECT_EQ(out.Key(), 2);
  // The item's key comes back as the packet's address, while the packet's own key is 2.
  EXPECT_EQ(out.Address(), 0xA0u);
  EXPECT_EQ(out.Length(), 5);
  EXPECT_EQ(Hex(out.Data(), out.DataLength()), "A0 11 22 33 44");
}

}  // namespace
