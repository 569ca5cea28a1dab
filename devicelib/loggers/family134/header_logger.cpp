// The header parameters, capabilities and read plans that types 3 and 4 share.
#include "devicelib/loggers/family134/header_logger.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/stream/data_file.h"

using namespace family134;

// Both members are references, so the Traits object has to outlive the model.
CModelHeaderLogger::CModelHeaderLogger(CConnection* owner, const ProductTables& tables,
                                       const Traits& traits)
    : CModelFamily134(owner, tables), traits_(traits), params_(traits.params) {}

CModelHeaderLogger::~CModelHeaderLogger() = default;

std::optional<bool> CModelHeaderLogger::AnswerHeaderCapability(uint32_t code, void* out,
                                                               bool longIntervals) const {
  // The type's table is asked first and can thus override an answer of the shared table, and both
  // come before the computed answers below.
  if (const std::optional<bool> answer = AnswerCapability(Tables().capabilities, code, out)) {
    return answer;
  }
  if (const std::optional<bool> answer = AnswerCapability(kHeaderCapabilities, code, out)) {
    return answer;
  }
  switch (code) {
    case kCapPasswordProtectable:
      return AnswerOnePassword(out, uint16_t{3});
    case kCapClockReference:
      if (out == nullptr) return false;
      return PutCapability(out, clockReference_);
    case kCapLongInterval:
      // A layout without long intervals answers false, meaning refused, whereas nullopt means that
      // the code is unknown here and the caller may look further.
      if (!longIntervals) return false;
      return PutCapability(out, kIntervalMost);
    case kCapIntervalStep:
      if (!longIntervals) return false;
      return PutCapability(out, kIntervalStep);
    default: return std::nullopt;
  }
}

// ---- requests ----

bool CModelHeaderLogger::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId,
                                          uint32_t) {
  if (!CheckReadBlocks(request)) return false;
  if (parameterId == params_.statusBlock) return BuildVersionRequest(request);
  // A parameter the type does not declare, or lists as unreadable, is refused. A readable one
  // costs a read of the whole header, whichever parameter was asked for.
  if (DeclaredParam(parameterId) == nullptr ||
      std::find(traits_.unreadable.begin(), traits_.unreadable.end(), parameterId) !=
          traits_.unreadable.end()) {
    return false;
  }
  return BuildHeaderRead(request, kKeyHeader, HeaderLength());
}

bool CModelHeaderLogger::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  if (!AddInfoReads(transfer, request, params_.statusBlock, params_.header)) return false;
  CChannelSet* set = request->channelSet;
  const uint32_t area = AreaSize();
  // Without readings to fetch the plan is still complete, with the status block and header reads
  // already in it, so this is a success.
  if (request->readings == nullptr || request->channelMask == 0 || area == 0 || set == nullptr ||
      set->ReadingAreaStart() == 0xFFFFFFFFu) {
    return true;
  }
  const uint32_t start = HeaderLength();
  // The set counts its area in bits: a start of 800 gives 100 bytes, read from HeaderLength() to
  // HeaderLength() + 100. The sums are 64 bits wide so that they cannot wrap before the comparison
  // with the area's end.
  return AddReadingReads(transfer, *set, start, uint64_t{start} + set->ReadingAreaStart() / 8,
                         uint64_t{start} + area);
}

bool CModelHeaderLogger::AddReadingReads(CBlockTransfer& transfer, CChannelSet& set,
                                         uint32_t start, uint64_t end, uint64_t areaEnd) {
  // An end of 300 against an area end of 256 records 44 lost bytes and reads up to 256. The error
  // does not stop the plan, so the readings that remain are still fetched.
  if (end > areaEnd) {
    SetError(Owner(), VMAPI_ERR_READINGS_LOST, static_cast<uint32_t>(end - areaEnd), nullptr);
    end = areaEnd;
  }
  set.SetStatusWord(0, 0);
  return AddMemoryReads(transfer, kKeyReadings, start, static_cast<uint32_t>(end));
}

// A block that is neither a version reply nor a header is accepted without effect. Just a header
// that TakeHeaderArea rejects gives false.
bool CModelHeaderLogger::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (TakeVersionReply(reply, argument)) return true;
  return reply.Key() != kKeyHeader || TakeHeaderArea(reply);
}

void CModelHeaderLogger::GetTripPlaces(std::vector<TRIP_PLACE>& places) const {
  for (uint32_t id : {params_.status, params_.bytesStored, params_.latestReading,
                      params_.startTime, params_.trip, params_.interval}) {
    AddTripPlace(places, id);
  }
}

bool CModelHeaderLogger::GetTripNumberPlace(TRIP_PLACE& place) const {
  return PlaceOfParam(place, params_.trip);
}

bool CModelHeaderLogger::TakeVersionReply(CMemBlock& reply, uint32_t argument) {
  if (!IsVersionReply(reply)) return false;
  TakeClock(reply, argument != 0);
  // The clock now follows the logger's own count, so an offset from an earlier clock choice must
  // not stay for ClockSetting to subtract.
  clockOffset_ = 0;
  TakeVersions(reply.Data());
  return true;
}

uint32_t CModelHeaderLogger::IntervalSeconds(const CMemBlock& header) {
  uint32_t minutes = Number(header, params_.interval);
  // A stored 0 counts as one step, so the interval handed back is never zero.
  if (minutes == 0) minutes = 1;
  return minutes * kIntervalStep;
}

// ---- the saved image ----

bool CModelHeaderLogger::SaveImage(CDataFile& stream) {
  // LoadImage reads the parts in this same order, so a change here needs the same change there.
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         SaveClockImage(stream, areaSize_);
}

bool CModelHeaderLogger::LoadImage(CDataFile& stream) {
  uint32_t area = 0;
  // The area comes last because its word is read within the clock image, and a type's own
  // TakeImageArea may still refuse the file.
  return LoadImageHeader(stream) && Secondary().LoadImageHeader(stream) &&
         LoadClockImage(stream, area) && TakeImageArea(area, stream);
}

bool CModelHeaderLogger::TakeImageArea(uint32_t area, CDataFile&) {
  areaSize_ = area;
  return true;
}
