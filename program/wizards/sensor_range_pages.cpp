/*
 * Builds three wizard pages that edit several sensor records at once: the measuring range and
 * units, the pulse input, and the specified limits with their increment. Constructors create the
 * controls and end in Load, which fills in a value where the sensors agree on it. UpdateData leads
 * either back to Load or on to Store, which checks the input for the whole list before it writes a
 * record, so a refusal leaves the records as they were. Flags set by user input tell Store which
 * controls count. A changed range also moves limits lying outside it, which is where the limits
 * page then starts.
 */
#include "program/wizards/sensor_range_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "program/binding/resource_module.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/wizards/multibit_wizard.h"

namespace {

constexpr uint32_t kStrMinimumLabel = 7170;
constexpr uint32_t kStrMaximumLabel = 7171;
constexpr uint32_t kStrUnitsLabel = 7172;
constexpr uint32_t kStrLoop = 7173;
constexpr uint32_t kStrOutputLabel = 7174;
constexpr uint32_t kStrPulsesLabel = 7175;
constexpr uint32_t kStrValueLabel = 7176;
constexpr uint32_t kStrMaxValueLabel = 7177;
constexpr uint32_t kStrRangeLabel = 7178;
constexpr uint32_t kStrIncrementLabel = 7179;
constexpr uint32_t kStrOptimise = 7180;
constexpr uint32_t kStrIncrementNote = 1718;
constexpr uint32_t kStrMilliAmp = 14025;
constexpr uint32_t kWordMaximum = 7221, kWordMinimum = 7222, kWordIncrement = 7223, kWordPulseValue = 7231;
constexpr uint32_t kMsgNotNumber = 7230, kMsgSpecRange = 7227, kMsgSpecOrder = 7228, kMsgSpecStep = 7229;
constexpr uint32_t kMsgMaxAboveMin = 20122, kMsgOverflow = 20115, kMsgMagnitude = 20116, kMsgOldSoftware = 20117;
constexpr uint32_t kMsgNoPulses = 20107, kMsgNoMaximum = 20108, kMsgNoValue = 20109, kMsgNoUnits = 20111;
constexpr uint32_t kMsgTooManyPulses = 20113, kMsgTooManyDigits = 20114, kMsgMaxZero = 20118;
// The mask tells the temperature units from the rest: only a unit under it is converted when the
// combo changes or when Store writes the range.
constexpr uint16_t kTemperatureUnits = kUnitCelsius | kUnitFahrenheit | kUnitKelvin;

// The code goes into the combo as item data, and the two string ids make up the text "name
// (symbol)".
struct UnitEntry {
  uint16_t unit;
  uint32_t name, symbol;
};
constexpr UnitEntry kUnits[] = {{kUnitCelsius, 14010, 14020}, {kUnitFahrenheit, 14011, 14021}, {kUnitKelvin, 14012, 14022}};

// Message arguments pass through printf-style varargs, which need a plain char pointer. The
// returned string is a temporary, so its c_str() holds until the end of the full expression: use
// it inside the call and do not keep the pointer.
std::string Utf8(uint32_t id) { return DisplayText(id).toStdString(); }

QString UnitSymbol(uint16_t unit) { return DisplayText(static_cast<uint32_t>(GetUnitStringId(unit))); }

// Text longer than the field is cut. Clearing the whole array first and copying at most its size
// less one leaves a terminating zero, and no tail of a longer earlier text stays behind.
void SetUnitsText(SENSOR_RECORD& r, const QString& text) {
  const std::string stored = ToLibraryText(text.toStdString());
  std::memset(r.UnitsText, 0, sizeof r.UnitsText);
  std::strncpy(r.UnitsText, stored.c_str(), sizeof r.UnitsText - 1);
}

// The display decimals again, held to 16 bits.
void RecomputeWidth(SENSOR_RECORD& r) {
  r.UpdateValueWidth();
  r.displayDecimals = std::clamp(r.displayDecimals, -32768, 32767);
}

// Counts the digits before the decimal point after rounding to a whole number, without the sign:
// -50 gives 2, 0 gives 1, and 9999.6 gives 5 because it prints as 10000. The buffer holds the
// largest double, which has 309 digits.
int Digits(double value) {
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", std::fabs(value));
  return static_cast<int>(std::strlen(text));
}

// Tells whether the value, once multiplied by the scale, is a whole number that fits 16 bits. With
// scale 10, 12.3 becomes 123 and passes, while 12.34 becomes 123.4 and fails. The tolerance of
// 1e-8 absorbs the binary rounding of decimal fractions.
bool Whole16(double value, double scale, bool isSigned) {
  const double v = value * scale;
  if (std::fabs(v - std::round(v)) > 1e-8) return false;
  return isSigned ? (v >= -32768 && v <= 32767) : (v >= 0 && v <= 65535);
}

}  // namespace

// Counts the digits from the first non-zero one to the last, skipping signs and separators.
// "0.0250" leaves 00250 and gives 2, "1200" also gives 2, "1.05" gives 3, and a text of zeros
// gives 0, which the pulse page uses to detect a zero maximum.
int SignificantDigits(const QString& text) {
  int first = -1, last = -1, n = 0;
  QString digits;
  for (QChar c : text) {
    if (c.isDigit()) digits += c;
  }
  for (int i = 0; i < digits.size(); ++i) {
    if (digits[i] != QLatin1Char('0')) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first >= 0) n = last - first + 1;
  return n;
}

