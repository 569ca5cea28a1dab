// The running program and the Links pane, with trips the real library wrote at different
// times and intervals: ticking a second logger into a document runs the trip
// synchronisation (Cancel keeps every tick as it was; Finish adds it with the chosen
// offset, and the reading list and graph show both); trips that share no time base are
// refused with the ticks restored; Close takes a logger out of every document.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <set>

#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/document_ui/edit_sync_dlg.h"
#include "program/reports/report_views.h"
#include "program/wizards/sync_trip_pages.h"
#include "tests/program/panes/panes_test_support.h"

namespace {

using panetest::ProgramFixture;

uint32_t MinutesSince2000(int year, int month, int day, int hour) {
  return static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(year, month, day, hour, 0) / 60);
}

// A trip of `n` readings every `minutes` from the hour given.
doctest::Type13File Trip(uint8_t variant, size_t n, uint8_t minutes, uint32_t start, uint8_t serial) {
  doctest::Type13File trip = doctest::ColdRoomTrip(variant, n);
  trip.config.intervalMinutes = minutes;
  trip.config.startMinutes = start;
  trip.config.serial[0] = serial;
  return trip;
}

// Clicks a wizard's button, and lets the tabs follow.
void Press(CTaskWizard& wizard, int id) {
  wizard.Button(id)->click();
  QCoreApplication::processEvents();
}
void Choose(CTaskWizard& wizard, int radio) {
  qobject_cast<QRadioButton*>(wizard.CurrentPage()->GetDlgItem(radio))->click();
  QCoreApplication::processEvents();
}
void TypeInto(QWidget* edit, const char* text) {
  auto* line = qobject_cast<QLineEdit*>(edit);
  line->selectAll();
  line->insert(QString::fromLatin1(text));
}

class LinksPane : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    WriteFiles({{"one.lcf", Trip(0, 40, 15, MinutesSince2000(2024, 2, 1, 8), 0x34)},
                {"two.lcf", Trip(1, 30, 5, MinutesSince2000(2024, 2, 3, 10), 0x35)},
                {"old.lcf", Trip(0, 20, 1, MinutesSince2000(2004, 2, 1, 8), 0x36)}});
  }
  static CBrenicDoc* DocumentOf(CBrenicApp& app, const char* title) {
    for (CBrenicDoc* doc : Documents(app)) {
      if (doc->GetTitle() == QLatin1String(title)) return doc;
    }
    return nullptr;
  }
  static void Activate(CMainFrame& frame, CBrenicDoc& doc) {
    frame.MdiArea()->setActiveSubWindow(doc.Views().front()->GetParentFrame());
  }
  static QTreeWidgetItem* ItemOf(CLinkWnd& links, CBrenicDoc& doc) { return links.FindLogger(doc.Logger(0)); }
};

