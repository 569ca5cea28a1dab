/*
 * Builds the two multibit pages and moves their values between the widgets, the calculation state
 * inherited from CMultibitCalcInfo and the sensor items being configured. Each constructor creates
 * its rows and ends with UpdateData(false), which fills them; typing and spin steps then change
 * the inherited values and renew the derived texts. UpdateData(true) checks the values and stores
 * them, the range in unit blocks flagged multibit and the bit count in the records of the items
 * that have such a block. While IsValid() is false the input rows are disabled and saving succeeds
 * without storing anything.
 */
#include "program/wizards/multibit_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "program/binding/resource_module.h"
#include "program/controls/up_down_ctrl.h"

namespace {

constexpr uint32_t kStrMinimumLabel = 7170;
constexpr uint32_t kStrMaximumLabel = 7171;
constexpr uint32_t kStrBitsLabel = 9511;
constexpr uint32_t kStrResolutionLabel = 9512;
constexpr uint32_t kStrReadingsLabel = 9513;
constexpr uint32_t kStrRangeLabel = 9514;
constexpr uint32_t kStrWorkingLabel = 9515;
constexpr uint32_t kStrSpecLabel = 9516;
// The two range messages take the range text as their argument, and kMsgBits takes the smallest
// and the largest bit count.
constexpr uint32_t kMsgMaxInRange = 20120, kMsgMinInRange = 20121, kMsgMaxAboveMin = 20122, kMsgBits = 20123;

// What a page says instead of its values when they cannot be worked out.
struct WhyText {
  CMultibitCalcInfo::Invalid why;
  uint32_t text;
};
constexpr WhyText kWhyTexts[] = {{CMultibitCalcInfo::Invalid::kSensorsDiffer, 9517},
                                 {CMultibitCalcInfo::Invalid::kLoggersDiffer, 9518},
                                 {CMultibitCalcInfo::Invalid::kNoScale, 9519},
                                 {CMultibitCalcInfo::Invalid::kUnknownCurve, 9520}};

// The first row of a page: why it shows nothing, when it cannot (else hidden).
void AddWhy(QWidget* page, QFormLayout* form, int id, const CMultibitCalcInfo& info) {
  auto* why = new QLabel(page);
  CWizardPage::SetControlId(why, id);
  why->setWordWrap(true);
  // A reason that is not in the table leaves the label without text, and the visibility test below
  // then hides it.
  for (const WhyText& w : kWhyTexts) {
    if (w.why == info.WhyNotValid()) why->setText(DisplayText(w.text));
  }
  why->setVisible(!why->text().isEmpty());
  form->addRow(why);
}

// The page's rows at its top, each at its own height: a form alone would share a taller
// page's spare height out among its texts, moving each below its label.
QFormLayout* TopForm(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  column->addLayout(form);
  column->addStretch(1);
  return form;
}

// The value label starts empty; the page fills it later through SetItemText with the same id.
QLabel* AddText(QWidget* page, QFormLayout* form, int id, uint32_t label) {
  auto* text = new QLabel(page);
  CWizardPage::SetControlId(text, id);
  form->addRow(DisplayText(label), text);
  return text;
}

// Returns the spin so that the page can attach its own m_onStep. The label's buddy is the edit, so
// a mnemonic in the label text moves the focus there.
CUpDownCtrl* AddSpinEdit(QWidget* page, QFormLayout* form, int editId, int spinId, uint32_t label) {
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(page);
  CWizardPage::SetControlId(edit, editId);
  auto* spin = new CUpDownCtrl(page);
  CWizardPage::SetControlId(spin, spinId);
  spin->SetBuddy(edit);
  row->addWidget(edit);
  row->addWidget(spin);
  auto* text = new QLabel(DisplayText(label), page);
  text->setBuddy(edit);
  form->addRow(text, row);
  return spin;
}

QString Units(const std::string& units) { return QString::fromStdString(units); }

}  // namespace

// ---- CWizPage_MultibitRange -------------------------------------------------------------

