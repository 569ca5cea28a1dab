// The main window's commands around its windows, in the running program with trips the
// real library wrote, open as lists, reports and graphs: the menus of the view in front,
// the toolbar's Unzoom, Close and Close All, the keys of the commands, the Window menu's
// list of windows and Cascade, and the status bar's readout of the graph. (One program
// start per test.)
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/framework/doc_template.h"
#include "program/framework/view.h"
#include "program/graph/graph_view.h"
#include "program/binding/resource_module.h"
#include "program/controls/command_ids.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/panes/panes_test_support.h"
#include "tests/program/qt_messages.h"
#include "tests/program/window_shot.h"

namespace {

constexpr uint32_t kListView = 0x101;
constexpr uint32_t kReportView = 0x102;

// Menu captions: the View menu's Report... and Unzoom, the Window menu.
constexpr uint32_t kStrViewMenu = 62202;
constexpr uint32_t kStrWindowMenu = 62204;
constexpr uint32_t kStrUnsplit = 62241;

// The program as main.cpp puts it together, in a main window of 1200 by 800, with two
// trips in its data folder.
class WindowCommands : public panetest::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    WriteFiles({{"cold.lcf", doctest::ColdRoomTrip(0, 40)}, {"dock.lcf", doctest::ColdRoomTrip(1, 40)}});
    app_ = Start();
    frame_ = app_->MainFrame();
    ASSERT_NE(frame_, nullptr);
    frame_->resize(1200, 800);
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  }
  void TearDown() override {
    if (app_) Stop(app_);
    ProgramFixture::TearDown();
  }

  // A trip opened as a list of readings, as the download and File Open open it.
  CBrenicDoc* Open(const char* name) {
    fw::CDocTemplate* lists = app_->GetDocTemplate(kListView);
    auto* doc = dynamic_cast<CBrenicDoc*>(lists->OpenDocumentFile(QString::fromStdString(File(name))));
    Settle();
    return doc;
  }
  // Another window of the trip, with the view of `viewType`; it comes to the front.
  fw::CView* OpenView(CBrenicDoc* doc, uint32_t viewType) {
    if (!doc->OpenView(viewType)) return nullptr;
    Settle();
    return frame_->GetActiveView();
  }
  // What waits in the event queue is done, the windows closed are gone.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  int Windows() const {
    int n = 0;
    for (QMdiSubWindow* w : frame_->MdiArea()->subWindowList()) n += w->isVisible() ? 1 : 0;
    return n;
  }
  fw::CMDIChildWnd* Active() const { return frame_->MDIGetActive(); }
  QMenu* Menu(uint32_t captionId) const {
    for (QAction* a : frame_->menuBar()->actions())
      if (a->menu() != nullptr && a->menu()->objectName() == QString::number(captionId)) return a->menu();
    return nullptr;
  }
  // The texts of the visible entries of a menu, as the user sees them when it opens.
  std::vector<QString> Entries(uint32_t captionId) const {
    std::vector<QString> texts;
    QMenu* menu = Menu(captionId);
    if (menu == nullptr) return texts;
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator()) texts.push_back(a->text());
    return texts;
  }
  bool HasEntry(uint32_t menu, uint32_t captionId) const {
    for (const QString& text : Entries(menu))
      if (text == DisplayText(captionId)) return true;
    return false;
  }
  QString MessagePane() const {
    auto* pane = frame_->statusBar()->findChild<QLabel*>(QString::number(cmd::kStrIdleMessage));
    return pane != nullptr ? pane->text() : QStringLiteral("(no pane)");
  }
  // The user drags across the middle of the graph's plot.
  static void DragAcross(CGraphView& graph) {
    const GRect plot = graph.PlotRect();
    const QPoint from(plot.left + plot.Width() / 4, plot.top + plot.Height() / 4);
    const QPoint to(plot.left + plot.Width() * 3 / 4, plot.top + plot.Height() * 3 / 4);
    QTest::mousePress(&graph, Qt::LeftButton, {}, from);
    MoveOver(graph, to);
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, to);
  }
  // The pointer passes over the view with no button down.
  static void MoveOver(QWidget& view, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
  }
  static QPoint PlotMiddle(CGraphView& graph) {
    const GRect plot = graph.PlotRect();
    return {plot.left + plot.Width() / 2, plot.top + plot.Height() / 2};
  }

  // Leaving, the program's question about unsaved changes is answered No.
  doctest::CapturedMessages messages_{fw::kIdNo};
  std::unique_ptr<CBrenicApp> app_;
  CMainFrame* frame_ = nullptr;
};

