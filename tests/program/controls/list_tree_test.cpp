// The check list, the check tree, the list's row moves and the combo box: check changes
// that the dialog can refuse, what is reported for keys and clicks, and context menus.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "program/controls/check_states.h"
#include "program/controls/combo_box.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/tree_ctrl.h"

namespace {

// Drives the check list, the check tree and the combo box through their own methods and through
// synthetic keys and clicks. A recording parent stands in for the dialog: it stores the
// notifications it receives in `seen`, and its `answer` callback decides what is returned to the
// control. The two fixtures show a filled control in such a parent. Tests clear `seen` between
// steps, so each comparison covers just the last action. The controls are children of the parent,
// which deletes them, so nothing here frees them.
struct CheckListFixture : ::testing::Test {
  CheckListFixture() {
    list = new CCheckListCtrl(&parent);
    list->setObjectName("5022");
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(list);
    for (const char* name : {"alpha", "bravo", "charlie", "delta"}) list->InsertItem(list->GetItemCount(), name);
    parent.resize(300, 200);
    // Showing the window and processing events lets the layout give the rows real rectangles; the
    // tests that click at positions taken from visualItemRect depend on it.
    parent.show();
    QApplication::processEvents();
  }
  // The middle of the state image of row `index`, in the list's viewport.
  QPoint StateImagePoint(int index) {
    // Two pixels of margin, then half the image width, lands in the middle of the image. The label
    // tests click 40 pixels from the row's left edge instead.
    QRect row = list->visualItemRect(list->GetItem(index));
    return QPoint(row.left() + 2 + kStateImageSize / 2, row.center().y());
  }

  ctltest::RecordingParent parent;
  CCheckListCtrl* list;
};

// The state sits in bits 12 to 15. List codes 0 to 5 are stored as (code + 2) << 12 and tree codes
// as (code + 1) << 12, so code 1 is 0x3000 in the list and 0x2000 in the tree. Codes 8 to 10
// follow directly after 5: code 8 is 0x8000 in the list and 0x7000 in the tree. Both controls end
// up with the same image number for a code.
TEST(CheckStates, CodesAndImageBitsOfListAndTree) {
  struct Case {
    int code;
    uint32_t list;
    uint32_t tree;
    int image;
  } cases[] = {{0, 0x2000, 0x1000, 1}, {1, 0x3000, 0x2000, 2}, {2, 0x4000, 0x3000, 3},  {5, 0x7000, 0x6000, 6},
               {8, 0x8000, 0x7000, 7}, {9, 0x9000, 0x8000, 8}, {10, 0xA000, 0x9000, 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(CheckStateToImageMask(c.code), c.list) << c.code;
    EXPECT_EQ(TreeCheckStateToMask(c.code), c.tree) << c.code;
    EXPECT_EQ(ImageMaskToCheckState(c.list), c.code) << c.code;
    EXPECT_EQ(TreeMaskToCheckState(c.tree), c.code) << c.code;
    EXPECT_EQ(ListStateImage(c.list), c.image) << c.code;
    EXPECT_EQ(TreeStateImage(c.tree), c.image) << c.code;
  }
  // Code 6 lies in the gap between 5 and 8 and has no bits. Bits that match no state read back as
  // code 0, so a result of 0 doesn't prove that the item carried the bits of code 0.
  EXPECT_EQ(CheckStateToImageMask(6), 0u);
  EXPECT_EQ(ImageMaskToCheckState(0xF000), 0);
  EXPECT_EQ(TreeMaskToCheckState(0), 0);
}

TEST_F(CheckListFixture, ToggleAsksTheDialogAndReportsTheChange) {
  // Toggling from code 3 leads to checked, and the report keeps 3 as the old state.
  list->SetCheckState(0, 3);
  list->Toggle(0);
  EXPECT_EQ(list->GetCheckState(0), kCheckChecked);
  // The dialog is asked before the change and told after it. This is an ASSERT because the next
  // lines index `seen[1]`.
  ASSERT_EQ(parent.Codes(), (std::vector<int>{kNotifyListChecking, kNotifyListCheckChanged}));
  EXPECT_EQ(parent.seen[1].item, 0);
  EXPECT_EQ(parent.seen[1].newState, 1);
  EXPECT_EQ(parent.seen[1].oldState, 3);
  // The control id matches the number the fixture set as the object name.
  EXPECT_EQ(parent.seen[1].controlId, 5022);

  parent.seen.clear();
  list->Toggle(0);
  EXPECT_EQ(list->GetCheckState(0), kCheckUnchecked);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{kNotifyListUnchecking, kNotifyListCheckChanged}));
}

