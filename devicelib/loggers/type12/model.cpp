// Identity, versions, capabilities, the parameter table and the request packets of the
// type-12 model.
#include "devicelib/loggers/type12/model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "devicelib/base/byte_order.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/base/tick_timer.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/loggers/type12/codes.h"
#include "devicelib/loggers/logger_clock.h"
#include "platform/clock.h"

using namespace type12;

namespace {

// The three-character product code and sensor codes of the model name.
constexpr char kProductCode[] = "VM-";
constexpr char kSensorCodeB[] = "TB-";
constexpr char kSensorCodeC[] = "TC-";

// The two address bytes of a request; the high one marks the register space.
uint8_t AddressLow(uint32_t address) { return static_cast<uint8_t>(address); }
// Memory addresses end at 2047, so their high byte needs three bits at most and leaves 0x80 free
// to mark the register space. Identity address 160 with key 3 goes out as low byte 0xA0, high byte
// 0x80.
uint8_t AddressHigh(uint32_t address, int32_t key) {
  return static_cast<uint8_t>((address >> 8) | (key == kKeyRegisters ? kRegisterSpaceBit : 0));
}

}  // namespace

CModelType12::CModelType12(CConnection* owner, uint32_t productType)
    : CProductModel(owner, ProductTables{productType, kCapabilities, kParams}),
      productType_(productType),
      variant_(productType == 13 ? 0 : 1) {}

CModelType12::~CModelType12() = default;

// The answer follows variant_, not the type given to the constructor, so it can change when
// LoadImage or a decode brings in another variant code.
uint32_t CModelType12::GetProductType() const { return variant_ != 0 ? 14 : 13; }

bool CModelType12::GetCapability(uint32_t code, void* out) const {
  switch (code) {
    case kCapPasswordProtectable:
      // The one password covers levels 1 and 2; asked for another password: no.
      return AnswerOnePassword(out, uint16_t{3});
    case kCapClockReference:
      if (out == nullptr) return false;
      return PutCapability(out, clockReference_);
    default: return CProductModel::GetCapability(code, out);
  }
}

// The check works in two stages. After ParseVersionReply the hardware flag is 0 and every firmware
// passes. After ParseStatusReply it is 1, and then the firmware major version must be 1 and the
// hardware version 0 or 1. The mode argument plays no part.
bool CModelType12::CheckFirmwareVersion(uint32_t) {
  if (hardwareFlag_ != 0) {
    const uint16_t hardware = Secondary().MajorVersion();
    if (MajorVersion() != 1 || hardware >= 2) return RefuseInitVersion(hardware);
  }
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

// ---- packets ----

uint32_t CModelType12::GetWriteLength(uint32_t address, int32_t) {
  const uint32_t within = address % kWriteAlignment;
  // At address 5 the full 8 bytes fit before the 16-byte boundary. Address 27 lies 11 bytes into
  // its row, so 5 bytes remain.
  return within < kWriteAlignment - kWriteMost ? kWriteMost : kWriteAlignment - within;
}

// Turns the block itself into the request. The cut length is written back into the block's range,
// so a caller that asked for more must look there to see how much this one read covers.
bool CModelType12::BuildMemoryRead(CMemBlock& block) const {
  const uint32_t address = block.Address();
  uint32_t length = block.Length() > 0 ? static_cast<uint32_t>(block.Length()) : 0;
  // This must come before the next line: beyond the end of the memory the unsigned subtraction
  // there wraps to a huge number, and a length of 0 passes it unchanged.
  if (address >= kMemorySize) length = 0;
  if (length > kMemorySize - address) length = kMemorySize - address;
  // A read of 20 bytes at address 180 starts 4 bytes into its 8-byte group, so it is cut to 4
  // bytes.
  if (address % kReadAlignment + length > kReadAlignment) {
    length = kReadAlignment - address % kReadAlignment;
  }
  if (length == 0) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, address, nullptr);
    return false;
  }
  const uint8_t bytes[4] = {kReadRequest, AddressLow(address), AddressHigh(address, block.Key()),
                            static_cast<uint8_t>(length)};
  block.SetRange(block.Key(), address, static_cast<int32_t>(length));
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return false;
  }
  block.SetRequest(kProfileType, kChecksumKind, 0, 2, 1);
  // One header byte stands for the status byte of the reply. A write request has 4 instead, and
  // ParseReplyBlock tells the two apart by this.
  block.SetHeaderLength(1);
  block.SetPrefixLength(0);
  block.SetFlags(block.Flags() | 0x80);
  return true;
}

