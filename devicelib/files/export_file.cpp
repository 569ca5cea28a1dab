/*
 * Gathers what an export prints from a device and hands it to the derived formats as ready texts
 * and numbers. SaveDevice drives a save: it copies the device's records, reads the readings or the
 * stored list, calls the format's virtual body writer and flushes the buffered output. The text
 * and value methods read the members filled on the way, so they are meant for use inside the body
 * writer; ReleaseBuffers empties that state before and after. LoadDateTimePatterns must have run
 * before a date or time is formatted.
 */
#include "devicelib/files/export_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_records.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/locale/language_ids.h"
#include "devicelib/context/library_context.h"
#include "devicelib/locale/library_texts.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/files/export_format.h"
#include "devicelib/locale/report_texts.h"
#include "devicelib/product/channel_set.h"
#include "platform/text_codec.h"
#include "vmapi_channel_name.h"

namespace {

// The name of a sensor the logger detects when it starts.
constexpr int kReportTextAutoDetect = 127;

// The library text of a channel's name (vmapi_channel_name.h); 0 for none.
int ReportTextOfName(int name) {
  switch (name) {
    case VMAPI_NAME_INTERNAL: return kChannelNameInternal;
    case VMAPI_NAME_AIR_TEMP: return kChannelNameAirTemperature;
    case VMAPI_NAME_HUMIDITY: return kChannelNameHumidity;
    case VMAPI_NAME_EXTERNAL: return kChannelNameExternal;
    case VMAPI_NAME_EXTERNAL_RIGHT: return kChannelNameSecond;
    case VMAPI_NAME_EXTERNAL_LEFT: return kChannelNameSplit;
    case VMAPI_NAME_HUMIDITY_2: return kChannelNameHumidity2;
    case VMAPI_NAME_INT_RED: return kChannelNameIntRed;
    case VMAPI_NAME_INT_GREEN: return kChannelNameIntGreen;
    case VMAPI_NAME_PULSE_1: return kChannelNameCounter;
    case VMAPI_NAME_AUTO_DETECT: return kReportTextAutoDetect;
    default: break;
  }
  // The run from EXT_RED to EXT_BLACK is mapped by its distance from the first name, so the
  // library texts must keep the same order: the name after EXT_RED takes kChannelNameExtRed + 1.
  if (name >= VMAPI_NAME_EXT_RED && name <= VMAPI_NAME_EXT_BLACK) return kChannelNameExtRed + (name - VMAPI_NAME_EXT_RED);
  return 0;
}

// Report texts.
constexpr int kTextCelsius = 39;
constexpr int kTextFahrenheit = 40;
constexpr int kTextPercentRh = 41;
constexpr int kTextKelvin = 43;
constexpr int kTextInstrument = 72;
constexpr int kTextUnknownZone = 73;
constexpr int kTextElapsed = 77;
constexpr int kTextRangeTo = 81;
constexpr int kTextBatteryOk = 82;
constexpr int kTextBatteryLow = 83;
constexpr int kTextBatteryVoltage = 84;
constexpr int kTextBatteryVolts = 85;
constexpr int kTextBatteryPercent = 86;
constexpr int kTextAverage = 95;
constexpr int kTextHighest = 96;
constexpr int kTextBandLine = 100;
constexpr int kTextOutOfSpecCount = 102;

// Fields of the extended information the exports read (offsets in the record).
constexpr size_t kExtTripNumber = EXTENDED_INFO_TYPE1_TRIP_OFFSET;  // u16, product types 1, 3 and 10
static_assert(EXTENDED_INFO_TYPE3_TRIP_OFFSET == kExtTripNumber && EXTENDED_INFO_TYPE10_TRIP_OFFSET == kExtTripNumber);
constexpr size_t kExtBatteryVoltage = EXTENDED_INFO_TYPE2_BATTERY_OFFSET;     // double, product type 2
constexpr size_t kExtEntryCount = EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET;     // u16, product type 2
constexpr size_t kExtEntries = EXTENDED_INFO_TYPE2_LABELS_OFFSET;
constexpr size_t kExtEntrySize = EXTENDED_INFO_TYPE2_LABEL_SIZE;
constexpr size_t kExtEntryText = EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
constexpr size_t kExtInstrumentCount = EXTENDED_INFO_TYPE4_INSTRUMENT_COUNT_OFFSET;  // u16, types 3 and 4
constexpr size_t kExtInstrumentText = EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET;

// The save record's pattern fields (offsets 16 and 80 of the record).
constexpr size_t kDatePatternField = 16 - 12;
// Both offsets count from exportSettings, 12 bytes into the record. The date field fills bytes 4
// to 67 there and the time field bytes 68 to 131; the first four bytes hold the list kind that
// StoredKindOf reads.
constexpr size_t kTimePatternField = 80 - 12;
constexpr size_t kPatternFieldSize = 64;

// The encoded size at which Emit hands the buffer to the file. It is a threshold and not a limit,
// as one long text can take the buffer past it.
constexpr size_t kOutputChunk = 64 * 1024;

// The product types whose data files export their readings: the loggers.
constexpr uint32_t kTypesWithExport[] = {1, 2, 3, 4, 10, 12, 13, 14};
// The hand-held instrument exports its stored readings instead of a readings table.
constexpr uint32_t kStoredReadingsType = 7;
// Its list kinds and the record forms the export reads them in.
constexpr uint32_t kListStoredReadings = 2;
constexpr uint32_t kListChecklist = 1;
constexpr uint32_t kFormStoredReadings = 2;  // STORED_READING with the corrective action
constexpr uint32_t kFormChecklist = 3;
constexpr uint32_t kFormPlain = 1;
// The texts of the stored-readings table.
constexpr int kTextStoredHigh = 109;
constexpr int kTextStoredLow = 110;
constexpr int kTextStoredOk = 111;
constexpr int kTextStoredDate = 112;
constexpr int kTextStoredHeaders = 8;  // texts 112 to 119, 117 formatted with the unit
constexpr int kTextStoredTemperature = 117;

bool HasExport(uint32_t productType) { return NamesProductType(kTypesWithExport, productType); }

// Cuts the width to what the record's own size covers: with size 100, offset 90 and width 32 only
// 10 bytes are looked at. A missing record, or one that ends at or before the offset, gives an
// empty text.
std::string_view ExtText(const EXTENDED_INFO* ext, size_t offset, size_t width) {
  if (ext == nullptr || ext->size <= offset) return {};
  width = std::min<size_t>(width, ext->size - offset);
  return FieldText(reinterpret_cast<const char*>(ext) + offset, width);
}

// A text already as wide as asked is returned whole, never cut; "7" padded to 3 becomes two spaces
// and the 7.
std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

namespace {

// The save record as the data-file part keeps it: its language word reduced to the
// primary language when that is a report language, so that every report text (also those
// the data-file part looks up) comes in it. The whole word stays the export's locale.
const FILE_SAVE_INFO* ReportSettings(const FILE_SAVE_INFO* settings, FILE_SAVE_INFO&& scratch) {
  if (settings == nullptr) return nullptr;
  // Copies no more than the caller's record holds, so a shorter one leaves the remaining fields
  // zero. The language word is looked at only when the record is complete.
  std::memcpy(&scratch, settings, std::min<size_t>(settings->size, sizeof scratch));
  if (settings->size >= sizeof scratch) {
    // The low ten bits are the primary language: 0x0C07 becomes 0x0007. A whole word that is
    // itself a report language is kept as it is.
    const uint16_t primary = scratch.language & 0x3FF;
    if (!IsSupportedLanguage(scratch.language) && IsSupportedLanguage(primary)) {
      scratch.language = primary;
    }
  }
  // The scratch record is the caller's temporary and lives only until the CDataFile constructor
  // call ends, so this pointer must not be kept beyond it.
  return &scratch;
}

}  // namespace

// localeWord_ is taken from the caller's record and not from the base class's copy, whose language
// may have been reduced. It is 0 for a null or short record, and LoadDateTimePatterns then uses
// the library's locale option.
CExportFile::CExportFile(CConnection* owner, const FILE_SAVE_INFO* settings, uint32_t variant)
    : CDataFile(owner, ReportSettings(settings, FILE_SAVE_INFO{}), variant),
      localeWord_(settings != nullptr && settings->size >= sizeof(FILE_SAVE_INFO) ? settings->language
                                                                                   : 0),
      statistics_(owner) {}

CExportFile::~CExportFile() {
  statistics_.Clear();
  ReleaseBuffers();
}

uint32_t CExportFile::GetTypeCode() const { return 0; }

bool CExportFile::InitNewFile() { return LoadDateTimePatterns(); }

// Refuses every header, so an export cannot be opened again as a data file.
bool CExportFile::CheckHeader() {
  RecordPathError(VMAPI_ERR_FILE_VERSION);
  return false;
}

// The answer for a format that does not override it: a logger's save then fails with an error
// recorded.
bool CExportFile::WriteBody(CDevice*) {
  RecordError(VMAPI_ERR_UNSUPPORTED, nullptr);
  return false;
}

// ---- patterns, unit, code page ----

bool CExportFile::LoadDateTimePatterns() {
  // The locale settles the order, separators and names of dates; the report language only supplies
  // the code page they are loaded for.
  const uint32_t localeId = localeWord_ != 0 ? localeWord_ : GetLibraryOptions().lib.localeId;
  locale_ = LoadExportLocale(localeId, GetCodePage());

  auto pattern = [&](size_t field) {
    std::string_view text = FieldText(
        reinterpret_cast<const char*>(SaveInfo().exportSettings) + field, kPatternFieldSize);
    // Keeps at most 63 characters, so a field filled to its end without a terminator is still cut
    // to a usable length.
    return std::string(text.substr(0, kPatternFieldSize - 1));
  };
  datePattern_ = pattern(kDatePatternField);
  // Without a pattern in the save record one is built from the locale: day-month-year order with
  // the separator "/" gives d/MMM/yyyy. An order that is neither of the two named cases is written
  // month first.
  if (datePattern_.empty()) {
    const std::string& s = locale_.dateSeparator;
    switch (locale_.dateOrder) {
      case ExportLocale::kDayMonthYear: datePattern_ = "d" + s + "MMM" + s + "yyyy"; break;
      case ExportLocale::kYearMonthDay: datePattern_ = "yyyy" + s + "MMM" + s + "d"; break;
      default: datePattern_ = "MMM" + s + "d" + s + "yyyy"; break;
    }
  }
  timePattern_ = pattern(kTimePatternField);
  if (timePattern_.empty()) {
    const std::string& s = locale_.timeSeparator;
    timePattern_ = "HH" + s + "mm" + s + "ss";
  }
  return true;
}

// Ranges and limits from the channel records are printed unconverted beside the unit symbol of the
// readings, so the records have to come in the export's unit as well.
uint16_t CExportFile::RecordsUnit() const { return GetExportUnit(); }

// A save record without a valid temperature unit falls back to the library's temperature scale.
uint16_t CExportFile::GetExportUnit() const {
  const uint16_t unit = SaveInfo().exportUnit;
  if (IsValidTemperatureUnit(unit)) return unit;
  return GetLibraryOptions().api.TempScale;
}

// A report language of 0 stands for the default one, here as in ReportText; both must choose
// alike, or texts would be encoded for another code page than their own.
unsigned CExportFile::GetCodePage() const {
  const uint32_t language = ReportLanguage() != 0 ? ReportLanguage() : GetDefaultReportLanguage();
  return GetReportTextCodePage(language);
}

bool CExportFile::InitNewTextFile() {
  LoadDateTimePatterns();
  if (!Utf16Requested()) return true;
  static constexpr uint8_t kByteOrderMark[] = {0xFF, 0xFE};
  // The mark goes straight to the file and not through Emit, because SaveDevice empties the output
  // buffer when it starts and a mark waiting there would be lost.
  return Write(kByteOrderMark, sizeof kByteOrderMark);
}

// ---- SaveDevice and its steps ----

bool CExportFile::SaveDevice(CDevice* device, const DEVICE_RECORDS& records) {
  // Drops whatever an earlier save left behind, so that no count or cached text of another device
  // is mixed into this one.
  ReleaseBuffers();
  if (device == nullptr) return false;
  device_ = device;
  // The encoder has to be in place before the body writer emits its first text, and after the
  // release above, which clears the output.
  output_ = CTextEncoder(GetCodePage(), utf16Output_);
  if (!GatherDeviceInfo(device, records)) {
    ReleaseBuffers();
    return false;
  }
  bool ok = false;
  // Each step needs the one before it: the body reads the buffers and statistics that ReadReadings
  // fills. When the body fails the rest of the buffer is not flushed, but chunks written earlier
  // remain in the file.
  if (HasExport(version_.productType)) {
    ok = ReadReadings(device, records) && WriteBody(device) && FlushOutput();
  } else if (version_.productType == kStoredReadingsType) {
    ok = ReadStoredReadings(device) && WriteStoredReadings(device) && FlushOutput();
  } else {
    RecordError(VMAPI_ERR_UNSUPPORTED, nullptr);
  }
  // Comes after the flush, because it also clears the output buffer.
  ReleaseBuffers();
  return ok;
}

// Returns the per-save members to their empty state and can be called at any stage of a save, also
// twice in a row. The device is only forgotten, not deleted, since SaveDevice merely borrows it.
void CExportFile::ReleaseBuffers() {
  channels_.reset();
  channelRecordCount_ = 0;
  extended_.reset();
  requests_.reset();
  for (auto& buffer : buffers_) buffer.reset();
  readingsCount_ = 0;
  enabled_.clear();
  stored_.reset();
  storedCount_ = 0;
  device_ = nullptr;
  output_.Clear();
  rowTimes_.clear();
}

bool CExportFile::GatherDeviceInfo(CDevice* device, const DEVICE_RECORDS& records) {
  // The later steps use the channel set and the channel records without a further check of the
  // whole, so a device lacking them is turned away here with an error.
  if (device->Model() == nullptr || device->ChannelSet() == nullptr ||
      records.channels == nullptr) {
    RecordError(VMAPI_ERR_INCOMPLETE_OBJECT, nullptr);
    return false;
  }
  version_ = VERSION_INFO{};
  // The size is filled in before the call because the record tells its reader how large it is.
  version_.size = VERSION_INFO_SIZE;
  if (!device->GetVersionInfo(&version_, 0)) return false;
  info_ = records.general;
  trip_ = records.readings;

  channels_.reset(new (std::nothrow) CHANNEL_RECORD[kChannelCount]());
  if (!channels_) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kChannelCount * CHANNEL_RECORD_SIZE, nullptr);
    return false;
  }
  channelRecordCount_ = kChannelCount;
  for (uint16_t c = 0; c < kChannelCount; ++c) {
    channels_[c] = records.channels[c];
    channels_[c].size = CHANNEL_RECORD_SIZE;
  }
  EXTENDED_INFO* extended = nullptr;
  if (!AllocExtendedInfo(Owner(), &extended, version_.productType)) return false;
  extended_.reset(extended);
  // A product type may have no extended information; the allocation then succeeds with a null
  // record, and the methods that read it have to cope with that.
  if (extended != nullptr && records.extended != nullptr) {
    // Skips the leading four bytes so that the new record keeps its own size, and copies what both
    // records can hold: with sizes 100 and 60, the 56 bytes from offset 4. What the source lacks
    // stays as allocated.
    std::memcpy(reinterpret_cast<uint8_t*>(extended) + 4,
                reinterpret_cast<const uint8_t*>(records.extended.get()) + 4,
                std::min(extended->size, records.extended->size) - 4);
  }
  return true;
}

