// Versions, capabilities, records, parameters and the request packets of the type-2 model.
#include "devicelib/loggers/type2/model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/type2/codes.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"
#include "platform/clock.h"

using namespace type2;

namespace {

// The display codes of the old channel layout, by stored index.
constexpr uint16_t kDisplayCodesOld[] = {3, 2, 252, 251, 250, 249, 248, 247, 246, 245};
// Here the codes sit one place further on than in the old table, with 255 in front: stored index 1
// means 3 here but 2 there. Each table must keep its order, since GetOwnParam uses the stored byte
// as an index and SetOwnParam stores the index it finds.
constexpr uint16_t kDisplayCodesEarly[] = {255, 3, 2, 252, 251, 250, 249, 248, 247, 246, 245};

// The labels of the layout below L 3.
constexpr uint32_t kOldLabels[] = {32384, 32447, 32426};

}  // namespace

CModelType2::CModelType2(CConnection* owner)
    : CProductModel(owner, ProductTables{2, kCapabilities, kParams}) {}

CModelType2::~CModelType2() = default;

// ---- versions and capabilities ----

bool CModelType2::OldChannelLayout() const {
  // The second test matters for minor versions above 4: 2.6 with a secondary version of 2.52 still
  // counts as old, while 2.6 with 3.0 doesn't. Until ParseStatusReply has set the secondary
  // version it is 0.0, so a major version of 2 or less then counts as old too.
  return MajorVersion() <= 2 && (MinorVersion() <= 4 || Secondary().MajorVersion() <= 2);
}

// The result tells whether the model has the capability, and the value goes to `out`. The two
// counter limits accept a null `out` as a plain question, and with a buffer they write 0 even when
// the answer is false.
bool CModelType2::GetCapability(uint32_t code, void* out) const {
  const bool counter = FAtLeast(3, 2);
  switch (code) {
    case kCapStartModes:
      return PutCapability(out, FAtLeast(2, 5) ? kStartModesNew : kStartModesOld);
    case kCapChannelKinds:
      // The value is written even while it is 0; the false result then tells the caller that the
      // resolution isn't known yet.
      PutCapability(out, resolution_);
      return resolution_ != 0;
    case kCapHumidityPages:
      return PutCapability(out, uint16_t{L() > 0x0200 && F() > 0x0204 ? uint16_t{2} : uint16_t{1}});
    case kCapWholeByteChannels: return WholeByteChannels();
    case kCapCounterValueMax:
      if (out == nullptr) return counter;
      PutCapability(out, counter ? 0xFFFFu : 0u);
      return counter;
    case kCapCounterValue2Max:
      if (out == nullptr) return counter;
      PutCapability(out, counter ? 999999u : 0u);
      return counter;
    case kCapPasswordProtectable:
      return AnswerOnePassword(out, uint16_t{3});
    case kCapCounterChannel: return counter ? PutCapability(out, uint16_t{1}) : false;
    case kCapClockReference:
      if (out == nullptr) return false;
      return PutCapability(out, clockReference_);
    case kCapChannelCount: {
      const uint16_t major = MajorVersion();
      // Versions 2.4 and 2.5 give 4 and 6 channels, and major version 3 gives 9 whatever its minor
      // version. Any other major version is an error that carries the number, so a new generation
      // has to be added here before its channels can be counted.
      if (major == 1 || major == 2) {
        return PutCapability(out, uint16_t{MinorVersion() > 4 ? uint16_t{6} : uint16_t{4}});
      }
      if (major == 3) return PutCapability(out, uint16_t{9});
      SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, major, nullptr);
      return false;
    }
    case kCapDropReplyChecksum: return F() > 0x0205;
    case kCapChannelRecordLength:
      // These are the lengths that ReservedLength sets aside for a channel record, so the two
      // places must change together.
      return PutCapability(out, uint16_t{MajorVersion() < 3 ? uint16_t{21} : uint16_t{31}});
    case kCapBitPositions: return BitPositions();
    case kCapPageCount:
      // PlaceParam and the page reads in BuildReadRequestList take this count as their upper
      // bound.
      return PutCapability(out, uint16_t{Secondary().MajorVersion() < 3 ? uint16_t{3} : uint16_t{5}});
    default: return CProductModel::GetCapability(code, out);
  }
}