CWizPage_MultibitRange::CWizPage_MultibitRange(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent), CMultibitCalcInfo(data.items, TemperatureScale()) {
  QFormLayout* form = TopForm(this);
  AddWhy(this, form, kIdWhy, *this);
  AddText(this, form, kIdRangeText, kStrRangeLabel);
  AddText(this, form, kIdSpecText, kStrSpecLabel);
  CUpDownCtrl* minSpin = AddSpinEdit(this, form, kIdMinimum, kIdMinSpin, kStrMinimumLabel);
  CUpDownCtrl* maxSpin = AddSpinEdit(this, form, kIdMaximum, kIdMaxSpin, kStrMaximumLabel);
  AddText(this, form, kIdResolution, kStrResolutionLabel);
  AddText(this, form, kIdReadings, kStrReadingsLabel);
  // A step moves a limit by whole codes, not by a fixed amount of the displayed value, so the page
  // works out the new value itself.
  minSpin->m_onStep = [this](int d) { StepMinimum(d); };
  maxSpin->m_onStep = [this](int d) { StepMaximum(d); };
  for (int id : {kIdMinimum, kIdMaximum}) {
    // textChanged also fires for texts the page sets itself, which is why OnTyped has to look at
    // stepping_.
    connect(qobject_cast<QLineEdit*>(GetDlgItem(id)), &QLineEdit::textChanged, this, [this, id] { OnTyped(id); });
  }
  UpdateData(false);
}

// Has to follow each change of a working limit, as nothing else renews these two texts.
void CWizPage_MultibitRange::Refresh() {
  SetItemText(kIdResolution, FixedText(Resolution(-1), ResolutionDecimals()) + " " + Units(unitsText_));
  SetItemText(kIdReadings, QString::number(MaxReadings()));
}

bool CWizPage_MultibitRange::UpdateData(bool save) {
  if (!save) {
    for (int id : {kIdMinimum, kIdMaximum, kIdMinSpin, kIdMaxSpin}) EnableRow(id, IsValid());
    if (!IsValid()) return true;
    if (!rangeText_.empty()) SetItemText(kIdRangeText, Units(rangeText_));
    if (!specText_.empty()) SetItemText(kIdSpecText, Units(specText_));
    minCode_ = CodeOf(workingLow_);
    maxCode_ = CodeOf(workingHigh_);
    // setText emits textChanged at once. Without the flag OnTyped would read the shortened text
    // back and put it in place of the exact limit, for instance 12.34 for 12.3437 at two decimals.
    stepping_ = true;
    SetItemText(kIdMinimum, FixedText(workingLow_, displayDecimals_));
    SetItemText(kIdMaximum, FixedText(workingHigh_, displayDecimals_));
    stepping_ = false;
    Refresh();
    return true;
  }
  if (!IsValid()) return true;
  if (workingLow_ < scaleLow_ || workingLow_ > scaleHigh_)
    return Refuse(FormatMessage(kMsgMinInRange, rangeText_.c_str()), kIdMinimum, true);
  if (workingHigh_ < scaleLow_ || workingHigh_ > scaleHigh_)
    return Refuse(FormatMessage(kMsgMaxInRange, rangeText_.c_str()), kIdMaximum, true);
  // The negated comparison refuses equal limits and also a NaN, which passes both range tests
  // above because its comparisons are false.
  if (!(workingLow_ < workingHigh_)) return Refuse(DisplayText(kMsgMaxAboveMin), kIdMaximum, true);
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    SENSOR_UNIT_BLOCK* b = item != nullptr ? item->record.UnitBlock() : nullptr;
    // An item without a unit block, or with a block not flagged multibit, keeps its own range; the
    // others all receive the same one.
    if (b == nullptr || (b->Flags & kBlockMultibit) == 0) continue;
    b->WorkingLow = workingLow_;
    b->WorkingHigh = workingHigh_;
  }
  return true;
}

