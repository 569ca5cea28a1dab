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
#include "platform/clock.h"

using namespace type12;

namespace {

// The fixed capability answers; GetCapability computes the others.
constexpr CapabilityRow kCapabilities[] = {
    CapU16(kCapStartModes, 36),  // start modes 4 and 32
    CapYes(kCapChannelAlarms),
    CapNo(kCapLoggingOption0),
    CapU16(kCapChannelKinds, kChannelTemperature),
    CapNo(kCapHumidityPages),
    CapYes(kCapDisplayUnits),
    CapYes(kCapDisplayChannelOption),
    CapU32(kCapReadingAreaAddress, kFirstReadingAddress),
    CapU32(kCapRingStart, kFirstReadingAddress),
    CapU16(kCapAlarmCount2Max, 15),
    CapU16(kCapAlarmCount1Max, 15),
    CapU32(kCapLongestInterval, 255 * 60),
    CapU32(kCapReadingMemorySize, 8096),
    CapU16(kCapPasswordMaxLength, 4),
    CapU32(kCapShortestInterval, 60),
    CapU16(kCapPasswordIndex, 0),
    CapNo(kCapPasswordFlag0),
    CapU16(kCapPasswordLevels, 3),
    CapNo(kCapCounterChannel),
    CapU16(kCapChannelCount, 1),
    CapNo(kCapReverseSamples),
    CapYes(kCapDropReplyChecksum),
    CapYes(kCapOverwriteWhenFull),
};

// How a parameter's bytes are read and written.
enum class Form : uint8_t {
  Byte,        // byte out, byte in (masked fields: the field value)
  ByteAsU16,   // u16 out, byte in
  U16,         // u16 out, u16 in (two bytes)
  U16AsU32,    // u32 out, u16 in (two bytes)
  Bit,         // u32 0 or 1 out; u32 in, nonzero sets the masked bit
  U24,         // u32 out, the low 3 bytes of a u32 in
  Text,        // 16 characters
  Table,       // 116 bytes
  Readings,    // neither readable nor writable
  Password,    // password text
  Serial,      // serial text out; nothing written
  TenthsAlarm, // double in tenths, at least 0.1
  Marker,      // no value out; u32 0 in writes 0, 0, 0xAA
  NoValue,     // no value either way
  Zone,        // i16, a 6-bit two's complement number in bits 0-5
};

struct ParamRow {
  int32_t key;
  uint32_t address;
  int32_t length;
  uint8_t mask;
  Form form;
};

constexpr ParamRow kParams[] = {
    {kKeyConfig, 32, 1, 0xFF, Form::Byte},          // 0 channel option bits
    {kKeyConfig, 35, 1, 0x0F, Form::Byte},          // 1
    {kKeyConfig, 35, 1, 0xF0, Form::Byte},          // 2
    {kKeyConfig, 34, 1, 0x0F, Form::Byte},          // 3
    {kKeyConfig, 34, 1, 0xF0, Form::Byte},          // 4
    {kKeyConfig, 33, 1, 0x0F, Form::Byte},          // 5 first alarm count
    {kKeyConfig, 33, 1, 0xF0, Form::Byte},          // 6 second alarm count
    {kKeyConfig, 18, 1, 0xFF, Form::ByteAsU16},     // 7 lower alarm limit
    {kKeyConfig, 17, 1, 0xFF, Form::ByteAsU16},     // 8 upper alarm limit
    {kKeyConfig, 44, 1, 0xFF, Form::Byte},          // 9
    {kKeyConfig, 60, 2, 0xFF, Form::U16},           // 10 status word
    {kKeyConfig, 59, 1, 0xFF, Form::Byte},          // 11 radio code
    {kKeyConfig, 19, 1, 0x0F, Form::ByteAsU16},     // 12 variant code
    {kKeyConfig, 28, 2, 0xFF, Form::U16AsU32},      // 13 write position
    {kKeyConfig, 62, 2, 0xFF, Form::U16},           // 14 trip number
    {kKeyConfig, 0, 16, 0xFF, Form::Text},          // 15 description
    {kKeyConfig, 30, 2, 0xFF, Form::U16AsU32},      // 16 oldest reading
    {kKeyConfig, 42, 1, 0xFF, Form::Byte},          // 17
    {kKeyConfig, 64, 116, 0xFF, Form::Table},       // 18 display table
    {kKeyConfig, 50, 1, 0x7F, Form::ByteAsU16},     // 19 reserved
    {kKeyConfig, 50, 1, 0x80, Form::Bit},           // 20 reserved
    {kKeyReadings, 180, 1868, 0xFF, Form::Readings},// 21 readings
    {kKeyConfig, 16, 1, 0xFF, Form::ByteAsU16},     // 22 interval in minutes
    {kKeyConfig, 27, 1, 0xFF, Form::Byte},          // 23 status byte
    {kKeyConfig, 43, 1, 0xFF, Form::Byte},          // 24
    {kKeyConfig, 25, 2, 0xFF, Form::U16},           // 25 stored readings
    {kKeyConfig, 23, 2, 0xFF, Form::U16},           // 26 reading limit
    {kKeyConfig, 56, 2, 0xFF, Form::Password},      // 27 password
    {kKeyConfig, 52, 4, 0xFF, Form::Serial},        // 28 serial number
    {kKeyConfig, 48, 1, 0xFF, Form::ByteAsU16},     // 29 start delay
    {kKeyConfig, 20, 3, 0xFF, Form::U24},           // 30 start time
    {kKeyConfig, 58, 1, 0xFF, Form::TenthsAlarm},   // 31 third alarm
    {kKeyConfig, 45, 3, 0xFF, Form::U24},           // 32
    {kKeyConfig, 36, 3, 0xFF, Form::Marker},        // 33
    {kKeyConfig, 39, 3, 0xFF, Form::Marker},        // 34
    {kKeyConfig, 51, 1, 0x80, Form::Bit},           // 35 time zone recorded
    {kKeyConfig, 51, 1, 0x40, Form::Bit},           // 36 daylight saving time
    {kKeyConfig, 51, 1, 0x1F, Form::Zone},          // 37 time zone
    {kKeyConfig, 49, 1, 0xFF, Form::Byte},          // 38 option byte
    {kKeyRegisters, 144, 8, 0xFF, Form::NoValue},   // 39 clock block
    {kKeyRegisters, 162, 1, 0xFF, Form::Byte},      // 40 condition byte
    {kKeyRegisters, 160, 8, 0xFF, Form::NoValue},   // 41 identity block
};
constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];

