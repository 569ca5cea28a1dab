// The report views as a user opens them in the running program: a main window of
// 1200 x 800, a trip downloaded from a simulated logger and a logger of four sensors, and
// every kind of report opened from the document. Each value cell the view shows (its
// rectangle as the view gives it) lies inside the view's visible area, however long a
// logger's text is. The file is built twice, the second time for a screen of twice the
// pixel density (VELMORA_TEST_SCALE_FACTOR 2).
#include <QMenu>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/program/panes/panes_test_support.h"
#include "tests/program/reports/trip_logger.h"

#ifdef VELMORA_TEST_SCALE_FACTOR
#define REPORT_WINDOW_SUITE ReportWindowOnADenserScreen
#else
#define VELMORA_TEST_SCALE_FACTOR 1
#define REPORT_WINDOW_SUITE ReportWindow
#endif
#define VELMORA_TEXT(x) VELMORA_TEXT_(x)
#define VELMORA_TEXT_(x) #x

namespace {

// The screen's scale, set before the test's application starts.
const bool kScaleSet = (::setenv("QT_SCALE_FACTOR", VELMORA_TEXT(VELMORA_TEST_SCALE_FACTOR), 1), true);

class REPORT_WINDOW_SUITE : public panetest::ProgramFixture {
 protected:
  void SetUp() override {
    panetest::ProgramFixture::SetUp();
    WriteFiles({{"cold.lcf", doctest::ColdRoomTrip(0, 300)}});
  }
};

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

TEST_F(REPORT_WINDOW_SUITE, EveryValueCellIsInSightWhenAReportOpens) {
  ASSERT_TRUE(kScaleSet);
  auto app = Start({"cold.lcf"});
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->devicePixelRatioF(), VELMORA_TEST_SCALE_FACTOR);
  frame->resize(1200, 800);
  frame->show();
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  // A second document: one logger of four sensors.
  fw::CDocTemplate* tmpl = app->GetDocTemplate(0x101);
  ASSERT_NE(tmpl, nullptr);
  auto* four = dynamic_cast<CBrenicDoc*>(tmpl->CreateNewDocument());
  ASSERT_NE(four, nullptr);
  const std::vector<CLogger*> loggers = FourSensors();
  for (CLogger* logger : loggers) {
    logger->AddRef();
    SELECTION_ENTRY entry;
    entry.logger = logger;
    entry.channelMask = -1;
    four->SelectLogger(entry, false);
  }
  docs.push_back(four);

  const struct {
    uint32_t type;
    const char* name;
  } kinds[] = {{0x101, "List of readings"}, {0x102, "Readings and summary"}, {0x800, "Overview"},
               {0x801, "Statistics"},       {0x802, "Analysis"},             {0x803, "Out Of Specification"}};
  for (size_t d = 0; d < docs.size(); ++d) {
    for (const auto& kind : kinds) {
      const std::string what = std::string(kind.name) + (d == 0 ? ", downloaded trip" : ", four sensors");
      ASSERT_TRUE(docs[d]->OpenView(kind.type)) << what;
      auto* view = dynamic_cast<CReportView*>(frame->GetActiveView());
      ASSERT_NE(view, nullptr) << what;
      QCoreApplication::processEvents();
      ExpectEveryValueCellInSight(*view, what);
    }
  }
  // The loggers made here go while the library that holds their handles is still bound.
  four->OnCloseDocument();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (CLogger* logger : loggers) {
    if (logger->Release() != 0) logger->CloseWhenUnused();
  }
  Stop(app);
}

}  // namespace
