// Identity, versions, capabilities, the parameter map and the request packets of the
// type-1 model.
#include "devicelib/loggers/type1/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"
#include "platform/clock.h"

using namespace type1;
using namespace family134;

namespace {

constexpr uint16_t kFlagInitVersionRead = 0x0001;

// The two model-code prefixes (the probe flag set or not) and the ten fit codes.
constexpr const char* kPrefixes[2] = {"VL-", "VH-"};
constexpr const char* kFitCodes[10] = {"A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8", "J9", "K0"};

// Memory sizes by the high nibble of the capacity code's high byte.
struct MemoryRow {
  uint8_t nibble;
  uint32_t bytes;
};
constexpr MemoryRow kMemoryRows[] = {
    {1, 8192}, {3, 16384}, {7, 32768}, {9, 40960}, {11, 49152},
};
// Low nibbles of a high nibble 0 that mean 4,096 bytes.
constexpr uint8_t kSmallCodes[] = {3, 5, 7, 11, 13, 15};

uint8_t ShiftOf(uint8_t mask) {
  return static_cast<uint8_t>(LowestSetBit(mask));
}

}  // namespace

CModelType1::CModelType1(CConnection* owner) : CModelFamily134(owner, kProductType) {}

CModelType1::~CModelType1() = default;

// ---- identity ----

char CModelType1::GetRevisionLetter() const {
  char base = 'a';
  if (MajorVersion() == kMajorSmall && MinorVersion() == 0) base = 'c';
  if (MajorVersion() == kMajorHumid && MinorVersion() == 0) base = 'b';
  return static_cast<char>(base + SubCode());
}

