// The read plans of the type-15 model: the station's information, its directory and the
// record of a selected stored logger. Every long read goes through the fast link's
// wrapper, no read asks for more than the station's block limit, and every plan ends by
// putting the station back to its default rate.
//
// The station collects its loggers while it is read: a record may move (a logger before
// it grows or shrinks) or be written anew (its logger collected again) between two reads.
// A stored logger is therefore placed by the directory as the station holds it when the
// logger is opened (CheckDirectoryUpTo), and the plan that reads its record reads the
// directory again after it, and the record's head too when the record takes more than
// one read; RecordHeld (stored.cpp) compares.
#include <algorithm>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/readers/type15/model.h"

using namespace type15;

namespace {

// Where a read of the area from `at` on ends: at most `chunk` bytes, and in the directory
// between two entries where that leaves a piece, so that no entry comes from two reads
// (the station may change the directory between them).
uint32_t PieceEnd(uint8_t area, uint32_t at, uint32_t chunk, uint32_t end) {
  const uint32_t last = std::min(end, at + chunk);
  if (area != kAreaDirectory || last == end || last <= kDirectoryHeader) return last;
  const uint32_t between = kDirectoryHeader + (last - kDirectoryHeader) / kEntryBytes * kEntryBytes;
  return between > at ? between : last;
}

}  // namespace

bool CModelType15::AddAreaReads(CBlockTransfer& plan, uint8_t area, uint32_t address,
                                uint32_t length, int32_t key, uint16_t flags) const {
  // Never 0: the link knows a size for every transfer before the first one is planned.
  const uint32_t chunk = link_.ChunkBytes(Online());
  for (uint32_t at = 0; at < length;) {
    const uint32_t count = PieceEnd(area, address + at, chunk, address + length) - (address + at);
    const bool added = link_.AddBuilt(plan, true, Owner(), [&](CRequestBlocks& blocks) {
      if (!BuildMemoryRead(blocks, area, address + at, static_cast<uint16_t>(count), key, at)) {
        return false;
      }
      fastlink::AddFlags(blocks, flags);
      return true;
    });
    if (!added) return false;
    at += count;
  }
  return true;
}

bool CModelType15::AddAreaUpdate(CBlockTransfer& plan, const fastlink::CommandShape& shape,
                                 uint8_t area, uint16_t flags) const {
  return AddCommand(plan, shape, false, &area, 1, flags);
}

bool CModelType15::AddDirectoryCheck(CBlockTransfer& plan, uint32_t group) const {
  // From the station even where the images could answer: the check is what it holds now.
  const uint32_t entries = std::clamp<uint32_t>(group, 1, kMostEntries);
  return AddAreaUpdate(plan, kBeginUpdateShape, kAreaDirectory, kMemBlockReadFromDevice) &&
         AddAreaReads(plan, kAreaDirectory, 0, kDirectoryHeader + entries * kEntryBytes,
                      kKeyDirectory, kMemBlockReadFromDevice) &&
         AddAreaUpdate(plan, kEndUpdateShape, kAreaDirectory, kMemBlockReadFromDevice);
}

bool CModelType15::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  recordGroup_ = recordAddress_ = recordLength_ = headChecked_ = 0;
  directoryChecked_ = recordChanged_ = false;
  const uint32_t checkGroup = checkGroup_;
  checkGroup_ = 0;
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
      if (!AddAreaUpdate(transfer, kBeginUpdateShape, kAreaDirectory) ||
          !AddAreaReads(transfer, kAreaDirectory, 0, kDirectoryBytes, kKeyDirectory) ||
          !AddAreaUpdate(transfer, kEndUpdateShape, kAreaDirectory)) {
        return false;
      }
    } else if (checkGroup != 0 && Online() && !AddDirectoryCheck(transfer, checkGroup)) {
      return false;
    }
  }
  if (request->dataGroup != 0) {
    // The record of the selected stored logger, as the directory places it. Its area is
    // opened for the read and closed after it, whichever logger is read next.
    uint32_t address = 0;
    uint32_t length = 0;
    if (!RecordOf(request->dataGroup, address, length)) return false;
    // One read is one state of the record; the head of one that takes more is read again.
    const uint32_t head =
        Online() && length > link_.ChunkBytes(true) ? std::min(length, kRecordHeadBytes) : 0;
    if (!AddAreaUpdate(transfer, kBeginUpdateShape, kAreaRecords) ||
        !AddAreaReads(transfer, kAreaRecords, address, length, kKeyRecord) ||
        (head != 0 && !AddAreaReads(transfer, kAreaRecords, address, head, kKeyRecordHead,
                                    kMemBlockNotInImage)) ||
        !AddAreaUpdate(transfer, kEndUpdateShape, kAreaRecords) ||
        (Online() && !AddDirectoryCheck(transfer, request->dataGroup))) {
      return false;
    }
    recordGroup_ = request->dataGroup;
    recordAddress_ = address;
    recordLength_ = length;
    headChecked_ = head;
    directoryChecked_ = Online();
  }
  return link_.EndPlan(transfer, Owner());
}
