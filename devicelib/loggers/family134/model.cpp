/*
 * Builds the command frames for the family's loggers, turns their version replies into versions,
 * clock and status, and works out the clock and header edits of a programming. A memory frame is
 * made by BuildMemoryRead or BuildMemoryWrite and then enters a transfer as a request with its
 * expected and reply blocks. In a programming, ChooseProgrammedClock settles the year base and
 * clock source, FitProgrammedClock brings the times onto one base, and PrepareRequest later stamps
 * the current time into the command. These steps share clockSource_, clockOffset_, yearOffset_ and
 * status_, so their order matters.
 */
#include "devicelib/loggers/family134/model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/stream/data_file.h"
#include "platform/clock.h"

using namespace family134;

namespace {

// Offsets come from clocks and stored images of any value: their sums are taken whole and
// held to what one addition of seconds takes.
int32_t ClampedSeconds(int64_t seconds) {
  // Negating an offset of INT32_MIN gives 2147483648 in 64 bits, which is held here to 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

}  // namespace

CModelFamily134::CModelFamily134(CConnection* owner, const ProductTables& tables)
    : CProductModel(owner, tables), productType_(tables.productType) {}

CModelFamily134::~CModelFamily134() = default;

// Sub-code 0 gives 'a' and 2 gives 'c'. TakeVersions takes the sub-code from four bits, so a reply
// leads to 'p' at most.
char CModelFamily134::GetRevisionLetter() const { return static_cast<char>('a' + SubCode()); }

bool CModelFamily134::GetFirmwareVersionText(char* buffer, uint32_t size) const {
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%hu.%hu%c", MajorVersion(), MinorVersion(),
                              GetRevisionLetter());
  // The size must cover the terminating zero: "3.12b" has five characters and needs six bytes. A
  // buffer that is too small is left untouched.
  if (buffer == nullptr || n < 0 || static_cast<uint32_t>(n) + 1 > size) return false;
  std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
  return true;
}

bool CModelFamily134::SetCapability(uint32_t code, const void* value) {
  if (code != kCapClockReference || value == nullptr) return false;
  // GetLoggerTime measures the time gone since the clock was read from this moment, so setting it
  // moves the logger time that is reported.
  clockReference_ = LoadNative<plat::SYSTEMTIME>(value);
  return true;
}

// ---- requests ----

bool CModelFamily134::BuildMemoryRead(CMemBlock& block) const {
  const uint32_t address = block.Address();
  // A negative length becomes 0 and is refused below with the empty ones.
  uint32_t length = block.Length() > 0 ? static_cast<uint32_t>(block.Length()) : 0;
  // A read longer than one chunk is refused, not split. AddMemoryReads does the splitting before
  // it calls this.
  if (length > ReadChunkLength(address)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, length, nullptr);
    return false;
  }
  const uint32_t memory = MemorySize();
  // A read that runs past the memory is shortened: with 32768 bytes of memory, 16 bytes at 32760
  // become 8. Tagged items are exempt, as their addresses are not memory addresses, and a memory
  // size of 0 sets no bound.
  if (block.Key() != kMemKeyTagged && memory != 0) {
    length = address >= memory ? 0 : std::min(length, memory - address);
  }
  uint8_t high = 0;
  uint8_t low = 0;
  if (length == 0 || !AddressBytes(address, high, low)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, address, nullptr);
    return false;
  }
  const uint8_t bytes[kRequestHeaderBytes] = {
      kReadCommand, static_cast<uint8_t>(length + kLengthOffset), high, low};
  // The range takes the shortened length, because AddReadRequest sizes the reply from it.
  block.SetRange(block.Key(), address, static_cast<int32_t>(length));
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return false;
  }
  block.SetHeaderLength(kRequestHeaderBytes);
  block.SetPrefixLength(0);
  block.SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemRead, 1);
  block.SetFlags(block.Flags() | kBlockFlagBitReversed);
  return true;
}

bool CModelFamily134::BuildMemoryWrite(CMemBlock& block, const uint8_t* data,
                                      uint32_t length) const {
  if (data == nullptr || length == 0) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  const uint32_t address = block.Address();
  // Data beyond what one write at this address may carry is left out, not refused. The caller can
  // tell from the block's range how much went in, or cut the data beforehand as AddHeaderWrites
  // does.
  length = std::min(length, WriteLength(address));
  uint8_t high = 0;
  uint8_t low = 0;
  if (length == 0 || !AddressBytes(address, high, low)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, address, nullptr);
    return false;
  }
  const uint8_t head[kRequestHeaderBytes] = {
      kWriteCommand, static_cast<uint8_t>(length + kLengthOffset), high, low};
  block.SetRange(block.Key(), address, static_cast<int32_t>(length));
  if (!block.SetData(head, sizeof head) || !block.Append(data, length)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof head + length, nullptr);
    return false;
  }
  block.SetHeaderLength(kRequestHeaderBytes);
  block.SetPrefixLength(0);
  block.SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemWrite, 1);
  // Reads set this flag and writes clear it, so a block used again for the other direction does
  // not keep the wrong one.
  block.SetFlags(static_cast<uint16_t>(block.Flags() & ~kBlockFlagBitReversed));
  return true;
}

