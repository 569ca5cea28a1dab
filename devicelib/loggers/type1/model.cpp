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

// Set by ParseStatusReply once the Secondary() version has been taken from the logger, and cleared
// by ParseVersionReply. CheckFirmwareVersion looks at that version only while this bit is set, so
// a value left from an earlier logger cannot cause a refusal.
constexpr uint16_t kFlagInitVersionRead = 0x0001;

// The two model-code prefixes (the probe flag set or not) and the ten fit codes.
constexpr const char* kPrefixes[2] = {"VL-", "VH-"};
constexpr const char* kFitCodes[10] = {"A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8", "J9", "K0"};

// Memory sizes by the high nibble of the capacity code's high byte.
struct MemoryRow {
  // Compared with bits 12 to 15 of the capacity code, so a code of 0x7F00 has nibble 7 and finds
  // 32,768 bytes. A nibble without a row makes MemorySize return 0.
  uint8_t nibble;
  uint32_t bytes;
};
constexpr MemoryRow kMemoryRows[] = {
    {1, 8192}, {3, 16384}, {7, 32768}, {9, 40960}, {11, 49152},
};
// Low nibbles of a high nibble 0 that mean 4,096 bytes.
constexpr uint8_t kSmallCodes[] = {3, 5, 7, 11, 13, 15};

}  // namespace

CModelType1::CModelType1(CConnection* owner)
    : CModelFamily134(owner, ProductTables{kProductType, kCapabilities, kParams}) {}

CModelType1::~CModelType1() = default;

// ---- identity ----

char CModelType1::GetRevisionLetter() const {
  // The letter is the base plus the sub-code, and minor version 0 of two majors starts later in
  // the alphabet. For example, kMajorSmall with minor 0 and sub-code 1 gives 'd', while with minor
  // 1 and the same sub-code it gives 'b'.
  char base = 'a';
  if (MajorVersion() == kMajorSmall && MinorVersion() == 0) base = 'c';
  if (MajorVersion() == kMajorHumid && MinorVersion() == 0) base = 'b';
  return static_cast<char>(base + SubCode());
}

// Judges the versions already stored in the object; the argument is not used. Both version and
// status parsing end here, so the result and the error code they leave are the ones set by this
// method, including the reset to 0 on success.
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
    // This major gets its own error code and returns at once, so it does not pass through
    // RefuseFirmwareVersion like the other unknown majors.
    case kMajorOfType3:
      SetError(Owner(), VMAPI_ERR_NO_ANSWER, 0, nullptr);
      return false;
    default: break;
  }
  if (!known) return RefuseFirmwareVersion();
  const uint16_t init = Secondary().MajorVersion();
  // Directly after a version reply the flag is clear and this test is skipped. It takes effect on
  // the second call, from ParseStatusReply, where any non-zero value is refused.
  if ((flags_ & kFlagInitVersionRead) != 0 && init != 0) return RefuseInitVersion(init);
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

// ---- capabilities ----

