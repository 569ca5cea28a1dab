/*
 * Edits the general settings of several devices at once, taking the devices from
 * ConfiguredDevices. OnInitDialog narrows the controls to what the devices share, then
 * UpdateData(false) fills in values merged from them, and UpdateData(true) writes the one set of
 * values back to each device. Date and time formats travel as a choice from 0 to 3: bit 0 is the
 * longer form (four-digit year, seconds), bit 1 is month first or the 24-hour clock. The backlight
 * slider counts steps of step_, so step_ must be settled before the slider's range and value are
 * set.
 */
#include "program/wizards/tesk_general_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/win_format.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/mask_edit.h"
#include "program/document/logger.h"
#include "program/wizards/device_password_dialogs.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_general_page.h"
#include "program/wizards/reader_layout.h"
#include "program/wizards/reader_multi_rule.h"
#include "program/wizards/reader_text_ids.h"

using namespace readerlayout;

namespace {

// Both bits a date choice governs; a save clears them together before it sets those of the new
// choice. kTimeBits does the same for the time.
constexpr uint32_t kDateBits = kFourDigitYear | kMonthFirst;
constexpr uint32_t kTimeBits = kClock24 | kSeconds;
constexpr size_t kDescriptionField = sizeof(LOGGER_INFO::description);

// A "%lu" text with a number.
QString WithNumber(uint32_t id, long long number) {
  // Only the first "%lu" is replaced (3 is its length); a text without one comes back unchanged.
  QString text = DisplayText(id);
  const auto at = text.indexOf(QStringLiteral("%lu"));
  if (at >= 0) text.replace(at, 3, QString::number(number));
  return text;
}

}  // namespace

// Odd choices repeat the last two characters of the short pattern, so one ending in "yy" ends in
// "yyyy". This needs the year to stand last in both strings; a string shorter than two characters
// gets "yy" instead.
QString CWizPage_ProgTeskGeneral::DatePattern(int choice) {
  const QString two = DisplayText(choice >= 2 ? 14371 : 14370);
  if ((choice & 1) == 0) return two;
  return two + (two.size() < 2 ? QStringLiteral("yy") : two.right(2));
}

// The table is indexed by the choice: 1 is the 12-hour clock with seconds, 2 the 24-hour clock
// without. The clamp keeps a value outside 0 to 3 inside the table.
QString CWizPage_ProgTeskGeneral::TimePattern(int choice) {
  static const char* const kPatterns[4] = {"hh:mmtt", "hh:mm:sstt", "HH:mm", "HH:mm:ss"};
  return QString::fromLatin1(kPatterns[std::clamp(choice, 0, 3)]);
}

// Must keep the order of DatePattern, or the sample would show another format than the one saved.
// TimeFlags is tied to TimePattern in the same way.
uint32_t CWizPage_ProgTeskGeneral::DateFlags(int choice) {
  static const uint32_t kFlags[4] = {0, kFourDigitYear, kMonthFirst, kMonthFirst | kFourDigitYear};
  return kFlags[std::clamp(choice, 0, 3)];
}

uint32_t CWizPage_ProgTeskGeneral::TimeFlags(int choice) {
  static const uint32_t kFlags[4] = {0, kSeconds, kClock24, kClock24 | kSeconds};
  return kFlags[std::clamp(choice, 0, 3)];
}

