// The running program and the Analysis pane: ticks switch the defaults without a document
// and the active document's values with one, the active view greys what it always or never
// shows, the user's own formula is defined in its dialog, shown in the statistics and the
// graph's panel and kept across a restart, and the calculators and help open from the pane.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "program/controls/command_ids.h"
#include "program/controls/help_ids.h"
#include "program/document_ui/analysis_dialogs.h"
#include "program/document_ui/user_def_calcs_dlg.h"
#include "program/panes/calc_wnd.h"
#include "tests/program/panes/panes_test_support.h"
#include "tests/program/reports/reports_test_support.h"

namespace {

using panetest::ProgramFixture;

const char kCalcKey[] = "Software\\Ombrelo\\Velmora\\CalcValue1";

class AnalysisPane : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, kCalcKey);
    WriteFiles({{"one.lcf", doctest::ColdRoomTrip(0, 60)}});
  }
  void TearDown() override {
    plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, kCalcKey);
    ProgramFixture::TearDown();
  }

  // Runs `fill` on the modal dialog that the next call opens; `fill` closes it.
  static void OnNextDialog(std::function<void(CUserDefCalcsDlg&)> fill) {
    QTimer::singleShot(0, [fill] {
      auto* dialog = qobject_cast<CUserDefCalcsDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      fill(*dialog);
    });
  }
  template <typename T>
  static T* Item(CUserDefCalcsDlg& dialog, int id) {
    return qobject_cast<T*>(dialog.GetDlgItem(id));
  }
};

TEST_F(AnalysisPane, WithoutADocumentTicksSetTheDefaultsThatANewDocumentTakes) {
  doctest::CapturedMessages messages;
  auto app = Start();
  CViewManager* bar = app->MainFrame()->ViewManager();
  CCalcWnd* pane = bar->Analysis();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(bar->Tabs()->widget(2), pane);
  EXPECT_TRUE(pane->isEnabled());
  QTreeWidgetItem* mkt = pane->FindData(CCalcWnd::kMkt);
  ASSERT_NE(mkt, nullptr);
  EXPECT_EQ(CCalcWnd::StateOf(mkt), CCalcWnd::kUnticked);
  ClickTick(pane, mkt);
  EXPECT_EQ(CCalcWnd::StateOf(mkt), CCalcWnd::kTicked);
  EXPECT_EQ(GetAppSettings()->m_wCalculatedValues, CCalcWnd::kMkt);

  app->OpenDocumentFile(QString::fromStdString(File("one.lcf")));
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->DataSet().displayFlags, CCalcWnd::kMkt);
  EXPECT_TRUE(messages.shown.empty());
  Stop(app);
}

