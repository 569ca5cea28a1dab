// Reading a type-2 logger: the read plan of an information request and the decoding of
// what came back into the API records, the channel records and the channel set, which is
// rebuilt from the logger's channel configuration on the way.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "devicelib/base/api_records.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/channel_ranges.h"
#include "devicelib/channels/composite_channel.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/locale/language_ids.h"
#include "devicelib/locale/report_texts.h"
#include "devicelib/loggers/type2/channel_set.h"
#include "devicelib/loggers/type2/codes.h"
#include "devicelib/loggers/type2/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "platform/clock.h"

using namespace type2;

// What one decode gathers on its way through the blocks.
struct DecodeState {
  CChannelSetType2* set = nullptr;
  uint32_t skipped = 0;             // configuration records of empty slots in this pass
  bool rebuilt = false;             // the set was cleared for this pass
  uint16_t previousFlagWord = 0;    // of the configuration record decoded before
  bool haveLastReading = false;
  plat::SYSTEMTIME lastReading{};
  bool haveFirstReading = false;
  bool haveDeviceTime = false;
  plat::SYSTEMTIME deviceTime{};
  // Kept in bits whatever unit the logger counts in. A 0 means "no limit" only together with
  // haveLimit, since it is also the starting value.
  uint32_t limitBits = 0;
  bool haveLimit = false;
  // The logger's temperature scale as its page tells it; FinishDecode passes it to the channel
  // records as the display scale.
  bool fahrenheit = false;
  // Both pairing bits wait here for FinishDecode, which applies them once the channels of the set
  // are complete.
  uint32_t unpaired = 0;
  uint32_t paired = 0;
  bool haveResolutionRecord = false;
  uint32_t previousRaw = 0;         // the raw value of the status record before
  bool oldNames = false;
};

namespace {

// The default humidity reference temperature's unit.
constexpr uint16_t kCelsius = kUnitCelsius;
// Days after which a humidity calibration counts as old.
constexpr int32_t kCalibrationDays = 365;

// Null when the caller gave no channel records, when i lies past their count or when the record is
// shorter than CHANNEL_RECORD_SIZE, so callers must test it. Records are stepped over by their own
// sizes, so the sizes before record i must be right.
CHANNEL_RECORD* ChannelRecord(INFO_REQUEST* r, uint32_t i) {
  if (r->channels == nullptr || i >= r->channelCount) return nullptr;
  auto* record = static_cast<CHANNEL_RECORD*>(SkipSizedRecords(r->channels, i));
  return record->size >= CHANNEL_RECORD_SIZE ? record : nullptr;
}

CURRENT_READING* CurrentEntry(INFO_REQUEST* r, uint32_t i) {
  if (r->currentReadings == nullptr || i >= r->channelCount) return nullptr;
  auto* entry = static_cast<CURRENT_READING*>(SkipSizedRecords(r->currentReadings, i));
  return entry->size >= kCurrentEntrySize ? entry : nullptr;
}

double Pow10(int e) { return DoublePower(10.0, e); }

// A channel's resolution, shift and code range, set for a conversion of raw codes of the
// model's resolution and put back when the scope ends.
class ChannelSettings {
 public:
  // Drops the shift and opens the code range to 0 to 0xFFFF, so that a raw code of the model's
  // resolution is not held to the limits of a channel set to fewer bits. A null channel is allowed
  // and makes both ends of the scope do nothing.
  ChannelSettings(CSensorChannel* c, uint16_t bits) : c_(c) {
    if (c_ == nullptr) return;
    resolution_ = c_->Resolution();
    shift_ = c_->Shift();
    lower_ = c_->LowerCodeLimit();
    upper_ = c_->UpperCodeLimit();
    kind_ = c_->GetKind();
    c_->SetResolution(bits);
    c_->SetShift(0);
    c_->SetCodeRange(0, 0xFFFF);
  }
  ~ChannelSettings() {
    if (c_ == nullptr) return;
    c_->SetResolution(resolution_);
    c_->SetShift(shift_);
    c_->SetCodeRange(lower_, upper_);
    // The kind goes back only if it changed within the scope. The display unit is not covered
    // here, so code that changes it must restore it itself.
    if (c_->GetKind() != kind_) c_->SelectKind(kind_);
  }
  // Copies are barred because each destructor would restore the channel, the later one possibly
  // over newer settings.
  ChannelSettings(const ChannelSettings&) = delete;
  ChannelSettings& operator=(const ChannelSettings&) = delete;

 private:
  CSensorChannel* c_;
  uint16_t resolution_ = 8;
  uint16_t shift_ = 0;
  uint16_t lower_ = 0;
  uint16_t upper_ = 0xFFFF;
  uint16_t kind_ = 0;
};

// The decimals a linear value needs: the exponent plus as many places as the value range
// (in units of the exponent) leaves room for in a signed 16-bit number.
uint16_t ScaledDecimals(int dp, double lo, double hi) {
  // An empty or reversed range gives nothing to measure, so the bare exponent is used, a negative
  // one counting as 0.
  if (!(lo < hi)) return static_cast<uint16_t>(dp < 0 ? 0 : dp);
  static constexpr double kSteps[] = {3.2767, 32.767, 327.67, 3276.7};
  for (int k = 0; k < 4; ++k) {
    // The 0.0001 admits -32768 at the low end. With dp 1 and ends of -200 and 800 (that is -20.0
    // to 80.0) the first step that fits is 3276.7, k = 3, giving 1 + 4 - 3 = 2 decimals: 80.00 is
    // 8000 and fits, while 80.000 would be 80000.
    if (lo >= -(kSteps[k] + 0.0001) && hi <= kSteps[k]) return static_cast<uint16_t>(std::max(0, dp + 4 - k));
  }
  return static_cast<uint16_t>(dp < 0 ? 0 : dp);
}

// The same for a counter's full scale, in an unsigned 16-bit number.
uint16_t CounterDecimals(int dp, double q) {
  static constexpr double kSteps[] = {6.5535, 65.535, 655.35, 6553.5};
  for (int k = 0; k < 4; ++k) {
    // With dp 0 and a full scale of 500 the step 655.35 fits, k = 2, giving 2 decimals: 500.00 is
    // 50000, still within 65535.
    if (q <= kSteps[k]) return static_cast<uint16_t>(std::max(0, dp + 4 - k));
  }
  return static_cast<uint16_t>(dp < 0 ? 0 : dp);
}

// A linear channel whose unit text is a temperature unit and whose ends are 0 and 500,
// 1000 or 1300 degrees Celsius is a thermocouple input.
bool IsThermocoupleRange(const char* unitText, double low, double high) {
  uint16_t languages[kSupportedLanguageCount] = {};
  uint32_t count = kSupportedLanguageCount;
  GetSupportedLanguages(languages, count);
  // The record does not say in which language its unit text was written, so the text is compared
  // with the unit names of each supported language. The first language that matches decides the
  // answer.
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t from = 0;
    const char* celsius = GetReportText(39, languages[i]);
    const char* fahrenheit = GetReportText(40, languages[i]);
    const char* kelvin = GetReportText(43, languages[i]);
    if (celsius != nullptr && std::strcmp(unitText, celsius) == 0) {
      from = kUnitCelsius;
    } else if (fahrenheit != nullptr && std::strcmp(unitText, fahrenheit) == 0) {
      from = kUnitFahrenheit;
    } else if (kelvin != nullptr && std::strcmp(unitText, kelvin) == 0) {
      from = kUnitKelvin;
    }
    if (from == 0) continue;
    double lo = low;
    double hi = high;
    ConvertTemperature(lo, kUnitCelsius, from);
    ConvertTemperature(hi, kUnitCelsius, from);
    // Rounding removes the residue of the conversion, without which the exact comparisons below
    // could fail: 32 and 932 degrees Fahrenheit become 0 and 500.
    lo = RoundToStep(lo, 6);
    hi = RoundToStep(hi, 6);
    return lo == 0.0 && (hi == 500.0 || hi == 1000.0 || hi == 1300.0);
  }
  return false;
}

// Writes both flags on each call, so nothing of an earlier word remains: word 1 leaves flag 1
// alone set, word 2 flag 2 alone.
void SetFlagWord(CSensorChannel* c, uint16_t word) {
  c->SetFlags(kChannelFlag1, (word & 1) != 0);
  c->SetFlags(kChannelFlag2, (word & 2) != 0);
}

// Keeps a composite channel to its temperature input.
void KeepTemperatureOnly(CSensorChannel* c) {
  if (auto* composite = dynamic_cast<CCompositeChannel*>(c)) {
    composite->SetKindMask(kChannelTemperature);
  }
}

// The channel name and the unit text of a configuration record, each a count byte and the
// characters from `at` on, bounded by the record (its check byte last) and by the fields
// they fill.
struct ConfigTexts {
  char name[kChannelNameMost + 1] = {};
  char unit[8] = {};
};
ConfigTexts TextsOf(const uint8_t* rec, uint32_t length, uint32_t at) {
  ConfigTexts t;
  const uint32_t textEnd = length - 1;  // the check byte
  auto text = [&](char* out, size_t room) {
    if (at >= textEnd) return;
    const uint32_t n = rec[at++];
    // A count that runs past the record is cut at the check byte. The position then moves on by
    // the characters present, not by those copied, so a name too long for its field does not shift
    // the unit text behind it.
    const uint32_t present = std::min<uint32_t>(n, textEnd - at);
    const uint32_t copied = std::min<uint32_t>(present, static_cast<uint32_t>(room - 1));
    std::memcpy(out, rec + at, copied);
    out[copied] = '\0';
    at += present;
  };
  text(t.name, sizeof t.name);
  text(t.unit, sizeof t.unit);
  return t;
}

bool IsCounterCode(uint8_t kindCode) { return kindCode >= kCodeCounter0 && kindCode <= kCodeCounter2; }

}  // namespace

bool CModelType2::InitInfoDefaults(INFO_REQUEST* r) {
  if (r == nullptr) return false;
  PutField(r->about, &ABOUT_INFO::productType, 2);
  if (GENERAL_INFO* g = r->general) {
    PutField(g, &GENERAL_INFO::productType, 2);
    PutField(g, &GENERAL_INFO::productValue, 0);
    PutField(g, &GENERAL_INFO::memoryCapacity, kReadingBytes);
    const bool full = g->size >= GENERAL_INFO_SIZE;
    // Bits 1, 7, 8 and 9 are cleared in both cases. A record below the full size loses bit 15 as
    // well and has no limit field to set.
    PutField(g, &GENERAL_INFO::flags, g->flags & (full ? 0xFC7D : 0x7C7D));
    if (full) PutField(g, &GENERAL_INFO::limit, 0);
  }
  if (LOGGING_INFO* l = r->logging) {
    PutField(l, &LOGGING_INFO::memoryCapacity, kReadingBytes);
    PutField(l, &LOGGING_INFO::optionsSupported, kLoggingOptionPair | kLoggingOptionNoLimit);
    uint32_t longest = 0;
    uint32_t shortest = 0;
    GetCapability(kCapLongestInterval, &longest);
    GetCapability(kCapShortestInterval, &shortest);
    PutField(l, &LOGGING_INFO::longestInterval, longest);
    PutField(l, &LOGGING_INFO::shortestInterval, shortest);
    if (l->size > LOGGING_INFO_MIN_SIZE) {
      PutField(l, &LOGGING_INFO::productValue1, 0);
      PutField(l, &LOGGING_INFO::productValue2, 0);
      PutField(l, &LOGGING_INFO::flags, l->flags & ~LOGGING_FLAG_START_TIME_GIVEN);
    }
  }
  if (r->extended != nullptr && r->extended->size >= kExtendedSize) r->extended->productType = 2;
  return true;
}

