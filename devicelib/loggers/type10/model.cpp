// Identity, versions, capabilities, the parameter table and the request packets of the
// type-10 model.
#include "devicelib/loggers/type10/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/logger_clock.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/loggers/type10/channel_set.h"
#include "platform/clock.h"

using namespace type10;

namespace {

// The bytes of the three blocks of one request, reported when they cannot be had.
constexpr uint32_t kRequestBlocksBytes = 336;
// The model code: a prefix and a code of the channels fitted (see BuildModelName).
constexpr char kModelPrefix[] = "VO-";
// Indexed by FitCode, so the strings and the enumerators below must stay in the same order: kFitC
// picks "TH", kFitH picks "ST".
constexpr const char* kFitCodes[] = {"XS", "TTH", "TH", "TC", "TT", "TX", "MT", "ST", "DT"};
enum FitCode { kFitA, kFitB, kFitC, kFitD, kFitE, kFitF, kFitG, kFitH, kFitI };

// One exchange of the wire: what goes out, what the reply must begin with, and the reply's
// size and place in memory.
struct Exchange {
  // Key, address and length go onto the request, expected and reply blocks alike, so the three
  // describe the same device range.
  int32_t key = 0;
  uint32_t address = 0;
  int32_t length = 0;           // the device range of the request and the reply
  // The request and expected pointers are borrowed. The arrays behind them belong to the caller
  // and must outlive the use of the Exchange.
  const uint8_t* request = nullptr;
  uint32_t requestBytes = 0;
  uint8_t requestHeader = 0;    // bytes in front of the data a write carries
  const uint8_t* expected = nullptr;
  uint32_t expectedBytes = 0;
  uint32_t replyBytes = 0;
  uint8_t replyHeader = 0;      // bytes in front of the data of a memory reply
  uint16_t timing = 0;
  uint16_t flags = 0;
  uint16_t extraReceive = 0;
};

// A command without parameters (its code and a zero length) whose reply of replyBytes
// begins with the three bytes expected; kept under the key of the command replies.
Exchange CommandExchange(uint32_t address, const uint8_t (&request)[3], const uint8_t (&expected)[3],
                         uint32_t replyBytes, uint16_t timing) {
  Exchange x;
  x.key = kKeyRecords;
  x.address = address;
  x.length = static_cast<int32_t>(replyBytes);
  x.request = request;
  x.requestBytes = sizeof request;
  x.expected = expected;
  x.expectedBytes = sizeof expected;
  x.replyBytes = replyBytes;
  x.timing = timing;
  return x;
}

// Fills the three blocks of a request set with the exchange; flags already on them stay.
bool FillRequest(CRequestBlocks& blocks, const Exchange& x) {
  // Prepares the request block, then the expected block, then the reply. A set without an expected
  // block is accepted, but a missing request or reply fails, as does a block that cannot take its
  // bytes or length. No error is set here; the callers report it.
  CMemBlock* reply = blocks.Reply();
  CMemBlock* request = blocks.Request();
  CMemBlock* expected = blocks.Expected();
  if (reply == nullptr || request == nullptr) return false;
  auto prepare = [&](CMemBlock& b, const uint8_t* bytes, uint32_t n, uint8_t header) {
    // The flags are read before the header is cleared and put back afterwards, joined with those
    // of the exchange.
    const uint16_t flags = static_cast<uint16_t>(b.Flags() | x.flags);
    b.ClearHeader();
    b.SetRange(x.key, x.address, x.length);
    b.SetRequest(kProductType, kChecksumKind, 0, x.timing, 1);
    b.SetFlags(flags);
    b.SetHeaderLength(header);
    b.SetPrefixLength(0);
    // With bytes given the block takes them. The reply has none yet, so it is sized to the
    // expected count and its whole capacity is zeroed.
    if (bytes != nullptr) return b.SetData(bytes, n);
    if (!b.SetLength(n)) return false;
    b.Fill(0, b.Capacity(), 0);
    return true;
  };
  if (!prepare(*request, x.request, x.requestBytes, x.requestHeader)) return false;
  if (expected != nullptr && !prepare(*expected, x.expected, x.expectedBytes, 0)) return false;
  if (!prepare(*reply, nullptr, x.replyBytes, x.replyHeader)) return false;
  reply->SetExtraReceiveTime(x.extraReceive);
  return true;
}

// Last step of the Add methods below: builds a fresh set of three blocks and hands it to the
// transfer. A failure of any of the three steps is reported to the owner as lack of memory.
bool AddExchange(CBlockTransfer& transfer, const Exchange& x, CConnection* owner) {
  CRequestBlocks blocks(true, true, true);
  if (!blocks.IsComplete() || !FillRequest(blocks, x) || !transfer.AddRequest(blocks)) {
    SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, kRequestBlocksBytes, nullptr);
    return false;
  }
  return true;
}

