/*
 * Shows and stores the general options of several readers at once. Opening the page combines what
 * the readers offer into the limits of the controls, then UpdateData(false) merges their present
 * settings into one display. UpdateData(true) first checks the minutes against each reader and
 * only then edits and commits the readers one by one, so a refused number changes none of them. A
 * combo box without a choice leaves the readers' own values in place.
 */
#include "program/wizards/reader_general_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/win_format.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/mask_edit.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/sensor_units.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_layout.h"
#include "program/wizards/reader_multi_rule.h"
#include "program/wizards/reader_text_ids.h"

using namespace readerlayout;

void AddTemperatureUnits(CMyComboBox* combo, bool celsius, bool fahrenheit) {
  const QString format = QStringLiteral("%1 (%2)");
  if (celsius) combo->AddString(format.arg(DisplayText(14010), DisplayText(14020)), kUnitCelsius);
  if (fahrenheit) combo->AddString(format.arg(DisplayText(14011), DisplayText(14021)), kUnitFahrenheit);
}

QString DateSample(const QString& pattern) {
  const LocaleInfo locale = LocaleInfoFromQLocale(QLocale());
  return QString::fromStdString(plat::FormatDate(plat::UtcNow(), pattern.toStdString(), locale.names).value_or(std::string()));
}

CWizPage_ProgReaderGeneral::CWizPage_ProgReaderGeneral(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  const int ids[3] = {kIdBeeper, kIdRearm, kIdMultiple};
  const int texts[3] = {readertext::kBeeper, readertext::kCanRearm, readertext::kMultipleDownloads};
  for (int i = 0; i < 3; ++i) {
    options_[i] = new QCheckBox(DisplayText(static_cast<uint32_t>(texts[i])), this);
    SetControlId(options_[i], ids[i]);
    layout->addWidget(options_[i]);
  }
  auto* form = new QFormLayout;
  turnOff_ = new CMaskEdit(this);
  turnOff_->SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kControl);
  turnOff_->setMaxLength(5);
  SetControlId(turnOff_, kIdTurnOff);
  spin_ = new CUpDownCtrl(this);
  SetControlId(spin_, kIdTurnOffSpin);
  spin_->SetBuddy(turnOff_);
  // The limit is read at the step, so the one OnInitDialog finds later applies. Signed 64-bit
  // arithmetic lets a step down from 0 reach -1 before the clamp lifts it to 1.
  spin_->m_onStep = [this](int delta) {
    const auto now = static_cast<int64_t>(EditNumber(turnOff_));
    const int64_t next = std::clamp<int64_t>(now + delta, 1, turnOffMost_);
    turnOff_->setText(QString::number(next));
  };
  auto* offRow = new QHBoxLayout;
  offRow->addWidget(turnOff_);
  offRow->addWidget(spin_);
  offRow->addWidget(new QLabel(DisplayText(readertext::kMinutes), this));
  offRow->addStretch(1);
  auto* offLabel = new QLabel(DisplayText(readertext::kTurnOffAfter), this);
  offLabel->setBuddy(turnOff_);
  form->addRow(offLabel, offRow);
  unit_ = new CMyComboBox(this);
  SetControlId(unit_, kIdUnit);
  auto* unitLabel = new QLabel(DisplayText(readertext::kTemperatureUnits), this);
  unitLabel->setBuddy(unit_);
  form->addRow(unitLabel, unit_);
  date_ = new CMyComboBox(this);
  SetControlId(date_, kIdDateFormat);
  sample_ = new QLabel(this);
  SetControlId(sample_, kIdDateSample);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(date_);
  dateRow->addWidget(sample_, 1);
  auto* dateLabel = new QLabel(DisplayText(readertext::kDateFormat), this);
  dateLabel->setBuddy(date_);
  form->addRow(dateLabel, dateRow);
  layout->addLayout(form);
  layout->addStretch(1);
  connect(date_, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
}

void CWizPage_ProgReaderGeneral::ShowSample() {
  sample_->setText(DateSample(DisplayText(ChosenData(date_) == 2 ? 14371 : 14370)));
}