// Every key of an action or a shortcut object in the main window and its child windows
// that more than one of them holds, with how many hold it.
std::map<QString, int> KeysHeldTwice(QMainWindow& window) {
  std::set<QObject*> holders;
  for (QAction* action : window.findChildren<QAction*>()) holders.insert(action);
  for (QAction* action : window.actions()) holders.insert(action);
  for (QWidget* widget : window.findChildren<QWidget*>())
    for (QAction* action : widget->actions()) holders.insert(action);
  std::map<QString, int> count;
  for (QObject* holder : holders) {
    for (const QKeySequence& keys : static_cast<QAction*>(holder)->shortcuts()) ++count[keys.toString()];
  }
  for (QShortcut* shortcut : window.findChildren<QShortcut*>())
    for (const QKeySequence& keys : shortcut->keys()) ++count[keys.toString()];
  std::map<QString, int> twice;
  for (const auto& [keys, n] : count)
    if (n > 1) twice[keys] = n;
  return twice;
}

TEST_F(WindowCommands, TheMenusAreThoseOfTheViewInFront) {
  EXPECT_EQ(frame_->MenuResourceShown(), cmd::kMainFrameResource);
  CBrenicDoc* cold = Open("cold.lcf");
  ASSERT_NE(cold, nullptr);
  fw::CMDIChildWnd* list = Active();
  struct Case {
    uint32_t viewType;
    int menus;
    bool report, unzoom;
  } cases[] = {
      {kLineGraphViewType, 114, false, true},
      {kReportView, 113, true, false},
      {kStepGraphViewType, 115, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menus);
    ASSERT_NE(OpenView(cold, c.viewType), nullptr);
    EXPECT_EQ(frame_->MenuResourceShown(), c.menus);
    EXPECT_EQ(HasEntry(kStrViewMenu, 62231), c.report);  // "&Report..."
    EXPECT_EQ(HasEntry(kStrViewMenu, 62230), c.unzoom);  // "&Unzoom"
  }
  // Back to the list the trip opened in: its menus again.
  list->ActivateFrame();
  Settle();
  EXPECT_EQ(frame_->MenuResourceShown(), 112);
  EXPECT_TRUE(HasEntry(kStrViewMenu, 62231));
  frame_->CommandAction(cmd::kCloseAll)->trigger();
  Settle();
  EXPECT_EQ(frame_->MenuResourceShown(), cmd::kMainFrameResource);
}

TEST_F(WindowCommands, TheToolbarsUnzoomIsOpenWhileTheGraphIsZoomedAndUnzoomsIt) {
  CBrenicDoc* cold = Open("cold.lcf");
  ASSERT_NE(cold, nullptr);
  auto* graph = dynamic_cast<CGraphView*>(OpenView(cold, kLineGraphViewType));
  ASSERT_NE(graph, nullptr);
  graph->repaint();  // the plot's place is known after a paint
  auto* button = qobject_cast<QToolButton*>(frame_->ToolBar()->widgetForAction(frame_->CommandAction(cmd::kUnzoom)));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());

  DragAcross(*graph);
  Settle();
  ASSERT_EQ(graph->ZoomDepth(), 2u);
  EXPECT_TRUE(button->isEnabled()) << "zoomed";
  DragAcross(*graph);
  Settle();
  ASSERT_EQ(graph->ZoomDepth(), 3u);

  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  EXPECT_EQ(graph->ZoomDepth(), 2u);
  EXPECT_TRUE(button->isEnabled()) << "still zoomed once";
  QTest::mouseClick(button, Qt::LeftButton);
  Settle();
  EXPECT_EQ(graph->ZoomDepth(), 1u);
  EXPECT_FALSE(button->isEnabled()) << "the whole trip";
}