bool CModelType1::GetCapability(uint32_t code, void* out) const {
  const uint16_t M = MajorVersion();
  const uint16_t m = MinorVersion();
  const uint16_t s = SubCode();
  const bool wide = M == kMajorWide || M == kMajorHumid || M == kMajorCounter;
  const bool alarms = ((M == kMajorSmall || M == kMajorWide) && m != 0) ||
                      (M == kMajorHumid && m > 1) || M == kMajorCounter;
  const bool segment =
      (M == kMajorWide && m != 0) || (M == kMajorHumid && m > 1) || M == kMajorCounter;
  // Within kMajorWide the limit lies inside minor 1: sub-code 2 answers no, sub-code 3 answers
  // yes, and minors from 2 up answer yes whatever the sub-code.
  const bool overwrite = ((M == kMajorSmall || M == kMajorHumid) && m != 0) ||
                         (M == kMajorWide && (m > 1 || (m == 1 && s > 2))) || M == kMajorCounter;
  const bool seconds = (M == kMajorWide && m > 3) || (M == kMajorHumid && m > 2) ||
                       M == kMajorInternal;
  auto yes = [](bool answer) { return answer; };
  switch (code) {
    case kCapChannelAlarms: return alarms;
    case kCapLoggingOption0:
    case kCapOverwriteWhenFull: return overwrite;
    // Wider than kCapOverwriteWhenFull, because kMajorInternal answers here too. SetStatusFlag
    // relies on the difference: such a logger gets the bit cleared but can never have it set.
    case kCapOverwriteSetting: return M == kMajorInternal || overwrite;
    case kCapHumidityPages:
      if (M != kMajorHumid) return false;
      return PutCapability(out, uint16_t{1});
    case kCapDisplayUnits: return (M == kMajorWide && m != 0) || (M == kMajorHumid && m > 2);
    case kCapDisplayChannelOption:
      return ((M == kMajorSmall || M == kMajorHumid) && m != 0) ||
             (M == kMajorWide && (m > 2 || (m == 2 && s != 0))) || M == kMajorCounter;
    // The readings start directly behind the header, so the address of the reading area is the
    // header size, and an unknown major fails here as it does there.
    case kCapReadingAreaAddress: return GetCapability(kCap1HeaderSize, out);
    case kCapAlarmCount1Max:
      if (!alarms) return false;
      return PutCapability(out, uint16_t{15});
    case kCapCounterValueMax:
      // The value is put before the answer is decided, so a caller without a counter receives a
      // maximum of 0 together with false.
      PutCapability(out, uint32_t{M == kMajorCounter ? 65535u : 0u});
      return M == kMajorCounter;
    case kCapCounterValue2Max:
      PutCapability(out, uint32_t{M == kMajorCounter ? kCounterWrap : 0u});
      return M == kMajorCounter;
    case kCapShortestInterval:
      // In seconds: 5 where intervals can be counted in seconds, 10 for kMajorHumid among those,
      // and 60 for firmware that counts in minutes only.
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
    default: return CProductModel::GetCapability(code, out);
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

// Two majors have a fixed size; for the other three it is decoded from bits 8 to 15 of
// capacityCode_, so that field must be set first. A code of 0x0700 has high nibble 0 and low
// nibble 7, which is in kSmallCodes, and gives 4,096. A result of 0 means the size is unknown, and
// callers treat it as a failure.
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

// Sets capacity and segment base together and returns false if either memory size or capacity
// stays 0. Two majors ignore the code given and use kSmallCapacity. LoadImage calls this before it
// restores the saved segment base, because the base is recalculated here.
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
  // MemorySize reads capacityCode_, so this call has to come after the assignments above.
  const uint32_t memory = MemorySize();
  segmentBase_ = 0;
  // The segment takes the last kSegmentBytes of memory, and only if header and readings fit below
  // it. The first comparison must stay ahead of the subtraction, which is unsigned and would wrap
  // to a huge number on a small memory. If any test fails the base stays 0, which means no
  // segment.
  if (Answers(kCap1Segment) && memory != 0 && capacity_ != 0 &&
      memory >= kSegmentBytes + HeaderSize() && memory - kSegmentBytes - HeaderSize() >= capacity_) {
    segmentBase_ = memory - kSegmentBytes;
  }
  return memory != 0 && capacity_ != 0;
}

bool CModelType1::CheckSegmentIdentity(const CMemBlock& segment) {
  // Both fields are cleared before any test, so a block that fails leaves no identity from an
  // earlier segment behind.
  segmentFormat_ = 0;
  segmentLength_ = 0;
  if (segment.Key() != kKeySegment || segment.PayloadLength() < kSegmentIdentityBytes) return false;
  const uint8_t* p = segment.GetDataAt(0);
  const uint16_t length = static_cast<uint16_t>(GetBE(p, 2));
  uint8_t sum = 0;
  // The check byte is the sum of all bytes before it, modulo 256: the cast on each step drops the
  // carry.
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

// Gives the longest write that may start at this address without crossing a page boundary. If 5
// bytes are left in the page and 16 are allowed, the answer is 5, and the next write then starts
// on a fresh page. An unknown major gives 0.
uint32_t CModelType1::WriteLength(uint32_t address) const {
  const uint16_t M = MajorVersion();
  uint32_t most = 9;
  uint32_t page = kSmallPage;
  if (M == kMajorWide || M == kMajorHumid || M == kMajorCounter) {
    page = kWidePage;
    // Minor 0 of the wide majors takes only 9 bytes at a time. kMajorCounter is named separately
    // because its only accepted minor is 0, which would otherwise put it in the 9-byte group.
    most = (M == kMajorCounter || MinorVersion() != 0) ? 16 : 9;
  } else if (M != kMajorSmall && M != kMajorInternal) {
    return 0;
  }
  const uint32_t within = address % page;
  return most + within >= page ? page - within : most;
}

// Works out which memory area holds the parameter, builds one block for it and copies that block
// to the expected, request and reply blocks, so all three agree on key, address and length. The
// whole area is read, not just the one parameter.
bool CModelType1::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  if (!CheckReadBlocks(request)) return false;
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  if (parameterId == kParamVersionCommand) return BuildVersionRequest(request);
  CMemBlock block;
  // The reply block is overwritten by Assign further down, so the flags the caller put on it are
  // carried over through the local block.
  block.SetFlags(reply->Flags());
  switch (parameterId) {
    // The counter register is not ordinary memory, so its request is assembled here byte by byte
    // instead of by BuildMemoryRead. ParseReplyBlock later recognises the answer by the same
    // command byte and high address byte.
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
      // These parameters sit in the segment on firmware that has one and in the header on older
      // firmware. The base used here may still be 0 if no header has been parsed; ApplySegmentBase
      // puts in the current one before sending.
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
      // This is a test on numeric order: every id from kParamAlarmE to kParamChannelValue is read
      // from the segment. An id added between the two is treated as a segment parameter as well.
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
  // A negative length counts as 0, since the cast to unsigned would otherwise ask for an enormous
  // buffer.
  const uint32_t length = block.Length() > 0 ? static_cast<uint32_t>(block.Length()) : 0;
  if (!reply->Assign(block) || !reply->Reserve(std::max(reply->Capacity(), block.DataLength() + length + 2))) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.DataLength() + length + 2, nullptr);
    return false;
  }
  reply->Fill(0, reply->Capacity(), 0);
  reply->SetLength(block.DataLength() + length);
  return true;
}

