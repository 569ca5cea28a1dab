// The live readings of one logger as a task with no page, against simulated type 2 and
// type 10 loggers over pseudo-terminals. The task's clock and sleep are injected: each
// sleep waits for the test to let it go, so the test sees every wait step and never
// waits for a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program/tasks/scan_task.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/program/tasks/task_test_support.h"

namespace {

using tasktest::RunUntil;

constexpr unsigned kCom = 67;

// The injected clock and sleep: a sleep is a request the test answers, moving the clock.
class Sleeper {
 public:
  int64_t Now() const { return now_.load(); }
  // Worker thread: waits until the test lets this sleep go (or lets every sleep go).
  void Sleep(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    asked_.push_back(ms);
    changed_.notify_all();
    const size_t mine = asked_.size();
    changed_.wait(lock, [&] { return released_ >= mine || open_; });
  }
  // The next sleep asked for (waits for it while the event loop runs).
  uint32_t Next() {
    RunUntil([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return asked_.size() > released_;
    });
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_[released_];
  }
  // Lets the pending sleep go; the clock moves by `moved` milliseconds (default: as slept).
  void Release(int64_t moved) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_.fetch_add(moved);
    ++released_;
    changed_.notify_all();
  }
  void Release() {
    const uint32_t ms = Next();
    Release(static_cast<int64_t>(ms));
  }
  size_t Asked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_.size();
  }
  // Every sleep from now on returns at once.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> asked_;
  size_t released_ = 0;
  bool open_ = false;
  std::atomic<int64_t> now_{1'000'000};
};

class ScanTask : public tasktest::TaskFixture {
 protected:
  void SetUp() override {
    TaskFixture::SetUp();
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    ASSERT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {10, 2};
  }
  void TearDown() override {
    sleeper_->Open();
    TaskFixture::TearDown();
    type10_.reset();
    type2_.reset();
  }
  static simdev::Type10Config Type10Identity(uint8_t last) {
    simdev::Type10Config c;
    c.serial[3] = last;
    c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    return c;
  }
  void StartType10() {
    type10_ = std::make_unique<simdev::Type10Logger>(kCom);
    type10_->SetLineRate(0);
    type10_->SetMemory(simdev::Type10Logger::MakeMemory(Type10Identity(0x3C)));
    type10_->SetCurrent(400, 0, 0, 0);
    type10_->Start();
  }
  static type2test::Channel Flow(uint16_t code) {
    type2test::Channel a = type2test::Linear("Flow", "l/m");
    a.resolution = 12;
    a.current = code;
    return a;
  }
  void StartType2() {
    type2_ = std::make_unique<simdev::Type2Logger>(kCom);
    type2_->SetLineRate(0);
    type2_->Reset(simdev::Type2Logger::kF302L301);
    type2_->SetResolution(12);
    type2_->SetChannels({Flow(1000)});
    type2_->Start();
  }
  // A scan of `logger` that keeps every reading's first value.
  std::shared_ptr<CScanTask> Scan(QObject& observer, CLogger* logger, uint32_t interval) {
    auto task = std::make_shared<CScanTask>(&observer);
    task->SetDevice(logger, false);
    task->m_interval.store(interval);
    task->m_now = [this] { return sleeper_->Now(); };
    task->m_sleep = [this](uint32_t ms) { sleeper_->Sleep(ms); };
    task->m_onReadings = [this](const CScanTask::Readings& r) {
      values_.push_back(r.entries[0].value);
      masks_.push_back(r.mask);
    };
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>&) { done_ = true; };
    return task;
  }
  // Waits until the task asks for its next sleep with `count` readings delivered.
  void ExpectReadingsAtNextSleep(size_t count) {
    sleeper_->Next();
    RunUntil([&] { return values_.size() >= count; });
    QCoreApplication::processEvents();
    EXPECT_EQ(values_.size(), count);
  }

  std::unique_ptr<Sleeper> sleeper_ = std::make_unique<Sleeper>();
  std::unique_ptr<simdev::Type10Logger> type10_;
  std::unique_ptr<simdev::Type2Logger> type2_;
  std::vector<double> values_;
  std::vector<uint32_t> masks_;
  bool done_ = false;
};

