/*
 * Answers capability questions, finds, reads and writes device parameters in memory blocks, and
 * repairs decoded channel ranges, working from the tables a product type supplies. A parameter
 * call copies the declared row, lets PlaceParam move that copy, and has PlaceBytes cut the row's
 * bytes out of a block before the row's form converts them. These steps are virtual hooks, so a
 * type that changes one of them changes reading, writing and locating together. The list forms
 * first pick a block by key and address and then use the same single-block calls. Operations
 * without shared behaviour either refuse with an error or simply agree.
 */
#include "devicelib/product/product_model.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "devicelib/base/byte_order.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/locale/calendar.h"
#include "platform/clock.h"

namespace {

// The bytes of the three blocks of one request, reported when they cannot be had.
constexpr uint32_t kRequestBlocksBytes = 336;

// The answers every product type shares; GetCommonCapability computes the others.
constexpr CapabilityRow kCommonCapabilities[] = {
    CapU16(kCapResolution, 8),
    CapYes(kCapSerialRequired),
    CapYes(kCapWholeByteChannels),
    CapYes(kCapDropReplyChecksum),
    CapU16(kCapMarkerMask, 0, false),
    CapU16(kCapAlarmCount2Max, 0, false),
    CapU16(kCapAlarmCount1Max, 0, false),
    CapU32(kCapReadingAreaAddress, 0),
    CapU32(kCapRingStart, 0),
    CapNo(kCapReadingMemorySize),
    CapNo(kCapPasswordCaseSensitive),
    CapU16(kCapPasswordCount, 1),
};

// Fields of a measurement block as the range repair sees them (byte offsets in the block).
constexpr size_t kRangeLow = 20;
// The five fields are doubles lying back to back, 8 bytes each, from byte 20 to byte 59; moving
// one offset means moving all that follow.
constexpr size_t kRangeHigh = 28;
constexpr size_t kStep = 36;
constexpr size_t kLimitLow = 44;
constexpr size_t kLimitHigh = 52;

// Goes by byte offset because these places need not be aligned for a double: 20 is not a multiple
// of 8.
double GetDouble(const MEASUREMENT_BLOCK& block, size_t offset) {
  return LoadNative<double>(reinterpret_cast<const uint8_t*>(&block) + offset);
}

void SetDouble(MEASUREMENT_BLOCK& block, size_t offset, double value) {
  StoreNative(reinterpret_cast<uint8_t*>(&block) + offset, value);
}

}  // namespace

// Leaves tables_ empty, so DeclaredParam finds no row and the default GetProductType answers 0.
CProductModel::CProductModel(CConnection* owner, uint16_t major, uint16_t minor,
                             uint16_t subCode, uint16_t secondaryMajor,
                             uint16_t secondaryMinor)
    : CProductModelBase(owner, major, minor, subCode),
      secondary_(owner, secondaryMajor, secondaryMinor, 0) {}

CProductModel::CProductModel(CConnection* owner, const ProductTables& tables)
    : CProductModel(owner, 0, 0, 0, 0, 0) {
  // Copies the spans, not the rows behind them: the capability and parameter tables must outlive
  // the model.
  tables_ = tables;
}

CProductModel::~CProductModel() = default;

uint32_t CProductModel::GetProductType() const { return tables_.productType; }

// Asks the virtual GetProductType, so a type that overrides it gets a matching id: type 0x25 gives
// 0x10025.
uint32_t CProductModel::GetProductId() const { return GetProductType() | 0x10000u; }

bool CProductModel::GetCapability(uint32_t code, void* out) const {
  // An empty optional means the table leaves the code open and the search goes on. A false held in
  // the optional is an answer and ends it, so a type's table can deny what the common table
  // grants.
  if (const std::optional<bool> answer = AnswerCapability(tables_.capabilities, code, out)) {
    return *answer;
  }
  return GetCommonCapability(code, out);
}

