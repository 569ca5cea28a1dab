// The report views as a user opens them in the running program on a 1920 x 1080 screen: a
// main window of 1200 x 800 (at twice the pixel density the whole screen, 960 x 540), a trip
// downloaded from a simulated logger, a logger of four sensors and one of three sensors
// that left their specification, and every kind of report opened from each document. Each
// value cell the view shows (its rectangle as the view gives it) lies inside the view's
// visible area, however long a logger's text is. In narrow windows (opened at the least
// size a window is given, and tiled side by side) a report opens with the texts of its
// first value column in sight, and every text of a value cell can be scrolled wholly into
// sight (one taller than the room below the heading row, a line at a time). The file is
// built twice, the second time for a screen of twice the pixel density
// (VELMORA_TEST_SCALE_FACTOR 2).
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "program/controls/command_ids.h"
#include "program/reports/report_readings.h"
#include "tests/program/panes/panes_test_support.h"
#include "tests/program/reports/reports_test_support.h"
#include "tests/program/window_checks.h"

#ifdef VELMORA_TEST_SCALE_FACTOR
#define REPORT_WINDOW_SUITE ReportWindowOnADenserScreen
#else
#define VELMORA_TEST_SCALE_FACTOR 1
#define REPORT_WINDOW_SUITE ReportWindow
#endif

namespace {

using reporttest::Visible;

// The screen, asked for before the test's application starts. On it the View Manager
// takes the width the program gives it, so the windows tiled beside it are as narrow as a
// user's.
const progtest::ScreenSetup kScreen{1920, 1080, VELMORA_TEST_SCALE_FACTOR};

// The main window's size: a large window, or at twice the density a whole 1920 x 1080
// screen.
const QSize kFrameSize = VELMORA_TEST_SCALE_FACTOR == 1 ? QSize(1200, 800) : QSize(960, 540);

struct ReportKind {
  uint32_t type;
  const char* name;
};
const ReportKind kKinds[] = {{0x101, "List of readings"}, {0x102, "Readings and summary"}, {0x800, "Overview"},
                             {0x801, "Statistics"},       {0x802, "Analysis"},             {0x803, "Out Of Specification"}};

// A logger of four sensors that stayed within their specification.
std::vector<CLogger*> FourSensors() {
  std::vector<reporttest::SensorTrip> sensors(4);
  const char* names[] = {"Air", "Product", "Door", "Floor"};
  for (size_t s = 0; s < sensors.size(); ++s) {
    sensors[s].description = names[s];
    for (int i = 0; i < 500; ++i) sensors[s].values.push_back(3.0 + 0.5 * s + (i % 40) * 0.05);
  }
  return {reporttest::AsDownloaded(reporttest::MakeTripLogger(CSysTime(2024, 4, 2, 7, 30, 0), 300, sensors, "Q4-20981"))};
}

// A logger of three sensors that went out of their specification, up and down, over a
// day: long out-of-specification texts in every sensor's column.
std::vector<CLogger*> ThreeSensorsOutOfSpecification() {
  std::vector<reporttest::SensorTrip> sensors(3);
  const char* names[] = {"Pallet top", "Pallet middle", "Pallet bottom"};
  for (size_t s = 0; s < sensors.size(); ++s) {
    sensors[s].description = names[s];
    for (int i = 0; i < 300; ++i) sensors[s].values.push_back(2.0 + s + 7.0 * std::sin(i / 9.0));
  }
  return {reporttest::AsDownloaded(reporttest::MakeTripLogger(CSysTime(2024, 3, 1, 8, 0, 0), 300, sensors, "ST-204517"))};
}

class REPORT_WINDOW_SUITE : public panetest::ProgramFixture {
 protected:
  void SetUp() override {
    screenSet_ = progtest::UseScreen(kScreen);
    panetest::ProgramFixture::SetUp();
    WriteFiles({{"cold.lcf", doctest::ColdRoomTrip(0, 300)}});
  }

