#include "program/reports/report_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/draw_edge.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/reports/report_oos.h"
#include "program/reports/report_overview.h"
#include "program/reports/report_readings.h"
#include "program/reports/report_statistics.h"

// ---- row heights ----

void CRowHeights::Reset(int rows) {
  // Every row in one run of height 0 until measured: nothing per row is held.
  rows_ = std::max(0, rows);
  runFirst_ = 0;
  runEnd_ = rows_;
  runHeight_ = 0;
  heights_.clear();
}

void CRowHeights::SetRun(int first, int end, int height) {
  first = std::clamp(first, 0, rows_);
  end = std::clamp(end, first, rows_);
  // Rows outside the new run keep their heights.
  std::vector<int> all;
  all.reserve(static_cast<size_t>(rows_ - (end - first)));
  for (int r = 0; r < first; ++r) all.push_back(Get(r));
  for (int r = end; r < rows_; ++r) all.push_back(Get(r));
  heights_ = std::move(all);
  runFirst_ = first;
  runEnd_ = end;
  runHeight_ = height;
}

void CRowHeights::Set(int row, int height) {
  if (row < 0 || row >= rows_) return;
  if (row >= runFirst_ && row < runEnd_) {
    if (height == runHeight_) return;
    // A row leaves the run only at one of its ends.
    if (row == runFirst_) {
      heights_.insert(heights_.begin() + runFirst_, height);
      ++runFirst_;
    } else if (row == runEnd_ - 1) {
      heights_.insert(heights_.begin() + Index(runEnd_), height);
      --runEnd_;
    } else {
      runHeight_ = height;  // a row inside the run changes the run
    }
    return;
  }
  heights_[static_cast<size_t>(Index(row))] = height;
}

int CRowHeights::Get(int row) const {
  if (row < 0 || row >= rows_) return 0;
  if (row >= runFirst_ && row < runEnd_) return runHeight_;
  return heights_[static_cast<size_t>(Index(row))];
}

int64_t CRowHeights::Sum(int first, int end) const {
  first = std::clamp(first, 0, rows_);
  end = std::clamp(end, first, rows_);
  int64_t total = 0;
  const int inFirst = std::max(first, runFirst_);
  const int inEnd = std::min(end, runEnd_);
  if (inEnd > inFirst) total += int64_t{inEnd - inFirst} * runHeight_;
  for (int r = first; r < std::min(end, runFirst_); ++r) total += heights_[static_cast<size_t>(Index(r))];
  for (int r = std::max(first, runEnd_); r < end; ++r) total += heights_[static_cast<size_t>(Index(r))];
  return total;
}

std::vector<int> CRowHeights::RowsTallerThan(int first, int height) const {
  std::vector<int> rows;
  for (int r = std::max(first, 0); r < rows_; ++r) {
    if (r >= runFirst_ && r < runEnd_) {
      r = runEnd_ - 1;
    } else if (Get(r) > height) {
      rows.push_back(r);
    }
  }
  return rows;
}

// ---- pagination ----

namespace {

// Lays units (columns or rows) end to end in lengths of `room`: a length ends before a
// unit that would overrun it, and a unit longer than `room` goes on over further lengths
// of its own, each shifted back by `room` once more.
struct LengthCutter {
  // The units [first, end) of one length, shifted by `offset`.
  struct Length {
    int first;
    int end;
    int offset;
  };

  // The first length starts at unit `first`.
  LengthCutter(int first, int64_t room) : room(room), length{first, first, 0} {}
  // Adds the units up to `end` (exclusive), `size` long together.
  void Add(int end, int64_t size) {
    if (used + size <= room) {
      length.end = end;
      used += size;
      return;
    }
    Break();
    length.end = end;
    while (size > room) {
      size -= room;
      lengths.push_back(length);
      length.offset -= static_cast<int>(room);
    }
    used = size;
  }
  // The next units start a length of their own, unless the one being filled is empty.
  void Break() {
    if (used > 0) Close();
  }
  // Ends the length being filled (kept when it holds a unit).
  void Close() {
    if (length.end > length.first) lengths.push_back(length);
    length = {length.end, length.end, 0};
    used = 0;
  }

  int64_t room;
  Length length;  // being filled
  int64_t used = 0;
  std::vector<Length> lengths;
};

}  // namespace

std::vector<CReportBand> BandColumns(const std::vector<int>& columnWidths, int pageWidth, int titleColumns,
                                     const std::vector<bool>& keepWithPrevious) {
  std::vector<CReportBand> bands;
  const int columns = static_cast<int>(columnWidths.size());
  titleColumns = std::clamp(titleColumns, 0, columns);
  int64_t room = pageWidth;
  for (int c = 0; c < titleColumns; ++c) room -= columnWidths[static_cast<size_t>(c)];
  if (room <= 0) return bands;
  auto width = [&](int c) { return int64_t{columnWidths[static_cast<size_t>(c)]}; };
  auto kept = [&](int c) { return static_cast<size_t>(c) < keepWithPrevious.size() && keepWithPrevious[static_cast<size_t>(c)]; };
  LengthCutter cutter(titleColumns, room);
  for (int c = titleColumns; c < columns;) {
    int end = c + 1;
    while (end < columns && kept(end)) ++end;
    int64_t group = 0;
    for (int k = c; k < end; ++k) group += width(k);
    if (group <= room) {
      cutter.Add(end, group);
    } else {
      // A group wider than the room goes column by column, from a band of its own.
      cutter.Break();
      for (int k = c; k < end; ++k) cutter.Add(k + 1, width(k));
    }
    c = end;
  }
  cutter.Close();
  for (const LengthCutter::Length& length : cutter.lengths)
    bands.push_back({length.first, length.end, length.offset, -1});
  return bands;
}