// The six parameter bytes of a memory request.
void MemoryParams(uint8_t* p, uint8_t select, uint32_t address, uint32_t count) {
  // Address and count go out high byte first and are cut to 16 bits. Address 0x12345 is sent as 23
  // 45, so its upper part has to be carried by the select byte.
  p[0] = kMemoryBank;
  p[1] = select;
  PutU16BE(p + 2, static_cast<uint16_t>(address));
  PutU16BE(p + 4, static_cast<uint16_t>(count));
}

// The inverse of PackTime. Seconds sit in the lowest six bits, and the year takes whatever lies
// above its shift without a mask. Milliseconds and day of week stay zero, and no field is checked
// against the calendar.
plat::SYSTEMTIME UnpackTime(uint32_t v) {
  plat::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(kClockBaseYear + (v >> kPackedYearShift));
  t.wMonth = static_cast<uint16_t>((v >> kPackedMonthShift) & 0x0F);
  t.wDay = static_cast<uint16_t>((v >> kPackedDayShift) & 0x1F);
  t.wHour = static_cast<uint16_t>((v >> kPackedHourShift) & 0x1F);
  t.wMinute = static_cast<uint16_t>((v >> kPackedMinuteShift) & 0x3F);
  t.wSecond = static_cast<uint16_t>(v & 0x3F);
  return t;
}

// The year is stored as an offset in six bits: a year at or before the base gives 0, one more than
// 63 years after it gives 63. The other fields are masked to their widths, and milliseconds are
// lost.
uint32_t PackTime(const plat::SYSTEMTIME& t) {
  const uint32_t year = t.wYear > kClockBaseYear ? t.wYear - kClockBaseYear : 0;
  return (std::min<uint32_t>(year, 0x3F) << kPackedYearShift) |
         (uint32_t{t.wMonth & 0x0Fu} << kPackedMonthShift) |
         (uint32_t{t.wDay & 0x1Fu} << kPackedDayShift) |
         (uint32_t{t.wHour & 0x1Fu} << kPackedHourShift) |
         (uint32_t{t.wMinute & 0x3Fu} << kPackedMinuteShift) | (t.wSecond & 0x3Fu);
}

// The seven bytes of a clock record.
void PutClockRecord(uint8_t* p, const plat::SYSTEMTIME& t) {
  // The fraction is kept as whole steps of kQuarterSecondMs and capped at 3, so a larger
  // millisecond value cannot give a fourth step.
  p[0] = static_cast<uint8_t>(std::min<uint32_t>(t.wMilliseconds / kQuarterSecondMs, 3));
  p[1] = static_cast<uint8_t>(t.wSecond);
  p[2] = static_cast<uint8_t>(t.wMinute);
  p[3] = static_cast<uint8_t>(t.wHour);
  p[4] = static_cast<uint8_t>(t.wDay);
  p[5] = static_cast<uint8_t>(t.wMonth);
  p[6] = static_cast<uint8_t>(t.wYear > kClockBaseYear ? t.wYear - kClockBaseYear : 0);
}

}  // namespace

// The inverse of PutClockRecord. It reads seven bytes without checking their ranges, so the caller
// must know the record is long enough, as ParseReplyBlock does before it calls this.
plat::SYSTEMTIME CModelType10::ClockRecordTime(const uint8_t* p) {
  plat::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(kClockBaseYear + p[6]);
  t.wMonth = p[5];
  t.wDay = p[4];
  t.wHour = p[3];
  t.wMinute = p[2];
  t.wSecond = p[1];
  t.wMilliseconds = static_cast<uint16_t>(kQuarterSecondMs * p[0]);
  return t;
}

CModelType10::CModelType10(CConnection* owner)
    : CProductModel(owner, ProductTables{kProductType, kCapabilities, kParams}) {}

CModelType10::~CModelType10() = default;

// Sub codes from 26 up share the numbers of those from 0: both 4 and 30 give 4. GetRevisionLetter
// tells them apart, with 'e' for 4 and no letter for 30.
uint16_t CModelType10::GetSubCode() const {
  const uint16_t sub = SubCode();
  return sub < 26 ? sub : static_cast<uint16_t>(sub - 26);
}

// Sub codes 0 to 25 map to 'a' to 'z'. From 26 on the result is the null character, which ends a
// string if it is appended to one.
char CModelType10::GetRevisionLetter() const {
  const uint16_t sub = SubCode();
  return sub < 26 ? static_cast<char>('a' + sub) : '\0';
}

// Answers the few codes that differ for this model and leaves the rest to the base class. For the
// display units the return value is the whole answer and out is not written.
bool CModelType10::GetCapability(uint32_t code, void* out) const {
  switch (code) {
    case kCapDisplayUnits: return MajorVersion() != 0;
    case kCapAlarmCount1Max:
      // Only with channel alarms, which the logger does not offer.
      if (!GetCapability(kCapChannelAlarms, nullptr)) return false;
      return PutCapability(out, uint16_t{0});
    case kCapPasswordProtectable:
      // The one password covers levels 1 and 2.
      return AnswerOnePassword(out, uint16_t{3});
    default: return CProductModel::GetCapability(code, out);
  }
}