bool CProductModel::GetCommonCapability(uint32_t code, void* out) const {
  if (const std::optional<bool> answer = AnswerCapability(kCommonCapabilities, code, out)) {
    return *answer;
  }
  switch (code) {
    case kCapHumidityResolution:
      // Goes back through the virtual GetCapability so that the type's own answer counts; the null
      // out asks for yes or no alone.
      if (!GetCapability(kCapHumidityPages, nullptr)) return false;
      return PutCapability(out, uint16_t{8});
    // The type's answer to kCapOverwriteWhenFull must not itself ask for kCapOverwriteSetting, or
    // the two calls would go round without end.
    case kCapOverwriteSetting: return GetCapability(kCapOverwriteWhenFull, out);
    // The secondary version knows its number under the plain major code, so the code is translated
    // before it is passed on.
    case kCapSecondaryMajor: return secondary_.GetCapability(kCapMajorVersion, out);
    case kCapSecondaryMinor: return secondary_.GetCapability(kCapMinorVersion, out);
    default: return GetBaseCapability(code, out);
  }
}

bool CProductModel::CheckFirmwareVersion(uint32_t) {
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CProductModel::CheckPortSpeed(CRequestBlocks&, uint32_t) { return true; }

bool CProductModel::DecodeExtendedInfo(EXTENDED_REQUEST*, CMemBlockList&, CDevice&) {
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return false;
}

bool CProductModel::BuildReadRequestList(CBlockTransfer& transfer, uint32_t area,
                                         uint32_t reserved, bool flagA, bool flagB) {
  CRequestBlocks request(true, true, true);
  if (!request.IsComplete()) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kRequestBlocksBytes, nullptr);
    return false;
  }
  constexpr uint16_t kCopied = kMemBlockReadFromDevice | kMemBlockReadListFlagB;
  CMemBlock& expected = *request.Expected();
  // Both bits are cleared first, so that a false flag leaves its bit at 0 whatever the block came
  // with.
  uint16_t flags = static_cast<uint16_t>(expected.Flags() & ~kCopied);
  if (flagA) flags |= kMemBlockReadFromDevice;
  if (flagB) flags |= kMemBlockReadListFlagB;
  expected.SetFlags(flags);
  // The request block takes both bits from the expected block, the reply from the request.
  for (int to = kRequestRequest; to >= kRequestReply; --to) {
    // Counting down matters: the request block has its final bits before the reply copies them.
    // Counting up would hand the reply the request's old bits.
    CMemBlock& target = *request.Block(to);
    const CMemBlock& source = *request.Block(to + 1);
    target.SetFlags(static_cast<uint16_t>((target.Flags() & ~kCopied) | (source.Flags() & kCopied)));
  }
  // The flags are set before the type fills the blocks, so BuildReadRequest can already see them.
  // The request joins the transfer only afterwards, and a refused build leaves the lists as they
  // were.
  if (!BuildReadRequest(request, area, reserved)) return false;
  if (!transfer.AddRequest(request)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return false;
  }
  return true;
}

bool CProductModel::BuildExtendedInfoRequest(CBlockTransfer&, EXTENDED_REQUEST* request) {
  if (request != nullptr) {
    request->sizeNeeded = 0;
    request->secondResult = 0;
  }
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return false;
}

bool CProductModel::EncodeExtendedInfo(CBlockTransfer&, EXTENDED_REQUEST*, CDevice&) {
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return false;
}

bool CProductModel::BuildCommandBlock(CMemBlock&, uint32_t, uint32_t) {
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return false;
}

bool CProductModel::InitInfoDefaults(INFO_REQUEST*) { return false; }

bool CProductModel::PrepareReply(CMemBlock&) { return true; }

bool CProductModel::ParseStatusReply(CMemBlock&) { return true; }

// PrepareRequest therefore runs on the expected block as well, once for each attempt. A type whose
// PrepareRequest does something that must not be repeated has to override this.
bool CProductModel::PrepareResend(CMemBlock& expected) { return PrepareRequest(expected); }

bool CProductModel::GetParameterDescriptor(CMemBlock& block, uint32_t parameterId,
                                           uint32_t argument) {
  CParamLocation location;
  if (!GetParameterLocation(location, parameterId, argument)) return false;
  // The block's own key is passed back unchanged and the location's key is not compared, so the
  // caller must have given the block the right key beforehand.
  if (!block.SetKeyAndRange(block.Key(), location.address, location.length)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(location.length), nullptr);
    return false;
  }
  return true;
}

