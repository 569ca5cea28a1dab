// The logger password dialog over a pseudo-terminal: reached from the Details page of the
// program wizard with a simulated logger found on its port, it sets a password that a
// fresh connection then has to give.
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_password_dialog.h"
#include "program/wizards/program_wizard.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/program_wizard_driver.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

constexpr unsigned kCom = 78;

using wiztest::Shot;

class LoggerPasswordOnPort : public wiztest::ProgramSettingsFixture {
 protected:
  // Through the Details page's "Change Password...": protects the found logger's
  // programming with `password`; false when the dialog did not open or complained.
  bool SetThroughDetails(const QString& password) {
    CProgramWiz wizard;
    wizard.m_askPassword = [](CLogger*, int, char* buffer, size_t size, QWidget*) {
      std::memset(buffer, 0, size);
      return true;
    };
    auto* search = Search<CWizPage_ProgramLocate>(wizard);
    if (search == nullptr || wizard.List().Items().size() != 1) return false;
    if (wizard.List().Items()[0].CheckState() != 1) search->List()->Toggle(0);
    QCoreApplication::processEvents();
    wizard.Button(CTaskWizard::kIdNext)->click();
    QCoreApplication::processEvents();
    auto* details = qobject_cast<CWizPage_ProgLoggerInfoPk*>(wizard.CurrentPage());
    if (details == nullptr) return false;
    auto* button = qobject_cast<QPushButton*>(details->GetDlgItem(CWizPage_ProgLoggerInfoPk::kIdPassword));
    if (button == nullptr || !button->isEnabled()) return false;
    bool opened = false;
    doctest::CapturedMessages messages;
    doctest::ModalAnswers answer([&](QWidget* modal) {
      auto* dialog = qobject_cast<CWizPage_ProgLoggerPassword*>(modal);
      if (dialog == nullptr) return;
      opened = dialog->ProgramCheck()->isEnabled() && dialog->PasswordEdit()->text().isEmpty();
      Shot(*dialog, "logger-password-opened");
      while (dialog->ProgramCheck()->State() != CProtectionCheck::kOn) dialog->ProgramCheck()->click();
      for (CMaskEdit* edit : {dialog->PasswordEdit(), dialog->ConfirmEdit()}) {
        edit->setText(password);
        edit->setModified(true);
      }
      Shot(*dialog, "logger-password-typed");
      dialog->OnCommand(CDialogEx::kIdOk);
      // A dialog that stays (a complaint) is closed so that the click returns.
      if (dialog->isVisible()) dialog->OnCommand(CDialogEx::kIdCancel);
    });
    button->click();
    for (const fw::MessageRequest& shown : messages.shown) ADD_FAILURE() << shown.text.toStdString();
    return opened && messages.shown.empty();
  }
};

TEST_F(LoggerPasswordOnPort, APasswordSetFromTheDetailsPageIsAskedForOnTheNextConnection) {
  wiztest::Type10Rig rig;
  rig.Start(kCom, 0);
  if (HasFatalFailure()) return;
  settings_->m_identifyOrder = {10};
  SetPorts({kCom});
  ASSERT_TRUE(SetThroughDetails(QStringLiteral("Kühl9")));

  // The question of the next run sends what the user types in the library's code page.
  Held again = Find(kCom);
  ASSERT_NE(again, nullptr);
  CTaskCommWizDataItem item(again.get(), 1);
  EXPECT_EQ(item.NeedsAccess(1), 1);
  EXPECT_FALSE(item.ConfirmAccess("K\xFChl8", -1, 1));
  EXPECT_TRUE(item.ConfirmAccess("K\xFChl9", -1, 1));
}

}  // namespace
