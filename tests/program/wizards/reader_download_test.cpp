// The download wizard's reader paths against a library table of the test's own, whose
// timing and failures the test chooses: the loggers a reader stores appear beneath it,
// are downloaded on the reader's thread and become documents, and the reader is emptied
// only when nothing it stores would be lost. (The real readers: stored_logger_download_test.)
#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/tree_ctrl.h"
#include "tests/program/wizards/fake_reader_library.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using fakelib::Stored;
using wiztest::RunUntil;

constexpr uint32_t kPortA = 41;
constexpr uint32_t kPortB = 42;

class ReaderPaths : public wiztest::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    settings_->m_identifyOrder = {fakelib::FakeReaderLibrary::kReaderType};
  }
  void TearDown() override {
    WizardFixture::TearDown();
    // Loggers the worker threads let go of last are deleted on the GUI thread.
    QCoreApplication::processEvents();
  }
  // The reader's entry of the search tree on `port` (by its serial number).
  static QTreeWidgetItem* EntryOf(CWizPage_GetLocate* search, const std::string& serial) {
    for (int i = 0; i < search->Tree()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* entry = search->Tree()->topLevelItem(i);
      if (entry->text(1) == QString::fromStdString(serial)) return entry;
    }
    return nullptr;
  }
  fakelib::FakeReaderLibrary fake_;
};

TEST_F(ReaderPaths, TheLoggersAReaderStoresAppearBeneathIt) {
  fakelib::Reader reader;
  reader.stored = {Stored("S-1", 30, 2.0), Stored("S-2", 10, 3.0), Stored("S-3", 0, 1.0), Stored("S-4", 20, 4.0)};
  reader.stored[1].opens = false;
  fake_.Plug(kPortA, reader);
  SetPorts({kPortA});
  CDownloadWiz wizard;
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  const CTaskCommWizDataItem& item = wizard.List().Items()[0];
  ASSERT_NE(item.Children(), nullptr);
  // The block that cannot be opened is skipped; the others keep their places in the
  // reader, and the one without readings is crossed.
  const auto& children = item.Children()->Items();
  ASSERT_EQ(children.size(), 3u);
  const uint16_t positions[] = {0, 2, 3};
  const int states[] = {0, 3, 0};
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(children[i].m_position, positions[i]) << i;
    EXPECT_EQ(children[i].CheckState(), states[i]) << i;
  }
  QTreeWidgetItem* entry = EntryOf(search, "R-100");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->childCount(), 3);
  EXPECT_TRUE(search->Tree()->rootIsDecorated()) << "a reader's loggers can be folded away";
  EXPECT_EQ(entry->child(1)->text(2), QString("0 Readings"));
  // A reader shows its description and serial number only.
  EXPECT_TRUE(entry->text(2).isEmpty());
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());

  // Checking the reader checks every stored logger that has readings.
  search->Tree()->Toggle(entry);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 1);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry->child(0)), 1);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry->child(1)), 3);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry->child(2)), 1);
  // One stored logger unchecked leaves the reader partly checked.
  search->Tree()->Toggle(entry->child(2));
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 2);
  EXPECT_EQ(wizard.List().Items()[0].CheckState(), 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("&Download >"));
}

struct ScaleCase {
  uint16_t scale;
  const char* name;
};

