// The end of a download as a task of its own, with no page, against simulated loggers
// over pseudo-terminals: the start conditions a logger takes (read back from it) or
// refuses, another logger in its place, a logger that cannot be programmed, which is not
// even asked, and Cancel while the task waits for the port or for the logger's reply.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "program/tasks/finish_download_task.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/tasks/task_test_support.h"

namespace {

constexpr unsigned kCom = 63;
// What a restart needs unlocked.
constexpr uint16_t kRestartAccess = 3;

class FinishDownloadTask : public tasktest::TaskFixture {
 protected:
  // The restart of `logger` in `mode`.
  static std::shared_ptr<CFinishDownloadTask> Restart(QObject& observer, CLogger* logger, int mode) {
    auto task = std::make_shared<CFinishDownloadTask>(&observer);
    task->SetDevice(logger, false);
    task->m_mode = mode;
    task->m_setClock = true;
    return task;
  }
  // Another handle on the logger at the port, its configuration read from it.
  static void ReadOnThePort(CLogger& logger) {
    EXPECT_EQ(logger.InitSerialConnection(kCom, nullptr, 0), 1);
    uint32_t order[] = {13};
    logger.SetIdentifyOrder(order, 1);
    logger.ConfirmPassword("", 0, kRestartAccess);
    EXPECT_EQ(logger.ReadConfiguration(), 1) << std::hex << logger.RecordedError();
  }
  // The trip record of the logger on the port, read from it (and its general record, when
  // asked).
  static TRIP_INFO ReadBack(LOGGER_INFO* info = nullptr) {
    CLogger check;
    ReadOnThePort(check);
    if (info != nullptr) *info = check.Info();
    return check.Trip();
  }
  // Cancels `task` once `started` holds: the observer hears nothing, and the task lets go
  // of its leases. The logger was not written to.
  void CancelWhen(const std::shared_ptr<CFinishDownloadTask>& task, simdev::Type13Logger& sim,
                  const std::function<bool()>& started) {
    const uintptr_t loggerKey = reinterpret_cast<uintptr_t>(task->Device());
    bool heard = false;
    task->m_onDone = [&heard](const std::shared_ptr<CWizPage_ThreadData>&) { heard = true; };
    ASSERT_TRUE(task->Start());
    tasktest::RunUntil(started);
    task->Abandon();
    CWizardThreads::Instance().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
    EXPECT_EQ(task->Code(), kCodeAbandoned);
    EXPECT_EQ(task->m_startMode, 0);
    EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kLogger, loggerKey));
    EXPECT_TRUE(sim.Writes().empty());
  }
};

// The loggers of type 13 start on their trigger, after an activation delay or at once;
// they cannot start after a delay or at a time.
struct ModeCase {
  const char* name;
  int mode;
  uint32_t activateDelay;
  bool takesTrigger;  // the start mode written is the logger's own trigger
  uint16_t startMode;
  uint32_t code;
};

