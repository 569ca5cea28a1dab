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

constexpr CModelHeaderLogger::Traits kTraits{
    kHeaderParams, kUnreadable, {kStartNow, kStartAtTime, kStartDelayed}};

// The text of a field of n bytes: read from its last byte down when reversed.
std::string ReadText(const uint8_t* p, uint32_t n, bool reversed) {
  // A zero byte ends the text from whichever end reading starts: the bytes 0 C B A, reversed, read
  // as "ABC". A full field needs no zero, since n bounds the loop.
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
  // A longer text is cut to n characters and stored without a terminator. Reversed, "AB" in four
  // bytes becomes 0 0 B A.
  const size_t length = strnlen(given, n);
  std::memset(p, 0, n);
  for (size_t i = 0; i < length; ++i) p[reversed ? n - 1 - i : i] = static_cast<uint8_t>(given[i]);
}

}  // namespace

CModelType4::CModelType4(CConnection* owner)
    : CModelHeaderLogger(owner, ProductTables{kProductType, kCapabilities, kParams}, kTraits) {
  // The logger takes the time stamped into the clock command as it stands.
  clockLead_ = 0;
}

CModelType4::~CModelType4() = default;

// Every variant other than 0 shares one product type, while BuildModelName gives a prefix of its
// own to variant 1 alone.
uint32_t CModelType4::GetProductType() const {
  return variant_ != 0 ? kVariantProductType : kProductType;
}

