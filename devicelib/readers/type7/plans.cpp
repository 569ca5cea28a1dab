// The request plans of the type-7 model: identify, status, information and lists. Every
// long read goes through the fast link's wrapper, and every plan ends by putting the
// instrument back to its default rate.
#include <algorithm>
#include <string>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/readers/type7/model.h"

using namespace type7;

namespace {

// The area-1 header the status plan reads.
constexpr uint16_t kStatusHeaderBytes = 13;

// Sets flags on the three blocks of every request added since `first`.
void MarkFrom(CBlockTransfer& plan, uint32_t first, uint16_t flags) {
  // Zero is the usual case for a plan built without either mark, so the walk over the lists is
  // skipped.
  if (flags == 0) return;
  for (int list = kTransferReplies; list <= kTransferExpected; ++list) {
    CMemBlockList* blocks = plan.List(list);
    if (blocks == nullptr) continue;
    // The index was counted on the request list but is used on the reply and expected lists too,
    // so the three must hold their entries in step, one per request.
    for (uint32_t i = first; i < blocks->GetCount(); ++i) {
      // The flags are added to what the block already carries, so marking the same request twice
      // changes nothing.
      if (CMemBlock* block = blocks->ElementAt(i)) block->SetFlags(block->Flags() | flags);
    }
  }
}

// Taken before a plan is extended, this is the index of the first request about to be added, which
// MarkFrom needs. A plan without a request list counts as empty.
uint32_t RequestCount(const CBlockTransfer& plan) {
  return plan.Requests() != nullptr ? plan.Requests()->GetCount() : 0;
}

}  // namespace

// A length of 600 with a chunk of 256 gives reads of 256, 256 and 88 bytes at 0, 256 and 512. A
// length of 0 adds nothing and succeeds. On failure the reads already added stay in the plan.
bool CModelType7::AddAreaReads(CBlockTransfer& plan, uint8_t area, uint32_t length) const {
  const uint32_t chunk = link_.ChunkBytes(Online());
  for (uint32_t at = 0; at < length; at += std::min(chunk, length - at)) {
    const uint16_t count = static_cast<uint16_t>(std::min(chunk, length - at));
    CRequestBlocks blocks(true, true, true);
    if (!blocks.IsComplete()) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
    if (!BuildMemoryRead(blocks, area, at, count) || !AddWrapped(plan, blocks)) return false;
  }
  return true;
}

// The address is where the first byte lands in the area, while the loop counts from the start of
// the bytes. With address 100, 300 bytes and a chunk of 256, the writes are 256 bytes at 100 and
// 44 at 356.
bool CModelType7::AddAreaWrites(CBlockTransfer& plan, uint8_t area, const std::vector<uint8_t>& bytes,
                                uint32_t address) const {
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  const uint32_t chunk = link_.ChunkBytes(Online());
  for (uint32_t at = 0; at < length; at += std::min(chunk, length - at)) {
    const uint16_t count = static_cast<uint16_t>(std::min(chunk, length - at));
    CRequestBlocks blocks(true, true, true);
    if (!blocks.IsComplete()) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
    if (!BuildMemoryWrite(blocks, area, address + at, count, bytes.data() + at) ||
        !AddWrapped(plan, blocks)) {
      return false;
    }
  }
  return true;
}

bool CModelType7::AddStoredReadingsRead(CBlockTransfer& plan) const {
  // Multiplied in 64 bits because the count is a full 32-bit number: 500,000,000 readings of 10
  // bytes would wrap in 32. The cap by the level brings the result back into range, so 120
  // readings of 10 bytes under a level of 1000 read 1000 bytes.
  const uint64_t bytes = uint64_t{ReadingBytes()} * storedCount_;
  return AddAreaReads(plan, kAreaReadings,
                      static_cast<uint32_t>(std::min<uint64_t>(bytes, Level(kAreaReadings))));
}