bool CModelType10::CheckFirmwareVersion(uint32_t) {
  // The argument is ignored. While no initialisation version has been read, or it is zero, the
  // check passes and sets error code 0; otherwise RefuseInitVersion decides the result.
  const uint16_t init = InitVersion();
  if ((modelFlags_ & kFlagInitVersion) == 0 || init == 0) {
    SetError(Owner(), 0, 0, nullptr);
    return true;
  }
  return RefuseInitVersion(init);
}

// ---- packets ----

bool CModelType10::BuildIdentity(CRequestBlocks& request) const {
  // Fills the caller's own request set rather than adding to a transfer. The arrays are static
  // because the exchange holds pointers to them.
  static const uint8_t kRequest[] = {kIdentify, 0, 0};
  static const uint8_t kExpected[] = {kIdentifyReply, 0, kIdentityBytes};
  const Exchange x = CommandExchange(kIdentifyReply, kRequest, kExpected, kIdentityReplyBytes,
                                     kTimingIdentify);
  if (!FillRequest(request, x)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kRequestBlocksBytes, nullptr);
    return false;
  }
  return true;
}

bool CModelType10::AddMemoryRead(CBlockTransfer& transfer, uint32_t address, uint32_t count,
                                 int32_t key, uint16_t flags) const {
  // Adds one request, which may cover less than count: it is cut to kReadMost and then to the
  // chip's end. The caller is not told the shortened count, so a longer range has to be stepped
  // with the same limits, as AddRingReads does.
  const uint32_t chip = ChipBytes(shift_);
  count = std::min(count, kReadMost);
  // A read never leaves its chip: it ends at the boundary.
  const uint32_t chipEnd = (address / chip + 1) * chip;
  // With chips of 0x8000 bytes, a read of 0x40 bytes at 0x7FF0 has its chip end at 0x8000 and is
  // cut to 0x10.
  if (address + count > chipEnd) count = chipEnd - address;
  uint8_t request[3 + kMemoryParamBytes] = {kReadMemory, 0, kMemoryParamBytes};
  MemoryParams(request + 3, DeviceSelectOf(address, shift_), address, count);
  uint8_t expected[kMemoryReplyHeader] = {kReadMemoryReply};
  // The reply must repeat the six parameter bytes in front of the data, so its length field counts
  // both: 0x40 data bytes give 0x46.
  PutU16BE(expected + 1, static_cast<uint16_t>(count + kMemoryParamBytes));
  std::memcpy(expected + 3, request + 3, kMemoryParamBytes);
  Exchange x;
  x.key = key;
  x.address = address;
  x.length = static_cast<int32_t>(count);
  x.request = request;
  x.requestBytes = sizeof request;
  x.expected = expected;
  x.expectedBytes = sizeof expected;
  x.replyBytes = kMemoryReplyHeader + count;
  x.replyHeader = kMemoryReplyHeader;
  x.timing = kTimingReadMemory;
  x.flags = flags;
  return AddExchange(transfer, x, Owner());
}

bool CModelType10::AddMemoryWrite(CBlockTransfer& transfer, uint32_t address,
                                  const uint8_t* data, uint32_t count) const {
  // A write is refused rather than split: it needs data, at most kWriteMost bytes, and must stay
  // within one page. If a page were 64 bytes, 32 bytes at 0x70 would start at offset 48 and end at
  // 80, and be refused.
  if (data == nullptr || count == 0 || count > kWriteMost ||
      address % kWritePage + count > kWritePage) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, address, nullptr);
    return false;
  }
  // Writes go to the configuration on the first chip.
  uint8_t request[3 + kMemoryParamBytes + kWriteMost] = {kWriteMemory};
  // The length field counts the parameters and the data, while the reply expected below carries
  // the parameters alone.
  PutU16BE(request + 1, static_cast<uint16_t>(count + kMemoryParamBytes));
  MemoryParams(request + 3, kDeviceSelect, address, count);
  std::memcpy(request + kMemoryReplyHeader, data, count);
  uint8_t expected[kMemoryReplyHeader] = {kWriteMemoryReply, 0, kMemoryParamBytes};
  std::memcpy(expected + 3, request + 3, kMemoryParamBytes);
  Exchange x;
  x.key = kKeyConfig;
  x.address = address;
  x.length = static_cast<int32_t>(count);
  x.request = request;
  // The array has room for the largest write, but just the header and the count bytes really
  // filled are sent.
  x.requestBytes = kMemoryReplyHeader + count;
  x.requestHeader = kMemoryReplyHeader;
  x.expected = expected;
  x.expectedBytes = sizeof expected;
  x.replyBytes = sizeof expected;
  x.timing = kTimingWriteMemory;
  return AddExchange(transfer, x, Owner());
}

