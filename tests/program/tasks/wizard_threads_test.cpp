// The tasks' worker threads and the device list: an observer that goes while its threads
// work, one thread per device, and the counting of the device list.
#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/include/vmapi.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/tasks/wizard_threads.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

void RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}

std::atomic<int> g_deleted{0};

class CountedLogger : public CLogger {
 public:
  ~CountedLogger() override { ++g_deleted; }
};

// Threads that wait at a gate, then finish with code 0.
std::atomic<bool> g_gateOpen{false};
std::atomic<int> g_waiting{0};

void GatedEntry(const std::shared_ptr<CWizPage_ThreadData>& record) {
  ++g_waiting;
  while (!g_gateOpen.load() && !record->IsAbandoned()) QThread::msleep(1);
  record->Finish();
}

class WizardThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    g_deleted = 0;
    g_gateOpen = false;
    g_waiting = 0;
  }
  void TearDown() override { CWizardThreads::Instance().JoinAll(); }
};

TEST_F(WizardThreads, APageThatGoesHearsNothingAndEveryRecordFreesItself) {
  auto page = std::make_unique<QObject>();
  int done = 0;
  std::vector<std::weak_ptr<CWizPage_ThreadData>> records;
  std::vector<std::shared_ptr<CWizPage_ThreadData>> listed;
  for (int i = 0; i < 3; ++i) {
    auto record = std::make_shared<CWizPage_ThreadData>(page.get());
    record->SetDevice(new CountedLogger(), true);
    record->m_onDone = [&done](const auto&) { ++done; };
    ASSERT_TRUE(record->Start(&GatedEntry));
    records.push_back(record);
    listed.push_back(std::move(record));
  }
  RunUntil([] { return g_waiting.load() == 3; });
  // The page abandons its records and goes; the threads then end by themselves.
  for (auto& record : listed) record->Abandon();
  listed.clear();
  page.reset();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_EQ(done, 0);
  for (const auto& weak : records) EXPECT_TRUE(weak.expired());
  EXPECT_EQ(g_deleted.load(), 3);
}

TEST_F(WizardThreads, WhatAWorkerLetGoOfLastIsGoneOnceTheWorkersAreJoined) {
  // The worker holds the only reference when the record ends: the record and its device
  // go on that thread, and the device's deletion is handed to the GUI thread. Joining
  // the workers completes it, also when no event loop turns again (the program ending).
  QObject page;
  auto record = std::make_shared<CWizPage_ThreadData>(&page);
  record->SetDevice(new CountedLogger(), true);
  ASSERT_TRUE(record->Start(&GatedEntry));
  RunUntil([] { return g_waiting.load() == 1; });
  // The worker waits at its gate while the observer lets go, then is abandoned.
  std::weak_ptr<CWizPage_ThreadData> weak = record;
  CWizPage_ThreadData* running = record.get();
  record.reset();
  running->Abandon();
  CWizardThreads::Instance().JoinAll();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(g_deleted.load(), 1);
}

TEST_F(WizardThreads, AFinishedRecordReachesItsPageWhileItIsListed) {
  QObject page;
  int done = 0;
  auto record = std::make_shared<CWizPage_ThreadData>(&page);
  record->m_onDone = [&done](const auto&) { ++done; };
  g_gateOpen = true;
  ASSERT_TRUE(record->Start(&GatedEntry));
  RunUntil([&] { return done == 1; });
  EXPECT_EQ(record->Code(), 0);
}

TEST_F(WizardThreads, OneThreadDrivesADeviceAtATime) {
  QObject page;
  auto first = std::make_shared<CWizPage_ThreadData>(&page);
  auto second = std::make_shared<CWizPage_ThreadData>(&page);
  constexpr uintptr_t kKey = 4242;
  ASSERT_TRUE(CDeviceLease::Instance().Acquire(CDeviceLease::kLogger, kKey, *first));
  std::atomic<int> got{-1};
  std::thread waiter([&] { got = CDeviceLease::Instance().Acquire(CDeviceLease::kLogger, kKey, *second) ? 1 : 0; });
  // The second waits (state "waiting") until the first lets go.
  EXPECT_EQ(got.load(), -1);
  CDeviceLease::Instance().Release(CDeviceLease::kLogger, kKey);
  waiter.join();
  EXPECT_EQ(got.load(), 1);
  // An abandoned waiter gives up without the lease.
  auto third = std::make_shared<CWizPage_ThreadData>(&page);
  std::atomic<int> thirdGot{-1};
  std::thread other([&] { thirdGot = CDeviceLease::Instance().Acquire(CDeviceLease::kLogger, kKey, *third) ? 1 : 0; });
  third->Abandon();
  other.join();
  EXPECT_EQ(thirdGot.load(), 0);
  CDeviceLease::Instance().Release(CDeviceLease::kLogger, kKey);
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kLogger, kKey));
}