// The three-character product code and sensor codes of the model name.
constexpr char kProductCode[] = "VM-";
constexpr char kSensorCodeB[] = "TB-";
constexpr char kSensorCodeC[] = "TC-";

// The bytes of the parameter's location in block, or null when the block does not hold
// all of them.
const uint8_t* LocateBytes(const CMemBlock& block, const ParamRow& row) {
  if (block.Key() != row.key || row.address < block.Address()) return nullptr;
  const uint64_t offset = row.address - block.Address();
  const uint64_t end = offset + static_cast<uint32_t>(row.length);
  if (block.Length() >= 0 && end > static_cast<uint32_t>(block.Length())) return nullptr;
  if (end > block.PayloadLength()) return nullptr;
  return block.GetDataAt(static_cast<uint32_t>(offset));
}

uint8_t ReadField(uint8_t byte, uint8_t mask) {
  CParamLocation location;
  location.mask0 = mask;
  return location.ReadParamBits(&byte, 0);
}

void WriteField(uint8_t& byte, uint8_t value, uint8_t mask) {
  CParamLocation location;
  location.mask0 = mask;
  location.WriteParamBits(&byte, value, 0);
}

}  // namespace

CModelType12::CModelType12(CConnection* owner, uint32_t productType)
    : CProductModel(owner, 0, 0, 0, 0, 0),
      productType_(productType),
      variant_(productType == 13 ? 0 : 1) {}