// Gives the place of the leading digit: minus the number of integer digits, or for a fraction the
// place of its first non-zero decimal. "12.5" gives -2, "0.05" gives 2 and "0" gives 0, so the
// larger number has the smaller result.
int SignificantPosition(const QString& text) {
  int integerDigits = 0, decimal = 0;
  bool afterPoint = false, leading = true;
  for (QChar c : text) {
    if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
      // The decimal separator: the last '.' or ',' of the text (a group separator comes
      // before three digits and another separator or the end).
      afterPoint = true;
      continue;
    }
    if (!c.isDigit()) continue;
    if (!afterPoint) {
      if (leading && c == QLatin1Char('0')) continue;
      leading = false;
      ++integerDigits;
    } else {
      ++decimal;
      if (integerDigits == 0 && c != QLatin1Char('0')) return decimal;
    }
  }
  return -integerDigits;
}

// ---- CWizPage_SensorRange ---------------------------------------------------------------

CWizPage_SensorRange::CWizPage_SensorRange(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent) {
  auto* form = new QFormLayout(this);
  QLineEdit* minimum = AddEdit(form, kIdMinimum, kStrMinimumLabel);
  QLineEdit* maximum = AddEdit(form, kIdMaximum, kStrMaximumLabel);
  // The typed units and the temperature scales share one row beside their label: only
  // one of them shows, and the label names whichever does.
  auto* units = new QLineEdit(this);
  SetControlId(units, kIdUnits);
  units->setMaxLength(8);
  auto* combo = new QComboBox(this);
  SetControlId(combo, kIdUnitCombo);
  auto* unitsRow = new QHBoxLayout;
  unitsRow->addWidget(units);
  unitsRow->addWidget(combo);
  unitsLabel_ = new QLabel(DisplayText(kStrUnitsLabel), this);
  unitsLabel_->setBuddy(units);
  form->addRow(unitsLabel_, unitsRow);
  QCheckBox* loop = AddCheck(form, kIdLoop, kStrLoop);
  auto* output = new QHBoxLayout;
  for (int id : {kIdOutputLow, kIdOutputHigh}) {
    auto* label = new QLabel(this);
    SetControlId(label, id);
    output->addWidget(label);
  }
  auto* outputLabel = new QLabel(DisplayText(kStrOutputLabel), this);
  outputLabel->setObjectName(QStringLiteral("outputLabel"));
  form->addRow(outputLabel, output);
  // The textEdited signal comes from typing and not from setText, so values that Load puts in the
  // edits do not count as the user's.
  connect(minimum, &QLineEdit::textEdited, this, [this] { minEdited_ = true; });
  connect(maximum, &QLineEdit::textEdited, this, [this] { maxEdited_ = true; });
  connect(units, &QLineEdit::textEdited, this, [this] { unitsEdited_ = true; });
  connect(combo, qOverload<int>(&QComboBox::activated), this, [this] { OnUnitChange(); });
  // The clicked signal arrives after the box has changed state, so ShowLoopOutput reads the new
  // one. Setting the state from code does not emit it, which lets Load show the adapter's own
  // output range undisturbed.
  connect(loop, &QCheckBox::clicked, this, [this, loop] {
    loop->setTristate(false);
    ShowLoopOutput();
  });
  // Load finds its controls by id and by object name, so it has to follow the creation of all of
  // them.
  Load();
}

