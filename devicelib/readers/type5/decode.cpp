// Reading a reader: the defaults of its records, the decoding of its version and
// configuration into the API records and its extended information, and the
// extended-information list of the temperature sensor types it prints.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/locale/string_pool.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/readers/type5/channel_set.h"
#include "devicelib/readers/type5/model.h"

using namespace type5;

namespace {

// The caller's EXTENDED_INFO as far as its size reaches, worked on in a full copy.
class ExtendedCopy {
 public:
  // Copies in only as many bytes as the caller's size field announces. What lies beyond stays
  // zero, so the code can work on a full ExtendedInfo whichever size the caller has.
  explicit ExtendedCopy(EXTENDED_INFO* record) : record_(record) {
    if (record_ != nullptr) {
      GetBytesClipped(&copy_, record_, record_->size, 0, sizeof copy_);
    }
  }
  // Changes reach the caller only here, at the end of the scope, so a later copy of the same
  // record sees them only once this one is gone. Fields past the caller's size are dropped, and a
  // later copy reads them as zero.
  ~ExtendedCopy() {
    if (record_ != nullptr) {
      // Starts at byte 4 so that the caller's own size field, which bounds the write, is left as
      // it was.
      PutBytesClipped(record_, record_->size, 4, reinterpret_cast<const uint8_t*>(&copy_) + 4,
                      sizeof copy_ - 4);
    }
  }
  // A second copy of the object would write back to the same record in its own destructor, over
  // newer values.
  ExtendedCopy(const ExtendedCopy&) = delete;
  ExtendedCopy& operator=(const ExtendedCopy&) = delete;
  bool Held() const { return record_ != nullptr; }
  ExtendedInfo& operator*() { return copy_; }
  ExtendedInfo* operator->() { return &copy_; }

 private:
  EXTENDED_INFO* record_;
  ExtendedInfo copy_{};
};

// The battery percentage of a voltage against the empty, middle and full thresholds.
uint16_t BatteryPercent(double v, double empty, double middle, double full) {
  // The tests run from the highest threshold down and the first that holds decides. With empty
  // 4.0, middle 5.0 and full 6.0 volts, 100 needs about 5.67 volts; 5.0 volts misses that but
  // passes 4.75 and gives 75, 4.5 volts passes only 4.33 and gives 25, and 4.2 volts gives 0.
  if (v >= middle + (full - middle) * 2.0 / 3.0) return 100;
  if (v >= empty + (middle - empty) * 3.0 / 4.0) return 75;
  if (v >= empty + (middle - empty) * 2.0 / 3.0) return 50;
  if (v >= empty + (middle - empty) * 1.0 / 3.0) return 25;
  return 0;
}

// The version reply's payload, or null for another block.
const uint8_t* VersionPayload(const CMemBlock& block) {
  // The length is tested before the command byte is read, so a short block is turned down without
  // touching its data.
  if (block.Key() != kKeyVersion || block.DataLength() < kVersionReplyBytes ||
      block.Data()[0] != kVersionCommand) {
    return nullptr;
  }
  // Points into the block itself, one past the command byte. The payload offsets count from here,
  // and the pointer is good only while the block lives.
  return block.Data() + 1;
}

}  // namespace

// ---- defaults ----