// Queues a read whose answer repeats the frame and then carries the data. The request must already
// have been through BuildMemoryRead, since its frame length and range are used as they stand.
bool CModelFamily134::AddReadRequest(CBlockTransfer& transfer, const CMemBlock& request) const {
  CRequestBlocks blocks(true, true, true);
  bool ok = blocks.IsComplete() && blocks.Request()->Assign(request) &&
            blocks.Expected()->Assign(request) && blocks.Reply()->Assign(request);
  if (ok) {
    const uint32_t length = request.Length() > 0 ? static_cast<uint32_t>(request.Length()) : 0;
    blocks.Request()->SetRequest(request.ProductType(), request.ChecksumKind(), 0,
                                 request.ItemCount() != 0 ? request.Item(0) : kItemRead, 1);
    CMemBlock* reply = blocks.Reply();
    // A four-byte frame asking for 32 bytes makes a reply of 36, with room for two more behind it.
    const uint32_t replyLength = request.DataLength() + length;
    ok = reply->Reserve(std::max(reply->Capacity(), replyLength + 2));
    if (ok) {
      reply->Fill(0, reply->Capacity(), 0);
      ok = reply->SetLength(replyLength);
    }
  }
  if (!ok || !transfer.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

// For commands that the logger answers with the same frame: request, expected and reply start as
// equal copies, and the reply needs no room for data.
bool CModelFamily134::AddEchoedRequest(CBlockTransfer& transfer, const CMemBlock& request) const {
  CRequestBlocks blocks(true, true, true);
  if (!blocks.IsComplete() || !blocks.Request()->Assign(request) ||
      !blocks.Expected()->Assign(request) || !blocks.Reply()->Assign(request) ||
      !transfer.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

// Gives the reply and the expected block the same one-byte answer. Both are used without a test,
// so the caller must have found the blocks complete. They are marked as not belonging in the image
// because the byte is an acknowledgement, not device memory.
bool CModelFamily134::AnswerWithByte(CRequestBlocks& blocks, uint8_t byte, uint32_t address,
                                     uint16_t item) const {
  bool ok = true;
  for (CMemBlock* answer : {blocks.Reply(), blocks.Expected()}) {
    ok = ok && answer->SetData(&byte, 1);
    answer->SetRange(kMemKeyTagged, address, 1);
    answer->SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, item, 1);
    answer->SetFlags(kMemBlockNotInImage);
  }
  return ok;
}

bool CModelFamily134::AddSubCommand(CBlockTransfer& transfer, uint8_t code, const uint8_t* data,
                                   uint8_t n, uint16_t extraReceiveMs, uint16_t postWaitMs) const {
  if (data == nullptr || n == 0) return false;
  CRequestBlocks blocks(true, true, true);
  bool ok = blocks.IsComplete();
  if (ok) {
    CMemBlock* request = blocks.Request();
    // The count goes into the frame as it is, without the kLengthOffset that memory frames add.
    const uint8_t head[kRequestHeaderBytes] = {kSubCommand, code, n, 0};
    ok = request->SetData(head, sizeof head) && request->Append(data, n);
    request->SetRange(kMemKeyTagged, code, n);
    request->SetHeaderLength(kRequestHeaderBytes);
    request->SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemSubCommand, 1);
    // A sub-command acts each time it arrives (a restart restarts the logger again).
    request->SetFlags(request->Flags() | kMemBlockSendOnce);
    ok = ok && AnswerWithByte(blocks, kSubCommand, code, kItemSubCommand);
    // The port times both waits by the block it receives into.
    blocks.Reply()->SetExtraReceiveTime(extraReceiveMs);
    blocks.Reply()->SetExtraPostWait(static_cast<int16_t>(postWaitMs));
  }
  if (!ok || !transfer.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

bool CModelFamily134::CheckReadBlocks(CRequestBlocks& request) const {
  // The expected block is not tested because the builders that call this skip it when it is null.
  if (request.Reply() != nullptr && request.Request() != nullptr) return true;
  SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
  return false;
}

bool CModelFamily134::BuildVersionRequest(CRequestBlocks& request) const {
  if (!CheckReadBlocks(request)) return false;
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  // The reply's flags are read before they are replaced: two of them survive and pass to the
  // request and expected blocks too. AddInfoReads relies on this to mark a read from the device.
  const uint16_t flags = static_cast<uint16_t>(
      (reply->Flags() & (kMemBlockReadFromDevice | 0x1000)) | kBlockFlagStatusBlock);
  const uint8_t command = kVersionCommand;
  for (CMemBlock* block : {send, request.Expected()}) {
    if (block == nullptr) continue;
    if (!block->SetData(&command, 1)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 1, nullptr);
      return false;
    }
    // The range is one byte shorter than the reply, whose first byte is the command and not status
    // data.
    block->SetRange(kMemKeyTagged, kVersionAddress, kVersionReplyBytes - 1);
    block->SetHeaderLength(0);
    block->SetPrefixLength(0);
    block->SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemVersion, 1);
    block->SetFlags(flags);
  }
  reply->SetRange(kMemKeyTagged, kVersionAddress, kVersionReplyBytes - 1);
  reply->SetHeaderLength(0);
  reply->SetPrefixLength(0);
  reply->SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemVersion, 1);
  reply->SetFlags(flags);
  if (!reply->Reserve(std::max(reply->Capacity(), kVersionReplyBytes + 2)) ||
      !reply->SetLength(kVersionReplyBytes)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kVersionReplyBytes + 2, nullptr);
    return false;
  }
  reply->Fill(0, reply->Capacity(), 0);
  // IsVersionReply recognises the block by this byte, which the fill has just cleared.
  reply->Data()[0] = kVersionCommand;
  return true;
}