void CWizPage_MultibitRange::StepMaximum(int delta) {
  if (!IsValid()) return;
  const int64_t top = CMultibitCalcInfo::MaxCode(maxBits_);
  // The sum is formed in 64 bits: code 0 stepped by -1 gives -1 and is clamped to 0, where 32
  // unsigned bits would wrap round to 4294967295.
  const auto code = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{maxCode_} + delta, 0, top));
  const double value = ValueOfCode(code);
  // Stepping keeps the maximum between the upper end of the specified range and that of the scale.
  // std::clamp needs ordered bounds, which min() ensures: with specHigh_ 120 and scaleHigh_ 100
  // both bounds become 100.
  workingHigh_ = std::clamp(value, std::min(specHigh_, scaleHigh_), scaleHigh_);
  // If the clamp moved the value, the code is derived again so that the two agree. Otherwise the
  // stepped code is kept, so that rounding in the conversion cannot hold up the next step.
  maxCode_ = workingHigh_ != value ? CodeOf(workingHigh_) : code;
  if (!(workingHigh_ > workingLow_) && maxCode_ > 0) --maxCode_;
  stepping_ = true;
  SetItemText(kIdMaximum, FixedText(workingHigh_, displayDecimals_));
  stepping_ = false;
  if (QWidget* edit = GetDlgItem(kIdMaximum)) edit->setFocus();
  Refresh();
}

void CWizPage_MultibitRange::StepMinimum(int delta) {
  if (!IsValid()) return;
  const int64_t top = CMultibitCalcInfo::MaxCode(maxBits_);
  const auto code = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{minCode_} + delta, 0, top));
  const double value = ValueOfCode(code);
  // The mirror of StepMaximum: the minimum stays between the lower end of the scale and that of
  // the specified range, and max() keeps the bounds in order when specLow_ lies below scaleLow_.
  workingLow_ = std::clamp(value, scaleLow_, std::max(specLow_, scaleLow_));
  minCode_ = workingLow_ != value ? CodeOf(workingLow_) : code;
  if (!(workingLow_ < workingHigh_)) ++minCode_;
  stepping_ = true;
  SetItemText(kIdMinimum, FixedText(workingLow_, displayDecimals_));
  stepping_ = false;
  if (QWidget* edit = GetDlgItem(kIdMinimum)) edit->setFocus();
  Refresh();
}

// Takes a typed limit without clamping it, so that a half-typed number is not changed under the
// cursor; UpdateData(true) checks the range. Text that ReadNumber rejects changes nothing.
void CWizPage_MultibitRange::OnTyped(int id) {
  if (stepping_ || !IsValid()) return;
  double value = 0;
  if (!ReadNumber(id, value)) return;
  if (id == kIdMaximum) {
    workingHigh_ = value;
    maxCode_ = CodeOf(value);
  } else {
    workingLow_ = value;
    minCode_ = CodeOf(value);
  }
  Refresh();
}

// ---- CWizPage_MultibitResolution --------------------------------------------------------

CWizPage_MultibitResolution::CWizPage_MultibitResolution(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent), CMultibitCalcInfo(data.items, TemperatureScale()) {
  QFormLayout* form = TopForm(this);
  AddWhy(this, form, kIdWhy, *this);
  AddText(this, form, kIdRangeText, kStrRangeLabel);
  AddText(this, form, kIdWorkingText, kStrWorkingLabel);
  AddText(this, form, kIdSpecText, kStrSpecLabel);
  CUpDownCtrl* spin = AddSpinEdit(this, form, kIdBits, kIdSpin, kStrBitsLabel);
  spin->m_onStep = [this](int d) { Step(d); };
  auto* combo = new QComboBox(this);
  SetControlId(combo, kIdResolution);
  form->addRow(DisplayText(kStrResolutionLabel), combo);
  AddText(this, form, kIdReadings, kStrReadingsLabel);
  // textEdited fires for the user's typing but not for setText, so code that writes the bits
  // itself has to call OnBits afterwards.
  connect(qobject_cast<QLineEdit*>(GetDlgItem(kIdBits)), &QLineEdit::textEdited, this, [this] { OnBits(); });
  // activated comes only from a user's choice. The setCurrentIndex call in OnBits therefore does
  // not come back here and replace the typed bit count.
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo] {
    SetItemText(kIdBits, QString::number(combo->currentData().toInt()));
    OnBits();
  });
  UpdateData(false);
}

