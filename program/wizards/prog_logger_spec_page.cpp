/*
 * Edits the specification limits, summary step, alarm conditions and display choices of the
 * checked loggers' sensors through one set of controls laid out from a design table. The
 * constructor builds the controls and calls Load, which reduces the sensors to common values, the
 * narrowest limits and three-state boxes; where sensors differ, a field stays blank or undecided.
 * Store reads the controls back and passes them through CheckSpecEntry before it writes, so a
 * refusal leaves the logger records as they were. The spins, UpdateEnabling and Store rely on
 * limits_, alarmMask_ and shared_ from the last Load. Sensors without a unit block are skipped in
 * both directions.
 */
#include "program/wizards/prog_logger_spec_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/mask_edit.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_password_dialog.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/sensor_page_common.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// The information record's status flag of a logger whose description cannot be programmed.
constexpr uint16_t kDescriptionFixed = 0x0100;
// Alarm flags of a sensor record.
constexpr uint16_t kAlarmStaysOn = 0x02;  // the alarm stays on when readings return within specification
constexpr uint16_t kAlarmBelow = 0x04;
constexpr uint16_t kAlarmAbove = 0x08;
constexpr uint16_t kAlarmByHand = 0x10;
// Display flags of a sensor record, and the display options' out-of-specification bit.
constexpr uint16_t kDisplayValid = 0x01;
constexpr uint16_t kDisplayUnitSet = 0x02;
constexpr uint16_t kDisplayOutOfSpec = 0x04;
// Sensor modes, in the order the mode combo lists them.
struct ModeEntry {
  // A single bit with two uses: it is tested against LocationsSupported to decide whether the
  // combo offers the mode, and written as it stands to Location when the mode is picked.
  uint16_t mode;
  uint32_t text;
};
constexpr ModeEntry kModes[] = {{4, 7211}, {1, 7212}, {2, 7213}};
constexpr uint32_t kStrRange = 7103;
constexpr uint32_t kStrNone = 14399;
constexpr uint32_t kMsgNotNumber = 7230, kMsgRange = 7227, kMsgOrder = 7228, kMsgStep = 7229;
constexpr uint32_t kMsgConsecutive = 20103, kMsgTotal = 20104, kMsgNoCount = 20105, kMsgTotalBelow = 20106;
// Values compared with their limits after they were shown and typed to the decimals.
constexpr double kSlack = 1e-9;