// ---- the read plan ----

bool CModelType2::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* r) {
  if (r == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  // A rebuild mark left by an earlier plan would make the next channel record clear a set that
  // this request means to keep. It is set again below only when the channel records themselves are
  // asked for.
  stateFlags_ &= static_cast<uint16_t>(~kStateRebuild);
  auto* set = dynamic_cast<CChannelSetType2*>(r->channelSet);
  const bool records = r->general != nullptr || r->logging != nullptr ||
                       r->readingsInfo != nullptr || r->channels != nullptr ||
                       r->readings != nullptr;
  // Before a programming, the blocks it neither compares with nor writes are the logger's
  // own: the images serve them where they hold them.
  const uint32_t programmed = programmingRead_ ? ProgrammedPages(*r) : ~0u;
  // Marks the requests added from index from on. A caller takes from with planned() before it adds
  // requests and calls this directly after, or the mark would fall on requests of another part.
  // Outside a programming read it does nothing.
  auto own = [&](uint32_t from, bool mine) {
    if (!programmingRead_ || !mine) return;
    CMemBlockList* requests = transfer.Requests();
    for (uint32_t i = from; requests != nullptr && i < requests->GetCount(); ++i) {
      CMemBlock* request = requests->ElementAt(i);
      if (request != nullptr) request->SetFlags(static_cast<uint16_t>(request->Flags() | kBlockLoggersOwn));
    }
  };
  auto planned = [&] { return transfer.Requests() != nullptr ? transfer.Requests()->GetCount() : 0u; };
  if (records) {
    // The order of the plan matters to the decode, which walks the blocks in list order. The
    // resolution stands before the supply, whose scaling needs it; the interval and resolution
    // come before the channel records, which are built with them; and the battery counter and
    // supply come before the initialisation page, where DecodePage works out the battery
    // percentage from them.
    static constexpr uint8_t kFirst[] = {kRecClockYear,  kRecLoggingState, kRecStartState,
                                         kRecResolution, kRecSupply,       kRecEnableMask,
                                         kRecMemoryLimit, kRecListEnd};
    static constexpr uint8_t kSecond[] = {kRecEnableBits, kRecOptionPair,    kRecStartTime,
                                          kRecMemoryPosition, kRecFirstReading, kRecInterval,
                                          kRecLastReading, kRecClock,          kRecSelfTest,
                                          kRecListEnd};
    uint32_t from = planned();
    if (!BuildReadRequestList(transfer, kParamBatteryCounter, 0, false, false)) return false;
    own(from, true);
    if (!AddQuery(transfer, kFirst, false, false) || !AddQuery(transfer, kSecond, false, false)) {
      return false;
    }
    if (!OldChannelLayout()) {
      uint16_t slots = 0;
      if (!GetCapability(kCapChannelCount, &slots)) return false;
      const uint32_t given = r->channels != nullptr ? r->channelCount : 0;
      for (uint16_t k = 0; k < slots; ++k) {
        const uint8_t codes[] = {static_cast<uint8_t>(kRecChannel0 + k), kRecListEnd};
        from = planned();
        if (!AddQuery(transfer, codes, false, false)) return false;
        // With 2 channel records given and 4 slots, the requests for slots 2 and 3 are marked.
        own(from, k >= given);
      }
      // The first channel record decoded takes this mark away and clears the set. The old channel
      // layout does not set it, because there DecodePage clears the set itself.
      stateFlags_ |= kStateRebuild;
    }
    seriesA_ = 0;
    seriesB_ = 0;
    from = planned();
    if (!BuildReadRequestList(transfer, kParamReadingsMode, 0, false, false)) return false;
    own(from, true);
    uint16_t pages = 0;
    GetCapability(kCapPageCount, &pages);
    for (uint16_t n = 0; n < pages; ++n) {
      from = planned();
      if (!BuildReadRequestList(transfer, kParamPage, n, false, false)) return false;
      // Bit n of programmed stands for page n, and the pages whose bit is clear are marked.
      own(from, (programmed & 1u << n) == 0);
    }
  }
  const uint32_t serialFrom = planned();
  if (r->about != nullptr && !BuildReadRequestList(transfer, kParamSerial, 0, false, false)) {
    return false;
  }
  own(serialFrom, true);
  if (!records) {
    // The records asked without the configuration read what fills them, each page once:
    // a page read twice would count its labels twice.
    uint32_t pages = 0;  // bit n: page n
    // Turns a parameter into the bit of its page. The initialisation page is 0 and the
    // configuration pages count from 1 by address: a parameter one page length past
    // kConfigPagesAddress lies on page 2. Two parameters on one page set the same bit, so the page
    // is asked for once. A parameter without a location adds nothing.
    auto pageOf = [&](uint32_t id, uint32_t index) {
      CParamLocation at;
      if (!GetParameterLocation(at, id, index)) return;
      pages |= 1u << (at.key == kKeyInitPage ? 0 : (at.address - kConfigPagesAddress) / kPageBytes + 1);
    };
    if (r->about != nullptr) {
      pageOf(kParamDescription, 0);
      if (Secondary().MajorVersion() == 2) pages |= 1u << 2;
    }
    if (r->extended != nullptr) {
      // The supply voltage is scaled by the resolution; the labels lie in the
      // configuration pages.
      static constexpr uint8_t kSupply[] = {kRecResolution, kRecSupply, kRecListEnd};
      if (!AddQuery(transfer, kSupply, false, false)) return false;
      pageOf(kParamLabelA, 0);
      pageOf(kParamLabelB, 0);
    }
    for (uint32_t n = 0; n < kPageCountMost; ++n) {
      if ((pages & 1u << n) != 0 && !BuildReadRequestList(transfer, kParamPage, n, false, false)) {
        return false;
      }
    }
  }
  if (r->readings != nullptr && set != nullptr) {
    const bool bits = BitPositions();
    // The set counts in bits; dividing by u gives the unit the logger is addressed in, bits or
    // bytes.
    const uint32_t u = bits ? 1 : 8;
    const uint32_t size = bits ? kReadingBits : kReadingBytes;
    uint32_t position = set->ReadingAreaStart() / u;
    const uint32_t limit = std::max(set->ReadingAreaBits() / u, position);
    if (size < limit || size < position) {
      // Turns the excess into readings for the error's value: 100 bytes too many at 16 bits a
      // sample are 100 * 8 / 16 = 50. Status word 1 is the sample size that FinishDecode stored,
      // and the floor of 1 keeps the division defined while it is still 0.
      const uint32_t b = std::max<uint32_t>(1, set->StatusWord(1));
      SetError(Owner(), VMAPI_ERR_READINGS_LOST, (std::max(limit, position) - size) * u / b, nullptr);
      position = size;
    }
    const uint32_t chunk = bits ? kReadingChunkBits : kReadingChunkBytes;
    auto run = [&](uint32_t from, uint32_t to, bool roundUp) {
      for (uint32_t a = from; a < to; a += chunk) {
        uint32_t length = std::min(chunk, to - a);
        // The tail of a bit memory that has not wrapped is asked for in whole bytes: 13 bits left
        // over become 16.
        if (roundUp && bits && length % 8 != 0) length += 8 - length % 8;
        if (!AddReadingsRead(transfer, a, length)) return false;
      }
      return true;
    };
    if (Wrapped()) {
      // From the oldest byte the ring still holds to the end, then from the start to the
      // write position.
      const uint32_t ring = set->StatusWord(0);
      // Rounds down to the start of the byte that holds the ring start and then applies the unit:
      // bit 1003 gives bit 1000, or byte 125. The 3 bits in between are what the set's 16-bit
      // status word tells.
      const uint32_t from = ring / 8 * 8 / u;
      if (!run(from, size, false) || !run(0, position, false)) return false;
    } else if (!run(0, position, true)) {
      return false;
    }
  }
  // The codes to ask for come from channels an earlier decode left in the set, so an empty set
  // asks for nothing.
  if (r->currentReadings != nullptr && set != nullptr && set->ChannelCount() != 0) {
    if (SupportsRecord(kRecResolution)) {
      const uint8_t codes[] = {kRecResolution, kRecListEnd};
      if (!AddQuery(transfer, codes, true, true)) return false;
    }
    if (!BuildReadRequestList(transfer, kParamPage, 1, false, false) ||
        !BuildReadRequestList(transfer, kParamPage, 2, false, false)) {
      return false;
    }
    const bool configs = SupportsRecord(kRecChannel0);
    // Room for 16 codes and the end mark. The codes go out in channel order, because
    // StoreCurrentValue converts a humidity code with the raw value of the status record before
    // it, which has to be that of the neighbouring temperature channel.
    uint8_t codes[17];
    size_t n = 0;
    for (uint16_t i = 0; i < 16; ++i) {
      const CSensorChannel* c = set->GetChannel(i);
      if (c == nullptr || c->KindCode() == kCodeNone) continue;
      // The value of a linear channel is taken from its configuration record, asked for below;
      // DecodeChannelRecord hands it to StoreCurrentValue.
      if (configs && c->GetKind() == kChannelLinear) continue;
      codes[n++] = static_cast<uint8_t>(c->KindCode());
    }
    codes[n] = kRecListEnd;
    if (!AddQuery(transfer, codes, true, true)) return false;
    for (uint16_t i = 0; configs && i < 16; ++i) {
      const CSensorChannel* c = set->GetChannel(i);
      if (c == nullptr || c->GetKind() != kChannelLinear) continue;
      const uint8_t one[] = {static_cast<uint8_t>(kRecChannel0 + i), kRecListEnd};
      if (!AddQuery(transfer, one, false, true)) return false;
    }
  }
  return true;
}

// ---- decoding ----

bool CModelType2::DecodeInfo(INFO_REQUEST* r, CMemBlockList& blocks, CDevice& device) {
  if (r == nullptr) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }
  // The work goes in three phases: the caller's records are cleared and given defaults, the blocks
  // are decoded in list order, and FinishDecode settles what depends on the whole set.
  DecodeState state;
  state.set = dynamic_cast<CChannelSetType2*>(r->channelSet);
  if (state.set == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  ClearRecord(r->about);
  ClearRecord(r->general);
  ClearRecord(r->logging);
  ClearRecord(r->display);
  for (uint32_t i = 0; r->currentReadings != nullptr && i < r->channelCount; ++i) {
    if (CURRENT_READING* e = CurrentEntry(r, i)) std::memset(e->unitText, 0, sizeof e->unitText);
  }
  // The defaults follow the clearing, which would wipe them, and precede the blocks, whose values
  // replace them.
  InitInfoDefaults(r);
  if (EXTENDED_INFO* x = r->extended) {
    if (x->size < kExtendedSize) {
      ClearRecord(x);
    } else {
      ClearSizedRecord(x, kExtendedSize);
      x->productType = 2;
    }
  }
  for (uint32_t i = 0; i < r->channelCount; ++i) {
    CHANNEL_RECORD* c = ChannelRecord(r, i);
    if (c == nullptr) continue;
    // The units are the caller's choice and FillChannelRecord reads them later, so they are
    // carried across the clearing. A unit of 0 leaves the choice to the channel.
    uint16_t units[MEASUREMENT_BLOCK_COUNT];
    for (int k = 0; k < MEASUREMENT_BLOCK_COUNT; ++k) units[k] = c->blocks[k].unit;
    ClearSizedRecord(c, c->size);
    for (int k = 0; k < MEASUREMENT_BLOCK_COUNT; ++k) c->blocks[k].unit = units[k];
  }
  // Forgotten here so that the year of an earlier read does not stay in force when no year record
  // arrives.
  clockYear_ = 0;

  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    // Passing over empty blocks is also what lets DecodeRecords take the last byte at the length
    // less one.
    if (block == nullptr || block->DataLength() == 0) continue;
    switch (block->Key()) {
      case kKeyRecords:
        if (block->Data()[0] == kQueryRecords && !DecodeRecords(r, *block, device, state)) {
          return false;
        }
        break;
      case kKeyInitPage:
      case kKeyConfigPages:
        if (!DecodePage(r, *block, state)) return false;
        break;
      case kKeySerial: {
        char serial[16] = {};
        if (GetParameter(serial, *block, kParamSerial, 0)) {
          PutTextField(r->about, &ABOUT_INFO::serial, serial);
          PutTextField(r->general, &GENERAL_INFO::serial, serial);
        }
        break;
      }
      case kKeyControl: {
        uint16_t counter = 0;
        if (GetParameter(&counter, *block, kParamBatteryCounter, 0)) state.set->batteryCounter = counter;
        // The logging flag of older firmware, in each record that shows it.
        uint32_t mode = 0;
        if ((r->general != nullptr || r->logging != nullptr || r->readingsInfo != nullptr) &&
            GetParameter(&mode, *block, kParamReadingsMode, 0)) {
          // Sets or clears one bit in a record's flags and leaves the others as they are. It is
          // generic because the three records are of different types.
          auto bit = [&](auto* record, auto member, uint16_t mask) {
            PutField(record, member, static_cast<uint16_t>(mode != 0 ? GetField(record, member) | mask
                                                                     : GetField(record, member) & ~mask));
          };
          bit(r->general, &GENERAL_INFO::flags, GENERAL_FLAG_LOGGING);
          bit(r->logging, &LOGGING_INFO::flags, LOGGING_FLAG_LOGGING);
          bit(r->readingsInfo, &READINGS_INFO::flags, READINGS_FLAG_LOGGING);
        }
        break;
      }
      default: break;
    }
  }
  // The sample size, the reading count and the pairing need the finished set of channels, so they
  // cannot be settled while blocks are still coming.
  return FinishDecode(r, device, state);
}

