// What the wizards show of the devices they find: a logger that cannot take part in a
// task is shown with a cross in its box, as the search pages say.
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/scan_wizard.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

constexpr unsigned kCom = 74;

// Whether the box of `item` shows a cross: the middle and both diagonals of its state
// image are drawn dark, as neither an empty box nor a tick is.
bool DrawsACross(QTreeWidget& view, QTreeWidgetItem* item) {
  const QPixmap shot = view.viewport()->grab();
  const QImage image = shot.toImage();
  const qreal ratio = shot.devicePixelRatio();
  const QRect row = view.visualItemRect(item);
  // The state image stands 2 pixels into the row, centred on it.
  const QPoint box(row.left() + 2, row.top() + (row.height() - kStateImageSize) / 2);
  // The pixels of the state image whose middles lie on its diagonals.
  for (const QPoint& at : {QPoint(8, 8), QPoint(6, 6), QPoint(10, 10), QPoint(9, 6), QPoint(6, 9)}) {
    const QPointF centre = (QPointF(box + at) + QPointF(0.5, 0.5)) * ratio;
    const QPoint pixel(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
    if (QColor(image.pixel(pixel)).lightness() > 128) return false;
  }
  return true;
}

using CrossedBoxes = wiztest::WizardFixture;

// The download's search: a logger without readings.
TEST_F(CrossedBoxes, ALoggerWithoutReadingsIsCrossedInTheDownloadsSearch) {
  AddLogger(kCom, doctest::ColdRoomTrip(1, 0).config, {});
  AddLogger(kCom + 1, doctest::ColdRoomTrip(0, 12).config, doctest::ColdRoomTrip(0, 12).codes);
  SetPorts({kCom, kCom + 1});
  CDownloadWiz wizard;
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* entry = search->Tree()->topLevelItem(i);
    const bool empty = entry->text(2) == QString("0 Readings");
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), empty ? 3 : 1);
    EXPECT_EQ(DrawsACross(*search->Tree(), entry), empty) << i;
  }
  wiztest::Shot(wizard, "crossed-download-search");
}

// Show Current Readings' search: a logger whose type shows no current readings.
TEST_F(CrossedBoxes, ALoggerThatShowsNoCurrentReadingsIsCrossedInTheScansSearch) {
  ForgetScanSettings();
  AddLogger(kCom, doctest::ColdRoomTrip(1, 12).config, doctest::ColdRoomTrip(1, 12).codes);
  SetPorts({kCom});
  CScanWiz wizard;
  auto* search = Search<CWizPage_ScanLocate>(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->List()->GetItemCount(), 1);
  EXPECT_EQ(search->List()->GetCheckState(0), 3);
  EXPECT_TRUE(DrawsACross(*search->List(), search->List()->GetItem(0)));
  wiztest::Shot(wizard, "crossed-scan-search");
  ForgetScanSettings();
}

}  // namespace