// A request can be built before the capacity code, and so the segment base, is known. This brings
// a segment block up to date with the current base, both in its address and in command bytes
// already assembled. Without a base the block loses its key and no longer counts as segment data.
// Blocks with other keys pass unchanged.
bool CModelType1::ApplySegmentBase(CMemBlock& block) const {
  if (block.Key() != kKeySegment) return true;
  if (segmentBase_ == 0) {
    block.SetKey(kMemKeyNone);
    return true;
  }
  block.SetAddress(segmentBase_);
  // Bytes 2 and 3 are an address only behind a command header. In a block that holds anything else
  // they would be data, and writing there would damage it.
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
  // Has to run before the family's step, so that this step works on the final address bytes.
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
  // The flag must be set after the version is stored and before CheckFirmwareVersion runs, or the
  // value just read would not be judged.
  flags_ |= kFlagInitVersionRead;
  ParseHeader(reply);
  return CheckFirmwareVersion(0);
}

// Needs the major version from an earlier version reply, because SetReadingCapacity interprets the
// code by it. A missing code counts as 0, which still succeeds on the majors with a fixed
// capacity. On failure status_ keeps its old value.
bool CModelType1::ParseHeader(CMemBlock& header) {
  bool found = false;
  const uint32_t code = Number(header, kParamCapacityCode, 0, &found);
  if (!SetReadingCapacity(found ? code : 0)) {
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return false;
  }
  status_ = static_cast<uint8_t>(Number(header, kParamStatus));
  return true;
}