  // The program with the downloaded trip's document and a second one of a logger of four
  // sensors, its main window shown at kFrameSize.
  void StartWithTwoDocuments() {
    ASSERT_TRUE(screenSet_);
    app_ = Start({"cold.lcf"});
    frame_ = app_->MainFrame();
    ASSERT_NE(frame_, nullptr);
    EXPECT_EQ(frame_->devicePixelRatioF(), VELMORA_TEST_SCALE_FACTOR);
    frame_->resize(kFrameSize);
    frame_->show();
    docs_ = Documents(*app_);
    ASSERT_EQ(docs_.size(), 1u);
    fw::CDocTemplate* tmpl = app_->GetDocTemplate(0x101);
    ASSERT_NE(tmpl, nullptr);
    for (const std::vector<CLogger*>& loggers : {FourSensors(), ThreeSensorsOutOfSpecification()}) {
      auto* doc = dynamic_cast<CBrenicDoc*>(tmpl->CreateNewDocument());
      ASSERT_NE(doc, nullptr);
      reporttest::ShowLoggers(*doc, loggers, loggers_);
      made_.push_back(doc);
      docs_.push_back(doc);
    }
  }
  void TearDown() override {
    if (app_ != nullptr) {
      // The loggers made here go while the library that holds their handles is still bound.
      for (CBrenicDoc* doc : made_) doc->OnCloseDocument();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      for (CLogger* logger : loggers_) {
        if (logger->Release() != 0) logger->CloseWhenUnused();
      }
      Stop(app_);
    }
    panetest::ProgramFixture::TearDown();
  }
  static std::string Document(size_t doc) {
    const char* names[] = {", downloaded trip", ", four sensors", ", three sensors out of specification"};
    return names[doc];
  }
  static std::string What(const ReportKind& kind, size_t doc) { return kind.name + Document(doc); }
  // Opens a report of `kind` on document `doc`; its view.
  CReportView* Open(size_t doc, const ReportKind& kind) {
    if (!docs_[doc]->OpenView(kind.type)) return nullptr;
    auto* view = dynamic_cast<CReportView*>(frame_->GetActiveView());
    QCoreApplication::processEvents();
    return view;
  }

