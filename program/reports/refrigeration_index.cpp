/*
 * Estimates bacterial growth during cooling by adding up one interval after another, and lets the
 * user choose the product and start that the estimate uses. The calculator takes its product and
 * lag from SetProduct, directly or through Load, and each AddInterval then updates the running
 * totals and the values derived from them. The dialog never touches a running calculator: it reads
 * and writes the choice through a temporary one, and the registry carries it to the next Load.
 */
#include "program/reports/refrigeration_index.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "program/document/lang_text.h"
#include "program/document/sensor_units.h"
#include "program/reports/report_text_ids.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"

namespace {

constexpr const char* kSection = "RefrigerationIndex";

// The model's constants as 32-bit floats, held in doubles.
constexpr double F(float v) { return static_cast<double>(v); }

// Columns are pH, lactate and aw. GrowthRate takes square roots of terms built from them, so a new
// row needs aw of at least 0.9508 and pH between 3.909 and 8.86, or the rate becomes NaN. With
// lactate 0, as in the fourth row, both lactate factors are 1.
const CRefrigerationIndexCalc::Product kProductTable[CRefrigerationIndexCalc::kProducts] = {
    {F(6.5f), F(51.7f), F(0.993f)}, {F(6.5f), F(51.7f), F(0.993f)}, {F(5.4f), F(86.5f), F(0.993f)},
    {F(6.8f), F(0.0f), F(0.99f)},   {F(6.8f), F(51.0f), F(0.995f)}, {F(6.8f), F(51.0f), F(0.995f)},
};

}  // namespace

// The clamp also covers a calculator with no product chosen yet: its index -1 reads row 0.
const CRefrigerationIndexCalc::Product& CRefrigerationIndexCalc::ProductAt(int index) {
  return kProductTable[std::clamp(index, 0, kProducts - 1)];
}

// Clears the totals but keeps product, start and lag, so another run can begin with the same
// choice.
void CRefrigerationIndexCalc::Reset() {
  hours_ = lastRate_ = lastGrowth_ = 0.0;
  predicted_ = predictedLog_ = corrected_ = correctedLog_ = 0.0;
}

// Choosing a product discards the growth added so far, so it has to come before the first
// AddInterval of a run.
void CRefrigerationIndexCalc::SetProduct(int index, bool hot) {
  Reset();
  product_ = std::clamp(index, 0, kProducts - 1);
  hot_ = hot ? 1 : 0;
  lag_ = hot ? 5.0 : 0.0;
}

void CRefrigerationIndexCalc::Load() {
  CRegistryKey key(kSection, CRegistryKey::kReadAccess);
  const uint32_t product = key.ReadDword("ProductID", 0);
  const uint32_t hot = key.ReadDword("StartingTemp", 1);
  // The limit is applied while the value is still unsigned: 0xFFFFFFFF becomes 5, whereas casting
  // it first would give -1 and end up as product 0.
  SetProduct(static_cast<int>(std::min<uint32_t>(product, kProducts - 1)), hot != 0);
}

void CRefrigerationIndexCalc::Save() const {
  CRegistryKey key(kSection, CRegistryKey::kWriteAccess);
  // An unchosen product, -1, is stored as 0; written as it is, it would come back from Load as
  // product 5.
  key.WriteDword("ProductID", static_cast<uint32_t>(std::max(product_, 0)));
  key.WriteDword("StartingTemp", static_cast<uint32_t>(hot_));
}

// Multiplies the temperature, aw, pH and lactate factors into a square-root rate, then squares it.
// Squaring drops the sign, so temperatures below 4.14 also give a positive rate; AddInterval's
// limit of 7 degrees keeps those out of the totals.
double CRefrigerationIndexCalc::GrowthRate(double t) const {
  const Product& p = ProductAt(product_);
  const double p1 = F(0.2344852f) * (t - F(4.14f)) * (1.0 - std::exp(F(0.2635f) * (t - F(49.55f)))) *
                    std::sqrt(p.aw - F(0.9508f)) * std::sqrt(1.0 - std::pow(10.0, F(3.909f) - p.pH)) *
                    std::sqrt(1.0 - std::pow(10.0, p.pH - F(8.86f))) *
                    std::sqrt(1.0 - p.lactate / (F(10.43f) * (1.0 + std::pow(10.0, p.pH - F(3.86f))))) *
                    std::sqrt(1.0 - 0.0010045122735471343 * p.lactate * (1.0 + std::pow(10.0, F(3.86f) - p.pH)));
  return p1 * p1 / 0.7062499864958228;
}