// Builds the controls without any device values; ranges and entries come in OnInitDialog. list_ is
// used again on every load, save and password click, so it must live as long as the page is in
// use.
CWizPage_ProgTeskGeneral::CWizPage_ProgTeskGeneral(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto label = [this](int text, QWidget* buddy) {
    auto* l = new QLabel(DisplayText(static_cast<uint32_t>(text)), this);
    l->setBuddy(buddy);
    return l;
  };
  description_ = new CMaskEdit(this);
  SetControlId(description_, kIdDescription);
  form->addRow(label(readertext::kStationDescription, description_), description_);
  unit_ = new CMyComboBox(this);
  SetControlId(unit_, kIdUnit);
  form->addRow(label(readertext::kTemperatureUnits, unit_), unit_);
  auto comboRow = [this](CMyComboBox*& combo, QLabel*& sample, int id, int sampleId) {
    combo = new CMyComboBox(this);
    SetControlId(combo, id);
    sample = new QLabel(this);
    SetControlId(sample, sampleId);
    auto* row = new QHBoxLayout;
    row->addWidget(combo);
    row->addWidget(sample, 1);
    return row;
  };
  // The row comes before its label, because comboRow creates the combo that the label takes as its
  // buddy. The slider rows below follow the same order.
  QHBoxLayout* dateRow = comboRow(date_, dateSample_, kIdDateFormat, kIdDateSample);
  form->addRow(label(readertext::kStationDateFormat, date_), dateRow);
  QHBoxLayout* timeRow = comboRow(time_, timeSample_, kIdTimeFormat, kIdTimeSample);
  form->addRow(label(readertext::kTimeFormat, time_), timeRow);
  auto sliderRow = [this](QSlider*& slider, QLabel*& text, int id, int labelId) {
    slider = new QSlider(Qt::Horizontal, this);
    SetControlId(slider, id);
    text = new QLabel(this);
    SetControlId(text, labelId);
    // A fixed minimum keeps the slider from changing its length as the number beside it gains or
    // loses digits.
    text->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000 seconds")));
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(text);
    return row;
  };
  QHBoxLayout* autoOffRow = sliderRow(autoOff_, autoOffLabel_, kIdAutoOff, kIdAutoOffLabel);
  form->addRow(label(readertext::kAutoOff, autoOff_), autoOffRow);
  QHBoxLayout* backlightRow = sliderRow(backlight_, backlightLabel_, kIdBacklight, kIdBacklightLabel);
  form->addRow(label(readertext::kBacklight, backlight_), backlightRow);
  QLabel* contrastText = nullptr;
  QHBoxLayout* contrastRow = sliderRow(contrast_, contrastText, kIdContrast, kIdContrastLabel);
  QLabel* contrastLabel = label(readertext::kContrast, contrast_);
  form->addRow(contrastLabel, contrastRow);
  // The contrast is the station's own: shown nowhere, never written.
  contrastLabel->hide();
  contrastText->hide();
  contrast_->hide();
  contrast_->setEnabled(false);
  layout->addLayout(form);
  rechargeable_ = new QCheckBox(DisplayText(readertext::kRechargeable), this);
  SetControlId(rechargeable_, kIdRechargeable);
  layout->addWidget(rechargeable_);
  deleteBlocks_ = new QCheckBox(DisplayText(readertext::kStationDeleteBlocks), this);
  SetControlId(deleteBlocks_, kIdDeleteBlocks);
  layout->addWidget(deleteBlocks_);
  auto* password = new QPushButton(DisplayText(readertext::kStationChangePassword), this);
  SetControlId(password, kIdChangePassword);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(password);
  layout->addLayout(buttonRow);
  layout->addStretch(1);
  connect(password, &QPushButton::clicked, this, [this] {
    CWizPage_ProgTeskPassword dialog(list_, this);
    dialog.DoModal();
  });
  connect(date_, &QComboBox::currentIndexChanged, this, [this] { ShowSamples(); });
  connect(time_, &QComboBox::currentIndexChanged, this, [this] { ShowSamples(); });
  connect(autoOff_, &QSlider::valueChanged, this, [this] { ShowLabels(); });
  connect(backlight_, &QSlider::valueChanged, this, [this] { ShowLabels(); });
}