bool CExportFile::ReadReadings(CDevice* device, const DEVICE_RECORDS& records) {
  const uint32_t count = trip_.readingCount;
  if (count > kMaxExportReadings) {
    // The size reported with the error is worked out in 64 bits and capped, because adding 1 to a
    // count of 0xFFFFFFFF in 32 bits would give 0.
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY,
             static_cast<uint32_t>(std::min<uint64_t>((uint64_t{count} + 1) * 10, UINT32_MAX)),
             nullptr);
    return false;
  }
  requests_.reset(new (std::nothrow) READINGS_REQUEST[kChannelCount]());
  if (!requests_) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kChannelCount * 48, nullptr);
    return false;
  }
  const uint16_t unit = GetExportUnit();
  const READINGS_SOURCE source{records.readings, records.channels.get(),
                               std::min<uint16_t>(records.channelCount, kChannelCount), unit};
  const READING_RANGE range = CDevice::ResolveReadingRange(count, 0, static_cast<int32_t>(count), -1);
  // Undoes a half-finished read. readingsCount_ needs no reset, as it is set only when every
  // channel and the statistics have succeeded.
  auto fail = [this] {
    for (auto& buffer : buffers_) buffer.reset();
    requests_.reset();
    extended_.reset();
    channels_.reset();
    channelRecordCount_ = 0;
    enabled_.clear();
    return false;
  };
  for (uint16_t c = 0; c < kChannelCount; ++c) {
    // A channel that is not enabled keeps a null buffer and a zeroed request; Reading answers 0
    // for it and it does not enter enabled_.
    if ((channels_[c].flags & CHANNEL_FLAG_ENABLED) == 0) continue;
    READINGS_REQUEST& request = requests_[c];
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = unit;
    // One entry more than the count, all zero. An empty log thus still asks for memory, since
    // calloc may return null for a size of zero and that would be taken for a failure. The memory
    // must be released with free.
    buffers_[c].reset(static_cast<READING_VALUE_STATUS*>(
        std::calloc(size_t{count} + 1, sizeof(READING_VALUE_STATUS))));
    if (!buffers_[c]) return fail();
    request.entries = buffers_[c].get();
    if (ChannelObject(c) == nullptr) {
      RecordError(VMAPI_ERR_INCOMPLETE_OBJECT, nullptr);
      return fail();
    }
    // A log that claims readings without any reading memory is an error, while an empty log passes
    // and gives an export without rows.
    if (!records.readingMemory && count != 0) {
      RecordError(VMAPI_ERR_NO_LOG_DATA, nullptr);
      return fail();
    }
    if (!device->WalkReadings(source, READING_KIND_VALUE_STATUS, &request, c, range)) {
      return fail();
    }
    // The buffer holds count + 1 entries; a device can never claim more.
    request.count = std::min(request.count, count);
    // Channels are added in ascending order, which is the order the range lines of BuildInfoLines
    // follow.
    enabled_.push_back(c);
  }
  // Runs after the loop because it needs the filled requests of all channels. The summary values,
  // the band lines and the out-of-specification totals all come from its result.
  if (!statistics_.Compute(kChannelCount, requests_.get(), channels_.get(), Interval())) {
    ReleaseBuffers();
    return false;
  }
  readingsCount_ = count;
  return true;
}

