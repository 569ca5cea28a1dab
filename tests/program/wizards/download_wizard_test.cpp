// The download wizard against simulated loggers on pseudo-terminals: search, download,
// restart and read back; the faults a user meets (a silent port, a logger without
// readings, a swapped or unplugged logger, Cancel in the middle) end with a clear result
// and never hang.
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTimer>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicelib/include/vmapi_errors.h"
#include "program/binding/resource_module.h"
#include "program/controls/check_states.h"
#include "program/controls/progress_bar.h"
#include "program/controls/tree_ctrl.h"
#include "program/controls/list_ctrl.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using tasktest::SwapLogger;
using wiztest::RunUntil;

constexpr unsigned kComA = 71;
constexpr unsigned kComB = 72;

struct ScaleCase {
  uint16_t scale;
  const char* name;
};

class DownloadWizard : public wiztest::WizardFixture, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(DownloadWizard, SearchesTwoPortsDownloadsBothAndKeepsEveryValue) {
  settings_->m_wTempScale = GetParam().scale;
  doctest::Type13File a = doctest::ColdRoomTrip(0, 40);
  doctest::Type13File b = doctest::ColdRoomTrip(1, 25);
  b.config.serial[0] = 0x77;
  AddLogger(kComA, a.config, a.codes);
  AddLogger(kComB, b.config, b.codes);
  SetPorts({kComA, kComB});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 2u);
  EXPECT_EQ(search->Tree()->topLevelItemCount(), 2);
  EXPECT_FALSE(search->Tree()->rootIsDecorated()) << "no empty room before the check boxes of loggers";
  EXPECT_FALSE(search->Tree()->topLevelItem(0)->icon(0).isNull()) << "the product family's picture";
  // The search has ended: its heading no longer says that the ports are being checked.
  EXPECT_EQ(wizard.GetDlgItem(CTaskWizard::kIdTitle)->property("plainTitle").toString(), DisplayText(1613));
  // Both loggers need no password and hold readings: checked at once.
  for (const CTaskCommWizDataItem& item : wizard.List().Items()) EXPECT_EQ(item.CheckState(), 1);
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("&Download >"));
  EXPECT_TRUE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());

  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->Bar()->GetPos(), progress->Bar()->Read().maximum);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(progress->Tree()->topLevelItem(i)), 9);
    EXPECT_EQ(progress->Tree()->topLevelItem(i)->text(3), QString("Success"));
  }
  EXPECT_EQ(wizard.List().CountDone(true), 2);

  // The loggers can be restarted: the restart options come next; without a restart mode
  // that page is the last one.
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_NE(qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage()), nullptr);
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("&Finish"));
  // The page's text names the button that is there.
  const QString text = wizard.GetDlgItem(CTaskWizard::kIdTitle)->property("plainTitle").toString();
  EXPECT_TRUE(text.contains("click Finish")) << text.toStdString();
  EXPECT_FALSE(text.contains("click Next")) << text.toStdString();
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  ASSERT_EQ(kept.loggers.size(), 2u);
  for (CLogger* logger : kept.loggers) {
    const doctest::Type13File& trip = logger->ProductType() == 13 ? a : b;
    ASSERT_EQ(logger->ReadingCount(), trip.codes.size());
    const CHANNEL_DATA* data = logger->ChannelData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, trip.codes.size());
    EXPECT_EQ(data->unit, GetParam().scale);
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    for (size_t i = 0; i < trip.codes.size(); ++i) {
      const double celsius = type12test::CelsiusOf(trip.codes[i]);
      ASSERT_NEAR(readings[i].value, GetParam().scale == 2 ? wiztest::FahrenheitTenths(celsius) : celsius, 1e-9) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, DownloadWizard, ::testing::Values(ScaleCase{1, "Celsius"}, ScaleCase{2, "Fahrenheit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The search with the user at hand: every logger it leaves unticked (a locked one waits
// for that) is ticked, and the password of the locked loggers of these tests typed
// whenever asked.
class UnlockingWizard : public wiztest::WizardFixture {
 protected:
  // The search page once every logger is ticked, or null.
  CWizPage_GetLocate* SearchAndUnlock(CDownloadWiz& wizard) {
    wizard.m_askPassword = [this](CLogger*, int, char* buffer, size_t size, QWidget*) {
      ++asked_;
      std::memset(buffer, 0, size);
      std::strncpy(buffer, "4711", size - 1);
      return true;
    };
    CWizPage_GetLocate* search = Search(wizard);
    if (search == nullptr) return nullptr;
    for (int i = 0; i < search->Tree()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* entry = search->Tree()->topLevelItem(i);
      if (CCheckTreeCtrl::GetCheckState(entry) == 1) continue;
      search->Tree()->Toggle(entry);
      QCoreApplication::processEvents();
      EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 1) << i;
    }
    return search;
  }
  int asked_ = 0;  // the password questions
};

using DownloadWizardPasswords = UnlockingWizard;

// The wizard's own way with passwords: a logger whose readings its password guards and one
// without a password, both found by one search; the first is ticked and unlocked with its
// password, the second unlocked by the search. Both download every reading.
TEST_F(DownloadWizardPasswords, ALoggerUnlockedWithItsPasswordAndOneWithoutDownloadBoth) {
  constexpr uint8_t kLockedSerial = 0x3C;  // unit 0's
  wiztest::Type10Rig rig([](simdev::Type10Config& config) {
    if (config.serial[3] != kLockedSerial) return;
    config.levels = 0xC0;
    config.password = "4711";
  });
  rig.Start(kComA, 0);
  rig.Start(kComB, 1);
  if (HasFatalFailure()) return;
  settings_->m_identifyOrder = {rig.Type()};
  SetPorts({kComA, kComB});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = SearchAndUnlock(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(asked_, 1);
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* entry = progress->Tree()->topLevelItem(i);
    EXPECT_EQ(entry->text(3), QString("Success"))
        << entry->text(1).toStdString() << std::hex << " 0x"
        << wizard.List().Items()[static_cast<size_t>(i)].Device()->RecordedError();
  }
  // Past the restart options, Finish hands both over.
  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), 2u);
  for (CLogger* logger : kept.loggers) {
    const int n = logger->ReadingCount() == rig.Count(0) ? 0 : 1;
    const CHANNEL_DATA* data = logger->ChannelData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, rig.Count(n)) << n;
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    const std::vector<double> expected = rig.Expected(n)[0];
    for (size_t r = 0; r < expected.size(); ++r) ASSERT_NEAR(readings[r].value, expected[r], 1e-9) << n << " " << r;
  }
}