void CRefrigerationIndexCalc::AddInterval(double first, double second, uint32_t seconds, uint16_t unit) {
  // Without a chosen product the run uses product 0 with a hot start. This must precede the
  // additions below, because SetProduct clears the totals.
  if (product_ < 0) SetProduct(0, true);
  const double t1 = ConvertTemperatureUnits(first, kUnitCelsius, unit);
  const double t2 = ConvertTemperatureUnits(second, kUnitCelsius, unit);
  // The factor is 1/3600, so 900 seconds give 0.25 hours.
  const double h = seconds * 0.0002777777777777778;
  hours_ += h;
  const double m = (t1 + t2) * 0.5;
  lastRate_ = GrowthRate(m);
  // The mean decides for the whole interval: readings of 10 and 3 average 6.5 and add no growth,
  // though the hours still count.
  lastGrowth_ = m < 7.0 || hours_ == 0.0 ? 0.0 : lastRate_ * h;
  predicted_ += lastGrowth_;
  // The lag is taken from the running total rather than from each interval, so it is deducted
  // once. With a lag of 5, a total of 3 gives 0 and a total of 7.5 gives 2.5.
  corrected_ = std::max(0.0, predicted_ - lag_);
  // Converts doublings to powers of ten: 10 generations are about 3.01 log units.
  predictedLog_ = predicted_ * std::log10(2.0);
  correctedLog_ = corrected_ * std::log10(2.0);
}

std::string CRefrigerationIndexCalc::FormatProduct(bool display) const {
  const Product& p = ProductAt(product_);
  return FormatString(LoadLangText(8256, display).c_str(), FormatSettingsNumber(p.pH, 1, false).c_str(),
                      FormatSettingsNumber(p.lactate, 1, false).c_str(), FormatSettingsNumber(p.aw, 3, false).c_str());
}

std::string CRefrigerationIndexCalc::FormatStartingTemp(bool display) const {
  return FormatString(LoadLangText(8255, display).c_str(), FormatSettingsNumber(lag_, 0, false).c_str());
}

// ---- the dialog ----

CRefrigerationIndexDlg::CRefrigerationIndexDlg(QWidget* parent) : CDialogEx(kTemplateId, parent) {
  setWindowTitle(DisplayText(reporttext::kRefrigerationCaption));
  auto* layout = new QVBoxLayout(this);
  auto* productBox = new QGroupBox(DisplayText(reporttext::kRefrigerationProductGroup), this);
  auto* productLayout = new QVBoxLayout(productBox);
  auto* productGroup = new QButtonGroup(this);
  for (int i = 0; i < CRefrigerationIndexCalc::kProducts; ++i) {
    // The loop index serves as product number, text offset and control id offset, so the buttons
    // must stay in the order of kProductTable.
    products_[i] = new QRadioButton(DisplayText(reporttext::kRefrigerationProduct0 + static_cast<uint32_t>(i)), productBox);
    SetControlId(products_[i], kFirstProduct + i);
    productGroup->addButton(products_[i]);
    productLayout->addWidget(products_[i]);
  }
  layout->addWidget(productBox);
  auto* startBox = new QGroupBox(DisplayText(reporttext::kRefrigerationStartGroup), this);
  auto* startLayout = new QVBoxLayout(startBox);
  yes_ = new QRadioButton(DisplayText(reporttext::kRefrigerationHotYes), startBox);
  no_ = new QRadioButton(DisplayText(reporttext::kRefrigerationHotNo), startBox);
  SetControlId(yes_, kHotYes);
  SetControlId(no_, kHotNo);
  auto* startGroup = new QButtonGroup(this);
  startGroup->addButton(yes_);
  startGroup->addButton(no_);
  startLayout->addWidget(yes_);
  startLayout->addWidget(no_);
  layout->addWidget(startBox);
  layout->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
}

bool CRefrigerationIndexDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CRefrigerationIndexCalc calc;
  // Load must come before ProductIndex is used below: a new calculator holds -1, which would index
  // outside products_.
  calc.Load();
  products_[calc.ProductIndex()]->setChecked(true);
  (calc.IsHotStart() ? yes_ : no_)->setChecked(true);
  return true;
}

void CRefrigerationIndexDlg::OnOK() {
  int product = 0;
  for (int i = 0; i < CRefrigerationIndexCalc::kProducts; ++i) {
    if (products_[i]->isChecked()) {
      product = i;
      break;
    }
  }
  // The start counts as hot unless No alone is checked, which matches Load's default when nothing
  // is stored.
  const bool hot = yes_->isChecked() || !no_->isChecked();
  CRefrigerationIndexCalc calc;
  calc.SetProduct(product, hot);
  calc.Save();
  CDialogEx::OnOK();
}
