/*
 * Holds a request's three blocks by pointer, with ownership and add bits packed into one flag
 * word. SetBlock and the destructor delete by the ownership bits, so replacing the whole word
 * through SetFlags also changes which blocks get deleted.
 */
#include "devicelib/memory/request_blocks.h"

#include <new>

#include "devicelib/base/error_reporting.h"
#include "vmapi_errors.h"

CRequestBlocks::CRequestBlocks(bool reply, bool request, bool expected)
    : flags_(kRequestAddMask) {
  const bool wanted[3] = {reply, request, expected};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i]) continue;
    blocks_[i] = new (std::nothrow) CMemBlock();
    if (blocks_[i] == nullptr) {
      SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
      complete_ = false;
      continue;
    }
    flags_ = static_cast<uint16_t>(flags_ | (kRequestOwnsBlock0 << i));
  }
}

CRequestBlocks::~CRequestBlocks() {
  for (int i = 0; i < 3; ++i) {
    if (OwnsBlock(i)) delete blocks_[i];
  }
}

void CRequestBlocks::SetBlock(int i, CMemBlock* block, bool owned) {
  if (i < 0 || i > 2) return;
  // Must run while flags_ still describes the old block. A block set again in its own position is
  // kept.
  if (OwnsBlock(i) && blocks_[i] != block) delete blocks_[i];
  blocks_[i] = block;
  const uint16_t bit = static_cast<uint16_t>(kRequestOwnsBlock0 << i);
  flags_ = static_cast<uint16_t>(owned ? (flags_ | bit) : (flags_ & ~bit));
}

void CRequestBlocks::SetAddsBlock(int i, bool on) {
  if (i < 0 || i > 2) return;
  // For block 1 this is 0x0008 << 1 = 0x0010, which leaves the ownership bits untouched.
  const uint16_t bit = static_cast<uint16_t>(kRequestAddsBlock0 << i);
  flags_ = static_cast<uint16_t>(on ? (flags_ | bit) : (flags_ & ~bit));
}
