// The running program and the Views pane: a file opens in the default view type, every
// view type opens from the pane on the same document, New Window repeats a view, the
// active view follows the frames (and a graph brings its range up to date when it becomes
// active), the default view chosen in the pane is the one the next file opens in, and
// the bar keeps its tab and the Links pane's columns across a restart, and on a laptop's
// screen it shows every item of its Views and Analysis panes whole.
#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <set>

#include "program/controls/command_ids.h"
#include "program/panes/calc_wnd.h"
#include "tests/program/panes/panes_test_support.h"
#include "tests/program/window_checks.h"
#include "tests/program/window_shot.h"

namespace {

using panetest::ProgramFixture;

// The view type a view shows, by its class.
uint32_t ViewTypeOf(fw::CView* view) {
  if (dynamic_cast<CGraph2DStepView*>(view) != nullptr) return kStepGraphViewType;
  if (dynamic_cast<CGraph2DLineView*>(view) != nullptr) return kLineGraphViewType;
  if (dynamic_cast<CReadingListView*>(view) != nullptr) return 0x101;
  if (dynamic_cast<CReadingReportView*>(view) != nullptr) return 0x102;
  if (dynamic_cast<CStatsSummaryView*>(view) != nullptr) return 0x800;
  if (dynamic_cast<CStatsView*>(view) != nullptr) return 0x801;
  if (dynamic_cast<CSummaryAnalysisView*>(view) != nullptr) return 0x802;
  if (dynamic_cast<CStatsOOSView*>(view) != nullptr) return 0x803;
  return 0;
}

class ViewsPane : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    WriteFiles({{"one.lcf", doctest::ColdRoomTrip(0, 40)}, {"two.lcf", doctest::ColdRoomTrip(1, 30)}});
  }
};

TEST_F(ViewsPane, EveryViewTypeOpensFromThePaneOnTheSameDocument) {
  SetSetting("DefaultDocViewType", kLineGraphViewType);
  doctest::CapturedMessages messages;
  auto app = Start({"one.lcf"});
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  CBrenicDoc* doc = docs[0];
  // The default view decides the first view.
  ASSERT_EQ(doc->Views().size(), 1u);
  EXPECT_EQ(ViewTypeOf(doc->Views()[0]), kLineGraphViewType);
  EXPECT_EQ(frame->GetActiveView(), doc->Views()[0]);

  CViewManager* bar = frame->ViewManager();
  CViewWnd* views = bar->Views();
  EXPECT_EQ(bar->Links()->Document(), doc);
  const uint32_t types[] = {0x101, 0x102, 0x201, 0x202, 0x800, 0x801, 0x802, 0x803};
  for (uint32_t type : types) {
    SCOPED_TRACE(type);
    QTreeWidgetItem* item = views->FindViewItem(type);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isDisabled());
    const size_t before = doc->Views().size();
    DoubleClick(views, item);
    ASSERT_EQ(doc->Views().size(), before + 1);
    fw::CView* opened = doc->Views().back();
    EXPECT_EQ(ViewTypeOf(opened), type);
    // The new frame is active, and the bar follows it.
    EXPECT_EQ(frame->GetActiveView(), opened);
    EXPECT_EQ(frame->MDIGetActive(), opened->GetParentFrame());
    EXPECT_EQ(bar->Links()->Document(), doc);
  }
  EXPECT_EQ(Documents(*app).size(), 1u);
  // A group opens nothing; Enter on a view type opens it as the double click does.
  DoubleClick(views, views->topLevelItem(0));
  EXPECT_EQ(doc->Views().size(), 9u);
  views->setCurrentItem(views->FindViewItem(0x801));
  QTest::keyClick(views, Qt::Key_Return);
  EXPECT_EQ(doc->Views().size(), 10u);
  EXPECT_EQ(ViewTypeOf(frame->GetActiveView()), 0x801u);

  // Window > New Window: another frame of the active one's view.
  fw::CView* step = nullptr;
  for (fw::CView* v : doc->Views()) step = ViewTypeOf(v) == kStepGraphViewType ? v : step;
  ASSERT_NE(step, nullptr);
  frame->MdiArea()->setActiveSubWindow(step->GetParentFrame());
  EXPECT_EQ(frame->GetActiveView(), step);
  frame->UpdateCommandUI();
  ASSERT_TRUE(frame->CommandAction(57648)->isEnabled());
  frame->CommandAction(57648)->trigger();
  EXPECT_EQ(doc->Views().size(), 11u);
  EXPECT_EQ(ViewTypeOf(frame->GetActiveView()), kStepGraphViewType);
  EXPECT_NE(frame->GetActiveView(), step);
  EXPECT_TRUE(messages.shown.empty());
  Stop(app);
}

