// The virtual grid on the offscreen platform: the row heights held without a record per
// row, scroll arithmetic, the wheel, the frozen heading row and column, labels wrapped so
// that the grid fits, merged logger rows and the copied text.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program/framework/property_sheet.h"
#include "program/controls/property_sheet_ex.h"
#include "program/reports/report_range_page.h"
#include "program/reports/report_readings.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "tests/program/reports/reports_test_support.h"

namespace {

using reporttest::MakeTripLogger;
using reporttest::SensorTrip;
using reporttest::TripDocument;

class ReportGrid : public reporttest::ReportTest {};

TEST(RowHeights, ARunOfRowsIsHeldOnce) {
  CRowHeights heights;
  heights.Reset(1000003);
  heights.SetRun(2, 1000002, 17);
  heights.Set(0, 40);
  heights.Set(1, 20);
  heights.Set(1000002, 33);
  EXPECT_EQ(heights.Get(0), 40);
  EXPECT_EQ(heights.Get(1), 20);
  EXPECT_EQ(heights.Get(2), 17);
  EXPECT_EQ(heights.Get(1000001), 17);
  EXPECT_EQ(heights.Get(1000002), 33);
  EXPECT_EQ(heights.Sum(0, 1000003), 40 + 20 + 33 + int64_t{1000000} * 17);
  EXPECT_EQ(heights.Sum(1, 5), 20 + 3 * 17);
  EXPECT_EQ(heights.Sum(999999, 1000003), 3 * 17 + 33);
}

// A trip of `n` readings of two sensors, shown in a view of 400 x 300 pixels.
std::vector<CLogger*> Trip(int n) {
  SensorTrip a;
  SensorTrip b;
  b.description = "Second";
  for (int i = 0; i < n; ++i) {
    a.values.push_back(i * 0.1);
    b.values.push_back(-i * 0.1);
  }
  return {MakeTripLogger(CSysTime(2024, 1, 1), 60, {a, b})};
}

TEST_F(ReportGrid, ScrollsToTheEndAndByTheWheel) {
  TripDocument trip(Trip(5000));
  CReportView* view = trip.Open(0x101, QSize(400, 300));
  ASSERT_EQ(view->Report().Rows(), 5001);
  const int line = view->Report().GetRowHeight(1, true);
  // Rows that fit below the heading row with room to spare.
  const int visible = (view->GridWidget()->viewport()->height() - view->Report().GetRowHeight(0, true) - 1) / line;
  // The last position shows the last rows in full and no more.
  EXPECT_EQ(view->VerticalMaximum(), 5001 - 1 - visible);
  EXPECT_EQ(view->VerticalPage(), visible);
  view->SetVerticalPosition(1000000);
  EXPECT_EQ(view->VerticalPosition(), view->VerticalMaximum());
  view->SetVerticalPosition(10);
  const int lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
  view->OnMouseWheel(-120);
  EXPECT_EQ(view->VerticalPosition(), 10 + lines);
  view->OnMouseWheel(120);
  view->OnMouseWheel(60);  // half a notch still moves
  EXPECT_EQ(view->VerticalPosition(), 10 - (lines + 1) / 2);
}

// The list of readings answers the keys as a list does: End, with Ctrl or without, goes
// to the last reading, its row in sight at the bottom; Home goes back to the first, below
// the heading row; Page Down a page on; Shift with End or Home selects nothing here and
// moves nothing.
TEST_F(ReportGrid, HomeAndEndGoToTheFirstAndTheLastReading) {
  TripDocument trip(Trip(5000));
  CReportView* view = trip.Open(0x101, QSize(400, 300));
  const CReportGrid& grid = view->Report();
  ASSERT_EQ(grid.Rows(), 5001);
  QAbstractScrollArea* area = view->GridWidget();
  area->setFocus();
  const QRect visible(QPoint(0, 0), area->viewport()->size());
  const int h0 = grid.GetRowHeight(0, true);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int from;
    int to;  // -1: the last position
  } cases[] = {
      {Qt::Key_End, Qt::NoModifier, 10, -1},        {Qt::Key_End, Qt::ControlModifier, 0, -1},
      {Qt::Key_End, Qt::KeypadModifier, 10, -1},    {Qt::Key_Home, Qt::NoModifier, 4000, 0},
      {Qt::Key_Home, Qt::ControlModifier, 4000, 0}, {Qt::Key_End, Qt::ShiftModifier, 10, 10},
      {Qt::Key_Home, Qt::ShiftModifier, 4000, 4000}, {Qt::Key_PageDown, Qt::NoModifier, 10, 10 + view->VerticalPage()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString() + " from " + std::to_string(c.from));
    view->SetVerticalPosition(c.from);
    QTest::keyClick(area, c.key, c.modifiers);
    const int to = c.to < 0 ? view->VerticalMaximum() : c.to;
    EXPECT_EQ(view->VerticalPosition(), to);
    if (c.to < 0) {
      // The last reading's row is in sight, whole.
      const QRect last = view->CellRect(0, grid.Rows() - 1);
      EXPECT_FALSE(last.isEmpty());
      EXPECT_TRUE(visible.contains(last)) << last.top() << ".." << last.bottom();
      EXPECT_EQ(grid.GetCellText(0, grid.Rows() - 1, true), "5000");
    } else if (c.to == 0) {
      EXPECT_EQ(view->CellRect(0, 1).top(), h0) << "the first reading right below the heading row";
    }
  }
}

