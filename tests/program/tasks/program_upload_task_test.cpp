// The upload of program settings as a task of its own, with no page, against simulated
// type 13 and 14 loggers over pseudo-terminals and a user database that audits: a device
// programmed from another's settings keeps its own identity, description and battery
// count and leaves the source untouched; a logger swapped before the upload is not
// programmed and not audited; Cancel in the middle lets go of everything at once and
// audits no programming. A type-4 logger that starts again slowly after the upload is
// waited for by the check that follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "program/binding/user_session.h"
#include "program/tasks/program_upload_task.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/program/tasks/audited_task_fixture.h"

namespace {

using tasktest::RunUntil;

constexpr unsigned kComA = 62;
constexpr unsigned kComB = 63;
constexpr uint16_t kProgramAccess = 1;

class ProgramUploadTask : public tasktest::AuditedTaskFixture {
 protected:
  void SetUp() override {
    AuditedTaskFixture::SetUp();
    ASSERT_NE(session_.Policy().auditBits & 0x20, 0u);  // device programming
  }
  std::shared_ptr<CProgramUploadTask> Upload(QObject& observer, CLogger* device, const CLogger* source) {
    auto task = std::make_shared<CProgramUploadTask>(&observer);
    EXPECT_TRUE(task->Prepare(device, source));
    task->m_session = &session_;
    task->m_auditBits = session_.Policy().auditBits;
    return task;
  }
  // What the logger on `com` holds now, through a handle of its own.
  Held ReadBack(unsigned com) { return Find(com, kProgramAccess); }
};

TEST_F(ProgramUploadTask, AnotherDeviceTakesTheSettingsButKeepsItsOwnIdentity) {
  doctest::Type13File a = doctest::ColdRoomTrip(1, 40);
  doctest::Type13File b = doctest::ColdRoomTrip(1, 70);
  b.config.serial[0] = 0x77;
  b.config.description = "Dock C";
  AddLogger(kComA, a.config, a.codes);
  AddLogger(kComB, b.config, b.codes);
  Held source = Find(kComA, kProgramAccess);
  Held other = Find(kComB, kProgramAccess);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(other, nullptr);
  const uint32_t interval = source->Trip().interval;
  source->EditTrip().interval = interval * 2;
  const uint16_t sourceBattery = source->Info().readyPercent;
  const uint16_t otherBattery = other->Info().readyPercent;
  const std::string sourceSerial = source->GetSerialNumberText();

  // Twice, as further devices are: nothing piles up on the source.
  for (int round = 0; round < 2; ++round) {
    QObject observer;
    auto task = Upload(observer, other.get(), source.get());
    ASSERT_TRUE(RunToEnd(task));
    EXPECT_EQ(task->Code(), 0) << std::hex << other->RecordedError();
    // The copy carried the device's own serial number, description and battery count.
    EXPECT_EQ(std::string(task->Copy()->Info().serial, 16), std::string(other->Info().serial, 16));
    EXPECT_GE(task->Copy()->Info().readyPercent, otherBattery);
  }
  EXPECT_EQ(source->Info().readyPercent, sourceBattery);
  EXPECT_EQ(source->GetSerialNumberText(), sourceSerial);
  EXPECT_EQ(Audited(kAuditProgrammed), 2);

  Held back = ReadBack(kComB);
  ASSERT_NE(back, nullptr);
  const uint32_t readInterval = back->Trip().interval;
  EXPECT_EQ(readInterval, interval * 2);
  EXPECT_EQ(back->GetSerialNumberText(), other->GetSerialNumberText());
  EXPECT_EQ(LibraryText(back->Info().description, sizeof back->Info().description), "Dock C");
}

TEST_F(ProgramUploadTask, ASwappedLoggerIsNotProgrammedNorAudited) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 30);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  Held logger = Find(kComA, kProgramAccess);
  ASSERT_NE(logger, nullptr);
  tasktest::SwapLogger(*sim, trip, 0x35);
  sim->ClearWrites();
  QObject observer;
  auto task = Upload(observer, logger.get(), nullptr);
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
  EXPECT_EQ(logger->RecordedError(), VMAPI_ERR_DIFFERENT_DEVICE);
  EXPECT_TRUE(sim->Writes().empty());
  EXPECT_EQ(Audited(kAuditProgrammed), 0);
  EXPECT_EQ(Audited(kAuditProgramFailed), 0);
}