// The first sensor with a unit block becomes the head and the others are compared with it. Minimum
// and maximum are filled in when both scale ends agree, the units when their texts agree. What may
// be edited is gathered differently: one sensor that allows it is enough.
void CWizPage_SensorRange::Load() {
  bool u = false, c = false, r = false;
  uint16_t codes = 0;
  decimals_ = 0;
  bool first = true, sameScale = true, sameUnits = true, sameLoop = true, anyNotAnalogue = false;
  const SENSOR_RECORD* head = nullptr;
  CTriState mode;
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& s = item->record;
    const SENSOR_UNIT_BLOCK* b = s.UnitBlock();
    if (b == nullptr) continue;
    u = u || (b->Flags & kBlockUnitsEditable) != 0;
    c = c || b->UnitCode == kUnitCustom;
    // Temperature sensors do not make the range editable, even when their block carries the
    // editable flag.
    r = r || (s.SensorType != kSensorTemperature && (b->Flags & kBlockRangeEditable) != 0);
    codes |= b->UnitCode;
    // The sensor with the most decimals decides for the page, so that none of them has its values
    // shown more coarsely than it keeps them.
    decimals_ = std::max<int>(decimals_, s.Decimals);
    mode.Add((s.ChannelFlags & kChannelInterfaceMode) != 0);
    anyNotAnalogue = anyNotAnalogue || s.SensorType != kSensorAnalogue;
    if (first) {
      head = &s;
      first = false;
      continue;
    }
    const SENSOR_UNIT_BLOCK* hb = head->UnitBlock();
    sameScale = sameScale && b->ScaleLow == hb->ScaleLow && b->ScaleHigh == hb->ScaleHigh;
    sameUnits = sameUnits && std::strncmp(s.UnitsText, head->UnitsText, sizeof s.UnitsText) == 0;
    sameLoop = sameLoop && (s.flags & SENSOR_RECORD::kAdapterFitted) == (head->flags & SENSOR_RECORD::kAdapterFitted) &&
               s.adapterHigh == head->adapterHigh && s.adapterLow == head->adapterLow && s.adapterUnit == head->adapterUnit;
  }
  if (head != nullptr && sameScale) {
    ShowNumber(kIdMinimum, head->UnitBlock()->ScaleLow, decimals_);
    ShowNumber(kIdMaximum, head->UnitBlock()->ScaleHigh, decimals_);
  }
  if (head != nullptr && sameUnits) SetItemText(kIdUnits, QString::fromStdString(LibraryText(head->UnitsText, sizeof head->UnitsText)));
  const bool loop = head != nullptr && sameLoop && (head->flags & SENSOR_RECORD::kAdapterFitted) != 0;
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kIdLoop));
  if (loop) {
    outputUnit_ = DisplayText(head->adapterUnit).left(8);
    SetItemText(kIdOutputLow, FixedText(head->adapterLow, 1) + " " + outputUnit_);
    SetItemText(kIdOutputHigh, FixedText(head->adapterHigh, 1) + " " + outputUnit_);
  }
  // A true `loop` implies that a head exists, so the short circuit keeps a null head from being
  // read here.
  box->setVisible(loop && head->adapterUnit == kStrMilliAmp);
  // The output range belongs to a loop adapter only.
  for (QWidget* w : {GetDlgItem(kIdOutputLow), GetDlgItem(kIdOutputHigh),
                     static_cast<QWidget*>(findChild<QLabel*>(QStringLiteral("outputLabel")))}) {
    if (w != nullptr) w->setVisible(loop);
  }
  // One sensor of another type than analogue forces the third state, which Store takes as an
  // instruction to leave the mode bit of every sensor alone.
  SetTriState(box, anyNotAnalogue ? 2 : mode.State());
  const bool fixed = (Settings() & kSensorWizFixedRangeAdapter) != 0;
  // With a fixed-range adapter, the range and the units stay locked unless the sensors share the
  // same fitted adapter.
  if (fixed && !loop) r = u = false;
  // The mask 0x0B is 1 + 2 + 8, the three temperature codes. Codes 1 and 4 together give 5, and 5
  // & 0x0B is 1, so the combo shows; code 4 alone gives 0 and the typed units show. A shared loop
  // adapter uses typed units whatever the codes are.
  const uint16_t t = loop ? 0 : static_cast<uint16_t>(codes & 0x0B);
  if (fixed && t == 0) c = false;
  EnableRow(kIdMinimum, r);
  EnableRow(kIdMaximum, r);
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdUnitCombo));
  combo->clear();
  GetDlgItem(kIdUnits)->setVisible(t == 0);
  combo->setVisible(t != 0);
  unitsLabel_->setBuddy(t == 0 ? GetDlgItem(kIdUnits) : combo);
  EnableRow(kIdUnits, u);
  if (!c) {
    for (const UnitEntry& e : kUnits) {
      if ((codes & e.unit) != 0) combo->addItem(DisplayText(e.name) + " (" + DisplayText(e.symbol) + ")", static_cast<int>(e.unit));
    }
    lastUnit_ = combo->count() > 0 ? static_cast<uint16_t>(combo->itemData(0).toInt()) : 0;
    // The values are shown in the unit of the sensors' block.
    if (head != nullptr && (head->UnitBlock()->UnitCode & kTemperatureUnits) != 0) lastUnit_ = head->UnitBlock()->UnitCode;
    EnableRow(kIdUnitCombo, combo->count() >= 2);
    if (combo->count() < 2) {
      combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    } else {
      // The scale from the settings is preselected if the sensors offer it, otherwise the first
      // entry. The numbers are then converted to match: a head in Celsius with a maximum of 100
      // shows 212 when Fahrenheit is selected.
      const int at = combo->findData(static_cast<int>(TemperatureScale()));
      combo->setCurrentIndex(at >= 0 ? at : 0);
      ShowInSelectedUnit();
    }
  }
}

void CWizPage_SensorRange::OnUnitChange() {
  // The activated signal is also sent when the user picks the entry already selected, so that too
  // counts as choosing a unit.
  unitChosen_ = GetComboSelData(kIdUnitCombo) > 0;
  const uint16_t before = lastUnit_;
  ShowInSelectedUnit();
  // Values shown in another unit are the user's values in that unit.
  if (lastUnit_ != before) minEdited_ = maxEdited_ = true;
}

// Converts the two shown numbers from `lastUnit_` to the selected unit and then records the new
// one. Recording it last matters, as the old unit is the source of both conversions. Without a
// selected unit nothing changes.
void CWizPage_SensorRange::ShowInSelectedUnit() {
  const intptr_t unit = GetComboSelData(kIdUnitCombo);
  if (unit <= 0) return;
  if ((lastUnit_ & kTemperatureUnits) != 0 && lastUnit_ != unit) {
    for (int id : {kIdMinimum, kIdMaximum}) {
      double v = 0;
      // An edit without a readable number, such as one left empty because the sensors differ,
      // stays as it is.
      if (!ReadNumber(id, v)) continue;
      ShowNumber(id, ConvertTemperatureUnits(v, static_cast<uint16_t>(unit), lastUnit_), decimals_);
    }
  }
  lastUnit_ = static_cast<uint16_t>(unit);
}

// Switches the shown lower end between 4.0 when ticked and 0.0 when not, with 20.0 at the top in
// both cases. Only the texts change here; Store carries the box's state into the channel flags.
void CWizPage_SensorRange::ShowLoopOutput() {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kIdLoop));
  SetItemText(kIdOutputLow, FixedText(box->isChecked() ? 4.0 : 0.0, 1) + " " + outputUnit_);
  SetItemText(kIdOutputHigh, FixedText(20.0, 1) + " " + outputUnit_);
}

bool CWizPage_SensorRange::UpdateData(bool save) {
  if (!save) {
    Load();
    return true;
  }
  return Store();
}

