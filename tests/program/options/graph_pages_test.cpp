// The graph's pages on a line graph of two loggers, in the graph's own sheet and in the
// option sheet: the border colours offered while they are user defined, the document's
// texts back with "Use defaults", marker sizes, several sensors set at once, the rows the
// loggers can fill, what Cancel and Apply change, the default's round trip through the
// registry, and the style combo boxes' samples.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "options_test_support.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/colour_well.h"
#include "program/options/graph_2d_page.h"
#include "program/options/graph_colour_page.h"
#include "program/options/graph_data_page.h"
#include "program/options/graph_legend_page.h"
#include "program/options/graph_line_page.h"
#include "program/options/graph_options_sheet.h"
#include "program/options/graph_style_combos.h"
#include "program/binding/registry_key.h"
#include "program/controls/check_states.h"
#include "program/controls/combo_box.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/property_sheet_ex.h"
#include "program/controls/tree_ctrl.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/graph/graph_trip_builder.h"

namespace {

template <typename W>
W* Item(QWidget* page, int id) {
  return page->findChild<W*>(QString::number(id));
}

template <typename Page>
Page* Show(CMyPropertySheet& sheet) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (auto* page = dynamic_cast<Page*>(sheet.GetPage(i))) {
      sheet.SetActivePage(i);
      return page;
    }
  }
  return nullptr;
}

void Choose(CMyComboBox* combo, intptr_t data) {
  combo->setCurrentIndex(combo->FindItemData(data));
  emit combo->activated(combo->currentIndex());
}

QStringList EntryTexts(const CMyTreeCtrl* tree) {
  QStringList texts;
  tree->ForEachItem([&texts](QTreeWidgetItem* item) {
    texts << item->text(0);
    return false;
  });
  return texts;
}

struct GraphPagesTest : ::testing::Test {
  GraphPagesTest() {
    doctest::App();
    ReloadDefaultGraphData2D();
    graphtest::LoggerSpec room = opttest::OneDayTrip();
    room.productType = 4;  // its instrument id and trip number are panel rows
    graphtest::AddLogger(doc, graphtest::MakeLogger(room));
    doc.SetAllCustomText(0, "Cold room 3");
    doc.SetAllCustomText(1, "Checked daily");
    view = std::make_unique<CGraph2DLineView>();
    doc.AddView(view.get());
    view->resize(800, 600);
    view->OnInitialUpdate();
    sheet.reset(new CMyPropertySheet(9400));
    AddGraphOptionPages(*sheet, *view);
    sheet->show();
  }
  ~GraphPagesTest() override {
    sheet.reset();
    doc.RemoveView(view.get());
  }
  void Apply() { sheet->Button(fw::CPropertySheet::kIdApply)->click(); }

  doctest::BoundLibrary library;
  doctest::EnglishTexts texts;
  doctest::TestSettings settings;
  CBrenicDoc doc;
  std::unique_ptr<CGraph2DLineView> view;
  std::unique_ptr<CMyPropertySheet> sheet;
};

// The Colours page offers the border's colours while the 2D Graphs page's choice is
// "User defined", and only then.
TEST_F(GraphPagesTest, TheBorderEntryFollowsTheBorderChoice) {
  auto* twoD = Show<CGraph2DPropPage>(*sheet);
  auto* border = Item<CMyComboBox>(twoD, CGraph2DPropPage::kBorderCombo);
  Choose(border, 2);
  auto* colours = Show<CGraphColourPropPage>(*sheet);
  EXPECT_TRUE(colours->BorderShown());
  EXPECT_EQ(EntryTexts(colours->Tree()).at(1), QStringLiteral("Border"));
  sheet->SetActivePage(sheet->GetPageIndex(twoD));
  Choose(border, 0);
  EXPECT_FALSE(colours->BorderShown());
  // Nothing of it reached the graph: no page was applied.
  EXPECT_NE(view->Settings()->AxisColoured(), 2);
}

TEST_F(GraphPagesTest, UseDefaultsBringsBackTheDocumentsTexts) {
  auto* data = Show<CGraphDataPropPage>(*sheet);
  auto* title = Item<QPlainTextEdit>(data, CGraphDataPropPage::kTitleEdit);
  auto* box = Item<QCheckBox>(data, CGraphDataPropPage::kUseDefaultsBox);
  ASSERT_EQ(box->checkState(), Qt::Checked);
  title->setPlainText(QStringLiteral("Freezer"));
  EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << "the comment is still the document's";
  box->click();
  EXPECT_EQ(box->checkState(), Qt::Checked);
  EXPECT_EQ(title->toPlainText(), QStringLiteral("Cold room 3"));
  EXPECT_EQ(Item<QPlainTextEdit>(data, CGraphDataPropPage::kCommentEdit)->toPlainText(),
            QStringLiteral("Checked daily"));
}

