// Reading the base station's information: the defaults of the records, and the identity
// and settings replies decoded into them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/readers/type15/channel_set.h"
#include "devicelib/readers/type15/model.h"

using namespace type15;
using fastlink::LastReply;
using fastlink::ReplyCode;

namespace {

// The caller's extended record counts as a TypeRecord only when its size field covers the whole
// struct. A shorter one is treated as absent, so callers may assign the members directly after a
// null test.
TypeRecord* TypeRecordOf(INFO_REQUEST* request) {
  EXTENDED_INFO* extended = request->extended;
  if (extended == nullptr || extended->size < sizeof(TypeRecord)) return nullptr;
  return reinterpret_cast<TypeRecord*>(extended);
}

// The description of a settings payload: its length byte, held to the bytes present.
std::string DescriptionOf(const CMemBlock& settings) {
  const uint8_t* p = settings.GetDataAt(0);
  // The payload must hold at least kSettingsText bytes, or the unsigned subtraction wraps;
  // DecodeStationInfo tests this first. With 12 payload bytes and a length byte of 9, only the 5
  // bytes after offset 7 are taken.
  const uint32_t length =
      std::min<uint32_t>(p[kSettingsTextLength], settings.PayloadLength() - kSettingsText);
  return std::string(reinterpret_cast<const char*>(p + kSettingsText), length);
}

}  // namespace

bool CModelType15::InitInfoDefaults(INFO_REQUEST* request) {
  if (request == nullptr) return false;
  PutField(request->about, &ABOUT_INFO::productType, kProductType);
  if (GENERAL_INFO* general = request->general) {
    PutField(general, &GENERAL_INFO::productType, kProductType);
    PutField(general, &GENERAL_INFO::productValue, kGeneralProductValue);
    PutField(general, &GENERAL_INFO::maxDescriptionLength, kDescriptionMax);
    PutField(general, &GENERAL_INFO::maxTextLength2, kDescriptionMax);
  }
  if (DISPLAY_INFO* settings = request->display) {
    const uint32_t size = settings->size;
    // These upper limits are more than information for the caller: ShownSetting reads them back
    // from the record to cap the station's values.
    const double highs[3] = {kValue1Max, kValue2Max, kValue3Max};
    const double factors[2] = {kValue1Factor, kValue2Factor};
    PutField(settings, &DISPLAY_INFO::flags, kSettingsRecordFlags);
    PutField(settings, &DISPLAY_INFO::channelOptionMask, 0);
    PutField(settings, &DISPLAY_INFO::unitMask, kSettingsUnitsOffered);
    for (int i = 0; i < 3; ++i) {
      PutFieldAt(settings, size, kSettingsLow[i], 0.0);
      PutFieldAt(settings, size, kSettingsHigh[i], highs[i]);
    }
    for (int i = 0; i < 2; ++i) PutFieldAt(settings, size, kSettingsFactor[i], factors[i]);
  }
  if (TypeRecord* type = TypeRecordOf(request)) {
    type->productType = kProductType;
    type->modesOffered = kModesOffered;
  }
  return true;
}

bool CModelType15::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) {
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // A data group is decoded as a stored logger only once its record length is known; with a length
  // of 0 the request is decoded as the station itself.
  if (request->dataGroup != 0 && recordLength_ != 0) return DecodeStoredLogger(request, blocks, device);
  return DecodeStationInfo(request, blocks);
}

// Caps a settings byte at the high limit held in the caller's record; only the third value (k 2)
// is also raised to its low limit. The limits must therefore be in the record before this runs.
double CModelType15::ShownSetting(const uint8_t* settings, const DISPLAY_INFO* record, uint32_t size,
                                  int k) {
  double value = settings[kSettingsValue1 + k];
  value = std::min(value, GetFieldAt<double>(record, size, kSettingsHigh[k], value));
  if (k == 2) value = std::max(value, GetFieldAt<double>(record, size, kSettingsLow[k]));
  return value;
}

