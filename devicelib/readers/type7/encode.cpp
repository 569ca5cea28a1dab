// Programming the type-7 instrument: a pending level write or the clearing of its stored
// readings, its display settings and description, and its clock.
#include <algorithm>
#include <cmath>
#include <string>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/readers/type7/model.h"
#include "platform/clock.h"

using namespace type7;
using fastlink::ReplyCode;

namespace {

// Programming asks to clear the stored readings (LOGGING_INFO flags).
constexpr uint16_t kLoggingClear = 0x0002;

// What the instrument holds when nothing is known of its settings.
constexpr double kDefaultSetting1 = 300.0;
constexpr double kDefaultSetting2 = 20.0;
constexpr double kDefaultSetting3 = 153.0;

// The display settings as programming handles them.
struct Settings {
  std::string description;
  // These stand until an image or a display record gives others. With the fallback factors below,
  // 300 becomes code 5 (300 / 60) and 20 stays 20.
  double values[3] = {kDefaultSetting1, kDefaultSetting2, kDefaultSetting3};
  uint16_t options = 0;  // kOption*
  uint16_t unit = 0;
};

// The newest settings an image holds: what was last written, else what was last read.
bool LatestSettings(const CMemoryImage& image, CMemBlock& out) {
  // The order matters: a settings write is looked for first, and the reply to a settings read
  // counts only when the image holds no such write.
  return HeldCommand(image, kWriteSettings, out) || HeldCommand(image, ReplyCode(kReadSettings), out);
}

// The settings part of a payload (its header and description), or empty.
std::vector<uint8_t> SettingsPart(const uint8_t* payload, size_t length) {
  if (length < kSettingsHeaderBytes) return {};
  // The description's length is taken from the payload itself, so bytes behind the description are
  // left out of the comparison in EncodeInfo. A payload shorter than its own length byte claims
  // gives an empty result.
  const size_t n = kSettingsHeaderBytes + payload[kSettingsTextLength];
  if (n > length) return {};
  return std::vector<uint8_t>(payload, payload + n);
}

}  // namespace

// Presents a command or reply kept in an image as a block whose header is the command header, so
// that parameters can be read from it as from a fresh reply. It is false when the image has no
// such item or the item is shorter than that header.
bool type7::HeldCommand(const CMemoryImage& image, uint8_t code, CMemBlock& out) {
  const TAGGED_ITEM* item = image.Tagged().Find(code);
  if (item == nullptr || item->data.size() < fastlink::kCommandHeader) return false;
  if (!out.SetData(item->data.data(), item->data.size())) return false;
  out.SetRange(kKeyReply, code, static_cast<int32_t>(item->data.size()));
  out.SetHeaderLength(fastlink::kCommandHeader);
  out.SetPrefixLength(0);
  return true;
}

// The block carries only the key and the code that name the packet to discard. Nothing happens
// when the image does not hold the code.
void type7::ForgetCommand(CMemoryImage& image, uint8_t code) {
  if (image.Tagged().Find(code) == nullptr) return;
  CMemBlock held;
  held.SetRange(kKeyReply, code, 0);
  image.DiscardPacket(held);
}

// EncodeInfo plans the set-clock command with zeros and only chooses clockOffset_; the time itself
// is put into the payload here.
void CModelType7::StampClock(uint8_t* payload) const {
  fastlink::StampClockField(payload, clockOffset_);
}