bool CModelType1::CheckFirmwareVersion(uint32_t) {
  const uint16_t major = MajorVersion();
  const uint16_t minor = MinorVersion();
  bool known = false;
  switch (major) {
    case kMajorSmall: known = minor <= 2; break;
    case kMajorWide: known = minor <= 5; break;
    case kMajorHumid: known = minor <= 3; break;
    case kMajorCounter: known = minor == 0; break;
    case kMajorInternal: known = minor <= 1; break;
    case kMajorOfType3:
      SetError(Owner(), VMAPI_ERR_NO_ANSWER, 0, nullptr);
      return false;
    default: break;
  }
  if (!known) return RefuseFirmwareVersion();
  const uint16_t init = Secondary().MajorVersion();
  if ((flags_ & kFlagInitVersionRead) != 0 && init != 0) return RefuseInitVersion(init);
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

// ---- capabilities ----

bool CModelType1::GetCapability(uint32_t code, void* out) const {
  if (const std::optional<bool> answer = AnswerCapability(kCapabilities, code, out)) {
    return *answer;
  }
  const uint16_t M = MajorVersion();
  const uint16_t m = MinorVersion();
  const uint16_t s = SubCode();
  const bool wide = M == kMajorWide || M == kMajorHumid || M == kMajorCounter;
  const bool alarms = ((M == kMajorSmall || M == kMajorWide) && m != 0) ||
                      (M == kMajorHumid && m > 1) || M == kMajorCounter;
  const bool segment =
      (M == kMajorWide && m != 0) || (M == kMajorHumid && m > 1) || M == kMajorCounter;
  const bool overwrite = ((M == kMajorSmall || M == kMajorHumid) && m != 0) ||
                         (M == kMajorWide && (m > 1 || (m == 1 && s > 2))) || M == kMajorCounter;
  const bool seconds = (M == kMajorWide && m > 3) || (M == kMajorHumid && m > 2) ||
                       M == kMajorInternal;
  auto yes = [](bool answer) { return answer; };
  switch (code) {
    case kCapChannelAlarms: return alarms;
    case kCapLoggingOption0:
    case kCapOverwriteWhenFull: return overwrite;
    case kCapOverwriteSetting: return M == kMajorInternal || overwrite;
    case kCapHumidityPages:
      if (M != kMajorHumid) return false;
      return PutCapability(out, uint16_t{1});
    case kCapDisplayUnits: return (M == kMajorWide && m != 0) || (M == kMajorHumid && m > 2);
    case kCapDisplayChannelOption:
      return ((M == kMajorSmall || M == kMajorHumid) && m != 0) ||
             (M == kMajorWide && (m > 2 || (m == 2 && s != 0))) || M == kMajorCounter;
    case kCapReadingAreaAddress: return GetCapability(kCap1HeaderSize, out);
    case kCapAlarmCount1Max:
      if (!alarms) return false;
      return PutCapability(out, uint16_t{15});
    case kCapCounterValueMax:
      PutCapability(out, uint32_t{M == kMajorCounter ? 65535u : 0u});
      return M == kMajorCounter;
    case kCapCounterValue2Max:
      PutCapability(out, uint32_t{M == kMajorCounter ? kCounterWrap : 0u});
      return M == kMajorCounter;
    case kCapShortestInterval:
      return PutCapability(out, uint32_t{seconds ? (M == kMajorHumid ? 10u : 5u) : 60u});
    case kCapPasswordProtectable:
      return AnswerOnePassword(out, uint16_t{3});
    case kCapCounterChannel:
      if (M != kMajorCounter) return false;
      return PutCapability(out, uint16_t{1});
    case kCapClockReference:
      if (out == nullptr) return false;
      return PutCapability(out, clockReference_);
    case kCapChannelCount: {
      const uint16_t n = Channels();
      if (n == 0) return false;
      return PutCapability(out, n);
    }
    case kCap1AlarmOption: return M == kMajorSmall && m != 0;
    case kCap1AlarmExtension:
      return (M == kMajorSmall && (m >= 2 || (m == 1 && s > 1))) ||
             (M == kMajorWide && (m > 3 || (m == 3 && s > 1))) ||
             (M == kMajorHumid && (m > 2 || (m == 2 && s > 1))) || M == kMajorCounter;
    case kCap1InternalSensors: return M == kMajorInternal;
    case kCap1HeaderSize: {
      const uint32_t size = HeaderSize();
      if (size == 0) return false;
      return PutCapability(out, size);
    }
    case kCap1WideMemory:
    case kCap1LongHeader: return yes(wide);
    case kCap1Segment: return segment;
    case kCap1DescriptionLength:
      if (wide) return PutCapability(out, uint16_t{24});
      if (M == kMajorSmall || M == kMajorInternal) return PutCapability(out, uint16_t{16});
      return false;
    case kCap1ReadingCapacity: return PutCapability(out, capacity_);
    case kCap1IntervalSeconds: return seconds;
    default: return GetCommonCapability(code, out);
  }
}

uint16_t CModelType1::Channels() const {
  switch (MajorVersion()) {
    case kMajorSmall: return 1;
    case kMajorWide:
    case kMajorHumid:
    case kMajorCounter:
    case kMajorInternal: return 2;
    default: return 0;
  }
}

uint32_t CModelType1::HeaderSize() const {
  switch (MajorVersion()) {
    case kMajorSmall:
    case kMajorInternal: return kShortHeader;
    case kMajorWide:
    case kMajorHumid:
    case kMajorCounter: return kLongHeader;
    default: return 0;
  }
}

uint32_t CModelType1::MemorySize() const {
  const uint16_t M = MajorVersion();
  if (M == kMajorSmall || M == kMajorInternal) return kSmallMemory;
  if (M != kMajorWide && M != kMajorHumid && M != kMajorCounter) return 0;
  const uint8_t high = static_cast<uint8_t>(capacityCode_ >> 8);
  if (high >= 0xC0) return 0;
  if ((high >> 4) == 0) {
    const uint8_t low = high & 0x0F;
    return std::find(std::begin(kSmallCodes), std::end(kSmallCodes), low) != std::end(kSmallCodes)
               ? 4096
               : 0;
  }
  for (const MemoryRow& row : kMemoryRows) {
    if (row.nibble == (high >> 4)) return row.bytes;
  }
  return 0;
}

bool CModelType1::SetReadingCapacity(uint32_t code) {
  const uint16_t M = MajorVersion();
  capacityCode_ = code;
  if (M == kMajorSmall || M == kMajorInternal) {
    capacity_ = kSmallCapacity;
    capacityCode_ = kSmallCapacity;
  } else if ((M == kMajorWide || M == kMajorHumid || M == kMajorCounter) && code != 0) {
    capacity_ = code;
  } else {
    capacity_ = 0;
  }
  const uint32_t memory = MemorySize();
  segmentBase_ = 0;
  if (Answers(kCap1Segment) && memory != 0 && capacity_ != 0 &&
      memory >= kSegmentBytes + HeaderSize() && memory - kSegmentBytes - HeaderSize() >= capacity_) {
    segmentBase_ = memory - kSegmentBytes;
  }
  return memory != 0 && capacity_ != 0;
}

bool CModelType1::CheckSegmentIdentity(const CMemBlock& segment) {
  segmentFormat_ = 0;
  segmentLength_ = 0;
  if (segment.Key() != kKeySegment || segment.PayloadLength() < kSegmentIdentityBytes) return false;
  const uint8_t* p = segment.GetDataAt(0);
  const uint16_t length = static_cast<uint16_t>(GetBE(p, 2));
  uint8_t sum = 0;
  for (size_t i = 0; i < kSegmentCheckOffset; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  if (p[kSegmentFormatOffset] != kSegmentFormat || length != kSegmentIdentityBytes ||
      sum != p[kSegmentCheckOffset]) {
    return false;
  }
  segmentFormat_ = kSegmentFormat;
  segmentLength_ = length;
  return true;
}

// ---- packets ----

bool CModelType1::AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const {
  switch (MajorVersion()) {
    case kMajorSmall:
    case kMajorInternal:
      high = PagedAddressHigh(address);
      low = static_cast<uint8_t>(address);
      return true;
    case kMajorWide:
    case kMajorHumid:
    case kMajorCounter:
      high = static_cast<uint8_t>(address >> 8);
      low = static_cast<uint8_t>(address);
      return true;
    default: return false;
  }
}

uint32_t CModelType1::WriteLength(uint32_t address) const {
  const uint16_t M = MajorVersion();
  uint32_t most = 9;
  uint32_t page = kSmallPage;
  if (M == kMajorWide || M == kMajorHumid || M == kMajorCounter) {
    page = kWidePage;
    most = (M == kMajorCounter || MinorVersion() != 0) ? 16 : 9;
  } else if (M != kMajorSmall && M != kMajorInternal) {
    return 0;
  }
  const uint32_t within = address % page;
  return most + within >= page ? page - within : most;
}

bool CModelType1::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  if (!CheckReadBlocks(request)) return false;
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  if (parameterId == kParamVersionCommand) return BuildVersionRequest(request);
  CMemBlock block;
  block.SetFlags(reply->Flags());
  switch (parameterId) {
    case kParamCounterRegister: {
      uint8_t high = 0;
      uint8_t low = 0;
      AddressBytes(kCounterRegister, high, low);
      const uint8_t bytes[kRequestHeaderBytes] = {
          kRegisterCommand, static_cast<uint8_t>(kCounterRegisterBytes + kRegisterLengthOffset),
          high, low};
      block.SetData(bytes, sizeof bytes);
      block.SetRange(kKeyCommands, kCounterRegister, kCounterRegisterBytes);
      block.SetHeaderLength(kRequestHeaderBytes);
      block.SetRequest(kProductType, kChecksumKind, 0, kItemRegister, 1);
      block.SetFlags(block.Flags() | kMemBlockReadFromDevice);
      break;
    }
    case kParamAlarmsConfigured:
    case kParamThresholdA:
    case kParamThresholdB:
    case kParamAlarmA:
    case kParamAlarmDelay:
    case kParamUpperLimit:
    case kParamLowerLimit:
    case kParamStep:
      if (Answers(kCap1Segment)) {
        block.SetRange(kKeySegment, segmentBase_, kSegmentBytes);
      } else {
        block.SetRange(kKeyHeader, 0, static_cast<int32_t>(HeaderSize()));
      }
      if (!BuildMemoryRead(block)) return false;
      break;
    case kParamSegment:
    case kParamTableAddress:
    case kParamDisplay51:
      if (!Answers(kCap1Segment)) return false;
      block.SetRange(kKeySegment, segmentBase_, kSegmentBytes);
      if (!BuildMemoryRead(block)) return false;
      break;
    default:
      if ((parameterId >= kParamAlarmE && parameterId <= kParamChannelValue)) {
        if (!Answers(kCap1Segment)) return false;
        block.SetRange(kKeySegment, segmentBase_, kSegmentBytes);
      } else {
        block.SetRange(kKeyHeader, 0, static_cast<int32_t>(HeaderSize()));
      }
      if (HeaderSize() == 0 || !BuildMemoryRead(block)) return false;
      break;
  }
  for (CMemBlock* target : {request.Expected(), send}) {
    if (target != nullptr && !target->Assign(block)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.Capacity(), nullptr);
      return false;
    }
  }
  const uint32_t length = block.Length() > 0 ? static_cast<uint32_t>(block.Length()) : 0;
  if (!reply->Assign(block) || !reply->Reserve(std::max(reply->Capacity(), block.DataLength() + length + 2))) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.DataLength() + length + 2, nullptr);
    return false;
  }
  reply->Fill(0, reply->Capacity(), 0);
  reply->SetLength(block.DataLength() + length);
  return true;
}