TEST_F(CheckListFixture, ARefusedOrFixedRowKeepsItsState) {
  // A non-zero answer to the question refuses the change and 0 allows it. After a refusal the row
  // keeps its state and no change notification follows.
  parent.answer = [](NotifyRecord& r) { return r.code == kNotifyListChecking ? 1 : 0; };
  list->SetCheckState(1, kCheckUnchecked);
  list->Toggle(1);
  EXPECT_EQ(list->GetCheckState(1), kCheckUnchecked);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{kNotifyListChecking}));

  parent.seen.clear();
  // A fixed row is skipped before the dialog is asked, and so is an index that names no row.
  // `seen` is empty at the end, so setting a state from code sends no notification either.
  list->SetCheckState(2, kCheckFixed);
  list->Toggle(2);
  list->Toggle(-1);
  EXPECT_EQ(list->GetCheckState(2), kCheckFixed);
  EXPECT_TRUE(parent.seen.empty());
}

TEST_F(CheckListFixture, SpaceTogglesTheSelectedRowsAndAClickTheStateImage) {
  list->SetItemState(1, CMyListCtrl::kStateSelected, CMyListCtrl::kStateSelected);
  // The first argument holds the new bits and the second the mask of bits to change. Row 3 has the
  // focus as well as the selection, while row 1 is only selected.
  list->SetItemState(3, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused,
                     CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  list->setFocus();
  // Space acts on the whole selection, not just on the focused row: rows 1 and 3 both become
  // checked.
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(list->GetCheckState(1), kCheckChecked);
  EXPECT_EQ(list->GetCheckState(3), kCheckChecked);
  EXPECT_EQ(list->GetCheckState(0), kCheckUnchecked);
  EXPECT_EQ(list->FindNextWithState(0, kCheckChecked), 1);
  EXPECT_EQ(list->FindNextWithState(2, kCheckChecked), 3);
  // No row has state 9, so the search runs off the end and returns -1.
  EXPECT_EQ(list->FindNextWithState(0, 9), -1);

  parent.seen.clear();
  // The click toggles the row under the mouse alone. Rows 1 and 3 were selected by the earlier
  // step, yet just one question and one change are reported.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, StateImagePoint(2));
  EXPECT_EQ(list->GetCheckState(2), kCheckChecked);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{kNotifyListChecking, kNotifyListCheckChanged}));

  // A click on the label selects, and toggles nothing.
  parent.seen.clear();
  QRect row = list->visualItemRect(list->GetItem(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
  EXPECT_EQ(list->GetCheckState(0), kCheckUnchecked);
  EXPECT_TRUE(parent.seen.empty());
}

TEST_F(CheckListFixture, EnterAndADoubleClickActivateRows) {
  list->SetItemState(0, CMyListCtrl::kStateSelected, CMyListCtrl::kStateSelected);
  list->SetItemState(2, CMyListCtrl::kStateSelected, CMyListCtrl::kStateSelected);
  // Enter sends one activation for each selected row, from the top down: row 0, then row 2.
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(parent.Codes(), (std::vector<int>{kNotifyListActivate, kNotifyListActivate}));
  EXPECT_EQ(parent.seen[0].item, 0);
  EXPECT_EQ(parent.seen[1].item, 2);

  parent.seen.clear();
  QRect row = list->visualItemRect(list->GetItem(1));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
  ASSERT_FALSE(parent.seen.empty());
  // A simulated double click also sends an ordinary press and release first, so only the last
  // notification is compared.
  EXPECT_EQ(parent.seen.back().code, kNotifyListActivate);
  EXPECT_EQ(parent.seen.back().item, 1);
}

// A prompt over the list that closes on the press of Enter or Space (as a dialog's default
// button does on Enter) leaves the key's release to the list, which has the focus again:
// the list acts only on a key whose press it received.
TEST_F(CheckListFixture, AKeyWhosePressWentToAPromptIsNotActedOnWhenLetGoInTheList) {
  struct Case {
    Qt::Key key;
    int code;  // what the key does in the list
  } cases[] = {{Qt::Key_Return, kNotifyListActivate}, {Qt::Key_Enter, kNotifyListActivate}, {Qt::Key_Space, kNotifyListChecking}};
  // Selected once for all cases: each round relies on row 1 still being the selected row when its
  // key is clicked in the list.
  list->SetItemState(1, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused,
                     CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The prompt of the round before took the activation, so the list's window is activated again
    // and the list focused before the next prompt opens.
    list->activateWindow();
    list->setFocus();
    QApplication::processEvents();
    // Its default button clicks on the press of Enter; on Space a button clicks when the
    // key is let go, so a prompt that closes on the press of it stands in for any other.
    QDialog prompt(&parent);
    auto* ok = new QPushButton("OK", &prompt);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &prompt, &QDialog::accept);
    if (c.key == Qt::Key_Space) QObject::connect(ok, &QPushButton::pressed, &prompt, &QDialog::accept);
    // open() returns at once, where exec() would block here and leave no chance to send the press
    // and the release separately.
    prompt.open();
    ok->setFocus();
    QApplication::processEvents();
    parent.seen.clear();
    // Press and release go to different widgets on purpose: the button receives the press and
    // closes the prompt, and the list receives the release.
    QTest::keyPress(ok, c.key);
    ASSERT_FALSE(prompt.isVisible());
    QApplication::processEvents();
    QTest::keyRelease(list, c.key);
    // The streamed text is evaluated only when the expectation fails, which means `seen` has an
    // entry, so front() is never called on an empty vector.
    EXPECT_TRUE(parent.seen.empty()) << parent.seen.size() << " notifications, the first " << parent.Codes().front();
    EXPECT_EQ(list->GetCheckState(1), kCheckUnchecked);

    // Pressed and let go in the list, the key acts.
    QTest::keyClick(list, c.key);
    ASSERT_FALSE(parent.seen.empty());
    // The first notification is compared because Space sends two, the question and then the
    // change.
    EXPECT_EQ(parent.seen.front().code, c.code);
    EXPECT_EQ(parent.seen.front().item, 1);
    // Space leaves the row checked; resetting it lets the cases stand in any order, as each round
    // expects an unchecked row.
    list->SetCheckState(1, kCheckUnchecked);
  }
}