// Walks the records of one answer. A record is a code, a word count, the words with their high
// byte first, and an exclusive-or check byte; the answer itself ends in a status byte that must be
// 0. A bad status, a failed check or a clock that does not decode fails the whole decode, while a
// record that would run past the status byte merely ends the walk.
bool CModelType2::DecodeRecords(INFO_REQUEST* r, const CMemBlock& block, CDevice&,
                                DecodeState& state) {
  const uint8_t* data = block.Data();
  const uint32_t end = block.DataLength() - 1;
  if (data[end] != 0) {
    SetError(Owner(), VMAPI_ERR_INVALID_RESPONSE, data[end], nullptr);
    return false;
  }
  CChannelSetType2* set = state.set;
  for (uint32_t pos = kRequestHeader; pos + 1 < end;) {
    const uint8_t* rec = data + pos;
    const uint32_t length = kRecordOverhead + 2u * rec[1];
    if (pos + length > end) break;
    // The check runs from the code to the byte before the check byte, so a damaged word count is
    // caught here as well as damaged data.
    if (CCheckSum::ValueOf(kCheckSumXor8, rec, length - 1) != rec[length - 1]) {
      SetError(Owner(), VMAPI_ERR_INVALID_RESPONSE, rec[0], nullptr);
      return false;
    }
    const uint32_t words = rec[1];
    // A clock takes three words. A shorter record fails the decode, whereas most of the records
    // below are simply passed over when they carry no word.
    auto clock = [&](plat::SYSTEMTIME& out) {
      if (words < 3 || !DecodeClockBytes(rec + 2, out)) {
        SetError(Owner(), VMAPI_ERR_INVALID_RESPONSE, rec[0], nullptr);
        return false;
      }
      return true;
    };
    const uint8_t code = rec[0];
    switch (code) {
      case kRecLoggingState: {
        if (words < 1) break;
        const bool pending = (rec[3] & kStatePending) != 0;
        auto setBit = [](auto* record, auto member, uint16_t mask, bool on) {
          const uint16_t v = GetField(record, member);
          PutField(record, member, static_cast<uint16_t>(on ? v | mask : v & ~mask));
        };
        setBit(r->general, &GENERAL_INFO::flags, GENERAL_FLAG_START_PENDING, pending);
        setBit(r->logging, &LOGGING_INFO::flags, LOGGING_FLAG_START_CONDITION, pending);
        // Older firmware tells its logging state through kParamReadingsMode, which DecodeInfo
        // handles, so the logging flags are left alone here.
        if (MajorVersion() > 2) {
          const bool logging = (rec[2] & kStateLogging) != 0;
          setBit(r->general, &GENERAL_INFO::flags, GENERAL_FLAG_LOGGING, logging);
          setBit(r->logging, &LOGGING_INFO::flags, LOGGING_FLAG_LOGGING, logging);
          setBit(r->readingsInfo, &READINGS_INFO::flags, READINGS_FLAG_LOGGING, logging);
        }
        break;
      }
      case kRecStartState: {
        if (words < 1) break;
        uint16_t modes = 0;
        GetCapability(kCapStartModes, &modes);
        if ((rec[3] & kStatePending) != 0) {
          PutField(r->general, &GENERAL_INFO::flags,
                   GetField(r->general, &GENERAL_INFO::flags) | GENERAL_FLAG_START_PENDING);
          PutField(r->logging, &LOGGING_INFO::startModesSupported, modes);
          // Bit 0 of the supported modes decides which of the two pending modes is reported. A
          // start that is not pending is reported as a start at a given time.
          PutField(r->logging, &LOGGING_INFO::startMode,
                   (modes & 1) != 0 ? kStartModePendingOld : kStartModePending);
          PutField(r->logging, &LOGGING_INFO::flags,
                   GetField(r->logging, &LOGGING_INFO::flags) | LOGGING_FLAG_START_CONDITION);
        } else {
          PutField(r->logging, &LOGGING_INFO::startModesSupported, modes);
          PutField(r->logging, &LOGGING_INFO::startMode, kStartModeAtTime);
        }
        break;
      }
      case kRecClock:
        if (!clock(state.deviceTime)) return false;
        state.haveDeviceTime = true;
        // How far the logger's clock runs from UTC, for the times programming works out
        // while the clock is kept.
        if (clockReference_.wYear != 0) {
          // The offset is positive when the logger's clock runs ahead. Without a reference time
          // the offset known so far stays.
          clockOffset_ = SecondsBetweenSystemTimes(state.deviceTime, clockReference_);
        }
        PutField(r->general, &GENERAL_INFO::clock, state.deviceTime);
        break;
      case kRecInterval:
        if (words < 1) break;
        // Counter channels decoded later take their period from interval_, so it is stored in the
        // model and not just in the caller's records.
        interval_ = static_cast<int32_t>(DecodeInterval(rec[2], rec[3]));
        PutField(r->logging, &LOGGING_INFO::interval, interval_);
        PutField(r->readingsInfo, &READINGS_INFO::interval, interval_);
        break;
      case kRecStartTime: {
        plat::SYSTEMTIME t{};
        if (!clock(t)) return false;
        PutField(r->logging, &LOGGING_INFO::startTime, t);
        break;
      }
      case kRecMemoryLimit: {
        if (words < 1) break;
        // One word holds a 16-bit limit, more words a 32-bit one. Either ends up in bits: a limit
        // of 1000 bytes is kept as 8000.
        uint32_t limit = words == 1 ? GetU16BE(rec + 2) : GetU32BE(rec + 2);
        if (!BitPositions()) limit *= 8;
        state.limitBits = limit;
        state.haveLimit = true;
        // The two halves of the reading area come from different records. Each record writes its
        // own half and passes the other through, so either may come first.
        set->SetReadingArea(set->ReadingAreaStart(), limit);
        if (limit == 0) {
          PutField(r->logging, &LOGGING_INFO::optionsSelected,
                   GetField(r->logging, &LOGGING_INFO::optionsSelected) | kLoggingOptionNoLimit);
        }
        break;
      }
      case kRecMemoryPosition:
        // The position is taken from position_, a negative one counting as 0; the limit is passed
        // through unchanged.
        set->SetReadingArea(position_ < 0 ? 0u : static_cast<uint32_t>(position_),
                            set->ReadingAreaBits());
        break;
      case kRecFirstReading: {
        plat::SYSTEMTIME t{};
        if (!clock(t)) return false;
        state.haveFirstReading = true;
        PutField(r->readingsInfo, &READINGS_INFO::startTime, t);
        break;
      }
      case kRecLastReading:
        // Not written to a caller's record yet: FinishDecode counts back from it to the time of
        // the first reading.
        if (!clock(state.lastReading)) return false;
        state.haveLastReading = true;
        break;
      case kRecSupply: {
        if (words < 1) break;
        double v = 0.0;
        if (!FAtLeast(2, 6)) {
          // Below 2.6 the byte falls as the voltage rises: 150 gives 637.5 / 150 = 4.25 volts. A
          // byte of 0 would divide by zero and is taken as 0 volts.
          v = rec[3] == 0 ? 0.0 : 637.5 / rec[3];
        } else {
          const uint32_t raw = GetU16BE(rec + 2);
          // The code is a share of a full scale of 4 volts. While the resolution is unknown, the
          // size of the code picks the scale: 200 counts as 8 bits, 200 * 4 / 255 = 3.14, and 2048
          // as 12 bits, 2048 * 4 / 4095 = 2.0. A larger code than 4095 then leaves 0 volts.
          if (resolution_ != 0) {
            v = raw / static_cast<double>(::GetMaxRawCode(resolution_, false)) * 4.0;
          } else if (raw < 256) {
            v = raw * 4.0 / 255;
          } else if (raw < 1024) {
            v = raw * 4.0 / 1023;
          } else if (raw < 4096) {
            v = raw * 4.0 / 4095;
          }
        }
        voltage_ = RoundToStep(v, 2);
        break;
      }
      case kRecOptionPair:
        if (words < 1) break;
        set->optionFirst = rec[2];
        set->optionSecond = rec[3];
        break;
      case kRecClockYear:
        if (words < 1) break;
        clockYear_ = static_cast<uint16_t>(std::max<uint32_t>(GetU16BE(rec + 2), 1970));
        break;
      case kRecSelfTest: {
        // The result byte lies one place further on for firmware above 2. The length test keeps
        // the record's check byte from being taken for a result.
        const uint32_t at = MajorVersion() > 2 ? 4 : 3;
        if (at + 1 < length && rec[at] != 0) {
          SetError(Owner(), VMAPI_ERR_SELF_TEST, rec[at], nullptr);
          return false;
        }
        break;
      }
      case kRecResolution: {
        if (words < 1) break;
        state.haveResolutionRecord = true;
        const uint8_t setting = rec[2];
        if (MajorVersion() < 3) {
          if (setting > 3) {
            SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, setting, nullptr);
            return false;
          }
          // Setting 0 gives 8 bits, 2 gives 10, and both 1 and 3 give 12.
          resolution_ = setting == 0 ? 8 : setting == 2 ? 10 : 12;
          break;
        }
        const uint8_t bits = rec[3];
        // A bits byte of 0 stands for 8 bits and agrees with setting 0 alone; with another setting
        // the decode fails.
        if (bits == 0) {
          resolution_ = 8;
          if (setting != 0) {
            SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, setting, nullptr);
            return false;
          }
          break;
        }
        if (setting > 3) {
          SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, setting, nullptr);
          resolution_ = 10;
          return false;
        }
        // Setting 2 with a bits byte of 12 ends at 10 bits. The error is noted, but unlike the
        // cases above the decode goes on.
        const uint16_t agreeing = setting == 0 ? 8 : setting == 2 ? 10 : 12;
        resolution_ = bits;
        if (bits != agreeing) {
          // The claim contradicts the setting: the setting wins, and the caller learns of it.
          SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, bits, nullptr);
          resolution_ = agreeing;
        }
        break;
      }
      default:
        if (code >= kRecChannel0 && code <= kRecChannelLast) {
          if (!DecodeChannelRecord(r, rec, length, state)) return false;
        } else if ((code >= kCode16 && code <= kCode19) || code == kCodeSeriesA ||
                   code == kCodeSeriesB || (code >= kCodeCounter0 && code <= kCodeCounter2) ||
                   (code >= kCodeAnalog4 && code <= kCodeAnalog7)) {
          if (words >= 1) {
            const uint32_t raw = GetU16BE(rec + 2);
            if (r->currentReadings != nullptr) {
              for (uint16_t i = 0; i < 16; ++i) {
                CSensorChannel* c = set->GetChannel(i);
                // The search stops at the first channel with the code, so a second channel of the
                // same code gets no value from this record.
                if (c == nullptr || c->KindCode() != code) continue;
                StoreCurrentValue(r, i, raw, state);
                break;
              }
            }
            // Stored after the value is converted, so that a humidity record finds the code of the
            // record before it and not its own.
            state.previousRaw = raw;
          }
        }
        break;
    }
    pos += length;
  }
  return true;
}