bool CModelType1::ApplySegmentBase(CMemBlock& block) const {
  if (block.Key() != kKeySegment) return true;
  if (segmentBase_ == 0) {
    block.SetKey(kMemKeyNone);
    return true;
  }
  block.SetAddress(segmentBase_);
  if (block.DataLength() >= kRequestHeaderBytes && block.HeaderLength() == kRequestHeaderBytes &&
      (block.Data()[0] == kReadCommand || block.Data()[0] == kRegisterCommand)) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (AddressBytes(segmentBase_, high, low)) {
      block.Data()[2] = high;
      block.Data()[3] = low;
    }
  }
  return true;
}

bool CModelType1::PrepareReply(CMemBlock& reply) { return ApplySegmentBase(reply); }

bool CModelType1::PrepareResend(CMemBlock& expected) { return ApplySegmentBase(expected); }

bool CModelType1::PrepareRequest(CMemBlock& request) {
  ApplySegmentBase(request);
  return CModelFamily134::PrepareRequest(request);
}

// ---- replies ----

bool CModelType1::ParseVersionReply(CMemBlock& reply) {
  if (!IsVersionReply(reply)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  TakeVersions(reply.Data());
  capacityCode_ = 0;
  capacity_ = 0;
  Secondary().SetVersion(0, 0);
  Secondary().SetSubCode(0);
  segmentFormat_ = 0;
  segmentLength_ = 0;
  flags_ &= static_cast<uint16_t>(~kFlagInitVersionRead);
  return CheckFirmwareVersion(0);
}

bool CModelType1::ParseStatusReply(CMemBlock& reply) {
  bool found = false;
  const uint32_t init = Number(reply, kParamInitVersion, 0, &found);
  if (!found) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  Secondary().SetVersion(static_cast<uint16_t>(init), 0);
  Secondary().SetSubCode(0);
  flags_ |= kFlagInitVersionRead;
  ParseHeader(reply);
  return CheckFirmwareVersion(0);
}

bool CModelType1::ParseHeader(const CMemBlock& header) {
  bool found = false;
  const uint32_t code = Number(header, kParamCapacityCode, 0, &found);
  if (!SetReadingCapacity(found ? code : 0)) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return false;
  }
  status_ = static_cast<uint8_t>(Number(header, kParamStatus));
  return true;
}

bool CModelType1::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (IsVersionReply(reply)) {
    TakeClock(reply, argument != 0);
    TakeVersions(reply.Data());
    return true;
  }
  if (reply.Key() == kKeyCommands && reply.DataLength() > 3 && reply.Data()[0] == kRegisterCommand &&
      reply.Data()[2] == static_cast<uint8_t>(kCounterRegister >> 8)) {
    previousCounterRead_ = latestCounterRead_;
    latestCounterRead_ = plat::GetClock().UtcNow();
    return true;
  }
  if (reply.Key() == kKeyHeader && reply.Address() == 0 && GetParameter(nullptr, reply, kParamStatus, 0)) {
    return ParseHeader(reply);
  }
  return true;
}

// ---- parameters ----