TEST_F(WizardThreads, TheCallbackStopsAnAbandonedOrSilentExchange) {
  QObject page;
  CWizPage_ThreadData record(&page);
  record.m_step = 7;
  const auto user = reinterpret_cast<intptr_t>(&record);
  EXPECT_EQ(WizardProgressCallback(3, 1, user), 0);
  EXPECT_EQ(record.m_position.load(), 7);
  EXPECT_EQ(WizardProgressCallback(2, 0, user), 0);  // a new round starts: go on
  EXPECT_EQ(WizardProgressCallback(2, 3, user), 1);  // a round went unanswered
  EXPECT_EQ(ThreadFailureCode(record, kCodeAbandoned), static_cast<int32_t>(VMAPI_ERR_NO_RESPONSE));
  record.Abandon();
  EXPECT_EQ(WizardProgressCallback(3, 1, user), 1);
  EXPECT_EQ(ThreadFailureCode(record, kCodeAbandoned), kCodeAbandoned);
}

// Within a part of the progress each request sent moves it, the library's steps do not
// (a block it answers from what it holds takes no time), and only the next part reaches
// the part's end: a device that needs more exchanges than expected still shows each.
TEST_F(WizardThreads, APartMovesWithEachExchangeAndNeverReachesItsEnd) {
  QObject page;
  CWizPage_ThreadData record(&page);
  const auto user = reinterpret_cast<intptr_t>(&record);
  record.BeginPart(0, 800, 4);
  EXPECT_EQ(WizardProgressCallback(VMAPI_NOTIFY_STEP, 1, user), 0);
  EXPECT_EQ(record.m_position.load(), 0);
  EXPECT_EQ(record.m_notices.load(), 1);
  std::vector<int32_t> seen;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(WizardProgressCallback(VMAPI_NOTIFY_SENDING, 0, user), 0);
    seen.push_back(record.m_position.load());
  }
  // The first exchanges as expected, a quarter of what is left after.
  EXPECT_EQ(seen[0], 200);
  EXPECT_EQ(seen[1], 350);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_LT(seen[i], 800) << i;
    if (800 - seen[i - 1] >= CWizPage_ThreadData::kPartApproach) {
      EXPECT_GT(seen[i], seen[i - 1]) << i;
    }
  }
  // The next part starts at its beginning, or where the progress stands when further.
  record.BeginPart(900, 1000, 10);
  EXPECT_EQ(record.m_position.load(), 900);
  WizardProgressCallback(VMAPI_NOTIFY_SENDING, 0, user);
  EXPECT_EQ(record.m_position.load(), 910);
  record.BeginPart(0, 1000, 10);
  EXPECT_EQ(record.m_position.load(), 910);
}

// A logger whose electronics overheated, with a reference of the caller's.
CLogger* OverheatedLogger() {
  auto* hot = new CLogger();
  doctest::EditInfo(*hot, [&](LOGGER_INFO& i) {
    i.productType = 13;
    i.flags = CLogger::kStatusOverheated;
  });
  hot->AddRef();
  return hot;
}

TEST_F(WizardThreads, ARecordWarnsOnceOfADeviceWhoseElectronicsOverheated) {
  doctest::EnglishTexts texts;
  doctest::TestSettings settings;
  doctest::CapturedMessages messages;
  QObject page;
  CLogger* hot = OverheatedLogger();
  auto* cool = new CLogger();
  doctest::EditInfo(*cool, [&](LOGGER_INFO& i) { i.productType = 13; });
  cool->AddRef();  // the test's own hold
  {
    CWizPage_ThreadData record(&page);
    record.SetDevice(cool, true);
    record.SetDevice(hot, true);
    record.SetDevice(hot, false);  // the same device again
    // The box waits for the event loop: the caller is never held up by it.
    EXPECT_TRUE(messages.shown.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Exclamation);
    std::string text;
    hot->GetOverheatText(text, true);
    EXPECT_EQ(messages.shown[0].text.toStdString(), text);
  }
  for (CLogger* logger : {hot, cool}) {
    logger->CloseWhenUnused();
    logger->Release();
  }
  QCoreApplication::processEvents();
}