// Converts one raw code into the caller's entry for channel i. The channel is set to the model's
// resolution for the conversion and gets its own settings back on return. Where an input is
// missing, such as the temperature for a humidity or the two times of a counter, the value stays
// 0.
void CModelType2::StoreCurrentValue(INFO_REQUEST* r, uint16_t i, uint32_t raw, DecodeState& state) {
  CURRENT_READING* e = CurrentEntry(r, i);
  CSensorChannel* c = state.set->GetChannel(i);
  if (e == nullptr || c == nullptr) return;
  ChannelSettings settings(c, resolution_ != 0 ? resolution_ : 8);
  // The entry's unit is first the caller's wish and then the answer, so it is copied before the
  // cases below overwrite it.
  const uint16_t wanted = e->unit;
  e->kind = c->GetKind();
  double value = 0.0;
  uint16_t status = 0;
  switch (c->GetKind()) {
    case kChannelLinear:
      c->RawToValue(&status, value, raw);
      e->unit = kUnitNative;
      break;
    case kChannelHumidity: {
      e->unit = kUnitPercentRh;
      // The humidity conversion takes a temperature, which is worked out here from the channel
      // before and previousRaw. This holds only while the status record of that channel comes
      // directly before this one.
      CSensorChannel* before = i > 0 ? state.set->GetChannel(static_cast<uint16_t>(i - 1)) : nullptr;
      if (before != nullptr &&
          (before->GetKind() == kChannelTemperature || before->GetKind() == kChannelThermocouple)) {
        ChannelSettings beforeSettings(before, resolution_ != 0 ? resolution_ : 8);
        double temperature = 0.0;
        uint16_t ignored = 0;
        before->RawToValue(&ignored, temperature, state.previousRaw);
        ChannelArgs args;
        args.temperature = &temperature;
        args.temperatureUnit = before->GetDisplayUnit();
        c->RawToValue(&status, value, raw, args);
      }
      break;
    }
    case kChannelCounter: {
      e->unit = kUnitNative;
      const int k = c->KindCode() - kCodeCounter0;
      if (k >= 0 && k < 3 && counterLatest_[k].wYear != 0 && counterPrevious_[k].wYear != 0) {
        const int32_t seconds = SecondsBetweenSystemTimes(counterLatest_[k], counterPrevious_[k]);
        // The count is converted over the time between the two stored counter times. If the later
        // one is not really later there is no period to use, and the value stays 0.
        if (seconds > 0) {
          uint16_t shift = 0;
          c->GetProperty(kPropCountShift, &shift);
          uint32_t count = raw;
          // Only at 3.02 is the count shifted here: with a shift of 2, a raw 400 becomes 100. The
          // cap of 15 leaves the top bit of a 16-bit count in reach.
          if (F() == 0x0302) count >>= std::min<uint16_t>(shift, 15);
          ChannelArgs args;
          args.bits = 16;
          args.period = static_cast<uint32_t>(seconds);
          c->RawToValue(&status, value, count, args);
        }
      }
      break;
    }
    case kChannelTemperature:
    case kChannelThermocouple:
      c->RawToValue(&status, value, raw);
      // A wish that is no temperature unit, 0 included, is answered in the channel's own display
      // unit.
      if (wanted == kUnitCelsius || wanted == kUnitFahrenheit || wanted == kUnitKelvin) {
        ConvertTemperature(value, wanted, c->GetDisplayUnit());
        e->unit = wanted;
      } else {
        e->unit = c->GetDisplayUnit();
      }
      break;
    default: break;
  }
  e->value = value;
  const uint16_t unit = e->unit;
  const uint16_t shown = c->GetDisplayUnit();
  if (c->GetKind() == kChannelTemperature || c->GetKind() == kChannelThermocouple) {
    // The unit name follows the channel's display unit, so that is switched to the reported unit
    // for the call and put back at once, since ChannelSettings does not restore it.
    c->SetDisplayUnit(unit);
    c->GetUnitName(e->unitText, sizeof e->unitText);
    c->SetDisplayUnit(shown);
  } else {
    c->GetUnitName(e->unitText, sizeof e->unitText);
  }
}