// Works on copies of the records and writes them back once every sensor has passed, because a
// check can fail on a later sensor after earlier ones have been worked out.
bool CWizPage_SensorRange::Store() {
  double minimum = 0, maximum = 0;
  const bool minText = !GetItemText(kIdMinimum).trimmed().isEmpty();
  const bool maxText = !GetItemText(kIdMaximum).trimmed().isEmpty();
  // An empty edit that was not touched means the sensors differ, so their own values stand. An
  // edit the user emptied does apply, then fails to read as a number and is refused.
  const bool minApplies = GetDlgItem(kIdMinimum)->isEnabled() && (minText || minEdited_);
  const bool maxApplies = GetDlgItem(kIdMaximum)->isEnabled() && (maxText || maxEdited_);
  if (minApplies && !ReadNumber(kIdMinimum, minimum))
    return Refuse(FormatMessage(kMsgNotNumber, Utf8(kWordMinimum).c_str()), kIdMinimum);
  if (maxApplies && !ReadNumber(kIdMaximum, maximum))
    return Refuse(FormatMessage(kMsgNotNumber, Utf8(kWordMaximum).c_str()), kIdMaximum);
  if (minApplies && maxApplies && maximum <= minimum) return Refuse(DisplayText(kMsgMaxAboveMin), kIdMinimum);

  // Units: the typed text, or the unit chosen in the combo. A unit the user left as it
  // was stays as each sensor has it, its text included (a logger may spell "C" where
  // the program shows "°C").
  bool unitsApply = false;
  uint16_t chosen = kUnitCustom;
  QString unitsText;
  // isHidden reports whether this control was itself hidden by Load. isVisible would also be false
  // while the page around it is not on screen.
  const bool typedUnits = !GetDlgItem(kIdUnits)->isHidden();
  if (typedUnits) {
    unitsText = GetItemText(kIdUnits);
    unitsApply = unitsEdited_;
  } else {
    const intptr_t unit = GetComboSelData(kIdUnitCombo);
    chosen = unit > 0 ? static_cast<uint16_t>(unit) : TemperatureScale();
    unitsApply = unitChosen_;
    unitsText = UnitSymbol(TemperatureScale());
  }
  const uint16_t scale = TemperatureScale();
  // The temperature unit Minimum and Maximum are shown in; each sensor takes them in the
  // unit it keeps its scale in.
  const uint16_t shownIn = !typedUnits && (lastUnit_ & kTemperatureUnits) != 0 ? lastUnit_ : 0;
  const int loopState = TriState(qobject_cast<QCheckBox*>(GetDlgItem(kIdLoop)));

  // Every sensor is worked out first; none is written while one of them is refused.
  std::vector<SENSOR_RECORD> results;
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    SENSOR_RECORD r = item->record;
    SENSOR_UNIT_BLOCK* b = r.UnitBlock();
    if (b == nullptr) {
      // A sensor without a unit block still gets its entry, since the write-back pairs results
      // with the non-null items by position.
      results.push_back(r);
      continue;
    }
    // State 2 means mixed or left alone, so each sensor then keeps its own bit.
    if (loopState != 2) {
      r.ChannelFlags = static_cast<uint16_t>(loopState == 1 ? r.ChannelFlags | kChannelInterfaceMode
                                                            : r.ChannelFlags & ~kChannelInterfaceMode);
    }
    const double oldLow = b->ScaleLow, oldHigh = b->ScaleHigh;
    const uint16_t keptIn = unitsApply && chosen != kUnitCustom ? scale : b->UnitCode;
    // Typed in another temperature unit: into the sensor's before anything is set or
    // held against it.
    const bool convert = shownIn != 0 && (keptIn & kTemperatureUnits) != 0 && keptIn != shownIn;
    // With Fahrenheit shown and a sensor that keeps Celsius, a typed maximum of 212 is stored as
    // 100. The conversion takes the target unit first and the source unit second. Checks below
    // therefore compare numbers in the sensor's own unit.
    if (minApplies) b->ScaleLow = b->RangeLow = convert ? ConvertTemperatureUnits(minimum, keptIn, shownIn) : minimum;
    if (maxApplies) b->ScaleHigh = b->RangeHigh = convert ? ConvertTemperatureUnits(maximum, keptIn, shownIn) : maximum;
    // A scale the user left alone is the sensor's own, whatever it is (a thermistor's
    // block holds none).
    if ((minApplies || maxApplies) && b->ScaleHigh <= b->ScaleLow)
      return Refuse(DisplayText(kMsgMaxAboveMin), kIdMinimum);
    if (b->ScaleLow != oldLow || b->ScaleHigh != oldHigh) {
      // The wider end sets the decimals, for four digits in all: -50 to 150 gives digit counts 2
      // and 3, so n is 3 and one decimal remains. More than four integer digits would make the
      // count negative and are refused.
      const int n = std::max(Digits(b->ScaleLow), Digits(b->ScaleHigh));
      if (n > 4) return Refuse(DisplayText(kMsgOverflow), kIdMinimum);
      r.Decimals = static_cast<int16_t>(4 - n);
      r.displayDecimals = r.Decimals;
      b->WorkingHigh = b->ScaleHigh;
      b->WorkingLow = b->ScaleLow;
      r.BitsPerSample = LoggerMaxBits(item->logger);
      // Limits still inside the new scale are kept. With a scale narrowed to 0 to 100, a lower
      // limit of -20 moves to 0 together with its alarm, while an upper limit of 80 stays.
      if (b->SpecLow < b->ScaleLow || b->SpecLow > b->ScaleHigh) b->SpecLow = b->AlarmLow = b->ScaleLow;
      if (b->SpecHigh < b->ScaleLow || b->SpecHigh > b->ScaleHigh) b->SpecHigh = b->AlarmHigh = b->ScaleHigh;
    }
    if (unitsApply) {
      b->UnitCode = chosen == kUnitCustom ? kUnitCustom : scale;
      SetUnitsText(r, unitsText);
      r.SetUnitTextId();
    }
    RecomputeWidth(r);
    results.push_back(r);
  }
  size_t i = 0;
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    // The index advances for non-null items only, just as results were pushed above.
    if (item != nullptr) item->record = results[i++];
  }
  return true;
}

// ---- CWizPage_SensorPulse ---------------------------------------------------------------

