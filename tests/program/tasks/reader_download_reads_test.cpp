// What the program's walk through a reader's stored loggers and its download of them read
// of the reader's data area, as tasks with no page against a simulated reader over a
// pseudo-terminal that logs its data-area reads: each piece of the area once in the walk
// and once in every download, however many loggers the reader stores, with every value
// each logger logged; and a download run again after the reader collected one of them
// anew brings what the reader holds now.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/tasks/download_task.h"
#include "program/tasks/held_loggers_task.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/program/tasks/task_test_support.h"
#include "tests/program/wizards/stored_trip.h"

namespace {

constexpr unsigned kCom = 66;
// What using a reader's stored loggers needs unlocked.
constexpr uint16_t kReaderAccess = 0x1107;

using wiztest::StoredTrip;

// n type-14 loggers of 200 readings each: records of 282 bytes.
std::vector<StoredTrip> Type14s(size_t n) {
  std::vector<StoredTrip> out;
  for (size_t i = 0; i < n; ++i) out.push_back(wiztest::StoredType13(1, 200, static_cast<uint8_t>(20 + 3 * i), static_cast<uint8_t>(0x10 + i)));
  return out;
}

std::vector<uint8_t> AreaOf(const std::vector<StoredTrip>& loggers) {
  std::vector<std::vector<uint8_t>> records;
  for (const StoredTrip& s : loggers) records.push_back(s.record);
  return simdev::JoinRecords(records);
}

struct ReaderCase {
  const char* name;
  uint8_t type;
  uint8_t major;
  std::function<std::vector<StoredTrip>()> loggers;
};

class ReaderDownloadReads : public tasktest::TaskFixture, public ::testing::WithParamInterface<ReaderCase> {
 protected:
  void SetUp() override {
    TaskFixture::SetUp();
    ASSERT_TRUE(readertest::UseQuickProfiles());
    settings_->m_identifyOrder = {GetParam().type};
  }
  void TearDown() override {
    for (const auto& [logger, position] : held_) {
      logger->CloseWhenUnused();
      logger->Release();
    }
    held_.clear();
    TaskFixture::TearDown();
    sim_.reset();
  }
  void StartReader(const std::vector<StoredTrip>& loggers) {
    sim_ = std::make_unique<simdev::SimulatedReader>(kCom, simdev::ReaderLayoutOf(GetParam().type, GetParam().major, 0));
    sim_->SetLineRate(0);
    sim_->SetDataArea(AreaOf(loggers));
    sim_->Start();
  }
  // The walk through the reader's stored loggers; the test keeps each one it hears of.
  void Walk(CLogger* reader) {
    QObject observer;
    auto walk = std::make_shared<CHeldLoggersTask>(&observer);
    walk->SetDevice(reader, false);
    walk->m_onHeld = [this](CLogger* logger, uint16_t position) {
      logger->AddRef();
      held_.emplace_back(logger, position);
    };
    ASSERT_TRUE(RunToEnd(walk));
    ASSERT_EQ(walk->Code(), 0);
  }
  // A download of every stored logger the walk found.
  void Download(CLogger* reader) {
    QObject observer;
    auto task = std::make_shared<CDownloadTask>(&observer);
    task->SetDevice(reader, false);
    task->m_unit = 1;
    task->m_access = kReaderAccess;
    task->m_stored = static_cast<uint32_t>(held_.size());
    for (const auto& [logger, position] : held_) task->AddHeld(logger, position);
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_EQ(task->Code(), 0) << std::hex << task->Code();
  }
  // Every value of every stored logger downloaded (one channel each), in Celsius.
  void ExpectValues(const std::vector<StoredTrip>& loggers) {
    ASSERT_EQ(held_.size(), loggers.size());
    for (size_t n = 0; n < loggers.size(); ++n) {
      const CLogger& logger = *held_[n].first;
      const std::vector<double>& celsius = loggers[n].celsius;
      ASSERT_EQ(logger.ReadingCount(), celsius.size()) << "logger " << n;
      const CHANNEL_DATA* data = logger.ChannelData(0);
      ASSERT_NE(data, nullptr) << "logger " << n;
      ASSERT_EQ(data->count, celsius.size()) << "logger " << n;
      const auto* readings = static_cast<const READING_RECORD*>(data->entries);
      for (size_t i = 0; i < data->count; ++i) {
        const double value = readings[i].value;  // the records are packed
        ASSERT_EQ(value, celsius[i]) << "logger " << n << " reading " << i;
      }
    }
  }

  std::unique_ptr<simdev::SimulatedReader> sim_;
  std::vector<std::pair<CLogger*, uint16_t>> held_;
};

TEST_P(ReaderDownloadReads, TheWalkAndEachDownloadReadEveryPieceOfTheDataAreaOnce) {
  std::vector<StoredTrip> loggers = GetParam().loggers();
  StartReader(loggers);
  Held reader = Find(kCom, kReaderAccess);
  ASSERT_NE(reader, nullptr);

  sim_->ClearDataReads();
  Walk(reader.get());
  if (HasFatalFailure()) return;
  ASSERT_EQ(held_.size(), loggers.size());
  EXPECT_EQ(readertest::NotReadOnce(sim_->DataReads(), AreaOf(loggers).size()), "") << "the walk";

  sim_->ClearDataReads();
  Download(reader.get());
  if (HasFatalFailure()) return;
  EXPECT_EQ(readertest::NotReadOnce(sim_->DataReads(), AreaOf(loggers).size()), "") << "the download";
  ExpectValues(loggers);
  if (HasFatalFailure()) return;

  // The reader collects its first logger again, which has logged on meanwhile; the
  // download run again brings what the reader holds now.
  loggers[0] = GetParam().type == 11 ? wiztest::StoredType13(1, 260, 20, 0x10) : wiztest::StoredType1(450, 40);
  sim_->SetDataArea(AreaOf(loggers));
  sim_->ClearDataReads();
  Download(reader.get());
  if (HasFatalFailure()) return;
  EXPECT_EQ(readertest::NotReadOnce(sim_->DataReads(), AreaOf(loggers).size()), "") << "the download run again";
  ExpectValues(loggers);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderDownloadReads,
    ::testing::Values(ReaderCase{"Type11WithOneLogger", 11, 4, [] { return Type14s(1); }},
                      ReaderCase{"Type11WithFourLoggers", 11, 4, [] { return Type14s(4); }},
                      ReaderCase{"Type11WithEightLoggers", 11, 4, [] { return Type14s(8); }},
                      ReaderCase{"Type5WithThreeLoggers", 5, 3,
                                 [] {
                                   return std::vector<StoredTrip>{wiztest::StoredType1(300, 40), wiztest::StoredType1(90, 60),
                                                                  wiztest::StoredType1(700, 45)};
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
