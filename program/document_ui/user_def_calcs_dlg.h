// CUserDefCalcsDlg, "Calculated Value Definition": the user's own calculated value (name,
// formula, time unit and the limits of the readings that take part). OK checks the
// formula and the limits and keeps the dialog open on the field at fault; the definition
// changes only when the dialog closes with OK.
#pragma once

#include "program/controls/dialog_ex.h"

class CUserCalculation;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CUserDefCalcsDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 8800;
  static constexpr int kNameId = 8801;
  static constexpr int kFormulaId = 8802;
  static constexpr int kUnitsId = 8803;
  static constexpr int kCheckMinId = 8804;
  static constexpr int kCheckMaxId = 8805;
  static constexpr int kMinId = 8806;
  static constexpr int kMaxId = 8807;

  CUserDefCalcsDlg(CUserCalculation& definition, QWidget* parent = nullptr);

  // The fewest decimals that show `value` exactly (at most 17).
  static int ExactDecimals(double value);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CUserCalculation& definition_;
  QLineEdit* name_;
  QLineEdit* formula_;
  QComboBox* units_;
  QCheckBox* checkMin_;
  QCheckBox* checkMax_;
  QLineEdit* min_;
  QLineEdit* max_;
};
