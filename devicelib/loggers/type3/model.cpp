// Identity, versions, capabilities, the parameter table and the request packets of the
// type-3 model.
#include "devicelib/loggers/type3/model.h"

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
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"

using namespace type3;
using namespace family134;

namespace {

// The product code and the two model codes (a download trip recorded or not).
constexpr char kProductCode[] = "VT-";
constexpr char kCodeWithTrip[] = "DL";
constexpr char kCodeWithoutTrip[] = "LG";

// The serial text's prefix letters: the short header's flag bit set, or not.
constexpr char kSerialFlagged = 'V';
constexpr char kSerialPlain = 'M';

constexpr CModelHeaderLogger::Traits kTraits{
    kHeaderParams, kUnreadable, {kStartNow, kStartAtTime, kStartDelayed}};

}  // namespace

CModelType3::CModelType3(CConnection* owner)
    : CModelHeaderLogger(owner, ProductTables{kProductType, kCapabilities, kParams}, kTraits) {}

CModelType3::~CModelType3() = default;

// The firmware minor indexes the layout table and is held to 2, so a higher minor still finds a
// row. Header length, area size and LongHeader all come from here and are right only once the
// version has been read.
const Layout& CModelType3::LayoutOf() const {
  return kLayouts[std::min<uint16_t>(MinorVersion(), kMinorMost)];
}