struct TripBegunCase {
  const char* name;
  bool locked;  // its password guards both its levels
};

class TripBegunMidDownload : public UnlockingWizard, public ::testing::WithParamInterface<TripBegunCase> {};

// A logger that begins another trip while the wizard reads its readings (another program
// restarted it, or a delayed start came) is downloaded as it is then, new trip whole,
// with the access the user unlocked at the search, whether it asked for a password or
// not; once the download ends, the logger grants again only what the user unlocked.
TEST_P(TripBegunMidDownload, TheDownloadBringsTheNewTripWithTheAccessTheUserUnlocked) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 40);
  if (GetParam().locked) {
    trip.config.password[0] = 0x47;  // "4711"
    trip.config.password[1] = 0x11;
    trip.config.optionByte = 0x01 | 0x20 | 0x40;  // hardware version 1, both levels protected
  }
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = SearchAndUnlock(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 1);
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(search->Tree()->topLevelItem(0)), 1);
  EXPECT_EQ(asked_, GetParam().locked ? 1 : 0);

  // As its ring is first read, the logger begins a trip four weeks later, and logs 12
  // readings of it.
  const uint32_t start = trip.config.startMinutes + 28 * 24 * 60;
  std::vector<uint8_t> codes(12);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(150 - i * 5);
  sim->BeforeFrame(
      [](const std::vector<uint8_t>& frame) {
        return frame.size() >= 6 && frame[1] == simdev::Type13Logger::kReadCommand && (frame[3] & 0x80) == 0 &&
               (size_t{frame[3]} << 8 | frame[2]) >= simdev::Type13Logger::kReadingsAddress;
      },
      [sim, start, codes] {
        sim->NewTrip(start, 8);
        sim->LogOn(codes);
      });
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  ASSERT_EQ(sim->ActionsRun(), 1) << "the ring was never read";
  CLogger* device = wizard.List().Items()[0].Device();
  EXPECT_EQ(progress->Tree()->topLevelItem(0)->text(3).toStdString(), "Success")
      << std::hex << "0x" << device->RecordedError();
  // What the user did not unlock is closed again: the trip's record is refused, its
  // readings' given.
  TRIP_INFO tripRecord{};
  tripRecord.size = LOGGING_INFO_SIZE;
  EXPECT_EQ(device->GetInfo(nullptr, &tripRecord, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(device->GetLastError(), static_cast<int32_t>(VMAPI_ERR_AUTHORITY));
  READINGS_INFO readingsRecord{};
  readingsRecord.size = READINGS_INFO_SIZE;
  EXPECT_EQ(device->GetInfo(nullptr, nullptr, &readingsRecord, 0, nullptr, nullptr, nullptr, 0), 1);

  // Past the restart options, Finish hands it over.
  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), 1u);
  CLogger& downloaded = *kept.loggers[0];
  EXPECT_EQ(downloaded.GetTripNumber(), 8);
  ASSERT_EQ(downloaded.ReadingCount(), codes.size());
  const CHANNEL_DATA* data = downloaded.ChannelData(0);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->count, codes.size());
  const auto* readings = static_cast<const READING_RECORD*>(data->entries);
  for (size_t i = 0; i < codes.size(); ++i) {
    const double value = readings[i].value;  // the records are packed
    ASSERT_EQ(value, type12test::CelsiusOf(codes[i])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Loggers, TripBegunMidDownload,
                         ::testing::Values(TripBegunCase{"WithAPassword", true}, TripBegunCase{"WithoutAPassword", false}),
                         [](const auto& info) { return std::string(info.param.name); });

using DownloadFaults = wiztest::WizardFixture;

TEST_F(DownloadFaults, ASilentPortEndsTheSearchWithTheMessage) {
  simdev::Type13Logger* sim = AddLogger(kComA, doctest::ColdRoomTrip(0, 5).config, {});
  sim->SetSilent(simdev::Arm::Always);
  SetPorts({kComA});
  CDownloadWiz wizard;
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(wizard.List().Items().empty());
  EXPECT_TRUE(search->GetDlgItem(CWizPage_GetLocate::kIdMessage)->isVisible());
  EXPECT_TRUE(search->GetDlgItem(CWizPage_GetLocate::kIdSearch)->isEnabled());
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("&Next >"));
}

