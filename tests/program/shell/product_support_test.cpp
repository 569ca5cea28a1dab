// The first run's question about the product families: rows, the OK button, the message
// when the last check goes, and what closing the dialog stores, by OK and by escape.
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "program/binding/app_settings.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/binding/product_families.h"
#include "program/shell/product_support_dlg.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

// Runs the modal dialog against a settings object that the test owns and then looks at what the
// dialog left in it. A test hands its user actions to Run, which carries them out from inside the
// dialog's own event loop and reports whether they closed it. The settings reach the dialog
// through the pointer set with SetAppSettings, and message boxes are collected in messages_, so
// both can be checked after Run returns. The picture test at the end stands apart from this and
// only looks up images by family type.
class ProductSupportTest : public ::testing::Test {
 protected:
  // The registry is emptied before Load, so no test sees marks that an earlier one stored.
  void SetUp() override {
    progtest::OffscreenApp();
    ASSERT_TRUE(english_.Loaded());
    shelltest::ResetProgramRegistry();
    settings_.m_probePorts = [] { return std::vector<uint16_t>{1}; };
    settings_.Load();
    // With the mark cleared here, finding it set after a test means that something in that test
    // changed the settings.
    settings_.m_wFlags &= static_cast<uint16_t>(~CAppSettings::kChanged);
    SetAppSettings(&settings_);
  }
  // The settings are a member of the fixture and die with it, so the global pointer is taken back
  // first.
  void TearDown() override { SetAppSettings(nullptr); }

  // The buttons carry their decimal command id as object name; findChild gives null when there is
  // none.
  QPushButton* Ok(CProductSupportDlg& d) { return d.findChild<QPushButton*>(QString::number(CDialogEx::kIdOk)); }
  QPushButton* Cancel(CProductSupportDlg& d) {
    return d.findChild<QPushButton*>(QString::number(CDialogEx::kIdCancel));
  }
  // Runs the dialog; `act` works on it once it is up. Whether it closed.
  bool Run(CProductSupportDlg& dialog, std::function<void()> act) {
    bool closed = false;
    // Queued before DoModal, which blocks until the dialog ends; the timer fires once that loop
    // runs. A failed ASSERT in `act` leaves only that lambda, so the dialog is still ended below.
    QTimer::singleShot(0, &dialog, [&] {
      act();
      closed = !dialog.isVisible();
      if (!closed) static_cast<QDialog&>(dialog).done(QDialog::Rejected);  // the test ends it
    });
    dialog.DoModal();
    return closed;
  }

  shelltest::EnglishTexts english_;
  CAppSettings settings_;
  shelltest::CapturedMessages messages_;
};

QString Explanation() { return DisplayText(9402) + DisplayText(9403) + DisplayText(9404); }

TEST_F(ProductSupportTest, ItOpensWithEveryFamilyUncheckedAndOkDisabled) {
  CProductSupportDlg dialog;
  Run(dialog, [&] {
    CCheckListCtrl* list = dialog.List();
    // Every family the library serves, in the settings' order, by name and type.
    const std::vector<uint32_t> types = {10, 2, 5, 1, 11, 3, 14, 15, 4, 7, 9, 13};
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(types.size()));
    for (int row = 0; row < list->GetItemCount(); ++row) {
      // The row's data is the family type, by which the tests below pick their rows: row 1 is type
      // 2, row 5 is type 3.
      EXPECT_EQ(list->GetItemData(row), static_cast<intptr_t>(types[static_cast<size_t>(row)])) << row;
      EXPECT_EQ(list->GetItemText(row, 0), DisplayText(GetProductFamilyNameId(types[static_cast<size_t>(row)])));
      EXPECT_EQ(list->GetCheckState(row), kCheckUnchecked) << row;  // the stored marks are not shown
    }
    EXPECT_NE(list->GetItemState(0, CMyListCtrl::kStateSelected), 0u);
    EXPECT_FALSE(Ok(dialog)->isEnabled());
    EXPECT_FALSE(Cancel(dialog)->isVisible());
    EXPECT_FALSE(Cancel(dialog)->isEnabled());
    EXPECT_EQ(dialog.GetItemText(CProductSupportDlg::kIdText), Explanation());
    list->Toggle(2);
    EXPECT_TRUE(Ok(dialog)->isEnabled());
    EXPECT_TRUE(messages_.shown.empty());
  });
}