// Needs an exact match of major and minor version. With -1, PlaceParam finds no parameter and
// CheckFirmwareVersion refuses the logger.
int CModelType4::LayoutIndex() const {
  for (size_t i = 0; i < kLayoutCount; ++i) {
    if (kLayouts[i].major == MajorVersion() && kLayouts[i].minor == MinorVersion()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Goes by version ranges, unlike LayoutIndex, so a version without a layout still gets a length.
// Minor versions 0 and 1 share the first entry.
uint32_t CModelType4::HeaderLength() const {
  if (MajorVersion() > 1) return kLayouts[4].headerBytes;
  if (MinorVersion() >= 3) return kLayouts[3].headerBytes;
  if (MinorVersion() == 2) return kLayouts[2].headerBytes;
  return kLayouts[0].headerBytes;
}

// For major version 1 the size follows from the firmware; above that it is the size last accepted
// by SetReadingAreaSize, or 0 when it refused one.
uint32_t CModelType4::AreaSize() const {
  if (MajorVersion() > 1) return areaSize_;
  if (MinorVersion() >= 3) return kLayouts[3].areaBytes;
  if (MinorVersion() == 2) return kLayouts[2].areaBytes;
  return kLayouts[0].areaBytes;
}

uint32_t CModelType4::GetMemorySize() const {
  if (MajorVersion() == 1) return kMajor1MemorySize;
  // Rounds up to whole units: one byte more than a unit gives two units, and 0 stays 0.
  return (areaSize_ + kMemoryUnit - 1) / kMemoryUnit * kMemoryUnit;
}

// Keeps 0 for a size that is not known, and otherwise reaches at least to the end of the readings
// area.
uint32_t CModelType4::MemorySize() const {
  const uint32_t memory = GetMemorySize();
  return memory == 0 ? 0 : std::max(memory, ReadingAreaEnd());
}

// Major version 1 ignores the argument and takes its fixed size. Major version 2 accepts only the
// listed sizes. A refused size also sets the stored one to 0, so a caller that wants to keep the
// old size must put it back, as EncodeHeader does.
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
  // Until the hardware version has been read, the firmware version alone decides; the pairing
  // below is checked on a call made after that.
  if (!hardwareRead_) {
    SetError(Owner(), 0, 0, nullptr);
    return true;
  }
  const uint16_t major = MajorVersion();
  const uint16_t hardware = HardwareVersion();
  // Major version 1 pairs minor version 0 with hardware 0 and later minor versions with hardware
  // 1; major version 2 goes with hardware 0.
  const bool suits = (major == 1 && hardware == 0 && MinorVersion() == 0) ||
                     (major == 1 && hardware == 1 && MinorVersion() != 0) ||
                     (major == 2 && hardware == 0);
  if (!suits) return RefuseInitVersion(hardware);
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CModelType4::GetCapability(uint32_t code, void* out) const {
  const uint16_t major = MajorVersion();
  const uint16_t minor = MinorVersion();
  const bool startDelay = major > 1 || minor > 1;
  // The shared header-logger code is asked first, so the cases below are reached only for codes it
  // leaves unanswered.
  if (const std::optional<bool> answer = AnswerHeaderCapability(code, out, startDelay)) {
    return *answer;
  }
  switch (code) {
    case kCapStartModes:
      return PutCapability(out, static_cast<uint16_t>(kStartNow | (startDelay ? kStartDelayed : 0)));
    case kCapReadingAreaAddress:
    case kCap4HeaderLength:
      PutCapability(out, HeaderLength());
      return HeaderLength() != 0;
    // The count is written even when the answer is false: EncodeHeader ignores the result and
    // relies on a count of 0 meaning no second alarm count.
    case kCapAlarmCount2Max: {
      const bool second = (major == 1 && minor > 2) || (major == 2 && minor != 0);
      PutCapability(out, uint16_t{second ? kAlarmCountMax : uint16_t{0}});
      return second;
    }
    case kCap4StartDelay: return startDelay;
    case kCap4DescriptionReversed: return major > 1 || HardwareVersion() != 0;
    case kCap4UserTextReversed:
    case kCap4Major2: return major > 1;
    case kCap4AreaSize: return PutCapability(out, AreaSize());
    default: return GetCommonCapability(code, out);
  }
}

// Answers from the status byte last taken, except that channel 0 always counts as fitted and no
// other does. An unknown question gives 0.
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
  // Major version 1 forms the high byte by the paged scheme, while major version 2 simply splits
  // the address: 0x1234 becomes 0x12 and 0x34. Any other version has no address form and returns
  // false.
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

// The longest write that may start at this address without crossing a page end; 0 when the major
// version is unknown. If a page were 64 bytes and the most 16, offset 20 would allow 16 bytes and
// offset 56 only 8.
uint32_t CModelType4::WriteLength(uint32_t address) const {
  const WritePage* pages = MajorVersion() == 1   ? &kMajor1Writes
                           : MajorVersion() == 2 ? &kMajor2Writes
                                                 : nullptr;
  if (pages == nullptr) return 0;
  const uint32_t within = address % pages->page;
  return within >= pages->page - pages->most ? pages->page - within : pages->most;
}

// ---- replies ----

bool CModelType4::TakeHeaderArea(const CMemBlock& header) {
  // When the block does not hold the size, major version 1 takes its fixed one, major version 2
  // keeps the size it already has, and any other version drops to 0. Only a refused size is an
  // error.
  bool found = false;
  const uint32_t size = Number(header, kParamAreaSize, 0, &found);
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

bool CModelType4::PlaceParam(uint32_t id, uint32_t, ParamRow& row) const {
  // The place depends on the firmware's layout, and a length of 0 in the table means that the
  // layout lacks the parameter. Entries marked kSized get their length here; for major version 2
  // the readings area has no place until its size is known.
  const int layout = LayoutIndex();
  if (layout < 0) return false;
  const type4::Place& place = kParamEntries[id].at[layout];
  if (place.length == 0) return false;
  row.address = place.address;
  row.mask = place.mask;
  row.length = place.length;
  if (place.length == kSized) {
    row.length = static_cast<int32_t>(id == kParamHeader ? HeaderLength() : AreaSize());
  }
  return row.length != 0;
}

bool CModelType4::HasParameter(uint32_t parameterId) const {
  ParamRow row;
  return FindParamRow(parameterId, 0, row);
}

bool CModelType4::GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                              std::span<const uint8_t> bytes, uint32_t argument) {
  const uint8_t* p = bytes.data();
  switch (row.form) {
    // Tenths, divided so that each reads as exactly the decimal it stands for.
    case kFormTenthsLimit:
      // The cast to 16 bits with sign comes before the division, so that 0xFFF6 reads as -1.0 and
      // not as 6552.6.
      StoreNative<double>(out, static_cast<int16_t>(GetBE(p, 2)) / 10.0);
      return true;
    // A stored 0 reads as 0.1, the same as a stored 1; the writer likewise stores 1 for a value
    // that rounds to 0.
    case kFormThird: StoreNative<double>(out, (p[0] == 0 ? 1 : p[0]) / 10.0); return true;
    case kFormZone: {
      ParamRow zone = row;
      zone.form = ParamForm::kZone;
      return ReadParamValue(zone, bytes, out);
    }
    case kFormDescription:
    case kFormUserText: {
      // Erased memory at address 0 ends the text rather than showing as a character.
      uint8_t text[kDescriptionBytes] = {};
      const uint32_t length = static_cast<uint32_t>(row.length);
      std::memcpy(text, p, length);
      if (row.address == 0 && text[0] == 0xFF) text[0] = 0;
      const std::string read = ReadText(text, length, TextReversed(row.form));
      std::memcpy(out, read.c_str(), read.size() + 1);
      return true;
    }
    case kFormSerial: {
      const std::string text = FormatSerialNumber(p);
      std::memcpy(out, text.c_str(), text.size() + 1);
      return true;
    }
    default: return CModelHeaderLogger::GetOwnParam(out, block, row, bytes, argument);
  }
}

bool CModelType4::TextReversed(ParamForm form) const {
  return GetCapability(form == kFormDescription ? kCap4DescriptionReversed : kCap4UserTextReversed,
                       nullptr);
}

bool CModelType4::SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                              const void* in, uint32_t argument) {
  uint8_t* p = bytes.data();
  switch (row.form) {
    case kFormTenthsLimit: {
      const double v = LoadNative<double>(in) * 10.0;
      // Limits are applied before rounding so that the result fits 16 bits. The negated comparison
      // also catches a value that is not a number, which is stored as -32768. For -1.26 the
      // product -12.6 rounds to -13 and is stored as 0xFFF3.
      const int32_t stored = v > 32767.0    ? 0x7FFF
                             : !(v >= -32768.0) ? -32768
                                                : static_cast<int32_t>(std::lround(v));
      PutBE(p, 2, static_cast<uint32_t>(stored) & 0xFFFF);
      return true;
    }
    case kFormThird: {
      const double v = std::round(LoadNative<double>(in) * 10.0);
      // One byte of tenths: a negative value, one that is not a number and one of 25.6 or more all
      // become 0xFF. A value such as 0.04 rounds to 0 and is stored as 1.
      p[0] = !(v >= 0.0) || v >= 256.0 ? 0xFF : v == 0.0 ? 1 : static_cast<uint8_t>(v);
      return true;
    }
    case kFormZone: {
      ParamRow zone = row;
      zone.form = ParamForm::kZone;
      // Half hours, held to the range of a signed six-bit number: from 16 hours below zero to 15.5
      // above.
      const int16_t z = std::clamp<int16_t>(LoadNative<int16_t>(in), -32, 31);
      return WriteParamValue(zone, bytes, &z);
    }
    case kFormDescription:
    case kFormUserText:
      WriteText(p, static_cast<uint32_t>(row.length), static_cast<const char*>(in),
                TextReversed(row.form));
      // The reader takes 0xFF at address 0 for erased memory, so that byte is stored as the zero
      // it would be read as.
      if (row.address == 0 && p[0] == 0xFF) p[0] = 0;
      return true;
    case kFormSerial:
      // ParseSerialNumber writes the bytes only on success, so a refused text leaves the header's
      // old serial in place.
      if (!ParseSerialNumber(static_cast<const char*>(in), p)) {
        SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
        return false;
      }
      return true;
    default: return CModelHeaderLogger::SetOwnParam(block, row, bytes, in, argument);
  }
}

// ---- model code ----

bool CModelType4::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  // The channels are checked before the buffer, so a call without a buffer still tells whether a
  // model code can be built.
  if (channels == nullptr || channels->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (buffer == nullptr || size == 0) return true;
  const CSensorChannel* channel = channels->GetChannel(0);
  const std::string code = channel != nullptr ? channel->GetSensorText() : std::string();
  // The code is prefix, sensor text and memory size in units: sensor text "X" with two units gives
  // "FNK04-X-2". A text too long for the buffer is cut but still terminated, and the result stays
  // true.
  std::snprintf(buffer, size, "%s%s-%lu", variant_ == 1 ? kModelPrefixVariant1 : kModelPrefix,
                code.c_str(), static_cast<unsigned long>(GetMemorySize() / kMemoryUnit));
  return true;
}
