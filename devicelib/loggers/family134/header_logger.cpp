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

namespace {

uint8_t ShiftOf(uint8_t mask) { return static_cast<uint8_t>(LowestSetBit(mask)); }

}  // namespace

CModelHeaderLogger::CModelHeaderLogger(CConnection* owner, uint32_t productType,
                                       const Traits& traits)
    : CModelFamily134(owner, productType), traits_(traits), params_(traits.params) {}

CModelHeaderLogger::~CModelHeaderLogger() = default;

std::optional<bool> CModelHeaderLogger::AnswerHeaderCapability(uint32_t code, void* out,
                                                               bool longIntervals) const {
  if (const std::optional<bool> answer = AnswerCapability(traits_.capabilities, code, out)) {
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
  HeaderForm form{};
  if (!FormOf(parameterId, form) ||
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
  if (request->readings == nullptr || request->channelMask == 0 || area == 0 || set == nullptr ||
      set->ReadingAreaStart() == 0xFFFFFFFFu) {
    return true;
  }
  const uint32_t start = HeaderLength();
  return AddReadingReads(transfer, *set, start, uint64_t{start} + set->ReadingAreaStart() / 8,
                         uint64_t{start} + area);
}

bool CModelHeaderLogger::AddReadingReads(CBlockTransfer& transfer, CChannelSet& set,
                                         uint32_t start, uint64_t end, uint64_t areaEnd) {
  if (end > areaEnd) {
    SetError(Owner(), VMAPI_ERR_READINGS_LOST, static_cast<uint32_t>(end - areaEnd), nullptr);
    end = areaEnd;
  }
  set.SetStatusWord(0, 0);
  return AddMemoryReads(transfer, kKeyReadings, start, static_cast<uint32_t>(end));
}

bool CModelHeaderLogger::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (TakeVersionReply(reply, argument)) return true;
  return reply.Key() != kKeyHeader || TakeHeaderArea(reply);
}

bool CModelHeaderLogger::TakeVersionReply(CMemBlock& reply, uint32_t argument) {
  if (!IsVersionReply(reply)) return false;
  TakeClock(reply, argument != 0);
  clockOffset_ = 0;
  TakeVersions(reply.Data());
  return true;
}

// ---- parameters ----

bool CModelHeaderLogger::FormOf(uint32_t parameterId, HeaderForm& form) const {
  if (parameterId >= traits_.forms.size()) return false;
  form = traits_.forms[parameterId];
  return true;
}

std::string CModelHeaderLogger::DamagedPasswordText() const { return FactoryPassword(); }

bool CModelHeaderLogger::GetParameterLocation(CParamLocation& out, uint32_t parameterId,
                                              uint32_t argument) {
  Place at;
  if (!Locate(parameterId, argument, at)) return false;
  const uint8_t mask = at.length == 1 ? at.mask : 0xFF;
  return out.Set(kKeyHeader, at.address, static_cast<int32_t>(at.length), mask, 0xFF, false);
}

const uint8_t* CModelHeaderLogger::Bytes(const CMemBlock& block, const Place& at) const {
  if (block.Key() != kKeyHeader || at.address < block.Address() || at.length == 0) return nullptr;
  const uint64_t offset = at.address - block.Address();
  const uint64_t end = offset + at.length;
  if (block.Length() >= 0 && end > static_cast<uint32_t>(block.Length())) return nullptr;
  if (end > block.PayloadLength()) return nullptr;
  return block.GetDataAt(static_cast<uint32_t>(offset));
}

bool CModelHeaderLogger::GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                                      uint32_t argument) {
  HeaderForm form{};
  Place at;
  if (!FormOf(parameterId, form) || form == HeaderForm::kRefused ||
      !Locate(parameterId, argument, at)) {
    return false;
  }
  const uint8_t* p = Bytes(block, at);
  if (p == nullptr) return false;
  if (out == nullptr) return true;
  const uint8_t field = static_cast<uint8_t>((p[0] & at.mask) >> ShiftOf(at.mask));
  switch (form) {
    case HeaderForm::kBit: StoreNative<uint32_t>(out, field != 0 ? 1 : 0); return true;
    case HeaderForm::kField:
    case HeaderForm::kCount1:
    case HeaderForm::kCount2: StoreNative<uint16_t>(out, field); return true;
    case HeaderForm::kByte: StoreNative<uint16_t>(out, p[0]); return true;
    case HeaderForm::kU16AsU32: StoreNative<uint32_t>(out, GetBE(p, 2)); return true;
    case HeaderForm::kU16: StoreNative<uint16_t>(out, static_cast<uint16_t>(GetBE(p, 2))); return true;
    case HeaderForm::kTime: StoreNative(out, TimeValue{0, 0, GetBE(p, 3)}); return true;
    case HeaderForm::kZone: {
      const int16_t z = static_cast<int16_t>((p[0] & 0x1F) - ((p[0] & 0x20) != 0 ? 32 : 0));
      StoreNative<int16_t>(out, z);
      return true;
    }
    case HeaderForm::kPassword:
      if (!DecodePassword(p, static_cast<char*>(out), DamagedPasswordText())) {
        SetError(Owner(), VMAPI_ERR_PASSWORD_CORRUPT, 0, nullptr);
      }
      return true;
    default: return GetOwnForm(out, block, p, at, form);
  }
}