bool CModelType10::AddRecordRead(CBlockTransfer& transfer, bool uncached,
                                 std::initializer_list<uint8_t> tags) const {
  // Asks for several tagged records in one command of at most 16 tags. A longer list returns false
  // without setting an error.
  uint8_t request[3 + 16] = {kReadRecords};
  if (tags.size() > 16) return false;
  PutU16BE(request + 1, static_cast<uint16_t>(tags.size()));
  uint32_t length = 0;
  uint32_t n = 3;
  for (uint8_t tag : tags) {
    request[n++] = tag;
    // The size of a record's reply can depend on the firmware, so the version must be known before
    // this is called; a wrong sum would make both the expected length field and the reply size
    // wrong.
    length += RecordReplyBytes(tag, FirmwareAfter10());
  }
  uint8_t expected[3] = {kReadRecordsReply};
  PutU16BE(expected + 1, static_cast<uint16_t>(length));
  Exchange x;
  x.key = kKeyRecords;
  x.address = kReadRecordsReply;
  x.length = static_cast<int32_t>(3 + length);
  x.request = request;
  x.requestBytes = n;
  x.expected = expected;
  // Just the command byte and the total length are compared; the records behind them are left to
  // ParseReplyBlock.
  x.expectedBytes = sizeof expected;
  x.replyBytes = 3 + length;
  x.timing = kTimingReadRecords;
  x.flags = uncached ? kMemBlockReadFromDevice : 0;
  return AddExchange(transfer, x, Owner());
}

// Whole minutes from the logger's present time to start, and at least 1. A start 150 seconds ahead
// gives 2; one 30 seconds ahead, one already past or an unknown logger time gives 1.
uint32_t CModelType10::MinutesUntil(const plat::SYSTEMTIME& start) const {
  plat::SYSTEMTIME now{};
  if (!GetLoggerTime(now)) return 1;
  const int64_t minutes = SecondsBetweenSystemTimes(start, now) / 60;
  return static_cast<uint32_t>(std::clamp<int64_t>(minutes, 1, 0xFFFFFFFF));
}

bool CModelType10::AddRecordWrite(CBlockTransfer& transfer,
                                  std::initializer_list<Type10Record> records) const {
  // Packs the records one after another behind the three-byte command header, each as tag, length
  // and data. The command's own length is filled in last, once the total is known.
  uint8_t request[64] = {kWriteRecords};
  uint32_t n = 3;
  for (const Type10Record& r : records) {
    // Room for a full clock record is required before each record, even if the record turns out
    // shorter. A list that does not fit returns false without setting an error.
    if (n + kRecordHeader + kClockRecordBytes > sizeof request) return false;
    request[n] = r.tag;
    uint8_t* data = request + n + kRecordHeader;
    uint32_t length = 0;
    switch (r.tag) {
      case kRecordClock:
        // This time is provisional: PrepareRequest replaces it with the logger's current time when
        // the packet goes out.
        PutClockRecord(data, r.time);
        length = kClockRecordBytes;
        break;
      case kRecordStart:
        // Later firmware takes the start as a number of minutes from now, counted when the packet
        // is built; earlier firmware takes it as a clock record. PrepareRequest leaves both forms
        // alone, since it rewrites records by the clock tag.
        if (FirmwareAfter10()) {
          PutU32BE(data, MinutesUntil(r.time));
          length = kStartMinutesBytes;
        } else {
          PutClockRecord(data, r.time);
          length = kClockRecordBytes;
        }
        break;
      case kRecordBattery:
        PutU32BE(data, r.value);
        length = 4;
        break;
      default:
        // Any other tag carries one byte, so just the low eight bits of the value are sent.
        data[0] = static_cast<uint8_t>(r.value);
        length = 1;
        break;
    }
    request[n + 1] = static_cast<uint8_t>(length);
    n += kRecordHeader + length;
  }
  PutU16BE(request + 1, static_cast<uint16_t>(n - 3));
  static const uint8_t kExpected[] = {kWriteRecordsReply, 0, 0};
  Exchange x;
  x.key = kKeyRecords;
  x.address = kWriteRecords;
  x.length = static_cast<int32_t>(n);
  x.request = request;
  x.requestBytes = n;
  x.expected = kExpected;
  x.expectedBytes = sizeof kExpected;
  x.replyBytes = sizeof kExpected;
  x.timing = kTimingWriteRecords;
  // What goes out is no copy of the logger's records: the image keeps the ones read.
  x.flags = kMemBlockNotInImage;
  return AddExchange(transfer, x, Owner());
}