bool CWizPage_MultibitResolution::UpdateData(bool save) {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdResolution));
  if (!save) {
    for (int id : {kIdBits, kIdSpin, kIdResolution}) EnableRow(id, IsValid());
    if (!IsValid()) return true;
    SetItemText(kIdRangeText, Units(rangeText_));
    SetItemText(kIdWorkingText, Units(workingText_));
    SetItemText(kIdSpecText, Units(specText_));
    combo->clear();
    const int decimals = ResolutionDecimals();
    const QString base = FixedText(baseResolution_, decimals);
    // Goes from the most bits down to one and leaves out counts whose resolution, as displayed, is
    // smaller than the displayed base resolution.
    for (int n = maxBits_; n >= 1; --n) {
      const QString number = FixedText(Resolution(n), decimals);
      if (number.toDouble() < base.toDouble()) continue;
      // Counts that look alike once rounded share one entry, which ends up with the smallest of
      // them: if 12 and 11 bits both read 0.01, the entry holds 11.
      if (combo->count() > 0 && combo->itemText(combo->count() - 1).startsWith(number + " ")) {
        combo->setItemData(combo->count() - 1, n);
        continue;
      }
      combo->addItem(number + " " + Units(unitsText_), n);
    }
    SetItemText(kIdBits, QString::number(bitsPerSample_));
    // Needs the filled list, because OnBits selects the matching entry in it.
    OnBits();
    return true;
  }
  if (!IsValid()) return true;
  bool ok = false;
  // The text is parsed again because OnBits leaves bitsPerSample_ at its earlier value when the
  // text is no number or does not fit 16 bits.
  const int bits = GetItemText(kIdBits).trimmed().toInt(&ok);
  // Fewer than one bit stores nothing a reading could be read back from.
  if (!ok || bits < 1 || bits > maxBits_) return Refuse(FormatMessage(kMsgBits, 1, static_cast<int>(maxBits_)), kIdBits, true);
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    const SENSOR_UNIT_BLOCK* b = item != nullptr ? item->record.UnitBlock() : nullptr;
    if (b == nullptr || (b->Flags & kBlockMultibit) == 0) continue;
    item->record.BitsPerSample = static_cast<uint16_t>(bits);
  }
  return true;
}

void CWizPage_MultibitResolution::OnBits() {
  bool ok = false;
  const int bits = GetItemText(kIdBits).trimmed().toInt(&ok);
  // Zero and counts above maxBits_ are let through while the user types; UpdateData(true) refuses
  // them.
  if (ok && bits >= 0 && bits <= 0xFFFF) bitsPerSample_ = static_cast<uint16_t>(bits);
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdResolution));
  // Picks the entry with the largest count not above the typed one. With entries for 12, 10 and 8
  // bits, 11 selects the entry for 10, while 5 finds none and index -1 clears the selection.
  int best = -1, bestBits = -1;
  for (int i = 0; i < combo->count(); ++i) {
    const int n = combo->itemData(i).toInt();
    if (n <= bitsPerSample_ && n > bestBits) {
      best = i;
      bestBits = n;
    }
  }
  combo->setCurrentIndex(best);
  SetItemText(kIdReadings, QString::number(MaxReadings()));
}

void CWizPage_MultibitResolution::Step(int delta) {
  // The inner max() keeps the upper bound at 1 or more, so the clamp has ordered bounds even if
  // maxBits_ is 0.
  const int bits = std::clamp(static_cast<int>(bitsPerSample_) + delta, 1, std::max<int>(1, maxBits_));
  SetItemText(kIdBits, QString::number(bits));
  OnBits();
}