// Builds one channel from its configuration record in steps that depend on each other: create it
// by its kind code, hand it to the set, set decimals, resolution and flags, choose the
// thermocouple kind from the unit text, and then fill the caller's record from the result. Records
// have to arrive in slot order, since the index counts the empty slots before it and a humidity
// channel inherits the flag word of the record before.
bool CModelType2::DecodeChannelRecord(INFO_REQUEST* r, const uint8_t* rec, uint32_t length,
                                      DecodeState& state) {
  CChannelSetType2* set = state.set;
  const uint8_t kindCode = rec[kCfgKind];
  const uint32_t fixed = MajorVersion() < 3 ? kCfgTextsOld : kCfgTextsNew;
  // The channels are built anew from the records: the first record clears the set, also
  // one that holds no channel (a logger whose every record is empty has no channels).
  if ((stateFlags_ & kStateRebuild) != 0) {
    set->ClearChannels();
    stateFlags_ &= static_cast<uint16_t>(~kStateRebuild);
    state.rebuilt = true;
  }
  if (kindCode == kCodeNone) {
    // Empty slots close up: after one empty record, slot 2 becomes channel 2 - 1 = 1.
    ++state.skipped;
    return true;
  }
  // Behind the fixed part there must be room for the two text counts and the check byte.
  if (length < fixed + 3) {
    SetError(Owner(), VMAPI_ERR_INVALID_RESPONSE, rec[0], nullptr);
    return false;
  }
  const uint32_t index = rec[0] - kRecChannel0 - state.skipped;
  // The subtraction above is unsigned, so a result below 0 wraps to a large number and is passed
  // over here too.
  if (index >= 16) return true;
  const uint16_t i = static_cast<uint16_t>(index);
  // A signed number from -8 to 7: the low three bits, less 8 when the sign bit is set. Low bits of
  // 2 give m = 0.01, so a stored 1234 means 12.34; low bits of 6 with the sign give -2, so a
  // stored 5 means 500.
  const int dp = (rec[kCfgDecimals] & kCfgNegative) != 0 ? (rec[kCfgDecimals] & 7) - 8
                                                          : rec[kCfgDecimals] & 7;
  const double m = Pow10(-dp);
  // The place is emptied first. A kind without a channel leaves it so, and because it is not
  // counted in skipped, the channels after it keep their numbers.
  set->SetChannel(i, nullptr);
  CSensorChannel* before = i > 0 ? set->GetChannel(static_cast<uint16_t>(i - 1)) : nullptr;

  std::unique_ptr<CSensorChannel> made;
  uint16_t subKind = 0;
  const bool counter = IsCounterCode(kindCode);
  const bool humidity = kindCode == kCodeSeriesA || kindCode == kCodeSeriesB;
  if ((kindCode >= kCode16 && kindCode <= kCode19) ||
      (kindCode >= kCodeAnalog4 && kindCode <= kCodeAnalog7)) {
    // The third and fourth codes have their sub-kinds crossed, as in OldTypeOf, so a sensor gets
    // the same sub-kind from either channel layout. The analog codes continue with 4 to 7.
    static constexpr uint16_t kSub[] = {0, 1, 3, 2};
    subKind = kindCode <= kCode19 ? kSub[kindCode - kCode16] : static_cast<uint16_t>(kindCode - kCodeAnalog4 + 4);
    made = CreateSensorChannel(Owner(), kChannelComposite, 2);
    if (made == nullptr) {
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kChannelComposite, nullptr);
      return false;
    }
    auto* composite = static_cast<CCompositeChannel*>(made.get());
    const double low = static_cast<int16_t>(GetU16BE(rec + kCfgLow)) * m;
    const double high = static_cast<int16_t>(GetU16BE(rec + kCfgHigh)) * m;
    const uint32_t limited = F() == 0x0205 ? 1 : 0;
    // Both inputs get the same ends, because the choice between linear and thermocouple is made
    // later, from the unit text.
    for (CSensorChannel* sub : {composite->Linear(), composite->Thermocouple()}) {
      sub->SetProperty(kPropLowEnd, &low);
      sub->SetProperty(kPropHighEnd, &high);
      if (sub == composite->Linear()) sub->SetProperty(kPropLimitedCodeRange, &limited);
    }
  } else if (humidity) {
    subKind = kindCode == kCodeSeriesA ? 0 : 1;
    made = CreateSensorChannel(Owner(), kChannelHumidity, 2);
    // The humidity channel is converted with the temperature of the channel before it, so a
    // neighbour that could also be linear is held to its temperature input.
    if (before != nullptr && (before->GetKindMask() & kChannelLinear) != 0) {
      KeepTemperatureOnly(before);
    }
  } else if (counter) {
    subKind = static_cast<uint16_t>(kindCode - kCodeCounter0);
    made = CreateSensorChannel(Owner(), kChannelCounter, 2);
    if (made != nullptr) {
      CSensorChannel* c = made.get();
      // One byte packs three settings: bits 0 to 2 the count shift, bits 3 to 5 the period unit,
      // bits 6 and 7 the interval index. 0x4A gives shift 2, unit 1 (60 seconds) and index 1. A
      // record that ends before this byte counts as 0.
      const uint8_t bitsByte = length > kCfgCounterBits + 1 ? rec[kCfgCounterBits] : 0;
      const uint32_t pulses = length > kCfgPulses + 2 ? GetU16BE(rec + kCfgPulses) : 0;
      // A pulse count of 0 is taken as 1, and so is a scale of 0 further down, so neither property
      // is ever set to 0 from the record.
      const uint32_t n = pulses == 0 ? 1 : pulses;
      c->SetProperty(kPropPulses, &n);
      const uint16_t shift = bitsByte & 7;
      c->SetProperty(kPropCountShift, &shift);
      static constexpr uint32_t kPeriods[] = {1, 60, 3600, 86400};
      const uint8_t unit = (bitsByte >> 3) & 7;
      const uint32_t interval = static_cast<uint32_t>(std::max(1, interval_));
      // Units 0 to 3 pick a fixed period; a higher one means the logging interval, which is held
      // to at least 1 second.
      const uint32_t period = unit < 4 ? kPeriods[unit] : interval;
      c->SetProperty(kPropFactor, &interval);
      c->SetProperty(kPropTimeBase, &period);
      const uint16_t index = static_cast<uint16_t>(bitsByte >> 6);
      c->SetProperty(kPropIntervalIndex, &index);
      const uint32_t scaleRaw = GetU16BE(rec + kCfgLow);
      const double scale = (scaleRaw == 0 ? 1 : scaleRaw) * m;
      const double full = GetU16BE(rec + kCfgHigh) * m;
      c->SetProperty(kPropScale, &scale);
      c->SetProperty(kPropFullScale, &full);
      c->SetDisplayUnit(kUnitNative);
    }
    if (before != nullptr && (before->GetKindMask() & kChannelLinear) != 0) KeepTemperatureOnly(before);
  } else {
    // A kind this library has no channel for: the slot stays empty.
    return true;
  }
  if (made == nullptr) {
    SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, kindCode, nullptr);
    return false;
  }
  CSensorChannel* c = made.get();
  // Ownership passes to the set here. From now on c is a plain pointer into it, and a later
  // clearing of the set would end its life.
  set->SetChannel(i, made.release());

  // Value decimals by the kinds the channel can be.
  const uint16_t mask = c->GetKindMask();
  const uint16_t decimals = static_cast<uint16_t>(dp < 0 ? 0 : dp);
  // Decimals go to the kind selected at the time, so a composite channel is switched to each kind
  // before its decimals are set. The linear kind comes last and therefore stays selected for the
  // steps below.
  if ((mask & kChannelTemperature) != 0) {
    c->SelectKind(kChannelTemperature);
    c->SetProperty(kPropValueDecimals, &decimals);
  }
  if ((mask & kChannelHumidity) != 0) {
    if (auto* table = dynamic_cast<CTableChannel*>(c)) table->SetHumidityDecimals(decimals);
    c->SetProperty(kPropValueDecimals, &decimals);
    if (before != nullptr) {
      // The links are offsets to the partner: -1 points from the humidity channel back to its
      // neighbour, 1 from the neighbour forward.
      c->SetLink(-1);
      before->SetLink(1);
    }
  }
  if ((mask & kChannelLinear) == 0 && (mask & kChannelCounter) != 0) {
    double full = 0.0;
    c->GetProperty(kPropFullScale, &full);
    // Multiplying by 10 to the dp undoes the scaling by m and gives back the integer of the
    // record, which is what CounterDecimals measures. The linear ends below are treated the same
    // way.
    const uint16_t d = CounterDecimals(dp, full * Pow10(dp));
    c->SetProperty(kPropValueDecimals, &d);
  }
  if ((mask & kChannelLinear) != 0) {
    c->SelectKind(kChannelLinear);
    double lo = 0.0;
    double hi = 0.0;
    c->GetProperty(kPropLowEnd, &lo);
    c->GetProperty(kPropHighEnd, &hi);
    const uint16_t d = ScaledDecimals(dp, lo * Pow10(dp), hi * Pow10(dp));
    c->SetProperty(kPropValueDecimals, &d);
  }

  c->SetKindCode(kindCode);
  c->SetSensorCode(rec[kCfgSensor]);
  c->SetSubKind(subKind);
  c->SetInputMode(rec[kCfgInputMode]);
  if (BitPositions() && length > kCfgResolution + 1) {
    c->SetResolution(resolution_);
    c->SetShift(0);
    c->SetCodeRange(GetU16BE(rec + kCfgLowerCode), GetU16BE(rec + kCfgUpperCode));
    uint16_t bits = rec[kCfgResolution];
    uint16_t shift = rec[kCfgShift];
    // A width of 0 means the full width: it becomes 0xFFFF and is then cut to resolution_. The
    // shift must stay below the width, so at 12 bits a record with width 10 and shift 12 ends at
    // 10 and 9.
    if (bits == 0) bits = 0xFFFF;
    if (bits > resolution_) bits = resolution_;
    if (shift >= bits) shift = bits == 0 ? 0 : static_cast<uint16_t>(bits - 1);
    c->SetShift(shift);
    c->SetResolution(bits);
  } else {
    c->SetResolution(resolution_ != 0 ? resolution_ : 8);
  }

  // The flag word: counters 2; a humidity channel keeps the word of the record before it;
  // any other channel 1 for sub-kind 0, else 2.
  uint16_t word;
  if ((mask & kChannelCounter) != 0 && (mask & kChannelLinear) == 0) {
    word = 2;
  } else if (humidity && i > 0) {
    word = state.previousFlagWord;
  } else {
    word = subKind == 0 ? 1 : 2;
  }
  SetFlagWord(c, word);
  // Kept for a humidity record that may follow. Empty records return long before this point and so
  // do not disturb it.
  state.previousFlagWord = word;

  // The name and the unit text.
  const ConfigTexts texts = TextsOf(rec, length, fixed);
  const char* unitText = texts.unit;
  c->SetUnitText(unitText);
  if (c->GetKind() == kChannelLinear) {
    double lo = 0.0;
    double hi = 0.0;
    c->GetProperty(kPropLowEnd, &lo);
    c->GetProperty(kPropHighEnd, &hi);
    // This comes before RecordFromConfig, which copies the selected kind into the caller's record.
    if (IsThermocoupleRange(unitText, lo, hi)) c->SelectKind(kChannelThermocouple);
  }

  if (CHANNEL_RECORD* cr = ChannelRecord(r, i)) {
    RecordFromConfig(*cr, rec, length, *c, subKind, word);
    if (humidity && i > 0) {
      if (CHANNEL_RECORD* previous = ChannelRecord(r, i - 1u)) {
        previous->optionsSupported = word;
        previous->optionsSelected = word;
      }
    }
  }
  // The count is raised but never lowered here, so a single record read again for a current value
  // leaves the channels after it counted.
  if (set->ChannelCount() < i + 1u) set->SetChannelCount(static_cast<uint16_t>(i + 1));
  if (r->currentReadings != nullptr) StoreCurrentValue(r, i, GetU16BE(rec + kCfgCurrent), state);
  return true;
}

// Fills the part of a channel record that comes straight from the configuration bytes;
// FillChannelRecord adds units, ranges and thresholds afterwards. It changes neither the channel
// nor the model, so ChannelRecordAsRead can use it on a held record as well.
void CModelType2::RecordFromConfig(CHANNEL_RECORD& cr, const uint8_t* rec, uint32_t length,
                                   const CSensorChannel& c, uint16_t subKind, uint16_t word) const {
  const bool counter = IsCounterCode(rec[kCfgKind]);
  const int dp = (rec[kCfgDecimals] & kCfgNegative) != 0 ? (rec[kCfgDecimals] & 7) - 8
                                                          : rec[kCfgDecimals] & 7;
  const double m = Pow10(-dp);
  cr.kindsSupported = c.GetKindMask();
  cr.kindSelected = c.GetKind();
  // Bits 2 to 9 carry the sub-kind, so sub-kind 3 becomes 0x0C. The mask keeps bit 0 and bits 10
  // to 15.
  cr.flags = static_cast<uint16_t>((cr.flags & 0xFC01) | (subKind & 0xFF) << 2);
  cr.optionsSupported = word;
  cr.optionsSelected = word;
  uint16_t valueDecimals = 0;
  c.GetProperty(kPropValueDecimals, &valueDecimals);
  cr.decimals = valueDecimals;
  // The interval cut: a counter that counts over the logging interval, or (firmware 3) an
  // analog input whose record says so.
  if (counter) {
    const uint8_t bitsByte = length > kCfgCounterBits + 1 ? rec[kCfgCounterBits] : 0;
    cr.flags = static_cast<uint16_t>(((bitsByte >> 3) & 7) == kPeriodLogging ? cr.flags | kChannelFlagLinearCut
                                                                             : cr.flags & ~kChannelFlagLinearCut);
  }
  if (BitPositions() && length > kCfgFlags + 1 && (rec[kCfgFlags] & kCfgLinearFlag) != 0) {
    cr.flags |= kChannelFlagLinearCut;
  }
  // Limits are unsigned for a counter and signed otherwise: 0xFF9C is 65436 for a counter but -100
  // for an analog input, which at dp 1 means -10.0.
  const double a = (counter ? GetU16BE(rec + kCfgLimitA) : static_cast<int16_t>(GetU16BE(rec + kCfgLimitA))) * m;
  const double b = (counter ? GetU16BE(rec + kCfgLimitB) : static_cast<int16_t>(GetU16BE(rec + kCfgLimitB))) * m;
  const double v = GetU16BE(rec + kCfgValueC) * m;
  // The configuration record holds one set of limits, and the blocks all start with it.
  // FillChannelRecord later zeroes the blocks of kinds the channel cannot be.
  for (MEASUREMENT_BLOCK& block : cr.blocks) {
    block.highLimit = a;
    block.lowLimit = b;
    block.alarmC = v;
  }
  const ConfigTexts texts = TextsOf(rec, length, MajorVersion() < 3 ? kCfgTextsOld : kCfgTextsNew);
  std::memset(cr.textA, 0, sizeof cr.textA);
  std::memcpy(cr.textA, texts.name, std::strlen(texts.name));
  std::memset(cr.textC, 0, sizeof cr.textC);
  // The text is clipped one byte short of the field, so the zero written above remains as its end.
  std::memcpy(cr.textC, texts.unit, std::min(std::strlen(texts.unit), sizeof cr.textC - 1));
}

