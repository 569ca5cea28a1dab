// Colour settings: how a colour item reads its stored values, and the Colours page of the
// option sheet: its tree of entries, which wells each entry enables, the "Border" entry
// that follows the 2D graph page's border choice, and what an apply writes.
#include "program/options/colours_page.h"

#include <QLabel>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include "options_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "platform/registry.h"
#include "program/graph/graph_data.h"
#include "program/options/colour_well.h"
#include "program/binding/registry_key.h"
#include "program/controls/tree_ctrl.h"

namespace {

using Colours = COptionsColoursPropPage;

// Each case writes its flags beside the same two stored colours and loads them into an item
// prepared with the owner's bits. Bits 0 and 1 can come from the store, while bits 2 to 5 stay as
// the owner set them: owner 0x08 with stored 0x3F gives 0x08 | 0x03 = 0x0B.
TEST(ColourItemTest, OnlyTheColoursTheOwnerNamesAreReadAndTheOwnerBitsStay) {
  struct Case {
    const char* name;
    uint16_t owner;      // flags the owner set before the load
    uint32_t storedFlags;
    uint16_t flags;      // after the load
    uint32_t back;
    uint32_t text;
  } cases[] = {
      {"both colours", 0x0C, 0x0F, 0x0F, 0x112233, 0x445566},
      // Without bit 2 the back colour is never read, and the stored flags cannot set it.
      {"text colour only", 0x08, 0x3F, 0x0B, 0xFFFFFF, 0x445566},
      {"no colours", 0x00, 0x0C, 0x00, 0xFFFFFF, 0x000000},
      // Bits 4 and 5 keep bits 0 and 1 on whatever is stored.
      {"forced fill", 0x1C, 0x00, 0x1D, 0x112233, 0x445566},
      {"forced text", 0x2C, 0x00, 0x2E, 0x112233, 0x445566},
  };
  // The company name is part of the path written raw below, so it has to match for the item's
  // "Report" key to find those values.
  fw::SetProfileCompanyName("Ombrelo");
  plat::RegistryKey raw;
  ASSERT_EQ(plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Report", raw),
            plat::RegStatus::Ok);
  raw.SetDWord("Color.Test.BackColor", 0x112233);
  raw.SetDWord("Color.Test.TextColor", 0x445566);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw.SetDWord("Color.Test.Flags", c.storedFlags);
    CColourItem item;
    item.flags = c.owner;
    // Both starting colours differ from the stored ones, so a colour that was not read shows up as
    // 0xFFFFFF or 0.
    item.back = 0xFFFFFF;
    item.text = 0;
    CRegistryKey key("Report", CRegistryKey::kReadAccess);
    item.Read(key, "Color.Test");
    EXPECT_EQ(item.flags, c.flags);
    EXPECT_EQ(item.back, c.back);
    EXPECT_EQ(item.text, c.text);
  }
}

TEST(ColourItemTest, MissingValuesKeepTheItemAndWritingStoresAllThree) {
  fw::SetProfileCompanyName("Ombrelo");
  // Bits 2 and 3 are set, so both colours would be read if they were stored; only their absence
  // keeps these values.
  CColourItem item{0x0D, 0x00C0C0C0, 0x00102030};
  {
    CRegistryKey key("Report", CRegistryKey::kReadAccess);
    item.Read(key, "Color.Missing");
  }
  EXPECT_EQ(item.flags, 0x0D);
  EXPECT_EQ(item.back, 0x00C0C0C0u);
  {
    // The block ends the writing key's life before the same key is opened for reading.
    CRegistryKey key("Report", CRegistryKey::kWriteAccess);
    item.Write(key, "Color.Written");
  }
  // Only the two owner bits are set here and both colours are 0, so bit 0 of the expected 0x0D and
  // the colours must come from the store.
  CColourItem back{0x0C, 0, 0};
  CRegistryKey key("Report", CRegistryKey::kReadAccess);
  back.Read(key, "Color.Written");
  EXPECT_EQ(back.flags, 0x0D);
  EXPECT_EQ(back.back, 0x00C0C0C0u);
  EXPECT_EQ(back.text, 0x00102030u);
}

