// What the report tests share: loggers made in memory with chosen readings, a document
// holding them, and a report view of a chosen type on that document.
#pragma once

#include <QAbstractScrollArea>
#include <QPrinter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/reports/report_statistics.h"
#include "program/reports/report_views.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/reports/trip_logger.h"

namespace reporttest {

// Shows every sensor of `loggers` in `doc`; each logger is held (the caller releases the
// ones added to `held`).
inline void ShowLoggers(CBrenicDoc& doc, const std::vector<CLogger*>& loggers, std::vector<CLogger*>& held) {
  for (CLogger* logger : loggers) {
    logger->AddRef();
    held.push_back(logger);
    SELECTION_ENTRY entry;
    entry.logger = logger;
    entry.channelMask = -1;
    doc.SelectLogger(entry, false);
  }
}

// A document of the given loggers, every sensor shown; the loggers go with it.
class TripDocument {
 public:
  explicit TripDocument(const std::vector<CLogger*>& loggers) : owned_(std::make_unique<CBrenicDoc>()), doc(*owned_) {
    ShowLoggers(doc, loggers, loggers_);
  }
  ~TripDocument() {
    for (auto& view : views) doc.RemoveView(view.get());
    views.clear();
    owned_.reset();
    for (CLogger* logger : loggers_) {
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
  }
  // A view of `type` on the document, built and sized.
  CReportView* Open(uint32_t type, QSize size = QSize(640, 400)) {
    auto* view = static_cast<CReportView*>(NewReportView(type));
    views.emplace_back(view);
    doc.AddView(view);
    view->resize(size);
    view->show();
    view->OnInitialUpdate();
    view->UpdateScrollBars();
    return view;
  }

  std::vector<std::unique_ptr<CReportView>> views;

 private:
  std::unique_ptr<CBrenicDoc> owned_;
  std::vector<CLogger*> loggers_;

 public:
  CBrenicDoc& doc;
};

// Prints a view to a PDF file at `path`; the page count.
inline int PrintToPdf(CReportView& view, const std::string& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  return view.Report().PrintTo(printer);
}

// The statistics' rows of a report view: the first sensor's text by the row's label.
inline std::map<std::string, std::string> StatisticsRows(CReportView& view) {
  std::map<std::string, std::string> values;
  for (int r = 1; r < view.Report().Rows(); ++r) {
    int row = 0;
    if (dynamic_cast<const CReportStatistics*>(view.Report().ReportOfRow(r, row)) != nullptr)
      values[view.Report().GetCellText(0, r, true)] = view.Report().GetCellText(view.Report().LeadingColumns(), r, true);
  }
  return values;
}

// The part of a view's grid in sight, in the grid widget's viewport.
inline QRect Visible(const CReportView& view) { return QRect(QPoint(0, 0), view.GridWidget()->viewport()->size()); }

// Whether the text of the cell at (`column`, `row`) can be read whole in `view` at the
// sideways position it has: with the row scrolled up to the heading row (as far as the
// view scrolls), its text lies whole in sight; or, taller than the room below the heading
// row, the steps of the vertical bar (as its arrow takes them) bring it into sight a part
// at a time, each joining the part seen before, down to its last line, and none cut at
// its sides. The view is left at the last step taken.
inline bool TextReadWhole(CReportView& view, int column, int row) {
  QScrollBar* bar = view.GridWidget()->verticalScrollBar();
  const QRect visible = Visible(view);
  const QRect body = visible.adjusted(0, view.Report().GetRowHeight(0, true), 0, 0);
  view.SetVerticalPosition(std::min(std::max(row - 1, 0), view.VerticalMaximum()));
  int seen = -1;  // the text's lowest line in sight so far, from its top
  while (true) {
    const QRect text = view.TextRect(column, row);
    if (text.isEmpty()) return false;
    if (visible.contains(text)) return true;
    const QRect shown = text.intersected(body);
    if (shown.isEmpty() || shown.left() != text.left() || shown.right() != text.right()) return false;
    if (shown.top() - text.top() > seen + 1) return false;
    seen = std::max(seen, shown.bottom() - text.top());
    if (seen >= text.height() - 1) return true;
    const int value = bar->value();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (bar->value() == value) return false;
  }
}

// The environment every report test needs: the offscreen application, English texts,
// fixed settings in a fresh settings folder.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

}  // namespace reporttest
