// The base station's configuration page (product type 15): its description, temperature
// unit, the date and time formats it shows, its auto-off delay and backlight time, its
// batteries, the deletion of the data blocks it holds, and the way to its password.
#pragma once

#include "program/wizards/task_wizard.h"

class CMaskEdit;
class CMyComboBox;
class CTaskCommWizData;
class QCheckBox;
class QLabel;
class QSlider;

class CWizPage_ProgTeskGeneral : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5720;
  static constexpr int kIdDescription = 5561;
  static constexpr int kIdUnit = 5686;
  static constexpr int kIdDateFormat = 5687;
  static constexpr int kIdDateSample = 5688;
  static constexpr int kIdTimeFormat = 5721;
  static constexpr int kIdTimeSample = 5722;
  static constexpr int kIdAutoOff = 5723;
  static constexpr int kIdAutoOffLabel = 5724;
  static constexpr int kIdBacklight = 5725;
  static constexpr int kIdBacklightLabel = 5726;
  static constexpr int kIdContrast = 5727;
  static constexpr int kIdContrastLabel = 5728;
  static constexpr int kIdRechargeable = 5729;
  static constexpr int kIdDeleteBlocks = 5730;
  static constexpr int kIdChangePassword = 30194;

  CWizPage_ProgTeskGeneral(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  // Seconds one backlight position stands for in this run.
  double BacklightStep() const { return step_; }

  // The patterns and display flags of the date and time choices 0 to 3.
  static QString DatePattern(int choice);
  static QString TimePattern(int choice);
  static uint32_t DateFlags(int choice);
  static uint32_t TimeFlags(int choice);

 protected:
  bool OnInitDialog() override;

 private:
  void ShowSamples();
  void ShowLabels();

  CTaskCommWizData* list_;
  CMaskEdit* description_;
  CMyComboBox* unit_;
  CMyComboBox* date_;
  CMyComboBox* time_;
  QLabel* dateSample_;
  QLabel* timeSample_;
  QSlider* autoOff_;
  QSlider* backlight_;
  QSlider* contrast_;
  QLabel* autoOffLabel_;
  QLabel* backlightLabel_;
  QCheckBox* rechargeable_;
  QCheckBox* deleteBlocks_;
  double step_ = 1.0;
};
