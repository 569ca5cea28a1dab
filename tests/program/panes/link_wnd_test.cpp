// The Links pane on its own, over a main window whose active view shows a document of
// loggers: the items of the live loggers, ticks of loggers and sensors carried into the
// document (partly ticked loggers, the link step only for a logger not yet shown), and a
// change of the live list that a worker thread makes, handed over to the GUI thread.
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/document_prompts.h"
#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/framework/doc_template.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/panes/link_wnd.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

// Lines every joining trip up without asking, and counts the times it was asked.
class CountingPrompts : public CDocumentPrompts {
 public:
  bool AskFilePassword(const QString&, char*, size_t) override { return false; }
  int AskSaveChanges(const QString&) override { return fw::kIdNo; }
  bool AskSaveAs(const SaveAsRequest&, SaveAsChoice&) override { return false; }
  void ShowProperties(CBrenicDoc&) override {}
  void ShowSignatures(CBrenicDoc&) override {}
  bool CanSendMail() override { return false; }
  void SendMail(CBrenicDoc&) override {}
  bool SynchroniseTrip(CLogger& logger, CLoggerSelection& selection) override {
    ++asked;
    if (cancel) return false;
    selection.Add(&logger, CLoggerSelection::kNoOffset, 0);
    return true;
  }
  bool EditSynchronisation(CLoggerSelection&) override { return false; }
  int asked = 0;
  bool cancel = false;
};

class LinkPane : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    SetDocumentPrompts(&prompts_);
    frame_ = new fw::CMDIFrameWnd();
    frame_->LoadFrame(1, 0);
    app_.m_pMainWnd = frame_;
    frame_->show();
    app_.AddDocTemplate(std::make_unique<fw::CDocTemplate>(
        1, QStringLiteral("\nTrip"), [] { return std::make_unique<CBrenicDoc>(); }, nullptr,
        [] { return new fw::CView(); }));
    pane_ = std::make_unique<CLinkWnd>();
    doc_ = dynamic_cast<CBrenicDoc*>(app_.DocTemplates()[0]->OpenDocumentFile(QString()));
    ASSERT_NE(doc_, nullptr);
  }
  void TearDown() override {
    app_.CloseAllDocuments();
    pane_.reset();
    delete app_.m_pMainWnd;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetLoggerList().ReleaseAll();
    for (CLogger* logger : held_) {
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
    SetDocumentPrompts(nullptr);
  }
  // A live logger with `sensors` enabled sensors (the test holds a reference).
  CLogger* Live(const char* description, int sensors, bool inDocument) {
    auto* logger = new CLogger();
    logger->AddRef();
    held_.push_back(logger);
    doctest::EditInfo(*logger, [&](LOGGER_INFO& info) {
      info.productType = 13;
      info.channelCount = static_cast<uint16_t>(sensors);
      info.flags = CLogger::kStatusTimesLocal;
      std::snprintf(info.description, sizeof info.description, "%s", description);
    });
    doctest::EditReadings(*logger, [](READINGS_INFO& readings) {
      readings.firstReadingTime = CSysTime(2024, 1, 1);
      readings.interval = 60;
      readings.readingCount = 10;
    });
    for (int s = 0; s < sensors; ++s) {
      doctest::EditSensor(*logger, s, [](SENSOR_RECORD& sensor) {
        sensor.SensorType = kSensorTemperature;
        sensor.ChannelFlags = 1;
      });
    }
    GetLoggerList().AddUnique(logger);
    if (inDocument) {
      SELECTION_ENTRY entry;
      entry.logger = logger;
      entry.channelMask = -1;
      doc_->SelectLogger(entry, true);
    }
    return logger;
  }
  void Show() {
    pane_->SetDocument(nullptr);
    pane_->SetDocument(doc_);
  }
  int32_t MaskOf(CLogger* logger) {
    const SELECTION_ENTRY* entry = doc_->Selection().Find(logger);
    return entry != nullptr ? entry->channelMask : 0;
  }

  doctest::TestSettings settings_;
  CountingPrompts prompts_;
  fw::CWinApp app_;
  fw::CMDIFrameWnd* frame_ = nullptr;
  std::unique_ptr<CLinkWnd> pane_;
  CBrenicDoc* doc_ = nullptr;
  std::vector<CLogger*> held_;
};

TEST_F(LinkPane, EveryLiveLoggerOnceWithItsEnabledSensors) {
  std::vector<bool> told;
  pane_->m_onListChanged = [&told](bool any) { told.push_back(any); };
  CLogger* coldRoom = Live("Cold room", 2, false);
  CLogger* bare = Live("", 0, false);
  ASSERT_EQ(pane_->topLevelItemCount(), 2);
  QTreeWidgetItem* item = pane_->FindLogger(coldRoom);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->childCount(), 2);
  EXPECT_EQ(CLinkWnd::StateOf(item), CLinkWnd::kUnticked);
  // Without a description the serial number alone names it.
  EXPECT_EQ(pane_->FindLogger(bare)->text(0), QString::fromStdString(bare->GetSerialNumberText()));
  EXPECT_EQ(pane_->FindLogger(bare)->childCount(), 0);
  // A logger already listed is not listed again.
  pane_->AddLogger(coldRoom);
  EXPECT_EQ(pane_->topLevelItemCount(), 2);
  GetLoggerList().Remove(bare);
  GetLoggerList().Remove(coldRoom);
  EXPECT_EQ(pane_->topLevelItemCount(), 0);
  EXPECT_EQ(told, (std::vector<bool>{true, true, true, false}));
}