bool CWizPage_ProgTeskGeneral::OnInitDialog() {
  CWizardPage::OnInitDialog();
  const std::vector<CLogger*> devices = ConfiguredDevices(list_);
  // Each start value leaves the first device's own unchanged: all bits set for the AND, none for
  // the OR, the widest span for the bounds.
  uint32_t offered = 0xFFFFFFFF, flags = 0;
  uint16_t units = 0xFFFF, limit = 0xFFFF;
  double autoOff[2] = {0, 65535}, light[2] = {0, 65535};
  for (CLogger* device : devices) {
    const CConfigRecords records(device);
    offered &= records.U32(kStationOffered);
    flags |= records.U32(kStationFlags);
    units &= device->Display().unitMask;
    limit = std::min(limit, device->Info().maxDescriptionLength);
    // The ranges are intersected: devices with 1 to 10 and 5 to 30 leave 5 to 10.
    autoOff[0] = std::max(autoOff[0], records.DisplayF64(kAutoOffBounds[0]));
    autoOff[1] = std::min(autoOff[1], records.DisplayF64(kAutoOffBounds[1]));
    light[0] = std::max(light[0], records.DisplayF64(kBacklightBounds[0]));
    light[1] = std::min(light[1], records.DisplayF64(kBacklightBounds[1]));
    // The step of the last device that tells one; kept for this run only.
    if (const double step = records.DisplayF64(kBacklightStep); step > 0) step_ = step;
  }
  // With no device the AND never ran and would still offer everything.
  if (devices.empty()) offered = 0;
  description_->setMaxLength(devices.empty() ? 127 : std::min<int>(std::max<int>(limit - 1, 0), kDescriptionField - 1));
  AddTemperatureUnits(unit_, (units & 1) != 0, (units & 2) != 0);
  unit_->setEnabled(unit_->count() > 1);
  // Without the second order or clock mode only the longer form can be added, as a single entry: 3
  // if a device already has that mode set, else 1. A list with fewer than two entries is disabled.
  auto fill = [](CMyComboBox* combo, bool both, bool longer, bool present) {
    if (both) {
      combo->AddString(QString(), 0);
      combo->AddString(QString(), 2);
    }
    if (longer && both) {
      combo->AddString(QString(), 1);
      combo->AddString(QString(), 3);
    } else if (longer) {
      combo->AddString(QString(), present ? 3 : 1);
    }
    combo->setEnabled(combo->count() > 1);
  };
  fill(date_, (offered & kMonthFirst) != 0, (offered & kFourDigitYear) != 0, (flags & kMonthFirst) != 0);
  fill(time_, (offered & kClock24) != 0, (offered & kSeconds) != 0, (flags & kClock24) != 0);
  // fill adds entries with empty texts; their captions are made here from the choice stored as
  // item data.
  for (int i = 0; i < date_->count(); ++i) date_->setItemText(i, DatePattern(static_cast<int>(date_->GetItemDataAt(i))));
  for (int i = 0; i < time_->count(); ++i) time_->setItemText(i, TimePattern(static_cast<int>(time_->GetItemDataAt(i))));
  // Ranges that do not overlap, such as 1 to 4 and 6 to 9, give a lower bound of 6 and an upper of
  // 4; the max turns that into 6 to 6, which the clamps in UpdateData rely on.
  autoOff_->setRange(static_cast<int>(autoOff[0]), static_cast<int>(std::max(autoOff[0], autoOff[1])));
  // In steps, not in the device's unit: bounds of 10 to 60 with a step of 5 become positions 2 to
  // 12.
  backlight_->setRange(static_cast<int>(light[0] / step_), static_cast<int>(std::max(light[0], light[1]) / step_));
  rechargeable_->setEnabled((offered & kRechargeable) != 0);
  // Deletion is never preset from the devices, and UpdateData(false) leaves the box alone, so it
  // takes a tick by the user.
  deleteBlocks_->setChecked(false);
  if (list_ == nullptr) {
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
  }
  UpdateData(false);
  return true;
}

void CWizPage_ProgTeskGeneral::ShowSamples() {
  const LocaleInfo locale = LocaleInfoFromQLocale(QLocale());
  dateSample_->setText(date_->currentIndex() >= 0 ? DateSample(DatePattern(static_cast<int>(ChosenData(date_)))) : QString());
  // The pattern is made before the index is checked; the clamp in TimePattern covers the case of
  // no selection.
  const std::optional<std::string> time =
      plat::FormatTime(plat::LocalNow(), TimePattern(static_cast<int>(ChosenData(time_))).toStdString(), locale.names);
  timeSample_->setText(time_->currentIndex() >= 0 && time ? QString::fromStdString(*time) : QString());
}

void CWizPage_ProgTeskGeneral::ShowLabels() {
  autoOffLabel_->setText(WithNumber(14052, autoOff_->value()));
  // Turns the position back into the device's unit: position 3 with a step of 5 shows 15.
  backlightLabel_->setText(WithNumber(14051, std::llround(backlight_->value() * step_)));
}