// ---- texts ----

std::string CExportFile::ReportText(int id) const {
  return GetReportText(id, ReportLanguage() != 0 ? ReportLanguage() : GetDefaultReportLanguage());
}

// For texts that come from the device or its user, which are in the system code page; library
// texts go through ChannelText. Mixing up the two would garble letters outside ASCII.
std::string CExportFile::DeviceText(std::string_view text) const {
  return RecodeText(text, plat::kSystemCodePage, GetCodePage());
}

// For names fetched in the default report language, whose code page can differ from that of this
// export's language.
std::string CExportFile::ChannelText(std::string_view text) const {
  return RecodeText(text, GetReportTextCodePage(GetDefaultReportLanguage()), GetCodePage());
}

// Gives null outside a save, when device_ is not set, so callers test the result.
CSensorChannel* CExportFile::ChannelObject(uint16_t c) const {
  if (device_ == nullptr || device_->ChannelSet() == nullptr) return nullptr;
  return device_->ChannelSet()->GetChannel(c);
}

std::string CExportFile::ChannelName(uint16_t c) const {
  // A channel is named as the program names it on screen and on paper: by its own
  // description, else by its product type's rule.
  const CHANNEL_RECORD& record = Record(c);
  const std::string_view own = FieldText(record.textA, sizeof record.textA);
  if (!own.empty()) return DeviceText(own);
  char name[128] = "";
  const int text = ReportTextOfName(
      VMAPI_ChannelName(ProductType(), channels_.get(), static_cast<int>(channelRecordCount_), c, nullptr));
  if (text != 0) {
    // Language 0 asks for the default language, which is what ChannelText below converts from.
    GetLibraryText(text, name, sizeof name, 0);
  } else if (const CSensorChannel* channel = ChannelObject(c)) {
    // A name the report texts have no word for, or none: the channel's own.
    channel->GetName(name, sizeof name);
  }
  return ChannelText(name);
}