bool CModelFamily134::BuildClockCommand(CMemBlock& block) const {
  // The bytes after the command start as zero. FitProgrammedClock puts the start in later, and
  // PrepareRequest puts in the time.
  uint8_t bytes[kClockCommandBytes] = {kClockCommand};
  block.Clear();
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return false;
  }
  block.SetRange(kMemKeyTagged, kClockCommand, kClockCommandBytes - 1);
  block.SetHeaderLength(1);
  block.SetRequest(static_cast<uint16_t>(productType_), kChecksumKind, 0, kItemClock, 1);
  // The command acts each time it arrives: one that arms a start ends the trip the logger
  // holds, and a second one ends the trip the first began.
  block.SetFlags(block.Flags() | kMemBlockSendOnce);
  return true;
}

bool CModelFamily134::BuildProgrammedClockCommand(CMemBlock& block, CDevice& device,
                                                 bool& held) const {
  if (!BuildClockCommand(block)) return false;
  uint8_t earlier[kClockCommandBytes] = {};
  held = device.WorkingImage().Tagged().CopyOut(earlier, sizeof earlier, kClockCommand) ==
         sizeof earlier;
  uint8_t* cmd = block.Data();
  // The earlier command is the base, so settings that this programming does not touch are sent
  // again as they were. The command byte is then written anew, whatever the copied item began
  // with.
  if (held) std::memcpy(cmd, earlier, sizeof earlier);
  cmd[0] = kClockCommand;
  return true;
}

// Two channels with the same sensor text name it once: "K" and "K" with 32768 bytes append
// "-K-32". Different texts follow one another without a separator, and without a text just the
// memory size is added.
void CModelFamily134::AppendSensorsAndMemory(std::string& text, const CSensorChannel* c0,
                                             const CSensorChannel* c1, uint32_t memoryBytes) {
  const std::string t0 = c0 != nullptr ? c0->GetSensorText() : std::string();
  const std::string t1 = c1 != nullptr ? c1->GetSensorText() : std::string();
  if (!t0.empty() || !t1.empty()) {
    text += '-';
    text += t0;
    if (!t1.empty() && t1 != t0) text += t1;
  }
  char memory[16];
  std::snprintf(memory, sizeof memory, "-%lu", static_cast<unsigned long>(memoryBytes >> 10));
  text += memory;
}

// ---- the version reply ----

bool CModelFamily134::IsVersionReply(const CMemBlock& block) {
  // The length is tested before the first byte, so an empty block is not read.
  return block.Key() == kMemKeyTagged && block.DataLength() >= kVersionReplyBytes &&
         block.Data()[0] == kVersionCommand;
}

void CModelFamily134::TakeVersions(const uint8_t* reply) {
  // The firmware byte holds major and minor in four bits each: 0x25 is version 2.5. The sub-code
  // is the upper half of the flags byte.
  SetVersion(reply[kReplyFirmware] >> 4, reply[kReplyFirmware] & 0x0F);
  SetSubCode(reply[kReplyFlags] >> 4);
}

void CModelFamily134::TakeClock(const CMemBlock& reply, bool received) {
  const uint8_t* p = reply.Data();
  // A reply that has just arrived dates the clock count to now. One taken from elsewhere keeps the
  // reference already known, and gets the current time just when there is none, shown by year 0.
  if (received || clockReference_.wYear == 0) clockReference_ = plat::GetClock().UtcNow();
  clockSource_ = Family134ClockSource::kLogger;
  clockSeconds_ = p[kReplySeconds];
  // The count is three bytes, highest first: 00 01 2C is 300 minutes.
  clockMinutes_ = GetBE(p + kReplyClock, 3);
  status_ = p[kReplyStatus];
}

// ---- the logger clock ----

bool CModelFamily134::GetLoggerTime(plat::SYSTEMTIME& out, uint16_t yearOffset) const {
  plat::Clock& clock = plat::GetClock();
  const plat::SYSTEMTIME utc = clock.UtcNow();
  switch (clockSource_) {
    case Family134ClockSource::kLogger: {
      out = ClockTimeOf(clockMinutes_, clockSeconds_,
                        static_cast<uint16_t>(kClockBaseYear + yearOffset));
      if (clockReference_.wYear != 0) {
        const int32_t elapsed = SecondsBetweenSystemTimes(utc, clockReference_);
        // A count of 10:00 read when the computer said 12:00 becomes 10:05 at 12:05, before
        // utcOffset_ is added. If the computer's clock was set back behind the reference, the
        // count is reported as it was read.
        if (elapsed > 0) AdvanceSystemTime(out, static_cast<uint64_t>(elapsed));
      }
      AddSecondsToSystemTime(out, utcOffset_);
      return true;
    }
    case Family134ClockSource::kLocal: out = clock.LocalNow(); return true;
    case Family134ClockSource::kUtc: out = utc; return true;
    case Family134ClockSource::kGiven:
      out = utc;
      // clockOffset_ is UTC less the given time. A clock given as 08:00 at 10:00 UTC has an offset
      // of 7200 seconds, so at 10:01 UTC the result is 08:01.
      AddSecondsToSystemTime(out, ClampedSeconds(-int64_t{clockOffset_}));
      return true;
  }
  SetError(Owner(), VMAPI_ERR_LINKAGE, static_cast<uint32_t>(clockSource_), nullptr);
  return false;
}

plat::SYSTEMTIME CModelFamily134::ClockSetting(const plat::SYSTEMTIME& utc) const {
  // The logger takes the time a moment after the command leaves: clockLead_ seconds on, one
  // more when the second has more than half gone.
  plat::SYSTEMTIME t = utc;
  // With a lead of 1 second and a clock offset of 7200, 10:00:00.600 UTC becomes 08:00:02 when
  // utcOffset_ is 0: the half second passed adds the second second.
  const int64_t lead = clockLead_ + (utc.wMilliseconds >= 500 ? 1 : 0);
  // GetLoggerTime adds utcOffset_ to the logger's count, so the way back into a count has to
  // subtract it.
  AddSecondsToSystemTime(t, ClampedSeconds(lead - utcOffset_ - clockOffset_));
  t.wMilliseconds = 0;
  return t;
}

