// The six report views of a document. Each is a grid of report sections under one
// heading row: the reading list (the document's default view) shows the readings alone;
// the reading report, statistics summary, statistics, summary analysis and
// out-of-specification views stack the overview, statistics, readings and
// out-of-specification reports (and the logger information rows) in their own order.
#pragma once

#include <memory>
#include <vector>

#include "program/reports/report_view.h"

class CReportReadings;
class CReportOverview;
class CReportStatistics;
class CReportOOS;
class CReportLoggerInfo;

class CReportGridView : public CReportView {
  Q_OBJECT

 public:
  explicit CReportGridView(QWidget* parent = nullptr);
  ~CReportGridView() override;

  void OnInitialUpdate() override;
  void BuildGrid() override;
  std::string GetCellText(int column, int row, bool display) const override;
  void DrawCell(QPainter& painter, const QRect& rect, int column, int row,
                const CReportDrawContext& context) const override;
  bool IsMergedRow(int row) const override;
  void MeasureGrid(const QFontMetrics& metrics, int dpi, bool display) override;

  // The report and its row that grid row `row` (1 and below) shows; null for row 0.
  const CReport* ReportOfRow(int row, int& reportRow) const;
  // The number of leading label columns.
  int LeadingColumns() const { return lead_; }

 protected:
  // Sections in grid order; the view owns the reports.
  void AddSection(std::unique_ptr<CReport> report);
  CReportReadings* readings_ = nullptr;

 private:
  std::vector<std::unique_ptr<CReport>> sections_;
  std::vector<int> sectionFirst_;  // grid row of each section's first row
  int lead_ = 1;
};

// Template 112 (view type 0x101): the readings alone.
class CReadingListView : public CReportGridView {
  Q_OBJECT
 public:
  explicit CReadingListView(QWidget* parent = nullptr);
};

// Template 113 (0x102): overview, statistics, readings, out of specification.
class CReadingReportView : public CReportGridView {
  Q_OBJECT
 public:
  explicit CReadingReportView(QWidget* parent = nullptr);
};

// Template 117 (0x800): the overview.
class CStatsSummaryView : public CReportGridView {
  Q_OBJECT
 public:
  explicit CStatsSummaryView(QWidget* parent = nullptr);
};

// Template 118 (0x801): logger information and statistics.
class CStatsView : public CReportGridView {
  Q_OBJECT
 public:
  explicit CStatsView(QWidget* parent = nullptr);
};

// Template 119 (0x802): overview, statistics, out of specification.
class CSummaryAnalysisView : public CReportGridView {
  Q_OBJECT
 public:
  explicit CSummaryAnalysisView(QWidget* parent = nullptr);
};

// Template 120 (0x803): logger information and out of specification.
class CStatsOOSView : public CReportGridView {
  Q_OBJECT
 public:
  explicit CStatsOOSView(QWidget* parent = nullptr);
};

// The report view of a view type; null for any other type.
fw::CView* NewReportView(uint32_t viewType);
// Gives the document's templates the report views (before start-up).
void InstallReportViews();