TEST_F(GraphPagesTest, SensorsPageStoresSizesAndSetsSeveralSensorsAtOnce) {
  auto* page = Show<CGraphLinePropPage>(*sheet);
  CMyTreeCtrl* tree = page->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("Air (")));
  EXPECT_TRUE(tree->topLevelItem(0)->text(0).endsWith(QStringLiteral("S100 (Cold room)")));
  // A marker of size 0 is a marker of size 1.
  auto* size = Item<CNumberEdit>(page, CGraphLinePropPage::kMarkerSizeEdit);
  size->setText(QStringLiteral("0"));
  emit size->textEdited(size->text());
  EXPECT_EQ(page->Entries()[0].markerSize, 1);
  // Both sensors selected: leaving the page gives both what the controls show.
  tree->topLevelItem(1)->setSelected(true);
  tree->topLevelItem(0)->setSelected(true);
  Choose(Item<CMyComboBox>(page, CGraphLinePropPage::kLineStyleCombo), 3);
  Choose(Item<CMyComboBox>(page, CGraphLinePropPage::kSpecCombo), 2);
  Item<QCheckBox>(page, CGraphLinePropPage::kWithinBox)->click();
  sheet->SetActivePage(0);
  for (const CGraphSensorPlot& entry : page->Entries()) {
    EXPECT_EQ(entry.lineStyle, 3);
    EXPECT_EQ(entry.SpecDisplay(), 2);
    EXPECT_NE(entry.flags & CGraphSensorPlot::kRegionWithin, 0);
    EXPECT_NE(entry.flags & CGraphSensorPlot::kUserStyle, 0) << "chosen by the user now";
  }
  // The graph has them once applied, not before.
  EXPECT_NE(view->Plots()[1].lineStyle, 3);
  Apply();
  EXPECT_EQ(view->Plots()[0].lineStyle, 3);
  EXPECT_EQ(view->Plots()[1].lineStyle, 3);
  EXPECT_EQ(view->Plots()[0].markerSize, 1);
}

TEST_F(GraphPagesTest, TheLegendOffersTheRowsItsLoggersFill) {
  auto* page = Show<CGraphLegendPropPage>(*sheet);
  auto* rows = Item<CCheckListCtrl>(page, CGraphLegendPropPage::kRowList);
  QStringList offered;
  for (int i = 0; i < rows->GetItemCount(); ++i) offered << rows->GetItemText(i, 0);
  // A product type 4 logger has an instrument id and a trip number; its times are local,
  // so no zone of its own.
  EXPECT_TRUE(offered.contains(QStringLiteral("Instrument ID")));
  EXPECT_TRUE(offered.contains(QStringLiteral("Trip No.")));
  EXPECT_FALSE(offered.contains(QStringLiteral("Current time zone")));
  // The sensor's name is always shown.
  rows->Toggle(0);
  EXPECT_NE(rows->GetCheckState(0), kCheckUnchecked);
  EXPECT_FALSE(page->IsModified());
}

TEST_F(GraphPagesTest, CancelChangesNothingAndApplyChangesTheGraphAlone) {
  const CGraphData before = *view->Settings();
  auto* colours = Show<CGraphColourPropPage>(*sheet);
  colours->Tree()->setCurrentItem(colours->Tree()->topLevelItem(0)->child(0));  // the comment
  colours->BackgroundWell()->SetColour(0x00FFFF, true);
  auto* twoD = Show<CGraph2DPropPage>(*sheet);
  Item<QCheckBox>(twoD, CGraph2DPropPage::kTitleBox)->click();
  sheet->Button(fw::CPropertySheet::kIdCancel)->click();
  EXPECT_EQ(view->Settings()->commentBackground, before.commentBackground);
  EXPECT_EQ(view->Settings()->flags, before.flags);

  sheet.reset(new CMyPropertySheet(9400));
  AddGraphOptionPages(*sheet, *view);
  sheet->show();
  // What the Colours page does not load keeps its value.
  view->Settings()->gridColourZ = 0x123456;
  view->Settings()->axisY[0].background = 0x654321;
  colours = Show<CGraphColourPropPage>(*sheet);
  colours->Tree()->setCurrentItem(colours->Tree()->topLevelItem(0)->child(0));
  colours->BackgroundWell()->SetColour(0x00FFFF, true);
  Apply();
  EXPECT_EQ(view->Settings()->commentBackground, 0x00FFFFu);
  EXPECT_EQ(view->Settings()->gridColourZ, 0x123456u);
  EXPECT_EQ(view->Settings()->axisY[0].background, 0x654321u);
  EXPECT_EQ(view->Settings()->flags & CGraphData::kModified, 0) << "the graph took it";
  // The default of new graphs stays as it was without "Set as default".
  EXPECT_NE(GetDefaultGraphData2D().commentBackground, 0x00FFFFu);
}