// The clock reference is the one value that can be set. Other codes return false without recording
// an error, whereas a null value for the right code records one.
bool CModelType2::SetCapability(uint32_t code, const void* value) {
  if (code != kCapClockReference) return false;
  if (value == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  clockReference_ = LoadNative<plat::SYSTEMTIME>(value);
  return true;
}

// The pair 0.0 has to pass, because ParseVersionReply sets it before the status page has been
// read. Otherwise the list is exact: 2.52, 3.0 and 3.1 pass, 2.53 doesn't.
bool CModelType2::InitVersionServed() const {
  const uint16_t major = Secondary().MajorVersion();
  const uint16_t minor = Secondary().MinorVersion();
  return (major == 0 && minor == 0) || (major == 2 && minor == 52) ||
         (major == 3 && (minor == 0 || minor == 1));
}

// What is tested is the secondary version, not the firmware version, so the result depends on
// which reply was parsed last. Callers also use it just to record the error that goes with an
// unserved version.
bool CModelType2::CheckFirmwareVersion(uint32_t) {
  const uint16_t major = Secondary().MajorVersion();
  const uint16_t minor = Secondary().MinorVersion();
  if (!InitVersionServed()) {
    // Two 16-bit numbers and the point take 11 characters at most, so the text and its terminator
    // fit.
    char text[16];
    std::snprintf(text, sizeof text, "%hu.%2hu", major, minor);
    SetError(Owner(), VMAPI_ERR_INIT_VERSION, 0, text);
    return false;
  }
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

// The first reply of the pair: it sets the firmware version and puts the secondary version back to
// 0.0, so ParseStatusReply has to come after it. Run in the other order, the version read from the
// status page would be lost.
bool CModelType2::ParseVersionReply(CMemBlock& reply) {
  if (reply.DataLength() <= 4 || reply.Data()[0] != kVersionRequest ||
      reply.PayloadLength() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t firmware = *reply.GetDataAt(0);
  // The high four bits are the major version and the low four the minor one: 0x26 becomes 2.6.
  SetVersion(firmware >> 4, firmware & 0x0F);
  SetSubCode(0);
  Secondary().SetVersion(0, 0);
  Secondary().SetSubCode(0);
  // This has to follow SetVersion, since record support depends on the version. Firmware with a
  // resolution record starts at 0, meaning not yet known; other firmware gets the fixed value 8.
  resolution_ = SupportsRecord(kRecResolution) ? 0 : 8;
  return CheckFirmwareVersion(0);
}

// The secondary version is text inside the page, read through GetParameter like any other
// parameter. It is stored before it is checked, so after a refusal the model still holds the
// version that was refused.
bool CModelType2::ParseStatusReply(CMemBlock& reply) {
  if (reply.Key() != kKeyInitPage || reply.PayloadLength() <= 11) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  uint8_t text[kVersionBytes] = {};
  uint16_t major = 0;
  uint16_t minor = 0;
  if (!GetParameter(text, reply, kParamVersionText, 0) || !ParseVersionText(text, major, minor)) {
    SetError(Owner(), VMAPI_ERR_INIT_REGION_INVALID, 0, nullptr);
    return false;
  }
  Secondary().SetVersion(major, minor);
  Secondary().SetSubCode(0);
  return CheckFirmwareVersion(0);
}

// ---- records ----

bool CModelType2::SupportsRecord(uint32_t code) const {
  // The end mark is no record, and the early return keeps it from being reported as an unknown
  // code.
  if (code == kRecListEnd) return false;
  const RecordRow* row = FindRecord(code);
  if (row == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, code, nullptr);
    return false;
  }
  switch (row->support) {
    case Support::kAlways: return true;
    case Support::kFrom205: return FAtLeast(2, 5);
    case Support::kUpTo205: return F() <= 0x0205;
    case Support::kFrom206: return FAtLeast(2, 6);
    case Support::kFrom302: return FAtLeast(3, 2);
    case Support::kMajor3: return MajorVersion() >= 3;
    case Support::kFrom205OrFile:
      // Older firmware passes too when the connection is bad or isn't a device connection, so the
      // answer for the same version can differ between a logger and a file.
      return FAtLeast(2, 5) || IsBadConnection(Owner()) ||
             !Owner()->Descriptor().IsDeviceConnection();
  }
  return false;
}

// Gives the room to set aside for a record in a reply, not its actual length, which the record
// states in its own count byte. Where the length depends on the generation, major version 3
// decides. An unknown code gives 0 with no error; AddQuery rules such codes out beforehand.
uint32_t CModelType2::ReservedLength(uint32_t code) const {
  const RecordRow* row = FindRecord(code);
  if (row == nullptr) return 0;
  const bool three = MajorVersion() >= 3;
  switch (row->reserve) {
    case Reserve::kFixed: return row->length;
    case Reserve::kLimit: return three ? 7 : 5;
    case Reserve::kChannel: return three ? 31 : 21;
    case Reserve::kSelfTest: return three ? 13 : 5;
    case Reserve::kResolution: return three ? 11 : 9;
  }
  return 0;
}

// Puts the supported codes of the list into one query packet and queues it with its expected start
// and its reply. The list must end with kRecListEnd. An unknown code fails before anything is
// queued, while a list with no supported code succeeds and queues nothing.
bool CModelType2::AddQuery(CBlockTransfer& transfer, const uint8_t* codes, bool flagA,
                           bool flagB) {
  uint8_t bytes[kRequestHeader + kMostCodesPerQuery] = {kQueryRecords, 0};
  uint32_t count = 0;
  uint32_t room = 0;
  uint16_t items[kMemBlockMaxItems];
  uint16_t itemCount = 0;
  items[itemCount++] = kItemQuery;
  const bool device = !IsBadConnection(Owner()) && Owner()->Descriptor().IsDeviceConnection();
  for (const uint8_t* p = codes; *p != kRecListEnd; ++p) {
    if (FindRecord(*p) == nullptr) {
      SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, *p, nullptr);
      return false;
    }
    // The limit keeps the codes inside `bytes`; further ones are left out of the packet. The loop
    // still runs to the end mark, so an unknown code late in the list is found all the same.
    if (!SupportsRecord(*p) || count == kMostCodesPerQuery) continue;
    bytes[kRequestHeader + count++] = *p;
    room += ReservedLength(*p);
    // This enlarges the reserved reply buffer and nothing else; the packet sent is the same for a
    // device and a file.
    if (device && *p >= kRecChannel0 && *p <= kRecChannelLast) room += kChannelRecordTextRoom;
    if (itemCount < kMemBlockMaxItems) items[itemCount++] = FindRecord(*p)->item;
  }
  if (count == 0) return true;
  // The count can't be filled in earlier, because unsupported codes are skipped on the way.
  bytes[1] = static_cast<uint8_t>(count);
  uint16_t flags = kBlockQuery;
  if (flagA) flags |= kMemBlockNotInImage;
  if (flagB) flags |= kMemBlockReadFromDevice;

  CRequestBlocks blocks(true, true, true);
  bool ok = blocks.IsComplete();
  if (ok) {
    CMemBlock& request = *blocks.Request();
    request.SetRange(kKeyRecords, kQueryRecords, static_cast<int32_t>(kRequestHeader + count));
    ok = request.SetData(bytes, kRequestHeader + count);
    request.SetRequest(kProfileType, kChecksumKind, 0, kMemBlockNoItem, 0);
    for (uint16_t i = 0; i < itemCount; ++i) request.AddItems(items[i], 1);
    request.SetHeaderLength(kRequestHeader);
    request.SetFlags(flags);

    CMemBlock& expected = *blocks.Expected();
    // The reply repeats the request code but then carries its own count and records, so the
    // comparison is cut down to the first byte.
    ok = ok && expected.Assign(request) && expected.SetLength(1);
    expected.SetRange(kKeyRecords, kQueryRecords, 0);

    // The reply: the request code, the count, the records and the status byte, as long as
    // the logger makes it; the frame announces its length in its count byte.
    CMemBlock& reply = *blocks.Reply();
    // The capacity covers the longest reply and the length starts at the shortest, header and
    // status byte. One channel record on major version 3, without the extra device room, reserves
    // 2 + 31 + 1 = 34 bytes and starts with a length of 3.
    ok = ok && reply.Assign(request) && reply.Reserve(kRequestHeader + room + 1) &&
         reply.SetLength(kRequestHeader + 1);
    if (ok) {
      reply.Fill(0, reply.Capacity(), 0);
      reply.SetRange(kKeyRecords, kQueryRecords, 0);
      reply.SetFlags(static_cast<uint16_t>(flags | kMemBlockVariableLengthReply));
      // The part of the frame that doesn't vary with the count byte. The extra byte follows the
      // same version test as kCapDropReplyChecksum, so both must be changed together.
      const uint16_t constant = static_cast<uint16_t>(kFrameLead + kRequestHeader + 1 +
                                                      (F() > 0x0205 ? 1 : 0));
      // The position of the count byte, right behind the request code, goes in from bit 6 upwards
      // and the constant part in the six bits below. The constant must stay under 64, or it would
      // run into the position.
      reply.SetLengthDescriptor(static_cast<uint16_t>(0x1000 | (kFrameLead + 1) << 6 | constant));
    }
  }
  if (!ok || !transfer.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kRequestHeader + room, nullptr);
    return false;
  }
  return true;
}