// A worker that warns of an overheated device, a box for the user, and then finishes, its
// record handed to its page. Joining the workers, as the program does when it ends,
// completes the hand-over; the box waits for the event loop and never opens in the
// middle of the join.
class HotRecord : public CWizPage_ThreadData {
 public:
  using CWizPage_ThreadData::CWizPage_ThreadData;
  CLogger* hot = nullptr;
};

void WarnThenFinish(const std::shared_ptr<CWizPage_ThreadData>& record) {
  record->SetDevice(static_cast<HotRecord&>(*record).hot, false);
  record->Finish();
}

TEST_F(WizardThreads, JoiningTheWorkersCompletesTheirHandOversOnly) {
  doctest::EnglishTexts texts;
  doctest::TestSettings settings;
  doctest::CapturedMessages messages;
  QObject page;
  CLogger* hot = OverheatedLogger();
  int done = 0;
  {
    auto record = std::make_shared<HotRecord>(&page);
    record->hot = hot;
    record->m_onDone = [&done](const auto&) { ++done; };
    ASSERT_TRUE(record->Start(&WarnThenFinish));
  }
  CWizardThreads::Instance().JoinAll();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(messages.shown.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Exclamation);
  hot->CloseWhenUnused();
  hot->Release();
  QCoreApplication::processEvents();
}

// ---- the device list ----

CTaskCommWizDataItem Item(int state, bool done) {
  CTaskCommWizDataItem item(nullptr, state);
  item.SetDone(done);
  return item;
}

TEST(DeviceList, CountsFollowTheFilter) {
  CTaskCommWizData list;
  list.Append(Item(1, true));
  list.Append(Item(0, false));
  CTaskCommWizDataItem& reader = list.Append(Item(2, false));
  reader.EnsureChildren().Append(Item(3, false));
  reader.EnsureChildren().Append(Item(1, false));
  list.Append(Item(3, false));

  EXPECT_EQ(list.CountAll(false), 4);
  EXPECT_EQ(list.CountAll(true), 6);
  EXPECT_EQ(list.CountDone(true), 1);
  EXPECT_EQ(list.AnyPending(false, true), 1);  // the partly checked reader
  // Only its checked logger is pending once the reader itself is done.
  list.Items()[2].SetDone(true);
  EXPECT_EQ(list.AnyPending(false, true), 0);
  EXPECT_EQ(list.AnyPending(true, true), 1);
  list.Items()[2].Children()->Items()[1].SetDone(true);
  EXPECT_EQ(list.AnyPending(true, true), 0);
  EXPECT_EQ(list.AnyPending(true, false), 1);  // the unchecked one
}

TEST(DeviceList, ACopiedItemOwnsItsOwnChildren) {
  CTaskCommWizDataItem reader = Item(2, false);
  reader.EnsureChildren().Append(Item(1, false));
  {
    CTaskCommWizDataItem copy(reader);
    ASSERT_NE(copy.Children(), nullptr);
    EXPECT_NE(copy.Children(), reader.Children());
    copy.Children()->Items()[0].SetDone(true);
  }
  ASSERT_EQ(reader.Children()->Items().size(), 1u);
  EXPECT_FALSE(reader.Children()->Items()[0].IsDone());
}

TEST(DeviceList, RemoveAllDeletesNoDeviceADocumentStillUses) {
  doctest::App();
  g_deleted = 0;
  auto* used = new CountedLogger();
  used->AddRef();  // a document's hold
  CTaskCommWizData list;
  list.Append(CTaskCommWizDataItem(used, 1));
  list.Append(CTaskCommWizDataItem(new CountedLogger(), 1));
  list.RemoveAll();
  EXPECT_EQ(g_deleted.load(), 1);
  used->Release();
  EXPECT_EQ(g_deleted.load(), 2);
}

}  // namespace