TEST_F(ViewsPane, AGraphBringsItsRangeUpToDateWhenItBecomesActive) {
  SetSetting("DefaultDocViewType", kLineGraphViewType);
  auto app = Start({"one.lcf"});
  CMainFrame* frame = app->MainFrame();
  CBrenicDoc* doc = Documents(*app).at(0);
  auto* graph = dynamic_cast<CGraphView*>(doc->Views()[0]);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(doc->OpenView(0x101));
  fw::CView* list = doc->Views().back();
  EXPECT_EQ(frame->GetActiveView(), list);

  // A zoom window changed behind the graph's back shows only once the graph is active.
  graph->PushZoom(CGraphZoomRect{0.0, 0.0, 0.5, 1.0});
  graph->ReplaceZoom(CGraphZoomRect{0.25, 0.0, 0.75, 1.0});
  const int before = graph->HorizontalBar()->value();
  EXPECT_EQ(before, 0);
  frame->MdiArea()->setActiveSubWindow(graph->GetParentFrame());
  EXPECT_EQ(frame->GetActiveView(), graph);
  EXPECT_EQ(graph->HorizontalBar()->value(), static_cast<int>(0.25 * CGraphView::kScrollRange));
  Stop(app);
}

TEST_F(ViewsPane, TheDefaultViewChosenInThePaneIsTheOneTheNextFileOpensIn) {
  auto app = Start({"one.lcf"});
  CMainFrame* frame = app->MainFrame();
  CViewManager* bar = frame->ViewManager();
  CViewWnd* views = bar->Views();
  EXPECT_EQ(ViewTypeOf(Documents(*app).at(0)->Views()[0]), 0x101u);  // the reading list, by default

  QMenu menu;
  // A group has no entry; a view type has "Default View", ticked for the default.
  EXPECT_TRUE(ContextMenu(*bar, views, views->topLevelItem(1), menu).empty());
  EXPECT_EQ(ContextMenu(*bar, views, views->FindViewItem(0x101), menu), std::vector<int>{1021});
  EXPECT_TRUE(MenuAction(menu, 1021)->isChecked());
  EXPECT_EQ(ContextMenu(*bar, views, views->FindViewItem(0x202), menu), std::vector<int>{1021});
  EXPECT_FALSE(MenuAction(menu, 1021)->isChecked());
  MenuAction(menu, 1021)->trigger();
  EXPECT_EQ(app->Settings()->m_dwDefaultDocViewType, 0x202u);
  ContextMenu(*bar, views, views->FindViewItem(0x202), menu);
  EXPECT_TRUE(MenuAction(menu, 1021)->isChecked());

  // The next file opens as a step graph, whichever way it comes.
  app->m_promptOpenFiles = [this] { return QStringList{QString::fromStdString(File("two.lcf"))}; };
  frame->UpdateCommandUI();
  frame->CommandAction(57601)->trigger();
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(ViewTypeOf(docs[1]->Views()[0]), kStepGraphViewType);
  Stop(app);

  // The choice is kept for the next run.
  auto again = Start({"one.lcf"});
  EXPECT_EQ(ViewTypeOf(Documents(*again).at(0)->Views()[0]), kStepGraphViewType);
  Stop(again);
}

TEST_F(ViewsPane, TheBarKeepsItsTabAndTheLinksColumnsAcrossARestart) {
  // A stored tab that does not exist opens the Views tab.
  {
    plat::RegistryKey main;
    plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Main", main);
    main.SetDWord("ViewManager.Active Tab", 5);
  }
  auto app = Start();
  CViewManager* bar = app->MainFrame()->ViewManager();
  EXPECT_EQ(bar->Tabs()->currentIndex(), 0);
  EXPECT_EQ(bar->Tabs()->count(), 3);
  // The bar builds the Views items available at start-up; the first logger keeps them so.
  QTreeWidgetItem* line = bar->Views()->FindViewItem(kLineGraphViewType);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->isDisabled());
  app->OpenDocumentFile(QString::fromStdString(File("one.lcf")));
  EXPECT_FALSE(line->isDisabled());
  bar->Tabs()->setCurrentIndex(1);
  bar->Links()->setColumnWidth(0, 123);
  bar->Links()->setColumnWidth(1, 77);
  Stop(app);
  EXPECT_EQ(GetLoggerList().Size(), 0);

  auto again = Start();
  bar = again->MainFrame()->ViewManager();
  EXPECT_EQ(bar->Tabs()->currentIndex(), 1);
  EXPECT_EQ(bar->Links()->columnWidth(0), 123);
  EXPECT_EQ(bar->Links()->columnWidth(1), 77);
  Stop(again);
}

