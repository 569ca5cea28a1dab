// The graph's Zoom page over a line graph of a trip of one day (06:00 to 22:30) at a
// 10-minute interval: what
// it shows of a graph never zoomed, the fields it locks, how the X times move by whole
// intervals inside the trip, how typed Y values become fractions of the chosen axis, and
// that an unchanged page pushes nothing.
#include "program/options/graph_zoom_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

#include "options_test_support.h"
#include "program/graph/graph_view.h"
#include "program/controls/combo_box.h"
#include "program/controls/date_time_ctrl.h"
#include "program/document/sensor_units.h"
#include "program/controls/date_time_fields.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/mask_edit.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/graph/graph_trip_builder.h"

namespace {

using Zoom = COptionsGraphZoomPropPage;

CSysTime At(int day, int hour, int minute, int second = 0) {
  plat::SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 2;
  t.wDay = static_cast<uint16_t>(day);
  t.wHour = static_cast<uint16_t>(hour);
  t.wMinute = static_cast<uint16_t>(minute);
  t.wSecond = static_cast<uint16_t>(second);
  return CSysTime(t);
}

bool Same(const CSysTime& a, const CSysTime& b) { return a.DiffSeconds64(b) == 0; }

struct GraphZoomPageTest : ::testing::Test {
  GraphZoomPageTest() {
    doctest::App();
    graphtest::AddLogger(doc, graphtest::MakeLogger(opttest::OneDayTrip()));
    view = std::make_unique<CGraph2DLineView>();
    doc.AddView(view.get());
    view->resize(800, 600);
    view->OnInitialUpdate();
  }
  ~GraphZoomPageTest() override { doc.RemoveView(view.get()); }