bool CModelType12::BuildMemoryWrite(CMemBlock& block, const uint8_t* data, uint32_t length) const {
  if (data == nullptr || length == 0) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  const uint32_t address = block.Address();
  const uint32_t most = GetWriteLength(address, block.Key());
  // Longer data is cut without an error. The length set in the block's range below tells the
  // caller how many bytes the request took.
  if (length > most) length = most;
  // GetWriteLength gives at most 8 today. This second limit ties the copy to the size of the local
  // array, should that rule ever change.
  if (length > kWriteAlignment) length = kWriteAlignment;
  // One byte written at configuration address 27 gives 0x07, 0x1B, 0x00, 0x01 and then the byte
  // itself.
  uint8_t bytes[4 + kWriteAlignment] = {static_cast<uint8_t>(length + kWriteRequestBase),
                                        AddressLow(address), AddressHigh(address, block.Key()),
                                        static_cast<uint8_t>(length)};
  std::memcpy(bytes + 4, data, length);
  block.SetRange(block.Key(), address, static_cast<int32_t>(length));
  if (!block.SetData(bytes, 4 + length)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 4 + length, nullptr);
    return false;
  }
  block.SetRequest(kProfileType, kChecksumKind, 0, 1, 1);
  block.SetHeaderLength(4);
  block.SetPrefixLength(0);
  return true;
}

