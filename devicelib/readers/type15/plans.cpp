// The read plans of the type-15 model: the station's information, its directory and the
// record of a selected stored logger. Every long read goes through the fast link's
// wrapper, no read asks for more than the station's block limit, and every plan ends by
// putting the station back to its default rate.
#include <algorithm>

#include "devicelib/base/error_reporting.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/readers/type15/model.h"

using namespace type15;

bool CModelType15::AddAreaReads(CBlockTransfer& plan, uint8_t area, uint32_t address,
                                uint32_t length, uint32_t imageAddress) const {
  // Never 0: the link knows a size for every transfer before the first one is planned.
  const uint32_t chunk = link_.ChunkBytes(Online());
  for (uint32_t at = 0; at < length;) {
    const uint32_t count = std::min(chunk, length - at);
    CRequestBlocks blocks(true, true, true);
    if (!blocks.IsComplete()) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
    if (!BuildMemoryRead(blocks, area, address + at, static_cast<uint16_t>(count),
                         imageAddress + at) ||
        !link_.FastWrap(plan, blocks, Owner())) {
      return false;
    }
    at += count;
  }
  return true;
}

bool CModelType15::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  recordLength_ = 0;
  if (!BuildReadRequestList(transfer, 0, 0, false, false) ||
      !AddCommand(transfer, kReadCommSettingsShape, false)) {
    return false;
  }
  const bool settings = request->about != nullptr || request->general != nullptr ||
                        request->display != nullptr || request->extended != nullptr;
  if (settings && !AddCommand(transfer, kReadSettingsShape, true)) return false;
  if (request->general != nullptr) {
    if (!AddCommand(transfer, kReadClockShape, true)) return false;
    if (!DirectoryKnown()) {
      const uint8_t area = kAreaDirectory;
      if (!AddCommand(transfer, kBeginUpdateShape, false, &area, 1) ||
          !AddAreaReads(transfer, kAreaDirectory, 0, kDirectoryBytes, 0) ||
          !AddCommand(transfer, kEndUpdateShape, false, &area, 1)) {
        return false;
      }
    }
  }
  if (request->dataGroup != 0) {
    // The record of the selected stored logger, as the directory places it. Its area is
    // opened for the read and closed after it, whichever logger is read next.
    uint32_t address = 0;
    uint32_t length = 0;
    if (!RecordOf(request->dataGroup, address, length)) return false;
    const uint8_t area = kAreaRecords;
    if (!AddCommand(transfer, kBeginUpdateShape, false, &area, 1) ||
        !AddAreaReads(transfer, kAreaRecords, address, length, 0) ||
        !AddCommand(transfer, kEndUpdateShape, false, &area, 1)) {
      return false;
    }
    recordLength_ = length;
  }
  return link_.EndPlan(transfer, Owner());
}