TEST_F(ProgramUploadTask, CancelInTheMiddleLetsGoOfEverythingAtOnce) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 30);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  tasktest::OpenHandles handles;
  std::weak_ptr<CWizPage_ThreadData> cancelled;
  bool heard = false;
  {
    Held logger = Find(kComA, kProgramAccess);
    ASSERT_NE(logger, nullptr);
    sim->ClearWrites();
    sim->SetWriteDelay(30);
    QObject observer;
    auto task = Upload(observer, logger.get(), nullptr);
    task->m_onDone = [&heard](const std::shared_ptr<CWizPage_ThreadData>&) { heard = true; };
    ASSERT_TRUE(task->Start());
    RunUntil([sim] { return !sim->Writes().empty(); });
    task->Abandon();
    cancelled = task;
    logger.reset();
  }
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard);
  EXPECT_TRUE(cancelled.expired());  // the task and the copy it programmed from are gone
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kComA));
  RunUntil([&handles] { return handles.Count() == 0; });
  EXPECT_EQ(Audited(kAuditProgrammed), 0);
  EXPECT_EQ(Audited(kAuditProgramFailed), 1);

  // The port serves the next upload at once.
  sim->SetWriteDelay(0);
  Held again = Find(kComA, kProgramAccess);
  ASSERT_NE(again, nullptr);
  QObject observer;
  auto task = Upload(observer, again.get(), nullptr);
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), 0);
  EXPECT_EQ(Audited(kAuditProgrammed), 1);
}

// After the restart that ends an upload a type-4 logger may hear nothing for 4.5 s: the
// same-device check the task makes next waits for it, and the upload that took is
// reported as such.
TEST_F(ProgramUploadTask, ASlowRestartIsWaitedForBeforeTheCheck) {
  using namespace type4test;
  ASSERT_TRUE(UseQuickProfiles());
  settings_->m_identifyOrder = {4};
  const Map& m = kMaps[5];
  simdev::A5Logger sim(kComA, LayoutOf(m));
  sim.SetLineRate(0);
  sim.SetMemory(MemoryOf(m, Header{}, LayoutOf(m).memorySize));
  sim.SetClock(Minutes(2020, 2024, 5, 2, 9, 0), 12);
  sim.SetReady(true);
  sim.Start();
  sim.StayBusyAfterRestart(4500);
  Held logger = Find(kComA, kProgramAccess);
  ASSERT_NE(logger, nullptr);
  // As the start-up page leaves it: start at once, every 30 minutes.
  logger->EditTrip().startMode = 4;
  logger->EditTrip().interval = 1800;

  QObject observer;
  auto task = Upload(observer, logger.get(), nullptr);
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), 0) << std::hex << logger->RecordedError();
  EXPECT_EQ(sim.FramesWhileBusy(), 0);
  EXPECT_EQ(Audited(kAuditProgrammed), 1);
  EXPECT_EQ(Audited(kAuditProgramFailed), 0);
  EXPECT_EQ(sim.Memory()[m.interval], 30);  // minutes
  Held back = ReadBack(kComA);
  ASSERT_NE(back, nullptr);
  const uint32_t interval = back->Trip().interval;
  EXPECT_EQ(interval, 1800u);
}

TEST(ProgramUploadSteps, ByDeviceClass) {
  EXPECT_EQ(CProgramUploadTask::UploadStep(1, 2, false), 71);
  EXPECT_EQ(CProgramUploadTask::UploadStep(1, 2, true), 10);
  EXPECT_EQ(CProgramUploadTask::UploadStep(2, 2, false), 20);
  EXPECT_EQ(CProgramUploadTask::UploadStep(10, 1, false), 33);
  EXPECT_EQ(CProgramUploadTask::UploadStep(5, 0, false), 100);
  EXPECT_EQ(CProgramUploadTask::UploadStep(7, 0, false), 1);
}

}  // namespace