namespace {

// A request, its expected reply start and its reply for a read of `length` data bytes
// (the reply's payload) behind the echoed request bytes.
bool AddReadTriple(CBlockTransfer& transfer, const uint8_t* bytes, uint32_t count, int32_t key,
                   uint32_t address, uint32_t length, uint16_t item, uint16_t flags,
                   CConnection* owner) {
  CRequestBlocks blocks(true, true, true);
  bool ok = blocks.IsComplete();
  if (ok) {
    CMemBlock& request = *blocks.Request();
    // The range describes the data that is wanted, not the packet: key, address and length say
    // where the answer belongs, while the bytes to send are set separately.
    request.SetRange(key, address, static_cast<int32_t>(length));
    ok = request.SetData(bytes, count);
    request.SetRequest(kProfileType, kChecksumKind, 0, item, 1);
    request.SetHeaderLength(kRequestHeader);
    request.SetPrefixLength(0);
    request.SetFlags(flags);
    // The reply starts with the request's own bytes, its count raised by the data.
    ok = ok && blocks.Expected()->Assign(request);
    CMemBlock& reply = *blocks.Reply();
    ok = ok && reply.Assign(request) && reply.SetLength(count + length);
    if (ok) {
      reply.Fill(0, reply.Capacity(), 0);
      // The echoed bytes behind the two header bytes are declared as prefix, which makes the
      // payload start at the data. A 5-byte request for 32 bytes has a 37-byte reply with a prefix
      // of 3.
      reply.SetPrefixLength(static_cast<uint8_t>(count - kRequestHeader));
    }
  }
  if (!ok || !transfer.AddRequest(blocks)) {
    SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, count + length, nullptr);
    return false;
  }
  return true;
}

}  // namespace