std::string CExportFile::UnitSymbol(uint16_t c) const {
  const CHANNEL_RECORD& record = Record(c);
  const std::string_view own = FieldText(record.textC, sizeof record.textC);
  if (!own.empty()) return DeviceText(own);
  // Before ReadReadings has made the requests there is no unit, and the symbol then comes from the
  // channel object. A unit text in the channel's own record goes before both.
  const uint16_t unit = requests_ ? requests_[c].unit : 0;
  switch (unit) {
    case kUnitCelsius: return ReportText(kTextCelsius);
    case kUnitFahrenheit: return ReportText(kTextFahrenheit);
    case kUnitPercentRh: return ReportText(kTextPercentRh);
    case kUnitKelvin: return ReportText(kTextKelvin);
    default: break;
  }
  const CSensorChannel* channel = ChannelObject(c);
  if (channel == nullptr) return {};
  char name[64] = "";
  channel->GetUnitName(name, sizeof name);
  return ChannelText(name);
}

std::string CExportFile::ChannelCaption(uint16_t c) const {
  return ChannelName(c) + " (" + UnitSymbol(c) + ")";
}

int CExportFile::Decimals(uint16_t c) const { return ExportDecimals(Record(c)); }

// No space is added around the joining text, so report text 81 has to bring its own. With one
// decimal, 2 and 8 give the name, 2.0, the joining text, 8.0 and the unit.
std::string CExportFile::RangeText(uint16_t c, double low, double high) const {
  std::string text = ChannelName(c);
  text += ' ';
  AppendFixed(text, low, Decimals(c));
  text += ReportText(kTextRangeTo);
  AppendFixed(text, high, Decimals(c));
  text += ' ';
  text += UnitSymbol(c);
  return text;
}