// Judges versions that were read earlier and sends nothing itself. The type-1 test comes first so
// that such a logger gives the no-answer error instead of a refused version.
bool CModelType3::CheckFirmwareVersion(uint32_t) {
  const uint16_t major = MajorVersion();
  // A type-1 logger answers the same version command.
  if (IsType1Major(major)) {
    SetError(Owner(), VMAPI_ERR_NO_ANSWER, 0, nullptr);
    return false;
  }
  if (major != kMajor || MinorVersion() > kMinorMost) return RefuseFirmwareVersion();
  // The hardware version is judged only once it has been read; until then the firmware version
  // alone decides.
  if (hardwareRead_ && HardwareVersion() > kHardwareMost) {
    return RefuseInitVersion(HardwareVersion());
  }
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CModelType3::GetCapability(uint32_t code, void* out) const {
  const bool longHeader = LongHeader();
  // The header logger answers first; only codes it leaves open reach the switch, whose default
  // passes on to the common answers.
  if (const std::optional<bool> answer = AnswerHeaderCapability(code, out, longHeader)) {
    return *answer;
  }
  switch (code) {
    // The start modes are a bit sum: 26 is 2 + 8 + 16, and the long header adds 32, the delayed
    // start, for 58.
    case kCapStartModes: return PutCapability(out, static_cast<uint16_t>(longHeader ? 58 : 26));
    case kCapReadingAreaAddress:
    case kCap3HeaderLength: return PutCapability(out, HeaderLength());
    // The short header has no second alarm count: it stores 0 and also returns false.
    case kCapAlarmCount2Max:
      PutCapability(out, static_cast<uint16_t>(longHeader ? 15 : 0));
      return longHeader;
    case kCapReadingMemorySize:
    case kCap3AreaSize: return PutCapability(out, AreaSize());
    case kCap3LongHeader:
    case kCap3ZoneRecorded: return longHeader;
    default: return GetCommonCapability(code, out);
  }
}

// ---- packets ----

bool CModelType3::AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const {
  high = PagedAddressHigh(address);
  low = static_cast<uint8_t>(address);
  return true;
}

// A write must not cross a 16-byte page. At offset 6 the full 9 bytes fit (6 to 14), at offset 7
// they end exactly on byte 15, and at offset 12 only 4 are left. A major other than 5 gives 0.
uint32_t CModelType3::WriteLength(uint32_t address) const {
  if (MajorVersion() != kMajor) return 0;
  const uint32_t within = address % kWritePage;
  return within >= kWritePage - kWriteMost ? kWritePage - within : kWriteMost;
}

// ---- replies ----

bool CModelType3::TakeHeaderArea(const CMemBlock&) {
  areaSize_ = AreaSize();
  return true;
}

// ---- parameters ----

bool CModelType3::PlaceParam(uint32_t id, uint32_t selector, ParamRow& row) const {
  const bool longHeader = LongHeader();
  if (id == kParamReadings) {
    // The readings area follows the header and is as long as the layout's area.
    row.key = kKeyReadings;
    row.address = ReadingAreaStart();
    row.length = static_cast<int32_t>(AreaSize());
    return true;
  }
  if (!longHeader) {
    row.address = kParamEntries[id].shortAddress;
    row.length = kParamEntries[id].shortLength;
  }
  // This test must follow the short header's replacement: the start delay, for example, has one
  // byte in the long header and none in the short one.
  if (row.length == 0) return false;
  if (id == kParamHeader) row.length = static_cast<int32_t>(HeaderLength());
  if (id == kParamSensorCode && selector != 0) row.mask = 0xF0;
  if (id == kParamCount1 && !longHeader) row.mask = kShortCount1Mask;
  // From hardware 1 on, bytes 0 to 3 hold the end of the description, so the serial and its flag
  // bit move together to 44. The hardware version must therefore be known before either is placed.
  if ((id == kParamSerial || id == kParamSerialFlag) && !longHeader && HardwareVersion() != 0) {
    row.address = kShortSerialMoved;
  }
  return true;
}

namespace {

// The description of the header bytes at `header` (the whole header from address 0).
std::string ReadDescription(const uint8_t* h, bool longHeader, uint16_t hardware) {
  std::string text;
  if (longHeader) {
    // Kept backwards: byte 15 holds the first character.
    for (int i = 15; i >= 0 && h[i] != 0; --i) text += static_cast<char>(h[i]);
    return text;
  }
  const uint32_t first = 32;
  const uint32_t inOrder = hardware == 0 ? 16 : kShortDescriptionInOrder;
  for (uint32_t i = 0; i < inOrder && h[first + i] != 0; ++i) text += static_cast<char>(h[first + i]);
  // The tail is read only when all 12 characters in order are present. A 14-character text has its
  // 13th character in byte 3 and its 14th in byte 2, and the zero in byte 1 ends it. Bytes 44 to
  // 47 are the serial here and must not be read as text.
  if (hardware != 0 && text.size() == kShortDescriptionInOrder) {
    for (int i = 3; i >= 0 && h[i] != 0; --i) text += static_cast<char>(h[i]);
  }
  return text;
}

// The mirror of ReadDescription, so both must change together. Text beyond 16 characters is cut,
// and the unused bytes are zeroed so that no end of an older, longer text is read back.
void WriteDescription(uint8_t* h, const char* given, bool longHeader, uint16_t hardware) {
  const std::string text(given, strnlen(given, 16));
  const size_t n = text.size();
  if (longHeader) {
    // Character i goes to byte 15 - i, so that the reader, which starts at byte 15, reads
    // it back; the bytes in front of a shorter text are zero.
    std::memset(h, 0, 16);
    for (size_t i = 0; i < n; ++i) h[15 - i] = static_cast<uint8_t>(text[i]);
    return;
  }
  const uint32_t first = 32;
  if (hardware == 0) {
    std::memset(h + first, 0, 16);
    std::memcpy(h + first, text.data(), n);
    return;
  }
  std::memset(h + first, 0, kShortDescriptionInOrder);
  std::memcpy(h + first, text.data(), std::min<size_t>(n, kShortDescriptionInOrder));
  std::memset(h, 0, 4);
  for (size_t i = kShortDescriptionInOrder; i < n; ++i) {
    h[3 - (i - kShortDescriptionInOrder)] = static_cast<uint8_t>(text[i]);
  }
}

}  // namespace

bool CModelType3::GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                              std::span<const uint8_t> bytes, uint32_t argument) {
  const uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormCount1:
    case kFormCount2: {
      ParamRow field = row;
      field.form = ParamForm::kU16;
      return ReadParamValue(field, bytes, out);
    }
    case kFormThird: {
      // The 12-bit value has its low byte first: bytes 0x34 and 0xA2 give 0x234, or 564. The high
      // nibble of the second byte is not part of it.
      const double v = row.length == 2 ? p[0] + (p[1] & 0x0F) * 256.0 : p[0];
      StoreNative<double>(out, v);
      return true;
    }
    case kFormDescription: {
      // The text may lie in two places of the header, so the block must start at address 0 and
      // hold the whole header. The output needs room for 16 characters and the closing zero.
      if (block.Address() != 0 || block.PayloadLength() < HeaderLength()) return false;
      const std::string text = ReadDescription(block.GetDataAt(0), LongHeader(), HardwareVersion());
      std::memcpy(out, text.c_str(), text.size() + 1);
      return true;
    }
    case kFormSerial: {
      const char prefix = !LongHeader() && (p[0] & 0x80) != 0 ? kSerialFlagged : kSerialPlain;
      // On a short header the bytes 8C 1F 04 D2 give V121F1234: the flag bit makes the V, 0x0C is
      // 12, 1F stays hex and 0x04D2 is 1234.
      std::snprintf(static_cast<char*>(out), 16, "%c%.2d%.2X%.4d", prefix, p[0] & 0x7F, p[1],
                    static_cast<int>(GetBE(p + 2, 2)));
      return true;
    }
    default: return CModelHeaderLogger::GetOwnParam(out, block, row, bytes, argument);
  }
}