namespace {
// The length of the period in seconds goes into the combo as item data and is stored unchanged as
// the sensor's pulse period.
struct PeriodEntry {
  uint32_t text, seconds;
};
constexpr PeriodEntry kPeriods[] = {{287, 1}, {285, 60}, {283, 3600}, {281, 86400}};
}  // namespace

CWizPage_SensorPulse::CWizPage_SensorPulse(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent) {
  auto* form = new QFormLayout(this);
  auto* pulsesRow = new QHBoxLayout;
  auto* pulses = new QLineEdit(this);
  SetControlId(pulses, kIdPulses);
  auto* pulsesLabel = new QLabel(DisplayText(kStrPulsesLabel), this);
  SetControlId(pulsesLabel, kIdPulsesLabel);
  auto* period = new QComboBox(this);
  SetControlId(period, kIdPeriod);
  pulsesLabel->setBuddy(period);
  pulsesRow->addWidget(pulses);
  pulsesRow->addWidget(pulsesLabel);
  pulsesRow->addWidget(period);
  form->addRow(pulsesRow);
  AddEdit(form, kIdValue, kStrValueLabel);
  QLineEdit* units = AddEdit(form, kIdUnits, kStrUnitsLabel);
  auto* maxRow = new QHBoxLayout;
  auto* maximum = new QLineEdit(this);
  SetControlId(maximum, kIdMaximum);
  auto* unitsLabel = new QLabel(this);
  SetControlId(unitsLabel, kIdUnitsLabel);
  auto* periodSet = new QComboBox(this);
  SetControlId(periodSet, kIdPeriodSet);
  maxRow->addWidget(maximum);
  maxRow->addWidget(unitsLabel);
  maxRow->addWidget(periodSet);
  auto* maxLabel = new QLabel(DisplayText(kStrMaxValueLabel), this);
  maxLabel->setBuddy(maximum);
  form->addRow(maxLabel, maxRow);
  for (QComboBox* combo : {period, periodSet}) {
    for (const PeriodEntry& e : kPeriods) combo->addItem(DisplayText(e.text), static_cast<int>(e.seconds));
    combo->setCurrentIndex(-1);
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this] { ShowUnitsLabel(); });
  }
  // Unlike textEdited, textChanged also follows text set by Load, so the label beside the maximum
  // keeps up with the units in both cases.
  connect(units, &QLineEdit::textChanged, this, [this] { ShowUnitsLabel(); });
  Load();
}

// Compares the sensors field by field with the first one that has a unit block, and fills in those
// fields on which all agree. The interface mode bit decides which period combo is used: beside the
// pulses when no sensor has it, beside the maximum when all have it.
void CWizPage_SensorPulse::Load() {
  const SENSOR_RECORD* head = nullptr;
  bool sameUnits = true, samePeriod = true, samePulses = true, sameValue = true, sameMax = true;
  bool editable = false;
  uint16_t unitsLength = 0;
  CTriState mode;
  decimals_ = 0;
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& s = item->record;
    const SENSOR_UNIT_BLOCK* b = s.UnitBlock();
    if (b == nullptr) continue;
    decimals_ = std::max(decimals_, s.displayDecimals);
    unitsLength = std::max(unitsLength, s.MaxUnitsLength);
    editable = editable || (b->Flags & kBlockUnitsEditable) != 0;
    mode.Add((s.ChannelFlags & kChannelInterfaceMode) != 0);
    if (head == nullptr) {
      head = &s;
      continue;
    }
    sameUnits = sameUnits && std::strncmp(s.UnitsText, head->UnitsText, sizeof s.UnitsText) == 0;
    samePeriod = samePeriod && s.PulsePeriod == head->PulsePeriod;
    samePulses = samePulses && s.Pulses == head->Pulses;
    sameValue = sameValue && s.PulseValue == head->PulseValue;
    sameMax = sameMax && b->ScaleHigh == head->UnitBlock()->ScaleHigh;
  }
  auto* units = qobject_cast<QLineEdit*>(GetDlgItem(kIdUnits));
  // The shortest limit allowed is 1 and the longest 7. When no sensor has room for units, the
  // length of 0 becomes 1 here and the row is disabled instead.
  units->setMaxLength(std::max<int>(1, std::min<int>(unitsLength, 7)));
  EnableRow(kIdUnits, editable && unitsLength != 0);
  if (head != nullptr) {
    if (sameUnits) units->setText(QString::fromStdString(LibraryText(head->UnitsText, sizeof head->UnitsText)));
    if (samePulses) SetItemText(kIdPulses, QString::number(head->Pulses));
    if (sameValue) ShowNumber(kIdValue, head->PulseValue, decimals_);
    if (sameMax) ShowNumber(kIdMaximum, head->UnitBlock()->ScaleHigh, decimals_);
  }
  auto* period = qobject_cast<QComboBox*>(GetDlgItem(kIdPeriod));
  auto* periodSet = qobject_cast<QComboBox*>(GetDlgItem(kIdPeriodSet));
  // Item data holds positive seconds, so -1 matches no entry and leaves the combo without a
  // selection when the periods differ.
  const int common = head != nullptr && samePeriod ? static_cast<int>(head->PulsePeriod) : -1;
  rateMode_ = false;
  if (mode.State() == 0) {
    period->setCurrentIndex(period->findData(common));
    period->show();
    periodSet->hide();
  } else if (mode.State() == 1) {
    rateMode_ = true;
    QString label = GetItemText(kIdPulsesLabel);
    label.chop(1);
    SetItemText(kIdPulsesLabel, label);
    periodSet->setCurrentIndex(periodSet->findData(common));
    periodSet->show();
    period->hide();
  }
  // The label depends on `rateMode_`, which is settled only after the units text was set, so it is
  // built once more here.
  ShowUnitsLabel();
}

