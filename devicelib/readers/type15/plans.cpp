// The read plans of the type-15 model: the station's information, its directory and the
// record of a selected stored logger. Every long read goes through the fast link's
// wrapper, no read asks for more than the station's block limit, and every plan ends by
// putting the station back to its default rate.
//
// The station collects its loggers while it is read: a record may move (a logger before
// it grows or shrinks, or goes), be written anew (its logger collected again) or go between
// two reads. A stored logger is therefore placed by the directory as the station holds it
// when the logger is opened (CheckEntryOf: the directory's header and the logger's entry),
// and the plan that reads its record reads the logger's entry before each read of it, and
// the header and the entry again after it, with the record's head when the record takes
// more than one read. A read of the record that goes unanswered goes back to the entry
// before it; once an entry no longer places the record, nothing more of it is read
// (CheckRecordPlace, PrepareRequest), and RecordHeld (stored.cpp) compares.
#include <algorithm>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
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

uint32_t RequestCount(const CBlockTransfer& plan) {
  return plan.Requests() != nullptr ? plan.Requests()->GetCount() : 0;
}

// The last request of the plan, when it fails, goes back to request `to` (instead of
// the set-rate request its wrapper put before it), as often as a wrapped request does.
void StepBackTo(CBlockTransfer& plan, uint32_t to) {
  const uint32_t last = RequestCount(plan) - 1;
  CMemBlock* request = plan.Requests()->ElementAt(last);
  request->SetTransferControl(static_cast<uint16_t>(
      (last - to) | (fastlink::kWrappedRetries << kTransferBackStepBudgetShift)));
}

}  // namespace

bool CModelType15::AddAreaReads(CBlockTransfer& plan, uint8_t area, uint32_t address,
                                uint32_t length, int32_t key, uint16_t flags,
                                uint32_t placedBy) const {
  // Never 0: the link knows a size for every transfer before the first one is planned.
  const uint32_t chunk = link_.ChunkBytes(Online());
  for (uint32_t at = 0; at < length;) {
    const uint32_t count = PieceEnd(area, address + at, chunk, address + length) - (address + at);
    const uint32_t entry = RequestCount(plan);
    if (placedBy != 0 && !AddEntryRead(plan, placedBy)) return false;
    // A record's bytes from its first byte on; the directory's where they lie in it.
    const uint32_t imageAt = area == kAreaRecords ? at : address + at;
    const bool added = link_.AddBuilt(plan, true, Owner(), [&](CRequestBlocks& blocks) {
      if (!BuildMemoryRead(blocks, area, address + at, static_cast<uint16_t>(count), key, imageAt)) {
        return false;
      }
      fastlink::AddFlags(blocks, flags);
      return true;
    });
    if (!added) return false;
    // Unanswered, the read may lie past what the station holds now: the entry says first.
    if (placedBy != 0) StepBackTo(plan, entry);
    at += count;
  }
  return true;
}

bool CModelType15::ForEachDirectoryPiece(
    uint32_t bytes, const std::function<bool(uint32_t, uint32_t)>& read) const {
  const uint32_t end = std::min(bytes, kDirectoryBytes);
  const uint32_t chunk = link_.ChunkBytes(Online());
  for (uint32_t at = 0; at < end;) {
    const uint32_t last = PieceEnd(kAreaDirectory, at, chunk, end);
    if (!read(at, last - at)) return false;
    at = last;
  }
  return true;
}

bool CModelType15::AddAreaUpdate(CBlockTransfer& plan, const fastlink::CommandShape& shape,
                                 uint8_t area, uint16_t flags) const {
  // An update opens or closes the area on the station itself; an image that holds its
  // reply from before opens nothing (and the reads that need it open may go to the
  // station).
  return AddCommand(plan, shape, false, &area, 1, flags | kMemBlockReadFromDevice);
}

// From the station even where the images could answer: the check is what it holds now.
bool CModelType15::AddEntryRead(CBlockTransfer& plan, uint32_t group) const {
  return AddAreaReads(plan, kAreaDirectory, EntryAt(std::clamp<uint32_t>(group, 1, kMostEntries)),
                      kEntryBytes, kKeyDirectory, kMemBlockReadFromDevice);
}

bool CModelType15::AddDirectoryCheck(CBlockTransfer& plan, uint32_t group) const {
  return AddAreaReads(plan, kAreaDirectory, 0, kDirectoryHeader, kKeyDirectory,
                      kMemBlockReadFromDevice) &&
         AddEntryRead(plan, group);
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
    } else if (checkGroup != 0 && Online() &&
               (!AddAreaUpdate(transfer, kBeginUpdateShape, kAreaDirectory, kMemBlockReadFromDevice) ||
                !AddDirectoryCheck(transfer, checkGroup) ||
                !AddAreaUpdate(transfer, kEndUpdateShape, kAreaDirectory, kMemBlockReadFromDevice))) {
      return false;
    }
  }
  if (request->dataGroup != 0) {
    // The record of the selected stored logger, as the directory places it. Its area is
    // opened for the read and closed after it, whichever logger is read next; on a line,
    // the directory's area is open with it for the entry's reads.
    uint32_t address = 0;
    uint32_t length = 0;
    if (!RecordOf(request->dataGroup, address, length)) return false;
    const bool online = Online();
    const uint32_t placedBy = online ? request->dataGroup : 0;
    // One read is one state of the record; the head of one that takes more is read again.
    const uint32_t head =
        online && length > link_.ChunkBytes(true) ? std::min(length, kRecordHeadBytes) : 0;
    if (!AddAreaUpdate(transfer, kBeginUpdateShape, kAreaRecords) ||
        (online && !AddAreaUpdate(transfer, kBeginUpdateShape, kAreaDirectory,
                                  kMemBlockReadFromDevice)) ||
        !AddAreaReads(transfer, kAreaRecords, address, length, kKeyRecord, 0, placedBy) ||
        (head != 0 && !AddAreaReads(transfer, kAreaRecords, address, head, kKeyRecordHead,
                                    kMemBlockNotInImage, placedBy)) ||
        !AddAreaUpdate(transfer, kEndUpdateShape, kAreaRecords) ||
        (online && (!AddDirectoryCheck(transfer, request->dataGroup) ||
                    !AddAreaUpdate(transfer, kEndUpdateShape, kAreaDirectory,
                                   kMemBlockReadFromDevice)))) {
      return false;
    }
    recordGroup_ = request->dataGroup;
    recordAddress_ = address;
    recordLength_ = length;
    headChecked_ = head;
    directoryChecked_ = online;
  }
  return link_.EndPlan(transfer, Owner());
}
