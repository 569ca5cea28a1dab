// Download Again after a download failed part of the way: the logger taken away in the
// middle of its readings comes back, with the trip it held or with a new one, and the
// second run downloads what it holds now, its readings and their times from that one
// reading, going on as soon as the logger answers again. A failed row says why it
// failed, and the bar shows how far the run got. A reader whose download failed shows
// how far it got, and is downloaded again whole.
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/include/vmapi_errors.h"
#include "program/binding/resource_module.h"
#include "program/controls/check_states.h"
#include "program/controls/control_notify.h"
#include "program/controls/progress_bar.h"
#include "program/controls/tree_ctrl.h"
#include "program/tasks/download_task.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/program/wizards/stored_trip.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;

constexpr unsigned kCom = 81;

// A trip of a type-10 logger: its readings and the time of the newest one.
struct Trip {
  std::vector<uint16_t> words;
  uint32_t newest;  // packed
};

Trip TripA() {
  Trip t{std::vector<uint16_t>(3000), simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0)};
  for (size_t i = 0; i < t.words.size(); ++i) t.words[i] = static_cast<uint16_t>(200 + (i * 37) % 700);
  return t;
}

// The same logger restarted since: fewer readings, a later start, other values.
Trip TripB() {
  Trip t{std::vector<uint16_t>(300), simdev::Type10Logger::Packed(2024, 6, 1, 9, 30, 0)};
  for (size_t i = 0; i < t.words.size(); ++i) t.words[i] = static_cast<uint16_t>(850 - (i * 13) % 500);
  return t;
}

std::unique_ptr<simdev::Type10Logger> StartLogger(const Trip& trip) {
  auto sim = std::make_unique<simdev::Type10Logger>(kCom);
  sim->SetLineRate(0);
  simdev::Type10Config c;
  c.serial[3] = 0x51;
  c.newestTime = trip.newest;
  std::vector<uint8_t> memory = simdev::Type10Logger::MakeMemory(c);
  sim->SetWrapped(simdev::Type10Logger::LogWords(memory, trip.words));
  sim->SetMemory(memory);
  sim->Start();
  return sim;
}

// Download Again, to the end of the run.
void Again(CWizPage_GetProgress& page) {
  page.AgainButton()->click();
  RunUntil([&page] { return !page.Running() && page.AgainButton()->isEnabled(); });
  QCoreApplication::processEvents();
}

// Every reading of the logger's first channel as `celsius` has it.
void ExpectCelsius(const CLogger& logger, const std::vector<double>& celsius) {
  ASSERT_EQ(logger.ReadingCount(), celsius.size());
  const CHANNEL_DATA* data = logger.ChannelData(0);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->count, celsius.size());
  const auto* readings = static_cast<const READING_RECORD*>(data->entries);
  for (size_t i = 0; i < celsius.size(); ++i) {
    const double value = readings[i].value;  // packed: read by value
    ASSERT_EQ(value, celsius[i]) << "reading " << i;
  }
}

