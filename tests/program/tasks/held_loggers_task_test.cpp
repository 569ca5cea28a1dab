// The walk through the loggers a base station stores, as a task of its own with no page,
// against a simulated station over a pseudo-terminal: each stored logger reaches the
// observer in the station's order, and an abandoned walk closes every logger it opened
// and lets go of the station.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/tasks/held_loggers_task.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/program/tasks/task_test_support.h"

namespace {

using tasktest::RunUntil;

constexpr unsigned kCom = 65;

struct Radio {
  size_t readings;
  uint8_t first;
  std::string description;
};

class HeldLoggersTask : public tasktest::TaskFixture {
 protected:
  void SetUp() override {
    TaskFixture::SetUp();
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(12), 12, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {15};
  }
  void TearDown() override {
    for (CLogger* logger : held_) {
      logger->CloseWhenUnused();
      logger->Release();
    }
    held_.clear();
    TaskFixture::TearDown();
    station_.reset();
  }
  // A station on the port that stores a type-14 radio logger for each of `radios`.
  void StartStation(const std::vector<Radio>& radios) {
    station_ = std::make_unique<simdev::Type15Station>(kCom);
    station_->SetPacing(false);
    station_->SetCommSettings(0x88, 256);
    for (const Radio& radio : radios) {
      simdev::Type15Station::LoggerState state;
      state.clockSeconds = int64_t{type15test::Minutes(2024, 2, 1, 8, 0)} * 60 +
                           static_cast<int64_t>(radio.readings) * type15test::kIntervalSeconds + 240;
      const std::vector<uint8_t> codes = type15test::Codes(radio.readings, radio.first);
      station_->AddRecord(simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(codes, radio.description), state));
    }
    station_->Start();
  }
  // A walk through the station's stored loggers; the test keeps each one it hears of.
  std::shared_ptr<CHeldLoggersTask> Walk(QObject& observer, CLogger* station) {
    auto task = std::make_shared<CHeldLoggersTask>(&observer);
    task->SetDevice(station, true);
    task->m_onHeld = [this](CLogger* logger, uint16_t position) {
      logger->AddRef();
      held_.push_back(logger);
      positions_.push_back(position);
    };
    return task;
  }

  std::unique_ptr<simdev::Type15Station> station_;
  std::vector<CLogger*> held_;
  std::vector<uint16_t> positions_;
};

TEST_F(HeldLoggersTask, EveryStoredLoggerReachesTheObserverInTheStationsOrder) {
  const std::vector<Radio> radios = {{70, 80, "Radio 1"}, {33, 90, "Radio 2"}, {150, 85, "Radio 3"}};
  StartStation(radios);
  Held station = Find(kCom);
  ASSERT_NE(station, nullptr);
  QObject observer;
  auto walk = Walk(observer, station.get());
  ASSERT_TRUE(RunToEnd(walk));
  EXPECT_EQ(walk->Code(), 0);
  EXPECT_EQ(walk->m_processed, 3);
  EXPECT_EQ(positions_, (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_EQ(held_.size(), radios.size());
  for (size_t n = 0; n < radios.size(); ++n) {
    EXPECT_EQ(held_[n]->ProductType(), 14u) << n;
    EXPECT_EQ(LibraryText(held_[n]->Info().description, sizeof held_[n]->Info().description), radios[n].description);
    EXPECT_EQ(held_[n]->ReadingCount(), radios[n].readings) << n;
  }
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(station.get())));
}

TEST_F(HeldLoggersTask, AnAbandonedWalkClosesWhatItOpenedAndLetsGoOfTheStation) {
  std::vector<Radio> radios;
  for (int n = 0; n < 6; ++n) radios.push_back({40, static_cast<uint8_t>(80 + n), "Radio " + std::to_string(n + 1)});
  StartStation(radios);
  tasktest::OpenHandles handles;
  Held station = Find(kCom);
  ASSERT_NE(station, nullptr);
  // Slow replies keep the walk busy until it is abandoned.
  station_->SetDelay(simdev::Arm::Always, 40);
  bool heard = false;
  std::weak_ptr<CWizPage_ThreadData> abandoned;
  {
    QObject observer;
    auto walk = Walk(observer, station.get());
    walk->m_onDone = [&heard](const std::shared_ptr<CWizPage_ThreadData>&) { heard = true; };
    ASSERT_TRUE(walk->Start());
    RunUntil([this] { return !held_.empty(); });
    walk->Abandon();
    abandoned = walk;
  }
  const size_t heldBefore = held_.size();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard);
  EXPECT_TRUE(abandoned.expired());
  EXPECT_EQ(held_.size(), heldBefore);
  EXPECT_LT(held_.size(), radios.size());
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(station.get())));
  // Only the station and the loggers the test kept are open.
  EXPECT_EQ(handles.Count(), static_cast<int>(1 + held_.size()));
}

}  // namespace