namespace {

// A humidity calibration page into the channel: its time and series. The page's own check
// byte, series count, point counts and length are verified first.
bool ReadCalibrationPage(const uint8_t* page, CTableChannel& channel, CConnection* owner) {
  // The check covers byte 4 up to the byte before the last; the time in the first four bytes lies
  // outside it.
  if (CCheckSum::ValueOf(kCheckSumXor8, page + 4, kPageBytes - 5) != page[kPageBytes - 1]) {
    SetError(owner, VMAPI_ERR_HUMIDITY_UNCALIBRATED, 0, nullptr);
    return false;
  }
  const uint32_t series = page[4];
  if (series == 0 || series > 15) {
    SetError(owner, VMAPI_ERR_HUMIDITY_SERIES, series, nullptr);
    return false;
  }
  // The series are gathered here and the channel is touched only after the whole page has passed,
  // so a bad page leaves the channel's earlier calibration as it was.
  CalibrationSeries all[15] = {};
  uint32_t at = 5;
  for (uint32_t s = 0; s < series; ++s) {
    // A series is a point count and a temperature, 3 bytes, followed by 3 bytes for each point, so
    // one of 5 points takes 3 + 15 = 18 bytes. Both tests in this loop stop at the page's last
    // byte, which is the check.
    if (at + 3 > kPageBytes - 1) {
      SetError(owner, VMAPI_ERR_HUMIDITY_UNCALIBRATED, at, nullptr);
      return false;
    }
    const uint32_t points = page[at];
    if (points > 15) {
      SetError(owner, VMAPI_ERR_HUMIDITY_POINTS, points, nullptr);
      return false;
    }
    // Temperatures and humidities are signed tenths: 235 means 23.5. The page is read with GetU16,
    // not with the GetU16BE of the logger's records.
    all[s].temperature = static_cast<int16_t>(GetU16(page + at + 1)) / 10.0;
    all[s].pointCount = static_cast<uint16_t>(points);
    at += 3;
    if (at + 3 * points > kPageBytes - 1) {
      SetError(owner, VMAPI_ERR_HUMIDITY_UNCALIBRATED, at, nullptr);
      return false;
    }
    for (uint32_t p = 0; p < points; ++p) {
      all[s].points[p].humidity = static_cast<int16_t>(GetU16(page + at)) / 10.0;
      all[s].points[p].code = page[at + 2];
      at += 3;
    }
  }
  plat::SYSTEMTIME time{};
  SetSystemTimeFromSeconds(time, GetU32(page), 1970);
  uint8_t record[kCalibrationRecordSize] = {};
  // The time goes to the front of the calibration record, where FillChannelRecord reads it back to
  // judge its age.
  std::memcpy(record, &time, sizeof time);
  channel.SetCalibrationRecord(record);
  for (uint32_t s = 0; s < series; ++s) channel.PutKeyedRecord(all[s]);
  return true;
}

}  // namespace

// Takes from one page whatever parameters it holds. A parameter that lies elsewhere is simply not
// found, so the same code serves both kinds of page. With the newer channel layout the channels
// have to be in the set already, because a humidity calibration page is attached to the channel
// with its code.
bool CModelType2::DecodePage(INFO_REQUEST* r, const CMemBlock& block, DecodeState& state) {
  CChannelSetType2* set = state.set;
  const bool init = block.Key() == kKeyInitPage;
  // While a password set through the device has not been read back, the page may still hold the
  // one before, so neither the text nor the protection flags are taken from it.
  if ((set->StatusFlags() & kType2PasswordPending) == 0) {
    char password[kTextOutMost + 1] = {};
    if (GetParameter(password, block, kParamPassword, 0)) set->Password().Set(password, sizeof password);
    // The copy on the stack is overwritten once the set has taken the text.
    std::memset(password, 0, sizeof password);
    // One bit protects the settings and the readings alike: a logger without protection
    // asks no password of anyone.
    uint32_t protection = 0;
    if (GetParameter(&protection, block, kParamProtection, 0)) {
      set->SetStatusFlag(kType2Protection, protection != 0);
      set->SetStatusFlag(kType2SettingsProtection, protection != 0);
    }
  }
  if (init) {
    GetParameter(&set->elapsedDays, block, kParamElapsedDays, 0);
    GetParameter(&set->elapsedSeconds, block, kParamElapsedSeconds, 0);
    GetParameter(&set->batteryCapacity, block, kParamBatteryCapacity, 0);
    GetParameter(&set->batteryLife, block, kParamBatteryLife, 0);
    GetParameter(&set->batteryFitted, block, kParamBatteryFitted, 0);
  }
  char description[kTextOutMost + 1] = {};
  if (GetParameter(description, block, kParamDescription, 0)) {
    PutDescription(r, description);
  }
  if (init && r->general != nullptr && BlockHoldsParameter(block, kParamVersionText, 0)) {
    // The battery left, in percent (0 to 100): by the battery's age and use where the
    // logger keeps its capacity and life, else by its use count, else by its voltage.
    double p;
    const double counter = set->batteryCounter;
    const bool known = BlockHoldsParameter(block, kParamBatteryCapacity, 0);
    if (known && set->batteryCapacity != 0 && set->batteryLife != 0) {
      plat::SYSTEMTIME base{};
      base.wYear = 1990;
      base.wMonth = 1;
      base.wDay = 1;
      plat::SYSTEMTIME reference = clockReference_.wYear != 0 ? clockReference_ : plat::GetClock().UtcNow();
      const double age = DaysBetweenSystemTimes(reference, base) - static_cast<double>(set->batteryFitted);
      // The fitting date is kept as days from the start of 1990. With 365 days of a 3650-day life
      // gone and a tenth of the capacity used, (1 - 0.1 - 0.1) * 100 leaves 80 percent.
      p = (1.0 - age / set->batteryLife - counter / set->batteryCapacity) * 100.0;
    } else if (counter > 0 && counter < kBatteryCounterFull) {
      // Each count left is worth 0.005 percent, so 5000 left give 25. A counter of 0 or at its
      // full value says nothing and falls through to the voltage.
      p = (kBatteryCounterFull - counter) * 0.00005 * 100.0;
    } else {
      // A supply of 2.5 volts gives 73.5, cut to 73 below.
      p = voltage_ * 29.411763880904594;
    }
    // A battery older than its life gives a negative figure, and one fitted after the reference
    // date can give more than 100, so the value is clamped before it becomes an unsigned whole
    // number.
    p = std::trunc(std::clamp(p, 0.0, 100.0));
    PutField(r->general, &GENERAL_INFO::readyPercent, static_cast<uint16_t>(p));
  }
  if (!init && r->extended != nullptr && r->extended->size >= kExtendedSize) {
    auto* x = reinterpret_cast<uint8_t*>(r->extended);
    const uint16_t usable = Secondary().MajorVersion() == 2 ? kLabelUsableOld : kLabelUsableNew;
    auto labels = [&](uint32_t id, uint32_t first) {
      if (!BlockHoldsParameter(block, id, 0)) return;
      PutU16(x + kExtendedLabelCount, static_cast<uint16_t>(GetU16(x + kExtendedLabelCount) + kLabelCount));
      for (uint32_t j = 0; j < kLabelCount; ++j) {
        // The A labels take the first kLabelCount entries and the B labels those after them.
        uint8_t* entry = x + kExtendedLabels + kExtendedLabelEntry * (first + j);
        char text[kTextOutMost + 1] = {};
        if (GetParameter(text, block, id, j)) {
          StoreNative<uint16_t>(entry, usable);
          std::memset(entry + kExtendedLabelText, 0, kExtendedLabelTextBytes);
          std::memcpy(entry + kExtendedLabelText, text, std::strlen(text));
        }
      }
      // The widths of both halves are written whichever label group arrives, so they are complete
      // even if only one of the groups is read.
      for (uint32_t j = 0; j < 2 * kLabelCount; ++j) {
        StoreNative<uint16_t>(x + kExtendedLabels + kExtendedLabelEntry * j + 2, kLabelWidth);
      }
    };
    labels(kParamLabelA, 0);
    labels(kParamLabelB, kLabelCount);
  }
  uint32_t bit = 0;
  if (GetParameter(&bit, block, kParamFahrenheit, 0)) state.fahrenheit = bit != 0;
  GetParameter(&state.unpaired, block, kParamUnpaired, 0);
  GetParameter(&state.paired, block, kParamPaired, 0);

  if (init && BlockHoldsParameter(block, kParamTypeCode, 0)) {
    // The old channel layout: up to four channels described in the initialisation page.
    set->ClearChannels();
    const bool oldInit = Secondary().MajorVersion() < 3;
    // x counts the slots of the page and next the channels made, so unused slots close up. If slot
    // 0 is empty, slot 1 becomes channel 0, while its limits are still read by the slot number.
    uint16_t next = 0;
    for (uint32_t x = 0; x < kOldChannelSlots; ++x) {
      uint16_t t = 0;
      if (!GetParameter(&t, block, kParamTypeCode, x)) break;
      const OldType type = OldTypeOf(t, oldInit);
      if (type.kind == 0) continue;
      std::unique_ptr<CSensorChannel> made = CreateSensorChannel(Owner(), type.kind, 2);
      if (made == nullptr) continue;
      uint16_t display = 0;
      GetParameter(&display, block, kParamDisplayCode, x);
      // A channel that does not accept the display code is dropped before it takes a number, and
      // the unique_ptr frees it.
      if (!made->SetSensorCode(display)) continue;
      const uint16_t i = next++;
      CSensorChannel* c = made.get();
      set->SetChannel(i, made.release());
      c->SetKindCode(type.code);
      c->SetSubKind(type.subKind);
      c->SetResolution(resolution_ != 0 ? resolution_ : 8);
      uint16_t word = type.subKind == 0 ? 1 : 2;
      CSensorChannel* before = i > 0 ? set->GetChannel(static_cast<uint16_t>(i - 1)) : nullptr;
      CHANNEL_RECORD* cr = ChannelRecord(r, i);
      // A humidity channel directly after a code 18 channel forms a pair with it. Both get the
      // word 1, which replaces the 2 that the neighbour received for its sub-kind 3.
      if (type.kind == kChannelHumidity && before != nullptr && before->KindCode() == kCode18) {
        before->SetFlags(kChannelFlag1, true);
        before->SetFlags(kChannelFlag2, false);
        before->SetLink(1);
        c->SetLink(-1);
        word = 1;
        if (CHANNEL_RECORD* previous = ChannelRecord(r, i - 1u)) {
          previous->optionsSupported = 1;
          previous->optionsSelected = 1;
        }
      }
      SetFlagWord(c, word);
      if (cr != nullptr) {
        cr->flags = static_cast<uint16_t>((cr->flags & 0xFC01) | (type.subKind & 0xFF) << 2);
        cr->optionsSupported = word;
        cr->optionsSelected = word;
        // Kinds are single bits and the blocks are ordered by bit number, so a kind with the value
        // 4 uses block 2.
        MEASUREMENT_BLOCK& mb = cr->blocks[LowestBitIndex(type.kind)];
        double v = 0.0;
        if (GetParameter(&v, block, kParamUpperLimit, x)) mb.highLimit = v;
        if (GetParameter(&v, block, kParamLowerLimit, x)) mb.lowLimit = v;
        if (GetParameter(&v, block, kParamThirdValue, x)) mb.alarmC = v;
      }
      set->SetChannelCount(next);
    }
  }
  if (!init) {
    for (uint32_t x = 0; x < kOldChannelSlots; ++x) {
      char name[kTextOutMost + 1] = {};
      if (!GetParameter(name, block, kParamChannelName, x)) break;
      state.oldNames = true;
      if (CHANNEL_RECORD* cr = ChannelRecord(r, x)) {
        std::memset(cr->textA, 0, sizeof cr->textA);
        std::memcpy(cr->textA, name, std::min(std::strlen(name), sizeof cr->textA - 1));
      }
    }
    const uint32_t series = BlockHoldsParameter(block, kParamHumidityPage, 0) ? 0
                            : BlockHoldsParameter(block, kParamHumidityPage, 1) ? 1
                                                                                 : 2;
    // A series of 2 means that the page holds no humidity calibration. The size tests demand a
    // whole page, because the check and the series are read from a full copy of it.
    if (series < 2 && block.PayloadLength() >= kPageBytes && block.Length() >= static_cast<int32_t>(kPageBytes)) {
      const uint8_t code = series == 0 ? kCodeSeriesA : kCodeSeriesB;
      for (uint16_t i = 0; i < 16; ++i) {
        auto* table = dynamic_cast<CTableChannel*>(set->GetChannel(i));
        if (table == nullptr || table->KindCode() != code) continue;
        uint8_t page[kPageBytes];
        GetParameter(page, block, kParamHumidityPage, series);
        // A page that fails its tests fails the whole decode. The first table channel with the
        // code takes the page, and if there is none the page is ignored.
        if (!ReadCalibrationPage(page, *table, Owner())) return false;
        break;
      }
    }
  }
  return true;
}