QImage Paint(const CReportView* view, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  view->PaintGrid(painter, size);
  return image;
}

// Whether the image holds a dark (text) pixel inside the rectangle.
bool HasInk(const QImage& image, const QRect& rect) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (qGray(image.pixel(x, y)) < 100) return true;
  return false;
}

// More than a million readings, and a grid far taller than any bitmap could be: the
// whole trip is shown, down to its last reading.
TEST_F(ReportGrid, ATripOfMoreThanAMillionReadingsIsShownToItsEnd) {
  constexpr int kReadings = 1000500;
  SensorTrip a;
  a.values.resize(kReadings);
  for (int i = 0; i < kReadings; ++i) a.values[static_cast<size_t>(i)] = (i % 1000) / 10.0;
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {a})});
  CReportView* view = trip.Open(0x101, QSize(700, 300));
  ASSERT_EQ(view->Report().Rows(), kReadings + 1);
  EXPECT_GT(view->Report().GetTotalHeight(), 32767 * 100);
  view->SetVerticalPosition(view->VerticalMaximum());
  const int last = kReadings;  // grid row of the last reading
  EXPECT_EQ(view->Report().GetCellText(0, last, true), std::to_string(kReadings));
  EXPECT_EQ(view->Report().GetCellText(4, last, true), "49.9");
  EXPECT_EQ(view->Report().CopyText(last, last + 1), std::to_string(kReadings) + "\t" +
                                                         std::to_string((kReadings - 1)) +
                                                         "\t2025-11-25\t18:59:00\t49.9\r\n");
  // The last position shows the last rows in full and paints the last one.
  const int shown = view->Report().Rows() - 1 - view->VerticalPosition();
  EXPECT_EQ(shown, view->VerticalPage()) << "the last page ends with the last reading";
  const QSize size = view->GridWidget()->viewport()->size();
  const QImage image = Paint(view, size);
  const int line = view->Report().GetRowHeight(1, true);
  const int top = view->Report().GetRowHeight(0, true) + (shown - 1) * line;
  ASSERT_LE(top + line, size.height());
  int x = 0;
  for (int c = 0; c < 4; ++c) x += view->Report().GetColumnWidth(c, true);
  const QRect lastValue(x + 2, top + 2, view->Report().GetColumnWidth(4, true) - 4, line - 4);
  EXPECT_TRUE(HasInk(image, lastValue)) << "the last reading's value is drawn";
}

TEST_F(ReportGrid, HeadingRowAndColumnStayWhileTheBodyScrolls) {
  TripDocument trip(Trip(3000));
  CReportView* view = trip.Open(0x101, QSize(220, 300));
  view->SetHorizontalPosition(0);
  const QSize size = view->GridWidget()->viewport()->size();
  const int h0 = view->Report().GetRowHeight(0, true);
  const int w0 = view->Report().GetColumnWidth(0, true);
  ASSERT_GT(view->GridWidget()->horizontalScrollBar()->maximum(), 1) << "the view is narrower than the grid";
  const QImage top = Paint(view, size);
  view->SetVerticalPosition(1234);
  const QImage down = Paint(view, size);
  EXPECT_EQ(top.copy(0, 0, size.width(), h0), down.copy(0, 0, size.width(), h0)) << "the heading row stays";
  EXPECT_NE(top.copy(0, h0, w0, size.height() - h0), down.copy(0, h0, w0, size.height() - h0))
      << "the heading column shows the scrolled rows' numbers";
  view->SetHorizontalPosition(2);
  const QImage right = Paint(view, size);
  EXPECT_EQ(down.copy(0, 0, w0, size.height()), right.copy(0, 0, w0, size.height())) << "the heading column stays";
  EXPECT_NE(down.copy(w0, 0, size.width() - w0, h0), right.copy(w0, 0, size.width() - w0, h0));
  EXPECT_EQ(view->Report().GetCellText(0, 1 + 1234, true), "1235");
}