// Combines the readers three ways: an option is enabled when one reader offers it, the spin stops
// at the smallest maximum, and a date format is listed only when they all offer it. Maxima of 240
// and 60 minutes give 60, while an option bit held by just one of two readers still enables its
// check box.
bool CWizPage_ProgReaderGeneral::OnInitDialog() {
  CWizardPage::OnInitDialog();
  if (list_ == nullptr) {
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
    return true;
  }
  uint16_t anyOffered = 0, dates = kDateOffered1 | kDateOffered2;
  uint32_t most = 0xFFFF;
  for (CLogger* device : ConfiguredDevices(list_)) {
    const CConfigRecords records(device);
    anyOffered = static_cast<uint16_t>(anyOffered | records.U16(kOptionsOffered));
    most = std::min<uint32_t>(most, records.U16(kTurnOffMost));
    dates = static_cast<uint16_t>(dates & records.U16(kDateWord));
  }
  // std::clamp in the spin handler needs an upper bound no lower than its lower bound of 1, even
  // when a reader reports 0.
  turnOffMost_ = std::max<uint32_t>(most, 1);
  for (int i = 0; i < 3; ++i) options_[i]->setEnabled((anyOffered & (1u << i)) != 0);
  AddTemperatureUnits(unit_, true, true);
  if ((dates & kDateOffered1) != 0) date_->AddString(DisplayText(14370), 1);
  if ((dates & kDateOffered2) != 0) date_->AddString(DisplayText(14371), 2);
  date_->setEnabled(date_->count() > 0);
  // The combo boxes must be filled by now, because loading selects among their entries.
  UpdateData(false);
  // Selecting may leave the index where it was, and then no signal refreshes the sample.
  ShowSample();
  return true;
}

bool CWizPage_ProgReaderGeneral::UpdateData(bool save) {
  if (list_ == nullptr) return true;
  const std::vector<CLogger*> devices = ConfiguredDevices(list_);
  if (!save) {
    CMultiFlag options[3];
    CMultiNumber minutes;
    CMultiChoice date, unit;
    for (CLogger* device : devices) {
      const CConfigRecords records(device);
      const uint16_t offered = records.U16(kOptionsOffered);
      const uint16_t on = static_cast<uint8_t>(records.U16(kOptions));
      // Bit i belongs to check box i, so the order in the constructor matters; a bit that is set
      // but not offered counts as off.
      for (int i = 0; i < 3; ++i) options[i].Add((offered & on & (1u << i)) != 0);
      minutes.Add(records.U16(kTurnOff));
      date.Add((records.U16(kDateWord) & kDateMask) >> kDateShift);
      unit.Add(records.U16(kUnit));
    }
    for (int i = 0; i < 3; ++i) ShowMultiFlag(options_[i], options[i]);
    ShowMultiNumber(turnOff_, minutes);
    ShowMultiChoice(date_, date);
    ShowMultiChoice(unit_, unit);
    return true;
  }
  const uint32_t minutes = EditNumber(turnOff_);
  for (CLogger* device : devices) {
    // The typed number may exceed what the spin allows, so it is checked against each reader's own
    // 16-bit maximum; that also makes the cast to uint16_t below lossless.
    if (minutes > CConfigRecords(device).U16(kTurnOffMost)) {
      turnOff_->setFocus();
      return false;
    }
  }
  const intptr_t date = ChosenData(date_);
  const intptr_t unit = ChosenData(unit_);
  for (CLogger* device : devices) {
    CConfigRecords records(device);
    auto options = static_cast<uint8_t>(records.U16(kOptions));
    const auto offered = static_cast<uint8_t>(records.U16(kOptionsOffered));
    for (int i = 0; i < 3; ++i) StoreOfferedBit<uint8_t>(options, offered, static_cast<uint8_t>(1u << i), CheckStateOf(options_[i]));
    // Only the low byte holds these options; the high byte goes back as it was.
    records.SetU16(kOptions, static_cast<uint16_t>((records.U16(kOptions) & 0xFF00) | options));
    if (minutes != 0) records.SetU16(kTurnOff, static_cast<uint16_t>(minutes));
    // The same word also tells which formats are offered, so just the masked part is replaced.
    if (date > 0)
      records.SetU16(kDateWord, static_cast<uint16_t>((records.U16(kDateWord) & ~kDateMask) | (date << kDateShift)));
    if (unit > 0) {
      const auto target = static_cast<uint16_t>(unit);
      // The old unit must be read before it is overwritten, because the stored temperatures are
      // converted from it: 25 °C has to be held as 77 once the unit is Fahrenheit.
      const uint16_t source = records.U16(kUnit);
      for (size_t at : kTemperatures) records.SetF64(at, ConvertTemperatureUnits(records.F64(at), target, source));
      records.SetU16(kUnit, target);
    }
    records.Commit();
  }
  return true;
}
