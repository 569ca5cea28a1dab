// Identity, capabilities, requests, replies and the station's information records of the
// type-15 model.
#include "devicelib/readers/type15/model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/stream/data_file.h"
#include "platform/clock.h"

using namespace type15;
using fastlink::CodeOf;
using fastlink::ReplyCode;

namespace {

uint8_t FromBcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

// The information record's battery-good flag.
constexpr uint16_t kGeneralBatteryGood = 0x0001;
// The longest description the station keeps.
constexpr uint16_t kDescriptionMax = 42;

const CMemBlock* ReplyOf(const CMemBlockList& blocks, uint8_t code) {
  const CMemBlock* found = nullptr;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block != nullptr && block->Key() == kMemKeyTagged && CodeOf(*block) == code) found = block;
  }
  return found;
}

}  // namespace

CModelType15::CModelType15(CConnection* owner)
    : CProductModel(owner, 0, 0, 0, 0, 0), link_(kLink) {}

CModelType15::~CModelType15() = default;

bool CModelType15::GetCapability(uint32_t code, void* out) const {
  if (const std::optional<bool> answer = AnswerCapability(kCapabilities, code, out)) return *answer;
  if (code == kCapPasswordProtectable) {
    // The one password (index 0) covers the station's levels; no other index exists.
    uint16_t index = 0;
    if (out != nullptr) std::memcpy(&index, out, sizeof index);
    if (index != 0) return false;
    return PutCapability(out, kPasswordLevels);
  }
  return GetCommonCapability(code, out);
}