// `start` and `length` count bits when BitPositions() is true and bytes otherwise, and the chunk
// limit changes with the unit. Refusing a length of 0 also keeps the inclusive end from falling
// before the start.
bool CModelType2::AddReadingsRead(CBlockTransfer& transfer, uint32_t start, uint32_t length) {
  const bool bits = BitPositions();
  if (length == 0 || length > (bits ? kReadingChunkBits : kReadingChunkBytes)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, length, nullptr);
    return false;
  }
  const uint32_t end = start + length - 1;
  uint8_t bytes[kRequestHeader + 8] = {kReadReadings};
  uint32_t count;
  if (bits) {
    count = 8;
    PutU32BE(bytes + 2, start);
    PutU32BE(bytes + 6, end);
  } else {
    count = 4;
    // Both positions have to fit into 16 bits here, as the casts keep just the lower half.
    PutU16BE(bytes + 2, static_cast<uint16_t>(start));
    PutU16BE(bytes + 4, static_cast<uint16_t>(end));
  }
  bytes[1] = static_cast<uint8_t>(count);
  // The reply carries the bytes the positions touch.
  const uint32_t w = bits ? 8 : 1;
  // Bit positions are turned into whole bytes, counting those touched partly at either end. Start
  // 12 with length 10 ends at bit 21, so bytes 1 and 2 are covered and the count is 2; in byte
  // units the same numbers give first 12 and count 10.
  const uint32_t first = start / w;
  const uint32_t bytesCovered = end / w - first + 1;
  return AddReadTriple(transfer, bytes, kRequestHeader + count, kKeyReadings, first, bytesCovered,
                       kItemReadings, 0, Owner());
}

bool CModelType2::BuildReadRequest(CRequestBlocks&, uint32_t area, uint32_t) {
  // Every read of this type goes through BuildReadRequestList.
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, area, nullptr);
  return false;
}

bool CModelType2::BuildReadRequestList(CBlockTransfer& transfer, uint32_t area,
                                       uint32_t argument, bool flagA, bool flagB) {
  // The flags don't mean the same as in AddQuery: there `flagA` keeps the block out of the image
  // and `flagB` asks for a read from the device, which is what `flagA` does here.
  const uint16_t flags = static_cast<uint16_t>((flagA ? kMemBlockReadFromDevice : 0) |
                                               (flagB ? kBlockFlagB : 0));
  auto read = [&](int32_t key, uint32_t address, uint32_t length) {
    // The address goes out high byte first, and the length has a single byte, so one read can't
    // ask for more than 255 bytes.
    const uint8_t bytes[] = {kReadMemory, 3, static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), static_cast<uint8_t>(length)};
    return AddReadTriple(transfer, bytes, sizeof bytes, key, address, length, kItemReadMemory,
                         flags, Owner());
  };
  auto page = [&](uint32_t n) {
    // The pages are laid out by the initialisation: one this library does not serve has
    // none it knows. A logger not yet initialised (0.00) keeps the pages it has.
    if (!InitVersionServed()) {
      // Called for the error it records; its result is known to be false at this point.
      CheckFirmwareVersion(0);
      return false;
    }
    if (n >= kConfigPageCount + 1) return true;
    uint16_t pages = 0;
    GetCapability(kCapPageCount, &pages);
    // A page the logger doesn't have counts as nothing to read: the call succeeds and queues no
    // request. With a page count of 3 that holds for page 3 and above.
    if (n >= pages) return true;
    return read(PageKey(n), PageAddress(n), kPageBytes);
  };
  const uint16_t lMajor = Secondary().MajorVersion();
  CParamLocation at;
  // These areas don't depend on the page layout and come first, so they can be read even while the
  // secondary version is still 0.0. For the areas below, that version ends in the final false.
  switch (area) {
    case kParamBatteryCounter:
      GetParameterLocation(at, kParamBatteryCounter, 0);
      return read(kKeyControl, at.address, static_cast<uint32_t>(at.length));
    case kParamReadingsMode: {
      if (!GetParameterLocation(at, kParamReadingsMode, 0)) return true;
      const uint8_t bytes[] = {kReadControl, 4, 0, static_cast<uint8_t>(at.address >> 8),
                               static_cast<uint8_t>(at.address), 1};
      return AddReadTriple(transfer, bytes, sizeof bytes, kKeyControl, at.address, 1,
                           kItemControlRead, flags, Owner());
    }
    case kParamVersionText: return read(kKeyInitPage, kInitPageAddress, kPageBytes);
    case kParamSerial: return read(kKeySerial, kSerialAddress, kSerialBytes);
    case kParamPage: return page(argument);
    default: break;
  }
  if (lMajor == 2) {
    // Below 2.52 every remaining area is refused with a version error, before the area is even
    // looked at.
    if (Secondary().MinorVersion() <= 51) {
      CheckFirmwareVersion(0);
      return false;
    }
    switch (area) {
      case kParamDescription:
      case kParamUnpaired:
      case kParamPassword:
      case kParamLabelA:
      case kParamProtection:
      case kParamOption08:
      case kParamOption10:
      case kParamOption20:
      case kParamOption08b:
      case kParamFahrenheit:
      case kParamOption04: return page(2);
      case kParamHumidityPage: return page(1);
      case kParamTypeCode:
      case kParamDisplayCode:
      case kParamUpperLimit:
      case kParamLowerLimit:
      case kParamThirdValue:
        // On the newer channel layout these values aren't read from page 0, and the false result
        // comes without a recorded error. The same rule stands in the branch for major version 3.
        if (!OldChannelLayout()) return false;
        return page(0);
      default: return false;
    }
  }
  if (lMajor == 3) {
    switch (area) {
      case kParamLabelB: return page(4);
      case kParamReadingsMode:
      case kParamOptionWord:
      case kParamSerial:
      case kParamPage:
      case kParamCheckByte: return false;
      // The argument picks the series: 0 reads page 1, anything above reads page 2.
      case kParamHumidityPage: return page(argument > 0 ? 2 : 1);
      case kParamLabelA: return page(3);
      case kParamChannelName: return page(2);
      case kParamTypeCode:
      case kParamDisplayCode:
      case kParamUpperLimit:
      case kParamLowerLimit:
      case kParamThirdValue:
        if (!OldChannelLayout()) return false;
        return page(0);
      default:
        // Parameters without a case of their own are taken to be on page 0. A new one that lies
        // elsewhere needs its own case above, or the wrong page will be read.
        if (area > kLastParam) return false;
        return page(0);
    }
  }
  return false;
}