// Picks out the replies that change the model's own state: version, counter register and header.
// Any other block is accepted as it is and returns true, so true does not mean that something was
// taken from it.
bool CModelType1::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (IsVersionReply(reply)) {
    TakeClock(reply, argument != 0);
    TakeVersions(reply.Data());
    return true;
  }
  if (reply.Key() == kKeyCommands && reply.DataLength() > 3 && reply.Data()[0] == kRegisterCommand &&
      reply.Data()[2] == static_cast<uint8_t>(kCounterRegister >> 8)) {
    // The old time must be moved before the new one is stored. After two reads the pair spans the
    // time between them; the register value itself is not taken here.
    previousCounterRead_ = latestCounterRead_;
    latestCounterRead_ = plat::GetClock().UtcNow();
    return true;
  }
  // The call with a null output only asks whether the block reaches as far as the status byte. A
  // partial header without it is accepted but not parsed.
  if (reply.Key() == kKeyHeader && reply.Address() == 0 && GetParameter(nullptr, reply, kParamStatus, 0)) {
    return ParseHeader(reply);
  }
  return true;
}

void CModelType1::GetTripPlaces(std::vector<TRIP_PLACE>& places) const {
  for (uint32_t id : {kParamBytesUsed, kParamStatus, kParamEndTime, kParamStartTime,
                      kParamTripCounter, kParamInterval}) {
    AddTripPlace(places, id);
  }
}

bool CModelType1::GetTripNumberPlace(TRIP_PLACE& place) const {
  return PlaceOfParam(place, kParamTripCounter);
}

// ---- parameters ----

bool CModelType1::NewerHeader() const {
  const uint16_t M = MajorVersion();
  const uint16_t m = MinorVersion();
  return (M == kMajorWide && m > 3) || (M == kMajorHumid && m > 2);
}

// Decides whether a row of the place table is valid for the current firmware and channel. Several
// rows may describe one parameter, and PlaceParam uses the first that passes.
bool CModelType1::PlaceApplies(PlaceRule rule, uint32_t channel) const {
  const uint16_t m = MinorVersion();
  switch (rule) {
    case PlaceRule::kAlways: return true;
    case PlaceRule::kNewerHeader: return NewerHeader();
    case PlaceRule::kOlderHeader: return !NewerHeader();
    case PlaceRule::kAlarms: return Answers(kCapChannelAlarms);
    case PlaceRule::kAlarmOption: return Answers(kCapChannelAlarms) && Answers(kCap1AlarmOption);
    case PlaceRule::kChannel0: return channel == 0;
    case PlaceRule::kChannel1: return channel != 0;
    case PlaceRule::kTwoTables: return channel <= 1;
    // Firmware that has the option but no interval in seconds keeps it in the kStatusSeconds bit,
    // so no separate place applies. Once that bit means the interval unit, the option needs its
    // own place: kMajorWide minor 2 uses the bit, minor 4 the place. GetStatusFlag and
    // SetStatusFlag depend on this split.
    case PlaceRule::kChannel0Extra:
      return !Answers(kCapLoggingOption0) || Answers(kCap1IntervalSeconds);
    case PlaceRule::kMinor0: return m == 0;
    case PlaceRule::kMinorNot1: return m != 1;
    case PlaceRule::kMinorAbove2: return m > 2;
    // Exact opposite of kDisplay51, so one of the two holds for any version: minor 2 with sub-code
    // 0 belongs here, minor 2 with sub-code 1 there. A change to one needs the same change in the
    // other.
    case PlaceRule::kDisplay24: return m < 2 || (m == 2 && SubCode() == 0);
    case PlaceRule::kDisplay51: return m > 2 || (m == 2 && SubCode() != 0);
    case PlaceRule::kHeaderLength: return HeaderSize() != 0;
    case PlaceRule::kCapacityLength: return true;
  }
  return false;
}