TEST_F(CheckListFixture, AContextMenuIsShownOnlyWhenTheDialogFillsIt) {
  QRect row = list->visualItemRect(list->GetItem(2));
  const QPoint point(row.left() + 40, row.center().y());
  QContextMenuEvent empty(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
  // sendEvent delivers the event before it returns, so the notification can be checked at once.
  // The parent adds no action here, and no menu opens to hold up the test.
  QApplication::sendEvent(list->viewport(), &empty);
  ASSERT_EQ(parent.Codes(), (std::vector<int>{kNotifyListContextMenu}));
  EXPECT_EQ(parent.seen[0].item, 2);
  EXPECT_EQ(parent.seen[0].point, point);

  // A filled menu is shown; its command reaches the dialog.
  bool triggered = false;
  // The callback runs while the menu is still being built, before it is on screen.
  parent.answer = [&triggered](NotifyRecord& r) {
    QAction* action = r.menu->addAction(QStringLiteral("Forget"));
    QObject::connect(action, &QAction::triggered, [&triggered] { triggered = true; });
    // The zero timer fires inside the menu's own event loop, once the menu is up. Without it the
    // sendEvent below would wait for a user to close the menu.
    QTimer::singleShot(0, [action] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        // Return triggers the active action, so the new action has to be made active first.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
      }
    });
    return 0;
  };
  QContextMenuEvent filled(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
  QApplication::sendEvent(list->viewport(), &filled);
  EXPECT_TRUE(triggered);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The target index counts rows as they stand before the move. Moving 0 to 2 puts a before c and
// gives "bac"; moving 0 to 3, the row count, appends it and gives "bca". Moving 1 to 2 leaves b
// where it was but still returns 1. A source of 3 or -1, or a target of 4, is out of range for
// three rows: the result is 0 and the order stays.
TEST(ListMoves, MoveItemPlacesTheRowBeforeTheTarget) {
  ctltest::RecordingParent parent;
  struct Case {
    int from;
    int to;
    int result;
    const char* order;
  } cases[] = {{2, 0, 1, "cab"}, {0, 2, 1, "bac"}, {1, 2, 1, "abc"}, {0, 3, 1, "bca"},
               {3, 0, 0, "abc"}, {0, 4, 0, "abc"}, {-1, 0, 0, "abc"}};
  for (const Case& c : cases) {
    CMyListCtrl list(&parent);
    list.InsertColumn(0, "Name");
    list.InsertColumn(1, "Serial");
    for (const char* name : {"a", "b", "c"}) {
      int i = list.InsertItem(list.GetItemCount(), name);
      list.SetItemText(i, 1, QString("S-") + name);
      // The data is the character code of the name, so the check below can derive it from the text
      // of whichever row it finds.
      list.SetItemData(i, name[0]);
    }
    EXPECT_EQ(list.MoveItem(c.from, c.to), c.result) << c.from << "->" << c.to;
    std::string order;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      order += list.GetItemText(i, 0).toStdString();
      // The row moves whole: its other columns and its data go with it.
      EXPECT_EQ(list.GetItemText(i, 1), "S-" + list.GetItemText(i, 0));
      EXPECT_EQ(list.GetItemData(i), list.GetItemText(i, 0).at(0).unicode());
    }
    EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
  }
}