std::vector<CReportPage> PaginateBands(const std::vector<CReportBand>& bands, const CRowHeights& rowHeights,
                                       int pageHeight, int titleColumns, int titleRows) {
  std::vector<CReportPage> pages;
  const int rows = rowHeights.Count();
  titleRows = std::clamp(titleRows, 0, rows);
  const int64_t room = pageHeight - rowHeights.Sum(0, titleRows);
  if (room <= 0) return pages;
  for (const CReportBand& band : bands) {
    const int last = band.rowEnd < 0 ? rows : std::clamp(band.rowEnd, titleRows, rows);
    if (last == titleRows) {
      // The band's headings, with nothing below them.
      pages.push_back({band.first, titleRows, band.end, titleRows, band.xOffset, 0, titleColumns, titleRows});
      continue;
    }
    LengthCutter cutter(titleRows, room);
    for (int r = titleRows; r < last; ++r) cutter.Add(r + 1, rowHeights.Get(r));
    cutter.Close();
    for (const LengthCutter::Length& length : cutter.lengths)
      pages.push_back({band.first, length.first, band.end, length.end, band.xOffset, length.offset, titleColumns, titleRows});
  }
  return pages;
}

// ---- the report ----

namespace {

using SectionMaker = std::unique_ptr<CReport> (*)();

template <class Section>
std::unique_ptr<CReport> Make() {
  return std::make_unique<Section>();
}

// Each kind of report: its sections from top to bottom, and the statistic rows (average,
// highest, lowest) it always shows.
struct ReportKind {
  uint32_t viewType;
  uint16_t forcedStatistics;
  SectionMaker sections[4];
};

constexpr ReportKind kReportKinds[] = {
    {0x101, 0, {Make<CReportReadings>}},
    {0x102, 7, {Make<CReportOverview>, Make<CReportStatistics>, Make<CReportReadings>, Make<CReportOOS>}},
    {0x800, 0, {Make<CReportOverview>}},
    {0x801, 7, {Make<CReportLoggerInfo>, Make<CReportStatistics>}},
    {0x802, 7, {Make<CReportOverview>, Make<CReportStatistics>, Make<CReportOOS>}},
    {0x803, 0, {Make<CReportLoggerInfo>, Make<CReportOOS>}},
};

}  // namespace

CReportGrid::CReportGrid(uint32_t viewType) {
  for (const ReportKind& kind : kReportKinds) {
    if (kind.viewType != viewType) continue;
    forcedStatisticFlags_ = kind.forcedStatistics;
    for (SectionMaker make : kind.sections) {
      if (make != nullptr) AddSection(make());
    }
  }
}

CReportGrid::~CReportGrid() = default;

void CReportGrid::AddSection(std::unique_ptr<CReport> report) {
  if (auto* readings = dynamic_cast<CReportReadings*>(report.get())) readings_ = readings;
  if (dynamic_cast<CReportStatistics*>(report.get()) != nullptr) report->forcedFlags = forcedStatisticFlags_;
  report->Attach(document_, &data_);
  sections_.push_back(std::move(report));
}

void CReportGrid::SetDocument(CBrenicDoc* document) {
  document_ = document;
  for (const auto& report : sections_) report->Attach(document_, &data_);
}

bool CReportGrid::HasSensors() const { return document_ != nullptr && document_->DataSet().SeriesCount() > 0; }

void CReportGrid::LoadLabels() {
  for (const auto& report : sections_) report->LoadLabels();
}

void CReportGrid::SetGridSize(int columns, int rows) {
  columns_ = std::max(0, columns);
  rows_ = std::max(0, rows);
  if (columns_ == 0 || rows_ == 0) columns_ = rows_ = 0;
  columnRecords_.assign(static_cast<size_t>(columns_) + 1, ColumnRecord());
  displayHeights_.Reset(rows_);
  printHeights_.Reset(rows_);
}