// Completes a declared parameter row with key, address, mask and length for this firmware. A mask
// or length of 0 in the table means that the declared value stays. False means that the parameter
// does not exist on this logger or that its segment has no known base.
bool CModelType1::PlaceParam(uint32_t id, uint32_t channel, ParamRow& row) const {
  const uint16_t M = MajorVersion();
  const uint16_t m = MinorVersion();
  // The older generations fill a shorter text with blanks.
  if (row.form == ParamForm::kText &&
      ((M == kMajorSmall && m == 0) || (M == kMajorWide && m < 3) || (M == kMajorHumid && m < 2))) {
    row.access |= kParamPadBlanks;
  }
  const uint8_t generation = GenerationOf(M);
  const bool c1 = channel != 0;
  // The binary search compares ids only and needs kPlaces sorted by id. A row out of order could
  // be missed without any error.
  const auto [first, last] = std::equal_range(
      std::begin(kPlaces), std::end(kPlaces), Place{static_cast<Param>(id), 0, {}, 0, 0, 0},
      [](const Place& a, const Place& b) { return a.id < b.id; });
  for (const Place* place = first; place != last; ++place) {
    if ((place->generations & generation) == 0 || !PlaceApplies(place->rule, channel)) continue;
    uint32_t base = 0;
    if (place->key == kKeySegment) {
      // Ends the search instead of trying the next row: without a base the offset would point into
      // the header or the readings.
      if (segmentBase_ == 0 || !Answers(kCap1Segment)) return false;
      base = segmentBase_;
    }
    row.key = place->key;
    // Segment rows hold offsets from the segment base, header rows hold addresses from 0.
    row.address = base + (c1 ? place->at1 : place->at0);
    if (place->mask0 != 0) row.mask = c1 ? place->mask1 : place->mask0;
    if (place->length != 0) row.length = place->length;
    if (place->rule == PlaceRule::kHeaderLength) row.length = static_cast<int32_t>(HeaderSize());
    if (place->rule == PlaceRule::kCapacityLength) row.length = static_cast<int32_t>(capacity_);
    return true;
  }
  return false;
}

namespace {

// The serial text of the four stored bytes: "%.2d%.2X-%.1X%.2X".
void FormatSerial(const uint8_t* p, char* out) {
  // Bit 7 of the first byte is not part of the number. Bytes 0x8C, 0x3A, 0x05 and 0xF0 give
  // "123A-5F0". The output needs room for 16 characters.
  std::snprintf(out, 16, "%.2d%.2X-%.1X%.2X", p[0] & 0x7F, p[1], p[2], p[3]);
}

// 0-9 for a decimal digit, 10-15 for 'A' to 'F'; nothing for any other character.
std::optional<uint8_t> DigitOf(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

// Both GetParameter and SetParameterData ask this first, so for other sensors the high byte looks
// absent. The step code below relies on that answer to choose between a one-byte and a two-byte
// step.
bool CModelType1::StepHighHeld(const CMemBlock& block, uint32_t parameterId, uint32_t channel) {
  // The high byte of the step belongs to a counter input (sensor code 15) only.
  return parameterId != kParamStepHigh || Number(block, kParamSensorCode, channel) == 15;
}

bool CModelType1::GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                               uint32_t argument) {
  if (!StepHighHeld(block, parameterId, argument) ||
      !CModelFamily134::GetParameter(out, block, parameterId, argument)) {
    return false;
  }
  // The second channel of a logger with a counter input is the counter.
  if (out != nullptr && parameterId == kParamSensorCode && argument != 0 &&
      Answers(kCapCounterChannel)) {
    StoreNative<uint16_t>(out, 15);
  }
  return true;
}

bool CModelType1::SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                                   uint32_t argument) {
  return StepHighHeld(block, parameterId, argument) &&
         CModelFamily134::SetParameterData(block, in, parameterId, argument);
}

