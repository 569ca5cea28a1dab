/*
 * Sets and clears a block's range and bytes, two parts that are stored independently.
 */
#include "devicelib/core/mem_block.h"

#include <new>

void CMemBlock::SetRange(int32_t key, uint32_t address, int32_t length) {
  key_ = key;
  address_ = address;
  length_ = length;
}

bool CMemBlock::SetData(const uint8_t* bytes, size_t count) {
  try {
    // Copied first and swapped in afterwards, so a failed allocation leaves the old bytes.
    std::vector<uint8_t> copy(bytes, bytes + count);
    buffer_.swap(copy);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void CMemBlock::Clear() {
  key_ = 0;
  address_ = 0;
  length_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
}
