// Identity, versions, capabilities, the parameter table and the request packets of the
// type-4 model.
#include "devicelib/loggers/type4/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/type4/codes.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"

using namespace type4;
using namespace family134;

namespace {

// The factory password a damaged password reads as: none.
const std::string kFactoryPassword;

uint8_t ShiftOf(uint8_t mask) { return static_cast<uint8_t>(LowestSetBit(mask)); }

const ParamRow* Row(uint32_t id) { return id < kParamCount ? &kParams[id] : nullptr; }

bool IsNumberForm(ParamForm form) {
  return form == ParamForm::kBit || form == ParamForm::kField || form == ParamForm::kByte ||
         form == ParamForm::kU16AsU32 || form == ParamForm::kU16;
}

// The text of a field of n bytes: read from its last byte down when reversed.
std::string ReadText(const uint8_t* p, uint32_t n, bool reversed) {
  std::string text;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t c = reversed ? p[n - 1 - i] : p[i];
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  return text;
}

// Writes at most n characters of text into a field of n bytes. Reversed, character i goes to
// byte n - 1 - i, so that the reader, which starts at the last byte, reads it back, and the
// bytes in front of a shorter text are zero; in order, a shorter text is followed by zeros.
void WriteText(uint8_t* p, uint32_t n, const char* given, bool reversed) {
  const size_t length = strnlen(given, n);
  std::memset(p, 0, n);
  for (size_t i = 0; i < length; ++i) p[reversed ? n - 1 - i : i] = static_cast<uint8_t>(given[i]);
}

}  // namespace

CModelType4::CModelType4(CConnection* owner) : CModelFamily134(owner, kProductType) {
  // The logger takes the time stamped into the clock command as it stands.
  clockLead_ = 0;
}

CModelType4::~CModelType4() = default;

uint32_t CModelType4::GetProductType() const {
  return variant_ != 0 ? kVariantProductType : kProductType;
}

