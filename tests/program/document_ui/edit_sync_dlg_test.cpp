// Synchronisation Settings: each logger's offset as a reading number and as a date and
// time kept in step, stored row by row and only on OK; a logger without readings offers
// no number, and no number moves the time beyond what a 32-bit offset holds.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "program/controls/date_time_ctrl.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/document_ui/edit_sync_dlg.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

const CSysTime kFirst(2024, 3, 5, 8, 0, 0);

CSysTime At(int64_t seconds) {
  CSysTime t = kFirst;
  t.AddSeconds64(seconds);
  return t;
}

class EditSync : public ::testing::Test {
 protected:
  EditSync() { doctest::App(); }
  ~EditSync() override {
    selection_.reset();
    for (CLogger* logger : loggers_) {
      if (logger->Release() != 0) logger->CloseWhenUnused();
    }
  }
  // A logger of `count` readings every `interval` seconds from kFirst, in the selection
  // with `offset`.
  CLogger* Add(const char* description, uint32_t interval, uint32_t count, int32_t offset) {
    auto* logger = new CLogger();
    logger->AddRef();
    loggers_.push_back(logger);
    doctest::EditInfo(*logger, [&](LOGGER_INFO& info) {
      info.productType = 13;
      info.flags = CLogger::kStatusTimesLocal;
      std::snprintf(info.description, sizeof info.description, "%s", description);
    });
    doctest::EditReadings(*logger, [&](READINGS_INFO& readings) {
      readings.firstReadingTime = kFirst;
      readings.interval = interval;
      readings.readingCount = count;
    });
    SELECTION_ENTRY entry;
    entry.logger = logger;
    entry.channelMask = -1;
    entry.offset = offset;
    selection_->AddEntry(entry);
    return logger;
  }
  std::unique_ptr<CEditSyncDlg> Open() {
    auto dialog = std::make_unique<CEditSyncDlg>(*selection_);
    dialog->show();
    return dialog;
  }
  // The user pastes a number in place of the reading number.
  static void Paste(CEditSyncDlg& dialog, const char* number) {
    dialog.ReadingEdit()->selectAll();
    ASSERT_TRUE(dialog.ReadingEdit()->PasteText(QString::fromLatin1(number)));
  }
  // The user replaces the reading number, key by key.
  static void Type(CEditSyncDlg& dialog, const char* number) {
    dialog.ReadingEdit()->selectAll();
    QTest::keyClick(dialog.ReadingEdit(), Qt::Key_Backspace);
    QTest::keyClicks(dialog.ReadingEdit(), QString::fromLatin1(number));
  }
  // The user steps the seconds of the date and time by one.
  static void StepSeconds(CEditSyncDlg& dialog, int steps) {
    SECDateTimeCtrlEx* control = dialog.DateTime();
    for (size_t i = 0; i < control->Tokens().size(); ++i) {
      if (control->Tokens()[i].field == DtField::kSecond) control->SelectField(static_cast<int>(i));
    }
    for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(control, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
  }
  int32_t StoredOffset(int index) { return selection_->At(index)->offset; }
  // The user presses OK or Cancel.
  static void Press(CEditSyncDlg& dialog, int id) { qobject_cast<QPushButton*>(dialog.GetDlgItem(id))->click(); }

  doctest::TestSettings settings_;
  std::unique_ptr<CLoggerSelection> selection_ = std::make_unique<CLoggerSelection>();
  std::vector<CLogger*> loggers_;
};

TEST_F(EditSync, TheReadingNumberAndTheTimeFollowEachOther) {
  // (Offsets are kept relative to the smallest: the first logger stays at 0.)
  Add("Dock", 900, 10, 0);
  Add("Cold room", 60, 100, 150);
  auto dialog = Open();
  dialog->List()->setCurrentItem(dialog->List()->GetItem(1));
  // 150 s at 60 s: two and a half readings.
  EXPECT_EQ(dialog->ReadingEdit()->text(), "2.5");
  EXPECT_EQ(dialog->DateTime()->GetDateTime().DiffSeconds64(kFirst), 150);

  struct Case {
    const char* typed;
    int64_t seconds;  // the time shown afterwards, from the first reading
  } cases[] = {
      {"3", 180},
      {"1.5", 90},
      {"-2", -120},
      {"0.01", 0},  // cut to whole seconds
      {"", 0},      // no number: the time stays
  };
  for (const Case& c : cases) {
    Type(*dialog, c.typed);
    EXPECT_EQ(dialog->DateTime()->GetDateTime().DiffSeconds64(kFirst), c.seconds) << c.typed;
  }
  // A time between two readings shows its number with one decimal; a whole one without.
  Type(*dialog, "3");
  StepSeconds(*dialog, 10);
  EXPECT_EQ(dialog->ReadingEdit()->text(), "3.2");
  StepSeconds(*dialog, -10);
  EXPECT_EQ(dialog->ReadingEdit()->text(), "3");
  // The spin steps the number, and the time follows.
  dialog->Spin()->Step(1);
  EXPECT_EQ(dialog->ReadingEdit()->text(), "4");
  EXPECT_EQ(dialog->DateTime()->GetDateTime().DiffSeconds64(kFirst), 240);
  dialog->Spin()->Step(-2);
  EXPECT_EQ(dialog->DateTime()->GetDateTime().DiffSeconds64(kFirst), 120);

  Type(*dialog, "3");
  QTest::keyClick(dialog->ReadingEdit(), Qt::Key_Return);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(StoredOffset(1), 180);
  EXPECT_EQ(StoredOffset(0), 0);
}

TEST_F(EditSync, EachRowKeepsItsEditUntilOkAndCancelDiscardsThemAll) {
  Add("Dock", 900, 10, 0);
  Add("Cold room", 60, 100, 150);
  auto dialog = Open();
  ASSERT_EQ(dialog->List()->GetItemCount(), 2);
  // The columns show each first reading and where the trip was shown from on opening.
  EXPECT_EQ(dialog->List()->GetItemText(1, 0), "Cold room");
  EXPECT_EQ(dialog->List()->GetItemText(1, 2), "2024-03-05  08:00:00");
  EXPECT_EQ(dialog->List()->GetItemText(1, 3), "2024-03-05  08:02:30");
  EXPECT_EQ(dialog->List()->GetItemText(0, 3), "2024-03-05  08:00:00");
  // The first row is shown.
  EXPECT_EQ(dialog->ReadingEdit()->text(), "0");

  Type(*dialog, "2");
  dialog->List()->setCurrentItem(dialog->List()->GetItem(1));
  EXPECT_EQ(dialog->RowOffset(0), 1800);
  EXPECT_EQ(dialog->ReadingEdit()->text(), "2.5");
  Type(*dialog, "4");
  dialog->List()->setCurrentItem(dialog->List()->GetItem(0));
  EXPECT_EQ(dialog->RowOffset(1), 240);
  EXPECT_EQ(dialog->ReadingEdit()->text(), "2");
  // Edits do not change the columns.
  EXPECT_EQ(dialog->List()->GetItemText(1, 3), "2024-03-05  08:02:30");

  Press(*dialog, CDialogEx::kIdCancel);
  EXPECT_EQ(StoredOffset(0), 0);
  EXPECT_EQ(StoredOffset(1), 150);

  auto again = Open();
  Type(*again, "2");
  again->List()->setCurrentItem(again->List()->GetItem(1));
  Type(*again, "4");
  Press(*again, CDialogEx::kIdOk);
  EXPECT_EQ(StoredOffset(0), 1800);
  EXPECT_EQ(StoredOffset(1), 240);
}

TEST_F(EditSync, ALoggerWithoutReadingsOffersOnlyTheTime) {
  Add("Empty", 0, 0, 0);
  auto dialog = Open();
  ASSERT_EQ(dialog->List()->GetItemCount(), 1);
  EXPECT_FALSE(dialog->ReadingEdit()->isEnabled());
  EXPECT_FALSE(dialog->Spin()->isEnabled());
  EXPECT_TRUE(dialog->ReadingEdit()->text().isEmpty());
  EXPECT_TRUE(dialog->DateTime()->isEnabled());
  // Its time alone moves it.
  StepSeconds(*dialog, 5);
  EXPECT_TRUE(dialog->ReadingEdit()->text().isEmpty());
  Press(*dialog, CDialogEx::kIdOk);
  EXPECT_EQ(StoredOffset(0), 5);
}

TEST_F(EditSync, NoReadingNumberMovesTheTimeBeyondAThirtyTwoBitOffset) {
  Add("Fast", 1, 100, 0);
  auto dialog = Open();
  struct Case {
    const char* typed;
    int64_t seconds;  // the time shown afterwards
  } cases[] = {
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},  // one further: refused, the time stays
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"12", 12},
      {"99999999999999999999999999999999", 12},  // 32 digits
  };
  for (const Case& c : cases) {
    Paste(*dialog, c.typed);
    EXPECT_EQ(dialog->DateTime()->GetDateTime().DiffSeconds64(kFirst), c.seconds) << c.typed;
  }
  // Typed key by key, the time moves as far as the digits typed so far allow.
  Type(*dialog, "99999999999999999999999999999999");
  EXPECT_EQ(dialog->DateTime()->GetDateTime().DiffSeconds64(kFirst), 999999999);
  // The control itself stays within that distance.
  EXPECT_FALSE(dialog->DateTime()->SetDateTime(At(int64_t{INT32_MAX} + 1)));
  EXPECT_FALSE(dialog->DateTime()->SetDateTime(At(int64_t{INT32_MIN} - 1)));
  EXPECT_TRUE(dialog->DateTime()->SetDateTime(At(INT32_MIN)));
  Press(*dialog, CDialogEx::kIdOk);
  EXPECT_EQ(StoredOffset(0), INT32_MIN);
}

}  // namespace