bool CModelType10::AddRestartCommand(CBlockTransfer& transfer) const {
  static const uint8_t kRequest[] = {kRestart, 0, 0};
  static const uint8_t kExpected[] = {kRestartReply, 0, 0};
  Exchange x = CommandExchange(kRestart, kRequest, kExpected, sizeof kExpected, kTimingRestart);
  // A second restart would act again: after a bad reply the logger's status tells.
  x.flags = kMemBlockNotInImage | kMemBlockSendOnce;
  // The reply block gets extra receive time for this command, on top of its normal timing.
  x.extraReceive = kRestartExtraMs;
  return AddExchange(transfer, x, Owner());
}

bool CModelType10::AddRingReads(CBlockTransfer& transfer, uint32_t first, uint32_t end) const {
  // Reads the words from first up to, but not including, end. It does not wrap: a range that
  // crosses the ring's end has to be given as two calls, and an empty range adds nothing and
  // succeeds.
  uint32_t address = kReadingsAddress + first * kWordBytes;
  const uint32_t stop = kReadingsAddress + end * kWordBytes;
  const uint32_t chip = ChipBytes(shift_);
  while (address < stop) {
    // The same two cuts as in AddMemoryRead, so that count is what the request will really cover.
    // If they differed, address would step over bytes that were not requested.
    uint32_t count = std::min(stop - address, kReadMost);
    const uint32_t chipEnd = (address / chip + 1) * chip;
    if (address + count > chipEnd) count = chipEnd - address;
    if (!AddMemoryRead(transfer, address, count, kKeyReadings)) return false;
    address += count;
  }
  return true;
}

bool CModelType10::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  if (request.Reply() == nullptr || request.Request() == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  switch (parameterId) {
    // These parameters have no read request of their own; the answer is false with no error set.
    case kParamBatteryRated:
    case kParamBatteryUsed:
    case kParamAddressShift:
    case kParamUnit19:
    case kParamBatteryTime:
    case kParamBatteryCopy:
      return false;
    case kParamIdentity: return BuildIdentity(request);
    default: break;
  }
  if (parameterId > kParamLast) return false;
  // A transfer of its own serves as a workbench: the normal memory read is built in it, then its
  // blocks are copied into the caller's set.
  CBlockTransfer one(true, true, true);
  const bool calibration = parameterId == kParamCalibration;
  const bool built = calibration
                         ? AddMemoryRead(one, 0, kCalibrationReadBytes, kKeyCalibration)
                         : AddMemoryRead(one, 0, kReadMost, kKeyConfig);
  if (!built) return false;
  for (int i = 0; i < 3; ++i) {
    CMemBlock* target = request.Block(i);
    const CMemBlock* source = one.List(i) != nullptr ? one.List(i)->ElementAt(0) : nullptr;
    if (target == nullptr || source == nullptr) continue;
    // The flags of both sides are gathered before Assign and set after it, so the caller's own
    // flags survive the copy.
    const uint16_t flags = static_cast<uint16_t>(target->Flags() | source->Flags());
    if (!target->Assign(*source)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, source->Capacity(), nullptr);
      return false;
    }
    target->SetFlags(flags);
  }
  return true;
}

// ---- replies and requests ----