// The option sheet's pages edit the default, which reads back from the registry as it
// was applied.
TEST(GraphDefaultPages, TheDefaultMakesARoundTripThroughTheRegistry) {
  doctest::App();
  doctest::EnglishTexts texts;
  doctest::TestSettings settings;
  ReloadDefaultGraphData2D();
  CGraphData& graph = GetDefaultGraphData2D();
  {
    CMyPropertySheet sheet(9001);
    auto* twoD = new CGraph2DPropPage(&graph, nullptr);
    auto* legend = new CGraphLegendPropPage(&graph, nullptr, nullptr);
    sheet.AddPage(twoD);
    sheet.AddPage(legend);
    sheet.show();
    sheet.SetActivePage(0);
    EXPECT_FALSE(Item<QCheckBox>(twoD, CGraph2DPropPage::kSetAsDefaultBox)->isVisibleTo(twoD));
    Item<QCheckBox>(twoD, CGraph2DPropPage::kCommentBox)->click();
    Item<QCheckBox>(twoD, CGraph2DPropPage::kYGridBox)->click();
    Choose(Item<CMyComboBox>(twoD, CGraph2DPropPage::kAxisModeCombo), 2);
    Choose(Item<CMyComboBox>(twoD, CGraph2DPropPage::kBorderCombo), 2);
    sheet.SetActivePage(1);
    Choose(Item<CMyComboBox>(legend, CGraphLegendPropPage::kPositionCombo), 4);
    auto* rows = Item<CCheckListCtrl>(legend, CGraphLegendPropPage::kRowList);
    for (int i = 0; i < rows->GetItemCount(); ++i) {
      if (rows->GetItemText(i, 0) == QStringLiteral("Start")) rows->Toggle(i);
    }
    sheet.Button(fw::CPropertySheet::kIdOk)->click();
  }
  ASSERT_NE(graph.flags & CGraphData::kModified, 0);
  CRegistryKey key;
  graph.Save(key, "Graph.2D");
  const CGraphData applied = graph;
  ReloadDefaultGraphData2D();
  const CGraphData& loaded = GetDefaultGraphData2D();
  EXPECT_NE(loaded.flags & CGraphData::kComment, 0);
  EXPECT_EQ(loaded.AxisMode(), 2);
  EXPECT_EQ(loaded.AxisColoured(), 2);
  EXPECT_EQ(loaded.PanelPosition(), 4);
  EXPECT_EQ(loaded.panelItems, 43u | 0x400u);
  EXPECT_EQ(loaded.axisY[0].flags & CGraphViewAxis::kGrid, applied.axisY[0].flags & CGraphViewAxis::kGrid);
  EXPECT_EQ(loaded.flags & ~CGraphData::kModified, applied.flags & ~CGraphData::kModified);
}

// The samples of the style combo boxes, drawn as the list draws an entry.
QImage Sample(CGraphStyleComboBox::Kind kind, int value, COLORREF colour) {
  QImage image(40, CGraphStyleComboBox::kItemHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  CGraphStyleComboBox::DrawSample(painter, image.rect(), palette, kind, value, colour, false, true);
  return image;
}

TEST(GraphStyleCombos, AWhiteSensorDrawsBlackMarkersAndTheThinnestWeightsAreOnePixel) {
  doctest::App();
  for (int shape = 0; shape < CGraphWigetComboBox::kMarkers; ++shape) {
    SCOPED_TRACE(shape);
    const QImage white = Sample(CGraphStyleComboBox::Kind::kMarker, shape, 0xFFFFFF);
    int black = 0;
    for (int y = 0; y < white.height(); ++y)
      for (int x = 0; x < white.width(); ++x) black += white.pixelColor(x, y) == Qt::black ? 1 : 0;
    EXPECT_GT(black, 0) << "the marker shows";
  }
  // Rows that the red line of a weight covers.
  auto rows = [](int weight) {
    const QImage image = Sample(CGraphStyleComboBox::Kind::kLineWeight, weight, 0x0000FF);
    std::set<int> covered;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == Qt::red) covered.insert(y);
    return covered;
  };
  EXPECT_EQ(rows(0).size(), 1u);
  EXPECT_EQ(rows(1).size(), 1u);
  EXPECT_EQ(rows(3).size(), 3u);
  EXPECT_EQ(rows(0), rows(1));
}

}  // namespace
