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

// ---- pagination ----

std::vector<CReportPage> PaginateGrid(const std::vector<int>& columnWidths, const CRowHeights& rowHeights,
                                      int pageWidth, int pageHeight) {
  std::vector<CReportPage> pages;
  if (pageWidth <= 0 || pageHeight <= 0) return pages;
  const int columns = static_cast<int>(columnWidths.size());
  const int rows = rowHeights.Count();
  auto paginateRows = [&](int firstColumn, int endColumn, int xOffset) {
    int64_t y = 0;
    int first = 0;
    int end = 0;
    int yOffset = 0;
    for (int r = 0; r < rows; ++r) {
      int64_t h = rowHeights.Get(r);
      if (y + h <= pageHeight) {
        ++end;
        y += h;
        if (r == rows - 1) pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
        continue;
      }
      if (y > 0) {
        if (end > first) pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
        first = end;
        y = 0;
        yOffset = 0;
      }
      ++end;
      while (h > pageHeight) {
        h -= pageHeight;
        pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
        yOffset -= pageHeight;
      }
      y = h;
      if (r == rows - 1) pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
    }
  };
  int64_t x = 0;
  int first = 0;
  int end = 0;
  int xOffset = 0;
  for (int c = 0; c < columns; ++c) {
    int64_t w = columnWidths[static_cast<size_t>(c)];
    if (x + w <= pageWidth) {
      ++end;
      x += w;
      if (c == columns - 1) paginateRows(first, end, xOffset);
      continue;
    }
    if (x > 0) {
      if (end > first) paginateRows(first, end, xOffset);
      first = end;
      x = 0;
      xOffset = 0;
    }
    ++end;
    while (w > pageWidth) {
      w -= pageWidth;
      paginateRows(first, end, xOffset);
      xOffset -= pageWidth;
    }
    x = w;
    if (c == columns - 1) paginateRows(first, end, xOffset);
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

int64_t CReportGrid::GetTotalWidth() const {
  int64_t total = 0;
  for (int c = 0; c < columns_; ++c) total += GetColumnWidth(c, true);
  return total;
}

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

// The width a text that spans a logger's columns asks of them: all of it when it is
// short, else the wrapping width, but never less than its longest word.
int SpanningTextWidth(const QFontMetrics& metrics, const std::string& text, int wrapWidth) {
  const int whole = TextSize(metrics, text).width();
  if (whole <= wrapWidth) return whole;
  int longest = 0;
  for (const QString& word : QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\\s+")),
                                                              Qt::SkipEmptyParts))
    longest = std::max(longest, metrics.horizontalAdvance(word));
  return std::max(wrapWidth, longest);
}

}  // namespace

void CReportGrid::Measure(const QFontMetrics& metrics, int dpi, bool display) {
  const int margin = GetCellMargin(dpi);
  const int extra = 2 * margin + 2;
  const int columns = Columns();
  const int rows = Rows();
  const int wrapWidth = kWrapCharacters * metrics.averageCharWidth();
  // Column widths: headings and every cell; the readings by their width rule; a logger's
  // merged rows shared among the columns of its run (measured last to first, so that a
  // run's first column sees its others), a long text there wrapping rather than widening.
  for (int c = columns - 1; c >= 0; --c) {
    int other = TextSize(metrics, GetCellText(c, 0, display)).width();
    int merged = 0;
    const ColumnRecord& record = Column(c);
    for (size_t i = 0; i < sections_.size(); ++i) {
      const CReport& report = *sections_[i];
      if (&report == readings_) {
        other = std::max(other, report.ColumnWidth(metrics, c, display));
        continue;
      }
      if (c > 0 && c < lead_) continue;
      for (uint32_t r = 0; r < report.rows; ++r) {
        const std::string text = report.CellText(c, static_cast<int>(r), display);
        if (c >= lead_ && report.IsMergedRow(static_cast<int>(r))) {
          if (!record.covered) merged = std::max(merged, SpanningTextWidth(metrics, text, wrapWidth));
        } else {
          other = std::max(other, TextSize(metrics, text).width());
        }
      }
    }
    int width = std::max(other, merged);
    if (c >= lead_ && record.run > 1) {
      width = std::max(other, (std::max(merged, other) + record.run - 1) / record.run);
      for (int o = c + 1; o < c + record.run && o < columns; ++o) {
        if (GetColumnWidth(o, display) < width + extra) SetColumnWidth(o, width + extra, display);
      }
    }
    SetColumnWidth(c, width + extra, display);
  }
  // Row heights: the heading row as tall as its tallest heading; growth rows as tall; every
  // other row one line, or the lines its logger's wrapped text takes in the columns it
  // spans.
  int heading = 0;
  for (int c = 0; c < columns; ++c) heading = std::max(heading, TextSize(metrics, GetCellText(c, 0, display)).height());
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
      if (report.IsMergedRow(r - first)) {
        for (int c = lead_; c < columns; ++c) {
          const int span = CellSpan(c, r);
          if (span < 0) continue;
          int width = -2 * margin;
          for (int s = 0; s <= span && c + s < columns; ++s) width += GetColumnWidth(c + s, display);
          height = std::max(height, WrappedTextHeight(metrics, report.CellText(c, r - first, display), width));
        }
      }
      SetRowHeight(r, height + extra, display);
    }
  }
}