void CModelFamily134::ChooseClock(uint16_t clockMode, const plat::SYSTEMTIME* given) {
  plat::Clock& clock = plat::GetClock();
  const plat::SYSTEMTIME utc = clock.UtcNow();
  switch (clockMode) {
    case GENERAL_CLOCK_LOCAL:
      // The offset is UTC less the wanted time in each mode, and ClockSetting subtracts it: a
      // local time one hour ahead of UTC gives -3600.
      clockOffset_ = SecondsBetweenSystemTimes(utc, clock.LocalNow()) / 60 * 60;
      clockSource_ = Family134ClockSource::kLocal;
      return;
    case GENERAL_CLOCK_UTC:
      clockOffset_ = 0;
      clockSource_ = Family134ClockSource::kUtc;
      return;
    case GENERAL_CLOCK_GIVEN:
      clockOffset_ = given != nullptr ? SecondsBetweenSystemTimes(utc, *given) : 0;
      clockSource_ = Family134ClockSource::kGiven;
      return;
    default: {
      // The logger keeps its own time: the command carries it back as it runs.
      plat::SYSTEMTIME logger{};
      // The source must be set before the call, since GetLoggerTime switches on it and would
      // otherwise give the time of the previous choice. If the call fails, the offset stays as it
      // was.
      clockSource_ = Family134ClockSource::kLogger;
      if (GetLoggerTime(logger, yearOffset_)) clockOffset_ = SecondsBetweenSystemTimes(utc, logger);
      return;
    }
  }
}

bool CModelFamily134::FitYearOffset(std::span<const plat::SYSTEMTIME> times, uint16_t current,
                                   uint16_t& offset) const {
  // The namespace must be named: without it the member function would be found first and would
  // call itself.
  if (family134::FitYearOffset(times, current, offset)) return true;
  SetError(Owner(), VMAPI_ERR_BAD_TIMES, 0, kClockRangeText);
  return false;
}

uint32_t CModelFamily134::MinutesSinceBase(const plat::SYSTEMTIME& time, uint16_t yearOffset) const {
  uint32_t minutes = 0;
  uint32_t seconds = 0;
  // A time outside the count gives 0, the value that also means no time. The offset should
  // therefore have been fitted to the time before this is called.
  if (!ClockMinutesOf(time, static_cast<uint16_t>(kClockBaseYear + yearOffset), minutes, seconds)) {
    return 0;
  }
  return minutes;
}

CModelFamily134::ClockChoice CModelFamily134::ChooseProgrammedClock(const GENERAL_INFO* general,
                                                                  const CChannelSetFamily134& set) {
  // The year base comes first because ChooseClock may ask for the logger's time, which is counted
  // from it. A set year at or below the base gives 0 instead of wrapping below it.
  yearOffset_ = set.ClockYear() > kClockBaseYear ? static_cast<uint16_t>(set.ClockYear() - kClockBaseYear)
                                                 : uint16_t{0};
  const uint16_t mode =
      general != nullptr ? static_cast<uint16_t>((GetField(general, &GENERAL_INFO::flags) &
                                                  GENERAL_FLAG_CLOCK_MODE) >>
                                                 GENERAL_CLOCK_MODE_SHIFT)
                         : GENERAL_CLOCK_KEEP;
  // The old choice goes back to the caller, who can undo this one with RestoreClock if the
  // programming fails.
  const ClockChoice old{clockSource_, clockOffset_};
  const plat::SYSTEMTIME given = GetField(general, &GENERAL_INFO::clock);
  ChooseClock(mode, &given);
  return old;
}

void CModelFamily134::RestoreClock(const ClockChoice& choice) {
  // The year offset is not part of the choice. FitProgrammedClock calls this before it changes
  // that offset.
  clockSource_ = choice.source;
  clockOffset_ = choice.offset;
}

bool CModelFamily134::CheckProgrammedStart(const LOGGING_INFO* logging, CDevice& device,
                                           const CChannelSetFamily134& set) {
  // A start that the model can program itself needs no comparison. One it can only keep must match
  // what the connected logger reports, because no command can set it.
  if (!KeepsProgrammedStart(logging) || !device.IsDeviceConnection()) return true;
  const uint16_t mode = GetField(logging, &LOGGING_INFO::startMode);
  const plat::SYSTEMTIME time = GetField(logging, &LOGGING_INFO::startTime);
  ReportedStart now{};
  // Neither time being before the other means that they are equal.
  if (ReportedStartNow(device, set, now) && now.condition && now.mode == mode &&
      !IsSystemTimeBefore(time, now.time) && !IsSystemTimeBefore(now.time, time)) {
    return true;
  }
  SetError(Owner(), VMAPI_ERR_UNSUPPORTED, mode, kStartModeText);
  return false;
}