// ---- replies and requests ----

void CModelType2::GetTripPlaces(std::vector<TRIP_PLACE>& places) const {
  // The places are appended, so what the caller already has in the list stays. The record code
  // serves as the item within the block of records.
  for (uint8_t code : {kRecLoggingState, kRecInterval, kRecStartTime, kRecMemoryPosition,
                       kRecFirstReading, kRecLastReading}) {
    TRIP_PLACE place;
    place.key = kKeyRecords;
    place.item = code;
    places.push_back(place);
  }
}

// Takes the model's state out of a records reply and lets other blocks pass with true. A nonzero
// `argument` makes it stricter: the records must match the query last prepared, and a clock record
// then renews the clock reference instead of just filling an empty one.
bool CModelType2::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (reply.Key() != kKeyRecords || reply.DataLength() < kRequestHeader + 1 ||
      reply.Data()[0] != kQueryRecords) {
    return true;
  }
  const uint8_t* data = reply.Data();
  const uint32_t end = reply.DataLength() - 1;  // the status byte
  if (argument != 0 && !AnswersQuery(data, end)) {
    SetError(Owner(), VMAPI_ERR_INVALID_RESPONSE, data[kRequestHeader], nullptr);
    return false;
  }
  const plat::SYSTEMTIME now = plat::GetClock().UtcNow();
  for (uint32_t pos = kRequestHeader; pos + 1 < end;) {
    const uint8_t* rec = data + pos;
    const uint32_t length = kRecordOverhead + 2u * rec[1];
    // A record that runs past the end stops the walk without an error, and what the earlier
    // records have set stays set.
    if (pos + length > end) break;
    switch (rec[0]) {
      case kRecLoggingState:
        // From major version 3 the wrapped flag comes from this record; for earlier versions the
        // memory position record supplies it.
        if (MajorVersion() > 2) {
          modelFlags_ = (rec[2] & kStateWrapped) != 0 ? modelFlags_ | kModelWrapped
                                                      : modelFlags_ & ~kModelWrapped;
        }
        break;
      case kRecClock:
        if (clockReference_.wYear == 0 || argument != 0) clockReference_ = now;
        break;
      case kRecMemoryPosition: {
        // This leaves the switch, not the loop, so a short record is skipped and the next one is
        // still read.
        if (length < 7) break;
        bool wrapped = Wrapped();
        if (MajorVersion() < 3) {
          // Up to major version 2 the record holds two 16-bit positions, and a nonzero second one
          // means that the memory has wrapped.
          wrapped = rec[4] != 0 || rec[5] != 0;
          modelFlags_ = wrapped ? modelFlags_ | kModelWrapped : modelFlags_ & ~kModelWrapped;
        }
        // The position is kept in bits. A 32-bit value is taken as it is; a byte position is
        // multiplied by 8 and comes from the second word once wrapped. With the words 0x1F00 and
        // 0x0120 the second counts, and 288 * 8 gives 2304.
        if (BitPositions()) {
          position_ = static_cast<int32_t>(GetU32BE(rec + 2));
        } else {
          position_ = static_cast<int32_t>(GetU16BE(rec + (wrapped ? 4 : 2))) * 8;
        }
        break;
      }
      case kRecEnableMask:
        // An all-zero mask doesn't replace one already known; if there is none, the low eight bits
        // are switched on. The bytes 1 and 3 give 259. The flag set below marks this form of the
        // mask, and the enable bits record clears it again.
        if (rec[2] != 0 || rec[3] != 0) {
          enableMask_ = rec[2] * 256u + rec[3];
        } else if (enableMask_ == 0) {
          enableMask_ = 255;
        }
        stateFlags_ |= kStateMaskByIndex;
        break;
      case kRecEnableBits:
        enableMask_ = rec[3];
        stateFlags_ &= static_cast<uint16_t>(~kStateMaskByIndex);
        break;
      default:
        if (rec[0] >= kRecCounter0 && rec[0] <= kRecCounter2) {
          const int k = rec[0] - kRecCounter0;
          // The old time has to be moved before the new one is stored, or both would hold the
          // current time.
          counterPrevious_[k] = counterLatest_[k];
          counterLatest_[k] = now;
        } else if (rec[0] >= kRecChannel0 && rec[0] <= kRecChannelLast && length > kCfgKind) {
          // The series flags are just switched on here, not off. PrepareRequest reads them to
          // decide whether a humidity page is wanted.
          if (rec[kCfgKind] == kCodeSeriesA) seriesA_ = 1;
          if (rec[kCfgKind] == kCodeSeriesB) seriesB_ = 1;
        }
        break;
    }
    pos += length;
  }
  return true;
}