bool CProductModel::BlockHoldsParameter(const CMemBlock& block, uint32_t parameterId,
                                        uint32_t argument) {
  CParamLocation location;
  if (!GetParameterLocation(location, parameterId, argument)) return false;
  if (location.length == 0 || location.key != block.Key()) return false;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge distance
  // for a parameter in front of the block.
  if (location.address < block.Address()) return false;
  // An open-ended block reaches to the end of the memory.
  if (block.Length() == kMemLengthOpen) return true;
  if (block.Length() <= 0) return false;
  // Only the first byte has to lie inside: in a block at 0x100 of length 16, a parameter at 0x10F
  // is held even if it is 4 bytes long, and one at 0x110 is not.
  return location.address - block.Address() < static_cast<uint32_t>(block.Length());
}

// ---- parameters ----

const ParamRow* CProductModel::DeclaredParam(uint32_t parameterId) const {
  // The id is the index into the table, so the rows must stand in id order without gaps; an id
  // that is not in use needs a row of length 0 to keep its place.
  return parameterId < tables_.params.size() ? &tables_.params[parameterId] : nullptr;
}

bool CProductModel::FindParamRow(uint32_t parameterId, uint32_t argument, ParamRow& row) const {
  const ParamRow* declared = DeclaredParam(parameterId);
  if (declared == nullptr) return false;
  // A copy, so that PlaceParam can move the place without touching the shared table. The caller's
  // row is overwritten even when PlaceParam then answers false.
  row = *declared;
  return PlaceParam(parameterId, argument, row);
}

// Only a length of 0 counts as no place here; a negative length passes, and PlaceOfParam turns
// that away itself.
bool CProductModel::PlaceParam(uint32_t, uint32_t, ParamRow& row) const { return row.length != 0; }

std::span<const uint8_t> CProductModel::PlaceBytes(const CMemBlock& block,
                                                   const ParamRow& row) const {
  if (block.Key() != row.key || row.address < block.Address()) return {};
  const uint64_t offset = row.address - block.Address();
  // The end is the smaller of the data held and the block's range; a negative length sets no
  // limit. For a block at 0x200 with length 8 and 32 bytes of data, a row at 0x206 gets offset 6
  // and end 8, so 2 bytes. The span can thus be shorter than the row's length, and whoever
  // converts it must check.
  uint64_t end = block.PayloadLength();
  if (block.Length() >= 0 && static_cast<uint64_t>(block.Length()) < end) end = block.Length();
  // Keeps end - offset from wrapping below zero.
  if (offset >= end) return {};
  return {block.GetDataAt(static_cast<uint32_t>(offset)), static_cast<size_t>(end - offset)};
}

bool CProductModel::GetParameterLocation(CParamLocation& out, uint32_t parameterId,
                                         uint32_t argument) {
  ParamRow row;
  if (!FindParamRow(parameterId, argument, row)) return false;
  // The row's mask counts for a one-byte place alone; a wider place is passed 0xFF, whatever its
  // row says.
  return out.Set(row.key, row.address, row.length, row.length == 1 ? row.mask : 0xFF, 0xFF,
                 (row.access & kParamBitInverted) != 0);
}

bool CProductModel::GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                                 uint32_t argument) {
  ParamRow row;
  if (!FindParamRow(parameterId, argument, row)) return false;
  const std::span<const uint8_t> bytes = PlaceBytes(block, row);
  // GetOwnParam is reached only with an out pointer and a place that passed ParamReadable, so an
  // override need not check either again. Every other case, a null out included, is left to
  // ReadParamValue.
  if (IsOwnParamForm(row.form) && out != nullptr && ParamReadable(row, bytes)) {
    return GetOwnParam(out, block, row, bytes, argument);
  }
  return ReadParamValue(row, bytes, out);
}

bool CProductModel::SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                                 uint32_t argument) {
  const ParamRow* row = DeclaredParam(parameterId);
  if (row == nullptr) return false;
  // Reads the width from the declared row, not the placed one, so a change PlaceParam makes to the
  // access bits has no effect on this choice.
  switch (row->access & kParamInMask) {
    case kParamIn8: {
      // The narrowed copy gives SetParameterData a pointer to exactly the bytes it takes in, on
      // any byte order. High bits are dropped without an error: 0x1234 is written as 0x34.
      const auto narrow = static_cast<uint8_t>(value);
      return SetParameterData(block, &narrow, parameterId, argument);
    }
    case kParamIn16: {
      const auto narrow = static_cast<uint16_t>(value);
      return SetParameterData(block, &narrow, parameterId, argument);
    }
    case kParamIn32: return SetParameterData(block, &value, parameterId, argument);
    default: SetError(Owner(), VMAPI_ERR_PARAMETER, parameterId, nullptr); return false;
  }
}