bool CModelType1::GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                              std::span<const uint8_t> bytes, uint32_t argument) {
  const uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormAlarmDelay: {
      ParamRow field = row;
      field.form = ParamForm::kU16;
      return ReadParamValue(field, bytes, out);
    }
    case kFormSerial: FormatSerial(p, static_cast<char*>(out)); return true;
    case kFormStep: {
      double v = p[0];
      bool found = false;
      const uint16_t high = static_cast<uint16_t>(Number(block, kParamStepHigh, argument, &found));
      // The high byte counts only if it was found: 0x2C with a high byte of 2 reads as 556, and 44
      // without one.
      if (found) v += high * 256.0;
      StoreNative<double>(out, v);
      return true;
    }
    default: return CModelFamily134::GetOwnParam(out, block, row, bytes, argument);
  }
}

bool CModelType1::SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                              const void* in, uint32_t argument) {
  uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormAlarmDelay: {
      const uint32_t v = LoadNative<uint32_t>(in);
      // Only kMajorSmall with the alarm option stores the delay as a masked field. Elsewhere the
      // low four bits are written to both halves of the byte, so 7 becomes 0x77.
      if (Answers(kCap1AlarmOption) && MajorVersion() == kMajorSmall) {
        WriteMaskedBits(p[0], static_cast<uint8_t>(v), row.mask);
      } else {
        p[0] = static_cast<uint8_t>((v & 0x0F) * 0x11);
      }
      return true;
    }
    case kFormSerial: {
      // "NNHH-HHH": two decimal digits, two hex digits, a dash, three hex digits; the
      // text the format gives, and nothing else, goes back into the same bytes.
      const char* text = static_cast<const char*>(in);
      if (strnlen(text, 16) != 8 || text[4] != '-') {
        SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
        return false;
      }
      uint8_t d[8] = {};
      // All characters are checked before the first byte is written, so a refused text leaves the
      // block unchanged. Index 4 is the dash, already tested. Lower-case hex digits are refused
      // because DigitOf knows only capitals.
      for (size_t i = 0; i < 8; ++i) {
        if (i == 4) continue;
        const std::optional<uint8_t> v = DigitOf(text[i]);
        if (!v || (i < 2 && *v > 9)) {
          SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
          return false;
        }
        d[i] = *v;
      }
      // Bit 7 is kept because FormatSerial hides it and the text cannot carry it. The largest
      // number, 99, fits in the other seven bits. "123A-5F0" puts 12 here, then 0x3A, 0x05 and
      // 0xF0 in the next three bytes.
      p[0] = static_cast<uint8_t>((p[0] & 0x80) | (d[0] * 10 + d[1]));
      p[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
      p[2] = static_cast<uint8_t>(d[5]);
      p[3] = static_cast<uint8_t>(d[6] << 4 | d[7]);
      return true;
    }
    case kFormStep: {
      double v = std::round(LoadNative<double>(in));
      v = std::clamp(v, 0.0, 65535.0);
      uint32_t stored = static_cast<uint32_t>(v);
      // A step of 0 is never stored; anything that rounds to 0 becomes 1.
      if (stored == 0) stored = 1;
      const uint8_t high = static_cast<uint8_t>(stored >> 8);
      // The call with a null input tests whether this channel has a high byte. If so, 556 is split
      // into 2 and 0x2C. If not, it is limited to 255, since keeping just the low byte would turn
      // it into 44.
      if (SetParameterData(block, nullptr, kParamStepHigh, argument)) {
        uint32_t h = high;
        SetParameterData(block, &h, kParamStepHigh, argument);
      } else if (stored > 255) {
        stored = 255;
      }
      p[0] = static_cast<uint8_t>(stored);
      return true;
    }
    default: return CModelFamily134::SetOwnParam(block, row, bytes, in, argument);
  }
}