class ReaderDownload : public ReaderPaths, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ReaderDownload, EachStoredLoggerIsDownloadedAndBecomesADocument) {
  settings_->m_wTempScale = GetParam().scale;
  fakelib::Reader reader;
  reader.stored = {Stored("S-1", 40, -5.0), Stored("S-2", 25, 18.5)};
  fake_.Plug(kPortA, reader);
  SetPorts({kPortA});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  search->Tree()->Toggle(EntryOf(search, "R-100"));
  QCoreApplication::processEvents();

  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  QTreeWidgetItem* entry = progress->Tree()->topLevelItem(0);
  ASSERT_EQ(entry->childCount(), 2);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 9);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry->child(i)), 9);
  EXPECT_EQ(wizard.List().CountDone(true), 3);

  // No restart chosen: the restart options are the last page.
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  // With only a reader checked there are no start conditions to give.
  EXPECT_TRUE(qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdNone))->isChecked());
  for (int id : {CWizPage_GetReset::kIdNone, CWizPage_GetReset::kIdWait, CWizPage_GetReset::kIdStartIn,
                 CWizPage_GetReset::kIdStartAt})
    EXPECT_FALSE(reset->GetDlgItem(id)->isEnabled()) << id;
  EXPECT_TRUE(reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks)->isEnabled());
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  // One document per stored logger, each with the reader's values in the display unit:
  // temperatures converted and rounded to a tenth, humidity as it is.
  ASSERT_EQ(kept.loggers.size(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    CLogger* logger = kept.loggers[n];
    const fakelib::StoredLogger& stored = reader.stored[n];
    EXPECT_EQ(logger->GetSerialNumberText(), stored.serial);
    ASSERT_EQ(logger->ReadingCount(), stored.celsius.size());
    for (int channel = 0; channel < 2; ++channel) {
      const CHANNEL_DATA* data = logger->ChannelData(channel);
      ASSERT_NE(data, nullptr);
      ASSERT_EQ(data->count, stored.celsius.size());
      const auto* readings = static_cast<const READING_RECORD*>(data->entries);
      for (size_t i = 0; i < stored.celsius.size(); ++i) {
        double expected = channel == 1 ? stored.humidity[i] : stored.celsius[i];
        if (channel == 0 && GetParam().scale == 2) expected = wiztest::FahrenheitTenths(expected);
        const double value = readings[i].value;
        ASSERT_NEAR(value, expected, 1e-9) << n << " " << channel << " " << i;
      }
    }
  }
  EXPECT_EQ(fake_.At(kPortA).writes, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ReaderDownload,
                         ::testing::Values(ScaleCase{1, "Celsius"}, ScaleCase{2, "Fahrenheit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader under test on port A; on port B a reader whose every stored logger is
// downloaded, so that a restart is offered whatever A's state.
struct EmptyingCase {
  const char* name;
  bool secondOpens;
  size_t secondReadings;
  bool secondUnchecked;
  int deletes;  // expected on A
};

class ReaderEmptying : public ReaderPaths, public ::testing::WithParamInterface<EmptyingCase> {};

TEST_P(ReaderEmptying, AReaderIsEmptiedOnlyWhenNothingItStoresWouldBeLost) {
  const EmptyingCase c = GetParam();
  fakelib::Reader a;
  a.stored = {Stored("S-1", 12, 4.0), Stored("S-2", c.secondReadings, 5.0), Stored("S-3", 8, 6.0)};
  a.stored[1].opens = c.secondOpens;
  fakelib::Reader b;
  b.serial = "R-200";
  b.stored = {Stored("T-1", 6, 1.0)};
  fake_.Plug(kPortA, a);
  fake_.Plug(kPortB, b);
  SetPorts({kPortA, kPortB});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  QTreeWidgetItem* entryA = EntryOf(search, "R-100");
  ASSERT_NE(entryA, nullptr);
  search->Tree()->Toggle(entryA);
  search->Tree()->Toggle(EntryOf(search, "R-200"));
  if (c.secondUnchecked) {
    ASSERT_EQ(entryA->childCount(), 3);
    search->Tree()->Toggle(entryA->child(1));
    ASSERT_EQ(CCheckTreeCtrl::GetCheckState(entryA), 2);
  }
  QCoreApplication::processEvents();
  ASSERT_NE(Download(wizard), nullptr);

  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  auto* empty = qobject_cast<QCheckBox*>(reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks));
  ASSERT_TRUE(empty->isEnabled());
  empty->setChecked(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("Re&arm >"));
  CWizPage_GetFinish* finish = Restart(wizard);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(finish->List()->GetItemCount(), 2);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(finish->List()->GetItemText(row, 2), QString("Success")) << row;
  EXPECT_EQ(fake_.At(kPortA).blockDeletes, c.deletes);
  EXPECT_EQ(fake_.At(kPortA).writes, c.deletes);
  EXPECT_EQ(fake_.At(kPortB).blockDeletes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderEmptying,
    ::testing::Values(EmptyingCase{"EverythingDownloaded", true, 9, false, 1},
                      EmptyingCase{"OneLeftUnchecked", true, 9, true, 0},
                      EmptyingCase{"OneThatCouldNotBeOpened", false, 9, false, 0},
                      EmptyingCase{"OneWithoutReadings", true, 0, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderPaths, CancelDuringAReadersDownloadClosesEveryHandle) {
  fakelib::Reader reader;
  reader.stored = {Stored("S-1", 50, 2.0), Stored("S-2", 50, 3.0)};
  fake_.Plug(kPortA, reader);
  SetPorts({kPortA});
  {
    CDownloadWiz wizard;
    CWizPage_GetLocate* search = Search(wizard);
    ASSERT_NE(search, nullptr);
    search->Tree()->Toggle(EntryOf(search, "R-100"));
    QCoreApplication::processEvents();
    EXPECT_GT(fake_.OpenHandles(), 0);
    fake_.SetCallDelay(20);
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* progress = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
    ASSERT_NE(progress, nullptr);
    RunUntil([progress] { return progress->Running(); });
    wizard.Button(CTaskWizard::kIdCancel)->click();
  }
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

}  // namespace