// Either reply may be missing or too short: its fields then keep their defaults, and the result is
// still true.
bool CModelType15::DecodeStationInfo(INFO_REQUEST* request, CMemBlockList& blocks) {
  // Every record afresh; the units the caller asked for stay.
  ClearRecordsKeepingUnits(request);
  // Must follow the clearing, which would wipe the defaults, and precede the settings reply, whose
  // values are capped by the limits set here.
  InitInfoDefaults(request);

  GENERAL_INFO* general = request->general;
  TypeRecord* type = TypeRecordOf(request);
  auto* set = dynamic_cast<CChannelSetType15*>(request->channelSet);

  if (const CMemBlock* identity = LastReply(blocks, ReplyCode(kIdentify));
      identity != nullptr && identity->PayloadLength() >= kIdentifyBytes) {
    const uint8_t* p = identity->GetDataAt(0);
    // The password the station holds, unless a changed one waits to be sent.
    if (set != nullptr && !set->PasswordChanged()) {
      // The text ends at the first 0 or 0xFF byte, or at kPasswordLength when it fills the field.
      size_t n = 0;
      while (n < kPasswordLength && p[kIdPassword + n] != 0 && p[kIdPassword + n] != 0xFF) ++n;
      // Protection needs both a non-empty text and the state bit. When it is off, only the flag is
      // cleared; the text held by the set is not replaced.
      const bool on = n != 0 && (p[kIdPasswordState] & kPasswordProtected) != 0;
      if (on) set->Password().Set(reinterpret_cast<const char*>(p + kIdPassword), n);
      set->SetStatusFlag(CChannelSetType15::kProtected, on);
    }
    identity_ = GetU32(p + kIdWord);
    char serial[16];
    // Highest byte first, two digits each: the bytes 78 56 34 12 (hex) give "1234-5678".
    std::snprintf(serial, sizeof serial, "%.2X%.2X-%.2X%.2X", p[kIdSerial + 3], p[kIdSerial + 2],
                  p[kIdSerial + 1], p[kIdSerial]);
    if (request->about != nullptr) PutTextField(request->about, &ABOUT_INFO::serial, serial);
    const uint16_t value = GetU16(p + kIdValue);
    const uint8_t status = p[kIdStatus];
    if (general != nullptr) {
      PutTextField(general, &GENERAL_INFO::serial, serial);
      PutField(general, &GENERAL_INFO::readyPercent, value);
      const uint16_t flags = GetField(general, &GENERAL_INFO::flags);
      // The sense is inverted: the station reports a low battery, the record a good one. The other
      // flags are kept.
      PutField(general, &GENERAL_INFO::flags,
               static_cast<uint16_t>((status & kStatusBatteryLow) == 0 ? flags | kGeneralBatteryGood
                                                                       : flags & ~kGeneralBatteryGood));
    }
    if (type != nullptr) {
      // Swaps bits 0 and 1, keeps bit 2 and drops the rest: a status of 5 becomes 6.
      type->status = static_cast<uint16_t>(((status & 1) << 1) | ((status >> 1) & 1) | (status & 4));
      // The same raw number that went unscaled into readyPercent, here in tenths: 57 becomes 5.7.
      type->value = value * 0.1;
      type->band = band_;
    }
    if (DirectoryKnown()) PutField(general, &GENERAL_INFO::limit, storedCount_);
  }

  if (const CMemBlock* settings = LastReply(blocks, ReplyCode(kReadSettings));
      settings != nullptr && settings->PayloadLength() >= kSettingsText) {
    const uint8_t* p = settings->GetDataAt(0);
    PutDescription(request, DescriptionOf(*settings).c_str());
    // One unit code, 2 for Fahrenheit and 1 otherwise, serves the display record, ShowDeviceUnit
    // and the type record alike.
    const uint16_t unit = (p[kSettingsFlags] & kSettingsFahrenheit) != 0 ? 2 : 1;
    if (DISPLAY_INFO* display = request->display; display != nullptr && display->size > 10) {
      const uint32_t size = display->size;
      for (int k = 0; k < 3; ++k) {
        // The three values are doubles lying 8 bytes apart from value1 on.
        PutFieldAt(display, size, MemberOffset(&DISPLAY_INFO::value1) + 8 * k, ShownSetting(p, display, size, k));
      }
      PutField(display, &DISPLAY_INFO::templateValue, unit);
    }
    ShowDeviceUnit(request, unit);
    if (type != nullptr) {
      // Joins bits of two bytes: those of the second flags byte move down two places before
      // masking, so its bit 2 arrives at bit 0, while those of the first stay in place.
      type->modes = ((p[kSettingsFlags2] >> 2) & kModeFromFlags2) | (p[kSettingsFlags] & kSettingsModes);
      type->unit = unit;
    }
  }

  if (general != nullptr) {
    char name[64] = "";
    BuildModelName(name, sizeof name, request->channelSet);
    // A record smaller than GENERAL_INFO_SIZE has the older layout, with the model code at another
    // offset.
    const size_t at = general->size < GENERAL_INFO_SIZE ? GENERAL_INFO_OLD_MODEL_CODE_OFFSET
                                                        : MemberOffset(&GENERAL_INFO::modelCode);
    PutTextClipped(general, general->size, at, sizeof general->modelCode, name);
  }
  return true;
}
