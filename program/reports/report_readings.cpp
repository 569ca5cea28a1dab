#include "program/reports/report_readings.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "platform/win_format.h"
#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/reports/report_data.h"
#include "program/binding/app_settings.h"

namespace {

const plat::WinLocaleData& LocaleNames() {
  static const plat::WinLocaleData english = plat::EnglishUsLocaleData();
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_localeInfo.names : english;
}

// A sample text, or the fallback while the settings have none.
std::string Sample(const std::string& sample, const char* fallback) {
  return sample.empty() ? fallback : sample;
}

}  // namespace

CReportReadings::CReportReadings() {
  fixedColumns = 2;
  firstValueColumn = 2;
}

void CReportReadings::LoadLabels() {
  for (int i = 0; i < 4; ++i) labels_[i].LoadString(8201 + static_cast<uint32_t>(i));
}

void CReportReadings::Build() {
  CReport::Build();
  CBrenicDoc* doc = Document();
  fixedColumns = 2;
  if (doc != nullptr) {
    const CGraphDataSet& set = doc->DataSet();
    if ((set.state & CGraphDataSet::kSingleBase) == CGraphDataSet::kSingleBase) fixedColumns = 4;
    set.GetStartTime(start_, doc->GetTimeZoneBias());
    interval_ = set.commonInterval > 0 ? static_cast<uint32_t>(set.commonInterval) : 1;
    unit_ = set.intervalUnit > 0 ? static_cast<uint32_t>(set.intervalUnit) : 1;
  }
  const CAppSettings* settings = GetAppSettings();
  datePicture_ = settings != nullptr ? settings->GetDateFormatPattern() : "yyyy-MM-dd";
  timePicture_ = settings != nullptr ? settings->GetTimeFormatPattern(true) : "HH:mm:ss";
  firstValueColumn = fixedColumns;
  rows = readingsShown;
}

CSysTime CReportReadings::ReadingTime(uint64_t k) const {
  CSysTime t = start_;
  const uint64_t seconds = k * interval_;
  t.AddDays(static_cast<int>(seconds / 86400));
  t.AddSeconds(static_cast<int>(seconds % 86400));
  return t;
}

const READING_ENTRY* CReportReadings::EntryAt(int column, int row) const {
  const CSeriesTrack* track = TrackOf(column);
  if (track == nullptr || row < 0) return nullptr;
  const int64_t j = track->ReadingAt(uint64_t{firstReading} + static_cast<uint32_t>(row));
  if (j < 0) return nullptr;
  const READING_ENTRY* entry = track->Entry(static_cast<uint32_t>(j));
  if (entry == nullptr || (entry->status & kReadingAbsent) != 0) return nullptr;
  return entry;
}

std::string CReportReadings::CellText(int column, int row, bool /*display*/) const {
  const uint64_t k = uint64_t{firstReading} + static_cast<uint32_t>(row);
  if (column < static_cast<int>(fixedColumns)) {
    switch (column) {
      case 0:
        return std::to_string(k + 1);
      case 1:
        return std::to_string(k * interval_ / unit_);
      case 2:
        return plat::FormatDate(ReadingTime(k), datePicture_, LocaleNames()).value_or(std::string());
      case 3:
        return plat::FormatTime(ReadingTime(k), timePicture_, LocaleNames()).value_or(std::string());
      default:
        return {};
    }
  }
  const READING_ENTRY* entry = EntryAt(column, row);
  if (entry == nullptr) return {};
  const CSeriesTrack* track = TrackOf(column);
  return FormatSettingsNumber(entry->value, std::max<int>(0, track->sensor->Decimals), false);
}

int CReportReadings::CellAlignment(int column, int /*row*/) const {
  return Qt::TextSingleLine | Qt::AlignVCenter | (column == 0 ? Qt::AlignHCenter : Qt::AlignRight);
}

void CReportReadings::DrawCell(QPainter& painter, const QRect& cell, const QRect& textRect, int column, int row,
                               const CReportDrawContext& context) const {
  const std::string text = CellText(column, row, context.Display());
  const QRect area = column == 0 ? cell : cell.adjusted(1, 1, -1, -1);
  const READING_ENTRY* entry = column >= static_cast<int>(fixedColumns) ? EntryAt(column, row) : nullptr;
  const QPen pen = painter.pen();
  if (entry != nullptr && context.data != nullptr) {
    // Later steps win: calibration, then specification, then dew point, then the mark.
    const uint16_t f = entry->status;
    auto apply = [&](int item) {
      const CColourItem& colour = context.data->items[static_cast<size_t>(item)];
      if ((colour.flags & CColourItem::kText) != 0) painter.setPen(ColorFromRef(colour.text));
      if ((colour.flags & CColourItem::kFill) != 0) painter.fillRect(area, ColorFromRef(colour.back));
    };
    if ((f & kAboveCalibration) != 0) {
      apply(CReportData::kAboveCalibration);
    } else if ((f & kBelowCalibration) != 0) {
      apply(CReportData::kBelowCalibration);
    }
    if ((f & kAboveSpec) != 0) {
      apply(CReportData::kAboveSpec);
    } else if ((f & kBelowSpec) != 0) {
      apply(CReportData::kBelowSpec);
    } else {
      apply(CReportData::kWithinSpec);
    }
    if ((f & kDewPoint) != 0) apply(CReportData::kDewPoint);
    if ((f & kMarked) != 0) apply(CReportData::kMarked);
  }
  if (!text.empty()) painter.drawText(textRect, CellAlignment(column, row), QString::fromStdString(text));
  painter.setPen(pen);
}

int CReportReadings::ColumnWidth(const QFontMetrics& metrics, int column, bool display) const {
  const CAppSettings* settings = GetAppSettings();
  auto width = [&](const std::string& text) { return TextSize(metrics, text).width(); };
  if (column < static_cast<int>(fixedColumns)) {
    switch (column) {
      case 0:
        return width(std::to_string(uint64_t{firstReading} + readingsShown));
      case 1:
        return readingsShown == 0 ? 0 : width(CellText(1, static_cast<int>(readingsShown - 1), display));
      case 2:
        return width(Sample(settings != nullptr ? settings->m_dateSample : std::string(), "8888-88-88")) + 4;
      case 3:
        return width(Sample(settings != nullptr ? settings->m_timeSample : std::string(), "88:88:88")) + 4;
      default:
        return 0;
    }
  }
  const CSeriesTrack* track = TrackOf(column);
  if (track == nullptr || track->sensor == nullptr) return 0;
  int widest = 0;
  if (const SENSOR_UNIT_BLOCK* block = track->sensor->UnitBlock()) {
    const int decimals = std::max<int>(0, track->sensor->Decimals);
    widest = std::max(widest, width(FormatSettingsNumber(block->WorkingLow, decimals, false)));
    widest = std::max(widest, width(FormatSettingsNumber(block->WorkingHigh, decimals, false)));
  }
  return widest;
}
