// The six report views of a document, each showing the report of its view type (see
// CReportGrid): the reading list (the document's default view) shows the readings alone;
// the reading report, statistics summary, statistics, summary analysis and
// out-of-specification views stack the overview, statistics, readings and
// out-of-specification reports (and the logger information rows) in their own order.
#pragma once

#include "program/reports/report_view.h"

// Template 112 (view type 0x101): the readings alone.
class CReadingListView : public CReportView {
  Q_OBJECT
 public:
  explicit CReadingListView(QWidget* parent = nullptr) : CReportView(0x101, parent) { m_wExcludedCalcs = 0xFFFF; }
};

// Template 113 (0x102): overview, statistics, readings, out of specification.
class CReadingReportView : public CReportView {
  Q_OBJECT
 public:
  explicit CReadingReportView(QWidget* parent = nullptr) : CReportView(0x102, parent) { m_wFixedCalcs = 0x0007; }
};

// Template 117 (0x800): the overview.
class CStatsSummaryView : public CReportView {
  Q_OBJECT
 public:
  explicit CStatsSummaryView(QWidget* parent = nullptr) : CReportView(0x800, parent) {}
};

// Template 118 (0x801): logger information and statistics.
class CStatsView : public CReportView {
  Q_OBJECT
 public:
  explicit CStatsView(QWidget* parent = nullptr) : CReportView(0x801, parent) { m_wFixedCalcs = 0x0007; }
};

// Template 119 (0x802): overview, statistics, out of specification.
class CSummaryAnalysisView : public CReportView {
  Q_OBJECT
 public:
  explicit CSummaryAnalysisView(QWidget* parent = nullptr) : CReportView(0x802, parent) { m_wFixedCalcs = 0x0007; }
};

// Template 120 (0x803): logger information and out of specification.
class CStatsOOSView : public CReportView {
  Q_OBJECT
 public:
  explicit CStatsOOSView(QWidget* parent = nullptr) : CReportView(0x803, parent) {}
};

// The report view of a view type; null for any other type.
fw::CView* NewReportView(uint32_t viewType);
// Gives the document's templates the report views (before start-up).
void InstallReportViews();