TEST_F(DownloadFaults, ALoggerWithoutReadingsIsCrossedAndCannotBeChecked) {
  AddLogger(kComA, doctest::ColdRoomTrip(0, 0).config, {});
  SetPorts({kComA});
  CDownloadWiz wizard;
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  EXPECT_EQ(wizard.List().Items()[0].CheckState(), 3);
  QTreeWidgetItem* entry = search->Tree()->topLevelItem(0);
  EXPECT_EQ(entry->text(2), QString("0 Readings"));
  search->Tree()->Toggle(entry);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 3);
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
}

TEST_F(DownloadFaults, ALoggerSwappedAfterTheSearchFailsItsDownload) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 12);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});
  CDownloadWiz wizard;
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  // Another logger of the same type on the port.
  SwapLogger(*sim, trip, 0x35);
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  QTreeWidgetItem* entry = progress->Tree()->topLevelItem(0);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 10);
  EXPECT_EQ(entry->text(3), QString("Failure"));
  EXPECT_FALSE(wizard.List().Items()[0].IsDone());
  EXPECT_EQ(wizard.List().Items()[0].Device()->RecordedError(), static_cast<uint32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
}

TEST_F(DownloadFaults, ALoggerUnpluggedMidDownloadFailsWithoutAHang) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 600);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});
  CDownloadWiz wizard;
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  // The logger stops answering part of the way through its readings.
  sim->AnswerOnly(sim->RequestCount() + 20);
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  QTreeWidgetItem* entry = progress->Tree()->topLevelItem(0);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 10);
  EXPECT_NE(wizard.List().Items()[0].Device()->RecordedError(), 0u);
  EXPECT_NE(wizard.List().Items()[0].Device()->RecordedError(), static_cast<uint32_t>(VMAPI_ERR_CANCELLED));
  EXPECT_EQ(entry->text(3), QString("Failure"));
  // Nothing was downloaded: the user may try again, or cancel; no restart is offered.
  EXPECT_TRUE(progress->AgainButton()->isEnabled());
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
}