bool CModelType2::AnswersQuery(const uint8_t* data, uint32_t end) const {
  // The logger answers the codes asked in their order, each it supports once.
  size_t next = 0;
  for (uint32_t pos = kRequestHeader; pos + 1 < end;) {
    const uint8_t* rec = data + pos;
    while (next < queried_.size() && queried_[next] != rec[0]) ++next;
    // The search in the asked codes goes forward and never back. If 1, 2, 3 were asked, an answer
    // of 1, 3 passes, while 3, 1 and 1, 1 fail. A reply without records passes as well.
    if (next == queried_.size()) return false;
    ++next;
    pos += kRecordOverhead + 2u * rec[1];
  }
  return true;
}

bool CModelType2::PrepareResend(CMemBlock&) { return true; }

// Last changes to a packet before it goes out: it notes the codes of a query, drops pages that
// aren't needed and puts the current time into a clock record. None of these cases makes it fail.
bool CModelType2::PrepareRequest(CMemBlock& request) {
  if (request.DataLength() == 0) return true;
  uint8_t* data = request.Data();
  if (request.Key() == kKeyRecords && data[0] == kQueryRecords &&
      request.DataLength() >= kRequestHeader) {
    // AnswersQuery compares the reply with this list, and each new query replaces it. A reply must
    // therefore be parsed before the next query is prepared.
    queried_.assign(data + kRequestHeader, data + request.DataLength());
  }
  if (MajorVersion() > 2 && request.Key() == kKeyConfigPages && data[0] == kReadMemory) {
    // Page 1 belongs to series A and page 2 to series B; without the series the request loses its
    // key. The channel records have to be parsed before these pages are requested, since they set
    // the flags.
    if ((request.Address() == PageAddress(1) && seriesA_ == 0) ||
        (request.Address() == PageAddress(2) && seriesB_ == 0)) {
      request.SetKey(kMemKeyNone);
    }
    return true;
  }
  if (request.Key() == kKeyRecords && data[0] == kWriteRecord &&
      request.DataLength() >= kRequestHeader + kRecordOverhead + kClockBytes &&
      data[kRequestHeader] == kRecClock) {
    uint8_t* rec = data + kRequestHeader;
    // The time is encoded here and not when the packet is built, so waiting in the queue doesn't
    // make it stale. The size test above guarantees room for the clock bytes.
    EncodeClock(LoggerTimeNow(), rec + 2);
    const uint32_t length = kRecordOverhead + 2u * rec[1];
    if (kRequestHeader + length > request.DataLength()) return true;
    // The last byte of the record is the XOR of all those before it, code and count included, so
    // it must be worked out after the new time is in place. For the bytes 1, 2, 4 it would be 7.
    uint8_t check = 0;
    for (uint32_t i = 0; i + 1 < length; ++i) check ^= rec[i];
    rec[length - 1] = check;
  }
  return true;
}

plat::SYSTEMTIME CModelType2::LoggerTimeNow() const {
  plat::SYSTEMTIME t = plat::GetClock().UtcNow();
  AddSecondsToSystemTime(t, clockOffset_);
  return t;
}

bool CModelType2::DecodeClockBytes(const uint8_t* bytes, plat::SYSTEMTIME& out) const {
  return DecodeClock(bytes, clockYear_, out);
}

// ---- parameters ----

bool CModelType2::PlaceParam(uint32_t id, uint32_t i, ParamRow& row) const {
  // The id is used directly as an index, so the table must be in id order and the caller must pass
  // a valid id. `row` arrives with a place already filled in; the steps below refuse it, move it
  // to the old layout or shift it to element `i`.
  const ParamEntry& entry = kParamEntries[id];
  const uint16_t lMajor = Secondary().MajorVersion();
  const bool old = lMajor < 3;
  switch (entry.presence) {
    case Presence::kAlways: break;
    case Presence::kBeyond300:
      if (lMajor < 3 || (lMajor == 3 && Secondary().MinorVersion() == 0)) return false;
      break;
    case Presence::kNewLayout:
      if (old) return false;
      break;
    case Presence::kFirmwareMost2:
      if (MajorVersion() > 2) return false;
      break;
    case Presence::kEarlyNewLayout:
      if (old || F() > 0x0204) return false;
      break;
    case Presence::kOldChannels:
      if (!OldChannelLayout()) return false;
      break;
    case Presence::kPaged:
      if (lMajor != 2 && lMajor != 3) return false;
      break;
  }
  // A length of 0 in the old entry means that the place is the same in both layouts. The
  // replacement must come before the stride is added, or the element offset would be lost.
  if (old && entry.old.length != 0) {
    row.key = entry.old.key;
    row.address = entry.old.address;
    row.length = entry.old.length;
  }
  if (entry.count != 0) {
    if (i >= entry.count) return false;
    row.address += entry.stride * i;
  }
  uint16_t pages = 0;
  switch (id) {
    case kParamHumidityPage:
      GetCapability(kCapHumidityPages, &pages);
      row.address += kPageBytes * i;
      return i < pages;
    case kParamLabelA:
      if (!old) return true;
      if (i >= std::size(kOldLabels)) return false;
      // The old labels aren't evenly spaced, as the third lies between the first two, so a stride
      // couldn't describe them.
      row.address = kOldLabels[i];
      return true;
    case kParamPage:
      GetCapability(kCapPageCount, &pages);
      row.key = PageKey(i);
      row.address = PageAddress(i);
      return i < pages;
    case kParamCheckByte:
      if (i > 2) return false;
      row.key = PageKey(i);
      // The check byte is the last byte of its page, and just the first three pages have one here.
      row.address = PageAddress(i) + kPageBytes - 1;
      return true;
    default: return row.length != 0;
  }
}