class DownloadAgain : public wiztest::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {10};
    SetPorts({kCom});
  }
  void TearDown() override {
    WizardFixture::TearDown();
    sim_.reset();
  }

  // Downloads the logger found on the port and takes it away in the middle of its
  // readings: the page once the run has ended, its row showing the failure; null when it
  // went otherwise.
  CWizPage_GetProgress* DownloadAndPull(CDownloadWiz& wizard) {
    if (Search(wizard) == nullptr || wizard.List().Items().size() != 1) return nullptr;
    // Slow replies leave the test time to pull the logger while its readings come.
    sim_->SetDelay(simdev::Arm::Always, 2);
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
    if (page == nullptr) return nullptr;
    // The download starts once the page is shown.
    RunUntil([page] { return page->Running() || page->AgainButton()->isEnabled(); });
    RunUntil([page] { return page->Bar()->GetPos() > 0 || !page->Running(); });
    sim_->SetVanish(simdev::Arm::Next, 8);
    RunUntil([page] { return !page->Running() && page->AgainButton()->isEnabled(); });
    QCoreApplication::processEvents();
    QTreeWidgetItem* entry = page->Tree()->topLevelItem(0);
    if (CCheckTreeCtrl::GetCheckState(entry) != 10 || entry->text(3) != QString("Failure")) return nullptr;
    return page;
  }

  // The logger holding `before` downloaded and taken away in the middle of its readings
  // (DownloadAndPull), back on its port after `away` with the same serial number and
  // `now`, and Download Again run to its end: the page; null when it went otherwise.
  CWizPage_GetProgress* AgainAfterPlugBack(CDownloadWiz& wizard, const Trip& before, const Trip& now,
                                           std::chrono::milliseconds away = {}) {
    sim_ = StartLogger(before);
    CWizPage_GetProgress* page = DownloadAndPull(wizard);
    if (page == nullptr) return nullptr;
    sim_.reset();
    std::this_thread::sleep_for(away);
    sim_ = StartLogger(now);
    Again(*page);
    return page;
  }

  // The reason a failed row gives, through its context menu; empty when it offers none.
  static QString ReasonOf(CWizPage_GetProgress& page, QTreeWidgetItem* entry) {
    QMenu menu;
    NotifyRecord record;
    record.code = kNotifyTreeContextMenu;
    record.treeItem = entry;
    record.menu = &menu;
    page.OnNotify(record);
    QAction* show = nullptr;
    for (QAction* action : menu.actions()) {
      if (action->text() == DisplayText(5884)) show = action;
    }
    if (show == nullptr) return {};
    QString reason;
    QString title;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      title = dialog->windowTitle();
      if (auto* text = dialog->findChild<QPlainTextEdit*>("5705")) reason = text->toPlainText();
      static_cast<QDialog*>(dialog)->accept();
    });
    show->trigger();
    EXPECT_EQ(title, DisplayText(5886));
    return reason;
  }

  std::unique_ptr<simdev::Type10Logger> sim_;
};

struct AgainCase {
  const char* name;
  Trip (*comesBackWith)();
};

class DownloadAgainCases : public DownloadAgain, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(DownloadAgainCases, TheSecondRunDownloadsWhatTheLoggerHoldsNow) {
  const Trip now = GetParam().comesBackWith();
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetProgress* page = AgainAfterPlugBack(wizard, TripA(), now);
  ASSERT_NE(page, nullptr);
  QTreeWidgetItem* entry = page->Tree()->topLevelItem(0);
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(entry), 9) << std::hex << wizard.List().Items()[0].Device()->RecordedError();

  // What a handle of its own reads of the logger now: the trip's start and interval.
  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom, 10));
  ASSERT_EQ(check.ReadingCount(), now.words.size());
  // The row shows the trip downloaded.
  EXPECT_EQ(entry->text(2).toStdString(), FormatDateTime(check.GetLocalFirstReadingTime(), true));

  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_NE(qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage()), nullptr);
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), 1u);
  const CLogger& logger = *kept.loggers[0];
  ASSERT_EQ(logger.ReadingCount(), now.words.size());
  EXPECT_EQ(std::memcmp(&logger.Readings().firstReadingTime, &check.Readings().firstReadingTime,
                        sizeof check.Readings().firstReadingTime),
            0);
  EXPECT_EQ(logger.Interval(), check.Interval());
  EXPECT_EQ(logger.GetLocalFirstReadingTime().DiffSeconds64(check.GetLocalFirstReadingTime()), 0);
  const CHANNEL_DATA* data = logger.ChannelData(0);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->count, now.words.size());
  const auto* readings = static_cast<const READING_RECORD*>(data->entries);
  for (size_t i = 0; i < now.words.size(); ++i) {
    const double value = readings[i].value;
    ASSERT_EQ(value, type10test::Celsius(now.words[i], 10)) << i;
  }
}