TEST_F(LinksPane, ASecondTripJoinsADocumentThroughTheWizardOrNotAtAll) {
  doctest::CapturedMessages messages;
  auto app = Start({"one.lcf", "two.lcf"});
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  CMainFrame* frame = app->MainFrame();
  CViewManager* bar = frame->ViewManager();
  CLinkWnd* links = bar->Links();
  CBrenicDoc* one = DocumentOf(*app, "one");
  CBrenicDoc* two = DocumentOf(*app, "two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  CLogger* second = two->Logger(0);
  ASSERT_EQ(links->topLevelItemCount(), 2);
  QTreeWidgetItem* oneItem = ItemOf(*links, *one);
  QTreeWidgetItem* twoItem = ItemOf(*links, *two);
  ASSERT_NE(oneItem, nullptr);
  ASSERT_NE(twoItem, nullptr);
  EXPECT_EQ(oneItem->text(0), "Cold room 3 (VTBF001564)");
  // The first reading, in the user's date format.
  EXPECT_TRUE(oneItem->text(1).contains("2024") && oneItem->text(1).endsWith("08:00:00")) << oneItem->text(1).toStdString();

  // The ticks show the active document's loggers.
  Activate(*frame, *one);
  EXPECT_EQ(links->Document(), one);
  EXPECT_EQ(CLinkWnd::StateOf(oneItem), CLinkWnd::kTicked);
  EXPECT_EQ(CLinkWnd::StateOf(twoItem), CLinkWnd::kUnticked);
  for (int c = 0; c < oneItem->childCount(); ++c) EXPECT_EQ(CLinkWnd::StateOf(oneItem->child(c)), CLinkWnd::kTicked);
  // "Edit Links" only for a document of several loggers.
  QMenu menu;
  EXPECT_EQ(ContextMenu(*bar, links, twoItem, menu), (std::vector<int>{1023, 1007}));

  // Cancel in the wizard keeps every tick as it was.
  {
    doctest::ModalAnswers cancel([](QWidget* modal) {
      auto* wizard = qobject_cast<CSyncTripWiz*>(modal);
      ASSERT_NE(wizard, nullptr);
      Press(*wizard, CTaskWizard::kIdCancel);
    });
    ClickTick(links, twoItem);
    EXPECT_EQ(cancel.Count(), 1);
  }
  EXPECT_EQ(CLinkWnd::StateOf(twoItem), CLinkWnd::kUnticked);
  EXPECT_EQ(CLinkWnd::StateOf(oneItem), CLinkWnd::kTicked);
  EXPECT_EQ(one->LoggerCount(), 1);
  EXPECT_EQ(one->GetTitle(), "one");

  // Finish with an offset of the user's: reading 2 of the joining trip (10 minutes on)
  // shown at the time that reading has, plus a day.
  {
    doctest::ModalAnswers finish([](QWidget* modal) {
      auto* wizard = qobject_cast<CSyncTripWiz*>(modal);
      ASSERT_NE(wizard, nullptr);
      ASSERT_EQ(wizard->CurrentIndex(), 0);
      Press(*wizard, CTaskWizard::kIdNext);
      Choose(*wizard, CSyncTrip_Type::kIdCustom);
      Press(*wizard, CTaskWizard::kIdNext);
      ASSERT_EQ(wizard->CurrentIndex(), 2);
      TypeInto(wizard->CurrentPage()->GetDlgItem(CSyncTrip_Custom::kIdReading), "2");
      TypeInto(wizard->CurrentPage()->GetDlgItem(CSyncTrip_Custom::kIdDays), "1");
      Press(*wizard, CTaskWizard::kIdNext);
    });
    ClickTick(links, twoItem);
    EXPECT_EQ(finish.Count(), 1);
  }
  EXPECT_TRUE(messages.shown.empty());
  ASSERT_EQ(one->LoggerCount(), 2);
  EXPECT_EQ(one->Selection().Find(second)->channelMask, -1);
  EXPECT_EQ(one->Selection().Find(second)->offset, 600 + 86400);
  EXPECT_EQ(CLinkWnd::StateOf(twoItem), CLinkWnd::kTicked);
  EXPECT_EQ(one->GetTitle(), "Multi-Link: (one; two)");
  // The reading list shows both loggers' readings, and so does a line graph.
  auto* list = dynamic_cast<CReportView*>(one->Views().front());
  ASSERT_NE(list, nullptr);
  std::set<const CLogger*> listed;
  for (int c = 0; c < list->Report().Columns(); ++c) listed.insert(list->Report().Column(c).logger);
  EXPECT_TRUE(listed.count(one->Logger(0)) == 1 && listed.count(second) == 1);
  ASSERT_TRUE(one->OpenView(kLineGraphViewType));
  auto* graph = dynamic_cast<CGraphView*>(one->Views().back());
  ASSERT_NE(graph, nullptr);
  std::set<const CLogger*> plotted;
  for (const CGraphSensorPlot& plot : graph->Plots()) plotted.insert(plot.Logger());
  EXPECT_EQ(plotted, (std::set<const CLogger*>{one->Logger(0), second}));
  EXPECT_EQ(ContextMenu(*bar, links, twoItem, menu), (std::vector<int>{1024, 1007, 1025}));

  // "Edit Links..." shows each trip's offset as a reading number: 86,400 + 600 s at five
  // minutes is reading 290. Cancel keeps it; reading 3 with OK moves the trip, and the
  // views follow.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    ContextMenu(*bar, links, twoItem, menu);
    doctest::ModalAnswers edit([ok](QWidget* modal) {
      auto* dialog = qobject_cast<CEditSyncDlg*>(modal);
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(dialog->List()->GetItemCount(), 2);
      dialog->List()->setCurrentItem(dialog->List()->GetItem(1));
      EXPECT_EQ(dialog->ReadingEdit()->text(), "290");
      dialog->ReadingEdit()->selectAll();
      QTest::keyClick(dialog->ReadingEdit(), Qt::Key_Backspace);
      QTest::keyClicks(dialog->ReadingEdit(), "3");
      qobject_cast<QPushButton*>(dialog->GetDlgItem(ok ? CDialogEx::kIdOk : CDialogEx::kIdCancel))->click();
    });
    const uint32_t span = one->DataSet().span;
    MenuAction(menu, CViewManager::kCmdEditLinks)->trigger();
    EXPECT_EQ(edit.Count(), 1);
    EXPECT_EQ(one->Selection().Find(second)->offset, ok ? 900 : 600 + 86400);
    EXPECT_NE(one->DataSet().state & CGraphDataSet::kValid, 0);
    EXPECT_EQ(one->DataSet().span != span, ok);
    EXPECT_EQ(graph->Plots().size(), 2u);
  }
  EXPECT_TRUE(messages.shown.empty());

  // A trip twenty years older, a reading a minute: no common time base. The ticks go
  // back, the document stays as it was, and the user is told.
  app->OpenDocumentFile(QString::fromStdString(File("old.lcf")));
  CBrenicDoc* old = DocumentOf(*app, "old");
  ASSERT_NE(old, nullptr);
  QTreeWidgetItem* oldItem = ItemOf(*links, *old);
  ASSERT_NE(oldItem, nullptr);
  Activate(*frame, *one);
  EXPECT_EQ(links->Document(), one);
  {
    doctest::ModalAnswers actualTimes([](QWidget* modal) {
      auto* wizard = qobject_cast<CSyncTripWiz*>(modal);
      ASSERT_NE(wizard, nullptr);
      Press(*wizard, CTaskWizard::kIdNext);
      Choose(*wizard, CSyncTrip_Type::kIdActualTime);
      Press(*wizard, CTaskWizard::kIdNext);
    });
    ClickTick(links, oldItem);
    EXPECT_EQ(actualTimes.Count(), 1);
  }
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "The data of the loggers you are trying to link was not recorded at the same time and cannot be linked "
            "based on real time.");
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Exclamation);
  EXPECT_EQ(CLinkWnd::StateOf(oldItem), CLinkWnd::kUnticked);
  EXPECT_EQ(one->LoggerCount(), 2);
  EXPECT_EQ(one->Selection().Find(old->Logger(0)), nullptr);
  EXPECT_NE(one->DataSet().state & CGraphDataSet::kValid, 0);
  EXPECT_EQ(graph->Plots().size(), 2u);

  // Close takes the logger out of every document and out of the pane.
  ContextMenu(*bar, links, twoItem, menu);
  MenuAction(menu, CViewManager::kCmdClose)->trigger();
  EXPECT_EQ(links->FindLogger(second), nullptr);
  EXPECT_EQ(one->LoggerCount(), 1);
  EXPECT_EQ(two->LoggerCount(), 0);
  EXPECT_EQ(one->GetTitle(), "one");
  EXPECT_EQ(GetLoggerList().Size(), 2);
  // Closing the last logger leaves the other panes' items unavailable.
  for (CBrenicDoc* doc : {old, one}) {
    ContextMenu(*bar, links, ItemOf(*links, *doc), menu);
    MenuAction(menu, CViewManager::kCmdClose)->trigger();
  }
  EXPECT_EQ(links->topLevelItemCount(), 0);
  EXPECT_EQ(links->Document(), nullptr);
  QTreeWidgetItem* line = bar->Views()->FindViewItem(kLineGraphViewType);
  EXPECT_TRUE(line->isDisabled());
  EXPECT_EQ(GetLoggerList().Size(), 0);
  // A greyed view type opens nothing, but can still be chosen as the view the next file
  // opens in.
  ASSERT_EQ(ContextMenu(*bar, bar->Views(), line, menu), std::vector<int>{CViewManager::kCmdDefaultView});
  MenuAction(menu, CViewManager::kCmdDefaultView)->trigger();
  EXPECT_EQ(app->Settings()->m_dwDefaultDocViewType, kLineGraphViewType);
  Stop(app);
}

}  // namespace