namespace {

// The request, expected and reply blocks of one read or write built into block.
bool AddRequestTriple(CBlockTransfer& transfer, const CMemBlock& block, bool write,
                      CConnection* owner) {
  CRequestBlocks blocks(true, true, true);
  CMemBlock* reply = blocks.Reply();
  CMemBlock* request = blocks.Request();
  CMemBlock* expected = blocks.Expected();
  const uint32_t length = block.Length() > 0 ? static_cast<uint32_t>(block.Length()) : 0;
  // All three blocks start as copies of the built one, so they share its key, address and length.
  // Only the request keeps the bytes; the other two are reshaped below.
  bool ok = blocks.IsComplete() && request->Assign(block) && expected->Assign(block) &&
            reply->Assign(block);
  if (ok) {
    request->SetRequest(kProfileType, kChecksumKind, 0, block.Item(0), 1);
    // For a read the status is derived from the request byte: 0x86 gives 0x80, then 0x90 with the
    // added bit, and the low nibble holds the length plus 3. A read of 8 bytes expects 0x9B, one
    // of 4 bytes 0x97.
    const uint8_t status = write ? kWriteReply
                                 : static_cast<uint8_t>((block.Data()[0] & 0xF0) | 0x10 |
                                                        ((length + 3) & 0x0F));
    ok = expected->SetData(&status, 1);
    const uint32_t replyLength = write ? 1 : length + 1;
    // Two bytes more than the reply length, for the lead byte and the checksum of the frame.
    const uint32_t room = write ? 3 : length + 3;
    if (ok && reply->Capacity() < room) ok = reply->Reserve(room);
    if (ok) {
      reply->Fill(0, reply->Capacity(), 0);
      // Needed for writes above all: the copied block has a 4-byte header, but a write is answered
      // with the status byte alone.
      reply->SetHeaderLength(1);
      reply->SetPrefixLength(0);
      ok = reply->SetLength(replyLength);
    }
  }
  if (!ok || !transfer.AddRequest(blocks)) {
    SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

}  // namespace

bool CModelType12::AddReadRequest(CBlockTransfer& transfer, const CMemBlock& block) const {
  // AddRequestTriple reads the first data byte, so a block that was never built into a request is
  // turned away here, without an error being set.
  if (block.DataLength() == 0) return false;
  return AddRequestTriple(transfer, block, false, Owner());
}

bool CModelType12::AddWriteRequest(CBlockTransfer& transfer, const CMemBlock& block) const {
  if (block.DataLength() == 0) return false;
  return AddRequestTriple(transfer, block, true, Owner());
}

// The reply block is used twice. It first takes the range and is built into the request, is then
// copied to the expected and send blocks, and at the end is cleared to serve as the receive
// buffer. The copies must therefore be made before its length and bytes are reset.
bool CModelType12::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  if (reply == nullptr || send == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  switch (parameterId) {
    case kParamOptionByte:
      reply->SetRange(kKeyConfig, kOptionBlockAddress, kConfigReadBytes);
      break;
    case kParamVariant:
      reply->SetRange(kKeyConfig, kVariantBlockAddress, kConfigReadBytes);
      break;
    case kParamIdentity:
      reply->SetRange(kKeyRegisters, kIdentityAddress, kRegisterBlockBytes);
      break;
    // An unsupported parameter answers false without setting an error, unlike the other failures
    // here.
    default: return false;
  }
  // Kept from before the build so that it can be put back on the reply, while the send block gets
  // 0.
  const uint32_t baud = reply->BaudRate();
  if (!BuildMemoryRead(*reply)) return false;
  if (CMemBlock* expected = request.Expected()) {
    // This is 0x9B. It fits the identity read too, because a register block is also 8 bytes long.
    const uint8_t status = kReadReply | (kConfigReadBytes + 3);
    if (!expected->Assign(*reply) || !expected->SetData(&status, 1)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
      return false;
    }
  }
  if (!send->Assign(*reply)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return false;
  }
  send->SetBaudRate(0);
  reply->SetBaudRate(baud);
  // The status byte and the 8 bytes, and room for the frame's lead byte and sum.
  if (!reply->SetLength(kConfigReadBytes + 1) || !reply->Reserve(kConfigReadBytes + 3)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kConfigReadBytes + 3, nullptr);
    return false;
  }
  // Wipes the request bytes still left from the build, so that they cannot be mistaken for
  // received data.
  reply->Fill(0, reply->Capacity(), 0);
  return true;
}

// ---- replies and requests ----

bool CModelType12::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  // Replies to configuration reads pass through untouched. What matters here is a one-byte status
  // write, known by its 4-byte header; one that still has the reprogramming bit set is the first
  // of the two and leaves the plan pending.
  if (reply.Key() == kKeyConfig) {
    // The final status write of a programming plan has gone out: nothing is left to
    // resume (see EncodeInfo).
    if (reply.Address() == kStatusByteAddress && reply.HeaderLength() == 4 &&
        reply.DataLength() > 4 && reply.Data()[0] == kByteWriteRequest &&
        (reply.Data()[4] & kStatusReprogramming) == 0) {
      // A status byte never exceeds 0xFF, so this value cannot be confused with a real one.
      resumeStatus_ = 0xFFFF;
    }
    return true;
  }
  if (reply.Key() != kKeyRegisters) return true;
  const uint8_t* data = reply.Data();
  if (reply.Address() == kClockAddress && reply.DataLength() > 0 &&
      data[0] == (kReadReply | (kRegisterBlockBytes + 3)) &&
      reply.PayloadLength() >= 5) {
    // A block from the logger is timed now. A block from the image (argument 0) was read earlier,
    // so the stored reference stays, unless there is none yet, shown by year 0.
    if (argument != 0 || clockReference_.wYear == 0) clockReference_ = plat::GetClock().UtcNow();
    // With this source PrepareRequest leaves the time bytes of a clock write as they are.
    clockSource_ = GENERAL_CLOCK_KEEP;
    const uint8_t* p = reply.GetDataAt(0);
    // The bytes 0xA0, 0x05, 0x00 make 1440 minutes, which is 2 January 2000, 00:00.
    const int32_t minutes = static_cast<int32_t>(GetU24(p + 2));
    plat::SYSTEMTIME logger{};
    SetSystemTimeFromMinutes(logger, minutes, GetClockBaseYear());
    // A seconds byte of 60 or more would make an invalid time, so it is held at 59.
    logger.wSecond = p[0] < 60 ? p[0] : 59;
    // Kept as a difference so that the logger's time can be worked out later: PrepareRequest adds
    // it to the current UTC time.
    clockOffset_ = SecondsBetweenSystemTimes(logger, clockReference_);
  } else if (reply.Address() == kIdentityAddress && reply.PayloadLength() >= 7) {
    const uint8_t* p = reply.GetDataAt(0);
    // The high nibble is the major version and the low one the minor: 0x12 reads as 1.2. The
    // payload check above guarantees that byte 6 is there.
    SetVersion(p[6] >> 4, p[6] & 0x0F);
    SetSubCode(0);
    // RingWrapped and the minute wait in PrepareRequest both work from this copy, so they are as
    // current as the last identity block seen.
    status_ = p[1];
    identity2_ = p[2];
  }
  return true;
}