TEST_F(AnalysisPane, ADocumentsTicksAreItsOwnAndTheViewGreysWhatItCannotChange) {
  SetSetting("DefaultDocViewType", 0x801);
  doctest::CapturedMessages messages;
  auto app = Start({"one.lcf"});
  CBrenicDoc* doc = Documents(*app).at(0);
  CViewManager* bar = app->MainFrame()->ViewManager();
  CCalcWnd* pane = bar->Analysis();
  EXPECT_EQ(pane->Document(), doc);
  // A statistics view always shows the mean, highest and lowest, and never dew points.
  for (uint32_t fixed : {CCalcWnd::kMean, CCalcWnd::kHighest, CCalcWnd::kLowest})
    EXPECT_EQ(CCalcWnd::StateOf(pane->FindData(fixed)), CCalcWnd::kFixed);
  EXPECT_EQ(CCalcWnd::StateOf(pane->FindData(CCalcWnd::kDewPoint)), CCalcWnd::kExcluded);
  ClickTick(pane, pane->FindData(CCalcWnd::kMean));
  EXPECT_EQ(CCalcWnd::StateOf(pane->FindData(CCalcWnd::kMean)), CCalcWnd::kFixed);
  EXPECT_EQ(doc->DataSet().displayFlags & CCalcWnd::kMean, 0);

  // PHI, MKT and dew point switched on for this document only.
  for (uint32_t bit : {CCalcWnd::kPhi, CCalcWnd::kMkt}) ClickTick(pane, pane->FindData(bit));
  EXPECT_EQ(doc->DataSet().displayFlags, CCalcWnd::kPhi | CCalcWnd::kMkt);
  EXPECT_EQ(GetAppSettings()->m_wCalculatedValues, 0);
  auto* stats = dynamic_cast<CReportView*>(app->MainFrame()->GetActiveView());
  ASSERT_NE(stats, nullptr);
  std::map<std::string, std::string> rows = reporttest::StatisticsRows(*stats);
  EXPECT_FALSE(rows["MKT"].empty());
  EXPECT_FALSE(rows["PHI Aerobic"].empty());
  EXPECT_EQ(rows.count("Custom"), 0u);

  // "Enable at Startup" changes the defaults only, and the menu says what they are.
  QMenu menu;
  QTreeWidgetItem* phi = pane->FindData(CCalcWnd::kPhi);
  EXPECT_EQ(ContextMenu(*bar, pane, phi, menu),
            (std::vector<int>{CViewManager::kCmdReferenceInfo, CViewManager::kCmdEnableAtStartup}));
  EXPECT_FALSE(MenuAction(menu, CViewManager::kCmdEnableAtStartup)->isChecked());
  MenuAction(menu, CViewManager::kCmdEnableAtStartup)->trigger();
  EXPECT_EQ(GetAppSettings()->m_wCalculatedValues, CCalcWnd::kPhi);
  EXPECT_EQ(doc->DataSet().displayFlags, CCalcWnd::kPhi | CCalcWnd::kMkt);
  EXPECT_EQ(ContextMenu(*bar, pane, pane->FindData(CCalcWnd::kCustom), menu),
            (std::vector<int>{CViewManager::kCmdEditCustom, CViewManager::kCmdEnableAtStartup}));

  // Dew points switched on show in the graph, which has no greyed items.
  ClickTick(pane, pane->FindData(CCalcWnd::kDewPoint));
  EXPECT_EQ(doc->DataSet().displayFlags & CCalcWnd::kDewPoint, 0) << "excluded in a statistics view";
  bar->Views()->setCurrentItem(bar->Views()->FindViewItem(kLineGraphViewType));
  QTest::keyClick(bar->Views(), Qt::Key_Return);
  EXPECT_EQ(CCalcWnd::StateOf(pane->FindData(CCalcWnd::kMean)), CCalcWnd::kUnticked);
  EXPECT_EQ(CCalcWnd::StateOf(pane->FindData(CCalcWnd::kMkt)), CCalcWnd::kTicked);
  ClickTick(pane, pane->FindData(CCalcWnd::kDewPoint));
  EXPECT_NE(doc->DataSet().displayFlags & CCalcWnd::kDewPoint, 0);

  // A reading list shows none of them.
  bar->Views()->setCurrentItem(bar->Views()->FindViewItem(0x101));
  QTest::keyClick(bar->Views(), Qt::Key_Return);
  pane->ForEachItem([](QTreeWidgetItem* item) {
    if (CCalcWnd::ItemData(item) != 0) {
      EXPECT_EQ(CCalcWnd::StateOf(item), CCalcWnd::kExcluded);
    }
    return false;
  });
  EXPECT_TRUE(messages.shown.empty());
  Stop(app);
}

