/*
 * Edits one calculated value definition, held by reference, through a form. The constructor builds
 * the controls and gives them their ids, OnInitDialog copies the definition into them, and OnOK
 * checks the input before it writes anything back. The ids must be set before OnInitDialog runs,
 * because the combo box and number helpers find their controls by id.
 */
#include "program/document_ui/user_def_calcs_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <charconv>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/binding/user_calculation.h"

namespace {

constexpr uint32_t kStrName = 8801;
constexpr uint32_t kStrFormula = 8802;
constexpr uint32_t kStrUnits = 8803;
constexpr uint32_t kStrAtLeast = 8804;
constexpr uint32_t kStrAtMost = 8805;
constexpr uint32_t kStrGroup = 8808;

// A choice in the units box: the string id of its label and its length in seconds, 86400 being 24
// * 3600.
struct Unit {
  uint32_t text;
  uint32_t seconds;
};
constexpr Unit kUnits[] = {{287, 1}, {285, 60}, {283, 3600}, {281, 86400}};

}  // namespace

CUserDefCalcsDlg::CUserDefCalcsDlg(CUserCalculation& definition, QWidget* parent)
    : CDialogEx(kTemplateId, parent),
      definition_(definition),
      name_(new QLineEdit(this)),
      formula_(new QLineEdit(this)),
      units_(new QComboBox(this)),
      checkMin_(new QCheckBox(DisplayText(kStrAtLeast), this)),
      checkMax_(new QCheckBox(DisplayText(kStrAtMost), this)),
      min_(new QLineEdit(this)),
      max_(new QLineEdit(this)) {
  setWindowTitle(DisplayText(kTemplateId));
  SetControlId(name_, kNameId);
  SetControlId(formula_, kFormulaId);
  SetControlId(units_, kUnitsId);
  SetControlId(checkMin_, kCheckMinId);
  SetControlId(checkMax_, kCheckMaxId);
  SetControlId(min_, kMinId);
  SetControlId(max_, kMaxId);
  name_->setMaxLength(static_cast<int>(CUserCalculation::kMaxText));
  // A stored formula may be longer than one typed here: it is shown and kept whole.
  formula_->setMaxLength(static_cast<int>(CFormulaEvaluator::kMaxLength));
  formula_->setMinimumWidth(320);
  // The seconds travel as item data, so selecting and reading a unit go by value and not by row.
  for (const Unit& unit : kUnits) units_->addItem(DisplayText(unit.text), QVariant::fromValue<qlonglong>(unit.seconds));

  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout();
  fields->addRow(DisplayText(kStrName), name_);
  fields->addRow(DisplayText(kStrFormula), formula_);
  fields->addRow(DisplayText(kStrUnits), units_);
  layout->addLayout(fields);
  auto* group = new QGroupBox(DisplayText(kStrGroup), this);
  auto* limits = new QGridLayout(group);
  limits->addWidget(checkMin_, 0, 0);
  limits->addWidget(min_, 0, 1);
  limits->addWidget(checkMax_, 1, 0);
  limits->addWidget(max_, 1, 1);
  layout->addWidget(group);
  layout->addStretch(1);
  layout->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
}

// Prints the value with 0, 1, 2 and more decimals and parses each text back until the same double
// returns. For 0.25 the texts "0" and "0.2" fail and "0.25" matches, so the result is 2.
int CUserDefCalcsDlg::ExactDecimals(double value) {
  // The shortest fixed form that reads back as the same number: 0.1 shows as "0.1", not
  // as the digits of its binary value.
  for (int decimals = 0; decimals < 17; ++decimals) {
    // The largest double has 309 digits before the point; with a sign, the point and 16 decimals
    // that makes 327 characters, so the buffer holds every finite value.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    double back = 0.0;
    if (ec == std::errc() && std::from_chars(text, end, back).ec == std::errc() && back == value) return decimals;
  }
  // Reached when 16 decimals are not enough, as for 0.30000000000000004.
  return 17;
}

bool CUserDefCalcsDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  name_->setText(QString::fromStdString(definition_.Name));
  formula_->setText(QString::fromStdString(definition_.Formula));
  // An interval of 0 counts as not set and shows as minutes, the same fallback OnOK uses.
  SelectComboData(kUnitsId, definition_.Interval == 0 ? 60 : definition_.Interval);
  checkMin_->setChecked((definition_.flags & CUserCalculation::kCheckLimitMin) != 0);
  checkMax_->setChecked((definition_.flags & CUserCalculation::kCheckLimitMax) != 0);
  // A fixed number of decimals would round the limits, and an OK without edits would then store
  // the rounded numbers.
  SetItemNumber(kMinId, definition_.LimitMin, ExactDecimals(definition_.LimitMin));
  SetItemNumber(kMaxId, definition_.LimitMax, ExactDecimals(definition_.LimitMax));
  return true;
}

void CUserDefCalcsDlg::OnOK() {
  const std::string formula = formula_->text().toStdString();
  // An empty formula is accepted without being compiled.
  if (!formula.empty()) {
    CFormulaEvaluator check;
    if (const int32_t fault = check.Compile(formula); fault != CFormulaEvaluator::kNoFault) {
      // The caret at the fault shows the user where the formula goes wrong.
      formula_->setFocus();
      formula_->setCursorPosition(fault);
      return;
    }
  }
  const CAppSettings* settings = GetAppSettings();
  double low = 0.0;
  double high = 0.0;
  if (settings != nullptr) {
    settings->ParseNumber(low, min_->text().toStdString());
    settings->ParseNumber(high, max_->text().toStdString());
  }
  // The order matters only while both limits are switched on. Then 5 and 3 are refused, while 3
  // and 3 pass.
  if (checkMin_->isChecked() && checkMax_->isChecked() && high < low) {
    min_->setFocus();
    min_->selectAll();
    return;
  }
  definition_.SetFormula(formula);
  definition_.Name = name_->text().left(static_cast<int>(CUserCalculation::kMaxText)).toStdString();
  definition_.LimitMin = low;
  definition_.LimitMax = high;
  // Only kValid is carried over; the limit bits are rebuilt from the check boxes, so clearing a
  // box clears its bit. The flags are read after SetFormula, so a change it makes to kValid is
  // kept.
  uint16_t flags = definition_.flags & CUserCalculation::kValid;
  if (checkMin_->isChecked()) flags |= CUserCalculation::kCheckLimitMin;
  if (checkMax_->isChecked()) flags |= CUserCalculation::kCheckLimitMax;
  definition_.flags = flags;
  const intptr_t seconds = GetComboSelData(kUnitsId);
  // A result of zero or less falls back to 60, so the stored interval is never 0.
  definition_.Interval = seconds > 0 ? static_cast<uint32_t>(seconds) : 60;
  CDialogEx::OnOK();
}