namespace {
// The lowest set bit of kindSelected is the block's index: 0x4 selects block 2. An index past the
// table is held to the last block, so the lookup stays inside the array.
const MEASUREMENT_BLOCK& SelectedBlock(const CHANNEL_RECORD& record) {
  return record.blocks[std::min<size_t>(LowestBitIndex(record.kindSelected),
                                        MEASUREMENT_BLOCK_COUNT - 1)];
}
}  // namespace

std::string CExportFile::ActiveRangeText(uint16_t c) const {
  const MEASUREMENT_BLOCK& block = SelectedBlock(Record(c));
  return RangeText(c, block.rangeDLow, block.rangeDHigh);
}

std::string CExportFile::SpecRangeText(uint16_t c) const {
  const MEASUREMENT_BLOCK& block = SelectedBlock(Record(c));
  uint64_t outside = 0;
  uint64_t seconds = 0;
  // Adds up the readings and seconds of all bands. Without statistics both totals stay 0 and the
  // line is still written.
  if (const CHANNEL_STATISTICS* stats = statistics_.Channel(c)) {
    for (const OUT_OF_SPEC_BAND& band : stats->bands) {
      outside += band.readingCount;
      seconds += band.seconds;
    }
  }
  // With no time out of specification the 0 is given in the interval's unit.
  const std::string duration = DurationText(seconds, Interval());
  return RangeText(c, block.lowLimit, block.highLimit) +
         FillReportTemplate(ReportText(kTextOutOfSpecCount),
                            {TemplateArg::Unsigned(outside), TemplateArg::Text(duration)});
}

// Gives one line per band and an empty list when there are none, which the caller can show as
// "none". The arguments are in the order the report text expects: duration, lower edge, upper
// edge, unit.
std::vector<std::string> CExportFile::BandLines(uint16_t c) const {
  std::vector<std::string> lines;
  const CHANNEL_STATISTICS* stats = statistics_.Channel(c);
  if (stats == nullptr) return lines;
  const std::string pattern = ReportText(kTextBandLine);
  const std::string unit = UnitSymbol(c);
  const int decimals = Decimals(c);
  for (const OUT_OF_SPEC_BAND& band : stats->bands) {
    const std::string duration = DurationText(band.seconds, Interval());
    lines.push_back(FillReportTemplate(
        pattern, {TemplateArg::Text(duration), TemplateArg::Fixed(band.lowEdge, decimals),
                  TemplateArg::Fixed(band.highEdge, decimals), TemplateArg::Text(unit)}));
  }
  return lines;
}

double CExportFile::Reading(uint16_t c, uint32_t r) const {
  // An index equal to the count is let through, because each buffer holds one entry more than
  // there are readings. Anything beyond, or a channel without a buffer, gives 0.
  if (c >= kChannelCount || !buffers_[c] || r > readingsCount_) return 0;
  return buffers_[c][r].value;
}

// Asks for at least one counted reading and a first valid reading inside the log; otherwise the
// mean, highest and lowest would be printed with nothing behind them.
bool CExportFile::HasSummary(uint16_t c) const {
  const CHANNEL_STATISTICS* stats = statistics_.Channel(c);
  return stats != nullptr && stats->readingCount != 0 && Record(c).firstValidReading < readingsCount_;
}

double CExportFile::SummaryValue(int label, uint16_t c) const {
  const CHANNEL_STATISTICS* stats = statistics_.Channel(c);
  if (stats == nullptr) return 0;
  if (label == kTextAverage) return stats->mean;
  if (label == kTextHighest) return stats->highest;
  // Any label other than the average and the highest ends here, so the lowest needs no constant of
  // its own.
  return stats->lowest;
}

// The elapsed column counts in whole units: an interval of 600 seconds with a unit of 60 gives a
// step of 10. ElapsedHeader names the same unit, so the two must change together.
uint64_t CExportFile::ElapsedStep() const { return Interval() / GetDurationUnit(Interval()); }