TEST(ListMoves, AMovedRowKeepsItsSelection) {
  ctltest::RecordingParent parent;
  CMyListCtrl list(&parent);
  for (const char* name : {"a", "b", "c"}) list.InsertItem(list.GetItemCount(), name);
  list.SetItemState(2, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused,
                    CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  ASSERT_EQ(list.MoveItem(2, 0), 1);
  EXPECT_EQ(list.GetItemState(0, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused),
            CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  // The search includes the row it starts from: from 0 it finds row 0, from 1 it finds nothing.
  EXPECT_EQ(list.FindNextSelected(0), 0);
  EXPECT_EQ(list.FindNextSelected(1), -1);
  EXPECT_EQ(list.GetSelectionMark(), 0);
}

struct CheckTreeFixture : ::testing::Test {
  CheckTreeFixture() {
    tree = new CCheckTreeCtrl(&parent);
    tree->setObjectName("6121");
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(tree);
    port1 = new QTreeWidgetItem(tree, QStringList{"COM1"});
    logger1 = new QTreeWidgetItem(port1, QStringList{"Logger 1"});
    logger2 = new QTreeWidgetItem(port1, QStringList{"Logger 2"});
    port2 = new QTreeWidgetItem(tree, QStringList{"COM2"});
    logger3 = new QTreeWidgetItem(port2, QStringList{"Logger 3"});
    // Children of a collapsed item have no visible rectangle, and the click tests need one for the
    // loggers.
    tree->expandAll();
    for (QTreeWidgetItem* item : {port1, logger1, logger2, port2, logger3}) tree->SetCheckState(item, kCheckUnchecked);
    parent.resize(300, 240);
    parent.show();
    QApplication::processEvents();
  }
  ctltest::RecordingParent parent;
  CCheckTreeCtrl* tree;
  // Plain pointers to items that the tree owns and deletes.
  QTreeWidgetItem *port1, *logger1, *logger2, *port2, *logger3;
};

TEST_F(CheckTreeFixture, WalksDepthFirstAndFindsTheSelectedItem) {
  QStringList order;
  // Returning false keeps the walk going. A parent comes before its children, and a whole branch
  // before the next one.
  tree->ForEachItem([&order](QTreeWidgetItem* i) {
    order << i->text(0);
    return false;
  });
  EXPECT_EQ(order, (QStringList{"COM1", "Logger 1", "Logger 2", "COM2", "Logger 3"}));

  order.clear();
  // With a start item the walk is limited to that item's branch. Logger 2 has no children, so it
  // is visited alone and COM2 is not reached.
  tree->ForEachItem(
      [&order](QTreeWidgetItem* i) {
        order << i->text(0);
        return false;
      },
      logger2);
  EXPECT_EQ(order, (QStringList{"Logger 2"}));

  // Returns the first item for which the callback gives true.
  EXPECT_EQ(tree->ForEachItemUntil([](QTreeWidgetItem* i) { return i->text(0).startsWith("COM2"); }), port2);
  EXPECT_EQ(tree->FindItem(), nullptr);
  logger3->setSelected(true);
  EXPECT_EQ(tree->FindItem(), logger3);
}

TEST_F(CheckTreeFixture, TogglesWithTheTreeCodesAndVeto) {
  tree->SetCheckState(logger1, 3);
  // Code 3 is stored as (3 + 1) << 12 in the tree.
  EXPECT_EQ(CMyTreeCtrl::ItemStateBits(logger1), 0x4000u);
  tree->Toggle(logger1);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(logger1), kCheckChecked);
  ASSERT_EQ(parent.Codes(), (std::vector<int>{kNotifyTreeChecking, kNotifyTreeCheckChanged}));
  EXPECT_EQ(parent.seen[1].treeItem, logger1);
  EXPECT_EQ(parent.seen[1].oldState, 3);
  EXPECT_EQ(parent.seen[1].newState, 1);

  parent.seen.clear();
  // Refuses unchecking only. The item stays checked, and the question is the sole notification.
  parent.answer = [](NotifyRecord& r) { return r.code == kNotifyTreeUnchecking ? 1 : 0; };
  tree->Toggle(logger1);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(logger1), kCheckChecked);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{kNotifyTreeUnchecking}));

  parent.seen.clear();
  tree->SetCheckState(nullptr, kCheckFixed);  // the first item
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(port1), kCheckFixed);
  tree->Toggle(port1);
  tree->Toggle(nullptr);
  EXPECT_TRUE(parent.seen.empty());
}