// The thumb of a scroll bar where its style draws it.
QRect Thumb(QScrollBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

// A report wider than its view scrolls sideways by whole columns, from the keyboard and
// from the bar: the bar's thumb moves, the heading column stays, the column brought to
// the front is painted there, and the last position still shows the last column, also
// when that column alone is wider than the room beside the heading column (a name of one
// long word cannot wrap).
TEST_F(ReportGrid, ScrollsSidewaysByWholeColumnsAndPaintsThem) {
  const struct {
    size_t sensors;
    int width;
    const char* first;
  } cases[] = {{6, 360, "Air"}, {3, 260, "Air"}, {1, 240, "Refrigerated-trailer-compartment"}};
  const char* names[] = {"Air", "Product", "Door", "Floor", "Dock", "Lorry"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sensors) + " sensors in " + std::to_string(c.width) + " pixels");
    std::vector<SensorTrip> sensors(c.sensors);
    for (size_t s = 0; s < sensors.size(); ++s) {
      sensors[s].description = s == 0 ? c.first : names[s];
      for (int i = 0; i < 50; ++i) sensors[s].values.push_back(10.0 * (s + 1) + i * 0.1);
    }
    TripDocument trip({reporttest::AsDownloaded(MakeTripLogger(CSysTime(2024, 1, 1), 60, sensors))});
    CReportView* view = trip.Open(0x801, QSize(c.width, 300));
    QCoreApplication::processEvents();
    const CReportGrid& grid = view->Report();
    QAbstractScrollArea* area = view->GridWidget();
    QScrollBar* bar = area->horizontalScrollBar();
    const int columns = grid.Columns();
    ASSERT_EQ(columns, static_cast<int>(c.sensors) + 1);
    const QRect visible(QPoint(0, 0), area->viewport()->size());
    ASSERT_GT(grid.GetTotalWidth(), visible.width()) << "the grid is wider than the view";
    const int w0 = grid.GetColumnWidth(0, true);
    auto painted = [&] { return area->viewport()->grab().toImage(); };
    // Whether column `column` is painted at the front of the body: its cells (those not
    // covered by a logger's cell to their left) start beside the heading column and show
    // ink in the part of them in sight.
    auto inFront = [&](const QImage& image, int column) {
      bool ink = false;
      for (int r = 0; r < grid.Rows(); ++r) {
        if (grid.CellSpan(column, r) < 0) continue;
        const QRect cell = view->CellRect(column, r);
        if (cell.isEmpty() || cell.left() != w0) return false;
        ink = ink || HasInk(image, cell.intersected(visible).adjusted(3, 3, -3, -3));
      }
      return ink;
    };
    const QImage start = painted();
    EXPECT_TRUE(inFront(start, 1));
    area->setFocus();
    int before = Thumb(bar).left();
    for (int position = 1; position <= bar->maximum(); ++position) {
      QTest::keyClick(area, Qt::Key_Right);
      ASSERT_EQ(view->HorizontalPosition(), position);
      EXPECT_GT(Thumb(bar).left(), before) << "the thumb follows the Right key to " << position;
      before = Thumb(bar).left();
      const QImage image = painted();
      EXPECT_TRUE(inFront(image, position + 1)) << "column " << position + 1 << " at position " << position;
      EXPECT_EQ(image.copy(0, 0, w0, visible.height()), start.copy(0, 0, w0, visible.height()))
          << "the heading column stays";
    }
    const int last = view->HorizontalPosition();
    QTest::keyClick(area, Qt::Key_Right);
    EXPECT_EQ(view->HorizontalPosition(), last) << "no further than the last column";
    const QRect lastColumn = view->CellRect(columns - 1, grid.Rows() - 1);
    EXPECT_FALSE(lastColumn.isEmpty()) << "the last position shows the last column";
    EXPECT_TRUE(lastColumn.left() == w0 || lastColumn.right() <= visible.right()) << "and shows it from its start";
    if (last == 0) continue;
    // A click on the bar beside the thumb moves it back and paints what it shows.
    const QRect thumb = Thumb(bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(std::max(1, thumb.left() - 4), bar->height() / 2));
    EXPECT_LT(view->HorizontalPosition(), last);
    EXPECT_LT(Thumb(bar).left(), thumb.left());
    EXPECT_TRUE(inFront(painted(), view->HorizontalPosition() + 1));
  }
}