std::string CExportFile::ElapsedHeader() const {
  char unit[64] = "";
  // Twice the unit asks for the plural word, as DurationText does for values from 2 up.
  GetDurationUnitText(2 * GetDurationUnit(Interval()), unit, sizeof unit, ReportLanguage());
  return ReportText(kTextElapsed) + " (" + unit + ")";
}

// Chooses the largest unit that divides the seconds evenly: 7200 becomes 2 hours, but 5400 becomes
// 90 minutes since it is no whole number of hours.
std::string CExportFile::DurationText(uint64_t seconds, uint64_t fallback) const {
  auto unitOf = [](uint64_t s) -> uint64_t {
    if (s % 86400 == 0) return 86400;
    if (s % 3600 == 0) return 3600;
    if (s % 60 == 0) return 60;
    return 1;
  };
  // Zero is divisible by everything and would be shown in days, so the fallback decides its unit:
  // 0 seconds with an interval of 600 is given in minutes.
  const uint64_t unit = unitOf(seconds != 0 ? seconds : fallback);
  const uint64_t value = seconds / unit;
  char word[64] = "";
  // Values 0 and 1 take the singular word, larger ones the plural.
  GetDurationUnitText(static_cast<uint32_t>(value < 2 ? unit : 2 * unit), word, sizeof word,
                      ReportLanguage());
  return UnsignedText(value) + " " + word;
}

std::string CExportFile::DateText(const plat::SYSTEMTIME& time) const {
  // A time that cannot be formatted gives an empty text, so the field stays blank and the export
  // goes on.
  return plat::FormatDate(time, datePattern_, locale_.names).value_or(std::string());
}

std::string CExportFile::TimeText(const plat::SYSTEMTIME& time) const {
  return plat::FormatTime(time, timePattern_, locale_.names).value_or(std::string());
}

const std::string& CExportFile::RowDateText(const plat::SYSTEMTIME& time) {
  // Rows follow each other in time, so the last date's text is mostly still right; at a ten-minute
  // interval up to 144 rows share it. The returned reference shows another date after a call that
  // changes the day.
  if (rowDateText_.empty() || time.wYear != rowDate_.wYear || time.wMonth != rowDate_.wMonth ||
      time.wDay != rowDate_.wDay) {
    rowDate_ = time;
    rowDateText_ = DateText(time);
  }
  return rowDateText_;
}

const std::string& CExportFile::RowTimeText(const plat::SYSTEMTIME& time) {
  // A time text shows the hour, minute and second alone.
  if (time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
    rowTimeText_ = TimeText(time);
    return rowTimeText_;
  }
  // The second of the day is the key, 01:02:03 giving 3723, so the cache holds at most 86400 texts
  // however long the log is. ReleaseBuffers clears it with the save.
  const uint32_t second = time.wHour * 3600u + time.wMinute * 60u + time.wSecond;
  auto [slot, added] = rowTimes_.try_emplace(second);
  if (added) slot->second = TimeText(time);
  return slot->second;
}

bool CExportFile::NextReadingTime(plat::SYSTEMTIME& time) const {
  return AdvanceSystemTime(time, Interval());
}

std::string CExportFile::VersionText() const {
  std::string text = UnsignedText(version_.firmwareMajor) + "." + UnsignedText(version_.firmwareMinor);
  // The revision is a character code appended as it stands. For product type 2 without one, a
  // one-digit minor number gets a zero: major 1 and minor 3 print as 1.30.
  if (version_.revision != 0) {
    text += static_cast<char>(version_.revision);
  } else if (version_.productType == 2 && version_.firmwareMinor <= 9) {
    text += '0';
  }
  return text;
}

std::string CExportFile::BatteryText() const {
  // The condition flag outranks the rest: when it is clear the battery is reported low, whatever
  // the voltage or percentage.
  if ((info_.flags & GENERAL_FLAG_CONDITION) == 0) return ReportText(kTextBatteryLow);
  if (version_.productType != 2) return ReportText(kTextBatteryOk);
  double voltage = 0;
  // When the extended record is missing or too short, the voltage should read as its starting
  // value of 0.
  ReadRecordAt(extended_.get(), kExtBatteryVoltage, voltage);
  // Padding keeps the widths steady: 3.6 prints as 3.60, and 7 percent takes two leading spaces.
  // Below 5 percent the low text is added after the figures.
  std::string text = ReportText(kTextBatteryVoltage) + PadLeft(FixedText(voltage, 2), 4) +
                     ReportText(kTextBatteryVolts) + PadLeft(UnsignedText(info_.readyPercent), 3) +
                     ReportText(kTextBatteryPercent);
  if (info_.readyPercent < 5) text += " " + ReportText(kTextBatteryLow);
  return text;
}

// Offset 0 gives the start; BuildInfoLines passes the span of the readings for the finish. The
// trip record's time is copied first, so it stays at the first reading.
std::string CExportFile::StartFinishText(uint64_t offsetSeconds) const {
  plat::SYSTEMTIME time = trip_.firstReadingTime;
  AdvanceSystemTime(time, offsetSeconds);
  return DateText(time) + " " + TimeText(time);
}

