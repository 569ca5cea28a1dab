// Programming the base station: its password, its description and settings, and its
// clock. (The clear of its stored loggers is the device's sequence of its own.)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/device/device.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/readers/type15/channel_set.h"
#include "devicelib/readers/type15/model.h"
#include "platform/clock.h"

using namespace type15;
using fastlink::ReplyCode;

namespace {

// A whole number of a setting, fractions dropped, held to 0 .. most.
uint8_t Whole(double value, double most) {
  return static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0, most));
}

// The settings the station was last read with: the settings reply the device image holds
// (code and length, then the payload), or null.
const uint8_t* HeldSettings(CDevice& device) {
  const TAGGED_ITEM* read = device.DeviceImage().Tagged().Find(ReplyCode(kReadSettings));
  if (read == nullptr || read->data.size() < fastlink::kCommandHeader + kSettingsText) return nullptr;
  return read->data.data() + fastlink::kCommandHeader;
}

// The description as the station keeps it: the characters it keeps, at most its longest.
std::string Kept(const char* text, size_t width) {
  std::string kept;
  for (size_t i = 0; i < width && text[i] != '\0' && kept.size() < kDescriptionMax; ++i) {
    if (IsDescriptionChar(static_cast<unsigned char>(text[i]))) kept += text[i];
  }
  return kept;
}

// The description a caller's information record gives, as the station would keep it.
std::string GivenDescription(const GENERAL_INFO* general) {
  const size_t width = general->size < GENERAL_INFO_SIZE ? GENERAL_INFO_OLD_DESCRIPTION_LENGTH
                                                         : sizeof general->description;
  return Kept(general->description, width);
}

// The description of the settings the station was last read with.
std::string HeldDescription(CDevice& device, const uint8_t* held) {
  const TAGGED_ITEM* read = device.DeviceImage().Tagged().Find(ReplyCode(kReadSettings));
  const size_t payload = read->data.size() - fastlink::kCommandHeader;
  const size_t length = std::min<size_t>(held[kSettingsTextLength], payload - kSettingsText);
  const std::string text(reinterpret_cast<const char*>(held + kSettingsText), length);
  return Kept(text.c_str(), text.size());
}

// The settings write: flags, flags 2, the three values, a zero byte, the description.
std::vector<uint8_t> SettingsPayload(uint8_t flags, uint8_t flags2, uint8_t a, uint8_t b,
                                     uint8_t c, const std::string& text) {
  std::vector<uint8_t> payload = {flags, flags2, a, b, c, 0, static_cast<uint8_t>(text.size())};
  payload.insert(payload.end(), text.begin(), text.end());
  return payload;
}

}  // namespace

void CModelType15::StampClock(uint8_t* payload) const {
  // The field follows three bytes the station does not read.
  std::memset(payload, 0, kClockBytes);
  fastlink::StampClockField(payload + kClockBytes - fastlink::kClockFieldBytes, clockOffset_);
}