TEST_F(AnalysisPane, TheUsersFormulaIsDefinedShownAndKeptAcrossARestart) {
  SetSetting("DefaultDocViewType", 0x801);
  doctest::CapturedMessages messages;
  auto app = Start({"one.lcf"});
  CBrenicDoc* doc = Documents(*app).at(0);
  CCalcWnd* pane = app->MainFrame()->ViewManager()->Analysis();
  QTreeWidgetItem* custom = pane->FindData(CCalcWnd::kCustom);
  ASSERT_NE(custom, nullptr);

  // A formula that does not compile keeps the dialog open on the formula; Cancel then
  // changes nothing.
  OnNextDialog([](CUserDefCalcsDlg& dialog) {
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kFormulaId)->setText("$ * ");
    dialog.OnCommand(CDialogEx::kIdOk);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), Item<QLineEdit>(dialog, CUserDefCalcsDlg::kFormulaId));
    // Both limits with the high one below the low one: the focus goes to the low one.
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kFormulaId)->setText("$ * 2");
    Item<QCheckBox>(dialog, CUserDefCalcsDlg::kCheckMinId)->setChecked(true);
    Item<QCheckBox>(dialog, CUserDefCalcsDlg::kCheckMaxId)->setChecked(true);
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kMinId)->setText("3");
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kMaxId)->setText("2");
    dialog.OnCommand(CDialogEx::kIdOk);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), Item<QLineEdit>(dialog, CUserDefCalcsDlg::kMinId));
    dialog.OnCommand(CDialogEx::kIdCancel);
  });
  DoubleClick(pane, custom);
  EXPECT_TRUE(GetAppSettings()->m_UserCalc.Formula.empty());
  EXPECT_EQ(CCalcWnd::StateOf(custom), CCalcWnd::kUnticked);

  OnNextDialog([](CUserDefCalcsDlg& dialog) {
    EXPECT_EQ(Item<QComboBox>(dialog, CUserDefCalcsDlg::kUnitsId)->currentText(), "Seconds");
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kNameId)->setText("Degree hours");
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kFormulaId)->setText("($ + 50) * 2");
    QComboBox* units = Item<QComboBox>(dialog, CUserDefCalcsDlg::kUnitsId);
    units->setCurrentIndex(units->findText("Hours"));
    Item<QCheckBox>(dialog, CUserDefCalcsDlg::kCheckMinId)->setChecked(true);
    Item<QLineEdit>(dialog, CUserDefCalcsDlg::kMinId)->setText("0.1");
    dialog.OnCommand(CDialogEx::kIdOk);
  });
  DoubleClick(pane, custom);
  const CUserCalculation& user = GetAppSettings()->m_UserCalc;
  EXPECT_EQ(user.Formula, "($ + 50) * 2");
  EXPECT_EQ(user.Name, "Degree hours");
  EXPECT_EQ(user.Interval, 3600u);
  EXPECT_EQ(user.LimitMin, 0.1);
  EXPECT_EQ(user.flags, CUserCalculation::kValid | CUserCalculation::kCheckLimitMin);
  EXPECT_EQ(CCalcWnd::StateOf(custom), CCalcWnd::kTicked);
  EXPECT_EQ(doc->DataSet().secondDisplayFlags, 1);
  ClickTick(pane, pane->FindData(CCalcWnd::kMkt));

  // The statistics show it, against a sum worked out here.
  auto* stats = dynamic_cast<CReportView*>(app->MainFrame()->GetActiveView());
  ASSERT_NE(stats, nullptr);
  const doctest::Type13File trip = doctest::ColdRoomTrip(0, 60);
  double total = 0.0;
  for (size_t i = 1; i < trip.codes.size(); ++i) {
    const double v = -44.0 + trip.codes[i] * 0.5;
    if (v >= 0.1) total += (v + 50) * 2 / 3600 * 15 * 60;
  }
  std::map<std::string, std::string> rows = reporttest::StatisticsRows(*stats);
  EXPECT_NEAR(std::strtod(rows["Custom"].c_str(), nullptr), total, 0.005) << rows["Custom"];
  EXPECT_FALSE(rows["MKT"].empty());

  // The graph's panel shows it too.
  CViewManager* bar = app->MainFrame()->ViewManager();
  bar->Views()->setCurrentItem(bar->Views()->FindViewItem(kLineGraphViewType));
  QTest::keyClick(bar->Views(), Qt::Key_Return);
  auto* graph = dynamic_cast<CGraphView*>(app->MainFrame()->GetActiveView());
  ASSERT_NE(graph, nullptr);
  ASSERT_FALSE(graph->Model().Plots().empty());
  const CGraphSensorPlot& plot = graph->Model().Plots()[0];
  EXPECT_NE(plot.flags & CGraphSensorPlot::kUserComputed, 0);
  EXPECT_NEAR(plot.userTotal, total, 1e-9 * total);
  EXPECT_TRUE(messages.shown.empty());
  Stop(app);

  // The formula and its default survive a restart.
  auto again = Start();
  EXPECT_EQ(GetAppSettings()->m_UserCalc.Formula, "($ + 50) * 2");
  EXPECT_EQ(GetAppSettings()->m_UserCalc.LimitMin, 0.1);
  // The dialog shows the limit as it was typed, not the digits of its binary value.
  OnNextDialog([](CUserDefCalcsDlg& dialog) {
    EXPECT_EQ(Item<QLineEdit>(dialog, CUserDefCalcsDlg::kFormulaId)->text(), "($ + 50) * 2");
    EXPECT_EQ(Item<QLineEdit>(dialog, CUserDefCalcsDlg::kMinId)->text(), "0.1");
    EXPECT_EQ(Item<QComboBox>(dialog, CUserDefCalcsDlg::kUnitsId)->currentText(), "Hours");
    dialog.OnCommand(CDialogEx::kIdCancel);
  });
  CCalcWnd* calc = again->MainFrame()->ViewManager()->Analysis();
  calc->EditCustomValue(calc->FindData(CCalcWnd::kCustom));
  Stop(again);
}