std::string CExportFile::TimesText() const {
  if ((info_.flags & GENERAL_FLAG_NO_TIME_ZONE) != 0) return ReportText(kTextUnknownZone);
  char text[512] = "";
  // The offset is divided by 60 here, whereas the caption call in BuildInfoLines takes it
  // undivided.
  GetTimeZoneText(text, sizeof text, TimeZoneBias(), info_.timeZoneOffset / 60,
                  version_.productType);
  return text;
}

std::vector<std::string> CExportFile::EntryTexts() const {
  std::vector<std::string> entries;
  uint16_t count = 0;
  if (!ReadRecordAt(extended_.get(), kExtEntryCount, count)) return entries;
  for (size_t i = 0; i < count; ++i) {
    const size_t offset = kExtEntries + i * kExtEntrySize;
    // The stored count may exceed what the record holds, so the list ends at the last entry that
    // fits whole. Entries with an empty text are kept, which leaves the others in their places.
    if (extended_->size < offset + kExtEntrySize) break;
    entries.push_back(DeviceText(ExtText(extended_.get(), offset + kExtEntryText,
                                         kExtEntrySize - kExtEntryText)));
  }
  return entries;
}

// The lines stand in the order they are printed. Product type 4 has its own set of labels, for
// example 59 in place of 44 for the serial number, so a new line usually needs both ids.
std::vector<CExportFile::InfoLine> CExportFile::BuildInfoLines() const {
  const uint32_t type = version_.productType;
  const bool type4 = type == 4;
  const EXTENDED_INFO* ext = extended_.get();
  std::vector<InfoLine> lines;
  auto add = [&](int label, std::vector<std::string> values, LineKind kind = LineKind::kSingle) {
    InfoLine line;
    line.label = ReportText(label);
    line.values = std::move(values);
    line.kind = kind;
    lines.push_back(std::move(line));
  };
  // An empty text gives no value at all, which leaves a line of the label alone.
  auto single = [](std::string value) {
    std::vector<std::string> values;
    if (!value.empty()) values.push_back(std::move(value));
    return values;
  };
  // The whole record size is passed as the width; ExtText cuts it to the bytes after the offset.
  const std::string instrument =
      DeviceText(ExtText(ext, kExtInstrumentText, ext != nullptr ? ext->size : 0));

  if (type4) add(kTextInstrument, single(instrument));
  add(type4 ? 59 : 44, single(DeviceText(FieldText(info_.serial, sizeof info_.serial))));
  add(type4 ? 60 : 45, single(VersionText()));
  uint16_t instruments = 0;
  if (type == 3 && ReadRecordAt(ext, kExtInstrumentCount, instruments) && instruments != 0) {
    add(kTextInstrument, single(instrument));
  }
  if (type == 2) {
    const std::vector<std::string> entries = EntryTexts();
    // The first five entries go under label 56 and the rest under 57. With three entries the
    // second line is still added, without values.
    const size_t split = std::min<size_t>(entries.size(), 5);
    add(56, {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(split)},
        LineKind::kEntries);
    add(57, {entries.begin() + static_cast<std::ptrdiff_t>(split), entries.end()},
        LineKind::kEntries);
  }
  add(type4 ? 61 : type == 2 ? 58 : 46,
      single(DeviceText(FieldText(info_.description, sizeof info_.description))));
  uint16_t trip = 0;
  if ((type == 1 || type == 3 || type == 10) && ReadRecordAt(ext, kExtTripNumber, trip)) {
    add(47, {UnsignedText(trip)});
    // Marks the line just added, so a format can write the trip number as a value instead of a
    // free text.
    lines.back().isInteger = true;
  }
  add(type4 ? 63 : 48, single(BatteryText()));
  if (type4) {
    char zone[512] = "";
    GetTimeZoneCaption(zone, sizeof zone, true, info_.timeZoneOffset, type);
    add(64, single(zone));
  }
  add(type4 ? 65 : 49, single(TimesText()));
  // A trip finishes with its last reading, as the program's reports and graphs say: n
  // readings span n - 1 intervals.
  const uint64_t span = readingsCount_ > 0 ? uint64_t{readingsCount_ - 1} * Interval() : 0;
  add(type4 ? 66 : 50, single(StartFinishText(0)));
  add(type4 ? 67 : 51, single(StartFinishText(span)));
  add(type4 ? 68 : 52, single(DurationText(Interval(), Interval())));
  add(type4 ? 69 : 53,
      single(UnsignedText(readingsCount_) + " (" + DurationText(span, Interval()) + ")"));
  std::vector<std::string> active;
  std::vector<std::string> spec;
  // Both lists take one text per enabled channel in the same order. With no channel enabled they
  // are empty, and a format may then leave the two lines out.
  for (uint16_t c : enabled_) {
    active.push_back(ActiveRangeText(c));
    spec.push_back(SpecRangeText(c));
  }
  add(type4 ? 70 : 54, std::move(active), LineKind::kChannels);
  add(type4 ? 71 : 55, std::move(spec), LineKind::kChannels);
  return lines;
}

// ---- output ----

bool CExportFile::Emit(std::string_view text) {
  // Text is only encoded into the buffer here, so a write error comes back from the call that
  // fills a chunk or from the last flush, not from the call that supplied the text.
  output_.Append(text);
  if (output_.Size() >= kOutputChunk) return FlushOutput();
  return true;
}

bool CExportFile::EmitRepeated(char c, size_t n) {
  output_.AppendRepeated(c, n);
  if (output_.Size() >= kOutputChunk) return FlushOutput();
  return true;
}

