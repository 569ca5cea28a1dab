/*
 * Keeps up to three block lists and copies each request's blocks into them by position. The owned_
 * mask, one bit per position, decides which lists SetList and the destructor delete, so a pointer
 * and its bit must change together.
 */
#include "devicelib/memory/block_transfer.h"

#include <new>

#include "devicelib/base/error_reporting.h"
#include "devicelib/memory/request_blocks.h"
#include "vmapi_errors.h"

CBlockTransfer::CBlockTransfer(bool replies, bool requests, bool expected) {
  const bool wanted[3] = {replies, requests, expected};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i]) continue;
    lists_[i] = new (std::nothrow) CMemBlockList();
    if (lists_[i] == nullptr) {
      SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
      complete_ = false;
      continue;
    }
    owned_ = static_cast<uint8_t>(owned_ | (1u << i));
  }
}

CBlockTransfer::~CBlockTransfer() {
  for (int i = 0; i < 3; ++i) {
    if ((owned_ & (1u << i)) != 0) delete lists_[i];
  }
}

void CBlockTransfer::SetList(int i, CMemBlockList* list, bool owned) {
  if (i < 0 || i > 2) return;
  const uint8_t bit = static_cast<uint8_t>(1u << i);
  // Setting the pointer that is already there only changes its ownership; deleting it would leave
  // lists_[i] dangling.
  if ((owned_ & bit) != 0 && lists_[i] != list) delete lists_[i];
  lists_[i] = list;
  owned_ = static_cast<uint8_t>(owned ? (owned_ | bit) : (owned_ & ~bit));
}

bool CBlockTransfer::AddRequest(const CRequestBlocks& request) {
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    const CMemBlock* block = request.Block(i);
    if (!request.AddsBlock(i) || block == nullptr || lists_[i] == nullptr) continue;
    // A failed copy does not end the loop, so other lists may have grown when the result is false.
    if (!lists_[i]->Add(*block)) ok = false;
  }
  return ok;
}