void CModelType12::GetTripPlaces(std::vector<TRIP_PLACE>& places) const {
  for (uint32_t id : {kParamStoredReadings, kParamWritePosition, kParamOldestReading,
                      kParamStatusByte, kParamStartTime, kParamTripNumber, kParamInterval}) {
    AddTripPlace(places, id);
  }
  // No row of the parameter table covers this single register byte, as kParamIdentity spans the
  // whole block, so its place is built by hand.
  TRIP_PLACE status;
  status.key = kKeyRegisters;
  status.address = kIdentityAddress + 1;
  status.length = 1;
  places.push_back(status);
}

bool CModelType12::GetTripNumberPlace(TRIP_PLACE& place) const {
  return PlaceOfParam(place, kParamTripNumber);
}

void CModelType12::TakeClockOf(const CProductModel& other) {
  // A model of another class has no such clock state, and this model then keeps its own.
  const auto* model = dynamic_cast<const CModelType12*>(&other);
  if (model == nullptr) return;
  // The three values belong together: the offset was measured against the reference, so copying
  // one without the others would give a wrong time.
  clockSource_ = model->clockSource_;
  clockOffset_ = model->clockOffset_;
  clockReference_ = model->clockReference_;
}

// Completes a planned request with values known only at sending time: the current clock and the
// identity byte last read. It may block for up to three seconds, and false means the request must
// not go out.
bool CModelType12::PrepareRequest(CMemBlock& request) {
  plat::Clock& clock = plat::GetClock();
  if ((status_ & kStatusMinuteBusy) == kStatusMinuteBusy) {
    // The logger takes no request while its minute turns.
    plat::SYSTEMTIME t = clock.UtcNow();
    AddSecondsToSystemTime(t, clockOffset_);
    if (t.wSecond >= 57 && t.wSecond < 60) {
      CTickTimer timer;
      // At logger second 57 this waits 3000 ms, at 59 it waits 1000 ms, which carries the request
      // into the next minute.
      timer.Wait((60u - t.wSecond) * 1000u);
    }
  }
  if (request.Key() != kKeyRegisters || request.DataLength() == 0) return true;
  uint8_t* data = request.Data();
  if (request.Address() == kClockAddress && data[0] == kClockWriteRequest &&
      request.DataLength() >= 9 &&
      clockSource_ != GENERAL_CLOCK_KEEP) {
    // The clock is read afresh, since the time taken above may be seconds old after the wait.
    plat::SYSTEMTIME t = clock.UtcNow();
    AddSecondsToSystemTime(t, clockOffset_);
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    // The time is checked when programming is planned; this holds only if the clock ran
    // past the limit since then.
    if (!ClockMinutesOf(t, minutes, seconds)) return false;
    // The request bytes and address fill data[0] to data[3]. The five clock bytes follow in
    // register order: seconds, zero and the 24-bit minute count, hence the minimum of 9 bytes.
    data[4] = static_cast<uint8_t>(seconds);
    data[5] = 0;
    PutU24(data + 6, minutes);
  } else if (request.Address() == kControlAddress && data[0] == kByteWriteRequest &&
             request.DataLength() >= 5) {
    // The planned byte mainly carries a choice in bit 0x10. When set, the identity byte's bits are
    // added to it; when clear, the identity byte replaces it without bits 0x80 and 0x10. With
    // identity byte 0x91, a planned 0x10 becomes 0x91 and a planned 0x00 becomes 0x01.
    uint8_t& d = data[4];
    d = (d & 0x10) != 0 ? static_cast<uint8_t>(d | identity2_)
                        : static_cast<uint8_t>(identity2_ & 0x6F);
  }
  return true;
}

bool CModelType12::ParseVersionReply(CMemBlock& reply) {
  if (reply.Key() != kKeyRegisters || reply.Address() != kIdentityAddress ||
      reply.PayloadLength() <= 7) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t version = *reply.GetDataAt(6);
  SetVersion(version >> 4, version & 0x0F);
  SetSubCode(0);
  Secondary().SetVersion(0, 0);
  Secondary().SetSubCode(0);
  // The hardware version is not known yet. Clearing the flag keeps the check below from judging
  // the zero just stored; ParseStatusReply sets it again.
  hardwareFlag_ = 0;
  return CheckFirmwareVersion(0);
}

