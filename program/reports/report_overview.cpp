#include "program/reports/report_overview.h"

#include <algorithm>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/resource_module.h"

namespace {

// The label of each row type (0: none).
constexpr uint32_t kLabelIds[26] = {8215, 8210, 8211, 8217, 8216, 8212, 0,    0,    0,    0,    8213, 0,    0,
                                    0,    0,    8218, 8219, 8220, 8243, 8244, 8221, 8222, 8223, 8224, 8225, 8233};

// The overview's rows of label lines; a record that claims more lines shows none.
constexpr uint16_t kMostLabelLines = 10;

std::string SerialText(const CLogger& logger) { return LibraryText(logger.Info().serial, sizeof logger.Info().serial); }

// The electronics temperature of a row (A: the highest ever, B: the highest this trip) when
// the logger recorded it.
bool HasElectronicsTemperature(const CLogger& logger, uint16_t bit) {
  return ProductTypeFacts::Of(logger.ProductType()).electronicsTemperatures &&
         (logger.ExtendedU16(EXTENDED_INFO_TYPE1_INTERNAL_FLAGS_OFFSET) & bit) != 0;
}

}  // namespace

bool UsesInternalReference(const CLogger& logger) { return ProductTypeFacts::Of(logger.ProductType()).internalReference; }

bool ShowsInstrumentId(const CLogger& logger) {
  switch (ProductTypeFacts::Of(logger.ProductType()).instrumentId) {
    case InstrumentId::kAlways: return true;
    case InstrumentId::kWhenKept: return logger.ExtendedU16(EXTENDED_INFO_TYPE4_INSTRUMENT_COUNT_OFFSET) != 0;
    case InstrumentId::kNone: break;
  }
  return false;
}

void CReportOverview::LoadLabels() {
  for (int t = 0; t < 26; ++t) {
    if (kLabelIds[t] != 0) labels_[t].LoadString(kLabelIds[t]);
  }
}

void CReportOverview::Build() {
  CReport::Build();
  rows = 0;
  visibility_ = 0;
  if (tracks_.empty()) return;
  labels_[1].LoadString(8210);
  for (const CSeriesTrack& track : tracks_) {
    const CLogger* logger = track.logger;
    if (logger == nullptr) continue;
    if (UsesInternalReference(*logger)) visibility_ |= kInternalReference;
    if (ShowsInstrumentId(*logger)) visibility_ |= kInstrumentId;
    if (ProductTypeFacts::Of(logger->ProductType()).labelLines) visibility_ |= kProgrammedBy;
    if ((logger->StatusFlags() & CLogger::kStatusTimesLocal) == 0) visibility_ |= kTimeZones;
    if (logger->HasTripNumber() != 0) visibility_ |= kTripNumber;
    if (HasElectronicsTemperature(*logger, 0x01)) visibility_ |= kElectronics;
  }
  if ((visibility_ & kInternalReference) != 0) labels_[1].LoadString(8239);
  rows = 10 + ((visibility_ & kInstrumentId) != 0 ? 1 : 0) + ((visibility_ & kProgrammedBy) != 0 ? 10 : 0) +
         ((visibility_ & kTripNumber) != 0 ? 1 : 0) + ((visibility_ & kTimeZones) != 0 ? 2 : 0) +
         ((visibility_ & kElectronics) != 0 ? 2 : 0);
}

int CReportOverview::RowType(int v) const {
  int t = v;
  if ((visibility_ & kInstrumentId) == 0) ++t;
  if ((visibility_ & kTripNumber) == 0 && t >= 3) ++t;
  if ((visibility_ & kProgrammedBy) == 0 && t >= 5) t += 10;
  if ((visibility_ & kTimeZones) == 0 && t >= 16) t += 2;
  if ((visibility_ & kElectronics) == 0 && t >= 18) t += 2;
  return t;
}