bool CModelType15::EncodeInfo(CBlockTransfer& plan, INFO_REQUEST* request, CDevice& device) {
  auto* set = request != nullptr ? dynamic_cast<CChannelSetType15*>(request->channelSet) : nullptr;
  if (set == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }

  const GENERAL_INFO* general = request->general;

  // A changed password (the device took only texts the station keeps as they are).
  if (set->PasswordChanged()) {
    std::vector<uint8_t> payload;
    if (set->Protected()) {
      std::string text = set->Password().Text();
      text.resize(kPasswordLength, '0');  // the empty text: four '0' characters
      payload.push_back(kPasswordModeOn);
      payload.insert(payload.end(), text.begin(), text.end());
    } else {
      payload.push_back(kPasswordModeOff);
      const std::vector<uint8_t> open = OpenPassword();
      payload.insert(payload.end(), open.begin(), open.end());
    }
    if (!AddCommand(plan, kSetPasswordShape, true, payload.data(),
                    static_cast<uint32_t>(payload.size()))) {
      return false;
    }
    // Planned, the change waits no longer: the next read shows what the station holds.
    set->SetStatusFlag(CChannelSetType15::kPasswordChanged, false);
    if (general == nullptr) return link_.EndPlan(plan, Owner());
  }
  if (general == nullptr) return link_.EndPlan(plan, Owner());

  // Description and settings: what the station holds, with the caller's records over it.
  if (const TypeRecord* type = request->extended != nullptr &&
                                       request->extended->size >= sizeof(TypeRecord)
                                   ? reinterpret_cast<const TypeRecord*>(request->extended)
                                   : nullptr) {
    double values[3] = {};
    bool fahrenheit = false;
    const uint8_t* held = HeldSettings(device);
    if (held != nullptr) {
      values[0] = held[kSettingsValue1] * kValue1Factor;
      values[1] = held[kSettingsValue2];
      values[2] = held[kSettingsValue3];
      fahrenheit = (held[kSettingsFlags] & kSettingsFahrenheit) != 0;
    }
    // A value the caller left as the station's record shows it keeps the station's byte.
    bool kept[3] = {held != nullptr, held != nullptr, held != nullptr};
    if (const DISPLAY_INFO* display = request->display) {
      const double given[3] = {GetField(display, &DISPLAY_INFO::value1, values[0]),
                               GetField(display, &DISPLAY_INFO::value2, values[1]),
                               GetField(display, &DISPLAY_INFO::value3, values[2])};
      for (int k = 0; k < 3; ++k) {
        kept[k] = held != nullptr && (display->size <= 10 ||
                                      given[k] == ShownSetting(held, display, display->size, k));
        if (!kept[k]) values[k] = given[k];
      }
    }
    if (type->unit == 1 || type->unit == 2) fahrenheit = type->unit == 2;

    const std::string text = GivenDescription(general);
    // Value 1 goes in minutes. Value 2, in steps of kValue2Factor seconds, may not outlast
    // a set value 1: one that would goes out as value 1's own count, as the station takes it.
    const uint8_t a = kept[0] ? held[kSettingsValue1] : Whole(values[0] / kValue1Factor, kValue1Max);
    uint8_t b = kept[1] ? held[kSettingsValue2] : Whole(values[1], kValue2Max);
    if (!(kept[0] && kept[1]) && a > 0 && a * kValue1Factor < b * kValue2Factor) b = a;
    // Value 3 as set (the record's bound would overwrite the station's setting with a
    // constant at every programming).
    const uint8_t c = kept[2] ? held[kSettingsValue3] : Whole(values[2], kValue3Max);
    const std::vector<uint8_t> payload = SettingsPayload(
        static_cast<uint8_t>((type->modes & kSettingsWrittenModes) |
                             (fahrenheit ? kSettingsFahrenheit : 0)),
        static_cast<uint8_t>((type->modes & kModeFromFlags2) != 0 ? kSettingsFlags2Mode : 0), a,
        b, c, text);
    if (!AddCommand(plan, kWriteSettingsShape, true, payload.data(),
                    static_cast<uint32_t>(payload.size()))) {
      return false;
    }
  } else {
    // The description alone: the station's settings as it holds them, with the caller's
    // description, written when it differs from the one the station holds.
    const uint8_t* held = HeldSettings(device);
    if (held == nullptr) {
      SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, ReplyCode(kReadSettings), nullptr);
      return false;
    }
    const std::string text = GivenDescription(general);
    if (text != HeldDescription(device, held)) {
      const std::vector<uint8_t> payload = SettingsPayload(
          static_cast<uint8_t>(held[kSettingsFlags] & (kSettingsWrittenModes | kSettingsFahrenheit)),
          static_cast<uint8_t>(held[kSettingsFlags2] & kSettingsFlags2Mode), held[kSettingsValue1],
          held[kSettingsValue2], held[kSettingsValue3], text);
      if (!AddCommand(plan, kWriteSettingsShape, true, payload.data(),
                      static_cast<uint32_t>(payload.size()))) {
        return false;
      }
    }
  }

  // The clock: the station keeps the computer's local time.
  clockOffset_ = -plat::GetClock().Zone().CurrentBias() * 60;
  const uint8_t zeros[kClockBytes] = {};
  if (!AddCommand(plan, kSetClockShape, true, zeros, sizeof zeros)) return false;
  return link_.EndPlan(plan, Owner());
}