void CReportGrid::Build() {
  CBrenicDoc* doc = document_;
  if (doc == nullptr || doc->DataSet().SeriesCount() == 0 || sections_.empty()) {
    SetGridSize(0, 0);
    return;
  }
  for (const auto& report : sections_) report->Build();
  lead_ = readings_ != nullptr ? static_cast<int>(readings_->fixedColumns) : 1;
  for (const auto& report : sections_) {
    if (report.get() != readings_) report->firstValueColumn = static_cast<uint32_t>(lead_);
  }
  const CGraphDataSet& set = doc->DataSet();
  const int sensors = static_cast<int>(set.SeriesCount());
  // The rows of every section, which must stay within what a grid can count.
  int64_t rows = 1;
  sectionFirst_.clear();
  for (const auto& report : sections_) {
    sectionFirst_.push_back(static_cast<int>(std::min<int64_t>(rows, INT32_MAX)));
    rows += report->rows;
  }
  SetGridSize(lead_ + sensors, static_cast<int>(std::min<int64_t>(rows, INT32_MAX - 1)));
  for (int s = 0; s < sensors; ++s) {
    ColumnRecord& record = ColumnAt(lead_ + s);
    const SELECTION_ENTRY* entry = set.GetSeriesEntry(static_cast<size_t>(s));
    record.sensorIndex = set.SeriesAt(static_cast<size_t>(s)).sensor;
    record.logger = entry != nullptr ? entry->logger : nullptr;
    if (record.logger != nullptr) record.heading = SensorHeading(record.logger->Sensor(record.sensorIndex), true);
  }
  MarkLoggerRuns(lead_);
}

const CReport* CReportGrid::ReportOfRow(int row, int& reportRow) const {
  if (row < 1) return nullptr;
  for (size_t i = sections_.size(); i-- > 0;) {
    if (row >= sectionFirst_[i]) {
      reportRow = row - sectionFirst_[i];
      return reportRow < static_cast<int>(sections_[i]->rows) ? sections_[i].get() : nullptr;
    }
  }
  return nullptr;
}

bool CReportGrid::IsMergedRow(int row) const {
  int reportRow = 0;
  const CReport* report = ReportOfRow(row, reportRow);
  return report != nullptr && report->IsMergedRow(reportRow);
}

std::string CReportGrid::GetCellText(int column, int row, bool display) const {
  if (row == 0) {
    if (column < lead_) return readings_ != nullptr ? readings_->Label(column).Get(display) : std::string();
    return column < Columns() ? Column(column).heading : std::string();
  }
  int reportRow = 0;
  const CReport* report = ReportOfRow(row, reportRow);
  if (report == nullptr) return {};
  if (report != readings_ && column > 0 && column < lead_) return {};
  return report->CellText(column, reportRow, display);
}

int CReportGrid::GetColumnWidth(int column, bool display) const {
  if (column < 0 || column >= columns_) return 0;
  const ColumnRecord& record = columnRecords_[static_cast<size_t>(column)];
  return (display ? record.displayWidth : record.printWidth) + (column == 0 ? 2 : 0);
}

int CReportGrid::GetRowHeight(int row, bool display) const {
  return (display ? displayHeights_ : printHeights_).Get(row) + (row == 0 ? 2 : 0);
}

void CReportGrid::SetColumnWidth(int column, int width, bool display) {
  if (column < 0 || column >= columns_) return;
  ColumnRecord& record = columnRecords_[static_cast<size_t>(column)];
  (display ? record.displayWidth : record.printWidth) = width;
}

void CReportGrid::SetRowHeight(int row, int height, bool display) {
  (display ? displayHeights_ : printHeights_).Set(row, height);
}

void CReportGrid::SetRowRunHeight(int first, int end, int height, bool display) {
  (display ? displayHeights_ : printHeights_).SetRun(first, end, height);
}

int64_t CReportGrid::RowsHeight(int first, int end, bool display) const {
  return (display ? displayHeights_ : printHeights_).Sum(first, end);
}

int64_t CReportGrid::GetTotalHeight() const { return displayHeights_.Sum(0, rows_) + (rows_ > 0 ? 2 : 0); }

int64_t CReportGrid::ColumnsWidth(int first, int end, bool display) const {
  int64_t total = 0;
  for (int c = std::max(first, 0); c < std::min(end, columns_); ++c) total += GetColumnWidth(c, display);
  return total;
}

int64_t CReportGrid::GetTotalWidth() const { return ColumnsWidth(0, columns_, true); }

QFont CReportGrid::ReportFont(int dpi) {
  QFont font = QApplication::font();
  const CAppSettings* settings = GetAppSettings();
  int points = 10;
  if (settings != nullptr) {
    const LOGFONT& lf = settings->m_dataViewFont;
    if (lf.lfHeight != 0) points = std::abs(lf.lfHeight);
    const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    if (!face.empty() && face != "SYSTEM") font.setFamily(QString::fromStdString(face));
    if (lf.lfWeight >= 600) font.setBold(true);
    font.setItalic(lf.lfItalic != 0);
  }
  font.setPixelSize(std::max(1, (points * dpi + 36) / 72));
  return font;
}

void CReportGrid::MarkLoggerRuns(int firstSensorColumn) {
  int c = firstSensorColumn;
  while (c < columns_) {
    int end = c + 1;
    while (end < columns_ && columnRecords_[static_cast<size_t>(end)].logger == columnRecords_[static_cast<size_t>(c)].logger &&
           columnRecords_[static_cast<size_t>(c)].logger != nullptr)
      ++end;
    ColumnRecord& first = columnRecords_[static_cast<size_t>(c)];
    first.run = end - c;
    if (first.run > 1) first.flags |= ColumnRecord::kRunStart;
    for (int o = c + 1; o < end; ++o) columnRecords_[static_cast<size_t>(o)].covered = true;
    c = end;
  }
}