// Close All leaves nothing marked in the bar: no pane shows a selection of an item that
// no longer means anything.
TEST_F(ViewsPane, CloseAllLeavesNoSelectionInTheBar) {
  auto app = Start({"one.lcf"});
  CMainFrame* frame = app->MainFrame();
  CViewManager* bar = frame->ViewManager();
  // The user picks a view type and then a logger in the Links pane.
  QTreeWidget* views = bar->Views();
  DoubleClick(views, bar->Views()->FindViewItem(0x801));
  QTreeWidget* links = bar->Links();
  ASSERT_GT(links->topLevelItemCount(), 0);
  bar->Tabs()->setCurrentIndex(1);
  QTest::mouseClick(links->viewport(), Qt::LeftButton, {}, links->visualItemRect(links->topLevelItem(0)).center());
  bar->Tabs()->setCurrentIndex(0);
  progtest::SaveWindowShot(*frame, "VELMORA_WINDOW_SHOTS", QStringLiteral("views-before-close-all"));

  frame->UpdateCommandUI();
  frame->CommandAction(cmd::kCloseAll)->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Documents(*app).empty());
  progtest::SaveWindowShot(*frame, "VELMORA_WINDOW_SHOTS", QStringLiteral("views-after-close-all"));
  for (QTreeWidget* pane : {views, links, static_cast<QTreeWidget*>(bar->Analysis())}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    EXPECT_FALSE(pane->selectionModel()->hasSelection());
    EXPECT_EQ(pane->currentItem(), nullptr);
  }
  Stop(app);
}

// The program on a laptop's screen at scale 1.
class ViewManagerOnALaptop : public ProgramFixture {
 protected:
  void SetUp() override {
    VELMORA_ON_SMALL_SCREEN(progtest::kSmallScreens[0]);
    ProgramFixture::SetUp();
  }
};

// The bar opens wide enough for every item of its Views and Analysis panes to be drawn
// whole in sight ("Mean Kinetic Temperature (MKT)" among them); narrowed by the user, a
// pane scrolls sideways to an item rather than cutting it.
TEST_F(ViewManagerOnALaptop, EveryItemOfThePanesShowsWhole) {
  auto app = Start();
  CMainFrame* frame = app->MainFrame();
  CViewManager* bar = frame->ViewManager();
  QCoreApplication::processEvents();
  for (const bool narrowed : {false, true}) {
    if (narrowed) frame->resizeDocks({bar}, {120}, Qt::Horizontal);
    for (CPaneTree* pane : {static_cast<CPaneTree*>(bar->Views()), static_cast<CPaneTree*>(bar->Analysis())}) {
      const QString name = (narrowed ? "narrowed " : "") + bar->Tabs()->tabText(bar->Tabs()->indexOf(pane));
      const std::string what = "the " + name.toStdString() + " pane";
      bar->Tabs()->setCurrentWidget(pane);
      QCoreApplication::processEvents();
      progtest::SaveWindowShot(*frame, "VELMORA_WINDOW_SHOTS", "view-manager-" + QString(name).replace(' ', '-'));
      progtest::ExpectTextsFit(*bar, what);
      if (narrowed) {
        EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0) << what << " scrolls sideways";
        continue;
      }
      int items = 0;
      pane->ForEachItem([&](QTreeWidgetItem* item) {
        ++items;
        const int needed = pane->sizeHintForIndex(pane->indexFromItem(item)).width();
        EXPECT_LE(pane->visualItemRect(item).left() + needed, pane->viewport()->width())
            << what << ": \"" << item->text(0).toStdString() << "\" is not in sight whole";
        return false;
      });
      EXPECT_GT(items, 3) << what;
    }
  }
  Stop(app);
}

}  // namespace