TEST_F(DownloadFaults, CancelDuringADownloadFreesTheDeviceAndThePort) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 1500);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});
  wiztest::OpenHandles handles;
  {
    CDownloadWiz wizard;
    ASSERT_NE(Search(wizard), nullptr);
    ASSERT_EQ(wizard.List().Items().size(), 1u);
    // Slow ring reads keep the download busy until Cancel.
    sim->SetRingReadDelay(20);
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* progress = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
    ASSERT_NE(progress, nullptr);
    const int before = sim->RequestCount();
    RunUntil([&] { return progress->Running() && sim->RequestCount() > before + 3; });
    EXPECT_FALSE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
    wizard.Button(CTaskWizard::kIdCancel)->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
  }
  // The abandoned thread stops at its next exchange and lets go of everything: the
  // logger it held is deleted (on the GUI thread) and its handle closed.
  RunUntil([] { return CWizardThreads::Instance().RunningCount() == 0; });
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kComA));
  RunUntil([&handles] { return handles.Count() == 0; });
  sim->SetRingReadDelay(0);
  // The port is free for the next download at once.
  CDownloadWiz again;
  wiztest::KeptLoggers kept(again);
  ASSERT_NE(Search(again), nullptr);
  ASSERT_EQ(again.List().Items().size(), 1u);
  CWizPage_GetProgress* progress = Download(again);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(progress->Tree()->topLevelItem(0)), 9);
}

TEST_F(DownloadFaults, APageEnteredAgainWaitsForTheThreadItGaveUp) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 1200);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(Search(wizard), nullptr);
  sim->SetRingReadDelay(10);
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* progress = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
  ASSERT_NE(progress, nullptr);
  const int before = sim->RequestCount();
  RunUntil([&] { return progress->Running() && sim->RequestCount() > before + 3; });
  // The Search tab in the middle: the user agrees to leave the download unfinished.
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
  doctest::CapturedMessages messages(fw::kIdYes);
  for (int i = 0; i < wizard.TabCount(); ++i) {
    if (wizard.GetTabPageIndex(i) == 1) wizard.Tabs()->setCurrentIndex(i);
  }
  ASSERT_EQ(messages.shown.size(), 1u);
  ASSERT_EQ(wizard.CurrentIndex(), 1);
  EXPECT_FALSE(wizard.List().Items()[0].IsDone());
  // And forward again at once: the new thread waits for the one given up, then downloads.
  sim->SetRingReadDelay(0);
  CWizPage_GetProgress* again = Download(wizard);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(again->Tree()->topLevelItem(0)), 9);
  EXPECT_EQ(wizard.List().Items()[0].Device()->ReadingCount(), 1200u);
}

TEST_F(DownloadFaults, OnlyTheLoggersWhoseDownloadSucceededAreRestarted) {
  doctest::Type13File a = doctest::ColdRoomTrip(0, 20);
  doctest::Type13File b = doctest::ColdRoomTrip(0, 20);
  b.config.serial[0] = 0x52;
  simdev::Type13Logger* simA = AddLogger(kComA, a.config, a.codes);
  simdev::Type13Logger* simB = AddLogger(kComB, b.config, b.codes);
  SetPorts({kComA, kComB});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 2u);
  // Another logger takes B's place before the download.
  SwapLogger(*simB, b, 0x53);
  ASSERT_NE(Download(wizard), nullptr);
  ASSERT_EQ(wizard.List().CountDone(true), 1);

  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdActivation))->SetSeconds(300);
  qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait))->setChecked(true);
  QCoreApplication::processEvents();
  simA->ClearWrites();
  simB->ClearWrites();
  CWizPage_GetFinish* finish = Restart(wizard);
  ASSERT_NE(finish, nullptr);
  // One row, for the logger that was downloaded; the other one was not touched.
  ASSERT_EQ(finish->List()->GetItemCount(), 1);
  EXPECT_EQ(finish->List()->GetItemText(0, 2), QString("Success"));
  EXPECT_FALSE(simA->Writes().empty());
  EXPECT_TRUE(simB->Writes().empty());
}