bool CModelType10::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  // Takes over the model's state from a block, chosen by key and first byte: clock, version and
  // run state from the command replies, memory layout from the configuration at address 0. Other
  // blocks are accepted unchanged.
  const uint8_t* data = reply.Data();
  const uint32_t n = reply.DataLength();
  if (reply.Key() == kKeyRecords && n > 0) {
    if (data[0] == kReadRecordsReply) {
      ForEachRecord(data, n, [&](uint8_t tag, const uint8_t* clock, uint32_t length) {
        if (tag != kRecordClock || length < kClockRecordBytes) return;
        // The reception time is set when there is none yet or when the argument asks for it.
        // Otherwise the old one stays, so parsing a stored block again does not shift the clock.
        if (argument != 0 || receptionTime_.wYear == 0) receptionTime_ = plat::GetClock().UtcNow();
        timeSource_ = GENERAL_CLOCK_KEEP;
        // A clock record of seven zero bytes holds no time, so the previous offset is kept.
        if (std::any_of(clock, clock + kClockRecordBytes, [](uint8_t b) { return b != 0; })) {
          // The offset is logger time minus UTC in seconds: a logger showing 12:00:10 at 12:00:00
          // gives 10. PrepareRequest adds it to UTC to get the logger's time back.
          clockOffset_ = SecondsBetweenSystemTimes(ClockRecordTime(clock), receptionTime_);
        }
      });
    } else if (data[0] == kIdentifyReply && n >= kIdentityReplyBytes) {
      // The firmware byte holds the major version in its high four bits and the minor in the low
      // four: 0x25 is version 2.5.
      SetVersion(data[kIdentityFirmware] >> 4, data[kIdentityFirmware] & 0x0F);
      SetSubCode(data[kIdentitySubCode]);
    } else if (data[0] == kWriteRecords && pendingRun_ != 0xFFFF) {
      // The run control byte went out on its own (not as part of the stop): the logger
      // runs as the programming meant it to.
      bool run = false;
      bool hold = false;
      ForEachRecord(data, n, [&](uint8_t tag, const uint8_t*, uint32_t) {
        run = run || tag == kRecordRun;
        hold = hold || tag == kRecordHold;
      });
      // 0xFFFF stands for no pending run state. A run record sent together with a hold record
      // belongs to a stop and leaves the pending state as it is.
      if (run && !hold) pendingRun_ = 0xFFFF;
    }
    return true;
  }
  if (reply.Key() != kKeyConfig || reply.Address() != 0) return true;
  // The first configuration block: the layout of the memory behind it.
  calibrationAddress_ = 0;
  // The first humidity channel after channel 0 gives the calibration address. One below the
  // minimum counts as none and is kept as 0, which makes PrepareRequest drop the calibration read.
  for (uint32_t c = 1; c < kChannels; ++c) {
    uint8_t code = 0;
    uint32_t address = 0;
    if (GetParameter(&code, reply, kParamSensorCode, c) && code == kSensorHumidity &&
        GetParameter(&address, reply, kParamCalibrationAddress, c)) {
      calibrationAddress_ = address < kCalibrationAddressMin ? 0 : address;
      break;
    }
  }
  uint8_t shift = kDefaultAddressShift;
  // A chip is addressed by 16 bits: no shift above 8 can be the logger's.
  if (!GetParameter(&shift, reply, kParamAddressShift, 0) || shift > 8) shift = kDefaultAddressShift;
  shift_ = shift;
  uint32_t capacity = 0;
  // A capacity or index that cannot be read leaves the earlier value in place, unlike the shift,
  // which falls back to its default.
  if (GetParameter(&capacity, reply, kParamCapacity, 0)) capacity_ = capacity;
  // The index the readings are counted with, as the block that is parsed gives it.
  uint32_t index = 0;
  if (GetParameter(&index, reply, kParamNextIndex, 0)) nextIndex_ = index;
  return true;
}

void CModelType10::GetTripPlaces(std::vector<TRIP_PLACE>& places) const {
  for (uint32_t id : {kParamNextIndex, kParamNewestTime, kParamStartTime, kParamIntervalCount,
                      kParamIntervalUnit}) {
    AddTripPlace(places, id);
  }
  // The wrapped bit lies in the identify reply and not in the configuration, so its place is
  // described by hand: one byte, of which just that bit counts.
  TRIP_PLACE status;
  status.key = kMemKeyTagged;
  status.item = kIdentifyReply;
  status.offset = kIdentityStatus;
  status.length = 1;
  status.mask = kStatusWrapped;
  places.push_back(status);
}

bool CModelType10::PrepareReply(CMemBlock& reply) {
  // Gives the reply block the address that PrepareRequest puts into the request, so that the data
  // is filed under its real place in memory.
  if (reply.Key() == kKeyCalibration && calibrationAddress_ != 0) {
    reply.SetAddress(calibrationAddress_);
  }
  return true;
}

bool CModelType10::PrepareRequest(CMemBlock& request) {
  uint8_t* data = request.Data();
  const uint32_t n = request.DataLength();
  if (n == 0) return true;
  // Both the request and the expected block pass this test, as their parameters start at the same
  // offset. They must be changed alike, or the echoed address would not match the one sent.
  if (request.Key() == kKeyCalibration &&
      (data[0] == kReadMemory || data[0] == kReadMemoryReply) && n >= kMemoryReplyHeader) {
    // The calibration block lies where the configuration says; without an address there is
    // nothing to read.
    if (calibrationAddress_ == 0) {
      // Removing the key marks the request as one with nothing to fetch; this is a success, not an
      // error.
      request.SetKey(kMemKeyNone);
      return true;
    }
    // The parameters start at byte 3, so the select byte is byte 4 and the address is bytes 5 and
    // 6.
    data[4] = DeviceSelectOf(calibrationAddress_, shift_);
    PutU16BE(data + 5, static_cast<uint16_t>(calibrationAddress_));
    request.SetAddress(calibrationAddress_);
    return true;
  }
  if (request.Key() == kKeyRecords && data[0] == kWriteRecords && n >= 3) {
    // A clock record takes the logger's time as it goes out.
    plat::SYSTEMTIME now = plat::GetClock().UtcNow();
    AddSecondsToSystemTime(now, clockOffset_);
    ForEachRecord(data, n, [&](uint8_t tag, uint8_t* clock, uint32_t length) {
      if (tag == kRecordClock && length >= kClockRecordBytes) PutClockRecord(clock, now);
    });
  }
  return true;
}