TEST_F(CheckTreeFixture, SpaceClicksEnterAndDoubleClicksReachTheDialog) {
  tree->setCurrentItem(logger2);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(logger2), kCheckChecked);

  parent.seen.clear();
  QRect row = tree->visualItemRect(logger3);
  // The item's rectangle begins after its indentation, so the offset used for list rows also fits
  // a child item.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 2 + kStateImageSize / 2, row.center().y()));
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(logger3), kCheckChecked);
  EXPECT_EQ(parent.Codes(), (std::vector<int>{kNotifyTreeChecking, kNotifyTreeCheckChanged}));

  parent.seen.clear();
  // Enter activates Logger 3 although Logger 2 was made current earlier: the click on the state
  // image moved the selection too.
  QTest::keyClick(tree, Qt::Key_Return);
  ASSERT_EQ(parent.Codes(), (std::vector<int>{kNotifyTreeActivate}));
  EXPECT_EQ(parent.seen[0].treeItem, logger3);

  parent.seen.clear();
  row = tree->visualItemRect(logger1);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
  ASSERT_FALSE(parent.seen.empty());
  EXPECT_EQ(parent.seen.back().code, kNotifyTreeActivate);
  EXPECT_EQ(parent.seen.back().treeItem, logger1);
}

TEST(ComboBox, ItemDataFindsSelectsAndExchanges) {
  ctltest::RecordingParent parent;
  CMyComboBox combo(&parent);
  // An empty box gives 0, the same value as an entry whose data is 0.
  EXPECT_EQ(combo.GetSelData(), 0);
  combo.AddString("None", 0);
  combo.AddString("Sensor port", 1);
  combo.AddString("Sensor type", 3);
  combo.setCurrentIndex(-1);
  EXPECT_EQ(combo.GetSelData(), 0);  // the first entry's
  EXPECT_EQ(combo.FindItemData(3), 2);
  EXPECT_EQ(combo.FindItemData(2), -1);

  EXPECT_TRUE(combo.SelectData(1));
  EXPECT_EQ(combo.currentIndex(), 1);
  // Data that no entry has returns false and moves the selection to the first entry, here from
  // index 1 to 0.
  EXPECT_FALSE(combo.SelectData(7));
  EXPECT_EQ(combo.currentIndex(), 0);

  intptr_t value = 3;
  // With false the value goes into the box and the index of the matching entry is returned. Unlike
  // SelectData, an unknown value such as 9 gives -1 and leaves the selection at 2.
  EXPECT_EQ(combo.ExchangeData(false, value), 2);
  value = 9;
  EXPECT_EQ(combo.ExchangeData(false, value), -1);
  EXPECT_EQ(combo.currentIndex(), 2);
  // With true the selected entry's data goes into the variable, turning 9 into 3.
  EXPECT_EQ(combo.ExchangeData(true, value), 2);
  EXPECT_EQ(value, 3);
  combo.setCurrentIndex(-1);
  uint16_t small = 5;
  // With nothing selected the variable keeps its value, while GetSelData falls back to the first
  // entry.
  EXPECT_EQ(combo.ExchangeData(true, small), -1);
  EXPECT_EQ(small, 5);
}

}  // namespace