// The row of a grid whose label is `label`; -1 for none.
int RowLabelled(const CReportGrid& grid, const std::string& label) {
  for (int r = 1; r < grid.Rows(); ++r) {
    if (grid.GetCellText(0, r, true) == label) return r;
  }
  return -1;
}

// A row taller than the room below the heading row (a logger's long description in a low
// window) is scrolled through as the bar's arrow steps: each part of its text comes into
// sight after the part before, down to its last line, which is painted there; the next
// step goes on to the following row, and the row scrolled to the top shows it from its
// top again.
TEST_F(ReportGrid, ARowTallerThanTheViewIsScrolledThroughALineAtATime) {
  std::vector<SensorTrip> sensors(1);
  for (int i = 0; i < 50; ++i) sensors[0].values.push_back(i * 0.1);
  TripDocument trip({reporttest::AsDownloaded(MakeTripLogger(CSysTime(2024, 1, 1), 60, sensors))});
  CReportView* view = trip.Open(0x800, QSize(230, 120));
  QCoreApplication::processEvents();
  const CReportGrid& grid = view->Report();
  const int row = RowLabelled(grid, "Description");
  ASSERT_GT(row, 0);
  const int column = grid.LeadingColumns();
  const QRect visible = reporttest::Visible(*view);
  const int h0 = grid.GetRowHeight(0, true);
  ASSERT_GT(grid.GetRowHeight(row, true), visible.height() - h0) << "the row is taller than the room below the headings";
  ASSERT_TRUE(reporttest::TextReadWhole(*view, column, row));
  const QRect text = view->TextRect(column, row);
  const int line = QFontMetrics(CReportGrid::ReportFont(view->GridWidget()->viewport()->logicalDpiY())).height();
  const QRect lastLine = QRect(text.left(), text.bottom() - line + 1, text.width(), line).intersected(visible);
  ASSERT_GE(lastLine.height(), line / 2);
  EXPECT_TRUE(HasInk(view->GridWidget()->viewport()->grab().toImage(), lastLine)) << "the last line is painted";
  view->GridWidget()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->VerticalPosition(), row) << "the next step shows the following row first";
  EXPECT_EQ(view->VerticalOffset(), 0);
  view->SetVerticalPosition(row - 1);
  EXPECT_EQ(view->VerticalOffset(), 0);
  EXPECT_EQ(view->CellRect(column, row).top(), h0) << "the row is shown from its top";
}

// On screen the labels wrap where the whole grid then fits the view, and stay whole where
// it fits anyway or would not fit either way (a grid of a dozen narrow sensor columns, too
// wide for the labels to wrap merely because the view is narrow).
TEST_F(ReportGrid, LabelsWrapWhereTheWholeGridThenFits) {
  std::vector<SensorTrip> sensors(12);
  for (SensorTrip& sensor : sensors)
    for (int i = 0; i < 50; ++i) sensor.values.push_back(i * 0.1);
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, sensors)});
  CReportView* view = trip.Open(0x801, QSize(2000, 400));
  const CReportGrid& grid = view->Report();
  const int whole = grid.GetColumnWidth(0, true);
  const int64_t total = grid.GetTotalWidth();
  ASSERT_EQ(grid.GetCellText(0, RowLabelled(grid, "Internal Reference"), true), "Internal Reference");
  // The report is laid out in the view's width less a vertical bar's.
  QAbstractScrollArea* area = view->GridWidget();
  const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
  const struct {
    int64_t room;
    bool wrapped;
  } cases[] = {{total, false}, {total - 8, true}, {total - whole, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("a room of " + std::to_string(c.room) + " for a grid of " + std::to_string(total));
    view->resize(static_cast<int>(c.room) + bar, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.GetColumnWidth(0, true) < whole, c.wrapped);
    if (c.wrapped) {
      EXPECT_LE(grid.GetTotalWidth(), c.room) << "every column fits";
    }
  }
}