int CModelType4::LayoutIndex() const {
  for (size_t i = 0; i < kLayoutCount; ++i) {
    if (kLayouts[i].major == MajorVersion() && kLayouts[i].minor == MinorVersion()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

uint32_t CModelType4::HeaderLength() const {
  if (MajorVersion() > 1) return kLayouts[4].headerBytes;
  if (MinorVersion() >= 3) return kLayouts[3].headerBytes;
  if (MinorVersion() == 2) return kLayouts[2].headerBytes;
  return kLayouts[0].headerBytes;
}

uint32_t CModelType4::AreaSize() const {
  if (MajorVersion() > 1) return areaSize_;
  if (MinorVersion() >= 3) return kLayouts[3].areaBytes;
  if (MinorVersion() == 2) return kLayouts[2].areaBytes;
  return kLayouts[0].areaBytes;
}

uint32_t CModelType4::GetMemorySize() const {
  if (MajorVersion() == 1) return kMajor1MemorySize;
  return (areaSize_ + kMemoryUnit - 1) / kMemoryUnit * kMemoryUnit;
}

uint32_t CModelType4::MemorySize() const {
  const uint32_t memory = GetMemorySize();
  return memory == 0 ? 0 : std::max(memory, ReadingAreaEnd());
}

bool CModelType4::SetReadingAreaSize(uint32_t size) {
  if (MajorVersion() == 1) {
    areaSize_ = AreaSize();
    return GetMemorySize() != 0;
  }
  if (MajorVersion() == 2 &&
      std::find(std::begin(kMajor2AreaSizes), std::end(kMajor2AreaSizes), size) !=
          std::end(kMajor2AreaSizes)) {
    areaSize_ = size;
    return true;
  }
  areaSize_ = 0;
  return false;
}

bool CModelType4::CheckFirmwareVersion(uint32_t) {
  // A version of none of the six layouts locates no setting at all.
  if (LayoutIndex() < 0) return RefuseFirmwareVersion();
  if (!hardwareRead_) {
    SetError(Owner(), 0, 0, nullptr);
    return true;
  }
  const uint16_t major = MajorVersion();
  const uint16_t hardware = HardwareVersion();
  const bool suits = (major == 1 && hardware == 0 && MinorVersion() == 0) ||
                     (major == 1 && hardware == 1 && MinorVersion() != 0) ||
                     (major == 2 && hardware == 0);
  if (!suits) return RefuseInitVersion(hardware);
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CModelType4::GetCapability(uint32_t code, void* out) const {
  if (const std::optional<bool> answer = AnswerCapability(kCapabilities, code, out)) {
    return *answer;
  }
  const uint16_t major = MajorVersion();
  const uint16_t minor = MinorVersion();
  const bool startDelay = major > 1 || minor > 1;
  switch (code) {
    case kCapStartModes:
      return PutCapability(out, static_cast<uint16_t>(kStartNow | (startDelay ? kStartDelayed : 0)));
    case kCapReadingAreaAddress:
    case kCap4HeaderLength:
      PutCapability(out, HeaderLength());
      return HeaderLength() != 0;
    case kCapAlarmCount2Max: {
      const bool second = (major == 1 && minor > 2) || (major == 2 && minor != 0);
      PutCapability(out, uint16_t{second ? kAlarmCountMax : uint16_t{0}});
      return second;
    }
    case kCapPasswordProtectable:
      if (out == nullptr) return true;
      if (LoadNative<uint16_t>(out) != 0) return false;
      return PutCapability(out, uint16_t{3});
    case kCapClockReference:
      if (out == nullptr) return false;
      return PutCapability(out, clockReference_);
    case kCap4StartDelay: return startDelay;
    case kCap4LongInterval:
      if (!startDelay) return false;
      return PutCapability(out, kIntervalMinutesMax * 60);
    case kCap4IntervalStep:
      if (!startDelay) return false;
      return PutCapability(out, kIntervalStepSeconds);
    case kCap4DescriptionReversed: return major > 1 || HardwareVersion() != 0;
    case kCap4UserTextReversed:
    case kCap4Major2: return major > 1;
    case kCap4AreaSize: return PutCapability(out, AreaSize());
    default: return GetCommonCapability(code, out);
  }
}

uint32_t CModelType4::GetStatusFlag(uint32_t kind, uint32_t selector) const {
  switch (static_cast<StatusQuestion>(kind)) {
    case StatusQuestion::kLogging: return (status_ & kStatusLogging) != 0 ? 1 : 0;
    case StatusQuestion::kOption: return (status_ & kStatusBit2) != 0 ? 1 : 0;
    case StatusQuestion::kStartSet: return (status_ & kStatusStartSet) != 0 ? 1 : 0;
    case StatusQuestion::kChannelFitted: return selector == 0 ? 1 : 0;
    case StatusQuestion::kNoStartTime: return (status_ & kStatusNoStartTime) != 0 ? 1 : 0;
    default: return 0;
  }
}

// ---- packets ----

bool CModelType4::AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const {
  switch (MajorVersion()) {
    case 1:
      high = PagedAddressHigh(address);
      low = static_cast<uint8_t>(address);
      return true;
    case 2:
      high = static_cast<uint8_t>(address >> 8);
      low = static_cast<uint8_t>(address);
      return true;
    default: return false;
  }
}

uint32_t CModelType4::WriteLength(uint32_t address) const {
  const WritePage* pages = MajorVersion() == 1   ? &kMajor1Writes
                           : MajorVersion() == 2 ? &kMajor2Writes
                                                 : nullptr;
  if (pages == nullptr) return 0;
  const uint32_t within = address % pages->page;
  return within >= pages->page - pages->most ? pages->page - within : pages->most;
}

bool CModelType4::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  if (reply == nullptr || send == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (parameterId == kParamStatusBlock) return BuildVersionRequest(request);
  if (parameterId >= kParamCount ||
      std::find(std::begin(kUnreadable), std::end(kUnreadable), parameterId) !=
          std::end(kUnreadable)) {
    return false;
  }
  return BuildHeaderRead(request, kKeyHeader, HeaderLength());
}

// ---- replies ----

bool CModelType4::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (IsVersionReply(reply)) {
    TakeClock(reply, argument != 0);
    clockOffset_ = 0;
    TakeVersions(reply.Data());
    return true;
  }
  if (reply.Key() != kKeyHeader) return true;
  bool found = false;
  const uint32_t size = Number(reply, kParamAreaSize, &found);
  bool ok = true;
  if (found) {
    ok = SetReadingAreaSize(size);
  } else if (MajorVersion() == 1) {
    ok = SetReadingAreaSize(0);
  } else if (MajorVersion() != 2) {
    areaSize_ = 0;
  }
  if (!ok) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, size, nullptr);
    return false;
  }
  return true;
}

// ---- parameters ----

bool CModelType4::Locate(uint32_t id, Loc& out) const {
  const ParamRow* row = Row(id);
  const int layout = LayoutIndex();
  if (row == nullptr || layout < 0) return false;
  const Place& place = row->at[layout];
  if (place.length == 0) return false;
  out.address = place.address;
  out.mask = place.mask;
  out.length = place.length;
  if (place.length == kSized) out.length = id == kParamHeader ? HeaderLength() : AreaSize();
  return out.length != 0;
}

bool CModelType4::HasParameter(uint32_t parameterId) const {
  Loc loc;
  return Locate(parameterId, loc);
}

bool CModelType4::GetParameterLocation(CParamLocation& out, uint32_t parameterId, uint32_t) {
  Loc loc;
  if (!Locate(parameterId, loc)) return false;
  const uint8_t mask = loc.length == 1 ? loc.mask : 0xFF;
  return out.Set(kKeyHeader, loc.address, static_cast<int32_t>(loc.length), mask, 0xFF, false);
}

const uint8_t* CModelType4::Bytes(const CMemBlock& block, const Loc& loc) const {
  if (block.Key() != kKeyHeader || loc.address < block.Address() || loc.length == 0) return nullptr;
  const uint64_t offset = loc.address - block.Address();
  const uint64_t end = offset + loc.length;
  if (block.Length() >= 0 && end > static_cast<uint32_t>(block.Length())) return nullptr;
  if (end > block.PayloadLength()) return nullptr;
  return block.GetDataAt(static_cast<uint32_t>(offset));
}

bool CModelType4::GetParameter(void* out, const CMemBlock& block, uint32_t parameterId, uint32_t) {
  const ParamRow* row = Row(parameterId);
  if (row == nullptr || row->form == ParamForm::kRefused) return false;
  Loc loc;
  if (!Locate(parameterId, loc)) return false;
  const uint8_t* p = Bytes(block, loc);
  if (p == nullptr) return false;
  if (out == nullptr) return true;
  const uint8_t field = static_cast<uint8_t>((p[0] & loc.mask) >> ShiftOf(loc.mask));
  switch (row->form) {
    case ParamForm::kBit: StoreNative<uint32_t>(out, field != 0 ? 1 : 0); return true;
    case ParamForm::kField: StoreNative<uint16_t>(out, field); return true;
    case ParamForm::kByte: StoreNative<uint16_t>(out, p[0]); return true;
    case ParamForm::kU16AsU32: StoreNative<uint32_t>(out, GetBE(p, 2)); return true;
    case ParamForm::kU16: StoreNative<uint16_t>(out, static_cast<uint16_t>(GetBE(p, 2))); return true;
    case ParamForm::kTime: StoreNative(out, TimeValue{0, 0, GetBE(p, 3)}); return true;
    // Tenths, divided so that each reads as exactly the decimal it stands for.
    case ParamForm::kLimit:
      StoreNative<double>(out, static_cast<int16_t>(GetBE(p, 2)) / 10.0);
      return true;
    case ParamForm::kThird: StoreNative<double>(out, (p[0] == 0 ? 1 : p[0]) / 10.0); return true;
    case ParamForm::kZone: {
      const int16_t z = static_cast<int16_t>((p[0] & 0x1F) - ((p[0] & 0x20) != 0 ? 32 : 0));
      StoreNative<int16_t>(out, z);
      return true;
    }
    case ParamForm::kDescription:
    case ParamForm::kUserText: {
      const bool reversed = TextReversed(row->form);
      // Erased memory at address 0 ends the text rather than showing as a character.
      uint8_t bytes[kDescriptionBytes] = {};
      std::memcpy(bytes, p, loc.length);
      if (loc.address == 0 && bytes[0] == 0xFF) bytes[0] = 0;
      const std::string text = ReadText(bytes, loc.length, reversed);
      std::memcpy(out, text.c_str(), text.size() + 1);
      return true;
    }
    case ParamForm::kPassword:
      if (!DecodePassword(p, static_cast<char*>(out), kFactoryPassword)) {
        SetError(Owner(), VMAPI_ERR_PASSWORD_CORRUPT, 0, nullptr);
      }
      return true;
    case ParamForm::kSerial: {
      const std::string text = FormatSerialNumber(p);
      std::memcpy(out, text.c_str(), text.size() + 1);
      return true;
    }
    case ParamForm::kRefused: return false;
  }
  return false;
}

bool CModelType4::TextReversed(ParamForm form) const {
  return GetCapability(form == ParamForm::kDescription ? kCap4DescriptionReversed : kCap4UserTextReversed,
                       nullptr);
}

uint32_t CModelType4::Number(const CMemBlock& block, uint32_t parameterId, bool* found) {
  uint64_t v = 0;
  const ParamRow* row = Row(parameterId);
  const bool ok = row != nullptr && IsNumberForm(row->form) && GetParameter(&v, block, parameterId, 0);
  if (found != nullptr) *found = ok;
  return ok ? static_cast<uint32_t>(v) : 0;
}

bool CModelType4::SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                               uint32_t argument) {
  const ParamRow* row = Row(parameterId);
  if (row == nullptr) return false;
  if (IsNumberForm(row->form)) return SetParameterData(block, &value, parameterId, argument);
  if (row->form == ParamForm::kZone) {
    const int16_t z = static_cast<int16_t>(value);
    return SetParameterData(block, &z, parameterId, argument);
  }
  SetError(Owner(), VMAPI_ERR_PARAMETER, parameterId, nullptr);
  return false;
}