  void Step(SECDateTimeCtrl* control, DtField field, int key) {
    control->setFocus();
    for (int i = 0; i < static_cast<int>(control->Tokens().size()); ++i) {
      if (control->Tokens()[static_cast<size_t>(i)].field == field) control->SelectField(i);
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(control, &press);
  }

  doctest::BoundLibrary library;
  doctest::EnglishTexts texts;
  doctest::TestSettings settings;
  CBrenicDoc doc;
  std::unique_ptr<CGraphView> view;
};

TEST_F(GraphZoomPageTest, AGraphNeverZoomedShowsTheWholeTripAndTheShownRange) {
  opttest::OnePageSheet<Zoom> sheet(view.get());
  sheet.Show();
  ASSERT_TRUE(sheet->TimeAxis());
  auto* start = sheet.Item<SECDateTimeCtrlEx>(Zoom::kXStart);
  auto* end = sheet.Item<SECDateTimeCtrlEx>(Zoom::kXEnd);
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(Same(start->GetDateTime(), At(4, 6, 0)));
  EXPECT_TRUE(Same(end->GetDateTime(), At(4, 22, 30)));
  EXPECT_EQ(sheet.Item<QLabel>(Zoom::kRangeText)->text(),
            QStringLiteral("The valid range of values for the x-axis are between 2024-02-04  06:00:00 and "
                           "2024-02-04  22:30:00, inclusive."));
  auto* axes = sheet.Item<CMyComboBox>(Zoom::kAxisCombo);
  ASSERT_EQ(axes->count(), 2);
  EXPECT_TRUE(axes->isEnabled());
  EXPECT_TRUE(axes->itemText(0).startsWith("Air"));
  EXPECT_EQ(sheet.Item<CNumberEdit>(Zoom::kYMaxEdit)->text(), QStringLiteral("11.9"));
  EXPECT_EQ(sheet.Item<CNumberEdit>(Zoom::kYMinEdit)->text(), QStringLiteral("2"));
  EXPECT_TRUE(sheet.Item<QLabel>(Zoom::kYMaxNote)->text().contains("(maximum is 80"));
  // One day at ten minutes: the date is fixed and the seconds mean nothing.
  EXPECT_EQ(start->NoEditFields(), kDtLockYear | kDtLockMonth | kDtLockDay | kDtLockSecond);
  EXPECT_EQ(end->NoEditFields(), start->NoEditFields());

  // Applying without any change pushes nothing.
  const size_t depth = view->ZoomDepth();
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(view->ZoomDepth(), depth);
}

TEST_F(GraphZoomPageTest, XTimesMoveByWholeIntervalsInsideTheTrip) {
  opttest::OnePageSheet<Zoom> sheet(view.get());
  sheet.Show();
  auto* start = sheet.Item<SECDateTimeCtrlEx>(Zoom::kXStart);
  Step(start, DtField::kMinute, Qt::Key_Up);  // one minute later: one whole interval
  EXPECT_TRUE(Same(sheet->StartTime(), At(4, 6, 10)));
  EXPECT_TRUE(Same(start->GetDateTime(), At(4, 6, 10)));
  EXPECT_TRUE(sheet->IsModified());
  Step(start, DtField::kHour24, Qt::Key_Up);  // an hour: six intervals
  EXPECT_TRUE(Same(sheet->StartTime(), At(4, 7, 10)));
  Step(start, DtField::kHour24, Qt::Key_Down);
  Step(start, DtField::kHour24, Qt::Key_Down);  // before the first reading: stops there
  EXPECT_TRUE(Same(sheet->StartTime(), At(4, 6, 0)));
  EXPECT_TRUE(Same(start->GetDateTime(), At(4, 6, 0)));

  auto* end = sheet.Item<SECDateTimeCtrlEx>(Zoom::kXEnd);
  Step(end, DtField::kMinute, Qt::Key_Up);  // after the last reading: stops there
  EXPECT_TRUE(Same(sheet->EndTime(), At(4, 22, 30)));
  Step(end, DtField::kHour24, Qt::Key_Down);
  Step(end, DtField::kHour24, Qt::Key_Down);
  EXPECT_TRUE(Same(sheet->EndTime(), At(4, 20, 30)));
  Step(start, DtField::kHour24, Qt::Key_Up);
  Step(start, DtField::kHour24, Qt::Key_Up);  // 08:00
  ASSERT_TRUE(sheet.sheet().Apply());
  const CGraphZoomRect top = view->GetCurrentZoom();
  EXPECT_NEAR(top.x0, 12.0 / 99.0, 1e-9);
  EXPECT_NEAR(top.x1, 87.0 / 99.0, 1e-9);
}

TEST_F(GraphZoomPageTest, TypedYValuesBecomeFractionsOfTheChosenAxis) {
  opttest::OnePageSheet<Zoom> sheet(view.get());
  sheet.Show();
  auto* max = sheet.Item<CNumberEdit>(Zoom::kYMaxEdit);
  auto* min = sheet.Item<CNumberEdit>(Zoom::kYMinEdit);
  max->setText("30");
  min->setText("5");
  // The other axis: the fractions typed for Air are kept and shown in its units.
  auto* axes = sheet.Item<CMyComboBox>(Zoom::kAxisCombo);
  axes->setCurrentIndex(1);
  emit axes->activated(1);
  EXPECT_NEAR(sheet->Zoom().y1, 0.5, 1e-9);   // 30 on -20 to 80
  EXPECT_NEAR(sheet->Zoom().y0, 0.25, 1e-9);  // 5
  double value = 0.0;
  ASSERT_TRUE(max->GetValue(value));
  EXPECT_NEAR(value, 50.0, 1e-9);  // half of 0 to 100
  ASSERT_TRUE(min->GetValue(value));
  EXPECT_NEAR(value, 25.0, 1e-9);

  // Above the axis's range: the top.
  max->setText("150");
  max->setModified(true);
  emit max->textEdited(max->text());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(view->GetCurrentZoom().y1, 1.0);
  EXPECT_NEAR(view->GetCurrentZoom().y0, 0.25, 1e-9);
  EXPECT_EQ(view->ViewFlags() & CGraphView::kDisplayRanges, 0);  // positions on the sensor ranges now
}

}  // namespace