// Close All closes every window; a modified trip with several windows is asked about once,
// and a Cancel stops the command with the trip it was given for still open and in front.
TEST_F(WindowCommands, CloseAllClosesEveryWindowAskingOncePerModifiedTrip) {
  struct Case {
    std::vector<int> answers;  // to the save questions, in turn
    int windowsLeft;
  } cases[] = {
      {{fw::kIdNo, fw::kIdNo}, 0},
      {{fw::kIdNo, fw::kIdCancel}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsLeft);
    CBrenicDoc* dock = Open("dock.lcf");
    ASSERT_NE(OpenView(dock, kLineGraphViewType), nullptr);
    CBrenicDoc* cold = Open("cold.lcf");
    ASSERT_NE(OpenView(cold, kLineGraphViewType), nullptr);
    ASSERT_NE(OpenView(cold, kReportView), nullptr);
    ASSERT_EQ(Windows(), 5);
    for (CBrenicDoc* doc : {dock, cold}) doc->Logger(0)->SetModified(true);

    doctest::CapturedMessages questions(fw::kIdNo);
    questions.answers = c.answers;
    frame_->UpdateCommandUI();
    ASSERT_TRUE(frame_->CommandAction(cmd::kCloseAll)->isEnabled());
    frame_->CommandAction(cmd::kCloseAll)->trigger();
    Settle();
    // The trip in front is asked first: each trip once.
    ASSERT_EQ(questions.shown.size(), 2u);
    EXPECT_TRUE(questions.shown[0].text.contains(QStringLiteral("cold"))) << questions.shown[0].text.toStdString();
    EXPECT_TRUE(questions.shown[1].text.contains(QStringLiteral("dock"))) << questions.shown[1].text.toStdString();
    EXPECT_EQ(Windows(), c.windowsLeft);
    if (c.windowsLeft > 0) {
      ASSERT_NE(Active(), nullptr) << "a window is in front again";
      EXPECT_EQ(Active()->GetActiveDocument(), dock);
      dock->Logger(0)->SetModified(false);
      frame_->CommandAction(cmd::kCloseAll)->trigger();
      Settle();
      EXPECT_EQ(Windows(), 0);
    }
  }
}

// Closing the window in front brings the one before it to the front, so that Close (and
// its key) goes on working without a click.
TEST_F(WindowCommands, AfterAWindowClosesTheOneBeforeItIsInFront) {
  CBrenicDoc* cold = Open("cold.lcf");
  fw::CMDIChildWnd* first = Active();
  CBrenicDoc* dock = Open("dock.lcf");
  fw::CMDIChildWnd* second = Active();
  ASSERT_NE(OpenView(cold, kLineGraphViewType), nullptr);
  ASSERT_NE(dock, nullptr);
  ASSERT_EQ(Windows(), 3);
  // The user goes back to the second trip's window, then to the graph.
  fw::CMDIChildWnd* graph = Active();
  second->ActivateFrame();
  graph->ActivateFrame();
  Settle();
  for (fw::CMDIChildWnd* next : {second, first}) {
    frame_->UpdateCommandUI();
    ASSERT_TRUE(frame_->CommandAction(cmd::kClose)->isEnabled());
    frame_->CommandAction(cmd::kClose)->trigger();
    Settle();
    EXPECT_EQ(Active(), next);
  }
  frame_->CommandAction(cmd::kClose)->trigger();
  Settle();
  EXPECT_EQ(Windows(), 0);
}

// Whatever is open, no key belongs to two actions: each key does the one thing it says.
TEST_F(WindowCommands, EveryKeyHasOneActionAndCtrlWClosesTheWindowInFront) {
  auto keys = [this](const char* state) {
    Settle();
    for (const auto& [key, n] : KeysHeldTwice(*frame_)) ADD_FAILURE() << state << ": " << key.toStdString() << " " << n;
  };
  keys("no trip");
  CBrenicDoc* cold = Open("cold.lcf");
  keys("a list");
  ASSERT_NE(OpenView(cold, kLineGraphViewType), nullptr);
  keys("a graph");
  ASSERT_NE(OpenView(cold, kReportView), nullptr);
  keys("a report");
  frame_->CommandAction(cmd::kWindowSplit)->trigger();
  keys("a split report");
  Active()->showMaximized();
  ASSERT_NE(Open("dock.lcf"), nullptr);
  keys("maximised windows");
  ASSERT_EQ(Windows(), 4);

  progtest::QtMessages qt;
  for (int left = 3; left >= 0; --left) {
    QTest::keyClick(frame_, Qt::Key_W, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Windows(), left);
  }
  EXPECT_TRUE(qt.said.isEmpty()) << qt.said.join('\n').toStdString();
}

