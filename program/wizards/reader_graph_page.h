// The reader graph options page: the Y-axis range and its rounding, the orientation of the
// printed graph and its compression (a ratio or a longest length).
#pragma once

#include "program/wizards/task_wizard.h"

class CMaskEdit;
class CMyComboBox;
class CTaskCommWizData;
class CUpDownCtrl;
class QLabel;
class QRadioButton;

class CWizPage_ProgReaderGraph : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5620;
  static constexpr int kIdFullRange = 5621;
  static constexpr int kIdSpecRange = 5622;
  static constexpr int kIdIncrements = 5623;
  static constexpr int kIdIncrementsSpin = 5624;
  static constexpr int kIdRoundLabel = 5625;
  static constexpr int kIdRound = 5626;
  static constexpr int kIdOrientation = 5627;
  static constexpr int kIdCompression = 5628;
  static constexpr int kIdCompressionValue = 5629;
  static constexpr int kIdRatioUnit = 5630;
  static constexpr int kIdLengthUnit = 5631;

  // The compression rows: their kind and fixed value (0: the page's custom value).
  struct Row {
    int text;
    bool length;
    uint32_t value;
  };
  static const Row kRows[5];

  CWizPage_ProgReaderGraph(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  uint32_t CustomValue(int row) const { return custom_[row == 3 ? 0 : 1]; }

 protected:
  bool OnInitDialog() override;

 private:
  void OnRangeChanged(bool focus);
  void OnOrientationChanged();
  void OnRowChanged();
  void OnValueTyped();
  void ShowUnit(int row);

  CTaskCommWizData* list_;
  QRadioButton* full_;
  QRadioButton* spec_;
  CMaskEdit* increments_;
  CUpDownCtrl* spin_;
  QLabel* roundLabel_;
  CMyComboBox* round_;
  CMyComboBox* orientation_;
  CMyComboBox* compression_;
  CMaskEdit* value_;
  QLabel* ratioUnit_;
  QLabel* lengthUnit_;
  uint32_t incrementsMost_ = 0xFFFF;
  uint32_t custom_[2] = {500, 4};  // custom length, custom ratio
  int row_ = -1;                   // the row shown, for leaving a custom row
  bool anySpec_ = false;
  bool anyLandscape_ = false;
};