// Completes a channel record from its channel: units, ranges and thresholds for each kind the
// channel can be. The limits must already stand in the blocks, because they are converted in
// place. The channel is switched from kind to kind on the way and gets its first kind back at the
// end, but a display unit taken from the record stays with it.
void CModelType2::FillChannelRecord(CHANNEL_RECORD& cr, CSensorChannel* c, bool enabled,
                                    uint16_t displayScale, uint32_t i) {
  const bool configs = SupportsRecord(kRecChannel0);
  const double referenceTemperature = ChannelReferenceTemperature();
  const uint16_t modelBits = resolution_ != 0 ? resolution_ : 8;
  cr.flags &= 0xF7FD;
  // Without a channel the record shows no kinds, units or limits; its size and its texts are left
  // alone.
  if (c == nullptr) {
    cr.flags &= static_cast<uint16_t>(~CHANNEL_FLAG_ENABLED);
    cr.productValue10 = 0;
    cr.kindsSupported = 0;
    cr.kindSelected = 0;
    for (MEASUREMENT_BLOCK& b : cr.blocks) {
      b.flags = 0;
      b.unit = 0;
      b.lowLimit = b.highLimit = b.alarmC = 0.0;
    }
    return;
  }
  if (enabled) cr.flags |= CHANNEL_FLAG_ENABLED;
  const uint16_t mask = c->GetKindMask();
  const uint16_t kind = c->GetKind();
  cr.kindsSupported = mask;
  cr.kindSelected = kind;
  // Noted before ChannelSettings sets the channel to the model's bits. The counter ranges below
  // need the channel's own width from here.
  cr.resolution = c->Resolution();
  cr.productValue10 = c->GetDisplayUnit();
  cr.firstValidReading = 0;
  cr.channelOptions = 0;
  cr.alarmOptionsSupported = cr.alarmOptionsEnabled = 0;
  cr.alarmDelay1Max = cr.alarmDelay1 = cr.alarmDelay2Max = cr.alarmDelay2 = 0;
  cr.counterTemplateValue = 0;
  if (configs) {
    cr.maxTextALength = kChannelNameMost;
    cr.productValue1800 = kChannelNameMost;
    cr.maxTextCLength = kUnitTextMost;
  } else {
    CParamLocation at;
    // Without configuration records the length follows from the place the page gives the name,
    // less one byte. A model that has no such place reports 0.
    const uint16_t n = GetParameterLocation(at, kParamChannelName, i) ? static_cast<uint16_t>(at.length - 1) : 0;
    cr.maxTextALength = n;
    cr.productValue1800 = n;
    cr.maxTextCLength = 0;
  }
  // Overrides the decimals taken from the configuration record, so these two kinds are shown with
  // one decimal.
  if (kind == kChannelHumidity || kind == kChannelTemperature) cr.decimals = 1;
  std::memset(cr.sensorCode, 0, sizeof cr.sensorCode);
  c->GetUnitName(cr.sensorCode, sizeof cr.sensorCode);
  uint32_t v32 = 0;
  GetCapability(kCapCounterValueMax, &v32);
  cr.counterValueMax = v32;
  v32 = 0;
  GetCapability(kCapCounterValue2Max, &v32);
  cr.counterValue2Max = v32;

  for (uint16_t k = 0; k < MEASUREMENT_BLOCK_COUNT; ++k) {
    MEASUREMENT_BLOCK& b = cr.blocks[k];
    if ((mask & (1u << k)) == 0) {
      b.flags = 0;
      b.unit = 0;
      b.lowLimit = b.highLimit = b.alarmC = 0.0;
      continue;
    }
    const uint16_t blockKind = static_cast<uint16_t>(1u << k);
    c->SelectKind(blockKind);
    b.flags = kBlockWordValid;
    // The caller's unit goes to the channel first and the channel's answer is read back, so the
    // record shows the unit the ranges are worked out in.
    if (b.unit != 0) c->SetDisplayUnit(b.unit);
    b.unit = c->GetDisplayUnit();
    const uint16_t unit = b.unit;
    ChannelArgs args;
    args.unit = unit;
    if (blockKind == kChannelHumidity) {
      // No measured temperature is at hand here, so the range is worked out at the model's
      // reference temperature.
      args.temperature = &referenceTemperature;
      args.temperatureUnit = kCelsius;
      FillChannelRanges(b, *c, args);
      if (auto* table = dynamic_cast<CTableChannel*>(c)) {
        uint8_t record[kCalibrationRecordSize];
        table->GetCalibrationRecord(record);
        plat::SYSTEMTIME when{};
        std::memcpy(&when, record, sizeof when);
        if (cr.size > CHANNEL_RECORD_SIZE - sizeof cr.calibration) {
          cr.flags |= CHANNEL_FLAG_CALIBRATION_RECORD;
          std::memcpy(cr.calibration, record, sizeof cr.calibration);
        }
        // A year of 0 means that no calibration time is stored, and that does not count as an old
        // calibration.
        if (when.wYear != 0 &&
            DaysBetweenSystemTimes(plat::GetClock().UtcNow(), when) > kCalibrationDays) {
          cr.flags |= CHANNEL_FLAG_CALIBRATION_OLD;
        }
      }
    } else {
      if ((mask & (kChannelLinear | kChannelCounter)) != 0) b.flags |= kBlockFlagScaled;
      ChannelSettings settings(c, modelBits);
      if (blockKind == kChannelCounter) {
        args.bits = cr.resolution;
        args.period = static_cast<uint32_t>(std::max(1, interval_));
      }
      FillChannelRanges(b, *c, args);
      if (BitPositions()) {
        b.flags |= kBlockFlagBits;
        if (blockKind == kChannelCounter) {
          cr.firstValidReading = 2;
          cr.productValue50 = 64;
          double scale = 0.0;
          c->GetProperty(kPropScale, &scale);
          cr.counterTemplateValue2 = scale;
          uint32_t pulses = 0;
          c->GetProperty(kPropPulses, &pulses);
          cr.counterValue = pulses;
          uint32_t period = 0;
          // The interval-cut flag, set earlier from the configuration record, decides which period
          // is shown: the logging interval's property or the time base.
          c->GetProperty((cr.flags & kChannelFlagLinearCut) != 0 ? kPropInterval : kPropTimeBase, &period);
          cr.counterValue2 = period;
          b.flags &= static_cast<uint16_t>(~kBlockFlagBits);
        } else {
          double v0 = 0.0;
          double vmax = 0.0;
          // The thresholds are the values of the lowest and the highest raw code. Where the top
          // code is 0xFFFF or does not convert, the upper threshold falls back to the upper end of
          // range F.
          c->RawToValue(nullptr, v0, 0, args);
          b.lowThreshold = v0;
          const uint32_t top = c->GetMaxRawCode(0xFFFF, false);
          if (top != 0xFFFF && c->RawToValue(nullptr, vmax, top, args)) {
            if (blockKind != kChannelLinear) ConvertTemperature(vmax, unit, c->GetDisplayUnit());
            b.highThreshold = vmax;
          } else {
            b.highThreshold = b.rangeFHigh;
          }
          if (blockKind != kChannelLinear) {
            double low = b.lowThreshold;  // the record is packed: convert a copy
            ConvertTemperature(low, unit, c->GetDisplayUnit());
            b.lowThreshold = low;
          }
        }
      }
      if (blockKind == kChannelTemperature || blockKind == kChannelThermocouple) {
        // The limits are still in the logger's own temperature scale, which is why the scale is
        // passed along with the block's unit.
        ConvertBlockLimits(b, unit, displayScale);
      }
    }
    b.alarmA = b.rangeFLow;
    b.alarmB = b.rangeFHigh;
    NormalizeChannelRanges(&cr, k, c);
  }
  // The loop leaves the last supported kind selected, so the kind noted at the start is put back
  // for later conversions.
  c->SelectKind(kind);
  // Word 10 holds the display unit on this type, so a thermistor's own sensor code, which
  // names the curve its codes follow (vmapi_thermistor_tables.h), goes where no reader of a
  // temperature channel's record looks otherwise: the product value at 50, which only
  // counters fill.
  if (kind == kChannelTemperature) cr.productValue50 = c->GetSensorCode();
  if ((cr.flags & kChannelFlagLinearCut) != 0 && kind == kChannelLinear) {
    MEASUREMENT_BLOCK& b = cr.blocks[0];
    // The low end moves down by a quarter of the span: 0 to 100 becomes -25 to 100. This follows
    // the loop, which would otherwise overwrite it.
    b.rangeDLow = b.rangeDLow - (b.rangeDHigh - b.rangeDLow) * 0.25;
  }
}

// Works out the record that a decode would give for a held configuration record, by the same two
// steps in the same order. The enabled flag and the units are taken from the asked record, since
// the configuration bytes do not carry them.
void CModelType2::ChannelRecordAsRead(CHANNEL_RECORD& out, const CHANNEL_RECORD& asked,
                                      const CMemBlock& held, CSensorChannel& c, bool fahrenheit,
                                      uint32_t i) {
  // Cleared as a decode clears the caller's record, the units it asks for kept.
  std::memset(&out, 0, sizeof out);
  out.size = std::min<uint32_t>(asked.size, sizeof out);
  for (int k = 0; k < MEASUREMENT_BLOCK_COUNT; ++k) out.blocks[k].unit = asked.blocks[k].unit;
  // Puts the word together again from the two flags that SetFlagWord wrote.
  const uint16_t word = static_cast<uint16_t>((c.TestFlags(kChannelFlag1) ? 1 : 0) |
                                              (c.TestFlags(kChannelFlag2) ? 2 : 0));
  RecordFromConfig(out, held.Data(), held.DataLength(), c, c.SubKind(), word);
  FillChannelRecord(out, &c, (asked.flags & CHANNEL_FLAG_ENABLED) != 0,
                    fahrenheit ? kUnitFahrenheit : kUnitCelsius, i);
}