bool CModelType4::SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                                   uint32_t) {
  const ParamRow* row = Row(parameterId);
  if (row == nullptr || row->form == ParamForm::kRefused) return false;
  Loc loc;
  if (!Locate(parameterId, loc) || Bytes(block, loc) == nullptr) return false;
  if (in == nullptr) return true;
  uint8_t* p = block.GetDataAt(loc.address - block.Address());
  const uint8_t shift = ShiftOf(loc.mask);
  const uint32_t u32 = IsNumberForm(row->form) ? LoadNative<uint32_t>(in) : 0;
  auto put = [&](uint32_t v) {
    p[0] = static_cast<uint8_t>((p[0] & ~loc.mask) | ((v << shift) & loc.mask));
  };
  switch (row->form) {
    case ParamForm::kBit: put(u32 != 0 ? 1 : 0); return true;
    case ParamForm::kField: put(u32 & 0xFF); return true;
    case ParamForm::kByte: p[0] = static_cast<uint8_t>(u32); return true;
    case ParamForm::kU16AsU32:
    case ParamForm::kU16: PutBE(p, 2, u32 & 0xFFFF); return true;
    case ParamForm::kTime:
      PutBE(p, 3, LoadNative<TimeValue>(in).minutes & kClockMinuteLimit);
      return true;
    case ParamForm::kLimit: {
      const double v = LoadNative<double>(in) * 10.0;
      const int32_t stored = v > 32767.0    ? 0x7FFF
                             : !(v >= -32768.0) ? -32768
                                                : static_cast<int32_t>(std::lround(v));
      PutBE(p, 2, static_cast<uint32_t>(stored) & 0xFFFF);
      return true;
    }
    case ParamForm::kThird: {
      const double v = std::round(LoadNative<double>(in) * 10.0);
      p[0] = !(v >= 0.0) || v >= 256.0 ? 0xFF : v == 0.0 ? 1 : static_cast<uint8_t>(v);
      return true;
    }
    case ParamForm::kZone: {
      const int16_t z = std::clamp<int16_t>(LoadNative<int16_t>(in), -32, 31);
      p[0] = static_cast<uint8_t>((p[0] & 0xC0) | (z < 0 ? 0x20 : 0) | (static_cast<uint16_t>(z) & 0x1F));
      return true;
    }
    case ParamForm::kDescription:
    case ParamForm::kUserText: {
      const bool reversed = TextReversed(row->form);
      WriteText(p, loc.length, static_cast<const char*>(in), reversed);
      if (loc.address == 0 && p[0] == 0xFF) p[0] = 0;
      return true;
    }
    case ParamForm::kPassword: return StorePassword(p, static_cast<const char*>(in));
    case ParamForm::kSerial:
      if (!ParseSerialNumber(static_cast<const char*>(in), p)) {
        SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
        return false;
      }
      return true;
    case ParamForm::kRefused: return false;
  }
  return false;
}

uint32_t CModelType4::IntervalSeconds(const CMemBlock& header) {
  uint32_t minutes = Number(header, kParamInterval);
  if (minutes == 0) minutes = 1;
  return minutes * kIntervalStepSeconds;
}

// ---- model code ----

bool CModelType4::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  if (channels == nullptr || channels->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  const CSensorChannel* channel = channels->GetChannel(0);
  const std::string code = channel != nullptr ? channel->GetSensorText() : std::string();
  std::snprintf(buffer, size, "%s%s-%lu", variant_ == 1 ? kModelPrefixVariant1 : kModelPrefix,
                code.c_str(), static_cast<unsigned long>(GetMemorySize() / kMemoryUnit));
  return true;
}