// Plans at most three things, in this order: new area levels, the settings, the clock. The
// caller's records are optional, and what a missing one would give comes from the images or the
// defaults. It is false as soon as a command cannot be added.
bool CModelType7::EncodeInfo(CBlockTransfer& plan, INFO_REQUEST* request, CDevice& device) {
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  CMemoryImage& working = device.WorkingImage();
  CMemoryImage& held = device.DeviceImage();

  // A level write that has not reached the instrument yet; else the clearing of the stored
  // readings when the caller asks for it. Either gives area 2 its memory afresh.
  if (const TAGGED_ITEM* pending = working.Tagged().Find(kWriteLevels)) {
    // The entries start after the item's first three bytes: an item of 21 bytes gives 18, which is
    // three entries of six. The std::min keeps the range valid for a shorter item, which gives no
    // entries.
    const std::vector<uint8_t> entries(pending->data.begin() + std::min<size_t>(3, pending->data.size()),
                                       pending->data.end());
    const uint8_t begin[] = {kAreaChecklist, kAreaPasswords, kAreaReadings};
    // The areas are closed in the reverse of the order in which they were opened.
    const uint8_t end[] = {kAreaReadings, kAreaPasswords, kAreaChecklist};
    if (!AddCommand(plan, kBeginUpdateShape, true, begin, sizeof begin) ||
        !AddCommand(plan, kWriteLevelsShape, true, entries.data(), static_cast<uint32_t>(entries.size())) ||
        !AddCommand(plan, kEndUpdateShape, true, end, sizeof end)) {
      return false;
    }
    storedCount_ = 0;
  } else if (request->logging != nullptr &&
             (GetField(request->logging, &LOGGING_INFO::flags) & kLoggingClear) != 0) {
    const uint8_t area = kAreaReadings;
    // An entry is the area number, a zero byte and a four-byte length. The length written is the
    // one the area already has, so the clear leaves the division of the memory as it is.
    uint8_t entry[kLevelEntryBytes] = {kAreaReadings, 0};
    PutU32(entry + 2, Level(kAreaReadings));
    if (!AddCommand(plan, kBeginUpdateShape, true, &area, 1) ||
        !AddCommand(plan, kWriteLevelsShape, true, entry, sizeof entry) ||
        !AddCommand(plan, kEndUpdateShape, true, &area, 1)) {
      return false;
    }
    storedCount_ = 0;
  }

  // The settings: from what the instrument holds, with the caller's records over them.
  Settings s;
  CMemBlock block;
  // The working image goes first, so that settings written there but not yet held by the
  // instrument are built on, not lost.
  if (LatestSettings(working, block) || LatestSettings(held, block)) {
    char text[256] = "";
    GetParameter(text, block, kParamDescription, 0);
    s.description = text;
    const uint32_t ids[3] = {kParamSetting1, kParamSetting2, kParamSetting3};
    for (int k = 0; k < 3; ++k) GetParameter(&s.values[k], block, ids[k], 0);
    uint8_t order = 0;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    GetParameter(&order, block, kParamDateOrder, 0);
    GetParameter(&a, block, kParamDisplayA, 0);
    GetParameter(&b, block, kParamDisplayB, 0);
    GetParameter(&c, block, kParamDisplayC, 0);
    GetParameter(&d, block, kParamDisplayD, 0);
    s.options = static_cast<uint16_t>((order & kOptionDateOrder) | (a ? kOptionA : 0) |
                                      (b ? kOptionB : 0) | (c ? kOptionC : 0) | (d ? kOptionD : 0));
    GetParameter(&s.unit, block, kParamUnit, 0);
  } else {
    // With no settings in either image, the unit follows the library's scale, and Fahrenheit also
    // sets the lowest bit of the date order.
    s.unit = ChannelDefaultTempScale();
    s.options = static_cast<uint16_t>((s.unit == kUnitFahrenheit ? 1 : 0) | kOptionA | kOptionB);
  }
  if (const GENERAL_INFO* general = request->general) {
    uint16_t longest = 64;
    GetCapability(kCapDescriptionMax, &longest);
    // A record of the older, smaller size has a shorter description field; reading the full width
    // would run past the caller's record.
    const size_t width = general->size < GENERAL_INFO_SIZE ? GENERAL_INFO_OLD_DESCRIPTION_LENGTH
                                                           : sizeof general->description;
    std::string text;
    // Characters the instrument does not take are dropped and do not count towards the longest
    // length. An empty text clears the description, while a missing record keeps it.
    for (size_t i = 0; i < width && general->description[i] != '\0' && text.size() < longest; ++i) {
      if (IsDescriptionChar(static_cast<unsigned char>(general->description[i]))) {
        text += general->description[i];
      }
    }
    s.description = text;
  }
  if (const DISPLAY_INFO* display = request->display) {
    s.values[0] = display->value1;
    s.values[1] = display->value2;
    s.values[2] = display->value3;
    // Any other value in this field leaves the unit as it was.
    if (IsTemperatureUnit(display->templateValue)) s.unit = display->templateValue;
  }
  if (const EXTENDED_INFO* extended = request->extended; extended != nullptr &&
                                                          extended->size >= kTypeRecordShort) {
    const auto* type = reinterpret_cast<const TypeRecord*>(extended);
    // The record's options replace all those held, the date order included; they are not merged.
    s.options = static_cast<uint16_t>(type->options & kOptionMask);
  }

  // The fallback limits match one-byte codes: 15300 in steps of 60 is 255.
  double high1 = 15300.0;
  double high2 = 255.0;
  double high3 = 255.0;
  double low3 = 0.0;
  GetCapability(kCapSetting1Max, &high1);
  GetCapability(kCapSetting2Max, &high2);
  GetCapability(kCapSetting3Max, &high3);
  GetCapability(kCapSetting3Min, &low3);
  double factor1 = 60.0;
  double factor2 = 1.0;
  GetCapability(kCapSetting1Unit, &factor1);
  GetCapability(kCapSetting2Unit, &factor2);
  // Whole numbers, fractions dropped; nothing below 0 has a code.
  auto whole = [](double v) { return static_cast<uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0)); };
  const double v1 = std::min(s.values[0], high1);
  double v2 = std::min(s.values[1], high2);
  // Value 2 may not exceed value 1 unless value 1 is 0 or less: 60 and 90 become 60 and 60, coded
  // 1 and 60 with the fallback factors.
  if (v1 > 0.0 && v1 < v2) v2 = v1;
  // The lower limit is applied last, so it wins if the two limits ever cross.
  const double v3 = std::max(std::min(s.values[2], high3), low3);
  std::vector<uint8_t> payload(kSettingsHeaderBytes, 0);
  payload[kSettingsFlags] = static_cast<uint8_t>(
      (s.unit == kUnitFahrenheit ? kSettingsFahrenheit : 0) |
      ((s.options & kOptionDateOrder) << kSettingsDateOrderShift) | ((s.options & kOptionA) != 0 ? 0x04 : 0) |
      ((s.options & kOptionB) != 0 ? 0x02 : 0) | ((s.options & kOptionC) != 0 ? 0x01 : 0));
  // The fourth option has its place in a second flag byte, apart from the other three.
  payload[kSettingsFlags2] = (s.options & kOptionD) != 0 ? 0x80 : 0;
  payload[kSettingsValue1] = whole(v1 / factor1);
  payload[kSettingsValue2] = whole(v2 / factor2);
  payload[kSettingsValue3] = whole(v3);
  payload[kSettingsTextLength] = static_cast<uint8_t>(s.description.size());
  payload.insert(payload.end(), s.description.begin(), s.description.end());

  // Sent only when it changes what the instrument holds.
  bool changed = true;
  // The comparison is with the device image, not the working one, so settings still waiting to go
  // out count as a change. With no reference, or one cut short, the settings are sent.
  if (CMemBlock reference; LatestSettings(held, reference)) {
    changed = SettingsPart(reference.GetDataAt(0), reference.PayloadLength()) != payload;
  }
  if (changed && !AddCommand(plan, kWriteSettingsShape, true, payload.data(),
                             static_cast<uint32_t>(payload.size()))) {
    return false;
  }

  // The clock, by the clock mode of the information record.
  const uint8_t zeros[kClockBytes] = {};
  if (const GENERAL_INFO* general = request->general) {
    const uint16_t mode = (GetField(general, &GENERAL_INFO::flags) & GENERAL_FLAG_CLOCK_MODE) >>
                          GENERAL_CLOCK_MODE_SHIFT;
    plat::Clock& clock = plat::GetClock();
    switch (mode) {
      case GENERAL_CLOCK_LOCAL: clockOffset_ = -clock.Zone().CurrentBias() * 60; break;
      case GENERAL_CLOCK_UTC: clockOffset_ = 0; break;
      case GENERAL_CLOCK_GIVEN:
        // Kept as a distance from the present time, not as the time given, so that the clock goes
        // on running until the command is stamped.
        clockOffset_ = SecondsBetweenSystemTimes(GetField(general, &GENERAL_INFO::clock), clock.UtcNow());
        break;
      // A set-clock command left in the working image is dropped as well; otherwise a later call
      // without an information record would still send it.
      default: ForgetCommand(working, kSetClock); break;
    }
    if (mode != GENERAL_CLOCK_KEEP && !AddCommand(plan, kSetClockShape, true, zeros, sizeof zeros)) {
      return false;
    }
  } else if (working.Tagged().Find(kSetClock) != nullptr &&
             !AddCommand(plan, kSetClockShape, true, zeros, sizeof zeros)) {
    return false;
  }
  return EndPlan(plan);
}