// GetParameter writes through an untyped pointer, so the variable must match the parameter's form:
// a double for limits and steps, a signed integer for kI32. Other forms go through Number. A
// failed read gives 0.0, which only found can tell from a real zero.
double CModelType1::Real(const CMemBlock& block, uint32_t parameterId, uint32_t channel, bool* found) {
  const ParamRow* row = DeclaredParam(parameterId);
  const ParamForm form = row != nullptr ? row->form : ParamForm::kNone;
  if (form == kFormLimit || form == kFormStep) {
    double v = 0.0;
    const bool ok = GetParameter(&v, block, parameterId, channel);
    if (found != nullptr) *found = ok;
    return ok ? v : 0.0;
  }
  if (form == ParamForm::kI32) {
    int32_t v = 0;
    const bool ok = GetParameter(&v, block, parameterId, channel);
    if (found != nullptr) *found = ok;
    return ok ? v : 0.0;
  }
  return Number(block, parameterId, channel, found);
}

// The unit comes from status_, not from the block passed in, so this header must have been parsed
// first. A stored 15 means 900 seconds, or 15 if the seconds bit is set and supported. A stored 0
// counts as 1, so the result is not zero.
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
      // With one channel the channel bits are not looked at: channel 0 is on, and no other exists.
      if (channels == 1) return channel == 0;
      return (status_ & (channel == 0 ? kStatusChannel0 : kStatusChannel1)) != 0;
    }
    case kFlagKindNoStartTime: return (status_ & kStatusNoStartTime) != 0;
    case kFlagKindOverwrite: return Answers(kCapOverwriteWhenFull) && (status_ & kStatusOverwrite) != 0;
    case kFlagKindWrapped: return Answers(kCapOverwriteWhenFull) && (status_ & kStatusWrapped) != 0;
    default: return false;
  }
}

// Changes the status_ member, not the status byte inside the block. Only kFlagKindChannel0Extra
// writes to the block, when the parameter has a place there. False means that the firmware cannot
// hold the flag.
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
      // Falls back to the status bit when the parameter has no place, which matches the order
      // GetStatusFlag reads in.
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
      // Loggers with only the setting get the bit cleared whatever value was asked for, and the
      // caller is still told false.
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
  // No buffer is a valid question: true then means that the channel set is complete enough to have
  // a model name.
  if (buffer == nullptr || size == 0) return true;
  auto property = [](const CSensorChannel* c, uint32_t index) {
    return c != nullptr && c->GetKind() == kChannelTemperature && c->GetProperty(index, nullptr);
  };
  const bool probe = property(c0, kPropTableIsVOrZ) || property(c1, kPropTableIsVOrZ);
  const uint32_t status = channels->StatusFlags();
  const uint16_t count = channels->ChannelCount();
  auto kindOf = [](const CSensorChannel* c) { return c != nullptr ? c->GetKind() : kChannelNone; };
  // The first matching case wins, so the order of the tests is part of the rule. A two-channel set
  // with humidity on the second channel gets 3 and never reaches the general two-channel codes 6
  // and 7.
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
    // One of the two pointers is set, as the test at the top has ruled out that both are null, so
    // the result can be used without another check.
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
  // The codes count from 1 and the table from 0. Fit 10 without the probe property therefore
  // starts the name with "VH-K0".
  text += kFitCodes[fit - 1];
  AppendSensorsAndMemory(text, c0, c1, MemorySize());
  if ((status & kSetDisplayOptions) != 0) text += "-L";
  // A name longer than the buffer is cut and still ends with a zero byte; the method returns true
  // in that case too.
  std::snprintf(buffer, size, "%s", text.c_str());
  return true;
}