bool CModelType2::GetOwnParam(void* out, const CMemBlock&, const ParamRow& row,
                              std::span<const uint8_t> bytes, uint32_t) {
  const uint8_t* p = bytes.data();
  const uint32_t length = static_cast<uint32_t>(row.length);
  switch (row.form) {
    case kFormFlag: StoreNative<uint32_t>(out, p[0] != 0 ? 1u : 0u); return true;
    case kFormDisplayCode: {
      uint16_t code = p[0];
      if (Secondary().MajorVersion() < 3) {
        // A byte beyond the table is the code itself. In the old table 2 reads as 252, and a
        // stored 252 reads as 252 too.
        if (code < std::size(kDisplayCodesOld)) code = kDisplayCodesOld[code];
      } else if (F() >= 0x0200 && F() <= 0x0204) {
        if (code < std::size(kDisplayCodesEarly)) code = kDisplayCodesEarly[code];
      }
      StoreNative<uint16_t>(out, code);
      return true;
    }
    case kFormSerial: FormatSerial(p, static_cast<char*>(out), 16); return true;
    case kFormPassword: {
      char* text = static_cast<char*>(out);
      const std::string fallback = DefaultPassword();
      size_t n = 0;
      // Two stored forms: with secondary major version 2 the text is scrambled and of fixed
      // length, otherwise a length byte precedes plain text. A length byte larger than the field,
      // such as 255, copies nothing and leads to the default below.
      if (Secondary().MajorVersion() == 2) {
        if (length - 1 >= kPasswordLength) {
          char plain[kPasswordLength];
          UnscramblePassword(p, plain);
          std::memcpy(text, plain, kPasswordLength);
          std::memset(plain, 0, sizeof plain);
          n = kPasswordLength;
        }
      } else if (p[0] <= length - 1) {
        n = p[0];
        std::memcpy(text, p + 1, n);
      }
      // A length byte of 0 in the plain form is a valid empty password and stays empty. In the
      // other cases where no text was obtained, the default is returned.
      if (n == 0 && !(Secondary().MajorVersion() != 2 && p[0] == 0)) {
        std::snprintf(text, kTextOutMost + 1, "%s", fallback.c_str());
        n = std::strlen(text);
      }
      // The trailing spaces taken off next are the padding that SetOwnParam writes, so spaces at
      // the end of a password don't survive.
      text[n] = '\0';
      while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
      for (size_t k = 0; k < n; ++k) {
        // One control character is enough to discard the whole text in favour of the default.
        if (static_cast<unsigned char>(text[k]) < 0x20) {
          std::snprintf(text, kTextOutMost + 1, "%s", fallback.c_str());
          break;
        }
      }
      return true;
    }
    default: return false;
  }
}

bool CModelType2::SetOwnParam(CMemBlock&, const ParamRow& row, std::span<uint8_t> bytes,
                              const void* in, uint32_t) {
  uint8_t* p = bytes.data();
  const uint32_t length = static_cast<uint32_t>(row.length);
  switch (row.form) {
    case kFormFlag: p[0] = LoadNative<uint32_t>(in) != 0 ? 1 : 0; return true;
    case kFormDisplayCode: {
      const uint16_t code = LoadNative<uint16_t>(in);
      // Starts as the code's low byte and is replaced by the index if the table has the code. Code
      // 2 is stored as 1 in the old layout and as 2 in the early one, while 255 stays 255 in the
      // old one.
      uint8_t stored = static_cast<uint8_t>(code);
      auto lookup = [&](const uint16_t* table, size_t n) {
        for (size_t k = 0; k < n; ++k) {
          if (table[k] == code) {
            stored = static_cast<uint8_t>(k);
            return;
          }
        }
      };
      if (Secondary().MajorVersion() < 3) {
        lookup(kDisplayCodesOld, std::size(kDisplayCodesOld));
      } else if (F() >= 0x0200 && F() <= 0x0204) {
        lookup(kDisplayCodesEarly, std::size(kDisplayCodesEarly));
      }
      p[0] = stored;
      return true;
    }
    case kFormSerial: EncodeSerial(static_cast<const char*>(in), p); return true;
    case kFormPassword: {
      const char* text = static_cast<const char*>(in);
      // One byte of the field is kept for the length byte, and longer text is cut.
      const size_t n = std::min<size_t>(std::strlen(text), length - 1);
      if (Secondary().MajorVersion() == 2) {
        ScramblePassword(text, n, p);
      } else {
        std::memset(p, ' ', length);
        // The length byte covers the padded field, not the text. In a 16-byte field "abc" is
        // stored as 15, the three letters and 12 spaces, and GetOwnParam trims it back to "abc".
        p[0] = static_cast<uint8_t>(length - 1);
        std::memcpy(p + 1, text, n);
      }
      return true;
    }
    default: return false;
  }
}

