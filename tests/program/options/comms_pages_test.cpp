// The Products and Communications pages: at least one product family stays enabled and
// their order becomes the identify order; exactly one port stays preferred.
#include "program/options/comms_pages.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/tasks/port_search_task.h"

namespace {

using Products = COptionsProductsPropPage;
using Comms = COptionsCommsPropPage;

struct CommsPagesTest : ::testing::Test {
  CommsPagesTest() { opttest::App(); }
  doctest::EnglishTexts texts;
};

std::vector<uint32_t> Types(const std::vector<uint32_t>& entries) {
  std::vector<uint32_t> types;
  for (uint32_t e : entries) types.push_back(CAppSettings::ProductTypeOf(e));
  return types;
}

std::vector<QString> Rows(CCheckListCtrl* list) {
  std::vector<QString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
  return rows;
}

TEST_F(CommsPagesTest, ProductsShowTheOfferedFamiliesInTheSettingsOrder) {
  opttest::Settings settings;
  opttest::OnePageSheet<Products> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Products::kList);
  EXPECT_EQ(Rows(list), (std::vector<QString>{"Velmora Orbis", "Brenic Dravik", "Velmora Standard Quillor",
                                               "Velmora Standard", "Velmora Kestrel/Intelligent Quillor",
                                               "Velmora Kestrel", "Velmora Kestrel Orbis", "Velmora Tesk",
                                               "Larrow Fennick", "Calvetta", "Larrow Fennick Reader",
                                               "Larrow Fennick LCD"}));
  // The default families are checked; the others the library serves are offered.
  for (int row = 0; row < list->GetItemCount(); ++row)
    EXPECT_EQ(list->GetCheckState(row), row < 8 ? kCheckChecked : kCheckUnchecked) << row;
  // The first row is selected: it cannot move up.
  EXPECT_FALSE(sheet.Item<QToolButton>(Products::kUpButton)->isEnabled());
  EXPECT_TRUE(sheet.Item<QToolButton>(Products::kDownButton)->isEnabled());
  list->setCurrentItem(list->GetItem(list->GetItemCount() - 1));
  EXPECT_TRUE(sheet.Item<QToolButton>(Products::kUpButton)->isEnabled());
  EXPECT_FALSE(sheet.Item<QToolButton>(Products::kDownButton)->isEnabled());
}

TEST_F(CommsPagesTest, TheLastCheckedFamilyCannotBeUnchecked) {
  opttest::Settings settings;
  opttest::OnePageSheet<Products> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Products::kList);
  opttest::Messages messages;
  // Every checked family but the first unchecked.
  for (int row = 1; row < 8; ++row) list->Toggle(row);
  EXPECT_TRUE(messages.shown.empty());
  list->Toggle(0);
  EXPECT_EQ(list->GetCheckState(0), kCheckChecked);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("Please select the product families"));
  EXPECT_TRUE(messages.shown[0].text.endsWith("Please refer to the Help for further information."));
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::None);
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_identifyOrder, (std::vector<uint32_t>{10}));
}

TEST_F(CommsPagesTest, MovedAndUncheckedFamiliesBecomeTheIdentifyOrder) {
  opttest::Settings settings;
  // A type stored without the offered mark never shows and stays at the end.
  std::vector<uint32_t> entries = settings->m_products;
  entries.insert(entries.begin() + 2, CAppSettings::MakeProductEntry(12, true) & ~CAppSettings::kProductOffered);
  settings->SetCommProducts(static_cast<uint32_t>(entries.size()), entries.data());
  opttest::OnePageSheet<Products> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Products::kList);
  ASSERT_EQ(list->GetItemCount(), 12);
  list->setCurrentItem(list->GetItem(3));  // Velmora Standard (type 1)
  sheet.Item<QToolButton>(Products::kUpButton)->click();
  sheet.Item<QToolButton>(Products::kUpButton)->click();
  EXPECT_EQ(list->GetItemText(1, 0), QStringLiteral("Velmora Standard"));
  EXPECT_EQ(list->GetCheckState(1), kCheckChecked);  // a moved row keeps its check
  list->Toggle(2);  // Brenic Dravik, now third
  // The families the library serves beyond the default ones are offered unchecked.
  EXPECT_EQ(list->GetItemText(9, 0), QStringLiteral("Calvetta"));
  EXPECT_EQ(list->GetCheckState(9), kCheckUnchecked);
  list->Toggle(9);
  EXPECT_TRUE(sheet->IsModified());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(Types(settings->m_products), (std::vector<uint32_t>{10, 1, 2, 5, 11, 3, 14, 15, 4, 7, 9, 13, 12}));
  EXPECT_EQ(settings->m_identifyOrder, (std::vector<uint32_t>{10, 1, 5, 11, 3, 14, 15, 7, 12}));
  EXPECT_NE(settings->m_wFlags & CAppSettings::kChanged, 0);
}

