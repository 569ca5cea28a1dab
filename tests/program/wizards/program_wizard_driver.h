// Driving the program-and-configure wizard as a user would: the search with its one
// device checked, and Next to the following page.
#pragma once

#include <QCoreApplication>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

#include "program/wizards/locate_page.h"
#include "program/wizards/program_wizard.h"
#include "tests/program/tasks/task_test_support.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace wiztest {

// The wizard tests' fixture with the program wizard's remembered settings forgotten
// before and after each test.
class ProgramSettingsFixture : public WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    ForgetProgramSettings();
  }
  void TearDown() override {
    WizardFixture::TearDown();
    ForgetProgramSettings();
  }
};

// Shows the wizard, searches, and checks the one device found (a device whose
// programming is protected, with `password` typed when asked, each time counted in
// `asked` when given); false when that fails.
inline bool SearchOne(CProgramWiz& wizard, const std::string& password = {}, int* asked = nullptr) {
  wizard.m_askPassword = [password, asked](CLogger*, int, char* buffer, size_t size, QWidget*) {
    if (asked != nullptr) ++*asked;
    std::memset(buffer, 0, size);
    std::memcpy(buffer, password.data(), std::min(password.size(), size - 1));
    return true;
  };
  wizard.show();
  if (wizard.CurrentIndex() == 0) wizard.Button(CTaskWizard::kIdNext)->click();
  auto* search = qobject_cast<CWizPage_ProgramLocate*>(wizard.CurrentPage());
  if (search == nullptr) return false;
  tasktest::RunUntil([search] { return search->SearchDone(); });
  QCoreApplication::processEvents();
  if (wizard.List().Items().size() != 1) return false;
  if (wizard.List().Items()[0].CheckState() != 1) {
    search->List()->Toggle(0);
    QCoreApplication::processEvents();
  }
  return wizard.List().Items()[0].CheckState() == 1;
}

// Next, and the page it lands on.
template <typename Page>
Page* Next(CProgramWiz& wizard) {
  QCoreApplication::processEvents();
  wizard.Button(CTaskWizard::kIdNext)->click();
  QCoreApplication::processEvents();
  return qobject_cast<Page*>(wizard.CurrentPage());
}

}  // namespace wiztest
