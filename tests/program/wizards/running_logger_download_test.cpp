// A logger that goes on logging while the download wizard reads it: the wizard downloads
// it, Finish hands it to its document (its connection let go), and the document saves,
// then opens again, with exactly the trip the download showed, every value of it as the
// logger logged it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/controls/tree_ctrl.h"
#include "program/document/brenic_doc.h"
#include "program/tasks/download_task.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type10_logger.h"
#include "tests/devices/type13_logger.h"
#include "tests/program/wizards/wizard_test_support.h"
#include "tests/support/civil_calendar.h"

namespace {

constexpr unsigned kCom = 77;

// Seconds since 1970 of a date and time, read as civil time.
int64_t CivilSeconds(const SYSTEMTIME& t) {
  return testsupport::SecondsFromCivil(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// A simulated logger of the case, started on the port, and what its codes are worth.
struct Subject {
  virtual ~Subject() = default;
  virtual uint32_t Type() const = 0;
  virtual simdev::SimulatedDevice& Device() = 0;
  virtual simdev::TripLogger& Trip() = 0;
  // A frame that reads the logger's ring.
  virtual bool IsRingRead(const std::vector<uint8_t>& frame) const = 0;
  // Channel 0's value of a code, in Celsius.
  virtual double Celsius(uint32_t code) const = 0;
};

// Type 10, sensor code 9 on one channel at 10 bits, every 10 minutes.
class Type10 : public Subject {
 public:
  explicit Type10(size_t readings) : sim_(kCom) {
    EXPECT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    simdev::Type10Config c;
    c.intervalCount = 10;
    sim_.SetMemory(simdev::Type10Logger::MakeMemory(c));
    sim_.SetLineRate(0);
    sim_.SetClockRunning(false);
    sim_.NewTrip(simdev::Type10Logger::SecondsSince2000(2024, 5, 1, 8));
    sim_.LogMore(readings);
    sim_.Start();
  }
  uint32_t Type() const override { return 10; }
  simdev::SimulatedDevice& Device() override { return sim_; }
  simdev::TripLogger& Trip() override { return sim_; }
  bool IsRingRead(const std::vector<uint8_t>& frame) const override {
    // 82 00 E8 00 06 01 select address-high address-low count, behind the configuration.
    return frame.size() >= 10 && frame[2] == 0xE8 &&
           (((frame[6] >> 1) & 0x07) != 0 ||
            (size_t{frame[7]} << 8 | frame[8]) >= simdev::Type10Logger::kRingAddress);
  }
  double Celsius(uint32_t code) const override { return type10test::Celsius(code, 10); }

 private:
  simdev::Type10Logger sim_;
};

// Type 14, every 15 minutes.
class Type14 : public Subject {
 public:
  explicit Type14(size_t readings) : sim_(kCom) {
    EXPECT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    simdev::Type13Config c;
    c.variant = 1;
    c.intervalMinutes = 15;
    sim_.SetMemory(simdev::Type13Logger::MakeMemory(c));
    sim_.SetLineRate(0);
    sim_.SetClockRunning(false);
    sim_.NewTrip(static_cast<uint32_t>(simdev::Type10Logger::SecondsSince2000(2024, 5, 1, 8) / 60), 4);
    sim_.LogMore(readings);
    sim_.Start();
  }
  uint32_t Type() const override { return 14; }
  simdev::SimulatedDevice& Device() override { return sim_; }
  simdev::TripLogger& Trip() override { return sim_; }
  bool IsRingRead(const std::vector<uint8_t>& frame) const override {
    // A3 86 address-low address-high count, in memory from the readings on.
    return frame.size() >= 6 && frame[1] == simdev::Type13Logger::kReadCommand &&
           (frame[3] & 0x80) == 0 &&
           (size_t{frame[3]} << 8 | frame[2]) >= simdev::Type13Logger::kReadingsAddress;
  }
  double Celsius(uint32_t code) const override {
    return type12test::CelsiusOf(static_cast<uint8_t>(code));
  }

 private:
  simdev::Type13Logger sim_;
};

struct RunningCase {
  const char* name;
  size_t readings;  // logged before the download; a full ring holds its newest
  size_t logged;  // while the download reads the ring
  std::function<std::unique_ptr<Subject>(size_t)> make;
};

class RunningLoggerDownload : public wiztest::WizardFixture,
                              public ::testing::WithParamInterface<RunningCase> {
 protected:
  void TearDown() override {
    WizardFixture::TearDown();
    subject_.reset();
  }
  std::unique_ptr<Subject> subject_;
};

TEST_P(RunningLoggerDownload, TheSavedDocumentHoldsTheTripTheDownloadShowed) {
  const RunningCase& c = GetParam();
  subject_ = c.make(c.readings);
  if (HasFatalFailure()) return;
  settings_->m_wTempScale = 1;  // Celsius
  settings_->m_identifyOrder = {subject_->Type()};
  SetPorts({kCom});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  Subject& s = *subject_;
  s.Device().BeforeFrame([&s](const std::vector<uint8_t>& frame) { return s.IsRingRead(frame); },
                         [&s, &c] { s.Trip().LogMore(c.logged); });
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(s.Device().WaitActionsDone(std::chrono::milliseconds(0)))
      << "the logger did not log while it was downloaded";
  EXPECT_EQ(progress->Tree()->topLevelItem(0)->text(3), QString("Success"));
  while (wizard.CurrentPage() != nullptr && wizard.Button(CTaskWizard::kIdNext)->isVisible() &&
         wizard.result() != QDialog::Accepted) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), 1u);
  CLogger& downloaded = *kept.loggers[0];
  // Finish hands the logger to its document: not saved yet, its port let go.
  HandOverDownload(downloaded);
  // What the logger logged, and how many of its newest readings its memory held: the
  // download shows as many, one after the other as the logger logged them, up to the
  // newest it held when they were read.
  const simdev::LoggedTrip logged = s.Trip().Logged();
  ASSERT_EQ(logged.earlier + logged.sets.size(), c.readings + c.logged);
  const size_t held = std::min(logged.held, c.readings);
  ASSERT_EQ(downloaded.ReadingCount(), held);
  const CHANNEL_DATA* shown = downloaded.ChannelData(0);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->count, held);
  const auto* entries = static_cast<const READING_RECORD*>(shown->entries);
  SYSTEMTIME firstTime;
  std::memcpy(&firstTime, &entries[0].time, sizeof firstTime);
  size_t first = logged.sets.size();
  for (size_t k = 0; k < logged.sets.size(); ++k)
    if (logged.sets[k].time == CivilSeconds(firstTime)) first = k;
  ASSERT_LE(first + held, logged.sets.size()) << "the first reading shown is not one the logger logged";
  for (size_t i = 0; i < held; ++i) {
    const double value = entries[i].value;  // the records are packed
    SYSTEMTIME time;
    std::memcpy(&time, &entries[i].time, sizeof time);
    ASSERT_DOUBLE_EQ(value, s.Celsius(logged.sets[first + i].codes[0])) << "reading " << i;
    ASSERT_EQ(CivilSeconds(time), logged.sets[first + i].time) << "reading " << i;
  }
  // The trip's record of its readings says what its readings say.
  EXPECT_EQ(CivilSeconds(downloaded.Readings().firstReadingTime), CivilSeconds(firstTime));