TEST_F(CommsPagesTest, ExactlyOnePortStaysPreferred) {
  opttest::Settings settings({1, 3, 4});
  // COM3 is the preferred one.
  settings->m_ports = {CAppSettings::MakePortEntry(1, 1, false), CAppSettings::MakePortEntry(1, 3, true),
                       CAppSettings::MakePortEntry(1, 4, false)};
  opttest::OnePageSheet<Comms> sheet;
  sheet.Show();
  auto* list = sheet.Item<CCheckListCtrl>(Comms::kList);
  EXPECT_EQ(Rows(list), (std::vector<QString>{"Communications Port (COM1)", "Communications Port (COM3)",
                                               "Communications Port (COM4)"}));
  auto checks = [list] {
    std::vector<int> states;
    for (int row = 0; row < list->GetItemCount(); ++row) states.push_back(list->GetCheckState(row));
    return states;
  };
  EXPECT_EQ(checks(), (std::vector<int>{0, 1, 0}));
  list->Toggle(2);
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 1}));
  list->Toggle(2);  // the preferred port cannot be unchecked
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 1}));
  ASSERT_TRUE(sheet.sheet().Apply());
  ASSERT_EQ(settings->m_ports.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(CAppSettings::IsPreferredPort(settings->m_ports[i]), i == 2);
  EXPECT_EQ(CAppSettings::PortNumberOf(settings->m_ports[2]), 4);
}

// The device search looks at the ticked port and at no other, and the ports are those
// found when the program started: the page says both, and promises no other port after
// the ticked one.
TEST_F(CommsPagesTest, ThePageSaysTheSearchLooksAtTheTickedPortAlone) {
  opttest::Settings settings({1, 3, 4});
  opttest::OnePageSheet<Comms> sheet;
  sheet.Show();
  const QList<QLabel*> labels = sheet.page().findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  const QString words = labels[0]->text();
  EXPECT_TRUE(words.contains(QStringLiteral("this port only"))) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("when the program started"))) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("plugged in later is listed the next time the program starts")))
      << words.toStdString();
  EXPECT_FALSE(words.contains(QStringLiteral("first"))) << words.toStdString();

  sheet.Item<CCheckListCtrl>(Comms::kList)->Toggle(1);
  ASSERT_TRUE(sheet.sheet().Apply());
  // The search leaves out the two ports not ticked.
  EXPECT_EQ(InactivePorts(settings.Get()), 2);
  EXPECT_EQ(CAppSettings::PortNumberOf(settings->m_ports[1]), 3);
  EXPECT_TRUE(CAppSettings::IsPreferredPort(settings->m_ports[1]));
}

TEST_F(CommsPagesTest, HighPortNumbersAndAMachineWithoutPorts) {
  {
    opttest::Settings settings({10, 256});
    opttest::OnePageSheet<Comms> sheet;
    sheet.Show();
    EXPECT_EQ(Rows(sheet.Item<CCheckListCtrl>(Comms::kList)),
              (std::vector<QString>{"Communications Port (COM10)", "Communications Port (COM256)"}));
  }
  opttest::Settings settings(std::vector<uint16_t>{});
  settings->m_wFlags = static_cast<uint16_t>(settings->m_wFlags & ~CAppSettings::kChanged);
  opttest::OnePageSheet<Comms> sheet;
  sheet.Show();
  EXPECT_EQ(sheet.Item<CCheckListCtrl>(Comms::kList)->GetItemCount(), 0);
  ASSERT_TRUE(sheet.page().OnApply());
  EXPECT_TRUE(settings->m_ports.empty());
  EXPECT_EQ(settings->m_wFlags & CAppSettings::kChanged, 0);
}

}  // namespace