bool CExportFile::FlushOutput() {
  if (output_.Size() == 0) return true;
  const bool ok = Write(output_.Buffer().data(), output_.Size());
  // Cleared also when the write failed, so the same bytes are not written a second time by a later
  // flush.
  output_.Clear();
  return ok;
}

// ---- the stored readings of product type 7 ----

namespace {

// The list kind a save record asks for (0: the stored readings).
uint32_t StoredKindOf(const FILE_SAVE_INFO& settings) {
  uint32_t kind = 0;
  // Copied byte by byte because the settings area is read here as a number but elsewhere as text.
  std::memcpy(&kind, settings.exportSettings, sizeof kind);
  return kind;
}

}  // namespace

// Asks the device twice: the first call, without a buffer, tells the size and the count, and the
// second fills a buffer of that size. The kind and the record form must stay the same for both,
// which is why one request is used throughout.
bool CExportFile::ReadStoredReadings(CDevice* device) {
  uint32_t kind = StoredKindOf(SaveInfo());
  if (kind == 0) kind = kListStoredReadings;
  EXTENDED_REQUEST request{};
  request.productType = kStoredReadingsType;
  request.kind = kind;
  // The form settles the layout of the returned records. StoredTable reads them as STORED_READING,
  // so it accepts only the kind that is fetched in that form.
  request.item = kind == kListChecklist        ? kFormChecklist
                 : kind == kListStoredReadings ? kFormStoredReadings
                                               : kFormPlain;
  if (!device->GetExtendedInfo(&request, ReadSource::kImages)) return false;
  const uint32_t size = request.sizeNeeded;
  const uint32_t count = request.secondResult;
  // An empty list is no failure here: no buffer is made and the method succeeds, and StoredTable
  // then refuses it with an error.
  if (size != 0) {
    stored_.reset(new (std::nothrow) uint8_t[size]());
    if (!stored_) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, size, nullptr);
      return false;
    }
    request.buffer = stored_.get();
    request.bufferSize = size;
    if (!device->GetExtendedInfo(&request, ReadSource::kImages)) {
      stored_.reset();
      return false;
    }
  }
  // The count of the second call is the one that goes with the bytes in the buffer.
  storedCount_ = size != 0 ? request.secondResult : count;
  return true;
}

bool CExportFile::WriteStoredReadings(CDevice*) {
  RecordError(VMAPI_ERR_UNSUPPORTED, nullptr);
  return false;
}

bool CExportFile::StoredTable(std::vector<std::string>& header, std::vector<StoredRow>& rows) const {
  const uint32_t kind = StoredKindOf(SaveInfo());
  if ((kind != 0 && kind != kListStoredReadings) || !stored_ || storedCount_ == 0) {
    // Nothing a table could show: no stored readings, or another list than them.
    RecordError(VMAPI_ERR_NO_LOG_DATA, nullptr);
    return false;
  }
  std::vector<STORED_READING> records(storedCount_);
  std::memcpy(records.data(), stored_.get(), size_t{storedCount_} * sizeof(STORED_READING));
  // The first record's unit stands for the whole list; the test above makes sure there is one.
  const uint16_t recordUnit = records[0].unit;
  const uint16_t saved = SaveInfo().exportUnit;
  // Without a valid export unit the readings keep the unit they were stored in, unlike
  // GetExportUnit, which turns to the library's temperature scale.
  const uint16_t unit = IsValidTemperatureUnit(saved) ? saved : recordUnit;
  std::string symbol;
  switch (unit) {
    case kUnitCelsius: symbol = ReportText(kTextCelsius); break;
    case kUnitFahrenheit: symbol = ReportText(kTextFahrenheit); break;
    case kUnitPercentRh: symbol = ReportText(kTextPercentRh); break;
    case kUnitKelvin: symbol = ReportText(kTextKelvin); break;
    default: break;
  }
  header.clear();
  for (int i = 0; i < kTextStoredHeaders; ++i) {
    const int id = kTextStoredDate + i;
    // Text 117, the sixth of the eight headers, is a template that takes the unit's symbol; the
    // others are used as they are.
    header.push_back(id == kTextStoredTemperature ? FillReportTemplate(ReportText(id), {TemplateArg::Text(symbol)})
                                                  : ReportText(id));
  }
  // A record may lack a text; a null pointer becomes an empty one, so each row keeps all its
  // columns.
  auto text = [this](const char* p) { return p != nullptr ? DeviceText(p) : std::string(); };
  rows.clear();
  rows.reserve(records.size());
  for (const STORED_READING& r : records) {
    StoredRow row;
    row.time = r.time;
    row.product = text(r.itemText);
    row.process = text(r.groupName);
    row.user = text(r.userName);
    double value = r.value;
    // Converts in place, from the record's unit to the unit named in the header.
    ConvertTemperature(value, unit, recordUnit);
    row.value = value;
    // Should both flags be set, the high limit is the one reported; with neither, the reading
    // counts as in order.
    row.state = ReportText((r.flags & READING_ABOVE_HIGH_LIMIT) != 0  ? kTextStoredHigh
                           : (r.flags & READING_BELOW_LOW_LIMIT) != 0 ? kTextStoredLow
                                                                      : kTextStoredOk);
    row.action = text(r.actionText);
    rows.push_back(std::move(row));
  }
  return true;
}