bool CModelType3::SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                              const void* in, uint32_t argument) {
  uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormCount1:
      // The long header's byte takes the whole value: the second count goes in after it.
      if (LongHeader()) {
        p[0] = static_cast<uint8_t>(LoadNative<uint32_t>(in));
      } else {
        // The short header's byte also holds three alarm bits in its low nibble, so only the
        // masked nibble may be written.
        WriteMaskedBits(p[0], static_cast<uint8_t>(LoadNative<uint32_t>(in) & 0x0F), row.mask);
      }
      return true;
    case kFormCount2:
      // The high nibble must be zero beforehand, as the OR clears nothing. After a first count of
      // 5, a second count of 3 makes 0x35.
      p[0] = static_cast<uint8_t>(p[0] | (LoadNative<uint32_t>(in) << 4));
      return true;
    case kFormThird: {
      const double v = std::round(LoadNative<double>(in));
      if (row.length == 2) {
        // The value is rounded and held to 1 to 4095, so 0 is stored as 1. The second byte's high
        // nibble is kept.
        const uint32_t stored = static_cast<uint32_t>(std::clamp(v, 1.0, 4095.0));
        p[0] = static_cast<uint8_t>(stored);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (stored >> 8));
      } else {
        p[0] = static_cast<uint8_t>(std::clamp(v, 1.0, 255.0));
      }
      return true;
    }
    case kFormDescription:
      if (block.Address() != 0 || block.PayloadLength() < HeaderLength()) return false;
      WriteDescription(block.GetDataAt(0), static_cast<const char*>(in), LongHeader(),
                       HardwareVersion());
      return true;
    case kFormSerial: {
      // The letter, two decimal digits, two hex digits and four decimal digits: the text
      // the format gives for the values it can give back, and nothing else.
      const char* text = static_cast<const char*>(in);
      const size_t n = strnlen(text, 16);
      if (n != 9 || (text[0] != kSerialPlain && text[0] != kSerialFlagged)) {
        SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
        return false;
      }
      // All eight digits are checked into d before the header bytes are touched, so a refused text
      // leaves them unchanged. Hex letters must be capitals.
      uint8_t d[8];
      for (size_t i = 0; i < 8; ++i) {
        const char c = text[i + 1];
        const bool hex = i == 2 || i == 3;
        if (c >= '0' && c <= '9') {
          d[i] = static_cast<uint8_t>(c - '0');
        } else if (hex && c >= 'A' && c <= 'F') {
          d[i] = static_cast<uint8_t>(c - 'A' + 10);
        } else {
          SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
          return false;
        }
      }
      // The short header's letter is the flag bit; the long header keeps its bit as it is.
      const uint8_t flag = LongHeader() ? (p[0] & 0x80) : (text[0] == kSerialFlagged ? 0x80 : 0);
      // Two decimal digits reach at most 99, which leaves bit 7 free for the flag.
      p[0] = static_cast<uint8_t>(flag | (d[0] * 10 + d[1]));
      p[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
      PutBE(p + 2, 2, 1000u * d[4] + 100u * d[5] + 10u * d[6] + d[7]);
      return true;
    }
    default: return CModelHeaderLogger::SetOwnParam(block, row, bytes, in, argument);
  }
}

// ---- model code ----

bool CModelType3::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  const auto* set = dynamic_cast<const CChannelSetFamily134*>(channels);
  // A null set, one of another family or one without channels is refused even when no buffer is
  // given; with a good set, a null or zero-sized buffer returns true and writes nothing.
  if (set == nullptr || set->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  std::string text = kProductCode;
  text += set->TripValue() != 0 ? kCodeWithTrip : kCodeWithoutTrip;
  const CSensorChannel* c0 = set->GetChannel(0);
  const CSensorChannel* c1 = set->GetChannel(1);
  AppendSensorsAndMemory(text, c0, c1, kMemorySize);
  // A name longer than the buffer is cut and still ends in a zero byte.
  std::snprintf(buffer, size, "%s", text.c_str());
  return true;
}