CModelType12::~CModelType12() = default;

uint32_t CModelType12::GetProductType() const { return variant_ != 0 ? 14 : 13; }

bool CModelType12::GetCapability(uint32_t code, void* out) const {
  if (const std::optional<bool> answer = AnswerCapability(kCapabilities, code, out)) {
    return *answer;
  }
  switch (code) {
    case kCapPasswordProtectable: {
      // The one password covers levels 1 and 2; asked for another password: no.
      if (out == nullptr) return true;
      if (LoadNative<uint16_t>(out) != 0) return false;
      return PutCapability(out, uint16_t{3});
    }
    case kCapClockReference:
      if (out == nullptr) return false;
      return PutCapability(out, clockReference_);
    default: return GetCommonCapability(code, out);
  }
}

bool CModelType12::CheckFirmwareVersion(uint32_t) {
  if (hardwareFlag_ != 0) {
    const uint16_t hardware = Secondary().MajorVersion();
    if (MajorVersion() != 1 || hardware >= 2) {
      char text[8];
      std::snprintf(text, sizeof text, "%hu", hardware);
      SetError(Owner(), VMAPI_ERR_INIT_VERSION, 0, text);
      return false;
    }
  }
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

// ---- packets ----

uint32_t CModelType12::GetWriteLength(uint32_t address, int32_t) {
  const uint32_t within = address % 16;
  return within < 8 ? 8 : 16 - within;
}

bool CModelType12::BuildMemoryRead(CMemBlock& block) const {
  const uint32_t address = block.Address();
  uint32_t length = block.Length() > 0 ? static_cast<uint32_t>(block.Length()) : 0;
  if (address >= kMemorySize) length = 0;
  if (length > kMemorySize - address) length = kMemorySize - address;
  if (address % 8 + length > 8) length = 8 - address % 8;
  if (length == 0) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, address, nullptr);
    return false;
  }
  const uint8_t high = static_cast<uint8_t>((address >> 8) | (block.Key() == kKeyRegisters ? 0x80 : 0));
  const uint8_t bytes[4] = {0x86, static_cast<uint8_t>(address), high, static_cast<uint8_t>(length)};
  block.SetRange(block.Key(), address, static_cast<int32_t>(length));
  if (!block.SetData(bytes, sizeof bytes)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof bytes, nullptr);
    return false;
  }
  block.SetRequest(kProfileType, kChecksumKind, 0, 2, 1);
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
  if (length > most) length = most;
  if (length > 16) length = 16;
  const uint8_t high = static_cast<uint8_t>((address >> 8) | (block.Key() == kKeyRegisters ? 0x80 : 0));
  uint8_t bytes[4 + 16] = {static_cast<uint8_t>(length + 6), static_cast<uint8_t>(address), high,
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
  bool ok = blocks.IsComplete() && request->Assign(block) && expected->Assign(block) &&
            reply->Assign(block);
  if (ok) {
    request->SetRequest(kProfileType, kChecksumKind, 0, block.Item(0), 1);
    const uint8_t status = write ? 0x13
                                 : static_cast<uint8_t>((block.Data()[0] & 0xF0) | 0x10 |
                                                        ((length + 3) & 0x0F));
    ok = expected->SetData(&status, 1);
    const uint32_t replyLength = write ? 1 : length + 1;
    const uint32_t room = write ? 3 : length + 3;
    if (ok && reply->Capacity() < room) ok = reply->Reserve(room);
    if (ok) {
      reply->Fill(0, reply->Capacity(), 0);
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
  if (block.DataLength() == 0) return false;
  return AddRequestTriple(transfer, block, false, Owner());
}

bool CModelType12::AddWriteRequest(CBlockTransfer& transfer, const CMemBlock& block) const {
  if (block.DataLength() == 0) return false;
  return AddRequestTriple(transfer, block, true, Owner());
}

bool CModelType12::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  CMemBlock* reply = request.Reply();
  CMemBlock* send = request.Request();
  if (reply == nullptr || send == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  switch (parameterId) {
    case kParamOptionByte: reply->SetRange(kKeyConfig, 48, 8); break;
    case kParamVariant: reply->SetRange(kKeyConfig, 16, 8); break;
    case kParamIdentity: reply->SetRange(kKeyRegisters, kIdentityAddress, 8); break;
    default: return false;
  }
  const uint32_t baud = reply->BaudRate();
  if (!BuildMemoryRead(*reply)) return false;
  if (CMemBlock* expected = request.Expected()) {
    const uint8_t status = 0x90 | (8 + 3);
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
  if (!reply->SetLength(9) || !reply->Reserve(11)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 11, nullptr);
    return false;
  }
  reply->Fill(0, reply->Capacity(), 0);
  return true;
}

// ---- replies and requests ----

bool CModelType12::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (reply.Key() == kKeyConfig) {
    // The final status write of a programming plan has gone out: nothing is left to
    // resume (see EncodeInfo).
    if (reply.Address() == 27 && reply.HeaderLength() == 4 && reply.DataLength() > 4 &&
        reply.Data()[0] == 7 && (reply.Data()[4] & kStatusReprogramming) == 0) {
      resumeStatus_ = 0xFFFF;
    }
    return true;
  }
  if (reply.Key() != kKeyRegisters) return true;
  const uint8_t* data = reply.Data();
  if (reply.Address() == kClockAddress && reply.DataLength() > 0 && data[0] == 0x9B &&
      reply.PayloadLength() >= 5) {
    if (argument != 0 || clockReference_.wYear == 0) clockReference_ = plat::GetClock().UtcNow();
    clockSource_ = 0;
    const uint8_t* p = reply.GetDataAt(0);
    const int32_t minutes = static_cast<int32_t>(p[2] | uint32_t{p[3]} << 8 | uint32_t{p[4]} << 16);
    plat::SYSTEMTIME logger{};
    SetSystemTimeFromMinutes(logger, minutes, GetClockBaseYear());
    logger.wSecond = p[0] < 60 ? p[0] : 59;
    clockOffset_ = SecondsBetweenSystemTimes(logger, clockReference_);
  } else if (reply.Address() == kIdentityAddress && reply.PayloadLength() >= 7) {
    const uint8_t* p = reply.GetDataAt(0);
    SetVersion(p[6] >> 4, p[6] & 0x0F);
    SetSubCode(0);
    status_ = p[1];
    identity2_ = p[2];
  }
  return true;
}

bool CModelType12::PrepareRequest(CMemBlock& request) {
  plat::Clock& clock = plat::GetClock();
  if ((status_ & 0x0A) == 0x0A) {
    // The logger takes no request while its minute turns.
    plat::SYSTEMTIME t = clock.UtcNow();
    AddSecondsToSystemTime(t, clockOffset_);
    if (t.wSecond >= 57 && t.wSecond < 60) {
      CTickTimer timer;
      timer.Wait((60u - t.wSecond) * 1000u);
    }
  }
  if (request.Key() != kKeyRegisters || request.DataLength() == 0) return true;
  uint8_t* data = request.Data();
  if (request.Address() == kClockAddress && data[0] == 0x0B && request.DataLength() >= 9 &&
      clockSource_ != 0) {
    plat::SYSTEMTIME t = clock.UtcNow();
    AddSecondsToSystemTime(t, clockOffset_);
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    // The time is checked when programming is planned; this holds only if the clock ran
    // past the limit since then.
    if (!ClockMinutesOf(t, minutes, seconds)) return false;
    data[4] = static_cast<uint8_t>(seconds);
    data[5] = 0;
    data[6] = static_cast<uint8_t>(minutes);
    data[7] = static_cast<uint8_t>(minutes >> 8);
    data[8] = static_cast<uint8_t>(minutes >> 16);
  } else if (request.Address() == kControlAddress && data[0] == 7 && request.DataLength() >= 5) {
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
  hardwareFlag_ = 0;
  return CheckFirmwareVersion(0);
}

bool CModelType12::ParseStatusReply(CMemBlock& reply) {
  uint8_t option = 0;
  if (!GetParameter(&option, reply, kParamOptionByte, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  Secondary().SetVersion(option & 0x0F, 0);
  Secondary().SetSubCode(0);
  hardwareFlag_ = 1;
  return CheckFirmwareVersion(0);
}

bool CModelType12::GetLoggerTime(plat::SYSTEMTIME& out) const {
  plat::Clock& clock = plat::GetClock();
  switch (clockSource_) {
    case 0:
    case 3:
      out = clock.UtcNow();
      AddSecondsToSystemTime(out, clockOffset_);
      return true;
    case 1: out = clock.LocalNow(); return true;
    case 2: out = clock.UtcNow(); return true;
    default:
      SetError(Owner(), VMAPI_ERR_LINKAGE, clockSource_, nullptr);
      return false;
  }
}

// ---- parameters ----

bool CModelType12::GetParameterLocation(CParamLocation& out, uint32_t parameterId, uint32_t) {
  if (parameterId >= kParamCount) return false;
  const ParamRow& row = kParams[parameterId];
  const uint8_t mask = row.length == 1 ? row.mask : 0xFF;
  return out.Set(row.key, row.address, row.length, mask, 0xFF, false);
}

bool CModelType12::GetParameter(void* out, const CMemBlock& block, uint32_t parameterId,
                                uint32_t) {
  if (parameterId >= kParamCount) return false;
  const ParamRow& row = kParams[parameterId];
  if (row.form == Form::Readings) return false;
  const uint8_t* p = LocateBytes(block, row);
  if (p == nullptr) return false;
  if (out == nullptr) return true;
  switch (row.form) {
    case Form::Byte: StoreNative<uint8_t>(out, ReadField(p[0], row.mask)); return true;
    case Form::ByteAsU16: StoreNative<uint16_t>(out, ReadField(p[0], row.mask)); return true;
    case Form::U16: StoreNative<uint16_t>(out, GetU16(p)); return true;
    case Form::U16AsU32: StoreNative<uint32_t>(out, GetU16(p)); return true;
    case Form::Bit: StoreNative<uint32_t>(out, (p[0] & row.mask) != 0 ? 1 : 0); return true;
    case Form::U24: StoreNative<uint32_t>(out, GetU24(p)); return true;
    case Form::Text: {
      char* text = static_cast<char*>(out);
      std::memcpy(text, p, 16);
      text[16] = '\0';
      return true;
    }
    case Form::Table: std::memcpy(out, p, kDisplayTableBytes); return true;
    case Form::Password:
      if (!DecodePassword(p, static_cast<char*>(out))) {
        SetError(Owner(), VMAPI_ERR_PASSWORD_CORRUPT, 0, nullptr);
      }
      return true;
    case Form::Serial: FormatSerialNumber(p, static_cast<char*>(out), 16); return true;
    case Form::TenthsAlarm: StoreNative<double>(out, p[0] == 0 ? 0.1 : p[0] * 0.1); return true;
    case Form::Zone: {
      const int16_t zone = static_cast<int16_t>((p[0] & 0x1F) - ((p[0] & 0x20) != 0 ? 32 : 0));
      StoreNative<int16_t>(out, zone);
      return true;
    }
    case Form::Marker:
    case Form::NoValue:
    case Form::Readings: return true;
  }
  return false;
}

bool CModelType12::SetParameter(CMemBlock& block, uint32_t value, uint32_t parameterId,
                                uint32_t) {
  if (parameterId >= kParamCount) return false;
  switch (kParams[parameterId].form) {
    case Form::Byte:
    case Form::ByteAsU16: {
      const uint8_t b = static_cast<uint8_t>(value);
      return SetParameterData(block, &b, parameterId);
    }
    case Form::U16:
    case Form::U16AsU32: {
      const uint16_t w = static_cast<uint16_t>(value);
      return SetParameterData(block, &w, parameterId);
    }
    case Form::Zone: {
      const int16_t z = static_cast<int16_t>(value);
      return SetParameterData(block, &z, parameterId);
    }
    case Form::Bit:
    case Form::U24:
    case Form::Marker:
    case Form::Serial:
    case Form::NoValue: return SetParameterData(block, &value, parameterId);
    default: SetError(Owner(), VMAPI_ERR_PARAMETER, parameterId, nullptr); return false;
  }
}

bool CModelType12::SetParameterData(CMemBlock& block, const void* in, uint32_t parameterId) {
  if (parameterId >= kParamCount) return false;
  const ParamRow& row = kParams[parameterId];
  if (row.form == Form::Readings) return false;
  if (LocateBytes(block, row) == nullptr) return false;
  if (in == nullptr) return true;
  uint8_t* p = block.GetDataAt(row.address - block.Address());
  auto u32 = [in] {
    uint32_t v = 0;
    std::memcpy(&v, in, sizeof v);
    return v;
  };
  switch (row.form) {
    case Form::Byte:
    case Form::ByteAsU16: WriteField(p[0], *static_cast<const uint8_t*>(in), row.mask); return true;
    case Form::U16:
    case Form::U16AsU32: {
      uint16_t w = 0;
      std::memcpy(&w, in, sizeof w);
      p[0] = static_cast<uint8_t>(w);
      p[1] = static_cast<uint8_t>(w >> 8);
      return true;
    }
    case Form::Bit:
      p[0] = static_cast<uint8_t>(u32() != 0 ? (p[0] | row.mask) : (p[0] & ~row.mask));
      return true;
    case Form::U24: {
      const uint32_t v = u32();
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      return true;
    }
    case Form::Text: {
      const char* text = static_cast<const char*>(in);
      const size_t n = strnlen(text, 16);
      std::memcpy(p, text, n);
      if (n < 16) p[n] = 0;
      return true;
    }
    case Form::Table: std::memcpy(p, in, kDisplayTableBytes); return true;
    case Form::Password:
      if (!EncodePassword(static_cast<const char*>(in), p)) {
        SetError(Owner(), VMAPI_ERR_LINKAGE, 0, nullptr);
        return false;
      }
      return true;
    case Form::TenthsAlarm: {
      double v = 0.0;
      std::memcpy(&v, in, sizeof v);
      const double tenths = std::round(v * 10.0);
      p[0] = v < 0.0 ? 1 : tenths > 255.0 ? 255 : static_cast<uint8_t>(tenths);
      return true;
    }
    case Form::Marker:
      if (u32() == 0) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 0xAA;
      }
      return true;
    case Form::Zone: {
      int16_t z = 0;
      std::memcpy(&z, in, sizeof z);
      p[0] = static_cast<uint8_t>((p[0] & 0xC0) | (z & 0x1F) | (z < 0 ? 0x20 : 0));
      return true;
    }
    case Form::Serial:
    case Form::NoValue:
    case Form::Readings: return true;
  }
  return false;
}

// ---- model name ----

bool CModelType12::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  const CSensorChannel* channel = channels != nullptr ? channels->GetChannel(0) : nullptr;
  if (channel == nullptr || channels->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  const char* sensorCode = variant_ != 0 && !channel->TestFlags(2) ? kSensorCodeB : kSensorCodeC;
  char radio[8] = "";
  if (radio_ != 0) {
    const unsigned band = (radio_ & 0x0F) == 1 ? 916 : (radio_ & 0x0F) == 2 ? 868
                          : (radio_ & 0x0F) == 3 ? 433 : 0;
    std::snprintf(radio, sizeof radio, "R%u", band / 100);
  }
  std::snprintf(buffer, size, "%s%s%s-%lu-L%s", kProductCode, sensorCode,
                channel->GetSensorText().c_str(), 2ul, radio);
  return true;
}