// In rate mode the label ends in a slash and reads on into the period combo beside it: units "l"
// give "l /" followed by the chosen period.
void CWizPage_SensorPulse::ShowUnitsLabel() {
  const QString units = GetItemText(kIdUnits);
  SetItemText(kIdUnitsLabel, rateMode_ ? units + QStringLiteral(" /") : units);
}

bool CWizPage_SensorPulse::UpdateData(bool save) {
  if (!save) {
    Load();
    return true;
  }
  return Store();
}

// Checks the texts, derives one number of decimals that suits both value and maximum, and then
// writes the same settings to all sensors with a unit block. The last possible way out is the
// question before the writing loop, so no sensor is changed alone.
bool CWizPage_SensorPulse::Store() {
  const QString valueText = GetItemText(kIdValue).trimmed();
  const QString maxText = GetItemText(kIdMaximum).trimmed();
  const QString pulsesText = GetItemText(kIdPulses).trimmed();
  const QString units = GetItemText(kIdUnits);
  double value = 0, maximum = 0;
  if (valueText.isEmpty()) return Refuse(DisplayText(kMsgNoValue), kIdValue);
  if (!ReadNumber(kIdValue, value)) return Refuse(FormatMessage(kMsgNotNumber, Utf8(kWordPulseValue).c_str()), kIdValue);
  if (maxText.isEmpty()) return Refuse(DisplayText(kMsgNoMaximum), kIdMaximum);
  if (!ReadNumber(kIdMaximum, maximum)) return Refuse(FormatMessage(kMsgNotNumber, Utf8(kWordMaximum).c_str()), kIdMaximum);
  if (pulsesText.isEmpty()) return Refuse(DisplayText(kMsgNoPulses), kIdPulses);
  if (units.isEmpty()) return Refuse(DisplayText(kMsgNoUnits), kIdUnits);
  // The conversion gives 0 for text that is not an unsigned whole number, and a count of 0 is
  // stored as 1.
  uint32_t pulses = pulsesText.toUInt();
  if (pulses == 0) pulses = 1;
  const intptr_t periodData = GetComboSelData(rateMode_ ? kIdPeriodSet : kIdPeriod);
  const uint32_t period = periodData > 0 ? static_cast<uint32_t>(periodData) : 1;

  // Starting from the largest value lets the strictest sensor win. If no sensor sets a limit, the
  // digits are held to 16 below.
  uint32_t digits = std::numeric_limits<uint32_t>::max(), mostPulses = std::numeric_limits<uint32_t>::max();
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr || item->record.UnitBlock() == nullptr) continue;
    digits = std::min(digits, item->record.MaxSignificantDigits);
    mostPulses = std::min(mostPulses, uint32_t{item->record.PulsesMax});
  }
  if (pulses > mostPulses) return Refuse(FormatMessage(kMsgTooManyPulses, static_cast<unsigned long>(mostPulses)), kIdPulses);
  const int d = static_cast<int>(std::min<uint32_t>(digits, 16));
  const int sValue = SignificantDigits(valueText), sMax = SignificantDigits(maxText);
  if (sValue > d) return Refuse(FormatMessage(kMsgTooManyDigits, static_cast<unsigned long>(d)), kIdValue);
  // The lower end of the scale is written as 0, so a maximum of 0 would leave no range at all.
  if (sMax == 0) return Refuse(DisplayText(kMsgMaxZero), kIdMaximum);
  if (std::max(sValue, sMax) > d) return Refuse(FormatMessage(kMsgTooManyDigits, static_cast<unsigned long>(d)), kIdMaximum);
  // The smaller position belongs to the larger number, and that one decides how many decimals
  // there is room for.
  const int w = std::min(SignificantPosition(valueText), SignificantPosition(maxText));
  // Fills the allowed digits with the larger number. For d = 4, "12.5" has position -2 and gets 2
  // decimals, stored as 1250; "0.05" has position 2 and gets 2 + 4 - 1 = 5 decimals, stored as
  // 5000. The 1 comes off because a fraction's position already counts its first significant
  // digit.
  int decimals = w + d - (w >= 0 ? 1 : 0);
  auto fits = [](double v, int places) {
    const double scaled = v * std::pow(10.0, places);
    return std::fabs(scaled - std::round(scaled)) < 1e-8 && scaled >= 0 && scaled <= 65535;
  };
  // One decimal fewer is tried before refusing, as a number may have few enough digits and still
  // exceed 16 bits. With d = 5, a maximum of 7 gets 4 decimals and becomes 70000, above 65535;
  // with 3 it becomes 7000 and fits.
  if (!fits(value, decimals) || !fits(maximum, decimals)) {
    --decimals;
    if (!fits(maximum, decimals)) return Refuse(DisplayText(kMsgOverflow), kIdMaximum);
    if (!fits(value, decimals)) return Refuse(DisplayText(kMsgOverflow), kIdValue);
  }
  if (decimals < -6 || decimals > 7) return Refuse(DisplayText(kMsgMagnitude), kIdMaximum);
  if (decimals < 0 && ShowMessage(DisplayText(kMsgOldSoftware), fw::MsgIcon::Question, fw::kMbYesNo) != fw::kIdYes) return false;
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    SENSOR_RECORD& r = item->record;
    SENSOR_UNIT_BLOCK* b = r.UnitBlock();
    if (b == nullptr) continue;
    SetUnitsText(r, units);
    r.Pulses = pulses;
    r.PulsePeriod = period;
    r.PulseValue = value;
    b->RangeHigh = b->ScaleHigh = b->WorkingHigh = maximum;
    b->RangeLow = b->ScaleLow = b->WorkingLow = 0;
    r.Decimals = static_cast<int16_t>(decimals);
    RecomputeWidth(r);
  }
  return true;
}