int CReportGrid::CellSpan(int column, int row) const {
  if (column < 0 || column >= columns_ || !IsMergedRow(row)) return 0;
  const ColumnRecord& record = columnRecords_[static_cast<size_t>(column)];
  if (record.covered) return -1;
  return record.run - 1;
}

namespace {

// A logger's text (its description, a time-zone name, a label line) that is longer than
// this many average characters wraps onto further lines of its cell instead of widening
// the logger's columns, so that the values beside it stay in sight.
constexpr int kWrapCharacters = 40;
// The least room, in average characters, that a text of a sensor column is given however
// narrow its window: below it a text would wrap into more lines than can be read.
constexpr int kLeastRoomCharacters = 12;

// A text's width on one line and the width of its longest word: what it asks of its
// column when it may wrap.
struct TextExtent {
  int whole = 0;
  int longest = 0;
};

TextExtent ExtentOf(const QFontMetrics& metrics, const std::string& text) {
  static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
  TextExtent extent{TextSize(metrics, text).width(), 0};
  for (const QString& word : QString::fromStdString(text).split(kBlanks, Qt::SkipEmptyParts))
    extent.longest = std::max(extent.longest, metrics.horizontalAdvance(word));
  return extent;
}

// The width a text asks when it wraps at `wrapWidth` (0: never): all of it when it fits,
// else the wrapping width, but never less than its longest word.
int WrappedWidth(const TextExtent& extent, int wrapWidth) {
  return wrapWidth <= 0 || extent.whole <= wrapWidth ? extent.whole : std::max(wrapWidth, extent.longest);
}

// The height of a text laid out at most `width` wide, wrapped at its words when wider.
int LaidOutHeight(const QFontMetrics& metrics, const std::string& text, int width) {
  if (text.empty()) return 0;
  const QSize size = TextSize(metrics, text);
  return size.width() <= width ? size.height() : WrappedTextHeight(metrics, text, width);
}

}  // namespace

void CReportGrid::Measure(const QFontMetrics& metrics, int dpi, bool display, int availableWidth, int titleColumns) {
  if (!display) printBands_.clear();
  MeasureColumns(metrics, dpi, display, availableWidth, titleColumns, false);
  // On screen the labels wrap too where the whole grid then fits the width it is shown in,
  // so that no column waits beyond the edge for sideways scrolling.
  if (display && availableWidth > 0 && GetTotalWidth() > availableWidth) {
    const std::vector<ColumnRecord> unwrapped = columnRecords_;
    const int room = displayRoom_;
    MeasureColumns(metrics, dpi, display, availableWidth, titleColumns, true);
    if (GetTotalWidth() > availableWidth) {
      columnRecords_ = unwrapped;
      displayRoom_ = room;
    }
  }
  MeasureRows(metrics, dpi, display);
}

