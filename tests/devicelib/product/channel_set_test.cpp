// Channel sets: ownership of the channels held in a fixed array, and Reset.
#include "devicelib/product/channel_set.h"

#include <gtest/gtest.h>

#include "devicelib/base/connection.h"
#include "tests/devicelib/support/stub_channel.h"

namespace {

using TwoChannelSet = CFixedChannelSet<2>;

TEST(ChannelSetTest, IndexPastTheArrayIsRefusedAndTheCallerKeepsTheChannel) {
  CConnection connection(0);
  int destroyed = 0;
  TwoChannelSet set(&connection);
  // The stub adds to the counter when it is destroyed, which lets the test see who deletes it and
  // when.
  auto* kept = new StubChannel(&connection, kChannelLinear, &destroyed);
  // Index 2 is the first one past a set of two. SetChannel reports nothing back, so a refusal
  // shows only in GetChannel, and the channel then remains for the caller to delete.
  set.SetChannel(2, kept);
  EXPECT_EQ(set.GetChannel(2), nullptr);
  EXPECT_EQ(set.GetChannel(0), nullptr);
  EXPECT_EQ(set.GetChannel(1), nullptr);
  EXPECT_EQ(destroyed, 0);
  delete kept;  // still the caller's
  EXPECT_EQ(destroyed, 1);
}

TEST(ChannelSetTest, ReplacingAChannelDestroysTheOldOneAndTheSetOwnsTheRest) {
  CConnection connection(0);
  int destroyed = 0;
  {
    TwoChannelSet set(&connection);
    auto* first = new StubChannel(&connection, kChannelLinear, &destroyed);
    auto* second = new StubChannel(&connection, kChannelHumidity, &destroyed);
    set.SetChannel(1, first);
    // Deleting the old channel without comparing first would destroy the very object being stored,
    // and the set would keep a dangling pointer.
    set.SetChannel(1, first);  // the same channel again changes nothing
    EXPECT_EQ(destroyed, 0);
    set.SetChannel(1, second);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(set.GetChannel(1), second);
    set.SetChannel(0, new StubChannel(&connection, kChannelTemperature, &destroyed));
  }
  // The set went out of scope above. Its destructor deletes the two channels it still held, which
  // with the replaced one makes three.
  EXPECT_EQ(destroyed, 3);
}

TEST(ChannelSetTest, ResetDestroysTheChannelsAndZeroesTheStatusBlock) {
  CConnection connection(0);
  int destroyed = 0;
  TwoChannelSet set(&connection);
  set.SetChannel(0, new StubChannel(&connection, kChannelLinear, &destroyed));
  set.SetChannel(1, new StubChannel(&connection, kChannelLinear, &destroyed));
  set.SetChannelCount(2);
  // The area's size is given in bits: 0x800 bits are the 0x100 bytes expected below.
  set.SetReadingArea(0x100, 0x800);
  set.SetStatusWord(0, 7);
  set.SetStatusWord(1, 9);
  set.SetStatusShort(3);
  // One call may set several flags. Clearing 0x1 must then leave 0x20000, a bit that would not fit
  // in a 16-bit field.
  set.SetStatusFlag(0x1 | 0x20000, true);
  set.SetStatusFlag(0x1, false);
  EXPECT_EQ(set.StatusFlags(), 0x20000u);
  EXPECT_EQ(set.ReadingAreaBytes(), 0x100u);

  EXPECT_EQ(set.Reset(), 0);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(set.GetChannel(0), nullptr);
  EXPECT_EQ(set.GetChannel(1), nullptr);
  EXPECT_EQ(set.ChannelCount(), 0);
  EXPECT_EQ(set.ReadingAreaStart(), 0u);
  EXPECT_EQ(set.ReadingAreaBits(), 0u);
  EXPECT_EQ(set.StatusWord(0), 0u);
  EXPECT_EQ(set.StatusWord(1), 0u);
  EXPECT_EQ(set.StatusShort(), 0);
  EXPECT_EQ(set.StatusFlags(), 0u);
}

TEST(ChannelSetTest, TheBaseSetHoldsNoChannels) {
  CConnection connection(0);
  CChannelSet set(&connection);
  StubChannel channel(&connection, kChannelLinear);
  set.SetChannel(0, &channel);  // not taken: the stack object must survive the set
  EXPECT_EQ(set.GetChannel(0), nullptr);
  set.SetChannelCount(1);
  // Clearing sets the channel count back to 0 even in a set that holds no channels.
  set.ClearChannels();
  EXPECT_EQ(set.ChannelCount(), 0);
}

}  // namespace