TEST_F(WindowCommands, TheWindowMenuListsTheOpenWindowsAndMoreWindowsTheRest) {
  CBrenicDoc* cold = Open("cold.lcf");
  ASSERT_NE(cold, nullptr);
  std::vector<fw::CMDIChildWnd*> opened = {Active()};
  // The entries after Unsplit: the open windows, then More Windows... when there are more.
  auto listed = [this] {
    std::vector<QString> entries = Entries(kStrWindowMenu);
    std::vector<QString> after;
    bool past = false;
    for (const QString& text : entries) {
      if (past) after.push_back(text);
      past = past || text == DisplayText(kStrUnsplit);
    }
    return after;
  };
  auto ticked = [this] {
    std::vector<QString> texts;
    for (QAction* a : Menu(kStrWindowMenu)->actions())
      if (a->isVisible() && a->isChecked()) texts.push_back(a->text());
    return texts;
  };
  std::vector<QString> one = listed();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], QStringLiteral("&1 cold"));
  EXPECT_EQ(ticked(), std::vector<QString>{QStringLiteral("&1 cold")});

  while (opened.size() < 11) {
    ASSERT_NE(OpenView(cold, kListView), nullptr);
    opened.push_back(Active());
  }
  std::vector<QString> eleven = listed();
  ASSERT_EQ(eleven.size(), 10u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(eleven[static_cast<size_t>(i)], QStringLiteral("&%1 cold:%1").arg(i + 1));
  EXPECT_EQ(eleven[9], DisplayText(62350));  // "&More Windows..."
  EXPECT_TRUE(ticked().empty()) << "the window in front is the eleventh";

  // The second entry brings the second window to the front, with the tick.
  for (QAction* a : Menu(kStrWindowMenu)->actions()) {
    if (a->isVisible() && a->text() == QStringLiteral("&2 cold:2")) a->trigger();
  }
  Settle();
  EXPECT_EQ(Active(), opened[1]);
  EXPECT_EQ(ticked(), std::vector<QString>{QStringLiteral("&2 cold:2")});

  // More Windows... offers all eleven, the one in front chosen; the user picks the last.
  QStringList offered;
  doctest::ModalAnswers user([&offered](QWidget* dialog) {
    if (auto* list = dialog->findChild<QListWidget*>()) {
      for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
      EXPECT_EQ(list->currentRow(), 1);
      list->setCurrentRow(10);
    }
    if (auto* modal = qobject_cast<QDialog*>(dialog)) modal->accept();
  });
  for (QAction* a : Menu(kStrWindowMenu)->actions()) {
    if (a->isVisible() && a->text() == DisplayText(62350)) a->trigger();
  }
  Settle();
  ASSERT_EQ(offered.size(), 11);
  EXPECT_EQ(offered[10], QStringLiteral("cold:11"));
  EXPECT_EQ(Active(), opened[10]);
}