bool CModelType15::CheckFirmwareVersion(uint32_t) {
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CModelType15::CheckPortSpeed(CRequestBlocks& request, uint32_t fastest) {
  return link_.LimitBaudRate(request, fastest);
}

// ---- requests ----

bool CModelType15::BuildReadRequest(CRequestBlocks& request, uint32_t flag, uint32_t) {
  if (request.Reply() == nullptr || request.Request() == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (flag != 0) return false;
  return fastlink::BuildCommand(request, kLink, kIdentifyShape, nullptr, 0, Owner());
}

bool CModelType15::AddCommand(CBlockTransfer& plan, const fastlink::CommandShape& shape,
                              bool wrapped) const {
  CRequestBlocks blocks(true, true, true);
  if (!blocks.IsComplete()) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  if (!fastlink::BuildCommand(blocks, kLink, shape, nullptr, 0, Owner())) return false;
  if (wrapped) return link_.FastWrap(plan, blocks, Owner());
  if (!plan.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

bool CModelType15::BuildReadRequestList(CBlockTransfer& transfer, uint32_t flag, uint32_t,
                                        bool notFromImage, bool flagB) {
  if (flag != 0) return false;
  const uint32_t first = transfer.Requests() != nullptr ? transfer.Requests()->GetCount() : 0;
  CRequestBlocks back(true, true, true);
  if (!back.IsComplete() || !link_.BuildSetBaudRate(back, fastlink::kDefaultRate, 0, Owner()) ||
      !transfer.AddRequest(back) || !AddCommand(transfer, kIdentifyShape, false)) {
    return false;
  }
  const uint16_t flags = static_cast<uint16_t>((notFromImage ? kMemBlockReadFromDevice : 0) |
                                               (flagB ? 0x1000 : 0));
  for (int list = kTransferReplies; flags != 0 && list <= kTransferExpected; ++list) {
    CMemBlockList* blocks = transfer.List(list);
    for (uint32_t i = first; blocks != nullptr && i < blocks->GetCount(); ++i) {
      if (CMemBlock* block = blocks->ElementAt(i)) block->SetFlags(block->Flags() | flags);
    }
  }
  return true;
}

bool CModelType15::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  if (!BuildReadRequestList(transfer, 0, 0, false, false) ||
      !AddCommand(transfer, kReadCommSettingsShape, false)) {
    return false;
  }
  const bool settings = request->about != nullptr || request->general != nullptr ||
                        request->display != nullptr || request->extended != nullptr;
  if (settings && !AddCommand(transfer, kReadSettingsShape, true)) return false;
  if (request->general != nullptr && !AddCommand(transfer, kReadClockShape, true)) return false;
  return link_.EndPlan(transfer, Owner());
}

bool CModelType15::EncodeInfo(CBlockTransfer&, INFO_REQUEST*, CDevice&) {
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return false;
}

bool CModelType15::PrepareRequest(CMemBlock& request) {
  link_.StampRequest(request);
  return true;
}

bool CModelType15::PrepareReply(CMemBlock& reply) {
  link_.StampReply(reply);
  return true;
}

// ---- replies ----

bool CModelType15::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (argument != 0) link_.TakeReply(reply);
  if (reply.Key() != kMemKeyTagged) return true;
  const uint8_t code = CodeOf(reply);
  if (code == ReplyCode(kIdentify) && reply.PayloadLength() >= kIdWord + 4) {
    identity_ = GetU32(reply.GetDataAt(kIdWord));
  } else if (code == ReplyCode(kReadClock)) {
    if (argument != 0 || clockRead_.wYear == 0) clockRead_ = plat::GetClock().UtcNow();
  } else if (code == ReplyCode(kReadCommSettings)) {
    link_.TakeCommSettings(reply.GetDataAt(0), reply.PayloadLength());
  }
  return true;
}

bool CModelType15::ParseVersionReply(CMemBlock& reply) {
  if (CodeOf(reply) != ReplyCode(kIdentify) || reply.DataLength() <= kIdentifyBytes ||
      reply.PayloadLength() < kIdentifyBytes) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t* p = reply.GetDataAt(0);
  SetVersion(FromBcd(p[kIdMajor]), FromBcd(p[kIdMinor]));
  SetSubCode(0);
  identity_ = GetU32(p + kIdWord);
  band_ = BandOf(p[kIdBand]);
  return CheckFirmwareVersion(0);
}

bool CModelType15::ParseStatusReply(CMemBlock&) { return true; }

bool CModelType15::GetParameterLocation(CParamLocation&, uint32_t, uint32_t) { return true; }

bool CModelType15::GetParameter(void*, const CMemBlock&, uint32_t, uint32_t) { return false; }

bool CModelType15::SetParameter(CMemBlock&, uint32_t, uint32_t, uint32_t) { return false; }

bool CModelType15::BuildModelName(char* buffer, uint32_t size, const CChannelSet*) {
  if (buffer == nullptr || size == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (band_ != 0) {
    std::snprintf(buffer, size, "%s-%hu", kModelCode, static_cast<uint16_t>(band_ / 100));
  } else {
    std::snprintf(buffer, size, "%s", kModelCode);
  }
  return true;
}

// ---- the station's information ----

bool CModelType15::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  ClearRecord(request->about);
  ClearRecord(request->general);
  GENERAL_INFO* general = request->general;
  PutField(request->about, &ABOUT_INFO::productType, kProductType);
  PutField(general, &GENERAL_INFO::productType, kProductType);
  PutField(general, &GENERAL_INFO::maxDescriptionLength, kDescriptionMax);
  PutField(general, &GENERAL_INFO::maxTextLength2, kDescriptionMax);

  if (const CMemBlock* identity = ReplyOf(blocks, ReplyCode(kIdentify));
      identity != nullptr && identity->PayloadLength() >= kIdentifyBytes) {
    const uint8_t* p = identity->GetDataAt(0);
    identity_ = GetU32(p + kIdWord);
    char serial[16];
    std::snprintf(serial, sizeof serial, "%.2X%.2X-%.2X%.2X", p[kIdSerial + 3], p[kIdSerial + 2],
                  p[kIdSerial + 1], p[kIdSerial]);
    if (request->about != nullptr) PutTextField(request->about, &ABOUT_INFO::serial, serial);
    if (general != nullptr) {
      PutTextField(general, &GENERAL_INFO::serial, serial);
      uint16_t flags = GetField(general, &GENERAL_INFO::flags);
      flags = static_cast<uint16_t>((p[kIdStatus] & kStatusBatteryLow) == 0
                                        ? flags | kGeneralBatteryGood
                                        : flags & ~kGeneralBatteryGood);
      PutField(general, &GENERAL_INFO::flags, flags);
    }
  }
  if (const CMemBlock* settings = ReplyOf(blocks, ReplyCode(kReadSettings));
      settings != nullptr && settings->PayloadLength() >= kSettingsText) {
    const uint8_t* p = settings->GetDataAt(0);
    const uint32_t length =
        std::min<uint32_t>(p[kSettingsTextLength], settings->PayloadLength() - kSettingsText);
    const std::string description(reinterpret_cast<const char*>(p + kSettingsText), length);
    if (request->about != nullptr) {
      PutTextField(request->about, &ABOUT_INFO::description, description.c_str());
    }
    if (general != nullptr) {
      PutTextClipped(general, general->size, MemberOffset(&GENERAL_INFO::description),
                     sizeof general->description, description.c_str());
    }
  }
  if (general != nullptr) {
    char name[64] = "";
    BuildModelName(name, sizeof name, request->channelSet);
    PutTextClipped(general, general->size, MemberOffset(&GENERAL_INFO::modelCode),
                   sizeof general->modelCode, name);
  }
  return true;
}

// ---- the saved image ----

bool CModelType15::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         WriteSystemTime(clockRead_, stream) && stream.WriteByte(static_cast<uint8_t>(band_)) &&
         stream.WriteByte(static_cast<uint8_t>(band_ >> 8)) && stream.WriteDWord(link_.Mask()) &&
         stream.WriteDWord(link_.NegotiatedRate()) && stream.WriteDWord(identity_);
}

bool CModelType15::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  plat::SYSTEMTIME clockRead{};
  uint8_t band[2] = {};
  uint32_t mask = 0;
  uint32_t rate = 0;
  uint32_t identity = 0;
  if (!ReadSystemTime(clockRead, stream) || !stream.Read(band, sizeof band) ||
      !stream.ReadDWord(mask) || !stream.ReadDWord(rate) || !stream.ReadDWord(identity)) {
    return false;
  }
  clockRead_ = clockRead;
  band_ = GetU16(band);
  link_.RestoreNegotiation(mask, rate);
  identity_ = identity;
  return true;
}
