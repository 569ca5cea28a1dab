// What the wizards' pages show where a user reads them: spans of time written as a clock
// writes them, and the last word of a restart in the same place in every wizard.
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "program/tasks/device_list.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/rearm_wizard.h"
#include "tests/program/document/document_test_support.h"

namespace {

class WizardPageLayout : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }
  doctest::EnglishTexts texts_;
};

// The texts of a span's boxes, hours first.
QStringList BoxTexts(const CTimeSpanEdit& span) {
  QStringList texts;
  for (QSpinBox* box : span.findChildren<QSpinBox*>()) texts << box->text();
  return texts;
}

TEST_F(WizardPageLayout, TimeSpansWriteEachPartWithTwoDigitsAtLeast) {
  struct Row {
    uint32_t seconds;
    QStringList shown;
  };
  const Row rows[] = {
      {120, {"00", "02", "00"}},
      {0, {"00", "00", "00"}},
      {9 * 3600 + 5 * 60 + 7, {"09", "05", "07"}},
      {36 * 3600 + 59 * 60 + 59, {"36", "59", "59"}},
      {1000 * 3600, {"1000", "00", "00"}},
  };
  for (const Row& row : rows) {
    CTimeSpanEdit span;
    span.SetSeconds(row.seconds);
    EXPECT_EQ(BoxTexts(span), row.shown) << row.seconds;
    EXPECT_EQ(span.Seconds(), row.seconds);
  }
}

TEST_F(WizardPageLayout, TimeSpansTakeWhatIsTypedWithOrWithoutTheLeadingNought) {
  for (const QString& typed : {QStringLiteral("7"), QStringLiteral("07")}) {
    CTimeSpanEdit span;
    QSpinBox* minutes = span.findChildren<QSpinBox*>().at(1);
    auto* line = minutes->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    line->insert(typed);
    minutes->interpretText();
    EXPECT_EQ(span.Seconds(), 7u * 60) << typed.toStdString();
    EXPECT_EQ(minutes->text(), QStringLiteral("07"));
  }
}

// The restart's start choices (wait after a trigger, start in, start at) show their boxes
// one above the other, in the download wizard's last page and the restart wizard alike.
TEST_F(WizardPageLayout, TheStartBoxesStandOneAboveTheOther) {
  CTaskCommWizData list;
  REARM_SETTINGS rearm{};
  CWizPage_GetReset download(&list, &rearm);
  CWizPage_RearmReset restart(&list, &rearm);
  for (CWizardPage* page : {static_cast<CWizardPage*>(&download), static_cast<CWizardPage*>(&restart)}) {
    page->resize(560, 320);
    page->show();
    QCoreApplication::processEvents();
    const auto left = [page](int id) {
      QWidget* box = page->GetDlgItem(id);
      return box != nullptr ? box->mapTo(page, QPoint(0, 0)).x() : -1;
    };
    const int wait = left(CWizPage_GetReset::kIdActivation);
    EXPECT_GT(wait, 0) << page->GetTemplateId();
    EXPECT_EQ(left(CWizPage_GetReset::kIdStartDelay), wait) << page->GetTemplateId();
    EXPECT_EQ(left(CWizPage_GetReset::kIdStartTime), wait) << page->GetTemplateId();
  }
}

// The place of a widget among those its page lays out one above the other.
int PlaceOf(QWidget* page, QWidget* widget) {
  auto* layout = qobject_cast<QBoxLayout*>(page->layout());
  return layout != nullptr && widget != nullptr ? layout->indexOf(widget) : -1;
}

// The reminder of how the loggers start (a switch, a magnet) ends the restart's last page
// just above the buttons, below the box that runs the wizard again, in the restart and
// download wizards as in the program wizard.
TEST_F(WizardPageLayout, TheRestartNoteStandsLastAboveTheButtonsInEveryWizard) {
  CTaskCommWizData list;
  REARM_SETTINGS rearm{};
  CWizPage_RearmUpload restart(&list, &rearm);
  CWizPage_GetFinish download(&list, &rearm);
  CWizPage_ProgLoggerUpload program(&list, nullptr, nullptr, nullptr);
  struct Row {
    const char* name;
    CWizardPage* page;
    int note, again;
  };
  const Row rows[] = {
      {"restart", &restart, CWizPage_GetFinish::kIdNote, CWizPage_GetFinish::kIdAgain},
      {"download", &download, CWizPage_GetFinish::kIdNote, CWizPage_GetFinish::kIdAgain},
      {"program", &program, CWizPage_ProgLoggerUpload::kIdReminder, CWizPage_ProgLoggerUpload::kIdAgain},
  };
  for (const Row& row : rows) {
    const int note = PlaceOf(row.page, row.page->GetDlgItem(row.note));
    ASSERT_GE(note, 0) << row.name;
    EXPECT_EQ(note, row.page->layout()->count() - 1) << row.name;
    EXPECT_GT(note, PlaceOf(row.page, row.page->GetDlgItem(row.again))) << row.name;
  }
}

}  // namespace