// Returns true just when there is a new start time to program, then left in start. Callers must
// have run ChooseProgrammedClock first, as a start after a span counts from the chosen clock and
// year offset.
bool CModelFamily134::TakeProgrammedStart(const LOGGING_INFO* logging, uint16_t atTime,
                                          uint16_t afterSpan, plat::SYSTEMTIME& start,
                                          uint32_t& keptStart) {
  if (logging == nullptr) return false;
  if ((GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_START_CONDITION) == 0) {
    // Without a start condition the stored status must not claim that a start is set.
    status_ &= static_cast<uint8_t>(~kStatusStartSet);
    return false;
  }
  if (KeepsProgrammedStart(logging)) return false;
  status_ |= kStatusStartSet;
  const uint16_t mode = GetField(logging, &LOGGING_INFO::startMode);
  const plat::SYSTEMTIME fields = GetField(logging, &LOGGING_INFO::startTime);
  // The other modes have no moment to store, so the status says so and the kept start is dropped,
  // or FitProgrammedClock would write it into the command.
  if (mode != atTime && mode != afterSpan) {
    status_ |= kStatusNoStartTime;
    keptStart = 0;
    return false;
  }
  if (mode == atTime) {
    start = fields;
  } else {
    // The span counts from the logger's time, not the computer's: with the logger at 08:00, a span
    // of two hours starts it at 10:00.
    GetLoggerTime(start, yearOffset_);
    AddTimeSpan(start, fields);
  }
  status_ &= static_cast<uint8_t>(~kStatusNoStartTime);
  return true;
}

bool CModelFamily134::ArmsNewTrip(const LOGGING_INFO* logging) const {
  return logging != nullptr &&
         (GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_START_CONDITION) != 0 &&
         !KeepsProgrammedStart(logging);
}

uint8_t CModelFamily134::NewTripStatus(bool newTrip) const {
  // A new trip has neither wrapped its memory nor begun to log, so both bits are dropped from the
  // value returned. The member status_ itself stays unchanged.
  return newTrip ? static_cast<uint8_t>(status_ & ~(kStatusWrapped | kStatusLogging)) : status_;
}

bool CModelFamily134::KeepsProgrammedStart(const LOGGING_INFO* logging) const {
  if (logging == nullptr) return false;
  if ((GetField(logging, &LOGGING_INFO::flags) & LOGGING_FLAG_START_CONDITION) == 0) return false;
  const uint16_t mode = GetField(logging, &LOGGING_INFO::startMode);
  // If the capability has no answer this stays 0, and a start condition then counts as one to
  // keep.
  uint16_t offered = 0;
  GetCapability(kCapStartModes, &offered);
  // A single mode has one bit set: 4 & 3 is 0, but 6 & 5 is 4, so 6 is not one mode. Zero is
  // excluded by the first test.
  const bool oneMode = mode != 0 && (mode & (mode - 1)) == 0;
  return !oneMode || (mode & offered) == 0;
}

uint32_t CModelFamily134::DelayMinutes(const plat::SYSTEMTIME& fields) {
  // The fields are a span, with wDay as a number of days: 1 day, 2 hours, 3 minutes and 59 seconds
  // give 1563. Seconds and milliseconds count just as whole minutes, so 90 seconds add 1.
  return (uint32_t{fields.wDay} * 24 + fields.wHour) * 60 + fields.wMinute + fields.wSecond / 60 +
         fields.wMilliseconds / 60000;
}

CModelFamily134::HeldTimes CModelFamily134::ReadHeldTimes(const CMemBlock& header,
                                                         const TripTimeIds& ids) {
  // The held counts belong to the year offset in force now, so they must be read before
  // FitProgrammedClock changes it.
  const auto base = static_cast<uint16_t>(kClockBaseYear + yearOffset_);
  TimeValue start{};
  TimeValue end{};
  GetParameter(&start, header, ids.start, 0);
  GetParameter(&end, header, ids.end, 0);
  HeldTimes held;
  // A count of 0 minutes means that no time is stored. The time computed below is then just the
  // base and must not be used.
  held.hasStart = start.minutes != 0;
  held.hasEnd = end.minutes != 0;
  held.start = ClockTimeOf(start.minutes, start.seconds, base);
  held.end = ClockTimeOf(end.minutes, end.seconds, base);
  return held;
}

uint32_t CModelFamily134::KeptStartMinutes(const uint8_t* command, bool held,
                                           CDevice& device) const {
  // An earlier clock command takes precedence over the logger's last status block. The block
  // serves only when the status does not say that the start has no time, and without either the
  // result is 0, for no start.
  if (held) return GetBE(command + kClockStart, 3);
  uint8_t reply[kVersionReplyBytes] = {};
  if ((status_ & kStatusNoStartTime) == 0 &&
      device.WorkingImage().Tagged().CopyOut(reply, sizeof reply, kVersionCommand) == sizeof reply) {
    return GetBE(reply + kReplyStart, 3);
  }
  return 0;
}