void CReportGrid::MeasureColumns(const QFontMetrics& metrics, int dpi, bool display, int availableWidth,
                                 int titleColumns, bool wrapLabels) {
  const int extra = 2 * GetCellMargin(dpi) + 2;
  const int columns = Columns();
  const int least = kLeastRoomCharacters * metrics.averageCharWidth();
  const int wrapWidth = kWrapCharacters * metrics.averageCharWidth();
  // The leading columns: the widest of their heading, the readings' rule and, for the label
  // column, every label. Only the labels wrap: when asked to, or when the grid is shown so
  // narrow that they would leave less room than a logger's text wraps at.
  std::vector<TextExtent> labels;
  for (int c = std::min(lead_, columns) - 1; c >= 0; --c) {
    int width = TextSize(metrics, GetCellText(c, 0, display)).width();
    for (const auto& section : sections_) {
      if (section.get() == readings_) {
        width = std::max(width, section->ColumnWidth(metrics, c, display));
      } else if (c == 0) {
        for (uint32_t r = 0; r < section->rows; ++r)
          labels.push_back(ExtentOf(metrics, section->CellText(c, static_cast<int>(r), display)));
      }
    }
    if (c == 0) {
      int whole = width;
      for (const TextExtent& label : labels) whole = std::max(whole, label.whole);
      if (wrapLabels || (availableWidth > 0 && availableWidth - whole - 2 * extra < wrapWidth)) {
        for (const TextExtent& label : labels) width = std::max(width, WrappedWidth(label, least));
      } else {
        width = whole;
      }
    }
    SetColumnWidth(c, width + extra, display);
  }
  // The room of a sensor column's text: what the title columns leave of the width the
  // grid is shown in.
  int room = 0;
  if (availableWidth > 0) {
    const int64_t titles = ColumnsWidth(0, titleColumns, display);
    room = static_cast<int>(std::clamp<int64_t>(availableWidth - titles - extra, least, INT32_MAX));
  }
  (display ? displayRoom_ : printRoom_) = room;
  // What the texts of each sensor column ask: the ones that never wrap (the readings'),
  // the others, and a logger's texts that its run of columns shares.
  struct ColumnTexts {
    int fixed = 0;
    std::vector<TextExtent> own;
    std::vector<TextExtent> shared;
  };
  std::vector<ColumnTexts> texts(static_cast<size_t>(std::max(0, columns - lead_)));
  for (int c = lead_; c < columns; ++c) {
    ColumnTexts& column = texts[static_cast<size_t>(c - lead_)];
    column.own.push_back(ExtentOf(metrics, GetCellText(c, 0, display)));
    for (const auto& section : sections_) {
      const CReport& report = *section;
      if (&report == readings_) {
        column.fixed = std::max(column.fixed, report.ColumnWidth(metrics, c, display));
        continue;
      }
      for (uint32_t r = 0; r < report.rows; ++r) {
        const bool merged = report.IsMergedRow(static_cast<int>(r));
        if (merged && Column(c).covered) continue;
        const std::string text = report.CellText(c, static_cast<int>(r), display);
        if (!text.empty()) (merged ? column.shared : column.own).push_back(ExtentOf(metrics, text));
      }
    }
  }
  // The widths of every column when a sensor column's texts wrap at `wrap`: a logger's
  // shared texts wrap at no more than kWrapCharacters and are spread over its run (measured
  // last to first, so that a run's first column widens its others).
  auto widthsAt = [&](int wrap) {
    std::vector<int> widths(static_cast<size_t>(columns));
    for (int c = 0; c < lead_ && c < columns; ++c) widths[static_cast<size_t>(c)] = GetColumnWidth(c, display);
    for (int c = columns - 1; c >= lead_; --c) {
      const ColumnTexts& column = texts[static_cast<size_t>(c - lead_)];
      const int run = Column(c).run;
      int sharedWrap = wrapWidth;
      if (room > 0) sharedWrap = std::min({wrapWidth, room, run * (wrap + extra) - extra});
      int own = column.fixed;
      for (const TextExtent& extent : column.own) own = std::max(own, WrappedWidth(extent, wrap));
      int shared = 0;
      for (const TextExtent& extent : column.shared) shared = std::max(shared, WrappedWidth(extent, sharedWrap));
      int width = std::max(own, shared);
      if (run > 1) {
        width = std::max(own, (std::max(shared, own) + run - 1) / run);
        for (int o = c + 1; o < c + run && o < columns; ++o)
          widths[static_cast<size_t>(o)] = std::max(widths[static_cast<size_t>(o)], width + extra);
      }
      widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], width + extra);
    }
    return widths;
  };
  // Texts wrap at the room; and when the sensor columns would then need more bands of the
  // width beside the leading columns (more screens, or more pages across) than narrower
  // texts would, at the widest that needs no more than those, but never narrower than the
  // least room.
  int wrap = room;
  if (room > 0) {
    const std::vector<bool> keep = CoveredColumns();
    const int leading = display ? lead_ : std::min(titleColumns, lead_);
    const int64_t beside = availableWidth - extra - ColumnsWidth(0, leading, display);
    auto bands = [&](int at) { return BandColumns(widthsAt(at), availableWidth, leading, keep).size(); };
    const size_t widest = beside >= least ? bands(room) : 0;
    const size_t fewest = beside >= least ? bands(std::min(room, least)) : 0;
    if (fewest < widest) {
      int fits = std::min(room, least);
      int wider = room;
      while (wider - fits > 1) {
        const int middle = fits + (wider - fits) / 2;
        (bands(middle) == fewest ? fits : wider) = middle;
      }
      wrap = fits;
    }
  }
  const std::vector<int> widths = widthsAt(wrap);
  for (int c = lead_; c < columns; ++c) SetColumnWidth(c, widths[static_cast<size_t>(c)], display);
}

void CReportGrid::MeasureRows(const QFontMetrics& metrics, int dpi, bool display) {
  const int margin = GetCellMargin(dpi);
  const int extra = 2 * margin + 2;
  const int columns = Columns();
  const int rows = Rows();
  // A leading column's text is laid out in the column as measured (the labels wrapped
  // there when narrow).
  auto limit = [&](int c, int span) {
    return c < lead_ ? GetColumnWidth(c, display) - extra - (c == 0 ? 2 : 0) : TextLimit(c, span, display, margin);
  };
  // Row heights: the heading row as tall as its tallest heading; growth rows as tall; every
  // other row one line, or the lines a text wrapped in its cell takes.
  int heading = 0;
  for (int c = 0; c < columns; ++c) heading = std::max(heading, LaidOutHeight(metrics, GetCellText(c, 0, display), limit(c, 0)));
  const int line = sections_.empty() ? metrics.height() : sections_.front()->GetLineHeight(metrics);
  heading = std::max(heading, line);
  // The readings (or nothing) first become the run, so that no other row is held twice.
  bool run = false;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].get() != readings_) continue;
    const int first = sectionFirst_[i];
    SetRowRunHeight(first, static_cast<int>(std::min<int64_t>(int64_t{first} + readings_->rows, rows)), line + extra,
                    display);
    run = true;
  }
  if (!run) SetRowRunHeight(rows, rows, 0, display);
  SetRowHeight(0, heading + extra, display);
  for (size_t i = 0; i < sections_.size(); ++i) {
    const CReport& report = *sections_[i];
    const int first = sectionFirst_[i];
    const int end = static_cast<int>(std::min<int64_t>(int64_t{first} + report.rows, rows));
    if (&report == readings_) continue;
    for (int r = first; r < end; ++r) {
      int height = report.IsDoubleRow(r - first) ? std::max(heading, 2 * line) : line;
      for (int c = 0; c < columns; ++c) {
        if (c > 0 && c < lead_) continue;
        const int span = CellSpan(c, r);
        if (span < 0) continue;
        height = std::max(height, LaidOutHeight(metrics, report.CellText(c, r - first, display), limit(c, span)));
      }
      SetRowHeight(r, height + extra, display);
    }
  }
}