std::string CReportOverview::Value(const CSeriesTrack& track, int type, bool display) const {
  CLogger* logger = track.logger;
  const SENSOR_RECORD* sensor = track.sensor;
  if (logger == nullptr || sensor == nullptr) return {};
  switch (type) {
    case 0:
      return ShowsInstrumentId(*logger) ? logger->GetIdentityText() : std::string();
    case 1:
      return SerialText(*logger);
    case 2:
      return logger->FormatFirmwareVersion();
    case 3:
      return logger->HasTripNumber() != 0 ? std::to_string(logger->GetTripNumber()) : std::string();
    case 4:
      return logger->GetDescriptionText(display);
    case 15:
      return logger->GetBatteryText(display);
    case 16:
      return logger->GetTimeZoneName(display);
    case 17: {
      if ((logger->StatusFlags() & CLogger::kStatusTimesLocal) != 0) return LoadLangText(8238, display);
      CBrenicDoc* doc = Document();
      return doc != nullptr ? doc->RefreshTimeZone(display) : std::string();
    }
    case 18:
    case 19: {
      if (!HasElectronicsTemperature(*logger, type == 18 ? 0x01 : 0x02)) return {};
      const SENSOR_UNIT_BLOCK* block = sensor->UnitBlock();
      const uint16_t target = block != nullptr ? block->UnitCode : kUnitCelsius;
      const double value = ConvertTemperatureUnits(
          logger->ExtendedF64(type == 18 ? EXTENDED_INFO_TYPE1_INTERNAL_A_OFFSET : EXTENDED_INFO_TYPE1_INTERNAL_B_OFFSET),
          target, logger->ExtendedU16(EXTENDED_INFO_TYPE1_INTERNAL_UNIT_OFFSET));
      return FormatSettingsNumber(value, std::max<int>(0, sensor->Decimals), false) + " " +
             sensor->GetUnitText(display);
    }
    case 20:
    case 21: {
      CBrenicDoc* doc = Document();
      CSysTime t = logger->GetFirstReadingTime(doc != nullptr ? doc->GetTimeZoneBias() : 0);
      if (type == 21) {
        const int64_t readings = logger->ReadingCount();
        const int64_t seconds = (readings - 1) * int64_t{logger->Interval()};
        t.AddDays(static_cast<int>(seconds / 86400));
        t.AddSeconds(static_cast<int>(seconds % 86400));
      }
      return FormatDateTime(t, true);
    }
    case 22:
      return FormatIntervalText(logger->Interval(), display);
    case 23: {
      const uint32_t n = logger->ReadingCount();
      return FormatString("%lu (%s)", static_cast<unsigned long>(n),
                          FormatIntervalText(n > 0 ? (n - 1) * logger->Interval() : 0, display).c_str());
    }
    case 24:
      return sensor->FormatSensorRange(true, display);
    case 25:
      return sensor->FormatSpecLimits(true, display);
    default:
      break;
  }
  if (type >= 5 && type <= 14) {
    if (!ProductTypeFacts::Of(logger->ProductType()).labelLines ||
        logger->ExtendedU16(EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET) > kMostLabelLines)
      return {};
    const size_t line = static_cast<size_t>(type - 5);
    return logger->ExtendedText(
        EXTENDED_INFO_TYPE2_LABELS_OFFSET + line * EXTENDED_INFO_TYPE2_LABEL_SIZE + EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET,
        EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH);
  }
  return {};
}

std::string CReportOverview::CellText(int column, int row, bool display) const {
  const int type = RowType(row);
  if (type < 0 || type > 25) return {};
  if (column == 0) return labels_[type].Get(display);
  const CSeriesTrack* track = TrackOf(column);
  return track != nullptr ? Value(*track, type, display) : std::string();
}

int CReportOverview::CellAlignment(int column, int row) const {
  if (column == 0) return Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignHCenter;
  return Qt::TextSingleLine | Qt::AlignVCenter | (RowType(row) >= 20 ? Qt::AlignRight : Qt::AlignLeft);
}

// ---- logger information rows ----

void CReportLoggerInfo::LoadLabels() {
  instrument_.LoadString(8215);
  serial_.LoadString(8210);
  description_.LoadString(8216);
}

void CReportLoggerInfo::Build() {
  CReport::Build();
  serial_.LoadString(8210);
  flags_ = 0;
  for (const CSeriesTrack& track : tracks_) {
    if (track.logger == nullptr) continue;
    if (UsesInternalReference(*track.logger)) flags_ |= 0x01;
    if (ShowsInstrumentId(*track.logger)) flags_ |= 0x02;
  }
  if ((flags_ & 0x01) != 0) serial_.LoadString(8239);
  rows = tracks_.empty() ? 0 : ((flags_ & 0x02) != 0 ? 3 : 2);
}

std::string CReportLoggerInfo::CellText(int column, int row, bool display) const {
  const int type = (flags_ & 0x02) != 0 ? row : row + 1;
  if (column == 0) {
    switch (type) {
      case 0: return instrument_.Get(display);
      case 1: return serial_.Get(display);
      case 2: return description_.Get(display);
      default: return {};
    }
  }
  const CSeriesTrack* track = TrackOf(column);
  if (track == nullptr || track->logger == nullptr) return {};
  switch (type) {
    case 0: return track->logger->GetIdentityText();
    case 1: return SerialText(*track->logger);
    case 2: return track->logger->GetDescriptionText(display);
    default: return {};
  }
}

int CReportLoggerInfo::CellAlignment(int column, int /*row*/) const {
  return Qt::TextSingleLine | Qt::AlignVCenter | (column == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
}
