// The search page the program, restart and live-scan wizards share, in a wizard of the
// test's own that takes one product type at a time, over simulated loggers of types 13
// and 14 on pseudo-terminals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/logon_dialogs.h"
#include "program/wizards/locate_page.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;

constexpr unsigned kComA = 77;
constexpr unsigned kComB = 78;

enum class PageKind { kShared, kProgram, kScan };

// Page 1 the search page, page 2 a plain page; devices of one product type at a time.
class OneTypeWizard : public CTaskWizard {
 public:
  explicit OneTypeWizard(PageKind kind) : kind_(kind) { SetFirstIndex(1); }
  ~OneTypeWizard() override {
    DeleteCurrentPage();
    list.RemoveAll();
  }
  void InitTabs() override {
    InsertTab(0, 5932, 1);
    InsertTab(1, 6911, 2);
  }
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override {
    if (index == 1) {
      switch (kind_) {
        case PageKind::kShared: info.page = new CWizPage_Locate(&list, this); break;
        case PageKind::kProgram: info.page = new CWizPage_ProgramLocate(&list, this); break;
        case PageKind::kScan: info.page = new CWizPage_ScanLocate(&list, this); break;
      }
    } else if (index == 2) {
      info.page = new CWizardPage(6140, this);
    }
  }
  int16_t GetLastPageIndex() const override { return 2; }
  int KindsDiffer(uint32_t first, uint32_t candidate) override { return first != 0 && first != candidate ? 1 : 0; }
  int OnRequestAccess(uint16_t, CTaskCommWizDataItem* item) override {
    ++accessAsked;
    if (askPassword) {
      // The password prompt of a protected device; what is typed does not matter here.
      char password[65] = {};
      return AskPasswordDialog(item != nullptr ? item->Device() : nullptr, 0, password, sizeof password, this) ? 0 : 1;
    }
    return refuseAccess ? 1 : 0;
  }
  void OnLocated() override { ++located; }

  CWizPage_Locate* Page() const { return qobject_cast<CWizPage_Locate*>(CurrentPage()); }

  CTaskCommWizData list;
  bool refuseAccess = false;
  bool askPassword = false;
  int accessAsked = 0;
  int located = 0;

 private:
  PageKind kind_;
};

class SharedSearchPage : public wiztest::WizardFixture {
 protected:
  // A type 13 logger on port A and a type 14 logger on port B.
  void TwoTypes() {
    doctest::Type13File a = doctest::ColdRoomTrip(0, 10);
    doctest::Type13File b = doctest::ColdRoomTrip(1, 10);
    b.config.serial[0] = 0x61;
    AddLogger(kComA, a.config, a.codes);
    AddLogger(kComB, b.config, b.codes);
    SetPorts({kComA, kComB});
  }
  // A type 13 logger on port A, the only port searched.
  void OneLogger() {
    doctest::Type13File a = doctest::ColdRoomTrip(0, 10);
    AddLogger(kComA, a.config, a.codes);
    SetPorts({kComA});
  }
  static CWizPage_Locate* Search(OneTypeWizard& wizard) {
    wizard.show();
    CWizPage_Locate* page = wizard.Page();
    if (page == nullptr) return nullptr;
    RunUntil([page] { return page->SearchDone(); });
    QCoreApplication::processEvents();
    return page;
  }
  // The row of the device of `type`.
  static int RowOf(OneTypeWizard& wizard, uint32_t type) {
    CCheckListCtrl* rows = wizard.Page()->List();
    for (int row = 0; row < rows->GetItemCount(); ++row) {
      if (reinterpret_cast<CLogger*>(rows->GetItemData(row))->ProductType() == type) return row;
    }
    return -1;
  }
};

TEST_F(SharedSearchPage, DevicesOfAnotherTypeWaitUntilTheTaskHasNone) {
  TwoTypes();
  OneTypeWizard wizard(PageKind::kShared);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  CCheckListCtrl* rows = page->List();
  ASSERT_EQ(rows->GetItemCount(), 2);
  EXPECT_EQ(rows->GetItemText(0, 2).isEmpty(), false);  // the product code
  // Each row shows its product family's picture, as the download's search list does.
  for (int row = 0; row < rows->GetItemCount(); ++row)
    EXPECT_FALSE(rows->GetItem(row)->icon(0).isNull()) << "row " << row;
  // The first found is checked and gives the task its type; the other waits (state 2).
  const uint32_t first = page->TaskType();
  ASSERT_TRUE(first == 13 || first == 14);
  const uint32_t other = first == 13 ? 14 : 13;
  const int firstRow = RowOf(wizard, first);
  const int otherRow = RowOf(wizard, other);
  EXPECT_EQ(rows->GetCheckState(firstRow), 1);
  EXPECT_EQ(rows->GetCheckState(otherRow), 2);
  rows->Toggle(otherRow);  // refused: another type is being worked on
  EXPECT_EQ(rows->GetCheckState(otherRow), 2);

  // Unchecking the last checked device frees every device again.
  rows->Toggle(firstRow);
  EXPECT_EQ(page->TaskType(), 0u);
  EXPECT_EQ(rows->GetCheckState(firstRow), 0);
  EXPECT_EQ(rows->GetCheckState(otherRow), 0);
  // Checking the other type now makes it the task's.
  rows->Toggle(otherRow);
  EXPECT_EQ(page->TaskType(), other);
  EXPECT_EQ(rows->GetCheckState(otherRow), 1);
  EXPECT_EQ(rows->GetCheckState(firstRow), 2);
  // The items follow the list.
  auto itemOf = [&](int row) { return wizard.list.FindByDevice(reinterpret_cast<CLogger*>(rows->GetItemData(row))); };
  EXPECT_EQ(itemOf(otherRow)->CheckState(), 1);
  EXPECT_EQ(itemOf(firstRow)->CheckState(), 2);
}