uint32_t CModelHeaderLogger::Number(const CMemBlock& block, uint32_t parameterId,
                                    uint32_t selector, bool* found) {
  uint64_t v = 0;
  HeaderForm form{};
  const bool ok = FormOf(parameterId, form) && IsNumberForm(form) &&
                  GetParameter(&v, block, parameterId, selector);
  if (found != nullptr) *found = ok;
  return ok ? static_cast<uint32_t>(v) : 0;
}

bool CModelHeaderLogger::SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                                      uint32_t argument) {
  HeaderForm form{};
  if (!FormOf(parameterId, form)) return false;
  if (IsNumberForm(form)) return SetParameterData(block, &value, parameterId, argument);
  if (form == HeaderForm::kZone) {
    const int16_t z = static_cast<int16_t>(value);
    return SetParameterData(block, &z, parameterId, argument);
  }
  SetError(Owner(), VMAPI_ERR_PARAMETER, parameterId, nullptr);
  return false;
}

void CModelHeaderLogger::PutMasked(uint8_t* p, uint8_t mask, uint32_t value) {
  p[0] = static_cast<uint8_t>((p[0] & ~mask) | ((value << ShiftOf(mask)) & mask));
}

bool CModelHeaderLogger::SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                                          uint32_t selector) {
  HeaderForm form{};
  Place at;
  if (!FormOf(parameterId, form) || form == HeaderForm::kRefused ||
      !Locate(parameterId, selector, at) || Bytes(block, at) == nullptr) {
    return false;
  }
  if (in == nullptr) return true;
  uint8_t* p = block.GetDataAt(at.address - block.Address());
  const uint32_t u32 = IsNumberForm(form) ? LoadNative<uint32_t>(in) : 0;
  switch (form) {
    case HeaderForm::kBit: PutMasked(p, at.mask, u32 != 0 ? 1 : 0); return true;
    case HeaderForm::kField: PutMasked(p, at.mask, u32 & 0xFF); return true;
    case HeaderForm::kByte: p[0] = static_cast<uint8_t>(u32); return true;
    case HeaderForm::kU16AsU32:
    case HeaderForm::kU16: PutBE(p, 2, u32 & 0xFFFF); return true;
    case HeaderForm::kTime:
      PutBE(p, 3, LoadNative<TimeValue>(in).minutes & kClockMinuteLimit);
      return true;
    case HeaderForm::kPassword: return StorePassword(p, static_cast<const char*>(in));
    default: return SetOwnForm(block, p, at, in, form);
  }
}

uint32_t CModelHeaderLogger::IntervalSeconds(const CMemBlock& header) {
  uint32_t minutes = Number(header, params_.interval);
  if (minutes == 0) minutes = 1;
  return minutes * kIntervalStep;
}

// ---- the saved image ----

bool CModelHeaderLogger::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         SaveClockImage(stream, areaSize_);
}

bool CModelHeaderLogger::LoadImage(CDataFile& stream) {
  uint32_t area = 0;
  return LoadImageHeader(stream) && Secondary().LoadImageHeader(stream) &&
         LoadClockImage(stream, area) && TakeImageArea(area, stream);
}

bool CModelHeaderLogger::TakeImageArea(uint32_t area, CDataFile&) {
  areaSize_ = area;
  return true;
}
