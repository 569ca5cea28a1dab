// A logger shared by documents and worker threads is deleted exactly once, by whoever
// lets go last, and always on the GUI thread; the live logger list follows the documents.
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/document/logger_selection.h"
#include "tests/program/document/document_test_support.h"

namespace {

std::atomic<int> g_deleted{0};
std::atomic<bool> g_deletedOffGui{false};

class CountedLogger : public CLogger {
 public:
  ~CountedLogger() override {
    ++g_deleted;
    if (QCoreApplication::instance() != nullptr && QThread::currentThread() != QCoreApplication::instance()->thread())
      g_deletedOffGui = true;
  }
};

class LoggerLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    g_deleted = 0;
    g_deletedOffGui = false;
  }
  // Runs the GUI's queued work until `done` holds.
  template <typename Done>
  void PumpUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

TEST_F(LoggerLifetime, ReleaseDeletesOnlyWhenCloseWasAsked) {
  auto* logger = new CountedLogger();
  EXPECT_EQ(logger->Release(), 1);  // count already 0, no close asked: nothing happens
  EXPECT_EQ(g_deleted, 0);
  logger->AddRef();
  logger->CloseWhenUnused();  // a holder is left: deletion waits for it
  EXPECT_EQ(g_deleted, 0);
  EXPECT_TRUE(logger->CloseRequested());
  EXPECT_EQ(logger->Release(), 0);
  EXPECT_EQ(g_deleted, 1);

  auto* unused = new CountedLogger();
  unused->CloseWhenUnused();
  EXPECT_EQ(g_deleted, 2);
}

TEST_F(LoggerLifetime, TheLiveListFollowsTheDocumentsThatShowALogger) {
  auto* logger = new CountedLogger();
  {
    CLoggerSelection first;
    CLoggerSelection second;
    first.Add(logger, CLoggerSelection::kNoOffset, 0);
    second.Add(logger, CLoggerSelection::kNoOffset, 0);
    EXPECT_TRUE(GetLoggerList().Contains(logger));
    EXPECT_EQ(logger->DocumentCount(), 2);
    // Removing an entry keeps the logger alive for the other document.
    first.Remove(first.Find(logger));
    EXPECT_EQ(logger->DocumentCount(), 1);
    EXPECT_TRUE(GetLoggerList().Contains(logger));
  }
  EXPECT_EQ(g_deleted, 1);
  EXPECT_FALSE(GetLoggerList().Contains(logger));
}

TEST_F(LoggerLifetime, WorkersHoldingReferencesWhileTheGuiDetachesDeleteExactlyOnce) {
  constexpr int kRounds = 40;
  constexpr int kWorkers = 4;
  for (int round = 0; round < kRounds; ++round) {
    auto* logger = new CountedLogger();
    auto selection = std::make_unique<CLoggerSelection>();
    selection->Add(logger, CLoggerSelection::kNoOffset, 0);
    // Every worker holds a reference from the start, as a wizard item hands its logger on.
    for (int w = 0; w < kWorkers; ++w) logger->AddRef();
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([logger, &go, w] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 50 + w; ++i) {
          logger->AddRef();
          logger->Release();
        }
        logger->Release();
      });
    }
    go = true;
    // The document goes while the workers still run.
    selection.reset();
    for (std::thread& t : workers) t.join();
    PumpUntil([&] { return g_deleted.load() == round + 1; });
    EXPECT_FALSE(GetLoggerList().Contains(logger));
  }
  // Settle: nothing else is queued for deletion.
  QCoreApplication::processEvents();
  EXPECT_EQ(g_deleted, kRounds);
  EXPECT_FALSE(g_deletedOffGui);
}

TEST_F(LoggerLifetime, ReleaseAllOfTheListClosesWhatNobodyHolds) {
  auto* held = new CountedLogger();
  auto* free = new CountedLogger();
  CLoggerSelection selection;
  selection.Add(held, CLoggerSelection::kNoOffset, 0);
  selection.Add(free, CLoggerSelection::kNoOffset, 0);
  held->AddRef();
  GetLoggerList().ReleaseAll();
  EXPECT_EQ(GetLoggerList().Size(), 0);
  EXPECT_EQ(g_deleted, 1);  // the free one
  EXPECT_EQ(held->Release(), 0);
  EXPECT_EQ(g_deleted, 2);
  // The selection's own references are given back without touching the deleted loggers.
  selection.At(0)->logger = nullptr;
  selection.At(1)->logger = nullptr;
}

}  // namespace