// The display follows the logger: a changed current value shows at the next reading.
TEST_F(ScanTask, ReadingsFollowTheLoggersCurrentValues) {
  struct Case {
    const char* name;
    std::function<void()> start;
    std::function<void(int step)> change;  // to the value of reading `step`
    std::function<double(int step)> expected;
  };
  const std::vector<Case> cases = {
      {"type 10", [this] { StartType10(); },
       [this](int step) { type10_->SetCurrent(static_cast<uint16_t>(400 + 150 * step), 0, 0, 0); },
       [](int step) { return type10test::Celsius(static_cast<uint32_t>(400 + 150 * step), 10); }},
      {"type 2", [this] { StartType2(); },
       [this](int step) { type2_->SetChannels({Flow(static_cast<uint16_t>(1000 + 900 * step))}); },
       [](int step) { return type2test::LinearValue(static_cast<uint32_t>(1000 + 900 * step), 12); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values_.clear();
    done_ = false;
    c.start();
    Held logger = Find(kCom);
    ASSERT_NE(logger, nullptr);
    QObject observer;
    auto task = Scan(observer, logger.get(), 500);
    ASSERT_TRUE(task->Start());
    for (int step = 0; step < 3; ++step) {
      ExpectReadingsAtNextSleep(static_cast<size_t>(step) + 1);
      ASSERT_EQ(values_.size(), static_cast<size_t>(step) + 1);
      EXPECT_NEAR(values_.back(), c.expected(step), 1e-9);
      EXPECT_EQ(masks_.back() & 1u, 1u);
      c.change(step + 1);
      sleeper_->Release();
    }
    task->Abandon();
    sleeper_->Open();
    CWizardThreads::Instance().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done_);  // an abandoned task does not report
    type10_.reset();
    type2_.reset();
    sleeper_ = std::make_unique<Sleeper>();
  }
}

// The wait between two readings, step by step: each case acts at the first sleep of the
// first wait and names the sleep at which the second reading has been delivered.
TEST_F(ScanTask, TheWaitKeepsTheIntervalOnTheMonotonicClock) {
  struct Case {
    const char* name;
    uint32_t interval;
    std::function<void(CScanTask&, Sleeper&)> atFirstSleep;  // then releases it
    std::vector<uint32_t> sleeps;                           // of the first wait
  };
  const std::vector<Case> cases = {
      {"the interval is kept", 2000, [](CScanTask&, Sleeper& s) { s.Release(); }, {500, 500, 500, 500}},
      {"a part step ends the interval", 1200, [](CScanTask&, Sleeper& s) { s.Release(); }, {500, 500, 200}},
      {"a refresh cuts the wait", 60000,
       [](CScanTask& t, Sleeper& s) {
         t.m_refresh.store(true);
         s.Release();
       },
       {500}},
      {"a shorter interval applies at the next step", 60000,
       [](CScanTask& t, Sleeper& s) {
         t.m_interval.store(1000);
         s.Release();
       },
       {500, 500}},
      {"a clock set back an hour does not stall", 2000,
       [](CScanTask&, Sleeper& s) {
         s.Next();
         s.Release(500 - 3'600'000);
       },
       {500, 500, 500, 500}},
  };
  StartType10();
  Held logger = Find(kCom);
  ASSERT_NE(logger, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values_.clear();
    QObject observer;
    auto task = Scan(observer, logger.get(), c.interval);
    ASSERT_TRUE(task->Start());
    ExpectReadingsAtNextSleep(1);
    const size_t first = sleeper_->Asked();
    EXPECT_EQ(sleeper_->Next(), c.sleeps[0]);
    c.atFirstSleep(*task, *sleeper_);
    for (size_t i = 1; i < c.sleeps.size(); ++i) {
      EXPECT_EQ(sleeper_->Next(), c.sleeps[i]) << i;
      sleeper_->Release();
    }
    // The next sleep belongs to the second wait: the second reading came before it.
    ExpectReadingsAtNextSleep(2);
    EXPECT_EQ(sleeper_->Asked(), first + c.sleeps.size());
    task->Abandon();
    sleeper_->Open();
    CWizardThreads::Instance().JoinAll();
    QCoreApplication::processEvents();
    sleeper_ = std::make_unique<Sleeper>();
  }
}

// Abandonment is seen at the end of the sleep in progress: no further sleep, no further
// reading, no report.
TEST_F(ScanTask, AnAbandonedScanEndsAfterTheSleepInProgress) {
  StartType10();
  Held logger = Find(kCom);
  ASSERT_NE(logger, nullptr);
  QObject observer;
  auto task = Scan(observer, logger.get(), 0xFFFFFFFF);
  ASSERT_TRUE(task->Start());
  ExpectReadingsAtNextSleep(1);
  sleeper_->Release();
  sleeper_->Next();
  task->Abandon();
  const size_t asked = sleeper_->Asked();
  sleeper_->Release();
  RunUntil([] { return CWizardThreads::Instance().RunningCount() == 0; });
  QCoreApplication::processEvents();
  EXPECT_EQ(sleeper_->Asked(), asked);
  EXPECT_EQ(values_.size(), 1u);
  EXPECT_FALSE(done_);
}

// Another logger on the port: the observer is asked at every check until it gives up;
// the task then ends with its own code.
TEST_F(ScanTask, AnotherLoggerIsAskedAboutUntilTheUserGivesUp) {
  StartType10();
  Held logger = Find(kCom);
  ASSERT_NE(logger, nullptr);
  QObject observer;
  auto task = Scan(observer, logger.get(), 500);
  int asked = 0;
  task->m_onOtherLogger = [&asked] { return ++asked < 3; };
  ASSERT_TRUE(task->Start());
  ExpectReadingsAtNextSleep(1);
  type10_->SetMemory(simdev::Type10Logger::MakeMemory(Type10Identity(0x77)));
  sleeper_->Release();
  RunUntil([this] { return done_; });
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(task->Code(), CScanTask::kOtherLogger);
  EXPECT_EQ(values_.size(), 1u);
}

// The logger answers once more after the swap back: the scan goes on after an OK.
TEST_F(ScanTask, TheLoggerFoundBackAfterOkGoesOn) {
  StartType10();
  Held logger = Find(kCom);
  ASSERT_NE(logger, nullptr);
  QObject observer;
  auto task = Scan(observer, logger.get(), 500);
  int asked = 0;
  task->m_onOtherLogger = [this, &asked] {
    ++asked;
    type10_->SetMemory(simdev::Type10Logger::MakeMemory(Type10Identity(0x3C)));
    return true;
  };
  ASSERT_TRUE(task->Start());
  ExpectReadingsAtNextSleep(1);
  type10_->SetMemory(simdev::Type10Logger::MakeMemory(Type10Identity(0x77)));
  sleeper_->Release();
  ExpectReadingsAtNextSleep(2);
  EXPECT_EQ(asked, 1);
  task->Abandon();
}

// A task that ends right after posting its readings. Through the event loop the observer
// takes both, in order, only once the thread has gone and the observer has let go of the
// task; the readings are the task's copy, intact. When the workers are joined first (as
// when the program ends), the join completes the task's end alone: the readings, word for
// a window, are not shown inside it, and they keep no task alive after it.
TEST_F(ScanTask, ReadingsPostedJustBeforeTheEnd) {
  for (bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "workers joined" : "event loop");
    values_.clear();
    StartType10();
    Held logger = Find(kCom);
    ASSERT_NE(logger, nullptr);
    QObject observer;
    auto task = Scan(observer, logger.get(), 500);
    std::vector<std::string> order;
    task->m_onReadings = [&order, this](const CScanTask::Readings& r) {
      order.push_back("readings");
      values_.push_back(r.entries[0].value);
    };
    std::weak_ptr<CScanTask> gone = task;
    task->m_onDone = [&order, &task](const std::shared_ptr<CWizPage_ThreadData>&) {
      order.push_back("done");
      task.reset();
    };
    ASSERT_TRUE(task->Start());
    // The first readings are posted before the first sleep; no event loop turns here.
    while (sleeper_->Asked() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The logger falls silent: the next check fails and the thread ends.
    type10_->AnswerOnly(0);
    sleeper_->Release(500);
    if (joined) {
      CWizardThreads::Instance().JoinAll();
      EXPECT_EQ((std::vector<std::string>{"done"}), order);
      EXPECT_TRUE(gone.expired());
    } else {
      RunUntil([&gone] { return gone.expired() && CWizardThreads::Instance().RunningCount() == 0; });
    }
    QCoreApplication::processEvents();
    if (joined) {
      EXPECT_EQ((std::vector<std::string>{"done"}), order);
    } else {
      ASSERT_EQ(values_.size(), 1u);
      EXPECT_NEAR(values_[0], type10test::Celsius(400, 10), 1e-9);
      EXPECT_EQ((std::vector<std::string>{"readings", "done"}), order);
    }
    type10_.reset();
    sleeper_ = std::make_unique<Sleeper>();
  }
}

}  // namespace