// Finds one year offset that suits the times the programming sets or keeps, then writes the start
// into the command and the trip times into the header. When no offset fits, the old clock choice
// is restored and neither command nor header has been changed.
bool CModelFamily134::FitProgrammedClock(CMemBlock& header, uint8_t* command,
                                         const TripTimeIds& ids, const ClockFit& fit,
                                         const ClockChoice& old) {
  const uint16_t was = yearOffset_;
  std::vector<plat::SYSTEMTIME> times;
  if (fit.clock != nullptr) times.push_back(*fit.clock);
  plat::SYSTEMTIME last{};
  if (fit.start != nullptr) {
    last = *fit.start;
    // The trip's last moment must fit the count as well as its start, since both are stored.
    AdvanceSystemTime(last, fit.lastAfter);
    times.push_back(*fit.start);
    times.push_back(last);
  }
  // The kept count is turned into a time with the old offset, before a new one is taken, so that
  // it still names the same moment.
  const plat::SYSTEMTIME kept =
      ClockTimeOf(fit.keptStart, 0, static_cast<uint16_t>(kClockBaseYear + was));
  if (fit.keptStart != 0) times.push_back(kept);
  if (fit.held != nullptr && fit.held->hasStart) times.push_back(fit.held->start);
  if (fit.held != nullptr && fit.held->hasEnd) times.push_back(fit.held->end);
  uint16_t offset = was;
  if (!FitYearOffset(times, was, offset) || (fit.rebuilt && offset != was)) {
    // The status block of a rebuilt device counts from the year it was given.
    if (fit.rebuilt && offset != was) SetError(Owner(), VMAPI_ERR_BAD_TIMES, 0, kClockRangeText);
    RestoreClock(old);
    return false;
  }
  // This has to precede the writes below, because WriteTripTime counts from yearOffset_.
  yearOffset_ = offset;
  SetParameter(header, offset, ids.yearOffset, 0);
  // A new start wins over a kept one, and with neither the command carries 0.
  const plat::SYSTEMTIME* start = fit.start != nullptr ? fit.start : fit.keptStart != 0 ? &kept : nullptr;
  PutBE(command + kClockStart, 3, start != nullptr ? MinutesSinceBase(*start, offset) : 0);
  // Without held times the trip is replaced: its start and end are written, or zeroed when there
  // is no start time.
  if (fit.held == nullptr) {
    WriteTripTime(header, ids.start, fit.start);
    WriteTripTime(header, ids.end, fit.start != nullptr ? &last : nullptr);
  } else if (offset != was || fit.rebuilt) {
    // Times of the trip that the plan leaves as they are count again from the new base.
    if (fit.held->hasStart) WriteTripTime(header, ids.start, &fit.held->start);
    if (fit.held->hasEnd) WriteTripTime(header, ids.end, &fit.held->end);
  }
  return true;
}

void CModelFamily134::EncodeStoredBytes(CMemBlock& header, const READINGS_INFO* r, uint32_t id,
                                        bool newTrip) {
  // A new trip starts with no bytes stored, whatever the readings record says.
  if (newTrip) {
    SetParameter(header, 0, id, 0);
    return;
  }
  if (r == nullptr) return;
  // A reading takes one byte per channel: 1 channel with 2000 readings gives 2000. Without a
  // record the header keeps its count.
  SetParameter(header,
               uint32_t{GetField(r, &READINGS_INFO::enabledChannels)} *
                   GetField(r, &READINGS_INFO::readingCount),
               id, 0);
}

bool CModelFamily134::WriteTripTime(CMemBlock& header, uint32_t id, const plat::SYSTEMTIME* time) {
  uint32_t minutes = 0;
  uint32_t seconds = 0;
  // A null time writes zero minutes and seconds, which ReadHeldTimes takes as no time stored.
  if (time != nullptr) {
    ClockMinutesOf(*time, static_cast<uint16_t>(kClockBaseYear + yearOffset_), minutes, seconds);
  }
  const TimeValue value{static_cast<uint16_t>(seconds), 0, minutes};
  return SetParameterData(header, &value, id, 0);
}

bool CModelFamily134::PrepareRequest(CMemBlock& request) {
  // Other requests pass through unchanged. Only a complete clock command is stamped, because the
  // time must be that of sending and not that of planning.
  if (request.Key() != kMemKeyTagged || request.DataLength() < kClockCommandBytes ||
      request.Data()[0] != kClockCommand) {
    return true;
  }
  const plat::SYSTEMTIME t = ClockSetting(plat::GetClock().UtcNow());
  uint32_t minutes = 0;
  uint32_t seconds = 0;
  // Programming checked the time; this holds only if the clock ran past the count since.
  if (!ClockMinutesOf(t, static_cast<uint16_t>(kClockBaseYear + yearOffset_), minutes, seconds)) {
    SetError(Owner(), VMAPI_ERR_BAD_TIMES, 0, kClockRangeText);
    return false;
  }
  uint8_t* p = request.Data();
  // The time bytes are replaced and the rest of the command, with its start, stays as programmed.
  p[kClockSeconds] = static_cast<uint8_t>(seconds);
  PutBE(p + kClockMinutes, 3, minutes);
  return true;
}

// ---- what types 3 and 4 share ----