bool CModelType12::ParseStatusReply(CMemBlock& reply) {
  uint8_t option = 0;
  if (!GetParameter(&option, reply, kParamOptionByte, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The low nibble is the hardware version: option byte 0x31 gives 1 and is accepted, 0x32 gives 2
  // and is refused. The firmware version must already be set by ParseVersionReply, as the check
  // below tests both.
  Secondary().SetVersion(option & kOptionHardwareVersion, 0);
  Secondary().SetSubCode(0);
  hardwareFlag_ = 1;
  return CheckFirmwareVersion(0);
}

bool CModelType12::GetLoggerTime(plat::SYSTEMTIME& out) const {
  return ClockNow(clockSource_, clockOffset_, out);
}

// ---- parameters ----

bool CModelType12::GetOwnParam(void* out, const CMemBlock&, const ParamRow& row,
                               std::span<const uint8_t> bytes, uint32_t) {
  const uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormPassword:
      if (!DecodePassword(p, static_cast<char*>(out))) {
        // A corrupt password is recorded as an error, yet the parameter still counts as read.
        SetError(Owner(), VMAPI_ERR_PASSWORD_CORRUPT, 0, nullptr);
      }
      return true;
    case kFormSerial: FormatSerialNumber(p, static_cast<char*>(out), 16); return true;
    // A stored 0 is shown as 0.1, the smallest value this form knows; 25 gives 2.5.
    case kFormTenthsAlarm: StoreNative<double>(out, p[0] == 0 ? 0.1 : p[0] * 0.1); return true;
    // Succeeds without touching out, so the caller's variable keeps what it held.
    case kFormMarker: return true;
    default: return false;
  }
}

bool CModelType12::SetOwnParam(CMemBlock&, const ParamRow& row, std::span<uint8_t> bytes,
                               const void* in, uint32_t) {
  uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormPassword:
      if (!EncodePassword(static_cast<const char*>(in), p)) {
        SetError(Owner(), VMAPI_ERR_LINKAGE, 0, nullptr);
        return false;
      }
      return true;
    case kFormTenthsAlarm: {
      const double v = LoadNative<double>(in);
      const double tenths = std::round(v * 10.0);
      // The negated test also catches NaN, which must not reach the cast. Negative values and NaN
      // store 1, anything that rounds above 255 tenths stores 255, and 2.54 stores 25. An input of
      // 0 stores 0, which reads back as 0.1.
      p[0] = !(v >= 0.0) ? 1 : tenths > 255.0 ? 255 : static_cast<uint8_t>(tenths);
      return true;
    }
    case kFormMarker:
      // Any other value leaves the three bytes unchanged and still succeeds.
      if (LoadNative<uint32_t>(in) == 0) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 0xAA;
      }
      return true;
    default: return false;
  }
}

// ---- model name ----

bool CModelType12::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  const CSensorChannel* channel = channels != nullptr ? channels->GetChannel(0) : nullptr;
  if (channel == nullptr || channels->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The channel is checked first, so a call without a buffer still tells whether a name can be
  // built.
  if (buffer == nullptr || size == 0) return true;
  const char* sensorCode =
      variant_ != 0 && !channel->TestFlags(kChannelFlagSensorOption) ? kSensorCodeB : kSensorCodeC;
  char radio[8] = "";
  if (radio_ != 0) {
    // Only the hundreds digit of the band is used: codes 1, 2 and 3 give R9, R8 and R4. A nonzero
    // code with another low nibble gives R0.
    const unsigned band = (radio_ & 0x0F) == 1 ? 916 : (radio_ & 0x0F) == 2 ? 868
                          : (radio_ & 0x0F) == 3 ? 433 : 0;
    std::snprintf(radio, sizeof radio, "R%u", band / 100);
  }
  // Variant 1 without the sensor option and with radio code 1 gives VM-TB-, the sensor text, then
  // -2-LR9. A name longer than the buffer is cut but still ends with a zero.
  std::snprintf(buffer, size, "%s%s%s-%lu-L%s", kProductCode, sensorCode,
                channel->GetSensorText().c_str(), 2ul, radio);
  return true;
}