// A page that answers the Colours page's question for the sheet's 2D graph settings.
class GraphPage : public COptionPage {
 public:
  explicit GraphPage(int borderMode) : COptionPage(9300, 0), borderMode_(borderMode) {}
  // Returns 1 once it has filled in the caller's CGraphData and 0 for other codes, whose data it
  // leaves alone because it may be of another type.
  intptr_t OnQuerySiblings(intptr_t code, void* data) override {
    if (code != Colours::kQueryGraphSettings) return 0;
    auto* graph = static_cast<CGraphData*>(data);
    // The border choice sits in bits 3 and 4, so mode 2 becomes 0x10 and the other flags stay. The
    // mode isn't masked: it must be 0 to 3 or it would spill into higher bits.
    graph->flags = static_cast<uint16_t>((graph->flags & ~0x18) | borderMode_ << 3);
    return 1;
  }

 protected:
  void LoadControls() override {}
  bool SaveControls() override { return true; }

 private:
  int borderMode_;
};

struct ColoursPageTest : ::testing::Test {
  // The members are built before this body runs, so the report and graph records are reset with
  // the test's own settings already in place.
  ColoursPageTest() {
    opttest::App();
    ForgetSettingsReportData();
    ReloadDefaultGraphData2D();
  }
  // Looks an entry up by the number kept in its user data, not by its text, and gives nullptr when
  // the tree has no such entry.
  static QTreeWidgetItem* Find(CMyTreeCtrl* tree, int entry) {
    return tree->ForEachItemUntil([entry](QTreeWidgetItem* i) { return i->data(0, Qt::UserRole).toInt() == entry; });
  }
  static std::vector<QString> Children(QTreeWidgetItem* group) {
    std::vector<QString> texts;
    for (int i = 0; i < group->childCount(); ++i) texts.push_back(group->child(i)->text(0));
    return texts;
  }
  doctest::EnglishTexts texts;
  opttest::Settings settings;
};

TEST_F(ColoursPageTest, TheTreeAndTheWellsEachEntryEnables) {
  opttest::OnePageSheet<Colours> sheet;
  sheet.Show();
  CMyTreeCtrl* tree = sheet->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("List Report"));
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 10);
  EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("2D Graphs"));
  // The comparison covers order and exact text, including the space that ends "X Grid ".
  EXPECT_EQ(Children(tree->topLevelItem(1)), (std::vector<QString>{"Comment", "Legend", "X Grid ", "Y Grid"}));

  struct Case {
    int entry;
    bool fore;
    bool back;
  } cases[] = {
      {0, false, false},                   // "List Report"
      {Colours::kGraphGroup, false, false},  // "2D Graphs"
      {1, true, true},                     // above specification
      {12, true, true},                    // comment
      {14, true, false},                   // X grid: a line colour only
  };
  auto* sample = sheet.Item<QWidget>(Colours::kSample);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    tree->setCurrentItem(Find(tree, c.entry));
    EXPECT_EQ(sheet->ShownEntry(), c.entry);
    EXPECT_EQ(sheet->ForegroundWell()->isEnabled(), c.fore);
    EXPECT_EQ(sheet.Item<QLabel>(Colours::kForegroundLabel)->isEnabled(), c.fore);
    EXPECT_EQ(sheet->BackgroundWell()->isEnabled(), c.back);
    EXPECT_EQ(sheet.Item<QLabel>(Colours::kBackgroundLabel)->isEnabled(), c.back);
    EXPECT_EQ(sample->isEnabled(), c.entry > 0);
  }
}