bool CReaderModel::InitInfoDefaults(INFO_REQUEST* request) {
  // Besides the defaults, this sets what is offered: the masks and bounds that DecodeReader later
  // applies to the decoded values.
  if (request == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // A stored logger's request succeeds with its records untouched, as these defaults describe the
  // reader only.
  if (request->dataGroup != 0) return true;
  const uint32_t type = GetProductType();
  PutField(request->about, &ABOUT_INFO::productType, type);
  PutField(request->display, &DISPLAY_INFO::channelOptionMask, 1);
  if (GENERAL_INFO* g = request->general) {
    PutField(g, &GENERAL_INFO::productType, type);
    // Merged into the flags, so bits already set stay; the other fields here are overwritten.
    PutField(g, &GENERAL_INFO::flags, GetField(g, &GENERAL_INFO::flags) | kGeneralDefaults);
    PutField(g, &GENERAL_INFO::productValue, kGeneralValue);
    PutField(g, &GENERAL_INFO::maxDescriptionLength, kDescriptionLength);
    PutField(g, &GENERAL_INFO::maxTextLength2, kDescriptionLength);
  }
  PutField(request->logging, &LOGGING_INFO::optionsSupported, 1);
  ExtendedCopy x(request->extended);
  if (x.Held()) {
    // This capability decides the print choices and the compression bounds together. Without it
    // all four bounds are 0, and the clamp in DecodeReader then brings every compression value to
    // 0.
    const bool option = GetCapability(kCapOptionFirmware, nullptr);
    x->productType = type;
    x->formats = static_cast<uint16_t>(x->formats | kFormatsOffered);
    x->optionsOffered = kOptionBeeperOn | kOptionCanRearm | kOption33 | kOption38;
    // Added only where the capability exists; otherwise the mask in DecodeReader hides the setting
    // even when the configuration has it on.
    if (GetCapability(kCapMultipleDownloads, nullptr)) x->optionsOffered |= kOptionMultipleDownloads;
    x->printOffered = option ? kPrintOfferedOption : kPrintOfferedPlain;
    x->ratioLeast = option ? kRatioLeast : 0;
    x->ratioMost = option ? kRatioMost : 0;
    x->lengthLeast = option ? kLengthLeast : 0;
    x->lengthMost = option ? kLengthMost : 0;
    x->listOffered = kListSummary;
    if (GetCapability(kCapListOutOfSpec, nullptr)) x->listOffered |= kListOutOfSpec;
    x->minutesOffMost = kMinutesOffMost;
    x->incrementsMost = kIncrementsMost;
    x->rangeModesOffered = kRangeModes;
  }
  return true;
}

// ---- the reader's information ----

bool CReaderModel::DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) {
  // The channel set is required because DecodeReader uses it unchecked for the password and
  // protection state.
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Group 0 is the reader itself; any other group is a stored logger and has its own decoder,
  // which also needs the device.
  if (request->dataGroup != 0) return DecodeStoredLoggerInfo(request, blocks, device);
  return DecodeReader(request, blocks);
}