int CReportGrid::TextLimit(int column, int span, bool display, int margin) const {
  auto inside = [&](int first, int end) {
    return static_cast<int>(std::clamp<int64_t>(ColumnsWidth(first, end, display) - 2 * int64_t{margin}, 1, INT32_MAX));
  };
  int limit = inside(column, column + span + 1);
  const int room = Room(display);
  if (room > 0) limit = std::min(limit, room);
  if (!display) {
    // On paper a cell that spans columns of several bands is printed on each of them, in
    // the part of it there.
    for (const CReportBand& band : printBands_) {
      const int first = std::max(column, band.first);
      const int end = std::min(column + span + 1, band.end);
      if (first < end) limit = std::min(limit, inside(first, end));
    }
  }
  return limit;
}

int CReportGrid::CellAlignment(int column, int row) const {
  int reportRow = 0;
  const CReport* report = row > 0 ? ReportOfRow(row, reportRow) : nullptr;
  return report != nullptr ? report->CellAlignment(column, reportRow) : static_cast<int>(Qt::AlignCenter);
}

QRect CReportGrid::CellInner(const QRect& rect, int column, int row, const CReportDrawContext& context) {
  // Headings on screen are raised buttons, whose edge takes two pixels.
  if ((context.flags & CReportDrawContext::kPrintLook) == 0 && (row == 0 || column == 0))
    return rect.adjusted(2, 2, -2, -2);
  const int margin = GetCellMargin(context.dpi);
  return rect.adjusted(margin, margin, -margin, -margin);
}

QRect CReportGrid::TextBox(const QFontMetrics& metrics, const QRect& inner, const QRect& visible, int column,
                           int row, const CReportDrawContext& context) const {
  const bool display = context.Display();
  const std::string text = GetCellText(column, row, display);
  if (text.empty() || inner.isEmpty()) return {};
  int limit = inner.width();
  if (column >= lead_)
    limit = std::min(limit, TextLimit(column, std::max(0, CellSpan(column, row)), display, GetCellMargin(context.dpi)));
  const int width = std::max(1, std::min(TextSize(metrics, text).width(), limit));
  const int alignment = CellAlignment(column, row);
  int x = inner.left();
  if ((alignment & Qt::AlignRight) != 0) {
    x = inner.right() - width + 1;
  } else if ((alignment & Qt::AlignHCenter) != 0) {
    x = inner.left() + (inner.width() - width) / 2;
  }
  // A cell partly out of sight shows its text in the part in sight, when it fits there.
  if (!visible.isEmpty()) {
    if (x + width - 1 > visible.right()) x = std::max(inner.left(), visible.right() - width + 1);
    if (x < visible.left()) x = std::min(inner.right() - width + 1, visible.left());
  }
  return QRect(x, inner.top(), width, inner.height());
}

std::vector<bool> CReportGrid::CoveredColumns() const {
  std::vector<bool> covered(static_cast<size_t>(columns_));
  for (int c = 0; c < columns_; ++c) covered[static_cast<size_t>(c)] = Column(c).covered;
  return covered;
}

std::vector<CReportBand> CReportGrid::PrintBands(int pageWidth, int titleColumns) const {
  std::vector<int> widths(static_cast<size_t>(columns_));
  for (int c = 0; c < columns_; ++c) widths[static_cast<size_t>(c)] = GetColumnWidth(c, false);
  std::vector<CReportBand> bands = BandColumns(widths, pageWidth, titleColumns, CoveredColumns());
  // A band ends with its last row that holds a text in its or the title columns: rows
  // below it would print as an empty grid.
  for (CReportBand& band : bands) {
    band.rowEnd = 1;
    for (int r = rows_ - 1; r >= 1 && band.rowEnd == 1; --r) {
      for (int c = 0; c < band.end; ++c) {
        if (c == titleColumns && c < band.first) c = band.first;
        if (!GetCellText(c, r, false).empty()) {
          band.rowEnd = r + 1;
          break;
        }
      }
    }
  }
  return bands;
}

// ---- drawing ----