TEST_F(ColoursPageTest, ApplyingWritesTheReportAndGraphRecordsOnly) {
  // Cleared first, so that the check at the end shows the apply itself did not set it.
  settings->m_wFlags = static_cast<uint16_t>(settings->m_wFlags & ~CAppSettings::kChanged);
  opttest::OnePageSheet<Colours> sheet;
  sheet.Show();
  CMyTreeCtrl* tree = sheet->Tree();
  // The well's colour dialog answers with a chosen colour.
  sheet->ForegroundWell()->m_chooseColour = [](uint32_t, QWidget*) { return std::optional<uint32_t>(0x0000FF); };
  tree->setCurrentItem(Find(tree, 2));  // below specification
  // The click takes its colour from the function set above, and the page's item has it before
  // anything is applied.
  sheet->ForegroundWell()->click();
  EXPECT_EQ(sheet->Item(2).text, 0x0000FFu);
  EXPECT_TRUE(sheet->IsModified());
  tree->setCurrentItem(Find(tree, 15));  // Y grid
  sheet->ForegroundWell()->SetColour(0x00FF00, true);
  // The legend's back colour is expected in the graph record's panelBackground, and the Y grid's
  // line colour in axisY[0].gridColour.
  tree->setCurrentItem(Find(tree, 13));  // legend
  sheet->BackgroundWell()->SetColour(0xEEEEEE, true);
  ASSERT_TRUE(sheet.sheet().Apply());

  const CReportData& report = GetSettingsReportData();
  EXPECT_EQ(report.items[CReportData::kBelowSpec].text, 0x0000FFu);
  EXPECT_NE(report.flags & CReportData::kModified, 0);
  const CGraphData& graph = GetDefaultGraphData2D();
  EXPECT_EQ(graph.axisY[0].gridColour, 0x00FF00u);
  EXPECT_EQ(graph.panelBackground, 0xEEEEEEu);
  EXPECT_NE(graph.flags & CGraphData::kModified, 0);
  EXPECT_EQ(settings->m_wFlags & CAppSettings::kChanged, 0);
}

// The choice reaches the page in two ways: as a notice while the page is shown, and as the answer
// to its own question when a graph page is already on the sheet.
TEST_F(ColoursPageTest, TheBorderEntryFollowsTheGraphPagesBorderChoice) {
  {
    opttest::OnePageSheet<Colours> sheet;
    sheet.Show();
    EXPECT_FALSE(sheet->BorderShown());
    CGraphData userDefined;
    userDefined.flags = 2 << 3;
    // No graph page is on this sheet, so the test sends the notice itself. Mode 2 (flags 0x10)
    // adds the entry and mode 1 (0x08) takes it away.
    sheet->QuerySiblings(Colours::kGraphBorderChanged, &userDefined);
    EXPECT_TRUE(sheet->BorderShown());
    EXPECT_EQ(Children(sheet->Tree()->topLevelItem(1)),
              (std::vector<QString>{"Border", "Comment", "Legend", "X Grid ", "Y Grid"}));
    // "Border" is left as the current entry, so the next notice removes the very item that is
    // selected.
    sheet->Tree()->setCurrentItem(Find(sheet->Tree(), Colours::kBorderEntry));
    EXPECT_TRUE(sheet->BackgroundWell()->isEnabled());
    CGraphData defaults;
    defaults.flags = 1 << 3;
    sheet->QuerySiblings(Colours::kGraphBorderChanged, &defaults);
    EXPECT_FALSE(sheet->BorderShown());
    EXPECT_EQ(Find(sheet->Tree(), Colours::kBorderEntry), nullptr);
  }
  // A graph page shown before the Colours page tells it the border choice it holds.
  CMyPropertySheet sheet(9001);
  sheet.AddPage(new GraphPage(2));
  auto* colours = new Colours;
  sheet.AddPage(colours);
  sheet.show();
  // Pages count from 0, so this is the Colours page. No border notice is sent by the test here:
  // mode 2 comes from GraphPage's answer.
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_TRUE(colours->BorderShown());
}

}  // namespace