  bool screenSet_ = false;
  std::unique_ptr<CBrenicApp> app_;
  CMainFrame* frame_ = nullptr;
  std::vector<CBrenicDoc*> docs_;
  std::vector<CBrenicDoc*> made_;  // the documents made here, not opened from files
  std::vector<CLogger*> loggers_;
};

// Every value cell in sight: each cell of the sensor columns that holds a text lies within
// the view's width, from the first rows down (a report taller than the view scrolls down
// to its further rows).
void ExpectEveryValueCellInSight(CReportView& view, const std::string& what) {
  const CReportGrid& grid = view.Report();
  ASSERT_GT(grid.Rows(), 1) << what;
  const QRect visible(QPoint(0, 0), view.GridWidget()->viewport()->size());
  ASSERT_GE(visible.width(), 300) << what;
  EXPECT_EQ(view.HorizontalPosition(), 0) << what;
  EXPECT_EQ(view.VerticalPosition(), 0) << what;
  int cells = 0;
  for (int r = 1; r < grid.Rows(); ++r) {
    for (int c = grid.LeadingColumns(); c < grid.Columns(); ++c) {
      if (grid.CellSpan(c, r) < 0 || grid.GetCellText(c, r, true).empty()) continue;
      const QRect cell = view.CellRect(c, r);
      ++cells;
      const bool inside = cell.left() >= visible.left() && cell.right() <= visible.right() && cell.height() > 0;
      EXPECT_TRUE(inside) << what << ": \"" << grid.GetCellText(0, r, true) << "\" of column " << c << " at ("
                          << cell.x() << ", " << cell.y() << ") " << cell.width() << " x " << cell.height()
                          << ", the view shows " << visible.width() << " x " << visible.height();
    }
  }
  EXPECT_GT(cells, 0) << what;
}

// Whether a value cell's text is drawn whole in the view.
bool TextInSight(const CReportView& view, int column, int row) {
  const QRect text = view.TextRect(column, row);
  return !text.isEmpty() && Visible(view).contains(text);
}

// The report opens with its first values in sight: every text of its first value column,
// in the rows the view shows whole, lies whole in the view.
void ExpectFirstValuesInSight(CReportView& view, const std::string& what) {
  const CReportGrid& grid = view.Report();
  ASSERT_GT(grid.Rows(), 1) << what;
  const int column = grid.LeadingColumns();
  int texts = 0;
  for (int r = 0; r < grid.Rows(); ++r) {
    const QRect cell = view.CellRect(column, r);
    if (cell.bottom() >= Visible(view).height()) break;
    if (grid.CellSpan(column, r) < 0 || grid.GetCellText(column, r, true).empty()) continue;
    ++texts;
    EXPECT_TRUE(TextInSight(view, column, r))
        << what << ": \"" << grid.GetCellText(0, r, true) << "\" (" << grid.GetCellText(column, r, true)
        << ") is drawn at " << view.TextRect(column, r).x() << " to " << view.TextRect(column, r).right()
        << " in a view " << Visible(view).width() << " wide, scrolled " << view.HorizontalPosition();
  }
  EXPECT_GT(texts, 0) << what;
}

// Every text of a value cell can be brought wholly into sight: with its row scrolled to
// the top, at some sideways position its text lies whole in the view, or, where it is
// taller than the room below the heading row, is read whole a line at a time (see
// reporttest::TextReadWhole). The readings are looked at in their first and last rows.
void ExpectEveryValueWithinReach(CReportView& view, const std::string& what) {
  const CReportGrid& grid = view.Report();
  QScrollBar* sideways = view.GridWidget()->horizontalScrollBar();
  const int across = view.HorizontalPosition();
  const int down = view.VerticalPosition();
  for (int r = 0; r < grid.Rows(); ++r) {
    int reportRow = 0;
    const CReport* report = grid.ReportOfRow(r, reportRow);
    if (dynamic_cast<const CReportReadings*>(report) != nullptr && reportRow >= 3 &&
        reportRow < static_cast<int>(report->rows) - 3)
      continue;  // a reading row between the first and the last ones
    for (int c = grid.LeadingColumns(); c < grid.Columns(); ++c) {
      if (grid.CellSpan(c, r) < 0 || grid.GetCellText(c, r, true).empty()) continue;
      bool reached = false;
      for (int p = 0; p <= sideways->maximum() && !reached; ++p) {
        view.SetHorizontalPosition(p);
        reached = reporttest::TextReadWhole(view, c, r);
      }
      EXPECT_TRUE(reached) << what << ": \"" << grid.GetCellText(0, r, true) << "\" of column " << c << " ("
                           << grid.GetCellText(c, r, true) << ") never lies whole in a view of "
                           << Visible(view).width() << " x " << Visible(view).height();
    }
  }
  view.SetVerticalPosition(down);
  view.SetHorizontalPosition(across);
}

TEST_F(REPORT_WINDOW_SUITE, EveryValueCellIsInSightWhenAReportOpens) {
  StartWithTwoDocuments();
  for (size_t d = 0; d < docs_.size(); ++d) {
    for (const ReportKind& kind : kKinds) {
      const std::string what = What(kind, d);
      CReportView* view = Open(d, kind);
      ASSERT_NE(view, nullptr) << what;
      progtest::Shot(*frame_, what);
      ExpectEveryValueCellInSight(*view, what);
    }
  }
}

// A window opened at the least size a window is given, then the windows of a document
// tiled side by side: the report opens with its first values in sight, and every value can
// be scrolled into sight.
TEST_F(REPORT_WINDOW_SUITE, EveryValueIsWithinReachInANarrowWindow) {
  StartWithTwoDocuments();
  for (size_t d = 0; d < docs_.size(); ++d) {
    // The windows opened before are put aside (the tiling leaves them out).
    for (QMdiSubWindow* window : frame_->MdiArea()->subWindowList()) window->showMinimized();
    for (const ReportKind& kind : kKinds) {
      const std::string what = What(kind, d) + ", narrow window";
      frame_->SetLastChildSize(QSize(1, 1));
      CReportView* view = Open(d, kind);
      ASSERT_NE(view, nullptr) << what;
      ASSERT_LT(Visible(*view).width(), 560) << what;
      progtest::Shot(*frame_, what);
      ExpectFirstValuesInSight(*view, what);
      ExpectEveryValueWithinReach(*view, what);
    }
    frame_->CommandAction(cmd::kWindowTile)->trigger();
    QCoreApplication::processEvents();
    for (QMdiSubWindow* window : frame_->MdiArea()->subWindowList()) {
      auto* view = window->findChild<CReportView*>();
      if (window->isMinimized() || view == nullptr) continue;
      const std::string what = window->windowTitle().toStdString() + Document(d) + ", tiled";
      frame_->MdiArea()->setActiveSubWindow(window);
      progtest::Shot(*frame_, what);
      ExpectEveryValueWithinReach(*view, what);
    }
  }
}

}  // namespace