// The logger pulled out in the middle of its readings and plugged in again a few seconds
// later: the second run goes on as soon as the logger answers. Nothing answers on the
// new line the requests the first run sent before the logger went, so there is nothing
// to wait for; the bound below is far above any step of a download and far below a
// wait for such replies, which lasts longer than the logger was away.
TEST_F(DownloadAgain, TheSecondRunGoesOnAsSoonAsThePluggedBackLoggerAnswers) {
  constexpr auto kAway = std::chrono::seconds(4);
  constexpr int64_t kLongestStepMs = 3000;
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetProgress* page = AgainAfterPlugBack(wizard, TripA(), TripA(), kAway);
  ASSERT_NE(page, nullptr);
  QTreeWidgetItem* entry = page->Tree()->topLevelItem(0);
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(entry), 9) << std::hex << wizard.List().Items()[0].Device()->RecordedError();

  // From the first request of the second run to its last reply, the line never stands
  // still for long.
  const std::vector<simdev::LoggedFrame> frames = sim_->Log().Frames();
  ASSERT_GT(frames.size(), 2u);
  size_t at = 1;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].startMs - frames[i - 1].endMs > frames[at].startMs - frames[at - 1].endMs) at = i;
  }
  EXPECT_LT(frames[at].startMs - frames[at - 1].endMs, kLongestStepMs)
      << "the line stood still before frame " << at << " of " << frames.size();
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadAgainCases,
                         ::testing::Values(AgainCase{"WithANewTrip", TripB}, AgainCase{"WithTheSameTrip", TripA}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadAgain, AFailedRowSaysWhyAndTheBarShowsHowFarItGot) {
  sim_ = StartLogger(TripA());
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetProgress* page = DownloadAndPull(wizard);
  ASSERT_NE(page, nullptr);
  QTreeWidgetItem* entry = page->Tree()->topLevelItem(0);
  EXPECT_GT(page->Bar()->GetPos(), page->Bar()->Read().minimum);
  EXPECT_LT(page->Bar()->GetPos(), page->Bar()->Read().maximum);

  const uint32_t code = wizard.List().Items()[0].Device()->RecordedError();
  EXPECT_NE(code, 0u);
  EXPECT_NE(code, static_cast<uint32_t>(VMAPI_ERR_CANCELLED));
  EXPECT_NE(code, static_cast<uint32_t>(VMAPI_ERR_PORT_IN_USE)) << "nobody holds a pulled logger's port";
  const QString reason = ReasonOf(*page, entry);
  // The library's message for the code (up to its first placeholder), and the code.
  EXPECT_TRUE(reason.contains(DisplayText(18000 + (code & 0xFF)).section('%', 0, 0))) << reason.toStdString();
  EXPECT_TRUE(reason.contains(QString::asprintf("%#lx", static_cast<unsigned long>(code)))) << reason.toStdString();
}

// A logger downloaded in full and restarted since, still on its port: Download Again
// brings the trip it holds now, whole, and nothing of the one downloaded before.
using RestartedLogger = wiztest::WizardFixture;