void CReportGrid::DrawCell(QPainter& painter, const QRect& rect, const QRect& bounds, int column, int row,
                           const CReportDrawContext& context) const {
  const bool paper = (context.flags & CReportDrawContext::kPrintLook) != 0;
  // On paper the part of a cell on the page is a cell of its own, closed on every side.
  const QRect cell = paper ? rect.intersected(bounds) : rect;
  if (cell.isEmpty()) return;
  const QRect inner = CellInner(cell, column, row, context);
  if (!paper && (row == 0 || column == 0)) {
    // Headings on screen are raised buttons.
    const QPalette& palette = QApplication::palette();
    DrawEdge(painter, cell, EdgeKind::kRaised, palette);
    painter.fillRect(inner, palette.color(QPalette::Button));
    painter.setPen(palette.color(QPalette::ButtonText));
  } else {
    painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    if (column == 0 || (paper && cell.left() <= 0)) painter.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
    if (row == 0 || (paper && cell.top() <= 0)) painter.drawLine(cell.left(), cell.top(), cell.right(), cell.top());
  }
  // A cell of one column wholly in sight has its text where its alignment puts it in the
  // cell, without measuring it.
  const QRect box = CellSpan(column, row) == 0 && bounds.contains(inner)
                        ? inner
                        : TextBox(painter.fontMetrics(), inner, inner.intersected(bounds), column, row, context);
  if (row == 0) {
    DrawCellText(painter, box, Qt::AlignCenter, GetCellText(column, row, context.Display()));
    return;
  }
  int reportRow = 0;
  const CReport* report = ReportOfRow(row, reportRow);
  if (report == nullptr) return;
  if (report != readings_ && column > 0 && column < lead_) return;
  report->DrawCell(painter, inner, box, column, reportRow, context);
}

void CReportGrid::DrawOneCell(QPainter& painter, const QRect& rect, const QRect& bounds, int column, int row,
                              const CReportDrawContext& context) const {
  const QPen pen = painter.pen();
  DrawCell(painter, rect, bounds, column, row, context);
  painter.setPen(pen);
}

void CReportGrid::DrawCellRange(QPainter& painter, const QRect& origin, int firstColumn, int firstRow,
                                int endColumn, int endRow, const CReportDrawContext& context) const {
  const bool display = context.Display();
  const CReportData* data = context.data != nullptr ? context.data : &data_;
  const bool system = (data->flags & CReportData::kSystemColours) != 0 && display;
  const QPalette& palette = QApplication::palette();
  const QColor back = system ? palette.color(QPalette::Base) : ColorFromRef(data->pageBack);
  painter.fillRect(origin, back);
  if (!HasSensors()) return;
  const QColor ink = system ? palette.color(QPalette::Text) : ColorFromRef(data->textColour);
  painter.setPen(QPen(system ? palette.color(QPalette::Mid) : ink, 0));
  painter.setFont(ReportFont(context.dpi));
  painter.setBackgroundMode(Qt::TransparentMode);
  // The area in sight: the origin rectangle within the painter's clip.
  const QRect bounds = painter.hasClipping() ? origin.intersected(painter.clipBoundingRect().toAlignedRect()) : origin;
  endColumn = std::min(endColumn, columns_);
  endRow = std::min(endRow, rows_);
  int x = origin.left();
  for (int c = firstColumn; c < endColumn && x <= origin.right(); ++c) {
    const int w = GetColumnWidth(c, display);
    int y = origin.top();
    for (int r = firstRow; r < endRow && y <= origin.bottom(); ++r) {
      const int h = GetRowHeight(r, display);
      const int span = CellSpan(c, r);
      if (span >= 0) {
        const int width = static_cast<int>(ColumnsWidth(c, c + span + 1, display));
        DrawOneCell(painter, QRect(x, y, width, h), bounds, c, r, context);
      } else if (c == firstColumn) {
        // The first column of the range is covered by a span that starts to its left.
        int owner = c;
        int ox = x;
        while (owner > 0 && CellSpan(owner, r) < 0) {
          --owner;
          ox -= GetColumnWidth(owner, display);
        }
        const int width = static_cast<int>(ColumnsWidth(owner, owner + CellSpan(owner, r) + 1, display));
        DrawOneCell(painter, QRect(ox, y, width, h), bounds, owner, r, context);
      }
      y += h;
    }
    x += w;
  }
}

// ---- copying ----

std::string CReportGrid::CopyText(int firstRow, int endRow) const {
  std::string text;
  firstRow = std::clamp(firstRow, 0, rows_);
  endRow = std::clamp(endRow, firstRow, rows_);
  text.reserve(static_cast<size_t>(endRow - firstRow) * static_cast<size_t>(columns_) * 12);
  for (int r = firstRow; r < endRow; ++r) {
    for (int c = 0; c < columns_; ++c) {
      std::string cell = GetCellText(c, r, true);
      for (char& ch : cell) {
        if (static_cast<unsigned char>(ch) < 32) ch = ' ';
      }
      text += cell;
      text += c + 1 < columns_ ? "\t" : "\r\n";
    }
  }
  return text;
}

// ---- printing ----

