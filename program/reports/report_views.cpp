#include "program/reports/report_views.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/document/logger.h"
#include "program/reports/report_oos.h"
#include "program/reports/report_overview.h"
#include "program/reports/report_readings.h"
#include "program/reports/report_statistics.h"
#include "program/controls/draw_edge.h"

CReportGridView::CReportGridView(QWidget* parent) : CReportView(parent) {}

CReportGridView::~CReportGridView() = default;

void CReportGridView::AddSection(std::unique_ptr<CReport> report) {
  if (auto* readings = dynamic_cast<CReportReadings*>(report.get())) readings_ = readings;
  if (dynamic_cast<CReportStatistics*>(report.get()) != nullptr) report->forcedFlags = forcedStatisticFlags;
  sections_.push_back(std::move(report));
}

void CReportGridView::OnInitialUpdate() {
  for (const auto& report : sections_) report->LoadLabels();
  CReportView::OnInitialUpdate();
}

void CReportGridView::BuildGrid() {
  CBrenicDoc* doc = Doc();
  if (doc == nullptr || doc->DataSet().SeriesCount() == 0 || sections_.empty()) {
    SetGridSize(0, 0);
    CReportView::BuildGrid();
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
    if (record.logger != nullptr) record.heading = SensorHeading(record.logger->m_sensors[record.sensorIndex], true);
  }
  MarkLoggerRuns(lead_);
  MeasureDisplay();
  CReportView::BuildGrid();
}

const CReport* CReportGridView::ReportOfRow(int row, int& reportRow) const {
  if (row < 1) return nullptr;
  for (size_t i = sections_.size(); i-- > 0;) {
    if (row >= sectionFirst_[i]) {
      reportRow = row - sectionFirst_[i];
      return reportRow < static_cast<int>(sections_[i]->rows) ? sections_[i].get() : nullptr;
    }
  }
  return nullptr;
}

bool CReportGridView::IsMergedRow(int row) const {
  int reportRow = 0;
  const CReport* report = ReportOfRow(row, reportRow);
  return report != nullptr && report->IsMergedRow(reportRow);
}

std::string CReportGridView::GetCellText(int column, int row, bool display) const {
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

void CReportGridView::DrawCell(QPainter& painter, const QRect& rect, int column, int row,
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

void CReportGridView::MeasureGrid(const QFontMetrics& metrics, int dpi, bool display) {
  const int extra = 2 * GetCellMargin(dpi) + 2;
  const int columns = Columns();
  const int rows = Rows();
  // Row heights: the heading row as tall as its tallest heading; growth rows as tall; every
  // other row one line.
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
      SetRowHeight(r, (report.IsDoubleRow(r - first) ? std::max(heading, 2 * line) : line) + extra, display);
    }
  }
  // Column widths: headings and every cell; the readings by their width rule; a logger's
  // merged rows shared among the columns of its run (measured last to first, so that a
  // run's first column sees its others).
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
        const int w = TextSize(metrics, report.CellText(c, static_cast<int>(r), display)).width();
        if (c >= lead_ && report.IsMergedRow(static_cast<int>(r))) {
          if (!record.covered) merged = std::max(merged, w);
        } else {
          other = std::max(other, w);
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
}

// ---- the six views ----

CReadingListView::CReadingListView(QWidget* parent) : CReportGridView(parent) {
  AddSection(std::make_unique<CReportReadings>(this));
}

CReadingReportView::CReadingReportView(QWidget* parent) : CReportGridView(parent) {
  forcedStatisticFlags = 7;
  AddSection(std::make_unique<CReportOverview>(this));
  AddSection(std::make_unique<CReportStatistics>(this));
  AddSection(std::make_unique<CReportReadings>(this));
  AddSection(std::make_unique<CReportOOS>(this));
}

CStatsSummaryView::CStatsSummaryView(QWidget* parent) : CReportGridView(parent) {
  AddSection(std::make_unique<CReportOverview>(this));
}

CStatsView::CStatsView(QWidget* parent) : CReportGridView(parent) {
  forcedStatisticFlags = 7;
  AddSection(std::make_unique<CReportLoggerInfo>(this));
  AddSection(std::make_unique<CReportStatistics>(this));
}

CSummaryAnalysisView::CSummaryAnalysisView(QWidget* parent) : CReportGridView(parent) {
  forcedStatisticFlags = 7;
  AddSection(std::make_unique<CReportOverview>(this));
  AddSection(std::make_unique<CReportStatistics>(this));
  AddSection(std::make_unique<CReportOOS>(this));
}

CStatsOOSView::CStatsOOSView(QWidget* parent) : CReportGridView(parent) {
  AddSection(std::make_unique<CReportLoggerInfo>(this));
  AddSection(std::make_unique<CReportOOS>(this));
}

fw::CView* NewReportView(uint32_t viewType) {
  switch (viewType) {
    case 0x101: return new CReadingListView();
    case 0x102: return new CReadingReportView();
    case 0x800: return new CStatsSummaryView();
    case 0x801: return new CStatsView();
    case 0x802: return new CSummaryAnalysisView();
    case 0x803: return new CStatsOOSView();
    default: return nullptr;
  }
}

void InstallReportViews() {
  for (uint32_t type : {0x101u, 0x102u, 0x800u, 0x801u, 0x802u, 0x803u})
    RegisterViewClass(type, [type] { return NewReportView(type); });
}