// Each window of a trip is numbered in its caption as the Window menu numbers it, from
// the moment a second one opens to after any of them closed.
TEST_F(WindowCommands, EveryCaptionNumbersItsWindowAsTheWindowMenuDoes) {
  CBrenicDoc* cold = Open("cold.lcf");
  ASSERT_NE(cold, nullptr);
  std::vector<QPointer<fw::CMDIChildWnd>> windows = {Active()};
  EXPECT_EQ(Active()->windowTitle(), QStringLiteral("cold"));
  for (uint32_t type : {kReportView, 0x800u, 0x801u, 0x802u, 0x803u, kLineGraphViewType}) {
    ASSERT_NE(OpenView(cold, type), nullptr) << type;
    windows.push_back(Active());
  }
  fw::CMDIChildWnd* graph = windows.back();
  frame_->CommandAction(cmd::kWindowCascade)->trigger();
  Settle();
  // The captions against the Window menu's entries, which follow the windows' order.
  auto expectCaptionsAsListed = [&](int count) {
    std::vector<QString> listed;
    for (const QString& entry : Entries(kStrWindowMenu))
      if (entry.startsWith('&') && entry.contains(QStringLiteral("cold"))) listed.push_back(entry);
    ASSERT_EQ(listed.size(), static_cast<size_t>(count));
    int n = 0;
    for (const auto& window : windows) {
      if (window.isNull()) continue;
      ++n;
      EXPECT_EQ(window->windowTitle(), QStringLiteral("cold:%1").arg(n));
      EXPECT_EQ(listed[static_cast<size_t>(n - 1)], QStringLiteral("&%1 cold:%1").arg(n));
    }
  };
  expectCaptionsAsListed(7);
  EXPECT_EQ(graph->windowTitle(), QStringLiteral("cold:7"));
  progtest::SaveWindowShot(*frame_, "VELMORA_WINDOW_SHOTS", QStringLiteral("captions-seven-windows"));

  windows[2]->close();
  Settle();
  expectCaptionsAsListed(6);
  EXPECT_EQ(graph->windowTitle(), QStringLiteral("cold:6"));
  progtest::SaveWindowShot(*frame_, "VELMORA_WINDOW_SHOTS", QStringLiteral("captions-after-one-closed"));
}

TEST_F(WindowCommands, CascadeKeepsEveryWindowAtLeastTheSmallestNewWindowSize) {
  CBrenicDoc* cold = Open("cold.lcf");
  ASSERT_NE(OpenView(cold, kLineGraphViewType), nullptr);
  ASSERT_NE(OpenView(cold, kReportView), nullptr);
  ASSERT_NE(Open("dock.lcf"), nullptr);
  frame_->CommandAction(cmd::kWindowCascade)->trigger();
  Settle();
  const QSize room = frame_->MdiArea()->viewport()->size();
  QPoint previous(-1, -1);
  for (QMdiSubWindow* window : frame_->MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
    const QFontMetrics metrics = window->fontMetrics();
    const QSize least = QSize(metrics.averageCharWidth() * fw::CMDIFrameWnd::kLeastChildColumns,
                              metrics.height() * fw::CMDIFrameWnd::kLeastChildLines)
                            .boundedTo(room);
    EXPECT_GE(window->width(), least.width()) << window->windowTitle().toStdString();
    EXPECT_GE(window->height(), least.height()) << window->windowTitle().toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(window->geometry())) << window->windowTitle().toStdString();
    // Still a cascade: each window starts below and right of the one under it.
    EXPECT_GT(window->x(), previous.x());
    EXPECT_GT(window->y(), previous.y());
    previous = window->pos();
  }
}

TEST_F(WindowCommands, TheGraphsReadoutLeavesTheStatusBarWhenTheGraphIsNotInFront) {
  CBrenicDoc* cold = Open("cold.lcf");
  fw::CMDIChildWnd* list = Active();
  auto* graph = dynamic_cast<CGraphView*>(OpenView(cold, kLineGraphViewType));
  ASSERT_NE(graph, nullptr);
  fw::CMDIChildWnd* graphWindow = Active();
  graphWindow->resize(900, 600);
  graph->repaint();
  const QString ready = DisplayText(cmd::kStrIdleMessage);

  MoveOver(*graph, PlotMiddle(*graph));
  const QString readout = MessagePane();
  EXPECT_TRUE(readout.contains(QStringLiteral("; "))) << readout.toStdString();

  // Another window in front: the readout goes, and passing over the graph brings no
  // readout back.
  list->ActivateFrame();
  Settle();
  EXPECT_EQ(MessagePane(), ready);
  MoveOver(*graph, PlotMiddle(*graph) + QPoint(5, 0));
  EXPECT_EQ(MessagePane(), ready);

  // The graph in front again, then every window closed.
  graphWindow->ActivateFrame();
  Settle();
  MoveOver(*graph, PlotMiddle(*graph));
  EXPECT_EQ(MessagePane(), readout);
  frame_->CommandAction(cmd::kCloseAll)->trigger();
  Settle();
  EXPECT_EQ(Windows(), 0);
  EXPECT_EQ(MessagePane(), ready);
}

}  // namespace