// Clears the records, sets the defaults, then takes each block by its key: version for the battery
// voltage, configuration for nearly all the fields, extension for the memory option. The model
// code comes last. Records the caller left null are skipped, which DecodeExtendedInfo relies on.
bool CReaderModel::DecodeReader(INFO_REQUEST* request, const CMemBlockList& blocks) {
  // Every record is decoded afresh; of a readings record only its unit survives.
  uint16_t unit = 0;
  if (request->readings != nullptr) {
    unit = ReadingUnitOf(request->readings, request->readingKind);
    ClearReadingsRequest(request->readings, request->readingKind);
    // The unit was saved before the clearing wiped it. One that is not a valid temperature unit
    // goes back as 0.
    ReadingUnitOf(request->readings, request->readingKind) = IsValidTemperatureUnit(unit) ? unit : 0;
  }
  ClearDecodedRecords(request);
  // Has to follow the clearing, which would wipe the defaults, and precede the blocks, whose
  // values are masked and clamped by what it offers.
  InitInfoDefaults(request);

  // Carried from the version block to the configuration block, where the percentage is worked out.
  // The version block must therefore come first in the list; otherwise the percentage is taken
  // from 0 volts.
  double volts = 0.0;
  bool versionFlag = false;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr) continue;
    if (const uint8_t* p = VersionPayload(*block)) {
      volts = p[kVersionBattery] * kBatteryStepVolts;
      versionFlag = (p[kVersionFlags] & 1) != 0;
      ExtendedCopy x(request->extended);
      if (x.Held()) {
        x->batteryVolts = volts;
        // Replaces just this one bit; the formats offered by the defaults stay.
        x->formats = static_cast<uint16_t>((x->formats & ~kFormatVersionFlag) |
                                           (versionFlag ? kFormatVersionFlag : 0));
      }
    } else if (block->Key() == kKeyConfig && GetParameter(nullptr, *block, kParamSerial, 0)) {
      // Reached only when the serial lookup succeeds for this block; a configuration block that
      // fails it adds nothing to the records.
      const CMemBlock& C = *block;
      // The member outlives the call, so it is reset here lest an option from an earlier read
      // remain. An extension block later in the list sets it again; one placed before the
      // configuration would be undone by this line.
      memoryOption_ = 0;
      GetParameter(&usedLength_, C, kParamUsedLength, 0);
      // A failed lookup counts as off, and any value but 0 as on.
      auto bit = [&](uint32_t id) {
        uint32_t v = 0;
        return GetParameter(&v, C, id, 0) && v != 0;
      };
      // The lookup's result is not checked here or in the next helper, so the value starts at 0 to
      // be defined in either case.
      auto u16 = [&](uint32_t id) {
        uint16_t v = 0;
        GetParameter(&v, C, id, 0);
        return v;
      };
      auto real = [&](uint32_t id) {
        double v = 0.0;
        GetParameter(&v, C, id, 0);
        return v;
      };
      CChannelSet* set = request->channelSet;
      // While a new password waits to be programmed, neither the text nor the protection flag is
      // taken from the reader, as the old values would overwrite the caller's pending change.
      if ((set->StatusFlags() & CChannelSetType5::kPasswordChanged) == 0) {
        // The request holds a plain CChannelSet; a set of another class has no password text to
        // fill here and gets only the protection flag.
        if (auto* own = dynamic_cast<CChannelSetType5*>(set)) {
          char password[kPasswordLength + 1] = {};
          GetParameter(password, C, kParamPassword, 0);
          own->Password().Set(password, kPasswordLength);
        }
        set->SetStatusFlag(CChannelSetType5::kProtected, bit(kParamProtected));
      }
      char serial[16] = {};
      GetParameter(serial, C, kParamSerial, 0);
      char description[kDescriptionLength + 1] = {};
      GetParameter(description, C, kParamDescription, 0);
      if (ABOUT_INFO* about = request->about) {
        PutTextField(about, &ABOUT_INFO::serial, serial);
        PutTextField(about, &ABOUT_INFO::description, description);
      }
      if (DISPLAY_INFO* d = request->display) {
        uint16_t flags = GetField(d, &DISPLAY_INFO::flags);
        // Sets or clears the one bit according to the configuration and leaves the other display
        // flags alone.
        flags = static_cast<uint16_t>(bit(kParamOption19) ? (flags | kDisplayOption19)
                                                         : (flags & ~kDisplayOption19));
        PutField(d, &DISPLAY_INFO::flags, flags);
        PutField(d, &DISPLAY_INFO::templateValue, u16(kParamPrintUnit));
      }
      if (GENERAL_INFO* g = request->general) {
        const uint16_t percent = BatteryPercent(volts, real(kParamBatteryEmpty),
                                                real(kParamBatteryMiddle), real(kParamBatteryFull));
        uint16_t flags = GetField(g, &GENERAL_INFO::flags);
        // The flag follows the percentage stored below, so both come from the same voltage and
        // thresholds.
        flags = static_cast<uint16_t>(percent >= kBatteryOkPercent ? (flags | kGeneralBatteryOk)
                                                                   : (flags & ~kGeneralBatteryOk));
        PutField(g, &GENERAL_INFO::flags, flags);
        PutField(g, &GENERAL_INFO::readyPercent, percent);
        PutTextField(g, &GENERAL_INFO::serial, serial);
        uint32_t asset = 0;
        GetParameter(&asset, C, kParamAssetNumber, 0);
        PutGeneralDescription(g, description);
        PutGeneralLimit(g, asset);
      }
      if (LOGGING_INFO* l = request->logging) {
        uint16_t selected = GetField(l, &LOGGING_INFO::optionsSelected);
        // Bit 0 stands for the beeper being off, the opposite sense of kOptionBeeperOn in the
        // extended record, though both come from the same parameter.
        selected = static_cast<uint16_t>(bit(kParamBeeperOff) ? (selected | 1) : (selected & ~1));
        PutField(l, &LOGGING_INFO::optionsSelected, selected);
      }
      // A fresh copy, which picks up the offered masks and bounds that InitInfoDefaults wrote back
      // and the flag from the version block.
      ExtendedCopy x(request->extended);
      if (x.Held()) {
        const uint16_t date = u16(kParamDateFormat);
        // Masked after the shift, so a date code too large for its field cannot spill into the
        // neighbouring bits.
        x->formats = static_cast<uint16_t>((x->formats & ~kFormatDateMask) |
                                           ((date << kFormatDateShift) & kFormatDateMask));
        uint16_t options = 0;
        if (!bit(kParamBeeperOff)) options |= kOptionBeeperOn;
        if (bit(kParamCanRearm)) options |= kOptionCanRearm;
        if (bit(kParamMultipleDownloads)) options |= kOptionMultipleDownloads;
        if (bit(kParamOption33)) options |= kOption33;
        if (bit(kParamOption38)) options |= kOption38;
        // Options that are on in the reader but not offered for this model are not reported.
        x->options = options & x->optionsOffered;
        const uint16_t minutes = u16(kParamMinutesOff);
        // A stored 0 is reported as 1; other values pass unchanged and are not held to
        // minutesOffMost.
        x->minutesOff = minutes == 0 ? 1 : minutes;

        uint16_t print = 0;
        if (bit(kParamGraphZeroLine)) print |= kPrintZeroLine;
        if (bit(kParamYAxisEach)) print |= kPrintYAxisEach;
        uint16_t mode = 0;
        // Exactly one of the two mode bits is set when the parameter is found, and neither when it
        // is not.
        if (GetParameter(&mode, C, kParamCompressionMode, 0)) {
          print |= mode == kCompressionModeLength ? kPrintLengthMode : kPrintRatioMode;
        }
        if (bit(kParamGraphSummary)) print |= kPrintSummary;
        if (bit(kParamLabelsEach)) print |= kPrintLabelsEach;
        if (bit(kParamSpecLines)) print |= kPrintSpecLines;
        if (bit(kParamTextOrientation)) print |= kPrintTextOrientation;
        x->print = print & x->printOffered;

        uint32_t raw = 0;
        GetParameter(&raw, C, kParamCompression, 0);
        // Looks at the masked print flags, not at the stored mode: a length mode that is not
        // offered is treated as a ratio, with the ratio's bounds.
        const bool length = (x->print & kPrintLengthMode) != 0;
        // A length is converted by kLengthFactorOut and rounded; a ratio is taken as stored.
        double value = length ? RoundToStep(raw * kLengthFactorOut, 0) : raw;
        const double least = length ? x->lengthLeast : x->ratioLeast;
        const double most = length ? x->lengthMost : x->ratioMost;
        // std::clamp needs the lower bound not to exceed the upper one, so the pairs in
        // InitInfoDefaults must keep that order. With both at 0, a raw value of 50 becomes 0.
        value = std::clamp(value, least, most);
        x->compression = static_cast<uint32_t>(value);

        uint16_t list = 0;
        if (bit(kParamListSummary)) list |= kListSummary;
        if (bit(kParamListOutOfSpec)) list |= kListOutOfSpec;
        x->list = list & x->listOffered;
        uint32_t range = 0;
        GetParameter(&range, C, kParamRangeMode, 0);
        x->rangeMode = range;
        x->increments = u16(kParamIncrements);
        x->printUnit = u16(kParamPrintUnit);
        x->roundingStep = real(kParamRoundingStep);
        x->text16Longest = kText16Length;
        x->text16Longest2 = kText16Length;
        // Emptied first, so that nothing of an earlier, longer text is left behind a shorter one.
        std::memset(x->text16, 0, sizeof x->text16);
        GetParameter(x->text16, C, kParamText16, 0);
        x->lineCount = kMessageLines;
        // The last argument of the lookup picks the message line, counted from 0.
        for (uint32_t n = 0; n < kMessageLines; ++n) {
          MessageLine& line = x->lines[n];
          line.longest = kMessageLineLength;
          line.longest2 = kMessageLineLength;
          std::memset(line.text, 0, sizeof line.text);
          GetParameter(line.text, C, kParamMessageLine, n);
        }
      }
    } else if (block->Key() == kKeyExtension) {
      // Replaces the 0 set by the configuration block; when the lookup fails, the member keeps
      // what it had.
      uint8_t option = 0;
      if (GetParameter(&option, *block, kParamMemoryOption, 0)) memoryOption_ = option;
    }
  }
  if (GENERAL_INFO* g = request->general) {
    char name[64] = {};
    // Done once after all the blocks. A failure here fails the whole call although the other
    // records are already filled.
    if (!BuildModelName(name, sizeof name, request->channelSet)) return false;
    const uint32_t size = g->size;
    if (size >= GENERAL_INFO_SIZE) {
      PutTextField(g, &GENERAL_INFO::modelCode, name);
    } else {
      // A record smaller than GENERAL_INFO_SIZE keeps its model code at a different offset, so
      // writing through the struct member would miss it. The text is also cut to the size the
      // caller gave.
      PutTextClipped(g, size, GENERAL_INFO_OLD_MODEL_CODE_OFFSET, sizeof g->modelCode, name);
    }
  }
  return true;
}

