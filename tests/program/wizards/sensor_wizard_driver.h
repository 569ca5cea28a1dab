// Drives the sensor configuration wizard offscreen as a user would, for the tests that run
// it from the sensors page or on their own.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <functional>

#include "program/wizards/sensor_info_page.h"
#include "program/wizards/sensor_range_pages.h"
#include "program/wizards/sensor_wizard.h"

// How the user goes through the wizard: typing a description, a range, a specification and
// alarms on the pages that the sensors offer; cancelling on the second page; or pressing
// Next on every page without touching anything.
enum class SensorWalk { kFill, kCancel, kNextOnly };

// Walks the wizard to its end, with `onPage` on every page before the user acts on it. A
// page that will not be left ends the wizard with Cancel, so that the test goes on.
inline void DriveSensorWizard(QWidget* modal, SensorWalk walk, const std::function<void(CWizardPage*)>& onPage = {}) {
  auto* wizard = qobject_cast<CSensorWiz*>(modal);
  if (wizard == nullptr) return;
  while (wizard->isVisible()) {
    CWizardPage* page = wizard->CurrentPage();
    if (onPage) onPage(page);
    auto set = [page](int id, const QString& text) {
      auto* edit = qobject_cast<QLineEdit*>(page->GetDlgItem(id));
      if (edit == nullptr || !edit->isEnabled()) return;
      edit->setText(text);
      emit edit->textEdited(text);
    };
    if (walk == SensorWalk::kNextOnly) {
      // nothing typed
    } else if (qobject_cast<CWizPage_SensorInfo*>(page) != nullptr) {
      set(CWizPage_SensorInfo::kIdDescription, QStringLiteral("Tank 7"));
    } else if (qobject_cast<CWizPage_SensorRange*>(page) != nullptr) {
      set(CWizPage_SensorRange::kIdMinimum, QStringLiteral("0"));
      set(CWizPage_SensorRange::kIdMaximum, QStringLiteral("50"));
    } else if (qobject_cast<CWizPage_SensorSpec*>(page) != nullptr) {
      set(CWizPage_SensorSpec::kIdMinimum, QStringLiteral("2"));
      set(CWizPage_SensorSpec::kIdMaximum, QStringLiteral("8"));
      set(CWizPage_SensorSpec::kIdIncrement, QStringLiteral("1"));
    }
    if (walk == SensorWalk::kCancel && wizard->CurrentIndex() > 0) break;
    wizard->Button(CTaskWizard::kIdNext)->click();
    if (wizard->isVisible() && wizard->CurrentPage() == page) break;  // refused
  }
  if (wizard->isVisible()) wizard->Button(CTaskWizard::kIdCancel)->click();
}