// ---- model name ----

bool CModelType2::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  // The name is a prefix, a channel count part and one letter per temperature channel. Missing
  // channels are an error even without a buffer; with channels, a null buffer or size 0 succeeds
  // and writes nothing. A name that is too long is cut to `size`.
  if (channels == nullptr || channels->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  int extra = 0;
  int humidity = 0;
  bool paired = false;
  const CSensorChannel* before = nullptr;
  struct Letter {
    uint16_t key;
    char letter;
  };
  Letter letters[16];
  size_t letterCount = 0;
  // The cap of 16 matches `letters`, and `sensors` has one more place for the terminator.
  const uint16_t count = std::min<uint16_t>(channels->ChannelCount(), 16);
  for (uint16_t i = 0; i < count; ++i) {
    const CSensorChannel* c = channels->GetChannel(i);
    // Skipped channels don't become `before`, so a counter between two sensors doesn't hide the
    // first from the second.
    if (c == nullptr || (c->GetKindMask() & kChannelCounter) != 0) continue;
    if (c->GetKind() == kChannelHumidity) {
      ++humidity;
      if (c->TestFlags(kChannelFlag1) || (before != nullptr && before->SubKind() == 3)) paired = true;
      // Takes one off the count of extra channels for this pairing. The total can fall below zero,
      // which the test for less than 1 further down allows for.
      if (before != nullptr && before->KindCode() == kCode18) --extra;
    } else if (c->TestFlags(kChannelFlag2)) {
      ++extra;
    }
    if (c->GetKind() == kChannelTemperature) {
      uint16_t key;
      // The low byte is the sort rank. Without the flag, sub-kind 0 gets 9 and comes after 1 and
      // 2, which get 2 and 3; with the flag, 1 gets 2, 3 gets 4 and the rest 0.
      if (c->TestFlags(kChannelFlag1)) {
        key = c->SubKind() == 1 ? 0x1002 : c->SubKind() == 3 ? 0x1004 : 0x1000;
      } else {
        key = c->SubKind() == 0 ? 0x2009 : static_cast<uint16_t>((c->SubKind() + 1) | 0x2000);
      }
      const CSensorChannel* next = i + 1 < count ? channels->GetChannel(i + 1) : nullptr;
      char letter = c->UnitText()[0] != '\0' ? c->UnitText()[0] : kModelLetterOther;
      if (next != nullptr && next->GetKind() == kChannelHumidity && next->TestFlags(kChannelFlag2) &&
          (key & 0xFF) != 4) {
        letter = std::strcmp(c->UnitText(), "C") == 0 ? kModelLetterCelsius : kModelLetterOther;
      }
      // Insertion by rank, lowest first: ranks 9, 2, 3 end up as 2, 3, 9. Equal ranks keep their
      // channel order because the comparison is strict.
      size_t at = letterCount;
      for (size_t k = 0; k < letterCount; ++k) {
        if ((letters[k].key & 0xFF) > (key & 0xFF)) {
          at = k;
          break;
        }
      }
      for (size_t k = letterCount; k > at; --k) letters[k] = letters[k - 1];
      letters[at] = {key, letter};
      ++letterCount;
    }
    before = c;
  }
  auto scaled = [&](uint16_t i) {
    const CSensorChannel* c = channels->GetChannel(i);
    if (c == nullptr || !c->TestFlags(kChannelFlag1)) return false;
    const char* unit = c->UnitText();
    return std::strcmp(unit, "C") == 0 || std::strcmp(unit, "F") == 0;
  };
  // One scaled channel among the first two is enough for that prefix, and it takes precedence over
  // the choice by position unit.
  const char* prefix = scaled(0) || (count >= 2 && scaled(1)) ? kModelPrefixScaled
                       : BitPositions()                        ? kModelPrefixBits
                                                               : kModelPrefixBytes;
  char part[16] = "";
  // Without extra channels the text depends on the channel count, which still includes counters
  // here, and then on humidity; otherwise it may be empty. The other branch uses the constants as
  // formats, so each must take exactly one unsigned number.
  if (extra < 1) {
    const char* fixed = count == 1 ? kModelCountOne
                        : count == 2 ? kModelCountTwo
                        : humidity > 0 ? kModelCountHumidity
                                       : "";
    std::snprintf(part, sizeof part, "%s", fixed);
  } else {
    std::snprintf(part, sizeof part, paired ? kModelCountPaired : kModelCountPlain,
                  static_cast<unsigned>(extra));
  }
  char sensors[17] = {};
  for (size_t k = 0; k < letterCount; ++k) sensors[k] = letters[k].letter;
  std::snprintf(buffer, size, "%s%s%s", prefix, part, sensors);
  return true;
}