// ---- the sensor-type list ----

namespace {

// An extended request this model answers: kind 1, item 1, the reader itself.
bool CheckListRequest(CConnection* owner, const EXTENDED_REQUEST* request) {
  // Building and decoding share this test, so both refuse the same requests: a missing part as an
  // incomplete object, another kind, item or data group as unsupported.
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(owner, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (request->kind != kSensorListKind || request->item != kSensorListKind ||
      request->dataGroup != 0) {
    SetError(owner, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  return true;
}

}  // namespace

bool CReaderModel::BuildExtendedInfoRequest(CBlockTransfer& transfer, EXTENDED_REQUEST* request) {
  if (!CheckListRequest(Owner(), request)) return false;
  // Value-initialised, so the data group is 0 and the records are null: the list needs the same
  // blocks as the reader's own information.
  INFO_REQUEST info{};
  info.channelSet = request->channelSet;
  return BuildInfoRequest(transfer, &info);
}

// Serves a two-step call: without a large enough buffer the caller learns sizeNeeded, and a second
// call with that much room gets the entries and their names.
bool CReaderModel::DecodeExtendedInfo(EXTENDED_REQUEST* request, CMemBlockList& blocks, CDevice&) {
  if (!CheckListRequest(Owner(), request)) return false;
  INFO_REQUEST info{};
  info.channelSet = request->channelSet;
  // With no records to fill, this decodes for its effect on the channel set and on the model's own
  // members.
  if (!DecodeReader(&info, blocks)) return false;
  // Holds when no block yields a print unit; otherwise the first block that does decides the unit
  // of all entries.
  uint16_t unit = ChannelDefaultTempScale();
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    uint16_t printUnit = 0;
    if (block != nullptr && GetParameter(&printUnit, *block, kParamPrintUnit, 0)) {
      unit = printUnit;
      break;
    }
  }

  // One channel of the reader's type serves every entry; the names go into a pool that
  // follows the entries in the caller's buffer.
  const uint32_t n = row_.sensorTypes;
  std::unique_ptr<CSensorChannel> made = CreateSensorChannel(Owner(), kChannelTemperature,
                                                             GetProductType());
  auto* channel = dynamic_cast<CTemperatureChannel*>(made.get());
  if (channel == nullptr) {
    if (made == nullptr) SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof(CTemperatureChannel), nullptr);
    return false;
  }
  // The name is kept as its place in the pool, because its final address depends on the caller's
  // buffer; -1 means no name.
  struct Entry {
    double low = 0.0;
    double high = 0.0;
    int32_t text = -1;
  };
  std::vector<Entry> entries(n);
  CStringPool pool(CStringPool::kKeepDuplicates);
  ChannelArgs args;
  args.unit = unit;
  for (uint32_t i = 0; i < n; ++i) {
    // The sub-type is the channel's sensor code; a channel that has no such code takes
    // the table of that number.
    const int32_t subType = MapSensorTypeCode(i);
    // A type without a code keeps its slot, with a range of 0 to 0 and no name, so an entry's
    // position still equals its type number.
    if (subType < 0) continue;
    const auto code = static_cast<uint16_t>(subType);
    if (!channel->SetSensorCode(code) && !channel->SelectTableByIndex(code)) continue;
    // The channel is reused, so range and name must be taken while this entry's code is the one
    // selected.
    channel->GetRange(entries[i].low, entries[i].high, args);
    entries[i].text = pool.Add(channel->GetSensorText().c_str());
  }
  // The names start right after the last entry: 10 entries with 80 bytes of names need ten times
  // the entry size plus 80.
  const size_t recordBytes = sizeof(EXTENDED_READER_ENTRY) * n;
  const size_t needed = recordBytes + pool.Size();
  // Both results are set before the buffer is looked at, so a caller with too little room gets the
  // size and a count of 0.
  request->sizeNeeded = static_cast<uint32_t>(needed);
  request->secondResult = 0;
  // A buffer that cannot hold the entries and their names gets nothing; the call succeeds.
  if (request->buffer == nullptr || request->bufferSize < needed) return true;
  auto* out = static_cast<uint8_t*>(request->buffer);
  char* texts = reinterpret_cast<char*>(out + recordBytes);
  // The test keeps memcpy from being handed an empty pool's data, which need not be a valid
  // pointer.
  if (pool.Size() != 0) std::memcpy(texts, pool.Data(), pool.Size());
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* e = out + sizeof(EXTENDED_READER_ENTRY) * i;
    StoreNative<uint32_t>(e, sizeof(EXTENDED_READER_ENTRY));
    // Merged into the byte, so its other bits stay as the caller's buffer had them.
    e[4] = static_cast<uint8_t>(e[4] | kSensorEntryFlags);
    StoreNative<uint16_t>(e + 6, unit);
    // The range's first value goes behind its second.
    StoreNative<double>(e + 16, entries[i].low);
    StoreNative<double>(e + 8, entries[i].high);
    // The address points into the caller's own buffer, so the names are valid only while that
    // buffer stays where it is; copying it elsewhere does not move them along. An entry without a
    // name gets null.
    const char* text = entries[i].text >= 0 ? texts + entries[i].text : nullptr;
    std::memcpy(e + offsetof(EXTENDED_READER_ENTRY, text), &text, sizeof text);
  }
  // Set only after the entries are written, and counts the empty ones too.
  request->secondResult = n;
  return true;
}