// Saturates instead of wrapping: 70000 gives 65535, where a plain cast would give 4464.
uint16_t Clamp16(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

void SetBits(uint16_t& word, uint16_t bits, bool on) { word = static_cast<uint16_t>(on ? word | bits : word & ~bits); }

// A three-state answer of the sensors: kept when undecided.
void ApplyState(uint16_t& word, uint16_t bits, int state, bool setWhenChecked = true) {
  if (state == 2) return;
  // Passing false for setWhenChecked serves a flag that says the opposite of its box: state 1 then
  // clears the bits and state 0 sets them. Store uses this for kAlarmStaysOn.
  SetBits(word, bits, (state == 1) == setWhenChecked);
}

// Codes a box as 0 off, 1 on and 2 undecided, the numbers ApplyState and ShowState take. A missing
// box counts as off.
int StateOf(const QCheckBox* box) {
  if (box == nullptr) return 0;
  return box->checkState() == Qt::PartiallyChecked ? 2 : box->checkState() == Qt::Checked ? 1 : 0;
}

// The third state is switched on only when the sensors disagree, so a box that starts decided is
// an ordinary two-state one.
void ShowState(QCheckBox* box, int state) {
  box->setTristate(state == 2);
  box->setCheckState(state == 2 ? Qt::PartiallyChecked : state == 1 ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

// ---- the checks ------------------------------------------------------------------------

uint32_t LeadingCount(const QString& text) {
  // Stops at the first character that is not an ASCII digit, so "12 x" gives 12, and "-5" or a
  // word shown in place of a zero count gives 0.
  uint32_t n = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') break;
    // The cap lies above any 16-bit limit the result is compared with, so a long row of digits is
    // still refused as too large. It also keeps n * 10 + 9 at 10000009 or less, which cannot
    // overflow 32 bits.
    n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(c.unicode() - u'0'), 1000000);
  }
  return n;
}

// Runs the checks in a fixed order (upper, lower, their order, step, then the counts) and reports
// the first that fails. A focus of kNone means acceptance, and only then do the verdict's counts
// hold what is to be written.
SpecVerdict CheckSpecEntry(const SpecEntry& e, const SpecLimits& l, const SpecWords& w) {
  SpecVerdict v;
  const std::string unit = l.unit.toStdString();
  // Fills v by reference and also returns a copy, so a caller can either return the result at once
  // or test its focus and then return v.
  auto refuse = [&v](const QString& message, SpecField focus) {
    v.message = message;
    v.focus = focus;
    return v;
  };
  auto checkLimit = [&](const std::optional<double>& value, const QString& word, SpecField focus) {
    const std::string text = word.toStdString();
    if (!value) return refuse(FormatMessage(kMsgNotNumber, text.c_str()), focus);
    // The slack absorbs binary rounding of decimal input: with a high limit of 70, a value of
    // 70.0000000001 passes and 70.1 is refused.
    if (*value < l.low - kSlack || *value > l.high + kSlack)
      return refuse(FormatMessage(kMsgRange, text.c_str(), l.decimals, l.low, l.decimals, l.high, unit.c_str()), focus);
    return v;
  };
  if (checkLimit(e.upper, w.upper, SpecField::kUpper).focus != SpecField::kNone) return v;
  if (checkLimit(e.lower, w.lower, SpecField::kLower).focus != SpecField::kNone) return v;
  // Equal limits are accepted. Both optionals hold a value here, because the two checks above have
  // returned otherwise.
  if (*e.lower > *e.upper)
    return refuse(FormatMessage(kMsgOrder, w.upper.toStdString().c_str(), w.lower.toStdString().c_str()), SpecField::kUpper);
  const std::string step = w.step.toStdString();
  if (!e.step) return refuse(FormatMessage(kMsgNotNumber, step.c_str()), SpecField::kStep);
  // The smallest step the shown decimals can express: 1 with no decimals, 0.1 with one, 0.01 with
  // two.
  const double least = std::pow(10.0, -l.decimals);
  if (*e.step < least - kSlack) return refuse(FormatMessage(kMsgStep, step.c_str(), l.decimals, least, unit.c_str()), SpecField::kStep);
  // With the alarm off the count texts are not even read, and v still carries 0 for both counts,
  // which Store then writes.
  if (!e.alarmOn) return v;
  // A logger that keeps no consecutive count leaves it 0, as it leaves the total.
  const uint32_t c = l.maxConsecutive != 0 ? LeadingCount(e.consecutive) : 0;
  if (c > l.maxConsecutive)
    return refuse(FormatMessage(kMsgConsecutive, static_cast<unsigned>(l.maxConsecutive)), SpecField::kConsecutive);
  uint32_t t = 0;
  if (l.maxTotal != 0) {
    t = LeadingCount(e.total);
    if (t > l.maxTotal) return refuse(FormatMessage(kMsgTotal, static_cast<unsigned long>(l.maxTotal)), SpecField::kTotal);
    // Where a total is kept, an alarm needs at least one count. A logger without a total skips
    // this test and may have a consecutive count of 0.
    if (t == 0 && c == 0) return refuse(DisplayText(kMsgNoCount), SpecField::kTotal);
    // A count of 0 is left out of the comparison: total 3 with consecutive 5 is refused, total 0
    // with consecutive 5 is accepted.
    if (t > 0 && c > 0 && t < c) return refuse(DisplayText(kMsgTotalBelow), SpecField::kTotal);
  }
  v.consecutive = Clamp16(c);
  v.total = Clamp16(t);
  return v;
}

// ---- the page --------------------------------------------------------------------------

CWizPage_ProgLoggerSpec::CWizPage_ProgLoggerSpec(const SpecPageDesign& design, CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(design.templateId, parent), d_(design), list_(list) {
  // Compact, so that the page fits the wizard beside the longer headings: the three values
  // share a row, as do the mode and the display unit.
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);
  auto label = [this](uint32_t text, int id = 0) {
    auto* l = new QLabel(DisplayText(text), this);
    if (id != 0) SetControlId(l, id);
    return l;
  };
  auto* top = new QGridLayout;
  top->setVerticalSpacing(4);
  auto* description = new CMaskEdit(this);
  SetControlId(description, d_.idDescription);
  QLabel* descriptionLabel = label(wiztext::kProgDescription);
  descriptionLabel->setBuddy(description);
  top->addWidget(descriptionLabel, 0, 0);
  top->addWidget(description, 0, 1, 1, 9);
  auto* range = new QLabel(this);
  SetControlId(range, d_.idRange);
  top->addWidget(label(kStrRange), 1, 0);
  top->addWidget(range, 1, 1, 1, 5);
  auto* password = new QPushButton(DisplayText(wiztext::kProgChangePassword), this);
  SetControlId(password, d_.idPassword);
  connect(password, &QPushButton::clicked, this, [this] { RunLoggerPasswordDialog(list_, this); });
  top->addWidget(password, 1, 6, 1, 4, Qt::AlignRight);
  const std::pair<int, uint32_t> values[] = {{d_.idUpper, d_.upperLabel}, {d_.idLower, d_.lowerLabel}, {d_.idStep, d_.stepLabel}};
  int column = 0;
  // Each value takes three grid columns for label, edit and spin, so the row fills columns 0 to 8
  // and column 9 is left to stretch.
  for (const auto& [id, text] : values) {
    auto* edit = new CNumberEdit(this);
    SetControlId(edit, id);
    const bool signedValue = id != d_.idStep;
    // The limits may be negative, so their edits accept a minus sign; the step has to be positive
    // and its edit does not.
    edit->SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kDecimal | (signedValue ? CMaskEdit::kMinus : 0));
    auto* spin = new CUpDownCtrl(this);
    SetControlId(spin, id + 1);
    spin->SetBuddy(edit);
    // The init capture copies the id out of the structured binding, so the handler does not depend
    // on the loop variable, which is gone when the spin is used.
    spin->m_onStep = [this, id = id](int delta) { StepValue(id, delta); };
    QLabel* l = label(text);
    l->setBuddy(edit);
    top->addWidget(l, 2, column);
    top->addWidget(edit, 2, column + 1);
    top->addWidget(spin, 2, column + 2);
    column += 3;
  }
  // A design with mode id 0 gets no mode combo, and Load and Store test the same id before they
  // touch it.
  if (d_.idMode != 0) {
    auto* mode = new CMyComboBox(this);
    SetControlId(mode, d_.idMode);
    QLabel* l = label(wiztext::kProgSpecMode, d_.idModeLabel);
    l->setBuddy(mode);
    top->addWidget(l, 3, 0);
    top->addWidget(mode, 3, 1, 1, 2);
  }
  auto* unit = new CMyComboBox(this);
  SetControlId(unit, d_.idUnit);
  QLabel* unitLabel = label(wiztext::kProgSpecUnits, d_.idUnitLabel);
  unitLabel->setBuddy(unit);
  top->addWidget(unitLabel, 3, 3, 1, 3, Qt::AlignRight);
  top->addWidget(unit, 3, 6, 1, 3);
  top->setColumnStretch(9, 1);
  layout->addLayout(top);

  auto* checks = new QVBoxLayout;
  checks->setSpacing(2);
  auto check = [this, checks](int id, uint32_t text) {
    auto* box = new CSensorCheck(DisplayText(text), this);
    SetControlId(box, id);
    checks->addWidget(box);
    // The clicked signal comes from the user and not from setCheckState, so Load can set the boxes
    // one after another without recomputing the enabling from a half-filled page.
    connect(box, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    return box;
  };
  check(d_.idShowOut, wiztext::kProgSpecShowOut);
  check(d_.idAbove, d_.aboveText);
  check(d_.idBelow, d_.belowText);
  check(d_.idByHand, d_.byHandText);
  check(d_.idBack, wiztext::kProgSpecBackInSpec);
  layout->addLayout(checks);

  auto* counts = new QGridLayout;
  counts->setVerticalSpacing(2);
  const std::tuple<int, int, uint32_t> countRows[] = {{d_.idTotalLabel, d_.idTotal, wiztext::kProgSpecTotal},
                                                      {d_.idConsecutiveLabel, d_.idConsecutive, wiztext::kProgSpecConsecutive}};
  int row = 0;
  for (const auto& [labelId, id, text] : countRows) {
    QLabel* l = label(text, labelId);
    l->setWordWrap(true);
    auto* edit = new CMaskEdit(this);
    SetControlId(edit, id);
    edit->setMaxLength(16);
    auto* spin = new CUpDownCtrl(this);
    SetControlId(spin, id + 1);
    spin->SetBuddy(edit);
    const bool consecutive = id == d_.idConsecutive;
    // Captures which count this is and not its limit, since limits_ is filled later by Load and
    // changes whenever the page is loaded again.
    spin->m_onStep = [this, id = id, consecutive](int delta) {
      StepCount(id, delta, consecutive ? limits_.maxConsecutive : limits_.maxTotal);
    };
    l->setBuddy(edit);
    counts->addWidget(l, row, 0);
    counts->addWidget(edit, row, 1);
    counts->addWidget(spin, row++, 2);
  }
  counts->setColumnStretch(0, 1);
  layout->addLayout(counts);
  layout->addStretch(1);
  // Comes last because Load looks up the controls by id and uses most of them without a null test.
  Load();
}

std::vector<CLogger*> CWizPage_ProgLoggerSpec::Checked() const { return CheckedLoggers(list_); }

QCheckBox* CWizPage_ProgLoggerSpec::Box(int id) const { return qobject_cast<QCheckBox*>(GetDlgItem(id)); }

int CWizPage_ProgLoggerSpec::IdOf(SpecField field) const {
  switch (field) {
    case SpecField::kUpper: return d_.idUpper;
    case SpecField::kLower: return d_.idLower;
    case SpecField::kStep: return d_.idStep;
    case SpecField::kConsecutive: return d_.idConsecutive;
    case SpecField::kTotal: return d_.idTotal;
    default: return 0;
  }
}

// A blank edit means that the sensors differ; a shared 0 shows either the none text or a blank,
// depending on the design. LeadingCount turns a blank back into 0.
void CWizPage_ProgLoggerSpec::ShowCount(int id, uint32_t count, bool same) {
  if (!same) SetItemText(id, QString());
  else if (count == 0) SetItemText(id, d_.countsSayNone ? DisplayText(kStrNone) : QString());
  else SetItemText(id, QString::number(count));
}

// Fills the page from the loggers checked at this moment. It starts from fresh limits and masks,
// so it can run again after the selection has changed.
void CWizPage_ProgLoggerSpec::Load() {
  const std::vector<CLogger*> loggers = Checked();

  // The description of the loggers that take one, shown when they all share it.
  auto* description = qobject_cast<QLineEdit*>(GetDlgItem(d_.idDescription));
  QString shown;
  int limit = std::numeric_limits<int>::max();
  bool first = true;
  for (const CLogger* logger : loggers) {
    // A fixed description neither takes part in the comparison nor shortens the edit; Store skips
    // the same loggers.
    if ((logger->StatusFlags() & kDescriptionFixed) != 0) continue;
    const QString text = QString::fromStdString(LibraryText(logger->Info().description, sizeof logger->Info().description));
    // The first description is the reference and keeps its spelling when the others differ in case
    // alone. Once two differ the text is empty, and it cannot fill again because this branch is
    // taken once.
    if (first) shown = text;
    else if (shown.size() != text.size() || shown.compare(text, Qt::CaseInsensitive) != 0) shown.clear();
    // The edit takes the shortest limit, so what is typed fits each logger that accepts a
    // description.
    limit = std::min(limit, DescriptionLimit(*logger, false));
    first = false;
  }
  // If first is still true, no logger takes a description; the limit then still holds its start
  // value, so a length of 1 is used and the edit is disabled below.
  description->setMaxLength(first ? 1 : std::max(1, limit));
  description->setText(shown.left(description->maxLength()));
  // Store reads this flag to tell a description the user emptied from one left blank because the
  // loggers differ.
  description->setModified(false);
  description->setEnabled(!first);

  // What the sensors share.
  limits_ = SpecLimits{};
  shared_ = false;
  alarmMask_ = 0;
  bool sameUpper = true, sameLower = true, sameStep = true, sameRange = true, sameUnit = true, sameMode = true;
  bool sameConsecutive = true, sameTotal = true, sameDisplayUnit = true;
  double upper = 0, lower = 0, step = 0;
  uint16_t consecutive = 0, total = 0, mode = 0, modes = 0, displayUnit = 0;
  uint32_t maxConsecutive = 0xFFFF, maxTotal = 0xFFFF;
  QString rangeText;
  CTriState above, below, byHand, showOut, back;
  for (const CLogger* logger : loggers) {
    for (int s = 0; s < logger->SensorCount(); ++s) {
      const SENSOR_RECORD& r = logger->Sensor(s);
      const SENSOR_UNIT_BLOCK* b = r.UnitBlock();
      if (b == nullptr) continue;
      // The finest resolution among the sensors is used for the page, so that no sensor's value
      // loses digits when shown.
      limits_.decimals = std::max(limits_.decimals, static_cast<int>(r.displayDecimals));
      // The smallest maximum wins, so an accepted count is within what each sensor permits: maxima
      // of 255 and 10 give 10.
      maxConsecutive = std::min<uint32_t>(maxConsecutive, r.AlarmDelayMax1);
      maxTotal = std::min<uint32_t>(maxTotal, r.AlarmDelayMax2);
      // Collects options that at least one sensor has. Store masks with each sensor's own options,
      // so a box enabled for one sensor does not set an unsupported flag on another.
      alarmMask_ |= r.AlarmOptions;
      above.Add((r.AlarmFlags & kAlarmAbove) != 0);
      below.Add((r.AlarmFlags & kAlarmBelow) != 0);
      byHand.Add((r.AlarmFlags & kAlarmByHand) != 0);
      // The box asks whether the alarm goes off again, the opposite of the stored flag, so the
      // test is inverted here and again in Store.
      back.Add((r.AlarmFlags & kAlarmStaysOn) == 0);
      showOut.Add((r.DisplayFlags & kDisplayOutOfSpec) != 0);
      modes |= r.LocationsSupported;
      const QString unit = QString::fromStdString(r.GetUnitText(true));
      // The first sensor with a unit block supplies the reference values, and the later ones are
      // compared with it. The flags, maxima and modes above are gathered before this branch so
      // that the first sensor counts too.
      if (!shared_) {
        shared_ = true;
        upper = b->SpecHigh;
        lower = b->SpecLow;
        step = b->Increment;
        limits_.low = b->ScaleLow;
        limits_.high = b->ScaleHigh;
        rangeText = QString::fromStdString(r.FormatSensorRange(false, true));
        limits_.unit = unit;
        consecutive = r.AlarmDelay1;
        total = r.AlarmDelay2;
        mode = r.Location;
        displayUnit = r.DisplayUnit;
        continue;
      }
      sameUpper = sameUpper && b->SpecHigh == upper;
      sameLower = sameLower && b->SpecLow == lower;
      sameStep = sameStep && b->Increment == step;
      // The record is packed: its doubles are compared as copies.
      const double scaleLow = b->ScaleLow, scaleHigh = b->ScaleHigh;
      sameRange = sameRange && scaleLow == limits_.low && scaleHigh == limits_.high;
      // Keeps the intersection of the ranges: -40 to 70 and -20 to 85 give -20 to 70. The
      // comparison above has to come first, since it needs the limits before this sensor narrows
      // them.
      limits_.low = std::max(limits_.low, scaleLow);
      limits_.high = std::min(limits_.high, scaleHigh);
      sameUnit = sameUnit && unit == limits_.unit;
      sameConsecutive = sameConsecutive && r.AlarmDelay1 == consecutive;
      sameTotal = sameTotal && r.AlarmDelay2 == total;
      sameMode = sameMode && r.Location == mode;
      sameDisplayUnit = sameDisplayUnit && r.DisplayUnit == displayUnit;
    }
  }
  // Without a usable sensor the maxima still hold their start value 0xFFFF, so they are set to 0,
  // which disables the counts.
  limits_.maxConsecutive = shared_ ? static_cast<uint16_t>(maxConsecutive) : 0;
  limits_.maxTotal = shared_ ? static_cast<uint16_t>(maxTotal) : 0;
  if (!sameUnit) limits_.unit.clear();
  SetItemText(d_.idRange, sameRange ? rangeText : QString());

  const int decimals = limits_.decimals;
  auto number = [this](int id) { return qobject_cast<CNumberEdit*>(GetDlgItem(id)); };
  const std::tuple<int, bool, double> shownValues[] = {
      {d_.idUpper, sameUpper, upper}, {d_.idLower, sameLower, lower}, {d_.idStep, sameStep, step}};
  for (const auto& [id, same, value] : shownValues) {
    CNumberEdit* edit = number(id);
    edit->SetDecimals(decimals);
    // The step has its own range: from one unit of the last decimal up to the width of the common
    // range. The max with 0 covers ranges that do not overlap, where high minus low is negative.
    if (id == d_.idStep) edit->SetRange(std::pow(10.0, -decimals), std::max(0.0, limits_.high - limits_.low));
    else edit->SetRange(limits_.low, limits_.high);
    if (shared_ && same) edit->SetValue(value, decimals, false);
    else edit->clear();
    edit->setEnabled(shared_);
    edit->setModified(false);
  }
  ShowCount(d_.idConsecutive, consecutive, sameConsecutive);
  ShowCount(d_.idTotal, total, sameTotal);

  ShowState(Box(d_.idAbove), above.State());
  ShowState(Box(d_.idBelow), below.State());
  ShowState(Box(d_.idByHand), byHand.State());
  ShowState(Box(d_.idShowOut), showOut.State());
  ShowState(Box(d_.idBack), back.State());

  // The display units every logger offers.
  bool offers = false, outOfSpec = false;
  unitChoices_ = 0xFFFF;
  for (const CLogger* logger : loggers) {
    offers = offers || logger->Display().unitMask != 0;
    outOfSpec = outOfSpec || (logger->Display().channelOptionMask & kDisplayOutOfSpec) != 0;
    // Only units offered by every logger survive, so one logger without display units empties the
    // list. The flag offers needs just one logger and decides whether the controls are visible.
    unitChoices_ &= logger->Display().unitMask;
  }
  if (loggers.empty()) unitChoices_ = 0;
  auto* unit = qobject_cast<CMyComboBox*>(GetDlgItem(d_.idUnit));
  unit->clear();
  for (const DisplayUnitEntry& e : kDisplayUnits) {
    if ((unitChoices_ & e.unit) != 0) unit->AddString(DisplayUnitText(e), e.unit);
  }
  // A lone choice is selected even if the sensors hold something else, and the combo is disabled
  // below. With several, nothing is selected when the sensors disagree, and Store then leaves
  // their units alone.
  if (unit->count() < 2) unit->setCurrentIndex(unit->count() > 0 ? 0 : -1);
  else unit->setCurrentIndex(sameDisplayUnit ? unit->FindItemData(displayUnit) : -1);
  for (int id : {d_.idUnit, d_.idUnitLabel}) {
    GetDlgItem(id)->setVisible(offers);
    EnableItem(id, unit->count() > 1);
  }
  GetDlgItem(d_.idShowOut)->setVisible(offers);
  EnableItem(d_.idShowOut, outOfSpec);

  if (d_.idMode != 0) {
    auto* combo = qobject_cast<CMyComboBox*>(GetDlgItem(d_.idMode));
    combo->clear();
    for (const ModeEntry& m : kModes) {
      // The modes were gathered from all the sensors, so one appears here if at least one sensor
      // supports it.
      if ((modes & m.mode) != 0) combo->AddString(DisplayText(m.text), m.mode);
    }
    if (combo->count() < 2) combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    else combo->setCurrentIndex(sameMode ? combo->FindItemData(mode) : -1);
    for (int id : {d_.idMode, d_.idModeLabel}) EnableItem(id, combo->count() > 1);
  }
  for (int id : {d_.idConsecutive, d_.idConsecutive + 1, d_.idConsecutiveLabel}) EnableItem(id, limits_.maxConsecutive != 0);
  for (int id : {d_.idTotal, d_.idTotal + 1, d_.idTotalLabel}) EnableItem(id, limits_.maxTotal != 0);
  // Has to follow the filling above, because it reads the boxes for above and below and narrows
  // the enabling of the counts just set.
  UpdateEnabling();
}

// An undecided box counts as an alarm, as it does for alarmOn in Store, because some sensor still
// has the condition set.
void CWizPage_ProgLoggerSpec::UpdateEnabling() {
  const bool alarm = StateOf(Box(d_.idAbove)) != 0 || StateOf(Box(d_.idBelow)) != 0;
  EnableItem(d_.idBack, alarm && (alarmMask_ & kAlarmStaysOn) != 0);
  EnableItem(d_.idByHand, alarm && (alarmMask_ & kAlarmByHand) != 0);
  // A maximum of 1 leaves nothing useful to choose, so the count is editable only from 2 upwards,
  // and only while an alarm condition applies.
  for (int id : {d_.idConsecutive, d_.idConsecutive + 1, d_.idConsecutiveLabel}) EnableItem(id, alarm && limits_.maxConsecutive > 1);
  for (int id : {d_.idTotal, d_.idTotal + 1, d_.idTotalLabel}) EnableItem(id, alarm && limits_.maxTotal > 1);
}

void CWizPage_ProgLoggerSpec::StepValue(int id, int delta) {
  auto* edit = qobject_cast<CNumberEdit*>(GetDlgItem(id));
  const int decimals = limits_.decimals;
  double step = 1.0;
  // Without decimals a click moves the value by 1; with one decimal it moves by 0.2 or 0.5,
  // depending on the design.
  if (decimals > 0) step = d_.fifthSteps ? std::pow(0.2, decimals) : 0.5;
  edit->StepValue(-step * delta, decimals, false);
}

void CWizPage_ProgLoggerSpec::StepCount(int id, int delta, uint16_t most) {
  // Signed 64-bit arithmetic lets a step below 0 be clamped to 0 instead of wrapping. A blank or a
  // word counts as 0, so one step of 1 from it gives 1.
  const int64_t value = std::clamp<int64_t>(int64_t{LeadingCount(GetItemText(id))} + delta, 0, most);
  if (d_.countsSayNone) ShowCount(id, static_cast<uint32_t>(value), true);
  else SetItemText(id, QString::number(value));
}

// Returns false in each case, so Store can show the message and report failure in one statement.
bool CWizPage_ProgLoggerSpec::Refuse(const QString& text, int focus) {
  ShowMessage(text, fw::MsgIcon::Stop);
  if (QWidget* control = GetDlgItem(focus)) control->setFocus();
  return false;
}

bool CWizPage_ProgLoggerSpec::UpdateData(bool save) {
  if (!save) {
    Load();
    return true;
  }
  return Store();
}

// Works in two phases: it reads and checks the controls, then writes every checked logger. Keep
// edits behind the check, or a refusal would leave some records changed.
bool CWizPage_ProgLoggerSpec::Store() {
  auto value = [this](int id) -> std::optional<double> {
    auto* edit = qobject_cast<CNumberEdit*>(GetDlgItem(id));
    double v = 0;
    // Blank text is no value rather than 0, so a limit left empty because the sensors differ has
    // to be typed before the page is accepted.
    if (edit == nullptr || edit->text().trimmed().isEmpty() || !edit->GetValue(v)) return std::nullopt;
    return v;
  };
  SpecEntry entry;
  entry.upper = value(d_.idUpper);
  entry.lower = value(d_.idLower);
  entry.step = value(d_.idStep);
  entry.consecutive = GetItemText(d_.idConsecutive);
  entry.total = GetItemText(d_.idTotal);
  const int above = StateOf(Box(d_.idAbove)), below = StateOf(Box(d_.idBelow));
  entry.alarmOn = above != 0 || below != 0;
  SpecVerdict verdict;
  // Without a usable sensor the value edits are disabled and there is nothing to check. The
  // verdict's zero counts are not written either, because the loop below skips such sensors.
  if (shared_) {
    verdict = CheckSpecEntry(entry, limits_, d_.words);
    if (verdict.focus != SpecField::kNone) return Refuse(verdict.message, IdOf(verdict.focus));
  }
  const intptr_t mode = d_.idMode != 0 ? GetComboSelData(d_.idMode) : -1;
  // Empty (nothing selected) when the loggers share no display unit.
  const intptr_t unit = GetComboSelData(d_.idUnit);
  const int byHand = StateOf(Box(d_.idByHand)), back = StateOf(Box(d_.idBack)), showOut = StateOf(Box(d_.idShowOut));
  // An edit left empty and untouched (the loggers' descriptions differ) keeps each one's own
  // description rather than erasing them all.
  auto* description = qobject_cast<QLineEdit*>(GetDlgItem(d_.idDescription));
  const bool describe = description != nullptr && (!description->text().isEmpty() || description->isModified());

  for (CLogger* logger : Checked()) {
    LOGGER_INFO& info = logger->EditInfo();
    if ((info.flags & kDescriptionFixed) == 0 && describe) {
      // The limit is taken again for this logger, as it can be longer than the shortest one the
      // edit was held to.
      const auto most = static_cast<size_t>(std::max(0, DescriptionLimit(*logger, false)));
      PutFieldText(info.description, sizeof info.description, description->text().toStdString(), most);
    }
    const uint16_t displayOptions = logger->Display().channelOptionMask;
    const bool unitOffered = unit > 0 && (logger->Display().unitMask & unit) != 0;
    for (int s = 0; s < logger->SensorCount(); ++s) {
      SENSOR_RECORD& r = logger->EditSensor(s);
      SENSOR_UNIT_BLOCK* b = r.UnitBlock();
      if (b == nullptr) continue;
      uint16_t flags = r.AlarmFlags;
      // Works on a copy of the flags, so that the conditions are settled before the dependent
      // options are decided and masked.
      ApplyState(flags, kAlarmAbove, above);
      ApplyState(flags, kAlarmBelow, below);
      // Tests this sensor's resulting flags and not the boxes: with an undecided box, one sensor
      // may have an alarm and the next none.
      if ((flags & (kAlarmAbove | kAlarmBelow)) != 0) {
        ApplyState(flags, kAlarmStaysOn, back, false);
        ApplyState(flags, kAlarmByHand, byHand);
      } else {
        SetBits(flags, kAlarmStaysOn | kAlarmByHand, false);
      }
      // Drops what this sensor does not support, such as a by-hand alarm enabled on the page for
      // another sensor's sake.
      r.AlarmFlags = static_cast<uint16_t>(flags & r.AlarmOptions);
      r.AlarmDelay2 = verdict.total;
      r.AlarmDelay1 = verdict.consecutive;
      auto takeUnit = [&] {
        if (!unitOffered) return;
        r.DisplayFlags |= kDisplayUnitSet;
        r.DisplayUnit = static_cast<uint16_t>(unit);
        logger->SetModified(true);
      };
      // Both orders come before the mask below, so kDisplayUnitSet stays only if the logger's
      // display options include it. A design that needs a display leaves a logger without display
      // options untouched here.
      if (!d_.unitNeedsDisplay) takeUnit();
      if (!d_.unitNeedsDisplay || displayOptions != 0) {
        ApplyState(r.DisplayFlags, kDisplayOutOfSpec, showOut);
        r.DisplayFlags |= kDisplayValid;
        if (d_.unitNeedsDisplay) takeUnit();
        r.DisplayFlags &= displayOptions;
      }
      // The value is not positive when the page has no mode or none is selected; the sensor then
      // keeps its own.
      if (mode > 0) r.Location = static_cast<uint16_t>(mode);
      // CheckSpecEntry has already required all three values whenever this point is reached, so
      // the optionals are dereferenced only when filled.
      if (entry.upper && entry.lower && entry.step) {
        // The alarm limits follow the specification limits, so an alarm condition is judged
        // against the same two numbers.
        b->AlarmHigh = b->SpecHigh = *entry.upper;
        b->AlarmLow = b->SpecLow = *entry.lower;
        b->Increment = *entry.step;
      }
      r.UpdateValueWidth();
      r.displayDecimals = std::clamp<int32_t>(r.displayDecimals, -32768, 32767);
    }
  }
  return true;
}

// ---- the two pages ---------------------------------------------------------------------

namespace {

using QG = CWizPage_ProgLoggerInfoQG;
using Pb = CWizPage_ProgLoggerInfoPb;

// The initialisers are positional and have to follow SpecPageDesign member by member. Above comes
// before below here although its id is the higher one, and the two zeros leave out the mode. The
// final flags select steps of 0.5, units only with display options, and plain zero counts.
SpecPageDesign FennickDesign() {
  return {QG::kTemplate, QG::kIdDescription, QG::kIdRange, QG::kIdUpper, QG::kIdLower, QG::kIdStep, 0, 0,
          QG::kIdShowOut, QG::kIdAbove, QG::kIdBelow, QG::kIdByHand, QG::kIdUnitLabel, QG::kIdUnit, QG::kIdBack,
          QG::kIdTotalLabel, QG::kIdTotal, QG::kIdConsecutiveLabel, QG::kIdConsecutive, QG::kIdPassword,
          wiztext::kProgSpecUpper, wiztext::kProgSpecUpper + 1, wiztext::kProgSpecUpper + 2,
          wiztext::kProgSpecAboveUpper, wiztext::kProgSpecBelowLower, wiztext::kProgSpecBySwitch,
          SpecWords{DisplayText(7225), DisplayText(7224), DisplayText(7226)}, false, true, false};
}

// Follows the same positional order, with the mode ids filled in. The final flags select the
// power-of-0.2 steps, write the unit whatever the display options are, and show a count of 0 as
// text.
SpecPageDesign KestrelDesign() {
  return {Pb::kTemplate, Pb::kIdDescription, Pb::kIdRange, Pb::kIdUpper, Pb::kIdLower, Pb::kIdStep, Pb::kIdMode,
          Pb::kIdModeLabel, Pb::kIdShowOut, Pb::kIdAbove, Pb::kIdBelow, Pb::kIdByHand, Pb::kIdUnitLabel, Pb::kIdUnit,
          Pb::kIdBack, Pb::kIdTotalLabel, Pb::kIdTotal, Pb::kIdConsecutiveLabel, Pb::kIdConsecutive, Pb::kIdPassword,
          wiztext::kProgSpecUpper + 3, wiztext::kProgSpecUpper + 4, wiztext::kProgSpecUpper + 5,
          wiztext::kProgSpecAboveMaximum, wiztext::kProgSpecBelowMinimum, 7185,
          SpecWords{DisplayText(7221), DisplayText(7222), DisplayText(7223)}, true, false, true};
}

}  // namespace

CWizPage_ProgLoggerInfoQG::CWizPage_ProgLoggerInfoQG(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgLoggerSpec(FennickDesign(), list, parent) {}

CWizPage_ProgLoggerInfoPb::CWizPage_ProgLoggerInfoPb(CTaskCommWizData* list, QWidget* parent)
    : CWizPage_ProgLoggerSpec(KestrelDesign(), list, parent) {}