TEST_F(ProductSupportTest, UncheckingTheOnlyFamilyDisablesOkAndSaysWhy) {
  CProductSupportDlg dialog;
  Run(dialog, [&] {
    // The first call checks the row, the second unchecks it. One message in all means that neither
    // opening the dialog nor checking a row shows it.
    dialog.List()->Toggle(0);
    dialog.List()->Toggle(0);
    EXPECT_FALSE(Ok(dialog)->isEnabled());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, Explanation());
  });
}

TEST_F(ProductSupportTest, ClosingWithNothingCheckedIsRefusedAndStoresNothing) {
  CProductSupportDlg dialog;
  const std::vector<uint32_t> before = settings_.m_products;
  const bool closed = Run(dialog, [&] {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();  // the close box
  });
  EXPECT_FALSE(closed);
  // One message for each refused attempt. Run has ended the dialog with Rejected by now, and that
  // added no message and stored nothing either.
  EXPECT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(settings_.m_products, before);
  EXPECT_EQ(settings_.m_wFlags & CAppSettings::kChanged, 0);
}

TEST_F(ProductSupportTest, OkOrEscapeStoreTheChecksAsTheIdentifyOrder) {
  for (bool escape : {false, true}) {
    settings_.Load();
    settings_.m_wFlags &= static_cast<uint16_t>(~CAppSettings::kChanged);
    CProductSupportDlg dialog;
    const bool closed = Run(dialog, [&] {
      // Checked in the order 3, 2 but expected as {2, 3}: the identify order follows the rows, not
      // the clicks.
      dialog.List()->Toggle(5);  // type 3
      dialog.List()->Toggle(1);  // type 2
      if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
      else
        Ok(dialog)->click();
    });
    EXPECT_TRUE(closed) << escape;
    EXPECT_EQ(settings_.m_identifyOrder, (std::vector<uint32_t>{2, 3})) << escape;
    ASSERT_EQ(settings_.m_products.size(), 12u);
    EXPECT_EQ(settings_.m_products[1] & CAppSettings::kProductEnabled, CAppSettings::kProductEnabled);
    EXPECT_EQ(settings_.m_products[0] & CAppSettings::kProductEnabled, 0u);
    EXPECT_NE(settings_.m_wFlags & CAppSettings::kChanged, 0) << escape;
  }
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(ProductSupportTest, EntriesThatAreNotOfferedHaveNoRowAndStayOff) {
  std::vector<uint32_t> products = settings_.m_products;
  // Enabled but not offered, as entry 12 behind the twelve others. Closing by OK has to clear its
  // enabled bit and leave type 12 out of the identify order, which then holds only row 0's type
  // 10.
  products.push_back(CAppSettings::MakeProductEntry(12, true) & ~CAppSettings::kProductOffered);
  settings_.SetCommProducts(static_cast<uint32_t>(products.size()), products.data());
  CProductSupportDlg dialog;
  Run(dialog, [&] {
    EXPECT_EQ(dialog.List()->GetItemCount(), 12);
    EXPECT_EQ(dialog.HiddenCount(), 1u);
    dialog.List()->Toggle(0);
    Ok(dialog)->click();
  });
  ASSERT_EQ(settings_.m_products.size(), 13u);
  EXPECT_EQ(settings_.m_products[12] & CAppSettings::kProductEnabled, 0u);
  EXPECT_EQ(settings_.m_identifyOrder, (std::vector<uint32_t>{10}));
}

TEST(ProductImages, EachFamilyHasItsPicture) {
  progtest::OffscreenApp();
  CBrenicImageList images;
  const int base = images.BaseIndex();
  struct Case {
    uint32_t type;
    int offset;
  } cases[] = {{1, 2}, {2, 1}, {3, 3}, {14, 3}, {4, 5}, {13, 5}, {5, 4}, {9, 6}, {10, 7}, {11, 8}, {15, 9}};
  // Offsets count from BaseIndex. Types 3 and 14 share a picture, and so do 4 and 13.
  for (const Case& c : cases) {
    EXPECT_EQ(images.GetProductImageIndex(c.type), base + c.offset) << c.type;
    EXPECT_FALSE(images.Image(base + c.offset).isNull()) << c.type;
  }
  // Type 7 has a row in the dialog but no picture of its own, so it gets index 0, just as an
  // unknown type does.
  EXPECT_EQ(images.GetProductImageIndex(7), 0);
  EXPECT_EQ(images.GetProductImageIndex(0xF000), 0);
  // Three overlays follow the families.
  EXPECT_EQ(images.Count(), base + CBrenicImageList::kFamilyImages + 3);
}

}  // namespace