  doctest::TempFolder folder;
  const QString path = QString::fromStdString(folder.Path() + "/running.lcf");
  // A save that fails says so in a message box: none may come.
  doctest::CapturedMessages messages;
  ASSERT_TRUE(wiztest::SaveAsDocument(downloaded, path)) << std::hex << downloaded.GetLastError();
  ASSERT_TRUE(messages.shown.empty()) << messages.shown.front().text.toStdString();
  CBrenicDoc saved;
  ASSERT_TRUE(saved.OnOpenDocument(path));
  ASSERT_EQ(saved.LoggerCount(), 1);
  CLogger& reopened = *saved.Logger(0);
  ASSERT_EQ(reopened.ReadingCount(), held);
  EXPECT_EQ(CivilSeconds(reopened.Readings().firstReadingTime), CivilSeconds(firstTime));
  const CHANNEL_DATA* back = reopened.ChannelData(0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count, held);
  const auto* again = static_cast<const READING_RECORD*>(back->entries);
  for (size_t i = 0; i < held; ++i) {
    const double value = again[i].value;
    const double was = entries[i].value;
    ASSERT_EQ(value, was) << "reading " << i;
    ASSERT_EQ(std::memcmp(&again[i].time, &entries[i].time, sizeof again[i].time), 0) << "reading " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loggers, RunningLoggerDownload,
    ::testing::Values(RunningCase{"type10", 3000, 5, [](size_t n) { return std::make_unique<Type10>(n); }},
                      RunningCase{"type14", 300, 3, [](size_t n) { return std::make_unique<Type14>(n); }},
                      // Its ring full: each reading logged overwrites the oldest.
                      RunningCase{"type14_full", 1900, 1, [](size_t n) { return std::make_unique<Type14>(n); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