int CReportGrid::PrintTo(QPrinter& printer, int from, int to) {
  pages_.clear();
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const int dpi = std::max(1, printer.logicalDpiY());
  const int pageWidth = printer.width();
  const int pageHeight = printer.height();
  // The print copy of the colours: black on white, the cell colours as they are.
  CReportData printData(data_);
  printData.flags = static_cast<uint16_t>(printData.flags & ~CReportData::kSystemColours);
  printData.pageBack = Rgb(255, 255, 255);
  printData.textColour = Rgb(0, 0, 0);
  CReportDrawContext context;
  context.flags = CReportDrawContext::kPrintSizes | CReportDrawContext::kPrintLook;
  if (CBrenicDoc* doc = document_) {
    context.calculatedValues = doc->DataSet().displayFlags;
    context.userCalculation = doc->DataSet().secondDisplayFlags;
  }
  context.dpi = dpi;
  context.data = &printData;
  const QFont font = ReportFont(dpi);
  painter.setFont(font);
  if (!HasSensors() || columns_ == 0) {
    painter.end();
    return 1;
  }
  const QFontMetrics metrics(font, &printer);
  const std::string footer = LoadPrintString(402).substr(0, 63);
  const int footerHeight = footer.empty() ? 0 : 2 * metrics.height();
  const int usableHeight = pageHeight - footerHeight;
  // Every page repeats the labels (and a readings report's reading columns) at its left
  // and the headings at its top, so that each value is printed beside what it is, as long
  // as they leave most of the page to the values.
  auto titlesFit = [&](int titles) { return ColumnsWidth(0, titles, false) * 5 <= int64_t{pageWidth} * 3; };
  int titleColumns = lead_;
  MeasureColumns(metrics, dpi, false, pageWidth, titleColumns, false);
  while (titleColumns > 0 && !titlesFit(titleColumns)) {
    titleColumns = titleColumns > 1 ? 1 : 0;
    MeasureColumns(metrics, dpi, false, pageWidth, titleColumns, false);
  }
  printBands_ = PrintBands(pageWidth, titleColumns);
  MeasureRows(metrics, dpi, false);
  CRowHeights heights = printHeights_;
  heights.Set(0, GetRowHeight(0, false));
  const int titleRows = int64_t{heights.Get(0)} * 5 <= int64_t{usableHeight} * 2 ? 1 : 0;
  pages_ = PaginateBands(printBands_, heights, usableHeight, titleColumns, titleRows);
  const int count = static_cast<int>(pages_.size());
  if (from <= 0) from = 1;
  if (to <= 0 || to > count) to = count;
  auto width = [&](int first, int end) {
    return static_cast<int>(std::min<int64_t>(ColumnsWidth(first, end, false), INT32_MAX / 2));
  };
  auto height = [&](int first, int end) {
    return static_cast<int>(std::min<int64_t>(heights.Sum(first, end), INT32_MAX / 2));
  };
  // Draws the cells [c0, c1) x [r0, r1) from `corner` within `clip`.
  auto drawPart = [&](const QRect& clip, QPoint corner, int c0, int r0, int c1, int r1) {
    if (clip.isEmpty() || c1 <= c0 || r1 <= r0) return;
    painter.save();
    painter.setClipRect(clip);
    const QRect origin(corner, QPoint(std::min(clip.right(), corner.x() + width(c0, c1) - 1),
                                      std::min(clip.bottom(), corner.y() + height(r0, r1) - 1)));
    DrawCellRange(painter, origin, c0, r0, c1, r1, context);
    painter.restore();
  };
  bool first = true;
  for (int n = from; n <= to; ++n) {
    if (!first) printer.newPage();
    first = false;
    const CReportPage& page = pages_[static_cast<size_t>(n - 1)];
    painter.fillRect(QRect(0, 0, pageWidth, pageHeight), Qt::white);
    if (!footer.empty()) {
      painter.setPen(ColorFromRef(printData.textColour));
      painter.setFont(font);
      painter.drawText(QRect(0, 0, pageWidth, pageHeight), Qt::AlignBottom | Qt::AlignRight | Qt::TextSingleLine,
                       QString::fromStdString(FormatString(footer.c_str(), static_cast<unsigned>(n),
                                                           static_cast<unsigned>(count))));
    }
    const int left = width(0, page.titleColumns);
    const int top = height(0, page.titleRows);
    const QPoint body(left + page.xOffset, top + page.yOffset);
    // The body first, then the titles: a part's background never covers the lines that
    // its neighbours draw along their shared edge.
    drawPart(QRect(QPoint(left, top), QPoint(pageWidth - 1, usableHeight - 1)), body, page.firstColumn,
             page.firstRow, page.endColumn, page.endRow);
    drawPart(QRect(QPoint(0, top), QPoint(left - 1, usableHeight - 1)), QPoint(0, body.y()), 0, page.firstRow,
             page.titleColumns, page.endRow);
    drawPart(QRect(QPoint(left, 0), QPoint(pageWidth - 1, top - 1)), QPoint(body.x(), 0), page.firstColumn, 0,
             page.endColumn, page.titleRows);
    drawPart(QRect(QPoint(0, 0), QPoint(left - 1, top - 1)), QPoint(0, 0), 0, 0, page.titleColumns, page.titleRows);
  }
  painter.end();
  return count;
}