// Returns true on every path, so this page never holds up a move. The wizard saves on Back as well
// as on Next, and a tab click can save twice (in OnTabClicked, then in SetActivePage), so a save
// must bear repeating.
bool CWizPage_ProgTeskGeneral::UpdateData(bool save) {
  if (list_ == nullptr) return true;
  const std::vector<CLogger*> devices = ConfiguredDevices(list_);
  if (!save) {
    std::string description;
    uint16_t unit = 0;
    uint32_t flags = 0;
    double autoOff = 0, light = 0;
    for (CLogger* device : devices) {
      const CConfigRecords records(device);
      const std::string text = LibraryText(device->Info().description, kDescriptionField);
      // An empty description does not replace one already found, so the last non-empty one shows;
      // the unit is simply the last device's.
      if (!text.empty()) description = text;
      unit = device->Display().templateValue;
      flags |= records.U32(kStationFlags);
      autoOff += records.DisplayF64(kAutoOffAt);
      light += records.DisplayF64(kBacklightAt);
    }
    // The sliders start at the mean: devices with 10 and 20 show 15. Without devices the sums stay
    // 0 and the division is skipped.
    if (!devices.empty()) {
      autoOff /= static_cast<double>(devices.size());
      light /= static_cast<double>(devices.size());
    }
    description_->setText(QString::fromStdString(description));
    // Selects by position, so it relies on the unit with value 1 being the first entry.
    if (unit_->count() > 1) unit_->setCurrentIndex(unit == 1 ? 0 : 1);
    const int date = (flags & kDateBits) == kDateBits ? 3 : (flags & kMonthFirst) != 0 ? 2 : (flags & kFourDigitYear) != 0 ? 1 : 0;
    const int time = (flags & kTimeBits) == kTimeBits ? 3 : (flags & kClock24) != 0 ? 2 : (flags & kSeconds) != 0 ? 1 : 0;
    // A form the devices do not offer in its longer variant (the four-digit year, the
    // seconds) keeps its order and clock mode: the shorter entry, else the first.
    for (auto [combo, choice] : {std::pair{date_, date}, std::pair{time_, time}}) {
      // Clearing bit 0 drops only the longer form: 3 falls back to 2, and 1 to 0.
      if (!combo->SelectData(choice)) combo->SelectData(choice & ~1);
    }
    autoOff_->setValue(std::clamp(static_cast<int>(std::llround(autoOff)), autoOff_->minimum(), autoOff_->maximum()));
    backlight_->setValue(std::clamp(static_cast<int>(std::llround(light / step_)), backlight_->minimum(), backlight_->maximum()));
    rechargeable_->setChecked((flags & kRechargeable) != 0);
    // Called outright because Qt signals only a change: a slider or combo already at its value
    // would leave its text unwritten.
    ShowSamples();
    ShowLabels();
    return true;
  }
  const std::string description = description_->text().toStdString();
  // -1 marks a list without a selection, and the loop then leaves those format bits as they are.
  const intptr_t date = date_->currentIndex() >= 0 ? ChosenData(date_) : -1;
  const intptr_t time = time_->currentIndex() >= 0 ? ChosenData(time_) : -1;
  const intptr_t unit = ChosenData(unit_);
  for (CLogger* device : devices) {
    CConfigRecords records(device);
    PutFieldText(records.Info().description, kDescriptionField, description);
    // Starts from the device's own flags, so bits this page does not handle survive the save.
    uint32_t flags = records.U32(kStationFlags);
    const uint32_t offers = records.U32(kStationOffered);
    // A format without a choice keeps the device's, and the battery bit is written only to
    // a device that offers it.
    if (date >= 0) flags = (flags & ~kDateBits) | DateFlags(static_cast<int>(date));
    if (time >= 0) flags = (flags & ~kTimeBits) | TimeFlags(static_cast<int>(time));
    if ((offers & kRechargeable) != 0) flags = rechargeable_->isChecked() ? flags | kRechargeable : flags & ~kRechargeable;
    records.SetU32(kStationFlags, flags);
    if (unit > 0) records.SetU16(kStationUnit, static_cast<uint16_t>(unit));
    records.SetDisplayF64(kAutoOffAt, autoOff_->value() * records.DisplayF64(kAutoOffFactor));
    const double own = records.DisplayF64(kBacklightStep);
    // The position is scaled by the device's own step, and step_ stands in for a device that tells
    // none: position 3 with an own step of 10 writes 30.
    records.SetDisplayF64(kBacklightAt, backlight_->value() * (own > 0 ? own : step_));
    if (deleteBlocks_->isChecked()) RequestDataBlockDeletion(records);
    records.Commit();
  }
  return true;
}
