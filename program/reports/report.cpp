/*
 * Places each selected sensor's readings on the document's common time grid and works out which
 * grid rows a report covers. Build does this from the attached document and settings, so Attach
 * comes first; derived reports then use the tracks to go from a column and row to a reading.
 * Drawing and measuring get their text from the virtual CellText each time, and the text helpers
 * at the end keep measuring and wrapping consistent.
 */
#include "program/reports/report.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/reports/report_data.h"

// With baseRow 2 and step 3, row 8 is 6 rows on and gives reading 2, while row 7 falls between
// readings and gives -1. Rows before the first reading or past the last also give -1.
int64_t CSeriesTrack::ReadingAt(uint64_t row) const {
  const int64_t d = static_cast<int64_t>(row) - baseRow;
  if (d < 0 || step == 0 || d % step != 0) return -1;
  const int64_t j = d / step;
  return j < count ? j : -1;
}

// Rounds the start up and the end down to whole readings. With baseRow 2 and step 3, rows [4, 12)
// give first 2 and last 9, hence readings [1, 4), which lie at rows 5, 8 and 11.
void CSeriesTrack::ReadingsIn(uint64_t firstRow, uint64_t endRow, uint32_t& lo, uint32_t& hi) const {
  lo = hi = 0;
  if (step == 0 || endRow <= firstRow || count == 0) return;
  const int64_t first = static_cast<int64_t>(firstRow) - baseRow;
  const int64_t last = static_cast<int64_t>(endRow) - 1 - baseRow;
  // Integer division rounds towards zero, so without this test a last of -1 would give an end of 1
  // and wrongly include reading 0.
  if (last < 0) return;
  const int64_t from = first <= 0 ? 0 : (first + step - 1) / step;
  const int64_t to = std::min<int64_t>(last / step + 1, count);
  if (to <= from) return;
  lo = static_cast<uint32_t>(from);
  hi = static_cast<uint32_t>(to);
}

const READING_ENTRY* CSeriesTrack::Entry(uint32_t reading) const {
  if (channel == nullptr || channel->entries == nullptr || reading >= count) return nullptr;
  return static_cast<const READING_ENTRY*>(channel->entries) + reading;
}

// Label columns lie before firstValueColumn and give a negative index, hence null.
const CSeriesTrack* CReport::TrackOf(int column) const {
  const int s = column - static_cast<int>(firstValueColumn);
  if (s < 0 || static_cast<size_t>(s) >= tracks_.size()) return nullptr;
  return &tracks_[static_cast<size_t>(s)];
}

int CReport::GetLineHeight(const QFontMetrics& metrics) const {
  return metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextSingleLine, QStringLiteral("8y^")).height();
}