// ---- CWizPage_SensorSpec ----------------------------------------------------------------

CWizPage_SensorSpec::CWizPage_SensorSpec(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent) {
  // The rows keep to their own height at the top of a taller page: a form would share the
  // spare height out among its texts, pushing the range below its label.
  auto* page = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  page->addLayout(form);
  page->addStretch(1);
  auto* range = new QLabel(this);
  SetControlId(range, kIdRange);
  form->addRow(DisplayText(kStrRangeLabel), range);
  const std::pair<int, uint32_t> rows[] = {{kIdMinimum, kStrMinimumLabel}, {kIdMaximum, kStrMaximumLabel},
                                           {kIdIncrement, kStrIncrementLabel}};
  for (const auto& [id, label] : rows) {
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    SetControlId(edit, id);
    auto* spin = new CUpDownCtrl(this);
    // The spin control takes the id after its edit's, so the number following each of these edit
    // ids must stay free.
    SetControlId(spin, id + 1);
    spin->SetBuddy(edit);
    // The init capture copies the id, because the name comes from a structured binding, which
    // C++17 does not let a lambda capture directly.
    spin->m_onStep = [this, id = id](int delta) { Step(id, delta); };
    connect(edit, &QLineEdit::textEdited, this, [this, id = id] { EditedFlag(id) = true; });
    row->addWidget(edit);
    row->addWidget(spin);
    auto* text = new QLabel(DisplayText(label), this);
    text->setBuddy(edit);
    form->addRow(text, row);
  }
  auto* multibit = new QPushButton(DisplayText(kStrOptimise), this);
  SetControlId(multibit, kIdMultibit);
  connect(multibit, &QPushButton::clicked, this, [this] { OnMultibit(); });
  form->addRow(multibit);
  auto* note = new QLabel(DisplayText(kStrIncrementNote), this);
  SetControlId(note, 30121);
  note->setWordWrap(true);
  form->addRow(note);
  Load();
}

// Also clears the edited flags, so after a reload nothing counts as the user's input until it is
// typed or stepped again. Texts are filled in where the sensors agree, judged separately for the
// limits, the increment and the scale.
void CWizPage_SensorSpec::Load() {
  const SENSOR_RECORD* head = nullptr;
  bool sameSpec = true, sameStep = true, sameScale = true, multibit = false;
  decimals_ = 0;
  minEdited_ = maxEdited_ = stepEdited_ = false;
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& s = item->record;
    const SENSOR_UNIT_BLOCK* b = s.UnitBlock();
    if (b == nullptr) continue;
    decimals_ = std::max(decimals_, s.displayDecimals);
    multibit = multibit || (b->Flags & kBlockMultibit) != 0;
    if (head == nullptr) {
      head = &s;
      continue;
    }
    const SENSOR_UNIT_BLOCK* hb = head->UnitBlock();
    sameSpec = sameSpec && b->SpecLow == hb->SpecLow && b->SpecHigh == hb->SpecHigh;
    sameStep = sameStep && b->Increment == hb->Increment;
    sameScale = sameScale && b->ScaleLow == hb->ScaleLow && b->ScaleHigh == hb->ScaleHigh;
  }
  // The bounds and the decimals have to be set before the first ShowHeld, which clamps to them.
  // Without a sensor there are no bounds, and `held_` turns the clamping off.
  held_ = head != nullptr;
  if (head != nullptr) {
    const SENSOR_UNIT_BLOCK* hb = head->UnitBlock();
    lowest_ = hb->ScaleLow;
    highest_ = hb->ScaleHigh;
    if (sameSpec) {
      ShowHeld(kIdMinimum, hb->SpecLow);
      ShowHeld(kIdMaximum, hb->SpecHigh);
    }
    if (sameStep) ShowHeld(kIdIncrement, hb->Increment);
    if (sameScale) SetItemText(kIdRange, QString::fromStdString(head->FormatSensorRange(false, true)));
  }
  GetDlgItem(kIdMultibit)->setVisible((Settings() & kSensorWizMultibitInline) == 0 && multibit);
}

void CWizPage_SensorSpec::Step(int id, int delta) {
  double v = 0;
  ReadNumber(id, v);
  // A step is five units of the last shown decimal: 0.05 with two decimals, 0.5 with one, and 1
  // when none are shown.
  const double step = decimals_ > 0 ? 5.0 * std::pow(10.0, -decimals_) : 1.0;
  ShowHeld(id, v + delta * step);
  // The new text is set by code, which sends no textEdited, so the flag is set by hand; otherwise
  // Store would ignore a stepped value.
  EditedFlag(id) = true;
}

// Any id other than minimum or maximum leads to the increment's flag. The reference lets callers
// set the flag through it.
bool& CWizPage_SensorSpec::EditedFlag(int id) {
  return id == kIdMinimum ? minEdited_ : id == kIdMaximum ? maxEdited_ : stepEdited_;
}

void CWizPage_SensorSpec::ShowHeld(int id, double value) {
  if (held_) {
    // The bounds on the grid of the shown decimals, inside the values accepted, so that
    // the number shown reads back as one the page accepts.
    const double grid = std::pow(10.0, decimals_);
    // Rounds inwards: with one decimal, a lowest value of 0.04 becomes 0.1 and a highest of 99.97
    // becomes 99.9. The slack of 1e-6 keeps a bound already on the grid from moving a whole step
    // through binary rounding.
    auto up = [grid](double v) { return std::ceil(v * grid - 1e-6) / grid; };
    auto down = [grid](double v) { return std::floor(v * grid + 1e-6) / grid; };
    double low = up(lowest_), high = down(highest_);
    // An increment is bounded by one unit of the last decimal and by the width of the scale, and
    // not by the scale's ends. When the scale is narrower than one such unit, the lower bound
    // wins.
    if (id == kIdIncrement) {
      low = 1.0 / grid;
      high = std::max(low, down(highest_ - lowest_));
    }
    if (low <= high) value = std::clamp(value, low, high);
  }
  ShowNumber(id, value, decimals_);
}

