// The download as a task of its own, with no page, against simulated loggers over
// pseudo-terminals and a user database the real user library keeps: every value of the
// logger found on a port in the display unit and its audit entry; a logger swapped or
// fallen silent ends with its code; Cancel in the middle lets go of the port, the logger
// and the task at once, and writes no audit of a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "program/binding/user_session.h"
#include "program/document/sensor_units.h"
#include "program/tasks/download_task.h"
#include "tests/program/tasks/audited_task_fixture.h"

namespace {

using tasktest::RunUntil;

constexpr unsigned kCom = 61;
// What a download needs unlocked.
constexpr uint16_t kDownloadAccess = 2;

class DownloadTask : public tasktest::AuditedTaskFixture {
 protected:
  void SetUp() override {
    AuditedTaskFixture::SetUp();
    ASSERT_NE(session_.Policy().auditBits & 0x10, 0u);  // device downloads
  }
  // A download of `logger` in `unit` whose audit entry goes to the session.
  std::shared_ptr<CDownloadTask> Download(QObject& observer, CLogger* logger, uint16_t unit = kUnitCelsius) {
    auto task = std::make_shared<CDownloadTask>(&observer);
    task->SetDevice(logger, false);
    task->m_unit = unit;
    task->m_access = kDownloadAccess;
    task->m_session = &session_;
    task->m_auditBits = session_.Policy().auditBits;
    return task;
  }
};

TEST_F(DownloadTask, ReadsEveryValueInTheDisplayUnitAndAuditsIt) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 60);
  AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kDownloadAccess);
  ASSERT_NE(logger, nullptr);
  QObject observer;
  auto task = Download(observer, logger.get(), kUnitFahrenheit);
  ASSERT_TRUE(RunToEnd(task));

  EXPECT_EQ(task->Code(), 0);
  EXPECT_GT(task->m_notices.load(), 0);
  EXPECT_GT(task->m_position.load(), 0);
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kCom));
  const CHANNEL_DATA* data = logger->ChannelData(0);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->count, trip.codes.size());
  EXPECT_EQ(data->unit, kUnitFahrenheit);
  const auto* readings = static_cast<const READING_RECORD*>(data->entries);
  for (size_t i = 0; i < trip.codes.size(); ++i) {
    const double value = readings[i].value;  // the records are packed
    ASSERT_EQ(value, doctest::RoundExactToTenths(type12test::CelsiusOf(trip.codes[i]) * 1.8 + 32.0)) << i;
  }
  EXPECT_EQ(Audited(kAuditDownloaded), 1);
  EXPECT_EQ(Audited(kAuditDownloadFailed), 0);
}

// What happens to the logger between the search and the download. A logger that is not
// the one found was not downloaded at all: there is no audit entry of it.
struct FaultCase {
  const char* name;
  void (*fault)(simdev::Type13Logger& sim, const doctest::Type13File& trip);
  uint32_t code;
  long failuresAudited;
};

class DownloadFaults : public DownloadTask, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, EndWithTheirCodeAndNeverAsADownload) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 600);
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kDownloadAccess);
  ASSERT_NE(logger, nullptr);
  GetParam().fault(*sim, trip);
  QObject observer;
  auto task = Download(observer, logger.get());
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), static_cast<int32_t>(GetParam().code));
  EXPECT_EQ(logger->RecordedError(), GetParam().code);
  EXPECT_FALSE(CDownloadTask::Succeeded(task->Code()));
  EXPECT_EQ(Audited(kAuditDownloaded), 0);
  EXPECT_EQ(Audited(kAuditDownloadFailed), GetParam().failuresAudited);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFaults,
    ::testing::Values(
        FaultCase{"Swapped", [](simdev::Type13Logger& sim, const doctest::Type13File& trip) { tasktest::SwapLogger(sim, trip, 0x35); },
                  VMAPI_ERR_DIFFERENT_DEVICE, 0},
        FaultCase{"FallsSilent",
                  [](simdev::Type13Logger& sim, const doctest::Type13File&) { sim.AnswerOnly(sim.RequestCount() + 20); },
                  VMAPI_ERR_NO_RESPONSE, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTask, CancelInTheMiddleLetsGoOfEverythingAtOnce) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 1500);
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  tasktest::OpenHandles handles;
  std::weak_ptr<CWizPage_ThreadData> cancelled;
  bool heard = false;
  uintptr_t loggerKey = 0;
  {
    Held logger = Find(kCom, kDownloadAccess);
    ASSERT_NE(logger, nullptr);
    loggerKey = reinterpret_cast<uintptr_t>(logger.get());
    // Slow ring reads keep the download busy until Cancel.
    sim->SetRingReadDelay(20);
    QObject observer;
    auto task = Download(observer, logger.get());
    task->m_onDone = [&heard](const std::shared_ptr<CWizPage_ThreadData>&) { heard = true; };
    const int before = sim->RequestCount();
    ASSERT_TRUE(task->Start());
    RunUntil([&] { return sim->RequestCount() > before + 3; });
    task->Abandon();
    cancelled = task;
    logger.reset();
  }
  // The abandoned task stops at its next exchange and lets go of the lease, the logger
  // (deleted on the GUI thread, its handle closed) and itself; its observer hears nothing.
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard);
  EXPECT_TRUE(cancelled.expired());
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kCom));
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kLogger, loggerKey));
  RunUntil([&handles] { return handles.Count() == 0; });
  EXPECT_EQ(Audited(kAuditDownloaded), 0);

  // The port serves the next download at once.
  sim->SetRingReadDelay(0);
  Held again = Find(kCom, kDownloadAccess);
  ASSERT_NE(again, nullptr);
  QObject observer;
  auto task = Download(observer, again.get());
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), 0);
  ASSERT_NE(again->ChannelData(0), nullptr);
  EXPECT_EQ(again->ChannelData(0)->count, 1500u);
  EXPECT_EQ(Audited(kAuditDownloaded), 1);
}

}  // namespace