bool CModelType10::ParseVersionReply(CMemBlock& reply) {
  // The bytes read below must be present, so a short block or one of another kind is refused
  // before the version is touched.
  if (reply.DataLength() <= 7 || reply.Data()[0] != kIdentifyReply) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t* data = reply.Data();
  SetVersion(data[kIdentityFirmware] >> 4, data[kIdentityFirmware] & 0x0F);
  SetSubCode(data[kIdentitySubCode]);
  // A new identity makes the older findings stale: the capacity and the initialisation version are
  // dropped until the configuration and ParseStatusReply supply them again. With the flag cleared,
  // the check at the end passes.
  capacity_ = 0;
  Secondary().SetVersion(0, 0);
  Secondary().SetSubCode(0);
  modelFlags_ &= static_cast<uint16_t>(~kFlagInitVersion);
  return CheckFirmwareVersion(0);
}

bool CModelType10::ParseStatusReply(CMemBlock& reply) {
  uint16_t init = 0;
  if (!GetParameter(&init, reply, kParamInitVersion, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The secondary version holds the initialisation version. The flag must be set before the check,
  // which ignores the version without it.
  Secondary().SetVersion(init, 0);
  Secondary().SetSubCode(0);
  modelFlags_ |= kFlagInitVersion;
  return CheckFirmwareVersion(0);
}

bool CModelType10::GetLoggerTime(plat::SYSTEMTIME& out) const {
  return ClockNow(timeSource_, clockOffset_, out);
}

// ---- parameters ----

bool CModelType10::PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const {
  // The id indexes the table directly, so it must be a valid one. The row arrives as the table's
  // entry and is moved to the channel's address and mask; false means this logger or channel does
  // not have the parameter.
  const ParamEntry& entry = kParamEntries[parameterId];
  if (row.length == 0 || (entry.firmware2 && MajorVersion() < 2)) return false;
  if (!entry.perChannel) return true;
  if (argument >= kChannels) {
    // Only the enable bits name channels beyond the third.
    row.mask = kEnabledMaskBeyond;
    return parameterId == kParamEnabled;
  }
  // The step may be negative, hence the signed sum: address 0x40 with a step of -2 gives 0x3C for
  // channel 2.
  row.address = static_cast<uint32_t>(static_cast<int32_t>(row.address) +
                                      entry.channelStep * static_cast<int32_t>(argument));
  row.mask = entry.masks[argument];
  return true;
}

bool CModelType10::GetOwnParam(void* out, const CMemBlock&, const ParamRow& row,
                               std::span<const uint8_t> bytes, uint32_t) {
  // The form decides what out must point to: a 16-bit word, a SYSTEMTIME, 16 characters or a
  // single byte. Nothing here checks its size.
  const uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormWordByteIn: StoreNative<uint16_t>(out, GetU16BE(p)); return true;
    case kFormPackedTime: StoreNative(out, UnpackTime(GetU32BE(p))); return true;
    case kFormSerial:
      // The first byte is printed in decimal and the rest in hex: 05 1A 2B 3C becomes 051A-2B3C.
      // The longest result has 10 characters and fits.
      std::snprintf(static_cast<char*>(out), 16, "%.2d%.2X-%.2X%.2X", p[0], p[1], p[2], p[3]);
      return true;
    case kFormEnableCode: StoreNative<uint8_t>(out, ReadMaskedBits(p[0], row.mask)); return true;
    default: return false;
  }
}

bool CModelType10::SetOwnParam(CMemBlock&, const ParamRow& row, std::span<uint8_t> bytes,
                               const void* in, uint32_t argument) {
  uint8_t* p = bytes.data();
  switch (row.form) {
    // A read returns the two-byte word, while a write changes just its first byte, the high one;
    // the low byte keeps its value.
    case kFormWordByteIn: p[0] = static_cast<uint8_t>(LoadNative<uint32_t>(in)); return true;
    case kFormPackedTime: PutU32BE(p, PackTime(LoadNative<plat::SYSTEMTIME>(in))); return true;
    case kFormEnableCode: {
      const uint32_t v = LoadNative<uint32_t>(in);
      uint8_t field = v != 0 ? 1 : 0;
      // Channel 0 keeps two bits: 1 sets the first, any other value the second.
      if (argument == 0 && v != 0 && v != 1) field = kEnableCodeOther;
      WriteMaskedBits(p[0], field, row.mask);
      return true;
    }
    default: return false;
  }
}

// ---- channels ----

Type10Channels CModelType10::MapChannels(const CMemBlock& config) {
  Type10Channels map;
  for (uint32_t c = 0; c < kChannels; ++c) {
    // The results of the reads are not tested: these starting values stand for a parameter that
    // cannot be read, giving a channel that is off, not fitted and without a known sensor.
    uint8_t enabled = 0;
    uint32_t fitted = 0;
    uint8_t code = kSensorUnreadable;
    GetParameter(&enabled, config, kParamEnabled, c);
    GetParameter(&fitted, config, kParamFitted, c);
    GetParameter(&code, config, kParamSensorCode, c);
    map.enabled[c] = enabled;
    map.fitted[c] = fitted != 0;
    map.code[c] = code;
  }
  for (uint32_t c = 1; c < kChannels; ++c) {
    // An enabled humidity channel brings channel 0 with it, even where the configuration has that
    // one off.
    if (map.code[c] == kSensorHumidity && map.enabled[c] != 0 && map.enabled[0] == 0) {
      map.enabled[0] = 1;
    }
  }
  auto countEnabled = [&] {
    return static_cast<uint32_t>(
        std::count_if(map.enabled, map.enabled + kChannels, [](uint8_t e) { return e != 0; }));
  };
  // At least one channel is enabled from here on. This comes before the version 1 rule, which
  // counts the enabled channels.
  if (countEnabled() == 0) map.enabled[0] = 1;
  // Version 1 handles two channels, so channel 1 gives way. With three fitted and enabled,
  // channels 0 and 2 remain and the enabled count becomes 2.
  if (MajorVersion() == 1 && ((map.fitted[1] && map.fitted[2]) || countEnabled() > 2)) {
    map.fitted[1] = false;
    map.code[1] = kSensorUnreadable;
    map.enabled[1] = 0;
  }
  map.enabledCount = countEnabled();
  // Maps list positions to channel numbers, leaving no gaps. Channel 0 is listed even when it is
  // not marked as fitted.
  for (uint16_t p = 0; p < kChannels; ++p) {
    if (p == 0 || map.fitted[p]) map.physical[map.count++] = p;
  }
  return map;
}

// ---- model name ----

bool CModelType10::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  // Joins prefix, fit code, sensor texts, memory size and display mark. A first channel is
  // required even when no buffer is given; such a call then succeeds without writing.
  const CSensorChannel* first = channels != nullptr ? channels->GetChannel(0) : nullptr;
  if (first == nullptr || channels->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  const uint16_t count = channels->ChannelCount();
  auto kindOf = [&](uint16_t i) {
    const CSensorChannel* c = channels->GetChannel(i);
    return c != nullptr ? c->GetKind() : kChannelNone;
  };
  auto flag2 = [&](uint16_t i) {
    const CSensorChannel* c = channels->GetChannel(i);
    return c != nullptr && c->TestFlags(kType10ChannelFitted);
  };
  // The first matching test wins, so the order matters: three channels ending in humidity must be
  // caught before the plain humidity and channel count tests. A single channel that matches none
  // keeps kFitH.
  FitCode fit = kFitH;
  if ((channels->StatusFlags() & kType10SpecialFit) != 0) {
    fit = kFitA;
  } else if (count == 3 && kindOf(2) == kChannelHumidity) {
    fit = kFitB;
  } else if (kindOf(1) == kChannelHumidity) {
    fit = kFitC;
  } else if (kindOf(0) == kChannelCounter || kindOf(1) == kChannelCounter) {
    fit = kFitD;
  } else if (count > 1) {
    fit = flag2(0) && flag2(1) ? kFitE : kFitF;
  } else if ((kindOf(0) == kChannelTemperature && first->GetProperty(kPropTableIsM, nullptr)) ||
             flag2(0)) {
    fit = kFitG;
  }
  std::string name = std::string(kModelPrefix) + kFitCodes[fit];
  auto text = [&](uint16_t i) {
    const CSensorChannel* c = channels->GetChannel(i);
    return c != nullptr ? c->GetSensorText() : std::string();
  };
  const std::string t0 = text(0);
  const std::string t1 = text(1);
  const std::string t2 = text(2);
  // Repeated texts are shortened when all fitted ones agree: A, A, A gives -A and A, B gives -AB,
  // but A, A, B gives -AAB in full.
  if (!t0.empty() || !t1.empty() || !t2.empty()) {
    name += "-" + t0;
    if (!t1.empty()) {
      if (!t2.empty()) {
        if (!(t0 == t1 && t1 == t2)) name += t1 + t2;
      } else if (t1 != t0) {
        name += t1;
      }
    } else if (!t2.empty() && t2 != t0) {
      name += t2;
    }
  }
  // The readings and the configuration are rounded up to a whole memory step: with a step of 1000,
  // 1 to 1000 bytes give 1000 and 1001 give 2000. The 64-bit sum keeps a large capacity from
  // overflowing.
  const uint64_t bytes = (uint64_t{capacity_} * kWordBytes + kConfigSize + kMemoryStep - 1) /
                         kMemoryStep * kMemoryStep;
  name += "-" + std::to_string(bytes / kModelMemoryUnit);
  if ((channels->StatusFlags() & kType10DisplayFitted) != 0) name += "-L";
  // A name longer than the buffer is cut and still terminated, and the result is true all the
  // same.
  std::snprintf(buffer, size, "%s", name.c_str());
  return true;
}