bool CModelType1::Locate(uint32_t id, uint32_t channel, Loc& out) const {
  const uint16_t M = MajorVersion();
  const uint16_t m = MinorVersion();
  const uint16_t s = SubCode();
  const bool c1 = channel != 0;
  const bool wide = M == kMajorWide || M == kMajorHumid || M == kMajorCounter;
  const bool small = M == kMajorSmall;
  const bool internal = M == kMajorInternal;
  const bool segment = segmentBase_ != 0 && Answers(kCap1Segment);
  // Majors 2 and 3 with the newer header: the second address of the split fields.
  const bool newer = (M == kMajorWide && m > 3) || (M == kMajorHumid && m > 2);
  auto H = [&](uint32_t a0, uint32_t a1, int32_t length = 1, uint8_t mask = 0xFF) {
    out = Loc{kKeyHeader, c1 ? a1 : a0, length, mask};
    return true;
  };
  auto H1 = [&](uint32_t a, int32_t length = 1, uint8_t mask = 0xFF) { return H(a, a, length, mask); };
  auto S = [&](uint32_t o0, uint32_t o1, int32_t length = 1, uint8_t mask = 0xFF) {
    if (!segment) return false;
    out = Loc{kKeySegment, segmentBase_ + (c1 ? o1 : o0), length, mask};
    return true;
  };
  auto S1 = [&](uint32_t o, int32_t length = 1, uint8_t mask = 0xFF) { return S(o, o, length, mask); };
  const bool alarms = Answers(kCapChannelAlarms);

  switch (id) {
    case kParamSplitSensor: return wide && H1(23, 1, 0x10);
    case kParamLinearOption: return M == kMajorWide && H(70, 77, 1, 0x80);
    case kParamAlarmA:
      if (!alarms) return false;
      return small ? H1(17, 1, 0x08) : wide && S(7, 11, 1, 0x20);
    case kParamAlarmDelay:
      if (!alarms) return false;
      return small ? H1(17, 1, 0xF0) : wide && S(12, 13, 1, 0xF0);
    case kParamAlarmB:
      if (!alarms) return false;
      return small ? H1(17, 1, 0x04) : wide && S(7, 11, 1, 0x10);
    case kParamThresholdA:
      if (!alarms) return false;
      return small ? H1(19) : wide && S(15, 17);
    case kParamAlarmC:
      if (!alarms) return false;
      return small ? H1(17, 1, 0x01) : wide && S(7, 11, 1, 0x04);
    case kParamAlarmsConfigured:
      // Present without a location on the wide generations: reads of it fail.
      return alarms && small && Answers(kCap1AlarmOption) && H1(23, 1, 0x80);
    case kParamThresholdB:
      if (!alarms) return false;
      return small ? H1(18) : wide && S(14, 16);
    case kParamAlarmD:
      if (!alarms) return false;
      return small ? H1(17, 1, 0x02) : wide && S(7, 11, 1, 0x08);
    case kParamHeader: return HeaderSize() != 0 && H1(0, static_cast<int32_t>(HeaderSize()));
    case kParamSensorType: return wide && H1(64);
    case kParamSensorCode:
      if (small) return H1(16, 1, 0x0F);
      if (internal) return H(20, 20, 1, c1 ? 0xF0 : 0x0F);
      if (!wide) return false;
      return H1(M != kMajorCounter && newer ? 19 : 16, 1, c1 ? 0xF0 : 0x0F);
    case kParamBytesUsed:
      if (small) return H1(7, 2);
      if (internal) return H1(9, 2);
      return wide && H1(M != kMajorCounter && newer ? 8 : 7, 2);
    case kParamTripCounter: return internal ? H1(22, 2) : H1(21, 2);
    case kParamProtectB: return internal ? H1(24, 1, 0x40) : H1(23, 1, 0x40);
    case kParamDescription:
      return wide ? H1(32, 24) : H1(32, 16);
    case kParamAlarmE:
      return wide && !(M == kMajorHumid && m <= 2) && S(7, 11, 1, 0x02);
    case kParamDisplay18: return wide && S1(3, 1, 0x04);
    case kParamDisplay19: return wide && S1(3, 1, 0x20);
    case kParamDisplay20: return wide && S1(3, 1, 0x01);
    case kParamDisplay21: return wide && S1(3, 1, 0x08);
    case kParamDisplay22: return (M == kMajorWide || M == kMajorCounter) && S1(3, 1, 0x02);
    case kParamDisplay23:
      return (M == kMajorWide || M == kMajorCounter || (M == kMajorHumid && m > 2)) &&
             S1(3, 1, 0x10);
    case kParamDisplay24:
      return M == kMajorWide && (m < 2 || (m == 2 && s == 0)) && S1(3, 1, 0x40);
    case kParamDisplay25: return (M == kMajorWide || M == kMajorCounter) && S1(3, 1, 0x80);
    case kParamAlarmF: return wide && !(M == kMajorHumid && c1) && S(7, 11, 1, 0x80);
    case kParamDisplayDigits: return wide && M != kMajorHumid && S(6, 10, 1, 0x18);
    case kParamChannelDisplay28: return wide && S(6, 10, 1, 0x80);
    case kParamChannelDisplay29: return wide && M != kMajorHumid && S(6, 10, 1, 0x07);
    case kParamChannelDisplay30: return wide && S(6, 10, 1, 0x20);
    case kParamAlarmG: return wide && M != kMajorHumid && S(7, 11, 1, 0x01);
    case kParamChannelDisplay32: return wide && M != kMajorHumid && S(6, 10, 1, 0x40);
    case kParamAlarmH: return wide && M != kMajorHumid && S(7, 11, 1, 0x40);
    case kParamChannelValue: return wide && M != kMajorHumid && S(18, 20, 2);
    case kParamSignedHigh:
      if (M == kMajorCounter) return H1(76, 1, 0xF0);
      return (M == kMajorWide || M == kMajorHumid) && H(69, 76, 1, 0xF0);
    case kParamDecimals:
      if (M == kMajorCounter) return H1(76, 1, 0x0F);
      return (M == kMajorWide || M == kMajorHumid) && H(69, 76, 1, 0x0F);
    case kParamCalibration: return wide && H1(64, 32);
    case kParamCalibrationCheck: return wide && H1(63);
    case kParamSensorKind: return wide && H(64, 64, 1, c1 ? 0xF0 : 0x0F);
    case kParamRangeHigh: return wide && H(67, 74, 2);
    case kParamYearOffset: return internal ? H1(21) : H1(20);
    case kParamOption42: return M == kMajorHumid && m > 2 && H1(23, 1, 0x80);
    case kParamOption43: return M == kMajorHumid && m > 2 && H1(23, 1, 0x10);
    case kParamHumidityHeader: return M == kMajorHumid && H1(64, kHumidityHeaderBytes);
    case kParamHumidityTable:
      return M == kMajorHumid && channel <= 1 && H(72, 84, kHumidityTableBytes);
    case kParamSegment: return segment && S1(0, kSegmentBytes);
    case kParamChannel0Extra:
      if (Answers(kCapLoggingOption0) && !Answers(kCap1IntervalSeconds)) return false;
      return H1(4, 1, 0x01);
    case kParamEndTime:
      if (small) return H1(9, 3);
      if (internal) return H1(11, 4);
      return wide && (newer ? H1(10, 4) : H1(9, 3));
    case kParamReserved49:
      return ((small && m != 1) || wide) && H1(26, 1, 0x7F);
    case kParamReserved50:
      return ((small && m != 1) || wide) && H1(26, 1, 0x80);
    case kParamDisplay51:
      return (M == kMajorCounter || (M == kMajorWide && (m > 2 || (m == 2 && s != 0)))) &&
             S1(3, 1, 0x40);
    case kParamUtcOffset:
      if (small) return m == 0 && H1(17, 3);
      return wide && !newer && H1(17, 3);
    case kParamReadingArea:
      if (small || internal) return H1(kShortHeader, static_cast<int32_t>(kSmallCapacity));
      return wide && H1(kLongHeader, static_cast<int32_t>(capacity_));
    case kParamInternalRaw: return internal && H1(7);
    case kParamInterval:
      if (M == kMajorWide && m >= 4) return H1(5);
      if (M == kMajorHumid && m >= 3) return H1(5);
      return (small || internal || wide) && H1(4);
    case kParamInternalRaw2: return internal && H1(8);
    case kParamStatus:
      if (internal) return H1(15);
      if (wide && M != kMajorCounter && newer) return H1(14);
      return (small || wide) && H1(12);
    case kParamTableAddress: return wide && S(4, 8, 2);
    case kParamReadingsLimit:
      if (wide && M != kMajorCounter && newer) return H1(6, 2);
      return (small || wide || internal) && H1(5, 2);
    case kParamCapacityCode: return wide && H1(61, 2);
    case kParamUpperLimit:
      if (internal) return c1 && H1(27, 2);
      return small ? H1(27, 2) : wide && H(27, 56, 2);
    case kParamLowerLimit:
      if (internal) return c1 && H1(29, 2);
      return small ? H1(29, 2) : wide && H(29, 58, 2);
    case kParamOnlyChannel0:
      return (M == kMajorWide || M == kMajorCounter) && H1(23, 1, 0x80);
    case kParamPassword: return internal ? H1(25, 2) : H1(24, 2);
    case kParamInternalCheck: return internal && H1(24, 1, 0x10);
    case kParamProtectA: return internal ? H1(24, 1, 0x20) : H1(23, 1, 0x20);
    case kParamPulses: return M == kMajorCounter && H1(68, 2);
    case kParamCounter70: return M == kMajorCounter && H1(66, 2);
    case kParamCounter71: return M == kMajorCounter && H1(65);
    case kParamFullScale: return M == kMajorCounter && H1(74, 2);
    case kParamScale: return M == kMajorCounter && H1(72, 2);
    case kParamTimeBaseIndex: return M == kMajorCounter && H1(70);
    case kParamSerial: return H1(0, 4);
    case kParamSerialFlag: return H1(0, 1, 0x80);
    case kParamTenfold: return internal ? H1(24, 1, 0x08) : H1(23, 1, 0x08);
    case kParamStartTime:
      if (small) return H1(13, 3);
      if (internal) return H1(16, 4);
      return wide && (newer ? H1(15, 4) : H1(13, 3));
    case kParamStep:
      if (internal) return c1 && H1(31);
      return small ? H1(31) : wide && H(31, 60);
    case kParamStepHigh:
      if (M == kMajorWide) return H(71, 78);
      return M == kMajorCounter && c1 && H1(71);
    case kParamThermocouple: return M == kMajorWide && H(70, 77, 1, 0x0F);
    case kParamFahrenheitInput: return M == kMajorWide && H(70, 77, 1, 0x40);
    case kParamThermocoupleType: return M == kMajorWide && H(70, 77, 1, 0x80);
    case kParamLabel:
      if (M == kMajorCounter) return H1(77, 5);
      return (M == kMajorWide || M == kMajorHumid) && H(79, 84, 5);
    case kParamInitVersion: return internal ? H1(24, 1, 0x03) : H1(23, 1, 0x03);
    case kParamRangeLow: return wide && H(65, 72, 2);
    default: return false;
  }
}