// Settles what needs the complete set, in steps that build on each other: the pairing bits correct
// the flag words, the flag words decide the kinds of the composite channels, the enabled channels
// give the sample size, and the sample size turns memory positions into reading counts. The
// caller's records are filled from the results.
bool CModelType2::FinishDecode(INFO_REQUEST* r, CDevice&, DecodeState& state) {
  CChannelSetType2* set = state.set;
  // A thermistor paired with the humidity channel, from the page's bit.
  if (state.paired != 0) {
    for (uint16_t i = 0; i < 16; ++i) {
      CSensorChannel* c = set->GetChannel(i);
      if (c == nullptr || c->GetKind() != kChannelHumidity) continue;
      // A paired humidity channel needs a temperature channel before it, so at the first place the
      // decode fails.
      if (i == 0) {
        SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, 0, nullptr);
        return false;
      }
      CSensorChannel* before = set->GetChannel(static_cast<uint16_t>(i - 1));
      for (CSensorChannel* p : {before, c}) {
        if (p == nullptr) continue;
        p->SetFlags(kChannelFlag1, true);
        p->SetFlags(kChannelFlag2, false);
      }
      for (uint32_t k : {i - 1u, uint32_t{i}}) {
        if (CHANNEL_RECORD* cr = ChannelRecord(r, k)) {
          cr->optionsSupported = 1;
          cr->optionsSelected = 1;
        }
      }
      // The bit is spent on the first humidity channel. If there is none, it is left for a
      // thermistor in the next loop, except in a set of more than two channels, where it is
      // dropped.
      state.paired = 0;
      break;
    }
    if (state.paired != 0 && set->ChannelCount() > 2) state.paired = 0;
  }
  for (uint16_t i = 0; i < set->ChannelCount(); ++i) {
    CSensorChannel* c = set->GetChannel(i);
    if (c == nullptr) continue;
    CHANNEL_RECORD* cr = ChannelRecord(r, i);
    const uint16_t mask = c->GetKindMask();
    // Reached with the bit still set only when no humidity channel took it. The first temperature
    // channel with a sub-kind other than 0 gets it.
    if (state.paired != 0 && c->SubKind() != 0 && (mask & kChannelTemperature) != 0) {
      SetFlagWord(c, 1);
      if (cr != nullptr) cr->optionsSupported = cr->optionsSelected = 1;
      state.paired = 0;
    }
    // This bit is not cleared after use, so it reaches each temperature channel of sub-kind 0.
    if (state.unpaired != 0 && c->SubKind() == 0 && (mask & kChannelTemperature) != 0) {
      SetFlagWord(c, 2);
      if (cr != nullptr) cr->optionsSupported = cr->optionsSelected = 2;
    }
    if ((mask & kChannelLinear) != 0) {
      if (auto* composite = dynamic_cast<CCompositeChannel*>(c)) {
        const uint16_t kind = c->GetKind();
        // Flag 2 opens the linear and thermocouple inputs beside those the channel has, and
        // without it the channel is confined to temperature. The kind was noted before, because a
        // new mask may change the selection.
        composite->SetKindMask(c->TestFlags(kChannelFlag2)
                                   ? static_cast<uint16_t>(composite->GetKindMask() | kChannelLinear |
                                                           kChannelThermocouple)
                                   : kChannelTemperature);
        composite->SelectKind(kind);
      }
    }
  }

  // Which channels log, and the bits of one sample.
  auto enabled = [&](uint16_t i) {
    const CSensorChannel* c = set->GetChannel(i);
    if (c == nullptr) return false;
    // The mask either has one bit for each channel number or one for each sensor code. In the
    // second form a code that is not listed counts as not logging.
    if (MaskByIndex()) return (enableMask_ >> i & 1) != 0;
    switch (c->KindCode()) {
      case kCode16: return (enableMask_ & (kEnable16 | kEnable16Alt)) != 0;
      case kCode17: return (enableMask_ & kEnable17) != 0;
      case kCode18: return (enableMask_ & kEnable18) != 0;
      case kCode19: return (enableMask_ & kEnable19) != 0;
      case kCodeSeriesA: return (enableMask_ & kEnable24) != 0;
      default: return false;
    }
  };
  uint32_t sampleBits = 0;
  uint32_t enabledMask = 0;
  for (uint16_t i = 0; i < set->ChannelCount(); ++i) {
    if (!enabled(i)) continue;
    enabledMask |= 1u << i;
    uint32_t bits = set->GetChannel(i)->Resolution();
    // Where channels fill whole bytes, 12 bits take 16, so channels of 10 and 12 bits make a
    // sample of 32 bits instead of 22.
    if (WholeByteChannels()) bits = (bits + 7) / 8 * 8;
    sampleBits += bits;
  }
  // With no channel logging there is no sample, and 8 stands in because the size is a divisor
  // below.
  if (sampleBits == 0) sampleBits = 8;
  // BuildInfoRequest uses this word to express lost memory as a number of readings.
  set->SetStatusWord(1, sampleBits);
  uint32_t readings = 0;
  const uint32_t position = set->ReadingAreaStart();
  if (Wrapped()) {
    readings = kReadingBits / sampleBits - 1;
    // The oldest sample the ring still holds whole lies just past the write position and
    // the unused end of the ring; the one the logger overwrites next is not delivered.
    const uint32_t ring = (position % kReadingBits + kReadingBits % sampleBits + sampleBits) % kReadingBits;
    // Take a ring of 100 bits, samples of 24 and the write position at 48: the start is 48 + 4 +
    // 24 = 76. From there 24 bits reach the end and 48 more lie before the position, 3 samples in
    // all, which is 100 / 24 - 1.
    set->SetStatusWord(0, ring);
    // The read plan starts at a whole byte, so the bit within it is kept apart: 4 for a ring start
    // of 76.
    set->SetStatusShort(static_cast<uint16_t>(ring & 7));
  } else {
    readings = position / sampleBits;
    set->SetStatusWord(0, 0);
    set->SetStatusShort(0);
  }

  const bool fullGeneral = r->general != nullptr && r->general->size >= GENERAL_INFO_SIZE;
  if (GENERAL_INFO* g = r->general) {
    PutField(g, &GENERAL_INFO::resolution, resolution_);
    uint32_t every = 0;
    for (uint16_t i = 0; i < set->ChannelCount(); ++i) {
      if (set->GetChannel(i) != nullptr) every |= 1u << i;
    }
    PutField(g, &GENERAL_INFO::channelMask, every);
    PutField(g, &GENERAL_INFO::channelCount, set->ChannelCount());
    const bool oldInit = Secondary().MajorVersion() < 3;
    uint16_t flags = g->flags;
    // The full record clears bits 4 to 9, 12 and 14; the shorter one keeps bits 6 to 9 of these.
    flags = fullGeneral ? static_cast<uint16_t>((flags & 0xAC0F) | GENERAL_FLAG_NO_TIME_ZONE |
                                                (oldInit ? kGeneralFlagOldInit : 0))
                        : static_cast<uint16_t>((flags & 0xAFCF) | GENERAL_FLAG_NO_TIME_ZONE |
                                                (oldInit ? kGeneralFlagOldInit : 0));
    flags = static_cast<uint16_t>(voltage_ >= kProgrammingVoltage ? flags | kGeneralFlagBattery
                                                                  : flags & ~kGeneralFlagBattery);
    PutField(g, &GENERAL_INFO::flags, flags);
    CParamLocation at;
    GetParameterLocation(at, kParamDescription, 0);
    PutField(g, &GENERAL_INFO::maxDescriptionLength, static_cast<uint16_t>(at.length - 1));
    PutField(g, &GENERAL_INFO::maxTextLength2, kLabelWidth);
    char model[64] = {};
    if (set->ChannelCount() != 0 && BuildModelName(model, sizeof model, set)) {
      if (fullGeneral) {
        PutTextField(g, &GENERAL_INFO::modelCode, model);
      } else {
        // The shorter record has the model code at another offset, and its size bounds the text.
        PutTextClipped(g, g->size, GENERAL_INFO_OLD_MODEL_CODE_OFFSET, sizeof g->modelCode, model);
      }
    }
  }
  if (r->extended != nullptr && r->extended->size >= kExtendedSize) {
    StoreNative<double>(reinterpret_cast<uint8_t*>(r->extended) + kExtendedVoltage, voltage_);
  }
  if (LOGGING_INFO* l = r->logging) {
    uint16_t options = GetField(l, &LOGGING_INFO::optionsSelected);
    // A 0 in either value of the pair turns the option on; the starting values 112 and 2 leave it
    // off.
    if (set->optionFirst == 0 || set->optionSecond == 0) options |= kLoggingOptionPair;
    // No limit: the memory runs on over its oldest readings, whether it has wrapped yet or not.
    if (Wrapped() || (state.haveLimit && state.limitBits == 0)) options |= kLoggingOptionNoLimit;
    PutField(l, &LOGGING_INFO::optionsSelected, options);
    if (voltage_ < kProgrammingVoltage) {
      PutField(l, &LOGGING_INFO::flags, GetField(l, &LOGGING_INFO::flags) | kLoggingFlagLowSupply);
    }
    // Bits become whole samples: a limit of 8000 bits at 32 bits a sample is 250 readings.
    PutField(l, &LOGGING_INFO::readingLimit, state.limitBits / sampleBits);
    PutField(l, &LOGGING_INFO::limitCapacity, kReadingBits / sampleBits);
    if (l->size > LOGGING_INFO_MID_SIZE && kReadingBits / sampleBits != 0) {
      // Both counts are whole samples, so 50 of 200 give 25 percent. The test above keeps a sample
      // larger than the memory from causing a division by zero.
      PutField(l, &LOGGING_INFO::limitPercent,
               static_cast<double>(state.limitBits / sampleBits) / (kReadingBits / sampleBits) * 100.0);
    }
  }

  // The channel records.
  const uint16_t displayScale = state.fahrenheit ? kUnitFahrenheit : kUnitCelsius;
  for (uint32_t i = 0; i < r->channelCount; ++i) {
    CHANNEL_RECORD* cr = ChannelRecord(r, i);
    if (cr == nullptr) continue;
    // Records beyond the channels of the set get a null channel, which FillChannelRecord turns
    // into an empty entry.
    CSensorChannel* c = i < set->ChannelCount() ? set->GetChannel(static_cast<uint16_t>(i)) : nullptr;
    FillChannelRecord(*cr, c, enabled(static_cast<uint16_t>(i)), displayScale, i);
  }

  if (READINGS_INFO* info = r->readingsInfo) {
    PutField(info, &READINGS_INFO::flags,
             static_cast<uint16_t>(Wrapped() ? info->flags | READINGS_FLAG_WRAPPED
                                             : info->flags & ~READINGS_FLAG_WRAPPED));
    PutField(info, &READINGS_INFO::enabledChannels, set->ChannelCount());
    PutField(info, &READINGS_INFO::channelMask, enabledMask);
    PutField(info, &READINGS_INFO::readingCount, readings);
    // The first reading held lies (n - 1) intervals before the last one.
    plat::SYSTEMTIME t = state.lastReading;
    // 100 readings at 60 seconds reach 99 * 60 = 5940 seconds back. The product is made in 64 bits
    // so that it cannot overflow, and when it exceeds INT32_MAX the time stays that of the last
    // reading.
    const uint64_t back = uint64_t{readings == 0 ? 0 : readings - 1} * static_cast<uint32_t>(std::max(1, interval_));
    if (back <= INT32_MAX) AddSecondsToSystemTime(t, -static_cast<int32_t>(back));
    plat::SYSTEMTIME started = info->startTime;
    // When the count reaches further back than the recorded start, the start time is moved to it,
    // so it does not lie after the first reading held.
    if (IsSystemTimeBefore(t, started)) PutField(info, &READINGS_INFO::startTime, t);
    PutField(info, &READINGS_INFO::firstReadingTime, t);
  }
  if (GENERAL_INFO* g = r->general) {
    if (state.haveDeviceTime && clockReference_.wYear != 0) {
      plat::SYSTEMTIME clock = state.deviceTime;
      // The clock record belongs to the moment of clockReference_. The time passed since then is
      // applied to it, so the caller gets the logger's clock as it stands now rather than as it
      // was read.
      ShiftSystemTime(clock, plat::GetClock().UtcNow(), clockReference_);
      PutField(g, &GENERAL_INFO::clock, clock);
    }
  }
  return true;
}
