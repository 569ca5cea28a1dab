// The block lists of one device operation: replies (list 0), requests (list 1) and
// expected blocks (list 2). A product model fills them; a device runs them.
#pragma once

#include <cstdint>

#include "devicelib/base/lib_object.h"
#include "devicelib/memory/mem_block_list.h"

class CRequestBlocks;

inline constexpr int kTransferReplies = 0;
inline constexpr int kTransferRequests = 1;
inline constexpr int kTransferExpected = 2;

class CBlockTransfer : public CLibObject {
 public:
  // Creates the lists asked for; they are owned. A list that cannot be made stays null.
  CBlockTransfer(bool replies, bool requests, bool expected);
  // Frees exactly the owned lists.
  ~CBlockTransfer() override;

  // List i (0..2), or null.
  CMemBlockList* List(int i) const { return i >= 0 && i < 3 ? lists_[i] : nullptr; }
  CMemBlockList* Replies() const { return lists_[kTransferReplies]; }
  CMemBlockList* Requests() const { return lists_[kTransferRequests]; }
  CMemBlockList* Expected() const { return lists_[kTransferExpected]; }
  // Bit i: list i is owned.
  uint8_t OwnedMask() const { return owned_; }
  // True when every list asked of the constructor was made.
  bool IsComplete() const { return complete_; }

  // Puts list into position i, freeing an owned list held there; owned says whether
  // the transfer frees it.
  void SetList(int i, CMemBlockList* list, bool owned);

  // For blocks 0, 1, 2 in that order: when the request's add bit is set, the block
  // exists and the list exists, a copy of the block goes into that list. The request
  // keeps its blocks. False when a copy could not be made.
  bool AddRequest(const CRequestBlocks& request);

 private:
  CMemBlockList* lists_[3] = {};
  uint8_t owned_ = 0;
  bool complete_ = true;
};