// ---- drawing ----

void CReportGrid::DrawCell(QPainter& painter, const QRect& rect, int column, int row,
                           const CReportDrawContext& context) const {
  QRect inner = rect;
  const int margin = GetCellMargin(context.dpi);
  if ((context.flags & CReportDrawContext::kPrintLook) == 0 && (row == 0 || column == 0)) {
    // Headings on screen are raised buttons.
    const QPalette& palette = QApplication::palette();
    inner = DrawEdge(painter, rect, EdgeKind::kRaised, palette);
    painter.fillRect(inner, palette.color(QPalette::Button));
    painter.setPen(palette.color(QPalette::ButtonText));
  } else {
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (column == 0) painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    if (row == 0) painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    inner = rect.adjusted(margin, margin, -margin, -margin);
  }
  if (row == 0) {
    const std::string text = GetCellText(column, row, context.Display());
    painter.drawText(inner, Qt::AlignCenter, QString::fromStdString(text));
    return;
  }
  int reportRow = 0;
  const CReport* report = ReportOfRow(row, reportRow);
  if (report == nullptr) return;
  if (report != readings_ && column > 0 && column < lead_) return;
  report->DrawCell(painter, inner, column, reportRow, context);
}

void CReportGrid::DrawOneCell(QPainter& painter, const QRect& rect, int column, int row,
                              const CReportDrawContext& context) const {
  const QPen pen = painter.pen();
  DrawCell(painter, rect, column, row, context);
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
        int width = w;
        for (int s = 1; s <= span && c + s < columns_; ++s) width += GetColumnWidth(c + s, display);
        DrawOneCell(painter, QRect(x, y, width, h), c, r, context);
      } else if (c == firstColumn) {
        // The first column of the range is covered by a span that starts to its left.
        int owner = c;
        int ox = x;
        while (owner > 0 && CellSpan(owner, r) < 0) {
          --owner;
          ox -= GetColumnWidth(owner, display);
        }
        int width = 0;
        for (int s = 0; s <= CellSpan(owner, r) && owner + s < columns_; ++s) width += GetColumnWidth(owner + s, display);
        DrawOneCell(painter, QRect(ox, y, width, h), owner, r, context);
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
  Measure(metrics, dpi, false);
  std::vector<int> widths(static_cast<size_t>(columns_));
  for (int c = 0; c < columns_; ++c) widths[static_cast<size_t>(c)] = GetColumnWidth(c, false);
  CRowHeights heights = printHeights_;
  heights.Set(0, printHeights_.Get(0) + 2);
  pages_ = PaginateGrid(widths, heights, pageWidth, pageHeight - footerHeight);
  const int count = static_cast<int>(pages_.size());
  if (from <= 0) from = 1;
  if (to <= 0 || to > count) to = count;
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
    painter.save();
    const QRect area(QPoint(page.xOffset, page.yOffset), QPoint(pageWidth - 1, pageHeight - footerHeight - 1));
    painter.setClipRect(QRect(0, 0, pageWidth, pageHeight - footerHeight));
    DrawCellRange(painter, area, page.firstColumn, page.firstRow, page.endColumn, page.endRow, context);
    painter.restore();
  }
  painter.end();
  return count;
}
