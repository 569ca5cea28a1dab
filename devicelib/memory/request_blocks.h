// One device request: up to three blocks. Block 0 receives the reply, block 1 is the
// request that is sent, block 2 the expected block (the bytes the reply must begin
// with). Flags say which blocks the set owns and which of them a block transfer copies
// into its lists.
#pragma once

#include <cstdint>

#include "devicelib/base/lib_object.h"
#include "devicelib/base/mem_block.h"

inline constexpr int kRequestReply = 0;
inline constexpr int kRequestRequest = 1;
inline constexpr int kRequestExpected = 2;

// Flags: bits 0-2 block 0-2 is owned; bits 3-5 block 0-2 goes into list 0-2.
inline constexpr uint16_t kRequestOwnsBlock0 = 0x0001;
inline constexpr uint16_t kRequestAddsBlock0 = 0x0008;
inline constexpr uint16_t kRequestOwnedMask = 0x0007;
inline constexpr uint16_t kRequestAddMask = 0x0038;

class CRequestBlocks : public CLibObject {
 public:
  // A new empty block for each true argument (owned); all three add bits set. A block
  // that cannot be made stays null.
  CRequestBlocks(bool reply, bool request, bool expected);
  // Destroys the owned blocks.
  ~CRequestBlocks() override;

  // Block i (0..2), or null.
  CMemBlock* Block(int i) const { return i >= 0 && i < 3 ? blocks_[i] : nullptr; }
  CMemBlock* Reply() const { return blocks_[kRequestReply]; }
  CMemBlock* Request() const { return blocks_[kRequestRequest]; }
  CMemBlock* Expected() const { return blocks_[kRequestExpected]; }
  // True when every block asked of the constructor was made.
  bool IsComplete() const { return complete_; }

  // Puts block into position i, destroying an owned block held there; owned says
  // whether the set destroys it. Nothing for an index outside 0..2.
  void SetBlock(int i, CMemBlock* block, bool owned);

  uint16_t Flags() const { return flags_; }
  void SetFlags(uint16_t flags) { flags_ = flags; }
  bool OwnsBlock(int i) const { return (flags_ & (kRequestOwnsBlock0 << i)) != 0; }
  bool AddsBlock(int i) const { return (flags_ & (kRequestAddsBlock0 << i)) != 0; }
  // Sets or clears the add bit of block i.
  void SetAddsBlock(int i, bool on);

 private:
  CMemBlock* blocks_[3] = {};
  uint16_t flags_ = 0;
  bool complete_ = true;
};