bool CProductModel::SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId,
                                     uint32_t argument) {
  ParamRow row;
  if (!FindParamRow(parameterId, argument, row)) return false;
  const std::span<const uint8_t> held = PlaceBytes(block, row);
  // PlaceBytes serves reads and writes and hands out const bytes; the cast is allowed because the
  // block came in as non-const.
  const std::span<uint8_t> bytes(const_cast<uint8_t*>(held.data()), held.size());
  // A row marked kParamWriteIgnored never reaches SetOwnParam, even if its form is the type's own;
  // WriteParamValue deals with it.
  if (IsOwnParamForm(row.form) && in != nullptr && (row.access & kParamWriteIgnored) == 0 &&
      ParamWritable(row, bytes)) {
    return SetOwnParam(block, row, bytes, in, argument);
  }
  return WriteParamValue(row, bytes, in);
}

bool CProductModel::GetOwnParam(void*, const CMemBlock&, const ParamRow&,
                                std::span<const uint8_t>, uint32_t) {
  // Reached when a row has a form of the type's own but the type does not override this hook; the
  // read then fails with nothing recorded.
  return false;
}

bool CProductModel::SetOwnParam(CMemBlock&, const ParamRow&, std::span<uint8_t>, const void*,
                                uint32_t) {
  return false;
}

const CMemBlock* CProductModel::FirstBlockHolding(const CMemBlockList& blocks,
                                                  uint32_t parameterId, uint32_t argument) {
  // List order decides: where blocks overlap, the earliest one that holds the parameter's first
  // byte wins. Null entries are skipped.
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block != nullptr && BlockHoldsParameter(*block, parameterId, argument)) return block;
  }
  return nullptr;
}

bool CProductModel::FindAndGetParameter(void* out, const CMemBlockList& blocks,
                                        uint32_t parameterId, uint32_t argument) {
  // No later block is tried if this one holds just the beginning of the value; the read then
  // answers false.
  const CMemBlock* block = FirstBlockHolding(blocks, parameterId, argument);
  return block != nullptr && GetParameter(out, *block, parameterId, argument);
}

bool CProductModel::FindAndSetParameter(CMemBlockList& blocks, uint32_t value,
                                        uint32_t parameterId, uint32_t argument) {
  // The list is the caller's to change: the block found is one of its own.
  auto* block = const_cast<CMemBlock*>(FirstBlockHolding(blocks, parameterId, argument));
  return block != nullptr && SetParameter(*block, value, parameterId, argument);
}

bool CProductModel::FindAndSetParameterData(CMemBlockList& blocks, const void* in,
                                            uint32_t parameterId, uint32_t argument) {
  auto* block = const_cast<CMemBlock*>(FirstBlockHolding(blocks, parameterId, argument));
  return block != nullptr && SetParameterData(*block, in, parameterId, argument);
}

void CProductModel::GetTripPlaces(std::vector<TRIP_PLACE>&) const {}

void CProductModel::TakeClockOf(const CProductModel&) {}

bool CProductModel::RingWrapped() const { return false; }

bool CProductModel::AddTripPlace(std::vector<TRIP_PLACE>& places, uint32_t parameterId,
                                 uint32_t argument) const {
  TRIP_PLACE place;
  if (!PlaceOfParam(place, parameterId, argument)) return false;
  places.push_back(place);
  return true;
}

bool CProductModel::GetTripNumberPlace(TRIP_PLACE&) const { return false; }

bool CProductModel::PlaceOfParam(TRIP_PLACE& place, uint32_t parameterId,
                                 uint32_t argument) const {
  ParamRow row;
  // The length must be above 0, since it becomes unsigned below and -1 would turn into 4294967295.
  if (!FindParamRow(parameterId, argument, row) || row.length <= 0) return false;
  // Reset only once the row is known to be good, so a failed call leaves the caller's place alone.
  // It also sets item and offset back to 0.
  place = TRIP_PLACE{};
  place.key = row.key;
  place.address = row.address;
  place.length = static_cast<uint32_t>(row.length);
  place.mask = row.length == 1 ? row.mask : 0xFF;
  return true;
}