class StartConditions : public FinishDownloadTask, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartConditions, AreWrittenOnlyWhereTheLoggerTakesThem) {
  const ModeCase& c = GetParam();
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kRestartAccess);
  ASSERT_NE(logger, nullptr);
  const TRIP_INFO before = logger->Trip();
  const uint16_t supported = before.startModesSupported;
  ASSERT_NE(supported & 0x20, 0);
  ASSERT_NE(supported & 0x07, 0);
  ASSERT_EQ(supported & 0x18, 0);
  QObject observer;
  auto task = Restart(observer, logger.get(), c.mode);
  task->m_activateDelay = c.activateDelay;
  task->m_startDelay = 600;
  ASSERT_TRUE(RunToEnd(task));

  const uint16_t written = c.takesTrigger ? static_cast<uint16_t>(supported & 0x07) : c.startMode;
  EXPECT_EQ(task->Code(), static_cast<int32_t>(c.code));
  EXPECT_EQ(task->m_startMode, written);
  if (c.code != 0) {
    EXPECT_EQ(logger->RecordedError(), c.code);
  }
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kCom));

  // The logger holds a trip of the start mode written, or the one it had.
  const TRIP_INFO after = ReadBack();
  if (written == 0) {
    EXPECT_EQ(after.startMode, before.startMode);
    EXPECT_EQ(after.flags & CLogger::kTripProgrammed, before.flags & CLogger::kTripProgrammed);
    return;
  }
  EXPECT_EQ(after.startMode, written);
  EXPECT_NE(after.flags & CLogger::kTripProgrammed, 0);
  if (written == 0x20) {
    EXPECT_EQ(after.startTime.wMinute, c.activateDelay / 60);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartConditions,
    ::testing::Values(ModeCase{"TriggerAfterADelay", 1, 600, false, 0x20, 0},
                      ModeCase{"TriggerAtOnce", 1, 0, true, 0, 0},
                      ModeCase{"AfterADelay", 2, 0, false, 0, kErrNoStartMode},
                      ModeCase{"AtATime", 3, 0, false, 0, kErrNoStartMode},
                      ModeCase{"None", 0, 0, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program sets another interval and description after the search: the restart
// writes its start conditions (and the clock) over what the logger holds now, so the
// other program's settings stay, as a restart keeps the settings the logger has.
TEST_F(FinishDownloadTask, ARestartKeepsWhatAnotherProgramSetSinceTheSearch) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kRestartAccess);
  ASSERT_NE(logger, nullptr);
  const uint32_t seen = logger->Trip().interval;
  {
    CLogger other;
    ReadOnThePort(other);
    ASSERT_FALSE(HasFailure());
    LOGGER_INFO info = other.Info();
    std::snprintf(info.description, sizeof info.description, "%s", "Set elsewhere");
    TRIP_INFO theirs = other.Trip();
    theirs.interval = seen == 60 ? 120 : 60;
    ASSERT_EQ(other.SetInfo(&info, &theirs, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << other.GetLastError();
    other.CloseConnection();
  }
  LOGGER_INFO between{};
  const uint32_t set = ReadBack(&between).interval;
  ASSERT_NE(set, seen) << "the other program's interval did not take";
  ASSERT_STREQ(between.description, "Set elsewhere");

  QObject observer;
  auto task = Restart(observer, logger.get(), 1);
  task->m_activateDelay = 600;
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), 0) << std::hex << task->Code();
  LOGGER_INFO info{};
  const TRIP_INFO after = ReadBack(&info);
  EXPECT_EQ(after.startMode, 0x20);
  EXPECT_EQ(after.interval, set);
  EXPECT_STREQ(info.description, "Set elsewhere");
}

TEST_F(FinishDownloadTask, AnotherLoggerInItsPlaceIsLeftAlone) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kRestartAccess);
  ASSERT_NE(logger, nullptr);
  const TRIP_INFO before = logger->Trip();
  tasktest::SwapLogger(*sim, trip, 0x53);
  QObject observer;
  auto task = Restart(observer, logger.get(), 1);
  task->m_activateDelay = 300;
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
  EXPECT_EQ(logger->RecordedError(), static_cast<uint32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
  EXPECT_EQ(task->m_startMode, 0);
  EXPECT_EQ(ReadBack().startMode, before.startMode);
}

TEST_F(FinishDownloadTask, ALoggerThatCannotBeProgrammedIsNotAsked) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kRestartAccess);
  ASSERT_NE(logger, nullptr);
  doctest::EditTrip(*logger, [](TRIP_INFO& t) { t.flags |= CLogger::kTripCannotProgram; });
  const int requests = sim->RequestCount();
  QObject observer;
  auto task = Restart(observer, logger.get(), 1);
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_EQ(task->Code(), static_cast<int32_t>(VMAPI_ERR_TOO_HOT));
  EXPECT_EQ(logger->RecordedError(), static_cast<uint32_t>(VMAPI_ERR_TOO_HOT));
  EXPECT_EQ(sim->RequestCount(), requests);
}