TEST_F(DownloadFaults, RestartsTheDownloadedLoggerAndItsTripReadsBack) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 20);
  simdev::Type13Logger* sim = AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_NE(Download(wizard), nullptr);
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  // These loggers start on their trigger, after an activation delay.
  EXPECT_FALSE(reset->GetDlgItem(CWizPage_GetReset::kIdStartIn)->isEnabled());
  auto* delay = qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdActivation));
  auto* wait = qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait));
  ASSERT_NE(delay, nullptr);
  ASSERT_NE(wait, nullptr);
  ASSERT_TRUE(wait->isEnabled());
  delay->SetSeconds(600);
  wait->setChecked(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(wizard.Rearm().Mode(), 1);
  EXPECT_EQ(wizard.Rearm().activateDelay, 600u);
  EXPECT_EQ(wizard.Rearm().setClock, 1u);  // a new trip offers the computer's clock
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("Re&arm >"));
  sim->ClearWrites();
  CWizPage_GetFinish* finish = Restart(wizard);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(finish->List()->GetItemCount(), 1);
  EXPECT_EQ(finish->List()->GetItemText(0, 2), QString("Success"));
  EXPECT_FALSE(sim->Writes().empty());

  // The logger now holds a trip that starts after the delay: read it back.
  CLogger check;
  ASSERT_EQ(check.InitSerialConnection(kComA, nullptr, 0), 1);
  uint32_t order[] = {13};
  check.SetIdentifyOrder(order, 1);
  check.ConfirmPassword("", 0, 3);
  ASSERT_EQ(check.ReadConfiguration(), 1) << std::hex << check.RecordedError();
  EXPECT_EQ(check.Trip().startMode, 0x20);
  EXPECT_EQ(check.Trip().startTime.wMinute, 10);

  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_EQ(kept.loggers.size(), 1u);
}

// "Download information from additional loggers" on the last page: Finish closes the
// wizard and the command starts a new one, never one inside the other.
TEST_F(DownloadFaults, RunAgainStartsANewWizardOnceTheFirstHasGone) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 30);
  AddLogger(kComA, trip.config, trip.codes);
  SetPorts({kComA});
  doctest::CapturedMessages messages;
  std::vector<QPointer<CDownloadWiz>> shown;
  bool nested = false;
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* wizard = qobject_cast<CDownloadWiz*>(QApplication::activeModalWidget());
    if (wizard == nullptr || !wizard->isVisible()) return;
    if (std::find(shown.begin(), shown.end(), wizard) == shown.end()) {
      for (const QPointer<CDownloadWiz>& earlier : shown) nested = nested || !earlier.isNull();
      shown.emplace_back(wizard);
    }
    if (shown.size() > 1) {
      wizard->Button(CTaskWizard::kIdCancel)->click();
      return;
    }
    CWizardPage* page = wizard->CurrentPage();
    switch (wizard->CurrentIndex()) {
      case 1:
        if (!qobject_cast<CWizPage_GetLocate*>(page)->SearchDone()) return;
        break;
      case 2:
        if (qobject_cast<CWizPage_GetProgress*>(page)->Running()) return;
        break;
      case 3:
        if (wizard->Rearm().Mode() != 1) {
          qobject_cast<CTimeSpanEdit*>(page->GetDlgItem(CWizPage_GetReset::kIdActivation))->SetSeconds(600);
          qobject_cast<QRadioButton*>(page->GetDlgItem(CWizPage_GetReset::kIdWait))->setChecked(true);
          return;  // the Rearming tab follows first
        }
        break;
      case 4: {
        if (qobject_cast<CWizPage_GetFinish*>(page)->Running()) return;
        auto* again = qobject_cast<QCheckBox*>(page->GetDlgItem(CWizPage_GetFinish::kIdAgain));
        if (!again->isChecked()) {
          again->setChecked(true);
          return;  // the Next text follows first
        }
        EXPECT_EQ(wizard->Button(CTaskWizard::kIdNext)->text(), QString("&Next >"));
        break;
      }
      default:
        break;
    }
    if (wizard->Button(CTaskWizard::kIdNext)->isEnabled()) wizard->Button(CTaskWizard::kIdNext)->click();
  });
  user.start();
  RunDownloadWizard(nullptr);
  user.stop();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_FALSE(nested);
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  // The again choice is never remembered.
  EXPECT_EQ(RememberedDownloadSettings().flags & REARM_SETTINGS::kAgain, 0);
}

}  // namespace
