// Drives the sensor configuration wizard offscreen as a user would, for the tests that run
// it from the sensors page or on their own.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "program/wizards/sensor_info_page.h"
#include "program/wizards/sensor_range_pages.h"
#include "program/wizards/sensor_wizard.h"

// Walks the wizard to its end as a user would: a description, a range, a specification
// and alarms on the pages that the sensors offer; or cancels it on its second page.
inline void DriveSensorWizard(QWidget* modal, bool cancel) {
  auto* wizard = qobject_cast<CSensorWiz*>(modal);
  if (wizard == nullptr) return;
  for (int guard = 0; guard < 10 && wizard->isVisible(); ++guard) {
    CWizardPage* page = wizard->CurrentPage();
    auto set = [page](int id, const QString& text) {
      auto* edit = qobject_cast<QLineEdit*>(page->GetDlgItem(id));
      if (edit == nullptr || !edit->isEnabled()) return;
      edit->setText(text);
      emit edit->textEdited(text);
    };
    if (qobject_cast<CWizPage_SensorInfo*>(page) != nullptr) {
      set(CWizPage_SensorInfo::kIdDescription, QStringLiteral("Tank 7"));
    } else if (qobject_cast<CWizPage_SensorRange*>(page) != nullptr) {
      set(CWizPage_SensorRange::kIdMinimum, QStringLiteral("0"));
      set(CWizPage_SensorRange::kIdMaximum, QStringLiteral("50"));
    } else if (qobject_cast<CWizPage_SensorSpec*>(page) != nullptr) {
      set(CWizPage_SensorSpec::kIdMinimum, QStringLiteral("2"));
      set(CWizPage_SensorSpec::kIdMaximum, QStringLiteral("8"));
      set(CWizPage_SensorSpec::kIdIncrement, QStringLiteral("1"));
    }
    if (cancel && wizard->CurrentIndex() > 0) {
      wizard->Button(CTaskWizard::kIdCancel)->click();
      return;
    }
    wizard->Button(CTaskWizard::kIdNext)->click();
  }
}