TEST_F(RestartedLogger, DownloadAgainAfterASuccessBringsOnlyTheNewTrip) {
  constexpr unsigned kCom14 = 82;
  const doctest::Type13File first = doctest::ColdRoomTrip(1, 300);
  simdev::Type13Logger* sim = AddLogger(kCom14, first.config, first.codes);
  SetPorts({kCom14});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  CWizPage_GetProgress* page = Download(wizard);
  ASSERT_NE(page, nullptr);
  QTreeWidgetItem* entry = page->Tree()->topLevelItem(0);
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(entry), 9);

  // A day later, a new trip of its own number and fewer, other readings.
  doctest::Type13File now = doctest::ColdRoomTrip(1, 31);
  now.config.startMinutes += 24 * 60;
  now.config.tripNumber = 8;
  for (size_t i = 0; i < now.codes.size(); ++i) now.codes[i] = static_cast<uint8_t>(80 + (i * 8) % 60);
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(now.config);
  simdev::Type13Logger::LogReadings(memory, now.codes);
  sim->SetMemory(memory);

  Again(*page);
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(entry), 9);

  CLogger check;
  ASSERT_TRUE(wiztest::ReadBack(check, kCom14, 14));
  ASSERT_EQ(check.ReadingCount(), now.codes.size());
  EXPECT_EQ(entry->text(2).toStdString(), FormatDateTime(check.GetLocalFirstReadingTime(), true));

  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), 1u);
  const CLogger& logger = *kept.loggers[0];
  EXPECT_EQ(logger.GetLocalFirstReadingTime().DiffSeconds64(check.GetLocalFirstReadingTime()), 0);
  EXPECT_EQ(logger.GetTripNumber(), check.GetTripNumber());
  std::vector<double> celsius;
  for (uint8_t code : now.codes) celsius.push_back(type12test::CelsiusOf(code));
  ExpectCelsius(logger, celsius);
}

// ---- a reader whose download failed ----

constexpr unsigned kReaderCom = 83;

class ReaderDownloadAgain : public wiztest::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    ASSERT_TRUE(readertest::UseQuickProfiles());
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {11};
    SetPorts({kReaderCom});
    stored_ = {wiztest::StoredType13(1, 110, 20), wiztest::StoredType13(0, 45, 70)};
    std::vector<std::vector<uint8_t>> records;
    for (const wiztest::StoredTrip& s : stored_) records.push_back(s.record);
    reader_ = std::make_unique<simdev::SimulatedReader>(kReaderCom, simdev::ReaderLayoutOf(11, 4, 0));
    reader_->SetLineRate(0);
    reader_->SetDataArea(simdev::JoinRecords(records));
    reader_->Start();
  }
  void TearDown() override {
    WizardFixture::TearDown();
    // Loggers the worker threads let go of last are deleted on the GUI thread.
    QCoreApplication::processEvents();
    reader_.reset();
  }
  // The reader's row and its stored loggers' rows, in the order the reader keeps them.
  static std::vector<int> States(const CWizPage_GetProgress& page) {
    std::vector<int> states;
    page.Tree()->ForEachItem([&states](QTreeWidgetItem* entry) {
      states.push_back(CCheckTreeCtrl::GetCheckState(entry));
      return true;
    });
    return states;
  }

  // Searches and checks the one reader found with every logger it stores (`stored` of
  // them): the search page, or null when the search found otherwise.
  static CWizPage_GetLocate* SearchAndCheckAll(CDownloadWiz& wizard, int stored) {
    CWizPage_GetLocate* search = Search(wizard);
    if (search == nullptr || search->Tree()->topLevelItemCount() != 1) return nullptr;
    QTreeWidgetItem* found = search->Tree()->topLevelItem(0);
    if (found->childCount() != stored) return nullptr;
    search->Tree()->Toggle(found);  // the reader and every logger it stores
    QCoreApplication::processEvents();
    return search;
  }
  // The reader now holds the records of `stored`.
  void Hold(const std::vector<wiztest::StoredTrip>& stored) {
    std::vector<std::vector<uint8_t>> records;
    for (const wiztest::StoredTrip& s : stored) records.push_back(s.record);
    reader_->SetDataArea(simdev::JoinRecords(records));
  }

  std::vector<wiztest::StoredTrip> stored_;
  std::unique_ptr<simdev::SimulatedReader> reader_;
};