TEST_F(AnalysisPane, CalculatorsAndHelpOpenFromThePane) {
  SetSetting("DefaultDocViewType", kLineGraphViewType);
  doctest::CapturedMessages messages;
  auto app = Start({"one.lcf"});
  CBrenicDoc* doc = Documents(*app).at(0);
  CCalcWnd* pane = app->MainFrame()->ViewManager()->Analysis();
  // Shelf life has an item of its own, whose double click opens its calculator.
  QTreeWidgetItem* shelf = pane->FindData(CCalcWnd::kShelfLife);
  ASSERT_NE(shelf, nullptr);
  int opened = 0;
  const CAnalysisDialogs registered = GetAnalysisDialogs();
  ASSERT_TRUE(registered.shelfLife && registered.refrigerationIndex);
  CAnalysisDialogs counting;
  counting.shelfLife = [&opened](QWidget*) { return ++opened > 0; };
  counting.refrigerationIndex = registered.refrigerationIndex;
  SetAnalysisDialogs(counting);
  ClickTick(pane, shelf);
  ASSERT_EQ(CCalcWnd::StateOf(shelf), CCalcWnd::kTicked);
  DoubleClick(pane, shelf);
  EXPECT_EQ(opened, 1);
  EXPECT_NE(doc->DataSet().displayFlags & CCalcWnd::kShelfLife, 0);
  SetAnalysisDialogs(registered);

  // Help on MKT asks the program's help for its topic; here no help is installed, which
  // the program says.
  DoubleClick(pane, pane->FindData(CCalcWnd::kMkt));
  EXPECT_EQ(pane->LastHelpContext(), helpid::kHelpIdMkt);
  EXPECT_EQ(messages.shown.size(), 1u);
  // The highest reading has no topic: nothing happens.
  DoubleClick(pane, pane->FindData(CCalcWnd::kHighest));
  EXPECT_EQ(messages.shown.size(), 1u);
  Stop(app);
}

// The refrigeration index is offered only where the user's country is Australia;
// elsewhere its bit leaves the defaults at the pane's first refresh.
TEST(AnalysisPaneAlone, TheRefrigerationIndexOnlyInAustralia) {
  doctest::App();
  doctest::EnglishTexts texts;
  for (uint32_t country : {0u, 1u}) {
    SCOPED_TRACE(country);
    doctest::TestSettings settings;
    settings->m_dwCountryFlag = country;
    settings->m_wCalculatedValues = CCalcWnd::kRefrigeration | CCalcWnd::kMkt;
    CCalcWnd pane;
    EXPECT_EQ(pane.FindData(CCalcWnd::kRefrigeration) != nullptr, country != 0);
    pane.Refresh();
    EXPECT_EQ(settings->m_wCalculatedValues,
              country != 0 ? CCalcWnd::kRefrigeration | CCalcWnd::kMkt : CCalcWnd::kMkt);
    EXPECT_EQ(CCalcWnd::StateOf(pane.FindData(CCalcWnd::kMkt)), CCalcWnd::kTicked);
    settings->m_wCalculatedValues = 0;
    pane.Refresh();
    EXPECT_EQ(CCalcWnd::StateOf(pane.FindData(CCalcWnd::kMkt)), CCalcWnd::kTicked) << "later calls change nothing";
  }
}

}  // namespace