bool CModelType1::GetParameterLocation(CParamLocation& out, uint32_t parameterId,
                                       uint32_t argument) {
  Loc loc;
  if (!Locate(parameterId, argument, loc)) return false;
  return out.Set(loc.key, loc.address, loc.length, loc.mask, 0xFF,
                 parameterId == kParamAlarmsConfigured);
}

const uint8_t* CModelType1::Bytes(const CMemBlock& block, const Loc& loc) const {
  if (block.Key() != loc.key || loc.address < block.Address() || loc.length <= 0) return nullptr;
  const uint64_t offset = loc.address - block.Address();
  const uint64_t end = offset + static_cast<uint32_t>(loc.length);
  if (block.Length() >= 0 && end > static_cast<uint32_t>(block.Length())) return nullptr;
  if (end > block.PayloadLength()) return nullptr;
  return block.GetDataAt(static_cast<uint32_t>(offset));
}

namespace {

ParamForm FormOf(uint32_t id) {
  switch (id) {
    case kParamSplitSensor: case kParamLinearOption: case kParamAlarmA: case kParamAlarmB:
    case kParamAlarmC: case kParamAlarmsConfigured: case kParamAlarmD: case kParamProtectB:
    case kParamAlarmE: case kParamDisplay18: case kParamDisplay19: case kParamDisplay20:
    case kParamDisplay21: case kParamDisplay22: case kParamDisplay23: case kParamDisplay24:
    case kParamDisplay25: case kParamAlarmF: case kParamChannelDisplay28:
    case kParamChannelDisplay30: case kParamAlarmG: case kParamChannelDisplay32:
    case kParamAlarmH: case kParamOption42: case kParamOption43: case kParamChannel0Extra:
    case kParamReserved50: case kParamDisplay51: case kParamOnlyChannel0:
    case kParamInternalCheck: case kParamProtectA: case kParamSerialFlag: case kParamTenfold:
    case kParamFahrenheitInput: case kParamThermocoupleType:
      return ParamForm::kBit;
    case kParamAlarmDelay: return ParamForm::kAlarmDelay;
    case kParamSensorType: case kParamSensorCode: case kParamDisplayDigits:
    case kParamChannelDisplay29: case kParamSensorKind: case kParamYearOffset:
    case kParamReserved49: case kParamInterval: case kParamTimeBaseIndex:
    case kParamThermocouple: case kParamInitVersion:
      return ParamForm::kField;
    case kParamThresholdA: case kParamThresholdB: case kParamInternalRaw:
    case kParamInternalRaw2: case kParamStatus: case kParamCounter71:
    case kParamStepHigh:
      return ParamForm::kByte;
    case kParamBytesUsed: case kParamTableAddress: case kParamReadingsLimit:
    case kParamCapacityCode:
      return ParamForm::kU16AsU32;
    case kParamTripCounter: case kParamPulses: case kParamCounter70: case kParamFullScale:
    case kParamScale:
      return ParamForm::kU16;
    case kParamDescription: case kParamLabel: return ParamForm::kText;
    case kParamSignedHigh: case kParamDecimals: return ParamForm::kNibble;
    case kParamCalibration: case kParamCalibrationCheck: case kParamHumidityHeader:
    case kParamHumidityTable:
      return ParamForm::kRaw;
    case kParamRangeHigh: case kParamRangeLow: return ParamForm::kS16;
    case kParamEndTime: case kParamStartTime: return ParamForm::kTime;
    case kParamUtcOffset: return ParamForm::kS24;
    case kParamUpperLimit: case kParamLowerLimit: return ParamForm::kLimit;
    case kParamPassword: return ParamForm::kPassword;
    case kParamSerial: return ParamForm::kSerial;
    case kParamStep: return ParamForm::kStep;
    default: return ParamForm::kRefused;
  }
}

// The serial text of the four stored bytes: "%.2d%.2X-%.1X%.2X".
void FormatSerial(const uint8_t* p, char* out) {
  std::snprintf(out, 16, "%.2d%.2X-%.1X%.2X", p[0] & 0x7F, p[1], p[2], p[3]);
}

// 0-9 for a decimal digit, 10-15 for 'A' to 'F'; nothing for any other character.
std::optional<uint8_t> DigitOf(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

bool CModelType1::GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                               uint32_t argument) {
  const ParamForm form = FormOf(parameterId);
  if (form == ParamForm::kRefused) return false;
  Loc loc;
  if (!Locate(parameterId, argument, loc)) return false;
  const uint8_t* p = Bytes(block, loc);
  if (p == nullptr) return false;
  if (parameterId == kParamStepHigh && Number(block, kParamSensorCode, argument) != 15) return false;
  if (out == nullptr) return true;
  const uint8_t field = static_cast<uint8_t>((p[0] & loc.mask) >> ShiftOf(loc.mask));
  switch (form) {
    case ParamForm::kBit: {
      uint32_t v = field != 0 ? 1 : 0;
      if (parameterId == kParamAlarmsConfigured) v ^= 1;
      StoreNative<uint32_t>(out, v);
      return true;
    }
    case ParamForm::kField:
    case ParamForm::kAlarmDelay: {
      uint16_t v = field;
      if (parameterId == kParamSensorCode && argument != 0 && Answers(kCapCounterChannel)) v = 15;
      StoreNative<uint16_t>(out, v);
      return true;
    }
    case ParamForm::kByte: StoreNative<uint16_t>(out, p[0]); return true;
    case ParamForm::kU16AsU32: StoreNative<uint32_t>(out, GetBE(p, 2)); return true;
    case ParamForm::kU16: StoreNative<uint16_t>(out, static_cast<uint16_t>(GetBE(p, 2))); return true;
    case ParamForm::kText: {
      char* text = static_cast<char*>(out);
      const size_t n = static_cast<size_t>(loc.length);
      std::memcpy(text, p, n);
      text[n] = '\0';
      size_t end = strnlen(text, n);
      while (end > 0 && text[end - 1] == ' ') text[--end] = '\0';
      return true;
    }
    case ParamForm::kNibble: {
      const int32_t v = (field & 0x08) != 0 ? static_cast<int32_t>(field) - 16 : field;
      StoreNative<int32_t>(out, v);
      return true;
    }
    case ParamForm::kRaw: std::memcpy(out, p, static_cast<size_t>(loc.length)); return true;
    case ParamForm::kS16:
      StoreNative<int32_t>(out, static_cast<int16_t>(GetBE(p, 2)));
      return true;
    case ParamForm::kTime: {
      TimeValue t{};
      if (loc.length == 4) {
        t.seconds = p[0];
        t.minutes = GetBE(p + 1, 3);
      } else {
        t.minutes = GetBE(p, 3);
      }
      StoreNative(out, t);
      return true;
    }
    case ParamForm::kS24: {
      int32_t v = static_cast<int32_t>(GetBE(p, 3));
      if ((v & 0x800000) != 0) v -= 0x1000000;
      StoreNative<int32_t>(out, v);
      return true;
    }
    case ParamForm::kLimit:
      StoreNative<double>(out, static_cast<int16_t>(GetBE(p, 2)));
      return true;
    case ParamForm::kPassword:
      if (!DecodePassword(p, static_cast<char*>(out), FactoryPassword())) {
        SetError(Owner(), VMAPI_ERR_PASSWORD_CORRUPT, 0, nullptr);
      }
      return true;
    case ParamForm::kSerial: FormatSerial(p, static_cast<char*>(out)); return true;
    case ParamForm::kStep: {
      double v = p[0];
      uint16_t high = 0;
      bool found = false;
      high = static_cast<uint16_t>(Number(block, kParamStepHigh, argument, &found));
      if (found) v += high * 256.0;
      StoreNative<double>(out, v);
      return true;
    }
    case ParamForm::kRefused: return false;
  }
  return false;
}

uint32_t CModelType1::Number(const CMemBlock& block, uint32_t parameterId, uint32_t channel,
                             bool* found) {
  uint64_t v = 0;
  const bool ok = GetParameter(&v, block, parameterId, channel);
  if (found != nullptr) *found = ok;
  return ok ? static_cast<uint32_t>(v) : 0;
}

double CModelType1::Real(const CMemBlock& block, uint32_t parameterId, uint32_t channel, bool* found) {
  const ParamForm form = FormOf(parameterId);
  if (form == ParamForm::kLimit || form == ParamForm::kStep) {
    double v = 0.0;
    const bool ok = GetParameter(&v, block, parameterId, channel);
    if (found != nullptr) *found = ok;
    return ok ? v : 0.0;
  }
  if (form == ParamForm::kS16 || form == ParamForm::kNibble || form == ParamForm::kS24) {
    int32_t v = 0;
    const bool ok = GetParameter(&v, block, parameterId, channel);
    if (found != nullptr) *found = ok;
    return ok ? v : 0.0;
  }
  return Number(block, parameterId, channel, found);
}

bool CModelType1::SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                               uint32_t argument) {
  switch (FormOf(parameterId)) {
    case ParamForm::kBit:
    case ParamForm::kField:
    case ParamForm::kAlarmDelay:
    case ParamForm::kByte:
    case ParamForm::kU16AsU32:
    case ParamForm::kU16:
    case ParamForm::kNibble:
    case ParamForm::kS16:
    case ParamForm::kS24: return SetParameterData(block, &value, parameterId, argument);
    default: SetError(Owner(), VMAPI_ERR_PARAMETER, parameterId, nullptr); return false;
  }
}

