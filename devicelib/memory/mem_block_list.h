// An ordered list of blocks. Every element is a deep copy that owns its own buffer, so
// a list and the blocks it was filled from can be destroyed in any order.
#pragma once

#include <cstdint>
#include <vector>

#include "devicelib/base/mem_block.h"

class CMemBlockList {
 public:
  // The number of blocks Add has appended.
  uint32_t GetCount() const { return count_; }
  bool IsEmpty() const { return blocks_.empty(); }

  // Copies element index to out; false (out unchanged) for an index past the end.
  bool GetAt(CMemBlock& out, uint32_t index) const;
  // The element itself, or null past the end.
  const CMemBlock* ElementAt(uint32_t index) const;
  CMemBlock* ElementAt(uint32_t index);

  // Appends a copy (header and buffer) and raises the count. False, the list
  // unchanged, when the copy cannot get its buffer.
  bool Add(const CMemBlock& block);

  // The index of the first element at or after start whose key is key (copied to out
  // when out is given), or -1.
  int32_t FindByKey(CMemBlock* out, int32_t key, uint32_t start) const;

  // out becomes a copy of the first element with the key, followed by the payloads of
  // every further element with that key in list order. Without such an element out's
  // header is cleared (its buffer stays) and the result is false; false too when out's
  // buffer cannot grow.
  bool GatherByKey(CMemBlock& out, int32_t key) const;

  // Drops every element.
  void RemoveAll();

 private:
  std::vector<CMemBlock> blocks_;
  uint32_t count_ = 0;
};