// A restart of an earlier visit of the page still holds the port: the task waits for it,
// and once cancelled it never reaches the logger, even when the port comes free.
TEST_F(FinishDownloadTask, CancelledWhileItWaitsForThePortItNeverAsksTheLogger) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kRestartAccess);
  ASSERT_NE(logger, nullptr);
  const uint32_t recorded = logger->RecordedError();
  QObject observer;
  auto earlier = std::make_shared<CWizPage_ThreadData>(nullptr);
  ASSERT_TRUE(CDeviceLease::Instance().Acquire(CDeviceLease::kPort, kCom, *earlier));
  sim->ClearWrites();
  const int requests = sim->RequestCount();
  auto task = Restart(observer, logger.get(), 1);
  const auto loggerKey = reinterpret_cast<uintptr_t>(logger.get());
  // The logger's lease comes first: once it is held, the task waits for the port.
  CancelWhen(task, *sim, [loggerKey] { return CDeviceLease::Instance().IsHeld(CDeviceLease::kLogger, loggerKey); });
  CDeviceLease::Instance().Release(CDeviceLease::kPort, kCom);
  EXPECT_EQ(sim->RequestCount(), requests);
  EXPECT_EQ(logger->RecordedError(), recorded);
}

// Cancel while the task waits for a logger that stopped answering: the task ends at the
// library's next notice, writes nothing, and the port and logger serve the next restart.
TEST_F(FinishDownloadTask, CancelledInTheMiddleItLetsGoOfThePortAndTheLogger) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  simdev::Type13Logger* sim = AddLogger(kCom, trip.config, trip.codes);
  Held logger = Find(kCom, kRestartAccess);
  ASSERT_NE(logger, nullptr);
  const TRIP_INFO before = logger->Trip();
  QObject observer;
  sim->ClearWrites();
  const int requests = sim->RequestCount();
  sim->AnswerOnly(requests + 1);
  CancelWhen(Restart(observer, logger.get(), 1), *sim, [sim, requests] { return sim->RequestCount() > requests + 1; });
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kCom));

  sim->AnswerOnly(-1);
  auto again = Restart(observer, logger.get(), 1);
  ASSERT_TRUE(RunToEnd(again));
  EXPECT_EQ(again->Code(), 0);
  EXPECT_EQ(again->m_startMode, before.startModesSupported & 0x07);
  EXPECT_EQ(ReadBack().startMode, again->m_startMode);
}

// A base station downloaded and then emptied: it keeps a logger it collected after the
// download, and the task says why; without one, it is emptied.
class FinishDownloadOfAStation : public FinishDownloadTask, public ::testing::WithParamInterface<bool> {};

TEST_P(FinishDownloadOfAStation, DeletesOnlyTheLoggersItDownloaded) {
  const bool collects = GetParam();
  constexpr unsigned kStationCom = 66;
  ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
  settings_->m_identifyOrder = {15};
  simdev::Type15Station station(kStationCom);
  station.SetPacing(false);
  station.SetCommSettings(0x88, 256);
  for (int n = 0; n < 2; ++n) {
    station.AddRecord(simdev::Type15Station::LoggerRecord(
        type15test::LoggerMemory(type15test::Codes(30 + n), "Radio " + std::to_string(n + 1)), {}));
  }
  station.Start();
  Held reader = Find(kStationCom);
  ASSERT_NE(reader, nullptr);
  if (collects) {
    station.AddRecord(simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(type15test::Codes(12), "Radio 3"), {}));
  }
  QObject observer;
  auto task = std::make_shared<CFinishDownloadTask>(&observer);
  task->SetDevice(reader.get(), false);
  task->m_deleteBlock = true;
  task->m_allHeldDownloaded = true;
  ASSERT_TRUE(RunToEnd(task));
  if (collects) {
    EXPECT_EQ(task->Code(), static_cast<int32_t>(VMAPI_ERR_COLLECTED_SINCE_READ));
    EXPECT_EQ(reader->RecordedError(), static_cast<uint32_t>(VMAPI_ERR_COLLECTED_SINCE_READ));
    EXPECT_EQ(station.RecordCount(), 3u);
  } else {
    EXPECT_EQ(task->Code(), 0) << std::hex << task->Code();
    EXPECT_EQ(station.RecordCount(), 0u);
  }
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kStationCom));
}

INSTANTIATE_TEST_SUITE_P(Collecting, FinishDownloadOfAStation, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Collected" : "Held"); });

}  // namespace