bool CModelType1::SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                                   uint32_t channel) {
  const ParamForm form = FormOf(parameterId);
  if (form == ParamForm::kRefused || parameterId == kParamReserved49 ||
      parameterId == kParamReserved50) {
    return false;
  }
  Loc loc;
  if (!Locate(parameterId, channel, loc) || Bytes(block, loc) == nullptr) return false;
  if (parameterId == kParamStepHigh && Number(block, kParamSensorCode, channel) != 15) return false;
  if (in == nullptr) return true;
  uint8_t* p = block.GetDataAt(loc.address - block.Address());
  const uint8_t shift = ShiftOf(loc.mask);
  auto put = [&](uint32_t v) {
    p[0] = static_cast<uint8_t>((p[0] & ~loc.mask) | ((v << shift) & loc.mask));
  };
  // Numbers come in as 32-bit values; texts, times and doubles are read by their own form.
  const bool number = form == ParamForm::kBit || form == ParamForm::kField ||
                      form == ParamForm::kByte || form == ParamForm::kU16AsU32 ||
                      form == ParamForm::kU16 || form == ParamForm::kNibble ||
                      form == ParamForm::kS16 || form == ParamForm::kS24 ||
                      form == ParamForm::kAlarmDelay;
  const uint32_t u32 = number ? LoadNative<uint32_t>(in) : 0;
  switch (form) {
    case ParamForm::kBit: {
      uint32_t v = u32 != 0 ? 1 : 0;
      if (parameterId == kParamAlarmsConfigured) v ^= 1;
      put(v);
      return true;
    }
    case ParamForm::kAlarmDelay:
      if (Answers(kCap1AlarmOption) && MajorVersion() == kMajorSmall) {
        put(u32);
      } else {
        p[0] = static_cast<uint8_t>((u32 & 0x0F) * 0x11);
      }
      return true;
    case ParamForm::kField: put(u32); return true;
    case ParamForm::kNibble: put(static_cast<uint32_t>(static_cast<int32_t>(u32)) & 0x0F); return true;
    case ParamForm::kByte: p[0] = static_cast<uint8_t>(u32); return true;
    case ParamForm::kU16AsU32:
    case ParamForm::kU16:
    case ParamForm::kS16: PutBE(p, 2, u32 & 0xFFFF); return true;
    case ParamForm::kS24: PutBE(p, 3, u32 & 0xFFFFFF); return true;
    case ParamForm::kText: {
      const char* text = static_cast<const char*>(in);
      const size_t width = static_cast<size_t>(loc.length);
      const size_t n = strnlen(text, width);
      const uint16_t M = MajorVersion();
      const uint16_t m = MinorVersion();
      const bool spaces = (M == kMajorSmall && m == 0) || (M == kMajorWide && m < 3) ||
                          (M == kMajorHumid && m < 2);
      std::memcpy(p, text, n);
      if (n < width) {
        if (spaces) {
          std::memset(p + n, ' ', width - n);
        } else {
          p[n] = 0;
        }
      }
      return true;
    }
    case ParamForm::kRaw: std::memcpy(p, in, static_cast<size_t>(loc.length)); return true;
    case ParamForm::kTime: {
      const TimeValue t = LoadNative<TimeValue>(in);
      if (loc.length == 4) {
        p[0] = static_cast<uint8_t>(t.seconds);
        PutBE(p + 1, 3, t.minutes & kClockMinuteLimit);
      } else {
        PutBE(p, 3, t.minutes & kClockMinuteLimit);
      }
      return true;
    }
    case ParamForm::kLimit: PutLimit(p, LoadNative<double>(in)); return true;
    case ParamForm::kPassword: return StorePassword(p, static_cast<const char*>(in));
    case ParamForm::kSerial: {
      // "NNHH-HHH": two decimal digits, two hex digits, a dash, three hex digits; the
      // text the format gives, and nothing else, goes back into the same bytes.
      const char* text = static_cast<const char*>(in);
      if (strnlen(text, 16) != 8 || text[4] != '-') {
        SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
        return false;
      }
      uint8_t d[8] = {};
      for (size_t i = 0; i < 8; ++i) {
        if (i == 4) continue;
        const std::optional<uint8_t> v = DigitOf(text[i]);
        if (!v || (i < 2 && *v > 9)) {
          SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
          return false;
        }
        d[i] = *v;
      }
      p[0] = static_cast<uint8_t>((p[0] & 0x80) | (d[0] * 10 + d[1]));
      p[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
      p[2] = static_cast<uint8_t>(d[5]);
      p[3] = static_cast<uint8_t>(d[6] << 4 | d[7]);
      return true;
    }
    case ParamForm::kStep: {
      double v = std::round(LoadNative<double>(in));
      v = std::clamp(v, 0.0, 65535.0);
      uint32_t stored = static_cast<uint32_t>(v);
      if (stored == 0) stored = 1;
      const uint8_t high = static_cast<uint8_t>(stored >> 8);
      if (SetParameterData(block, nullptr, kParamStepHigh, channel)) {
        uint32_t h = high;
        SetParameterData(block, &h, kParamStepHigh, channel);
      } else if (stored > 255) {
        stored = 255;
      }
      p[0] = static_cast<uint8_t>(stored);
      return true;
    }
    case ParamForm::kRefused: return false;
  }
  return false;
}

uint32_t CModelType1::IntervalSeconds(const CMemBlock& header) {
  const bool seconds = Answers(kCap1IntervalSeconds) && (status_ & kStatusSeconds) != 0;
  uint32_t n = Number(header, kParamInterval);
  if (n == 0) n = 1;
  return (seconds ? 1u : 60u) * n;
}

// ---- status flags ----

bool CModelType1::GetStatusFlag(const CMemBlock& header, uint32_t kind, uint32_t channel) {
  switch (kind) {
    case kFlagKindLogging: return (status_ & kStatusLogging) != 0;
    case kFlagKindChannel0Extra: {
      if (!Answers(kCapLoggingOption0)) return false;
      bool found = false;
      const uint32_t v = Number(header, kParamChannel0Extra, 0, &found);
      return found ? v != 0 : (status_ & kStatusSeconds) != 0;
    }
    case kFlagKindStartSet: return (status_ & kStatusStartSet) != 0;
    case kFlagKindSeconds: return Answers(kCap1IntervalSeconds) && (status_ & kStatusSeconds) != 0;
    case kFlagKindChannel: {
      uint16_t channels = 0;
      GetCapability(kCapChannelCount, &channels);
      if (channels == 1) return channel == 0;
      return (status_ & (channel == 0 ? kStatusChannel0 : kStatusChannel1)) != 0;
    }
    case kFlagKindNoStartTime: return (status_ & kStatusNoStartTime) != 0;
    case kFlagKindOverwrite: return Answers(kCapOverwriteWhenFull) && (status_ & kStatusOverwrite) != 0;
    case kFlagKindWrapped: return Answers(kCapOverwriteWhenFull) && (status_ & kStatusWrapped) != 0;
    default: return false;
  }
}

bool CModelType1::SetStatusFlag(CMemBlock& header, uint32_t kind, bool value, uint32_t channel) {
  auto bit = [&](uint8_t b) {
    status_ = static_cast<uint8_t>(value ? (status_ | b) : (status_ & ~b));
    return true;
  };
  switch (kind) {
    case kFlagKindLogging: return bit(kStatusLogging);
    case kFlagKindChannel0Extra: {
      if (!Answers(kCapLoggingOption0)) return false;
      const uint32_t v = value ? 1 : 0;
      if (SetParameter(header, v, kParamChannel0Extra, 0)) return true;
      return bit(kStatusSeconds);
    }
    case kFlagKindStartSet: return bit(kStatusStartSet);
    case kFlagKindSeconds: return Answers(kCap1IntervalSeconds) && bit(kStatusSeconds);
    case kFlagKindChannel: {
      uint16_t channels = 0;
      GetCapability(kCapChannelCount, &channels);
      if (channel != 0 && channels < 2) return false;
      return bit(channel == 0 ? kStatusChannel0 : kStatusChannel1);
    }
    case kFlagKindNoStartTime: return bit(kStatusNoStartTime);
    case kFlagKindOverwrite:
    case kFlagKindWrapped: {
      const uint8_t b = kind == kFlagKindOverwrite ? kStatusOverwrite : kStatusWrapped;
      if (Answers(kCapOverwriteWhenFull)) return bit(b);
      if (Answers(kCapOverwriteSetting)) {
        status_ = static_cast<uint8_t>(status_ & ~b);
      }
      return false;
    }
    default: return false;
  }
}

// ---- model code ----

bool CModelType1::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  const CSensorChannel* c0 = channels != nullptr ? channels->GetChannel(0) : nullptr;
  const CSensorChannel* c1 = channels != nullptr ? channels->GetChannel(1) : nullptr;
  if (channels == nullptr || channels->ChannelCount() == 0 || (c0 == nullptr && c1 == nullptr)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  auto property = [](const CSensorChannel* c, uint32_t index) {
    return c != nullptr && c->GetKind() == kChannelTemperature && c->GetProperty(index, nullptr);
  };
  const bool probe = property(c0, kPropTableIsVOrZ) || property(c1, kPropTableIsVOrZ);
  const uint32_t status = channels->StatusFlags();
  const uint16_t count = channels->ChannelCount();
  auto kindOf = [](const CSensorChannel* c) { return c != nullptr ? c->GetKind() : kChannelNone; };
  int fit;
  if ((status & kSetModelFit) != 0) {
    fit = 2;
  } else if (count == 2 && kindOf(c1) == kChannelHumidity) {
    fit = 3;
  } else if (kindOf(c0) == kChannelCounter || kindOf(c1) == kChannelCounter) {
    fit = 4;
  } else if (Answers(kCap1InternalSensors)) {
    fit = 5;
  } else if (count > 1) {
    fit = c0 != nullptr && c1 != nullptr && c0->TestFlags(kChannelFlagSplit) &&
                  c1->TestFlags(kChannelFlagSplit)
              ? 6
              : 7;
  } else {
    const CSensorChannel* only = c0 != nullptr ? c0 : c1;
    if (property(only, kPropTableIsM) || only->TestFlags(kChannelFlagSplit)) {
      fit = 8;
    } else if ((status & (kSetAlarmsWithoutOption | kSetDisplayOptions)) != 0 ||
               !(only->GetKind() == kChannelTemperature && only->GetProperty(kPropTableIsD, nullptr)) ||
               MemorySize() != kSmallMemory) {
      fit = 9;
    } else {
      fit = 10;
    }
  }
  std::string text = kPrefixes[probe ? 0 : 1];
  text += kFitCodes[fit - 1];
  AppendSensorsAndMemory(text, c0, c1, MemorySize());
  if ((status & kSetDisplayOptions) != 0) text += "-L";
  std::snprintf(buffer, size, "%s", text.c_str());
  return true;
}