TEST_F(SharedSearchPage, ACheckTheWizardRefusesIsNotMade) {
  TwoTypes();
  OneTypeWizard wizard(PageKind::kShared);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  CCheckListCtrl* rows = page->List();
  const int row = RowOf(wizard, page->TaskType());
  rows->Toggle(row);
  ASSERT_EQ(rows->GetCheckState(row), 0);
  // The password is not given: the device stays unchecked.
  wizard.refuseAccess = true;
  const int asked = wizard.accessAsked;
  rows->Toggle(row);
  EXPECT_EQ(wizard.accessAsked, asked + 1);
  EXPECT_EQ(rows->GetCheckState(row), 0);
  wizard.refuseAccess = false;
  rows->Toggle(row);
  EXPECT_EQ(rows->GetCheckState(row), 1);
}

TEST_F(SharedSearchPage, ComingBackShowsTheDevicesOfTheFirstVisit) {
  TwoTypes();
  OneTypeWizard wizard(PageKind::kProgram);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  // The program wizard hears of the finds.
  RunUntil([&wizard] { return wizard.located > 0; });
  const uint32_t type = page->TaskType();
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_EQ(wizard.CurrentIndex(), 2);
  const int requests = sims_[0]->RequestCount() + sims_[1]->RequestCount();
  wizard.Button(CTaskWizard::kIdBack)->click();
  page = wizard.Page();
  ASSERT_NE(page, nullptr);
  QCoreApplication::processEvents();
  // No new search: the list is rebuilt from the wizard's items.
  EXPECT_TRUE(page->SearchDone());
  EXPECT_EQ(sims_[0]->RequestCount() + sims_[1]->RequestCount(), requests);
  ASSERT_EQ(page->List()->GetItemCount(), 2);
  EXPECT_EQ(page->TaskType(), type);
  EXPECT_EQ(page->List()->GetCheckState(RowOf(wizard, type)), 1);
}

TEST_F(SharedSearchPage, TheLiveScanCrossesLoggersWithoutCurrentReadings) {
  TwoTypes();
  OneTypeWizard wizard(PageKind::kScan);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  CCheckListCtrl* rows = page->List();
  ASSERT_EQ(rows->GetItemCount(), 2);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(rows->GetCheckState(row), 3) << row;
    rows->Toggle(row);
    EXPECT_EQ(rows->GetCheckState(row), 3) << row;
  }
  EXPECT_EQ(page->TaskType(), 0u);
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
}

// Ticking a logger asks for its password; Return in the prompt closes it on the key's
// press, and the key is let go over the list, which has the focus again. That is the
// prompt's Return, not the list's: no Properties dialog opens.
TEST_F(SharedSearchPage, ReturnInThePasswordPromptOpensNothingInTheList) {
  OneLogger();
  OneTypeWizard wizard(PageKind::kShared);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  CCheckListCtrl* rows = page->List();
  ASSERT_EQ(rows->GetItemCount(), 1);
  rows->Toggle(0);
  ASSERT_EQ(rows->GetCheckState(0), 0);
  rows->SetItemState(0, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused,
                     CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  wizard.askPassword = true;

  // What comes up over the wizard: the prompt gets Return pressed, anything else is
  // written down and closed.
  std::vector<std::string> windows;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&windows] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    windows.push_back(modal->metaObject()->className());
    if (qobject_cast<CConfirmPassword*>(modal) != nullptr) {
      QWidget* focus = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
      QTest::keyPress(focus, Qt::Key_Return);
    } else {
      modal->reject();
    }
  });
  watch.start();
  rows->setFocus();
  QTest::keyClick(rows, Qt::Key_Space);
  EXPECT_EQ(rows->GetCheckState(0), 1);
  // The prompt has gone; Return is let go over the list.
  QTest::keyRelease(rows, Qt::Key_Return);
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
  watch.stop();
  EXPECT_EQ(windows, (std::vector<std::string>{"CConfirmPassword"}));

  // Enter pressed in the list itself still opens the properties.
  windows.clear();
  watch.start();
  QTest::keyClick(rows, Qt::Key_Return);
  watch.stop();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_NE(windows[0], "CConfirmPassword");
}

// Escape in the page's list does what the wizard's Cancel does: the wizard ends, rather
// than the page alone going and the wizard standing blank.
TEST_F(SharedSearchPage, EscapeOnThePageCancelsTheWizard) {
  OneLogger();
  OneTypeWizard wizard(PageKind::kProgram);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  page->List()->setFocus();
  QTest::keyClick(page->List(), Qt::Key_Escape);
  // The page posts the wizard its Cancel.
  for (int i = 0; i < 10 && wizard.isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_TRUE(page->isVisibleTo(&wizard)) << "the page hid itself";
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

TEST_F(SharedSearchPage, NothingFoundShowsTheMessage) {
  simdev::Type13Logger* sim = AddLogger(kComA, doctest::ColdRoomTrip(0, 5).config, {});
  sim->SetSilent(simdev::Arm::Always);
  SetPorts({kComA});
  OneTypeWizard wizard(PageKind::kShared);
  CWizPage_Locate* page = Search(wizard);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->GetDlgItem(CWizPage_Locate::kIdMessage)->isVisible());
  EXPECT_FALSE(page->List()->isVisible());
  EXPECT_TRUE(page->GetDlgItem(CWizPage_Locate::kIdSearch)->isEnabled());
  EXPECT_TRUE(wizard.list.Items().empty());
}

}  // namespace