bool CModelFamily134::ParseVersionReply(CMemBlock& reply) {
  if (!IsVersionReply(reply)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  TakeVersions(reply.Data());
  // What was learned from another header may not hold for the logger that answered now. The
  // reading area, hardware version and its mark are cleared until ParseStatusReply and a header
  // supply them again.
  ForgetReadingArea();
  Secondary().SetVersion(0, 0);
  Secondary().SetSubCode(0);
  hardwareRead_ = false;
  return CheckFirmwareVersion(0);
}

bool CModelFamily134::ParseStatusReply(CMemBlock& reply) {
  uint64_t hardware = 0;
  if (!GetParameter(&hardware, reply, HeaderVersionId(), 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The hardware version is kept as the secondary major version, and the mark set below tells a
  // version that was read from the zero left by ParseVersionReply.
  Secondary().SetVersion(static_cast<uint16_t>(hardware), 0);
  Secondary().SetSubCode(0);
  hardwareRead_ = true;
  return CheckFirmwareVersion(0);
}

bool CModelFamily134::AddInfoReads(CBlockTransfer& transfer, INFO_REQUEST* request,
                                  uint32_t statusId, uint32_t headerId) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  if (request->currentReadings != nullptr) {
    CRequestBlocks status(true, true, true);
    // The flag is set before the request is built, because BuildVersionRequest keeps it and copies
    // it to the other blocks. Current readings need a fresh answer from the logger.
    status.Reply()->SetFlags(kMemBlockReadFromDevice);
    if (!status.IsComplete() || !BuildVersionRequest(status) || !transfer.AddRequest(status)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
  }
  return BuildReadRequestList(transfer, statusId, 0, false, false) &&
         BuildReadRequestList(transfer, headerId, 0, false, false);
}

bool CModelFamily134::AddMemoryReads(CBlockTransfer& transfer, int32_t key, uint32_t from,
                                    uint32_t to) const {
  // With chunks of 128 bytes, 100 to 300 is read as 128 bytes at 100 and 72 at 228. An empty range
  // adds nothing and succeeds, and a chunk length of 0 ends the loop because BuildMemoryRead
  // refuses it.
  for (uint32_t address = from; address < to;) {
    const uint32_t length = std::min(ReadChunkLength(address), to - address);
    CMemBlock block;
    block.SetRange(key, address, static_cast<int32_t>(length));
    if (!BuildMemoryRead(block) || !AddReadRequest(transfer, block)) return false;
    address += length;
  }
  return true;
}

CChannelSetFamily134* CModelFamily134::ProgrammedSet(INFO_REQUEST* request) const {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return nullptr;
  }
  // The cast gives null both for a missing set and for one of another family, and both are
  // reported as incomplete.
  auto* set = dynamic_cast<CChannelSetFamily134*>(request->channelSet);
  if (set == nullptr) SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
  return set;
}

CModelFamily134::FahrenheitLimits CModelFamily134::ProgrammedLimits(const MEASUREMENT_BLOCK& block,
                                                                  const CSensorChannel& channel,
                                                                  double thirdScale) {
  ChannelArgs f;
  f.unit = kUnitFahrenheit;
  double lowF = 0.0;
  double highF = 0.0;
  channel.GetRange(lowF, highF, f);
  // A third value of zero or less is replaced by 1.0 before scaling, so it stays positive for a
  // positive scale.
  FahrenheitLimits limits{block.lowLimit, block.highLimit,
                          (block.alarmC > 0.0 ? block.alarmC : 1.0) * thirdScale};
  ConvertTemperature(limits.low, kUnitFahrenheit, block.unit);
  ConvertTemperature(limits.high, kUnitFahrenheit, block.unit);
  // This value is a difference and converts without the shift of 32: 2 degrees Celsius make 3.6
  // Fahrenheit, whereas a temperature of 2 makes 35.6.
  ConvertTemperatureDelta(limits.third, kUnitFahrenheit, block.unit);
  // std::clamp needs its lower bound first, and the channel may give its range in either order.
  limits.low = std::clamp(limits.low, std::min(lowF, highF), std::max(lowF, highF));
  limits.high = std::clamp(limits.high, std::min(lowF, highF), std::max(lowF, highF));
  return limits;
}

std::string CModelFamily134::DamagedPasswordText() const { return FactoryPassword(); }

bool CModelFamily134::GetOwnParam(void* out, const CMemBlock&, const ParamRow& row,
                                  std::span<const uint8_t> bytes, uint32_t) {
  const uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormTime: {
      // A place of four bytes keeps the seconds before the minutes.
      TimeValue t{0, 0, 0};
      // The bytes 1E 00 01 2C are 30 seconds and 300 minutes. A place of three bytes holds minutes
      // alone, and the seconds stay 0.
      if (row.length == 4) t.seconds = *p++;
      t.minutes = GetBE(p, 3);
      StoreNative(out, t);
      return true;
    }
    // The limit is a signed 16-bit number, so FF 38 reads as -200 and not as 65336.
    case kFormLimit: StoreNative<double>(out, static_cast<int16_t>(GetBE(p, 2))); return true;
    case kFormPassword:
      // A damaged password is reported through the error alone. The parameter still counts as
      // read.
      if (!DecodePassword(p, static_cast<char*>(out), DamagedPasswordText())) {
        SetError(Owner(), VMAPI_ERR_PASSWORD_CORRUPT, 0, nullptr);
      }
      return true;
    default: return false;
  }
}

bool CModelFamily134::SetOwnParam(CMemBlock&, const ParamRow& row, std::span<uint8_t> bytes,
                                  const void* in, uint32_t) {
  uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormTime: {
      const TimeValue t = LoadNative<TimeValue>(in);
      if (row.length == 4) *p++ = static_cast<uint8_t>(t.seconds);
      // The mask keeps the count within the bits it has in the header, so a larger value loses its
      // upper part.
      PutBE(p, 3, t.minutes & kClockMinuteLimit);
      return true;
    }
    case kFormLimit: PutLimit(p, LoadNative<double>(in)); return true;
    case kFormPassword: {
      uint8_t packed[kPasswordBytes];
      // The encoding works on a copy of the bytes held, so a failure leaves the header's password
      // as it was.
      std::memcpy(packed, p, kPasswordBytes);
      if (!EncodePassword(static_cast<const char*>(in), packed)) {
        SetError(Owner(), VMAPI_ERR_LINKAGE, 0, nullptr);
        return false;
      }
      std::memcpy(p, packed, kPasswordBytes);
      return true;
    }
    default: return false;
  }
}

uint32_t CModelFamily134::Number(const CMemBlock& block, uint32_t parameterId, uint32_t argument,
                                 bool* found) {
  uint64_t v = 0;
  const ParamRow* row = DeclaredParam(parameterId);
  // The form is checked before the read because a text or a double could write more than v holds.
  // A caller that must tell a stored 0 from a failed read passes found.
  const bool ok = row != nullptr && (row->access & kParamInMask) == kParamIn32 &&
                  GetParameter(&v, block, parameterId, argument);
  if (found != nullptr) *found = ok;
  return ok ? static_cast<uint32_t>(v) : 0;
}