// The status plan closes itself with EndPlan, but the identification plan is left open so that
// callers can append their reads and end it themselves.
bool CModelType7::BuildReadRequestList(CBlockTransfer& transfer, uint32_t parameterId, uint32_t,
                                       bool notFromImage, bool flagB) {
  // Requests already in the plan keep their flags; marking starts behind them.
  const uint32_t first = RequestCount(transfer);
  const uint16_t flags = static_cast<uint16_t>((notFromImage ? kMemBlockReadFromDevice : 0) |
                                               (flagB ? kMemBlockReadListFlagB : 0));
  bool ok = false;
  if (parameterId == kParamListFlags || parameterId == kParamLayout) {
    CRequestBlocks header(true, true, true);
    // The chain sets the order of the requests, and the first step that fails stops it. The 13
    // bytes read from address 0 take in the whole 11-byte area header.
    ok = AddCommand(transfer, kReadCommSettingsShape, false) &&
         AddCommand(transfer, kReadLevelsShape, true) && header.IsComplete() &&
         BuildMemoryRead(header, kAreaChecklist, 0, kStatusHeaderBytes) &&
         AddRequest(transfer, header) && EndPlan(transfer);
  } else if (parameterId == kParamNone) {
    // A new identification starts at the default rate.
    CRequestBlocks back(true, true, true);
    // The rate change has to go ahead of the identify, which is then sent at the default rate.
    ok = back.IsComplete() && link_.BuildSetBaudRate(back, fastlink::kDefaultRate, 0, Owner()) &&
         AddRequest(transfer, back) && AddCommand(transfer, kIdentifyShape, false);
  } else {
    // Nothing has been added to the plan at this point, and no error is recorded.
    return false;
  }
  if (!ok) return false;
  MarkFrom(transfer, first, flags);
  return true;
}

// The record pointers that are set in the request choose the optional reads. With just the general
// record, the settings, clock and levels follow the identification and comm settings.
bool CModelType7::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  if (!BuildReadRequestList(transfer, kParamNone, 0, false, false) ||
      !AddCommand(transfer, kReadCommSettingsShape, false)) {
    return false;
  }
  if ((request->about != nullptr || request->general != nullptr) &&
      !AddCommand(transfer, kReadSettingsShape, true)) {
    return false;
  }
  if ((request->display != nullptr || request->extended != nullptr) &&
      !AddCommand(transfer, kReadTextLimitsShape, true)) {
    return false;
  }
  if (request->general != nullptr && !AddCommand(transfer, kReadClockShape, true)) return false;
  // Either record needs the same bytes, so one flag keeps them from being read twice when both are
  // asked for.
  const bool readings = request->readingsInfo != nullptr || request->readings != nullptr;
  // The general record reports the readings area's level as its memory, as the logging
  // record does: both need the levels, whichever of them is asked for.
  if ((request->general != nullptr || request->logging != nullptr || readings) &&
      !AddCommand(transfer, kReadLevelsShape, true)) {
    return false;
  }
  // The trip's times are those of the first stored reading.
  if (readings && !AddStoredReadingsRead(transfer)) return false;
  return EndPlan(transfer);
}

// The area lengths are those the model holds while the plan is built; the level read queued here
// has not been answered yet.
bool CModelType7::BuildExtendedInfoRequest(CBlockTransfer& transfer, EXTENDED_REQUEST* request) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  // Refused before anything is planned, so the transfer is left as it came.
  if (request->item == kItemSizeOnly) return RefuseUnknownList(Owner());
  return BuildReadRequestList(transfer, kParamNone, 0, false, false) &&
         AddCommand(transfer, kReadCommSettingsShape, false) &&
         AddCommand(transfer, kReadLevelsShape, true) && AddListReads(transfer, request->kind) &&
         EndPlan(transfer);
}

bool CModelType7::BuildUpdateCheck(CBlockTransfer& transfer, bool area1, bool area3) {
  const uint32_t first = RequestCount(transfer);
  if (!BuildReadRequestList(transfer, kParamNone, 0, true, false) ||
      !AddCommand(transfer, kReadCommSettingsShape, false) ||
      !AddCommand(transfer, kReadLevelsShape, true) ||
      (area1 && !AddAreaReads(transfer, kAreaChecklist, Level(kAreaChecklist))) ||
      (area3 && !AddAreaReads(transfer, kAreaPasswords, Level(kAreaPasswords))) || !EndPlan(transfer)) {
    return false;
  }
  // The identification requests were marked when they were built; this pass also covers the reads
  // added after them and whatever EndPlan appended.
  MarkFrom(transfer, first, kMemBlockReadFromDevice);
  return true;
}

// The users kind is the one that brings in area 3 besides the settings and area 1. No level read
// is planned, so the levels must already be held.
bool CModelType7::BuildListsRead(CBlockTransfer& transfer) {
  return AddListReads(transfer, kKindUsers) && EndPlan(transfer);
}

// Leaves the plan open, so the caller has to end it. A kind that is neither readings nor users
// gets the settings and area 1 and still succeeds.
bool CModelType7::AddListReads(CBlockTransfer& transfer, uint32_t kind) const {
  if (!AddCommand(transfer, kReadSettingsShape, true) ||
      !AddAreaReads(transfer, kAreaChecklist, Level(kAreaChecklist))) {
    return false;
  }
  if (kind == kKindReadings) return AddStoredReadingsRead(transfer);
  if (kind == kKindUsers) return AddAreaReads(transfer, kAreaPasswords, Level(kAreaPasswords));
  return true;
}
