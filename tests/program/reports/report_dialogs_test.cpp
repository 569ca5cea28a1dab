// The refrigeration-index and shelf-life dialogs on the offscreen platform: what they
// show from the settings and what OK stores.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "program/document/shelf_life_products.h"
#include "program/reports/refrigeration_index.h"
#include "program/reports/shelf_life_dialog.h"
#include "program/binding/registry_key.h"
#include "tests/program/reports/reports_test_support.h"

namespace {

// Each test puts its starting state into the settings or the registry before it creates the
// dialog, since the dialog is expected to show that state. Controls are then found by numeric id
// and changed as a user would, and accept() stands for a press of OK. The outcome is read back
// from the settings object, from a newly loaded object or from the registry.
class ReportDialogs : public reporttest::ReportTest {};

template <typename T>
T* Item(QWidget* dialog, int id) {
  // The lookup relies on each control's object name being its id in decimal. findChild gives null
  // when the name or the type T does not match, and callers dereference the result at once, so
  // both must be right.
  return dialog->findChild<T*>(QString::number(id));
}

TEST_F(ReportDialogs, RefrigerationChoiceIsStored) {
  CRefrigerationIndexCalc stored;
  stored.SetProduct(2, false);
  stored.Save();
  CRefrigerationIndexDlg dialog;
  dialog.show();
  // For the two products used here the button id is 30198 plus the product index: 30200 for index
  // 2, and 30202 for the index 4 expected after OK.
  EXPECT_TRUE(Item<QRadioButton>(&dialog, 30200)->isChecked());
  EXPECT_TRUE(Item<QRadioButton>(&dialog, CRefrigerationIndexDlg::kHotNo)->isChecked());
  Item<QRadioButton>(&dialog, 30202)->setChecked(true);
  Item<QRadioButton>(&dialog, CRefrigerationIndexDlg::kHotYes)->setChecked(true);
  // accept() is virtual, so the call through QDialog still runs a dialog's own override.
  static_cast<QDialog&>(dialog).accept();
  // A second object shows that the choice went through storage.
  CRefrigerationIndexCalc calc;
  calc.Load();
  EXPECT_EQ(calc.ProductIndex(), 4);
  EXPECT_TRUE(calc.IsHotStart());
}

TEST_F(ReportDialogs, ShelfLifeNeedsDaysForAProduct) {
  settings_->m_nShelfLifeSelection = 17;  // Lemon
  settings_->m_shelfLifeMaxDays[17] = "0";
  doctest::CapturedMessages messages;
  CShelfLifeDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.ProductIndex(), 17);
  EXPECT_EQ(Item<QLabel>(&dialog, CShelfLifeDlg::kEstimatedId)->text(), "30 - 180 days");
  EXPECT_EQ(Item<QLabel>(&dialog, CShelfLifeDlg::kOptimalId)->text(), " 11.0 -  13.0 °C");
  // With "0" days OK is refused with one message; the next accept(), with "12.5", goes through.
  static_cast<QDialog&>(dialog).accept();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for the days";
  Item<QLineEdit>(&dialog, CShelfLifeDlg::kDaysId)->setText("12.5");
  static_cast<QDialog&>(dialog).accept();
  EXPECT_EQ(settings_->m_shelfLifeMaxDays[17], "12.5");
  EXPECT_STREQ(settings_->m_szShelfLifeProduct, "Lemon");
  CRegistryKey key("Settings", CRegistryKey::kReadAccess);
  EXPECT_EQ(key.ReadDword("ProductId", 0), 17u);
  // The days are stored as text under the product's name, while the selection is stored as an
  // index.
  CRegistryKey days("Settings\\Shelf Life\\Max Days", CRegistryKey::kReadAccess);
  char text[16] = {};
  days.ReadString("Lemon", text, sizeof text, "");
  EXPECT_STREQ(text, "12.5");
}

TEST_F(ReportDialogs, ShelfLifeProductWithoutFreezingPointAndFahrenheit) {
  settings_->m_wTempScale = 2;
  settings_->m_nShelfLifeSelection = 19;  // Lychee: no freezing point
  settings_->m_shelfLifeMaxDays[19] = "10";
  CShelfLifeDlg dialog;
  dialog.show();
  // isVisible() is also false while a parent is hidden, so the dialog has to be shown before this
  // check means anything.
  EXPECT_FALSE(Item<QLabel>(&dialog, CShelfLifeDlg::kFreezingId)->isVisible());
  QTreeWidget* tree = Item<QTreeWidget>(&dialog, CShelfLifeDlg::kTreeId);
  // Product 0 in Fahrenheit: 30.2 to 33.8, each right-aligned in five places.
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree->topLevelItem(g);
    // Products are children of the group items and carry their index in Qt::UserRole. Only each
    // group's first child is compared, so product 0 must head its group.
    if (group->childCount() > 0 && group->child(0)->data(0, Qt::UserRole).toInt() == 0) tree->setCurrentItem(group->child(0));
  }
  EXPECT_EQ(dialog.ProductIndex(), 0);
  // The limits are -1.0 and 1.0 °C: -1.0 * 1.8 + 32 = 30.2 and 1.0 * 1.8 + 32 = 33.8.
  EXPECT_EQ(Item<QLabel>(&dialog, CShelfLifeDlg::kOptimalId)->text(), " 30.2 -  33.8 °F");
  EXPECT_TRUE(Item<QLabel>(&dialog, CShelfLifeDlg::kFreezingId)->isVisible());
  // Choosing a group means no product: OK stores none whatever the days say.
  tree->setCurrentItem(tree->topLevelItem(0));
  static_cast<QDialog&>(dialog).accept();
  EXPECT_EQ(settings_->m_nShelfLifeSelection, 83);
  CRegistryKey key("Settings", CRegistryKey::kReadAccess);
  EXPECT_EQ(key.ReadDword("ProductId", 0), 83u) << "none is stored as the first index past the table";
}

}  // namespace
