/*
 * Stores blocks as deep copies in insertion order and finds, joins or hands them out by index or
 * key. GatherByKey builds on FindByKey to locate its first element, then appends the rest itself.
 */
#include "devicelib/memory/mem_block_list.h"

#include <new>
#include <utility>

#include "devicelib/base/error_reporting.h"
#include "vmapi_errors.h"

bool CMemBlockList::GetAt(CMemBlock& out, uint32_t index) const {
  if (index >= blocks_.size()) return false;
  return out.Assign(blocks_[index]);
}

// The pointer leads into the vector's storage, so a later Add or RemoveAll can invalidate it.
const CMemBlock* CMemBlockList::ElementAt(uint32_t index) const {
  return index < blocks_.size() ? &blocks_[index] : nullptr;
}

CMemBlock* CMemBlockList::ElementAt(uint32_t index) {
  return index < blocks_.size() ? &blocks_[index] : nullptr;
}

bool CMemBlockList::Add(const CMemBlock& block) {
  // The copy is made before the vector is touched, so a failed Assign leaves nothing to undo.
  CMemBlock copy;
  if (!copy.Assign(block)) return false;
  try {
    blocks_.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  ++count_;
  return true;
}

int32_t CMemBlockList::FindByKey(CMemBlock* out, int32_t key, uint32_t start) const {
  for (size_t i = start; i < blocks_.size(); ++i) {
    if (blocks_[i].Key() != key) continue;
    if (out != nullptr) out->Assign(blocks_[i]);
    return static_cast<int32_t>(i);
  }
  return -1;
}

bool CMemBlockList::GatherByKey(CMemBlock& out, int32_t key) const {
  const int32_t first = FindByKey(nullptr, key, 0);
  if (first < 0) {
    out.ClearHeader();
    return false;
  }
  if (!out.Assign(blocks_[first])) return false;
  // With element keys 5, 7, 5 and key 5, out starts as element 0 and gains only the payload of
  // element 2.
  for (size_t i = static_cast<size_t>(first) + 1; i < blocks_.size(); ++i) {
    const CMemBlock& block = blocks_[i];
    if (block.Key() != key) continue;
    const uint32_t n = block.PayloadLength();
    if (n != 0 && !out.Append(block.Data() + block.PayloadOffset(), n)) return false;
  }
  return true;
}

void CMemBlockList::RemoveAll() {
  blocks_.clear();
  count_ = 0;
}