TEST_F(ReportGrid, CopiedTextHasOneLinePerRow) {
  TripDocument trip(Trip(3));
  CReportView* view = trip.Open(0x101);
  const std::string text = view->Report().CopyText(0, view->Report().Rows());
  EXPECT_EQ(text,
            "Index\tElapsed  Time\tDate\tTime\tProbe (°C)\tSecond (°C)\r\n"
            "1\t0\t2024-01-01\t00:00:00\t0.0\t0.0\r\n"
            "2\t1\t2024-01-01\t00:01:00\t0.1\t-0.1\r\n"
            "3\t2\t2024-01-01\t00:02:00\t0.2\t-0.2\r\n");
  view->OnEditCopy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);
}

TEST_F(ReportGrid, LoggerRowsSpanTheLoggersColumns) {
  SensorTrip s;
  s.values = {1.0, 2.0};
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {s, s, s}, "FIRST"),
                     MakeTripLogger(CSysTime(2024, 1, 1), 60, {s, s, s}, "SECOND")});
  CReportView* view = trip.Open(0x800, QSize(900, 600));
  ASSERT_EQ(view->Report().Columns(), 7);
  int serialRow = -1;
  int rangeRow = -1;
  for (int r = 1; r < view->Report().Rows(); ++r) {
    if (view->Report().GetCellText(0, r, true) == "Internal Reference") serialRow = r;
    if (view->Report().GetCellText(0, r, true) == "Active") rangeRow = r;
  }
  ASSERT_GT(serialRow, 0);
  ASSERT_GT(rangeRow, 0);
  EXPECT_EQ(view->Report().CellSpan(1, serialRow), 2);
  EXPECT_EQ(view->Report().CellSpan(2, serialRow), -1);
  EXPECT_EQ(view->Report().CellSpan(4, serialRow), 2);
  EXPECT_EQ(view->Report().GetCellText(4, serialRow, true), "SECOND");
  EXPECT_EQ(view->Report().CellSpan(1, rangeRow), 0) << "the sensor rows are not merged";
  EXPECT_EQ(view->Report().CellSpan(2, rangeRow), 0);
}

TEST_F(ReportGrid, ADocumentWithoutSensorsIsAnEmptyGrid) {
  TripDocument trip({});
  CReportView* view = trip.Open(0x102);
  EXPECT_EQ(view->Report().Rows(), 0);
  EXPECT_EQ(view->Report().Columns(), 0);
  EXPECT_EQ(view->Report().CopyText(0, 10), "");
  const QImage image = Paint(view, QSize(50, 50));
  EXPECT_EQ(image.pixelColor(10, 10), QApplication::palette().color(QPalette::Base));
}