TEST_F(LinkPane, TicksCarryLoggersAndSensorsIntoTheDocument) {
  CLogger* shown = Live("Shown", 2, true);
  CLogger* bare = Live("Bare", 0, true);
  CLogger* joining = Live("Joining", 2, false);
  Show();
  QTreeWidgetItem* shownItem = pane_->FindLogger(shown);
  QTreeWidgetItem* joiningItem = pane_->FindLogger(joining);
  EXPECT_EQ(CLinkWnd::StateOf(shownItem), CLinkWnd::kTicked);
  // A logger without sensors shows unticked, also when the document holds it.
  EXPECT_EQ(CLinkWnd::StateOf(pane_->FindLogger(bare)), CLinkWnd::kUnticked);
  EXPECT_EQ(CLinkWnd::StateOf(joiningItem), CLinkWnd::kUnticked);

  // One of two sensors off: the logger is partly ticked and shows the other sensor.
  pane_->IncludeLogger(shownItem->child(0), 0);
  EXPECT_EQ(CLinkWnd::StateOf(shownItem), CLinkWnd::kPartlyTicked);
  EXPECT_EQ(MaskOf(shown), 0x2);
  // Toggled, a partly ticked logger shows all its sensors.
  pane_->IncludeLogger(shownItem, 0);
  EXPECT_EQ(CLinkWnd::StateOf(shownItem->child(0)), CLinkWnd::kTicked);
  EXPECT_EQ(MaskOf(shown), -1);
  EXPECT_EQ(prompts_.asked, 0);

  // A sensor of a logger the document does not show: the trip is lined up first, once.
  pane_->IncludeLogger(joiningItem->child(1), CLinkWnd::kTicked);
  EXPECT_EQ(prompts_.asked, 1);
  EXPECT_EQ(CLinkWnd::StateOf(joiningItem), CLinkWnd::kPartlyTicked);
  EXPECT_EQ(MaskOf(joining), 0x2);
  pane_->IncludeLogger(joiningItem->child(0), CLinkWnd::kTicked);
  EXPECT_EQ(prompts_.asked, 1);
  EXPECT_EQ(CLinkWnd::StateOf(joiningItem), CLinkWnd::kTicked);
  EXPECT_EQ(MaskOf(joining), -1);
  // The walk handed every logger over as ticked: the one without sensors, showing
  // nothing, has left.
  EXPECT_EQ(doc_->LoggerCount(), 2);
  EXPECT_EQ(doc_->Selection().Find(bare), nullptr);

  // Both sensors off: the logger leaves the document. Asking again to untick does nothing.
  pane_->IncludeLogger(joiningItem->child(0), CLinkWnd::kUnticked);
  pane_->IncludeLogger(joiningItem->child(1), CLinkWnd::kUnticked);
  EXPECT_EQ(CLinkWnd::StateOf(joiningItem), CLinkWnd::kUnticked);
  EXPECT_EQ(doc_->Selection().Find(joining), nullptr);
  pane_->IncludeLogger(joiningItem, CLinkWnd::kUnticked);
  EXPECT_EQ(prompts_.asked, 1);

  // A cancelled link step changes no tick.
  prompts_.cancel = true;
  pane_->IncludeLogger(joiningItem, 0);
  EXPECT_EQ(prompts_.asked, 2);
  EXPECT_EQ(CLinkWnd::StateOf(joiningItem), CLinkWnd::kUnticked);
  EXPECT_EQ(CLinkWnd::StateOf(joiningItem->child(0)), CLinkWnd::kUnticked);
  EXPECT_EQ(doc_->Selection().Find(joining), nullptr);
}

// Space ticks the current item when it is let go in the pane, and only when the pane had
// its press: a prompt that closed on the press leaves the release to the pane beneath.
TEST_F(LinkPane, SpaceLetGoTicksOnlyWhenThePaneHadItsPress) {
  CLogger* shown = Live("Shown", 2, true);
  Show();
  QTreeWidgetItem* item = pane_->FindLogger(shown);
  ASSERT_NE(item, nullptr);
  pane_->setCurrentItem(item);
  ASSERT_EQ(CLinkWnd::StateOf(item), CLinkWnd::kTicked);
  auto send = [this](QEvent::Type type) {
    QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(pane_.get(), &key);
  };
  send(QEvent::KeyRelease);
  EXPECT_EQ(CLinkWnd::StateOf(item), CLinkWnd::kTicked);
  EXPECT_EQ(MaskOf(shown), -1);
  send(QEvent::KeyPress);
  send(QEvent::KeyRelease);
  EXPECT_EQ(CLinkWnd::StateOf(item), CLinkWnd::kUnticked);
  EXPECT_EQ(doc_->Selection().Find(shown), nullptr);
}

TEST_F(LinkPane, AWorkerThreadsChangeOfTheLiveListReachesThePaneOnTheGuiThread) {
  CLogger* logger = Live("Cold room", 1, false);
  ASSERT_NE(pane_->FindLogger(logger), nullptr);
  std::thread worker([logger] { GetLoggerList().Remove(logger); });
  worker.join();
  // Handed over: the tree changes when the GUI thread takes the work.
  EXPECT_NE(pane_->FindLogger(logger), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane_->FindLogger(logger), nullptr);

  std::thread again([logger] { GetLoggerList().AddUnique(logger); });
  again.join();
  QCoreApplication::processEvents();
  EXPECT_NE(pane_->FindLogger(logger), nullptr);
  // Added and gone again before the GUI thread gets to it: never listed.
  std::thread both([logger] {
    GetLoggerList().Remove(logger);
    GetLoggerList().AddUnique(logger);
    GetLoggerList().Remove(logger);
  });
  both.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(pane_->FindLogger(logger), nullptr);
}

}  // namespace