bool CModelFamily134::StartHeaderEdit(CDevice& device, int32_t key, const std::vector<uint8_t>& blank,
                                     CMemBlock& header, std::vector<uint8_t>& old, bool& held) {
  const uint32_t length = static_cast<uint32_t>(blank.size());
  std::vector<uint8_t> bytes = blank;
  const CSparseImage* working = device.WorkingImage().PartForKey(key);
  // The header counts as held only when the working image covers its full length. Part of one is
  // not mixed with the blank.
  held = working != nullptr && working->IsCovered(0, length) &&
         working->Read(bytes.data(), 0, length, kImageReadStrict);
  // A failed read may have changed some of the bytes, so the blank is taken afresh.
  if (!held) bytes = blank;
  header.SetRange(key, 0, static_cast<int32_t>(length));
  if (!header.SetData(bytes.data(), bytes.size())) return false;
  // The edit starts from the working image, but old should be what the logger itself is known to
  // hold, as AddHeaderWrites compares with it. Without a confirmed copy it equals the bytes the
  // edit starts from.
  old = bytes;
  const CSparseImage* confirmed = device.DeviceImage().PartForKey(key);
  if (confirmed != nullptr && confirmed->IsCovered(0, length)) {
    confirmed->Read(old.data(), 0, length, kImageReadStrict);
  }
  return true;
}

CModelFamily134::PendingPasswordGuard::~PendingPasswordGuard() {
  set_->SetStatusFlag(kFamily134PasswordPending, false);
}

bool CModelFamily134::BuildHeaderRead(CRequestBlocks& request, int32_t key, uint32_t length) const {
  if (!CheckReadBlocks(request)) return false;
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  CMemBlock block;
  // The reply's flags go in before the frame is built, so that the copies made from this block
  // carry them.
  block.SetFlags(reply->Flags());
  block.SetRange(key, 0, static_cast<int32_t>(length));
  // The header must fit into one read chunk, since a longer one is refused here.
  if (!BuildMemoryRead(block)) return false;
  for (CMemBlock* target : {request.Expected(), send}) {
    if (target != nullptr && !target->Assign(block)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.Capacity(), nullptr);
      return false;
    }
  }
  if (!reply->Assign(block) ||
      !reply->Reserve(std::max(reply->Capacity(), block.DataLength() + length + 2))) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.DataLength() + length + 2, nullptr);
    return false;
  }
  reply->Fill(0, reply->Capacity(), 0);
  reply->SetLength(block.DataLength() + length);
  return true;
}

// Writes just the stretches of the header that differ from what the logger holds, or the whole of
// it when nothing is known to be held. If bytes 2 and 5 of 8 differ and one write may reach that
// far, a single write covers 2 to 5, unchanged bytes between included.
bool CModelFamily134::AddHeaderWrites(CBlockTransfer& transfer, int32_t key, const uint8_t* header,
                                     const uint8_t* old, uint32_t length, bool held) const {
  for (uint32_t a = 0; a < length;) {
    if (held && header[a] == old[a]) {
      ++a;
      continue;
    }
    uint32_t n = std::min(WriteLength(a), length - a);
    if (held) {
      while (n > 0 && header[a + n - 1] == old[a + n - 1]) --n;
    }
    // A held stretch begins with a changed byte and cannot shrink to nothing, so this means that
    // no write is allowed at this address. The byte is passed over and the loop still moves on.
    if (n == 0) {
      ++a;
      continue;
    }
    CMemBlock block;
    block.SetRange(key, a, static_cast<int32_t>(n));
    if (!BuildMemoryWrite(block, header + a, n) || !AddEchoedRequest(transfer, block)) return false;
    a += n;
  }
  return true;
}

bool CModelFamily134::SaveClockImage(CDataFile& stream, uint32_t word) const {
  // The order and widths are the file's format and must match LoadClockImage. The signed offset is
  // stored as its bit pattern and cast back there.
  return stream.WriteDWord(word) && stream.WriteDWord(clockMinutes_) && stream.WriteWord(status_) &&
         stream.WriteWord(static_cast<uint16_t>(clockSource_)) && stream.WriteWord(clockSeconds_) &&
         stream.WriteDWord(static_cast<uint32_t>(clockOffset_)) &&
         WriteSystemTime(clockReference_, stream);
}

bool CModelFamily134::LoadClockImage(CDataFile& stream, uint32_t& word) {
  uint32_t minutes = 0;
  uint16_t status = 0;
  uint16_t source = 0;
  uint16_t seconds = 0;
  uint32_t offset = 0;
  plat::SYSTEMTIME reference{};
  // The fields are read into locals first, so a file that ends early leaves the model's clock as
  // it was. The caller's word may have changed by then.
  if (!stream.ReadDWord(word) || !stream.ReadDWord(minutes) || !stream.ReadWord(status) ||
      !stream.ReadWord(source) || !stream.ReadWord(seconds) || !stream.ReadDWord(offset) ||
      !ReadSystemTime(reference, stream)) {
    return false;
  }
  clockMinutes_ = minutes;
  status_ = static_cast<uint8_t>(status);
  // A source beyond the last known one falls back to the logger's own count, since GetLoggerTime
  // would fail on it. The test relies on kGiven having the highest value.
  clockSource_ = source <= static_cast<uint16_t>(Family134ClockSource::kGiven) ? static_cast<Family134ClockSource>(source)
                                                                        : Family134ClockSource::kLogger;
  clockSeconds_ = seconds;
  clockOffset_ = static_cast<int32_t>(offset);
  clockReference_ = reference;
  // The year offset is not in the file, so it starts from 0 until a programming sets it from the
  // channel set.
  yearOffset_ = 0;
  return true;
}