// The colours found in a cell drawn alone.
std::set<QRgb> CellColours(const CReportView* view, int column, int row) {
  const QSize size(view->Report().GetColumnWidth(column, true), view->Report().GetRowHeight(row, true));
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  CReportDrawContext context;
  context.dpi = 96;
  context.data = &view->Report().Data();
  view->Report().DrawCellRange(painter, QRect(QPoint(0, 0), size), column, row, column + 1, row + 1, context);
  painter.end();
  std::set<QRgb> colours;
  for (int y = 2; y < size.height() - 2; ++y)
    for (int x = 2; x < size.width() - 2; ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  return colours;
}

bool HasReddish(const std::set<QRgb>& colours) {
  for (QRgb c : colours)
    if (qRed(c) > 150 && qGreen(c) < 120 && qBlue(c) < 120) return true;
  return false;
}

TEST_F(ReportGrid, ReadingFlagsColourTheirCells) {
  SensorTrip s;
  s.values = {1, 2, 3, 4};
  CLogger* logger = MakeTripLogger(CSysTime(2024, 1, 1), 60, {s});
  auto* entries = static_cast<READING_ENTRY*>(logger->ChannelData(0)->entries);
  entries[1].status = 0x0002 | 0x0020;  // above calibration and above the specification
  entries[2].status = 0x0100;           // marked
  TripDocument trip({logger});
  CReportView* view = trip.Open(0x101);
  EXPECT_FALSE(HasReddish(CellColours(view, 4, 1)));
  EXPECT_TRUE(HasReddish(CellColours(view, 4, 2))) << "the specification's text colour wins";
  EXPECT_TRUE(CellColours(view, 4, 3).count(qRgb(0, 192, 0) & 0xFFFFFF)) << "a marked reading is filled green";
}

TEST_F(ReportGrid, TheRangeSheetNamesItsButtonsAndShowsItsFieldsWhole) {
  SensorTrip s;
  for (int i = 0; i < 100; ++i) s.values.push_back(i);
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {s})});
  CReportView* list = trip.Open(0x101);
  std::unique_ptr<CMyPropertySheet> sheet = MakeReportRangeSheet(list->Report().Data(), list);
  sheet->show();
  for (int id : {fw::CPropertySheet::kIdOk, fw::CPropertySheet::kIdCancel, fw::CPropertySheet::kIdApply})
    EXPECT_FALSE(sheet->Button(id)->text().isEmpty()) << id;
  fw::CPropertyPage* page = sheet->GetPage(0);
  ASSERT_NE(page, nullptr);
  for (int id : {CReportRangePropPage::kFirstId, CReportRangePropPage::kLastId}) {
    QWidget* field = page->GetDlgItem(id);
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->width(), field->sizeHint().width()) << "date field " << id << " is clipped";
  }
  auto* valid = qobject_cast<QLabel*>(page->GetDlgItem(CReportRangePropPage::kValidTextId));
  ASSERT_NE(valid, nullptr);
  ASSERT_FALSE(valid->text().isEmpty());
  EXPECT_GE(valid->height(), valid->heightForWidth(valid->width())) << "the explanation is clipped";
}

TEST_F(ReportGrid, ARangeChosenOnThePageReachesEveryReportView) {
  SensorTrip s;
  for (int i = 0; i < 100; ++i) s.values.push_back(i);
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {s})});
  CReportView* list = trip.Open(0x101);
  CReportView* report = trip.Open(0x102);
  auto* page = new CReportRangePropPage(list->Report().Data(), list);
  CMyPropertySheet sheet(QString(), list);
  sheet.AddPage(page);
  sheet.show();
  auto* first = page->findChild<SECDateTimeCtrl*>(QString::number(CReportRangePropPage::kFirstId));
  auto* last = page->findChild<SECDateTimeCtrl*>(QString::number(CReportRangePropPage::kLastId));
  auto* all = page->findChild<QCheckBox*>(QString::number(CReportRangePropPage::kUpdateAllId));
  ASSERT_TRUE(first && last && all);
  EXPECT_EQ(first->GetDateTime().wMinute, 0);
  EXPECT_EQ(last->GetDateTime().wHour, 1);
  EXPECT_EQ(last->GetDateTime().wMinute, 39);
  // Before the first reading: refused, nothing stored.
  first->SetDateTime(CSysTime(2023, 12, 31, 23, 0, 0));
  EXPECT_FALSE(sheet.Apply());
  EXPECT_EQ(list->Report().Data().flags & CReportData::kRangeSelected, 0);
  first->SetDateTime(CSysTime(2024, 1, 1, 0, 10, 0));
  last->SetDateTime(CSysTime(2024, 1, 1, 0, 19, 0));
  all->setChecked(true);
  ASSERT_TRUE(sheet.Apply());
  EXPECT_EQ(list->Report().Rows(), 1 + 10);
  EXPECT_EQ(list->Report().GetCellText(0, 1, true), "11");
  EXPECT_NE(report->Report().Data().flags & CReportData::kRangeSelected, 0) << "the other view took the range";
  int row = 0;
  int readings = 0;
  for (int r = 1; r < report->Report().Rows(); ++r)
    if (dynamic_cast<const CReportReadings*>(report->Report().ReportOfRow(r, row)) != nullptr) ++readings;
  EXPECT_EQ(readings, 10);
  // The whole range again clears the choice.
  first->SetDateTime(page->ValidStart());
  last->SetDateTime(page->ValidEnd());
  ASSERT_TRUE(sheet.Apply());
  EXPECT_EQ(list->Report().Data().flags & CReportData::kRangeSelected, 0);
  EXPECT_EQ(list->Report().Rows(), 101);
}

}  // namespace
