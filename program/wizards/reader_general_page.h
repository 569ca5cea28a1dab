// The reader general options page: the beeper, re-arming, multiple downloads, the minutes
// until the reader turns itself off, the printout temperature unit and the date format.
#pragma once

#include "program/wizards/task_wizard.h"

class CMaskEdit;
class CMyComboBox;
class CTaskCommWizData;
class CUpDownCtrl;
class QCheckBox;
class QLabel;

class CWizPage_ProgReaderGeneral : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5580;
  static constexpr int kIdBeeper = 5581;
  static constexpr int kIdRearm = 5582;
  static constexpr int kIdMultiple = 5583;
  static constexpr int kIdTurnOff = 5584;
  static constexpr int kIdTurnOffSpin = 5585;
  static constexpr int kIdUnit = 5686;
  static constexpr int kIdDateFormat = 5687;
  static constexpr int kIdDateSample = 5688;

  CWizPage_ProgReaderGeneral(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 protected:
  bool OnInitDialog() override;

 private:
  void ShowSample();

  CTaskCommWizData* list_;
  QCheckBox* options_[3];
  CMaskEdit* turnOff_;
  CUpDownCtrl* spin_;
  CMyComboBox* unit_;
  CMyComboBox* date_;
  QLabel* sample_;
  uint32_t turnOffMost_ = 0xFFFF;
};

// The two temperature units of the combo boxes of the reader and station pages: "Celsius
// (°C)" (1) and "Fahrenheit (°F)" (2), each only when `celsius` or `fahrenheit` is set.
void AddTemperatureUnits(CMyComboBox* combo, bool celsius, bool fahrenheit);
// Today's date (UTC) in the user's locale with a date pattern.
QString DateSample(const QString& pattern);