// The tracks point into the loggers' data without owning it, so Build has to run again once that
// data is replaced. Without a document the report has no tracks and shows no readings.
void CReport::Build() {
  tracks_.clear();
  firstReading = 0;
  readingsShown = 0;
  CBrenicDoc* doc = Document();
  if (doc == nullptr) return;
  const CGraphDataSet& set = doc->DataSet();
  displayFlags = static_cast<uint16_t>(set.displayFlags | forcedFlags);
  userCalculation = set.secondDisplayFlags;
  // At least 1, because the grid positions below are divided by it.
  const uint32_t interval = set.commonInterval > 0 ? static_cast<uint32_t>(set.commonInterval) : 1;

  // Where each sensor's readings fall on the grid.
  for (size_t s = 0; s < set.SeriesCount(); ++s) {
    // A series without a logger still gets its empty track, since TrackOf relies on track and
    // series numbers being the same.
    CSeriesTrack track;
    const SELECTION_ENTRY* entry = set.GetSeriesEntry(s);
    if (entry != nullptr && entry->logger != nullptr) {
      CLogger* logger = entry->logger;
      track.logger = logger;
      track.sensorIndex = set.SeriesAt(s).sensor;
      track.sensor = &logger->Sensor(track.sensorIndex);
      track.channel = logger->ChannelData(track.sensorIndex);
      track.count = track.channel != nullptr && track.channel->entries != nullptr ? track.channel->count : 0;
      track.interval = logger->Interval();
      CSysTime first = logger->GetFirstReadingTime(set.bias);
      first.AddSeconds(entry->offset);
      const int64_t offset = std::max<int64_t>(0, first.DiffSeconds64(set.start));
      // Rounds down to the grid time before: a first reading 130 seconds after the start, on a 60
      // second grid, goes to row 2.
      track.baseRow = offset / interval;
      // A logger reading every 300 seconds on a 60 second grid has a reading on every fifth row.
      // The minimum of 1 matters because the track methods treat step 0 as having no readings.
      track.step = std::max<uint32_t>(1, logger->Interval() / interval);
    }
    tracks_.push_back(track);
  }

  const CReportData* data = Data();
  if (data != nullptr && (data->flags & CReportData::kRangeSelected) != 0 && doc->LoggerCount() == 1) {
    // The chosen range, counted on the grid from the first selected sensor's first reading.
    const READINGS_REQUEST_KIND2* channel = set.SeriesCount() > 0 ? set.GetSeriesChannel(0) : nullptr;
    if (channel == nullptr) return;
    CSysTime firstTime(channel->firstTime);
    // The memcmp below compares whole structures, so a weekday left in here could make equal times
    // look different.
    firstTime.wDayOfWeek = 0;
    const int64_t toEnd = CSysTime(data->rangeEnd).DiffSeconds64(firstTime);
    // Counts both ends: an end 600 seconds after the first reading, at 60 seconds, gives 11 rows.
    int64_t shown = toEnd < 0 ? 0 : toEnd / interval + 1;
    int64_t first = 0;
    if (std::memcmp(&data->rangeStart, &firstTime, sizeof firstTime) != 0) {
      const int64_t d = std::max<int64_t>(0, CSysTime(data->rangeStart).DiffSeconds64(firstTime));
      // Rounds up so that no row before the chosen start is shown: a start at 90 seconds, on a 60
      // second grid, begins at row 2, leaving 9 of those 11 rows.
      first = d / interval + (d % interval != 0 ? 1 : 0);
    }
    shown -= first;
    // The range never reaches past the grid.
    const int64_t grid = set.GetGridCount();
    // first is limited before shown, so that grid - first cannot be negative and the clamp gets
    // valid bounds. It also turns a negative count, from a start after the end, into 0.
    first = std::min<int64_t>(first, grid);
    shown = std::clamp<int64_t>(shown, 0, grid - first);
    firstReading = static_cast<uint32_t>(first);
    readingsShown = static_cast<uint32_t>(shown);
    return;
  }
  readingsShown = set.GetGridCount();
}

int CReport::CellAlignment(int column, int /*row*/) const {
  return Qt::TextSingleLine | Qt::AlignVCenter | (column == 0 ? Qt::AlignHCenter : Qt::AlignRight);
}

void CReport::DrawCell(QPainter& painter, const QRect& /*cell*/, const QRect& text, int column, int row,
                       const CReportDrawContext& context) const {
  DrawCellText(painter, text, CellAlignment(column, row), CellText(column, row, context.Display()));
}

// Asks for and measures the text of every row, so the cost grows with rows; with rows still 0 the
// width is 0.
int CReport::ColumnWidth(const QFontMetrics& metrics, int column, bool display) const {
  int widest = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    widest = std::max(widest, TextSize(metrics, CellText(column, static_cast<int>(r), display)).width());
  }
  return widest;
}

std::string SensorHeading(const SENSOR_RECORD& sensor, bool display) {
  std::string name = LibraryText(sensor.Description, sizeof sensor.Description);
  if (name.empty() && sensor.nameId != 0) name = LangText(sensor.nameId, true);
  // The line feed is added even when the sensor has no unit text.
  name += "\n";
  const std::string units = sensor.GetUnitText(true);
  if (!units.empty()) name += "(" + units + ")";
  (void)display;  // the heading carries the display texts on paper too
  return name;
}

std::string LangText(uint32_t id, bool display) { return LoadLangText(id, display); }

// No single-line flag is passed, so line feeds in the text count: the width is that of the widest
// line.
QSize TextSize(const QFontMetrics& metrics, const std::string& text) {
  if (text.empty()) return QSize(0, 0);
  return metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, QString::fromStdString(text)).size();
}

void DrawCellText(QPainter& painter, const QRect& rect, int alignment, const std::string& text) {
  if (text.empty()) return;
  // The single-line flag has to go when wrapping is turned on, because Qt would otherwise keep the
  // text on one line. The width is measured in the painter's current font, so that must be set
  // beforehand.
  if (TextSize(painter.fontMetrics(), text).width() > rect.width())
    alignment = (alignment & ~Qt::TextSingleLine) | Qt::TextWordWrap;
  painter.drawText(rect, alignment, QString::fromStdString(text));
}

int WrappedTextHeight(const QFontMetrics& metrics, const std::string& text, int width) {
  if (text.empty()) return 0;
  // A column with no width left is measured as 1 pixel wide, so the rectangle stays valid.
  return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, QString::fromStdString(text))
      .height();
}