bool CWizPage_SensorSpec::UpdateData(bool save) {
  if (!save) {
    Load();
    return true;
  }
  return Store();
}

// A first pass checks every sensor and a second one writes, so a refusal at any sensor leaves the
// whole list unchanged.
bool CWizPage_SensorSpec::Store() {
  // Only what the user typed or stepped is checked and written. An edit left alone
  // changes no sensor: the page opens on values it accepts (an increment of one step at
  // least, limits within the first sensor's scale), which need not be what the sensors
  // hold, and empty where the sensors differ.
  struct Entry {
    int id;
    uint32_t word;
    bool applies;
    double value = 0;
  };
  Entry entries[] = {{kIdMinimum, kWordMinimum, minEdited_}, {kIdMaximum, kWordMaximum, maxEdited_},
                     {kIdIncrement, kWordIncrement, stepEdited_}};
  for (Entry& e : entries) {
    if (e.applies && !ReadNumber(e.id, e.value)) return Refuse(FormatMessage(kMsgNotNumber, Utf8(e.word).c_str()), e.id);
  }
  const Entry& minimum = entries[0];
  const Entry& maximum = entries[1];
  const Entry& increment = entries[2];
  // One unit of the last shown decimal, such as 0.01 for two decimals. The comparison below allows
  // 1e-12 less, since neither the power nor the typed number need be exact in binary.
  const double leastStep = std::pow(10.0, -decimals_);
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& r = item->record;
    const SENSOR_UNIT_BLOCK* b = r.UnitBlock();
    if (b == nullptr) continue;
    // A limit that was not edited is taken from the sensor itself. A new minimum of 50 is
    // therefore refused if one sensor's own maximum is 40, even though another sensor would accept
    // it.
    const double low = minimum.applies ? minimum.value : b->SpecLow;
    const double high = maximum.applies ? maximum.value : b->SpecHigh;
    if ((minimum.applies || maximum.applies) && high < low)
      return Refuse(FormatMessage(kMsgSpecOrder, Utf8(kWordMaximum).c_str(), Utf8(kWordMinimum).c_str()), kIdMinimum);
    const std::string units = r.GetUnitText(true);
    for (const Entry* e : {&minimum, &maximum}) {
      if (e->applies && (e->value < b->RangeLow || e->value > b->RangeHigh))
        return Refuse(FormatMessage(kMsgSpecRange, Utf8(e->word).c_str(), decimals_, b->RangeLow, decimals_, b->RangeHigh,
                                    units.c_str()),
                      e->id);
    }
    if (increment.applies && increment.value < leastStep - 1e-12)
      return Refuse(FormatMessage(kMsgSpecStep, Utf8(kWordIncrement).c_str(), decimals_, leastStep, units.c_str()), kIdIncrement);
    // For these two types the numbers must be whole in 16 bits at the sensor's own decimals. The
    // limits may be negative, from -32768 to 32767, while the increment runs from 0 to 65535.
    if (r.SensorType == kSensorPulse || r.SensorType == kSensorAnalogue) {
      const double scale = std::pow(10.0, r.Decimals);
      if (maximum.applies && !Whole16(maximum.value, scale, true)) return Refuse(DisplayText(kMsgOverflow), kIdMaximum);
      if (minimum.applies && !Whole16(minimum.value, scale, true)) return Refuse(DisplayText(kMsgOverflow), kIdMinimum);
      if (increment.applies && !Whole16(increment.value, scale, false)) return Refuse(DisplayText(kMsgOverflow), kIdIncrement);
    }
  }
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    SENSOR_UNIT_BLOCK* b = item->record.UnitBlock();
    if (b == nullptr) continue;
    // The alarm limit is set along with the specified one, replacing whatever it held before.
    if (minimum.applies) b->SpecLow = b->AlarmLow = minimum.value;
    if (maximum.applies) b->SpecHigh = b->AlarmHigh = maximum.value;
    if (increment.applies) b->Increment = increment.value;
    RecomputeWidth(item->record);
  }
  return true;
}

// Runs the multibit wizard on copies of the sensors that support it, so cancelling leaves the
// records untouched. `copies` owns the items and must outlive the wizard, while `list` holds bare
// pointers to them; those stay valid as the vector grows because each item is allocated by itself.
void CWizPage_SensorSpec::OnMultibit() {
  std::vector<std::unique_ptr<SENSOR_CONFIG_ITEM>> copies;
  SENSOR_CONFIG_LIST list;
  std::vector<SENSOR_CONFIG_ITEM*> sources;
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    const SENSOR_UNIT_BLOCK* b = item != nullptr ? item->record.UnitBlock() : nullptr;
    if (b == nullptr || (b->Flags & kBlockMultibit) == 0) continue;
    // The wizard's own copy, with whatever this run changed on the pages before.
    copies.push_back(std::make_unique<SENSOR_CONFIG_ITEM>(*item));
    list.push_back(copies.back().get());
    // Pushed in step with `list`, so that the same index gives a copy and the item it came from.
    sources.push_back(item);
  }
  if (list.empty()) return;
  CMultibitWiz wizard(&list, this);
  if (wizard.DoModal() != QDialog::Accepted) return;
  // The cast restricts the assignment to the SENSOR_CHANNEL part of the record; whatever the
  // record holds beyond it keeps its value, even if the copy's differs.
  for (size_t i = 0; i < sources.size(); ++i) static_cast<SENSOR_CHANNEL&>(sources[i]->record) = list[i]->record;
}