bool CProductModel::ClockNow(uint16_t source, int32_t offset, plat::SYSTEMTIME& out) const {
  plat::Clock& clock = plat::GetClock();
  switch (source) {
    case GENERAL_CLOCK_KEEP:
    case GENERAL_CLOCK_GIVEN:
      // The offset is applied to these two sources alone; the local and UTC cases ignore it.
      out = clock.UtcNow();
      AddSecondsToSystemTime(out, offset);
      return true;
    case GENERAL_CLOCK_LOCAL: out = clock.LocalNow(); return true;
    case GENERAL_CLOCK_UTC: out = clock.UtcNow(); return true;
    default:
      SetError(Owner(), VMAPI_ERR_LINKAGE, source, nullptr);
      return false;
  }
}

bool CProductModel::GetVersionInfo(VERSION_INFO* record) const {
  // The caller fills in size before the call; the check comes before any write, as the fields set
  // directly below are written without a further look at it.
  if (record == nullptr || record->size < VERSION_INFO_SHORT_SIZE) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  record->productType = GetProductType();
  record->firmwareMajor = MajorVersion();
  record->firmwareMinor = MinorVersion();
  record->revision = static_cast<uint8_t>(GetRevisionLetter());
  record->secondaryMajor = secondary_.MajorVersion();
  record->secondaryMinor = secondary_.MinorVersion();
  record->secondaryRevision = static_cast<uint8_t>(secondary_.GetRevisionLetter());
  // The sub codes only where the caller's record has room for them.
  PutField(record, &VERSION_INFO::subCode, GetSubCode());
  PutField(record, &VERSION_INFO::secondarySubCode, secondary_.GetSubCode());
  return true;
}

bool CProductModel::NormalizeChannelRanges(CHANNEL_RECORD* record, uint32_t k,
                                           const CSensorChannel* channel) const {
  if (record == nullptr || channel == nullptr || k >= MEASUREMENT_BLOCK_COUNT) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  const uint16_t kind = channel->GetKind();
  ChannelArgs args;
  switch (kind) {
    case kChannelLinear:
    case kChannelTemperature:
    case kChannelThermocouple:
    case kChannelHumidity:
      break;
    case kChannelCounter:
      // A counter's conversion also needs the record's resolution and its second counter value;
      // the other kinds use the default arguments.
      args.bits = record->resolution;
      args.period = record->counterValue2;
      break;
    default:
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kind, nullptr);
      return false;
  }
  // The ends of the channel's full range for this record.
  double fullLow = 0.0;
  double fullHigh = 100.0;
  // Humidity keeps the fixed 0 to 100. For the other kinds the ends are the values of raw code 0
  // and of the largest code at the record's resolution.
  if (kind != kChannelHumidity) {
    const uint32_t maxCode = GetMaxRawCode(record->resolution, true);
    if (!channel->RawToValue(nullptr, fullLow, 0, args) ||
        !channel->RawToValue(nullptr, fullHigh, maxCode, args)) {
      return false;
    }
  }

  MEASUREMENT_BLOCK& block = record->blocks[k];
  const double limitLow = GetDouble(block, kLimitLow);
  const double limitHigh = GetDouble(block, kLimitHigh);
  double low = GetDouble(block, kRangeLow);
  double high = GetDouble(block, kRangeHigh);
  // Each end is judged by itself, so one bad end does not discard a good one.
  if (low < limitLow || low > limitHigh) low = fullLow;
  if (high < limitLow || high > limitHigh) high = fullHigh;
  // The full range can reach past the block's limit: with an upper limit of 50, a stored top of 60
  // is reset to a full-range top of 100 and then held at 50.
  if (high > limitHigh) high = limitHigh;
  // Catches ends that are each within the limits but in the wrong order, such as 40 to 20. The top
  // has to be held again because it was just set to the full range.
  if (low > high) {
    low = fullLow;
    high = fullHigh;
    if (high > limitHigh) high = limitHigh;
  }
  SetDouble(block, kRangeLow, low);
  SetDouble(block, kRangeHigh, high);

  const int16_t decimals = static_cast<int16_t>(record->decimals);
  double step = RoundToStep(GetDouble(block, kStep), decimals);
  // Written as a negation so that a NaN is caught along with zero and negative steps. With one
  // decimal, a step that rounds to 0 becomes 1 / 10 = 0.1.
  if (!(step > 0.0)) step = 1.0 / PowerAsDouble(10, decimals);
  SetDouble(block, kStep, step);
  return true;
}