TEST_F(ReaderDownloadAgain, AReaderThatFailedIsDownloadedAgainWhole) {
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(SearchAndCheckAll(wizard, 2), nullptr);

  // The reader falls silent before its download: its row fails, and so do the loggers
  // it stores, never read; none of them waits any more.
  reader_->SetSilent(simdev::Arm::Always);
  CWizPage_GetProgress* page = Download(wizard);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(States(*page), (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(page->Tree()->topLevelItem(0)->text(3), QString("Failure"));
  wiztest::Shot(wizard, "download-reader-failed");

  // It answers again: Download Again reads it whole, and every row shows the success.
  reader_->ClearFaults();
  Again(*page);
  ASSERT_EQ(States(*page), (std::vector<int>{9, 9, 9}));
  EXPECT_EQ(page->Tree()->topLevelItem(0)->text(3), QString("Success"));
  wiztest::Shot(wizard, "download-reader-again");

  // Each stored logger becomes a document with every value it logged.
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_NE(qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage()), nullptr);
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), stored_.size());
  for (size_t n = 0; n < stored_.size(); ++n) {
    SCOPED_TRACE("logger " + std::to_string(n));
    ASSERT_NO_FATAL_FAILURE(ExpectCelsius(*kept.loggers[n], stored_[n].celsius));
  }
}

// The three loggers the reader stores in the tests below, and the same with another
// logger in the place of the second.
std::vector<wiztest::StoredTrip> ThreeStored(bool secondSwapped) {
  return {wiztest::StoredType13(1, 110, 20, 0x05), wiztest::StoredType13(0, 45, 70, secondSwapped ? 0x66 : 0x06),
          wiztest::StoredType13(1, 60, 40, 0x07)};
}

// The reader's second stored logger is another one by the time of the download: the
// download reads the first, fails on the second and leaves the third. The rows say so,
// the reader's and the third logger's as failed too, none of them still waiting, and the
// bar stands at the one logger of three that was read. Download Again, once the reader
// holds its loggers again, reads them all and fills the bar.
TEST_F(ReaderDownloadAgain, AReaderFailingPartOfTheWayShowsHowFarItGot) {
  Hold(ThreeStored(false));
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(SearchAndCheckAll(wizard, 3), nullptr);

  Hold(ThreeStored(true));
  CWizPage_GetProgress* page = Download(wizard);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(States(*page), (std::vector<int>{10, 9, 10, 10}));
  QTreeWidgetItem* reader = page->Tree()->topLevelItem(0);
  const char* result[] = {"Failure", "Success", "Failure", "Failure"};
  EXPECT_EQ(reader->text(3).toStdString(), result[0]);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(reader->child(n)->text(3).toStdString(), result[n + 1]) << n;
  // Four rows, one share each: the reader's download carries its own and its loggers',
  // and got through one logger of three.
  EXPECT_NEAR(page->Bar()->Read().Fraction(), 1.0 / 3, 1e-3);
  wiztest::Shot(wizard, "download-reader-part-way");

  Hold(ThreeStored(false));
  Again(*page);
  ASSERT_EQ(States(*page), (std::vector<int>{9, 9, 9, 9}));
  EXPECT_EQ(page->Bar()->GetPos(), page->Bar()->Read().maximum);
}

// The same download as a task of its own: its position stands at the end of the part of
// the one stored logger of three it read, which is the one it names as read.
TEST_F(ReaderDownloadAgain, AReadersTaskPositionSaysHowManyLoggersItRead) {
  Hold(ThreeStored(false));
  CDownloadWiz wizard;
  ASSERT_NE(SearchAndCheckAll(wizard, 3), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  CTaskCommWizDataItem& item = wizard.List().Items()[0];
  ASSERT_NE(item.Children(), nullptr);

  Hold(ThreeStored(true));
  QObject observer;
  auto task = std::make_shared<CDownloadTask>(&observer);
  task->SetDevice(item.Device(), false);
  task->m_access = item.m_granted;
  task->m_stored = 3;
  for (CTaskCommWizDataItem& child : item.Children()->Items()) task->AddHeld(child.Device(), child.m_position);
  ASSERT_TRUE(RunToEnd(task));
  EXPECT_NE(task->Code(), 0);
  EXPECT_EQ(task->TakeHeldDone(), (std::vector<uint16_t>{item.Children()->Items()[0].m_position}));
  EXPECT_EQ(task->m_position.load(), CDownloadTask::kShare / 3);
}

}  // namespace
