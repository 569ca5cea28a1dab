/*
 * Lets the user set the reading interval, the start and the finish of a trip, and writes them to
 * the checked loggers. Readings, duration and finish time are three views of one quantity: the
 * selected finish radio names the one that is kept, and the From methods work out the others.
 * UpdateData(false) gathers the loggers' shared limits and fills the controls; UpdateData(true)
 * checks interval, start and finish in that order, remembers the choice in the settings and calls
 * Write. Since the controls update one another, initialised_ is lowered during programmatic
 * changes so that their signals are ignored.
 */
#include "program/wizards/prog_logger_startup_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "devicelib/include/vmapi_records.h"
#include "platform/clock.h"
#include "program/binding/app_settings.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/tasks/device_list.h"
#include "program/tasks/finish_download_task.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr uint32_t kDay = 86400;
// The trip durations offered, in seconds: 5, 10, 20, 30, 40, 45, 50 and 60 days.
constexpr uint32_t kTripDurations[] = {432000, 864000, 1728000, 2592000, 3456000, 3888000, 4320000, 5184000};
// Handled as a pair: Write clears both bits for a sounding beeper, and sets those of them the
// logger supports for a silent one.
constexpr uint16_t kBeeperOff = 0x0005;
constexpr uint16_t kContinuous = 0x0002;

QString IntervalText(uint32_t seconds) { return QString::fromStdString(FormatIntervalText(seconds, true)); }

// A duration as whole days, hours, minutes and seconds, the parts that are not 0.
QString DurationParts(uint64_t seconds) {
  // Each part stays in seconds, because IntervalText adds the unit: 93784 becomes 86400, 7200, 180
  // and 4, that is 1 day, 2 hours, 3 minutes and 4 seconds.
  const uint64_t parts[4] = {seconds / kDay * kDay, seconds % kDay / 3600 * 3600, seconds % 3600 / 60 * 60,
                             seconds % 60};
  QStringList out;
  for (uint64_t part : parts) {
    // The day part can exceed 32 bits, as the caller multiplies capacity by interval in 64 bits;
    // it is capped rather than wrapped.
    if (part != 0) out << IntervalText(static_cast<uint32_t>(std::min<uint64_t>(part, 0xFFFFFFFF)));
  }
  return out.join(QStringLiteral(", "));
}

}  // namespace

CWizPage_ProgLoggerStartup::CWizPage_ProgLoggerStartup(CTaskCommWizData* list, PROGRAM_SETTINGS* settings,
                                                       QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int row = 0;
  tripDuration_ = new CMyComboBox(this);
  SetControlId(tripDuration_, kIdTripDuration);
  auto* durationLabel = new QLabel(DisplayText(wiztext::kProgDuration), this);
  durationLabel->setBuddy(tripDuration_);
  grid->addWidget(durationLabel, row, 0);
  grid->addWidget(tripDuration_, row++, 1, 1, 3);

  intervalDays_ = new QSpinBox(this);
  SetControlId(intervalDays_, kIdIntervalDays);
  interval_ = new CTimeSpanEdit(this);
  SetControlId(interval_, kIdInterval);
  grid->addWidget(new QLabel(DisplayText(wiztext::kProgInterval), this), row, 0);
  grid->addWidget(intervalDays_, row, 1);
  grid->addWidget(new QLabel(DisplayText(wiztext::kProgIntervalDays), this), row, 2);
  grid->addWidget(interval_, row++, 3);

  grid->addWidget(new QLabel(DisplayText(wiztext::kProgStart), this), row++, 0);
  wait_ = new QRadioButton(DisplayText(wiztext::kResetWait), this);
  SetControlId(wait_, kIdWait);
  activation_ = new CTimeSpanEdit(this);
  SetControlId(activation_, kIdActivation);
  afterText_ = new QLabel(DisplayText(wiztext::kResetAfterTrigger), this);
  SetControlId(afterText_, kIdAfterText);
  grid->addWidget(wait_, row, 0);
  grid->addWidget(activation_, row, 1, 1, 2);
  grid->addWidget(afterText_, row++, 3);
  in_ = new QRadioButton(DisplayText(wiztext::kProgStartIn), this);
  SetControlId(in_, kIdIn);
  delayDays_ = new QSpinBox(this);
  SetControlId(delayDays_, kIdDelayDays);
  // UpdateData caps a remembered delay at the same 20 days, so the two numbers have to change
  // together.
  delayDays_->setRange(0, 20);
  delay_ = new CTimeSpanEdit(this);
  SetControlId(delay_, kIdDelay);
  grid->addWidget(in_, row, 0);
  grid->addWidget(delayDays_, row, 1);
  grid->addWidget(new QLabel(DisplayText(wiztext::kProgIntervalDays), this), row, 2);
  grid->addWidget(delay_, row++, 3);
  at_ = new QRadioButton(DisplayText(wiztext::kProgStartAt), this);
  SetControlId(at_, kIdAt);
  startTime_ = new SECDateTimeCtrlEx(this);
  SetControlId(startTime_, kIdStartTime);
  grid->addWidget(at_, row, 0);
  grid->addWidget(startTime_, row++, 1, 1, 3);

  grid->addWidget(new QLabel(DisplayText(wiztext::kProgFinish), this), row++, 0);
  finishReadings_ = new QRadioButton(DisplayText(wiztext::kProgFinishAfter), this);
  SetControlId(finishReadings_, kIdFinishReadings);
  readings_ = new QSpinBox(this);
  SetControlId(readings_, kIdReadings);
  grid->addWidget(finishReadings_, row, 0);
  grid->addWidget(readings_, row, 1);
  grid->addWidget(new QLabel(DisplayText(wiztext::kProgReadings), this), row++, 2);
  finishDuration_ = new QRadioButton(DisplayText(wiztext::kProgFinishAfterTime), this);
  SetControlId(finishDuration_, kIdFinishDuration);
  durationDays_ = new QSpinBox(this);
  SetControlId(durationDays_, kIdDurationDays);
  duration_ = new CTimeSpanEdit(this);
  SetControlId(duration_, kIdDuration);
  grid->addWidget(finishDuration_, row, 0);
  grid->addWidget(durationDays_, row, 1);
  grid->addWidget(new QLabel(DisplayText(wiztext::kProgIntervalDays), this), row, 2);
  grid->addWidget(duration_, row++, 3);
  finishAt_ = new QRadioButton(DisplayText(wiztext::kProgFinishAt), this);
  SetControlId(finishAt_, kIdFinishAt);
  finishTime_ = new SECDateTimeCtrlEx(this);
  SetControlId(finishTime_, kIdFinishTime);
  grid->addWidget(finishAt_, row, 0);
  grid->addWidget(finishTime_, row++, 1, 1, 3);
  continuous_ = new QRadioButton(DisplayText(wiztext::kProgContinuous), this);
  SetControlId(continuous_, kIdContinuous);
  grid->addWidget(continuous_, row++, 0, 1, 4);
  // The start radios and the finish radios are two groups.
  auto* startGroup = new QButtonGroup(this);
  // Radio buttons with one parent exclude each other by default, so without groups choosing a
  // finish would clear the chosen start.
  for (QRadioButton* r : {wait_, in_, at_}) startGroup->addButton(r);
  auto* finishGroup = new QButtonGroup(this);
  for (QRadioButton* r : {finishReadings_, finishDuration_, finishAt_, continuous_}) finishGroup->addButton(r);

  beeper_ = new QCheckBox(DisplayText(wiztext::kProgBeeper), this);
  SetControlId(beeper_, kIdBeeper);
  battery_ = new QLabel(DisplayText(wiztext::kProgBattery), this);
  SetControlId(battery_, kIdBattery);
  newBattery_ = new QCheckBox(DisplayText(wiztext::kProgNewBattery), this);
  SetControlId(newBattery_, kIdNewBattery);
  layout->addWidget(beeper_);
  layout->addWidget(battery_);
  layout->addWidget(newBattery_);
  layout->addStretch(1);
  for (SECDateTimeCtrlEx* t : {startTime_, finishTime_}) {
    if (const CAppSettings* s = GetAppSettings())
      t->SetFormat(QString::fromStdString(s->GetDateFormatPattern() + "  " + s->GetTimeFormatPattern(false)));
  }

  // Runs before the connections below, so the first filling does not reach the handlers. It also
  // raises initialised_, without which they would do nothing.
  UpdateData(false);

  // Wraps a handler so that it runs only for a change from outside: while it runs, initialised_ is
  // false, and the signals of the controls it sets return at once. Without this, setting the
  // duration from the readings would set the readings from the duration again. The wrapper takes
  // no arguments, which Qt allows for signals that carry some.
  auto guarded = [this](auto f) {
    return [this, f] {
      if (!initialised_) return;
      initialised_ = false;
      f();
      initialised_ = true;
    };
  };
  // Editing a finish value also selects its radio. That comes first, because RadioChanged
  // recomputes from whichever radio is checked and would otherwise overwrite the new value.
  connect(readings_, &QSpinBox::valueChanged, this, guarded([this] { finishReadings_->setChecked(true); FromReadings(); RadioChanged(); }));
  connect(durationDays_, &QSpinBox::valueChanged, this, guarded([this] { finishDuration_->setChecked(true); FromDuration(); RadioChanged(); }));
  connect(duration_, &CTimeSpanEdit::changed, this, guarded([this] { finishDuration_->setChecked(true); FromDuration(); RadioChanged(); }));
  connect(finishTime_, &SECDateTimeCtrl::changed, this, guarded([this] { finishAt_->setChecked(true); FromFinishTime(); RadioChanged(); }));
  // A new interval selects no finish radio. RadioChanged keeps the quantity already selected and
  // adapts the others, so with readings selected the count stays and the duration changes.
  connect(intervalDays_, &QSpinBox::valueChanged, this, guarded([this] { FromInterval(); RadioChanged(); }));
  connect(interval_, &CTimeSpanEdit::changed, this, guarded([this] { FromInterval(); RadioChanged(); }));
  connect(tripDuration_, &QComboBox::currentIndexChanged, this, guarded([this] { FromTripDuration(); RadioChanged(); }));
  connect(activation_, &CTimeSpanEdit::changed, this, guarded([this] { if (wait_->isEnabled()) wait_->setChecked(true); RadioChanged(); }));
  // The enabled test keeps a start method that the loggers do not support from being selected
  // through its edit.
  connect(delayDays_, &QSpinBox::valueChanged, this, guarded([this] { if (in_->isEnabled()) in_->setChecked(true); RadioChanged(); }));
  connect(delay_, &CTimeSpanEdit::changed, this, guarded([this] { if (in_->isEnabled()) in_->setChecked(true); RadioChanged(); }));
  connect(startTime_, &SECDateTimeCtrl::changed, this, guarded([this] { if (at_->isEnabled()) at_->setChecked(true); RadioChanged(); }));
  for (QRadioButton* r : {wait_, in_, at_, finishReadings_, finishDuration_, finishAt_, continuous_})
    connect(r, &QRadioButton::clicked, this, guarded([this] { RadioChanged(); }));
}

std::vector<CLogger*> CWizPage_ProgLoggerStartup::Checked() const { return CheckedLoggers(list_); }

// Joins the day spin and the time edit: 1 day and 01:30:00 give 91800 seconds.
uint32_t CWizPage_ProgLoggerStartup::Interval() const {
  return static_cast<uint32_t>(intervalDays_->value()) * kDay + interval_->Seconds();
}

void CWizPage_ProgLoggerStartup::SetInterval(uint32_t seconds) {
  // Between the two writes Interval() would combine the new days with the old time, so the spin is
  // kept from announcing its change.
  const QSignalBlocker quiet(intervalDays_);
  intervalDays_->setValue(static_cast<int>(seconds / kDay));
  interval_->SetSeconds(seconds % kDay);
}

uint32_t CWizPage_ProgLoggerStartup::Duration() const {
  return static_cast<uint32_t>(durationDays_->value()) * kDay + duration_->Seconds();
}

// The days pass through the spin's range, so durationDays_ has to have its range for the current
// interval before this is called.
void CWizPage_ProgLoggerStartup::SetDuration(uint32_t seconds) {
  const QSignalBlocker quiet(durationDays_);
  durationDays_->setValue(static_cast<int>(std::min<uint32_t>(seconds / kDay, INT_MAX)));
  duration_->SetSeconds(seconds % kDay);
}

// The moment the finish time is counted from on the page. For a start by trigger the real moment
// is unknown and the present time stands in, without the activation delay.
CSysTime CWizPage_ProgLoggerStartup::StartReference() const {
  if (at_->isChecked()) return startTime_->GetDateTime();
  CSysTime start(plat::LocalNow());
  if (in_->isChecked()) start.AddSeconds64(int64_t{delayDays_->value()} * kDay + delay_->Seconds());
  return start;
}

// Turns the radios into one start code. Write later masks it with the modes a logger supports, so
// the codes are bits of that same mask.
StartChoice CWizPage_ProgLoggerStartup::Start() const {
  StartChoice s;
  if (wait_->isChecked()) {
    // Offers all three trigger bits at once; which of them apply is left to each logger's mask in
    // Write.
    s.code = 0x07;
    // An activation delay replaces the trigger code by 0x20, while a delay of 0 means a plain
    // trigger start.
    if (activation_->isEnabled() && activation_->Seconds() != 0) {
      s.code = 0x20;
      s.delay = activation_->Seconds();
    }
  } else if (in_->isChecked()) {
    s.code = 0x10;
    s.delay = static_cast<uint32_t>(std::max(delayDays_->value(), 0)) * kDay + delay_->Seconds();
  } else if (at_->isChecked()) {
    s.code = 0x08;
    s.time = startTime_->GetDateTime();
    // Cuts the chosen time to the whole minute, as Finish does with the finish time, so both are
    // compared on the same footing.
    s.time.wSecond = 0;
    s.time.wMilliseconds = 0;
  }
  return s;
}

// The codes 1, 2, 4 and 8 are single bits, and UpdateData builds its mask of allowed finishes from
// the same values. Readings is the fallback if no other radio is checked.
FinishChoice CWizPage_ProgLoggerStartup::Finish() const {
  FinishChoice f;
  if (continuous_->isChecked()) {
    f.code = 8;
  } else if (finishDuration_->isChecked()) {
    f.code = 2;
    f.duration = Duration();
  } else if (finishAt_->isChecked()) {
    f.code = 4;
    f.time = finishTime_->GetDateTime();
    f.time.wSecond = 0;
    f.time.wMilliseconds = 0;
  } else {
    f.code = 1;
    f.readings = readings_->value();
  }
  return f;
}

// Derives duration, finish time and named trip from the readings. The count is held to the
// capacity when that is known, but the spin itself is not rewritten.
void CWizPage_ProgLoggerStartup::FromReadings() {
  const int value = readings_->value();
  if (value < 0) return;
  const uint32_t n = limits_.capacity != 0 ? std::min<uint32_t>(static_cast<uint32_t>(value), limits_.capacity)
                                           : static_cast<uint32_t>(value);
  const uint32_t duration = DurationOfReadings(n, Interval());
  SetDuration(duration);
  CSysTime finish = StartReference();
  finish.AddSeconds64(duration);
  finishTime_->SetDateTime(finish);
  SelectTripDuration(n);
}

void CWizPage_ProgLoggerStartup::SelectTripDuration(uint32_t readings) {
  // A duration is named only when the trip is what choosing it gives: its interval, and
  // readings that last at least that long from the first to the last, as the finish
  // duration beside it counts them. Anything else is the user's own.
  const uint32_t interval = Interval();
  const uint64_t lasts = DurationOfReadings(readings, interval);
  // Entry 0 is the one without a duration and stays selected when nothing matches, so the search
  // starts at 1. The list is ascending, so the longest matching duration wins.
  int pick = 0;
  for (int i = 1; i < tripDuration_->count(); ++i) {
    const auto seconds = static_cast<uint32_t>(tripDuration_->GetItemDataAt(i));
    if (IntervalForDuration(limits_, seconds) == interval && lasts >= seconds) pick = i;
  }
  // This sets off the combo's change signal, which would call FromTripDuration and replace the
  // user's values; callers run with initialised_ false, so it is ignored.
  tripDuration_->setCurrentIndex(pick);
}

void CWizPage_ProgLoggerStartup::FromDuration() {
  const uint32_t n = ReadingsOfDuration(Duration(), Interval(), limits_.capacity);
  // The duration is rewritten only when the count has reached the capacity, to show what the
  // memory really holds. Below that, the user's own figure is left as typed.
  if (limits_.capacity != 0 && n == limits_.capacity) SetDuration(DurationOfReadings(n, Interval()));
  readings_->setValue(static_cast<int>(std::min<uint32_t>(n, INT_MAX)));
  CSysTime finish = StartReference();
  finish.AddSeconds64(int64_t{n} * Interval());
  finishTime_->SetDateTime(finish);
  SelectTripDuration(n);
}

// Takes the finish time as given and leaves it alone, even where it falls between two readings;
// readings and duration follow from it.
void CWizPage_ProgLoggerStartup::FromFinishTime() {
  const uint32_t n = ReadingsUntil(finishTime_->GetDateTime(), StartReference(), Interval());
  readings_->setValue(static_cast<int>(std::min<uint32_t>(n, INT_MAX)));
  SetDuration(DurationOfReadings(n, Interval()));
  SelectTripDuration(n);
}

void CWizPage_ProgLoggerStartup::FromTripDuration() {
  const auto seconds = static_cast<uint32_t>(tripDuration_->GetItemDataAt(tripDuration_->currentIndex()));
  // The first entry carries 0 and names no duration, so choosing it changes nothing.
  if (seconds == 0) return;
  const uint32_t interval = IntervalForDuration(limits_, seconds);
  SetInterval(interval);
  // One reading more than the duration holds intervals, so that the trip lasts the whole
  // duration from its first reading to its last.
  uint64_t readings = (uint64_t{seconds} + interval - 1) / interval + 1;
  // Five days are 432000 seconds: at an interval of 600 that is 720 intervals and so 721 readings,
  // and at 700 the division rounds up to 618 and gives 619. The capacity can cut this, and the
  // trip is then shorter than the named duration.
  if (limits_.capacity != 0) readings = std::min<uint64_t>(readings, limits_.capacity);
  readings_->setValue(static_cast<int>(std::min<uint64_t>(readings, INT_MAX)));
  durationDays_->setRange(0, static_cast<int>(uint64_t{std::max<uint32_t>(interval, 1)} * limits_.capacity / kDay));
  // The interval, the readings and the day range have to be in place first, because this derives
  // the rest from them and SetDuration is clipped by that range.
  FromReadings();
}

void CWizPage_ProgLoggerStartup::FromInterval() {
  uint32_t interval = Interval();
  // Loggers with no interval in common give largest below smallest. std::clamp requires ordered
  // bounds, so the interval is then left alone for CheckInterval to judge.
  if (limits_.largest >= limits_.smallest) {
    const uint32_t bounded = std::clamp(interval, limits_.smallest, limits_.largest);
    if (bounded != interval) SetInterval(interval = bounded);
  }
  // The largest day count is what the full memory lasts: 600 seconds times 16000 readings is
  // 9600000 seconds, so 111 days. The product is taken in 64 bits, an interval of 0 counts as 1,
  // and a capacity of 0 leaves the range at 0.
  durationDays_->setRange(0, static_cast<int>(std::min<uint64_t>(uint64_t{std::max<uint32_t>(interval, 1)} * limits_.capacity / kDay, INT_MAX)));
}

// Brings the page in line with the checked radios: it settles which finishes are possible, then
// recomputes from the selected one. The order matters, since the first part can change the
// selection.
void CWizPage_ProgLoggerStartup::RadioChanged() {
  const bool waiting = wait_->isChecked();
  // A finish at a clock time needs a start known in advance, so it is closed for a trigger start
  // and for loggers with neither the delayed (0x10) nor the timed (0x08) start.
  finishAt_->setEnabled(!waiting && (limits_.startModes & 0x18) != 0);
  finishTime_->setEnabled(finishAt_->isEnabled());
  // Moves the selection off the radio just disabled, so that the recomputation below starts from
  // the readings.
  if (waiting && finishAt_->isChecked()) finishReadings_->setChecked(true);
  if (finishDuration_->isChecked())
    FromDuration();
  else if (finishAt_->isChecked())
    FromFinishTime();
  else if (!continuous_->isChecked())
    FromReadings();
  PostTaskComplete();
}

// Returns false when leaving if a check fails, after showing a message and moving the focus. The
// trip records and the settings are written only after the last check.
bool CWizPage_ProgLoggerStartup::UpdateData(bool save) {
  const std::vector<CLogger*> loggers = Checked();
  if (!save) {
    // Stays false until the filling is complete, so that the handlers do not react to half-set
    // controls when the page is shown again.
    initialised_ = false;
    const std::vector<const CLogger*> shared(loggers.begin(), loggers.end());
    limits_ = GatherStartupLimits(shared);
    bool remote = false;
    // Starts at the maximum so that a first reading below it is taken; in the end the text is that
    // of the logger with the least battery left.
    uint32_t batteryLeft = UINT32_MAX;
    QString batteryText;
    for (CLogger* logger : loggers) {
      remote = remote || logger->IsRemoteStartType() != 0;
      if (ProductTypeFacts::Of(logger->ProductType()).battery == BatteryText::kRatedHoursLeft) {
        const uint32_t left = logger->ExtendedU32(EXTENDED_INFO_TYPE10_BATTERY_LEFT_OFFSET);
        if (logger->Extended() != nullptr && left < batteryLeft) {
          batteryLeft = left;
          batteryText = QString::fromStdString(logger->GetBatteryText(true));
        }
      }
    }
    newBattery_->setVisible(remote);
    newBattery_->setEnabled(remote);
    auto* wizard = qobject_cast<CProgramWiz*>(Wizard());
    // The wizard holds the answer between visits, so coming back to the page shows the box as it
    // was confirmed.
    newBattery_->setChecked(remote && wizard != nullptr && wizard->NewBatteryAnswer() == 1);
    battery_->setVisible(!batteryText.isEmpty());
    if (!batteryText.isEmpty()) battery_->setText(FormatOneText(DisplayText(wiztext::kProgBattery), batteryText));

    uint16_t allowedFinish = 1 | 2 | 4 | 8;
    // Starting from 15, loggers without a delayed or timed start come down to 9, and without
    // continuous recording to 1, which leaves finishing by readings.
    if ((limits_.startModes & 0x18) == 0) allowedFinish &= static_cast<uint16_t>(~(2 | 4));
    if (!limits_.continuous) allowedFinish &= static_cast<uint16_t>(~8);
    START_FINISH_SETTINGS resolved;
    // Takes the place of the remembered choices when the page has no settings object.
    START_FINISH_SETTINGS none[2];
    ResolveStartFinish(settings_ != nullptr ? settings_->startFinish : none, resolved, limits_.startModes, allowedFinish);

    // Start controls.
    const uint16_t triggers = limits_.startModes & 0x07;
    wait_->setVisible(triggers != 0);
    afterText_->setVisible(triggers != 0);
    activation_->setVisible(triggers != 0);
    if (triggers != 0)
      afterText_->setText(QString::fromStdString(FormatTriggerMethods(LoadDisplayString(wiztext::kResetAfterTrigger), triggers, true)));
    // The activation delay needs its own mode bit, so a logger can offer triggers and still have
    // this edit closed with 0 in it.
    activation_->setEnabled((limits_.startModes & 0x20) != 0);
    activation_->SetSeconds((limits_.startModes & 0x20) != 0 ? resolved.startDelay : 0);
    for (QWidget* w : std::initializer_list<QWidget*>{in_, delayDays_, delay_}) w->setEnabled((limits_.startModes & 0x10) != 0);
    for (QWidget* w : std::initializer_list<QWidget*>{at_, startTime_}) w->setEnabled((limits_.startModes & 0x08) != 0);
    // Splits the delay as Start() joins it again: 100000 seconds become 1 day and 13600 seconds,
    // shown as 03:46:40.
    delayDays_->setValue(static_cast<int>(std::min<uint32_t>(resolved.startDelay / kDay, 20)));
    delay_->SetSeconds(resolved.startDelay % kDay);
    CSysTime start = resolved.startTime.wYear != 0 ? CSysTime(resolved.startTime) : CSysTime(plat::LocalNow());
    // Once this page has been left with a timed start, Write has put that time into the trips, so
    // it is read back from the first logger and the user sees what was stored.
    if (settings_ != nullptr && (settings_->flags & PROGRAM_SETTINGS::kDefined) != 0 && resolved.startMethod == 0x08 &&
        !loggers.empty())
      start = CSysTime(loggers.front()->Trip().startTime);
    startTime_->SetDateTime(start);

    // Finish controls.
    readings_->setRange(limits_.capacity != 0 ? 1 : 0, static_cast<int>(std::min<uint32_t>(limits_.capacity, INT_MAX)));
    for (QWidget* w : std::initializer_list<QWidget*>{finishReadings_, readings_}) w->setEnabled(limits_.capacity != 0);
    continuous_->setEnabled(limits_.continuous);
    const uint32_t interval = InitialInterval(limits_, resolved.interval);
    intervalDays_->setRange(static_cast<int>(limits_.smallest / kDay), static_cast<int>(std::min<uint32_t>(limits_.largest / kDay, INT_MAX)));
    intervalDays_->setEnabled(limits_.largest >= kDay && limits_.largest >= limits_.smallest);
    interval_->setEnabled(limits_.smallest <= kDay && limits_.smallest <= limits_.largest);
    SetInterval(interval);
    // Called by hand because SetInterval silences the day spin. It brings the interval within
    // bounds and sets the range of durationDays_, which the duration set further down depends on.
    FromInterval();
    durationDays_->setEnabled(durationDays_->maximum() > 0);

    // Holds to the end of the filling, so it also covers the selection that RadioChanged makes in
    // this combo.
    const QSignalBlocker quiet(tripDuration_);
    tripDuration_->clear();
    // Has to be the first entry and carry 0: SelectTripDuration falls back to index 0 and
    // FromTripDuration ignores the value 0.
    tripDuration_->AddString(DisplayText(14381), 0);
    for (uint32_t seconds : kTripDurations) {
      // A duration is offered if the longest interval and the full memory can cover it. With 7200
      // seconds and 100 readings that is 720000 seconds, so 5 days are listed and 10 days are not.
      if (seconds >= limits_.smallest && uint64_t{seconds} <= uint64_t{limits_.largest} * limits_.capacity)
        tripDuration_->AddString(IntervalText(seconds), static_cast<intptr_t>(seconds));
    }
    tripDuration_->setCurrentIndex(0);

    // The resolved method is taken if its radio is enabled. Otherwise a trigger start comes first,
    // then the delay, then the fixed time, so that one start radio is checked in each case.
    if (resolved.startMethod == 0x10 && in_->isEnabled()) in_->setChecked(true);
    else if (resolved.startMethod == 0x08 && at_->isEnabled()) at_->setChecked(true);
    else if (triggers != 0) wait_->setChecked(true);
    else if (in_->isEnabled()) in_->setChecked(true);
    else at_->setChecked(true);

    // The count to begin with: the loggers' reading limit if there is one, held to the capacity,
    // otherwise the capacity. A capacity of 16000 with a limit of 2000 gives 2000.
    const uint32_t first = std::min(limits_.capacity, limits_.readingsLimit != 0 ? limits_.readingsLimit : limits_.capacity);
    if (resolved.finishMethod == 2 && finishDuration_->isEnabled()) {
      finishDuration_->setChecked(true);
      SetDuration(resolved.finishDelay);
    } else if (resolved.finishMethod == 4 && finishAt_->isEnabled()) {
      finishAt_->setChecked(true);
      finishTime_->SetDateTime(resolved.finishTime.wYear != 0 ? CSysTime(resolved.finishTime) : start);
    } else if (resolved.finishMethod == 8 && continuous_->isEnabled()) {
      continuous_->setChecked(true);
      readings_->setValue(static_cast<int>(std::min<uint32_t>(limits_.capacity, INT_MAX)));
    } else {
      finishReadings_->setChecked(true);
      // A remembered count goes before the default but is cut to the capacity, as it may come from
      // loggers with a larger memory.
      readings_->setValue(static_cast<int>(std::min<uint32_t>(resolved.finishCount != 0 ? std::min(resolved.finishCount, limits_.capacity) : first, INT_MAX)));
    }
    beeper_->setEnabled(limits_.beeper);
    beeper_->setChecked(limits_.beeperOn);
    // Fills in the finish values not set above and drops a clock-time finish if the start is by
    // trigger. It has to run before initialised_ is raised.
    RadioChanged();
    initialised_ = true;
    return true;
  }

  // Leaving: the checks in order, each naming the control to correct.
  const uint32_t interval = Interval();
  const uint32_t intervalMessage = CheckInterval(limits_, interval);
  if (intervalMessage == 14388) {
    // The focus goes to the day spin if it can be edited, otherwise to the time edit, as a
    // disabled control could not take it.
    Fail(14388, intervalDays_->isEnabled() ? static_cast<QWidget*>(intervalDays_) : interval_, IntervalText(limits_.smallest),
         IntervalText(limits_.largest));
    return false;
  }
  if (intervalMessage == 14391) {
    // This message takes the smallest interval as a bare number of seconds, so it is formatted
    // here and not through Fail, which inserts texts.
    ShowMessage(QString::fromStdString(FormatString(LoadDisplayString(14391).c_str(), static_cast<unsigned long>(limits_.smallest))),
                fw::MsgIcon::Stop);
    interval_->setFocus();
    return false;
  }
  if (intervalMessage != 0) {
    Fail(intervalMessage, interval_, IntervalText(limits_.smallest), IntervalText(limits_.largest));
    return false;
  }
  auto* wizard = qobject_cast<CProgramWiz*>(Wizard());
  if (!loggers.empty()) {
    uint32_t answer = 0;
    if (newBattery_->isEnabled() && newBattery_->isChecked()) {
      // A yes given earlier is not asked for again; otherwise the user has to confirm, and a no
      // clears the box so that it matches the answer 0.
      if (wizard != nullptr && wizard->NewBatteryAnswer() == 1) {
        answer = 1;
      } else if (ShowMessage(DisplayText(20151), fw::MsgIcon::Question, fw::kMbYesNo) == fw::kIdYes) {
        answer = 1;
      } else {
        newBattery_->setChecked(false);
      }
    }
    // Every checked logger that starts remotely takes the answer, not only the first.
    for (CLogger* logger : loggers) {
      if (logger->IsRemoteStartType() != 0) logger->SetRemoteStartFlag(answer);
    }
    // Kept before the remaining checks, so that if one of them holds the user on this page, the
    // next attempt does not repeat the question.
    if (wizard != nullptr) wizard->SetNewBatteryAnswer(answer);
  }
  const StartChoice start = Start();
  std::vector<int32_t> offsets;
  for (const CLogger* logger : loggers) offsets.push_back(logger->ClockOffset());
  const uint32_t startMessage = CheckStart(limits_, start, CSysTime(plat::LocalNow()), offsets);
  if (startMessage == 14382 || startMessage == 14383) {
    Fail(startMessage, activation_, IntervalText(limits_.minActivation), IntervalText(limits_.maxActivation));
    return false;
  }
  if (startMessage != 0) {
    // A message left over here concerns the fixed time or the delay, so the start code decides
    // which control is to be corrected.
    Fail(startMessage, start.code == 0x08 ? static_cast<QWidget*>(startTime_) : delay_);
    return false;
  }
  const FinishChoice finish = Finish();
  // Comes after the interval and start checks because it builds on both. Its readings count is
  // what is stored, whichever way the finish was expressed.
  const FinishResult result = ComputeFinish(limits_, interval, start, finish, CSysTime(plat::LocalNow()));
  switch (result.message) {
    case 0: break;
    case 14386:
      // Shows the longest trip the memory allows: 100 readings at 4000 seconds are 400000 seconds,
      // given as 4 days, 15 hours, 6 minutes and 40 seconds.
      Fail(14386, finishDuration_, DurationParts(uint64_t{limits_.capacity} * interval));
      return false;
    case 14387: {
      CSysTime latest = start.code == 0x08 ? start.time : CSysTime(plat::LocalNow());
      // The latest possible finish is the start plus the full memory. A delayed start of 3600
      // seconds with 1000 readings at 600 seconds gives the present time plus 603600 seconds.
      latest.AddSeconds64(int64_t{start.code == 0x10 ? start.delay : 0} + int64_t{interval} * limits_.capacity);
      Fail(14387, finishAt_, QString::fromStdString(FormatDateTime(latest, false)));
      return false;
    }
    case 14385:
      ShowMessage(QString::fromStdString(FormatString(LoadDisplayString(14385).c_str(), static_cast<unsigned long>(limits_.capacity))),
                  fw::MsgIcon::Stop);
      finishReadings_->setFocus();
      return false;
    default:
      Fail(result.message, finishReadings_);
      return false;
  }
  if (settings_ != nullptr) {
    START_FINISH_SETTINGS record;
    record.startMethod = start.code;
    record.finishMethod = finish.code;
    // Only the codes 0x20 and 0x10 carry a delay, and both use this one field; the fill above
    // reads it back for the activation and the delay edits alike.
    record.startDelay = start.code == 0x20 || start.code == 0x10 ? start.delay : 0;
    record.finishDelay = finish.code == 2 ? finish.duration : 0;
    record.finishCount = result.readings;
    record.interval = interval;
    if (start.code == 0x08) record.startTime = start.time;
    if (finish.code == 4) record.finishTime = finish.time;
    // kDefined is what the next filling tests before it takes the start time from the first
    // logger's trip.
    settings_->flags |= PROGRAM_SETTINGS::kDefined | PROGRAM_SETTINGS::kChanged;
    RememberStartFinish(settings_->startFinish, record);
  }
  Write(start, finish, result.readings);
  return true;
}

// Applies one choice to loggers of differing abilities by masking it with what each trip record
// supports. It relies on the checks having passed and makes none of its own.
void CWizPage_ProgLoggerStartup::Write(const StartChoice& start, const FinishChoice& finish, uint32_t readings) {
  for (CLogger* logger : Checked()) {
    TRIP_INFO& trip = logger->EditTrip();
    trip.interval = Interval();
    if (limits_.beeper) {
      // Switching the beeper on clears its off bits and needs no mask, while switching it off sets
      // bits and so has to be held to the supported options.
      trip.optionsSelected = beeper_->isChecked() ? static_cast<uint16_t>(trip.optionsSelected & ~kBeeperOff)
                                                  : static_cast<uint16_t>((trip.optionsSelected | kBeeperOff) & trip.optionsSupported);
    }
    if (start.code != 0) {
      // A trigger start of 0x07 on a logger that supports 0x01 and 0x08 becomes 0x01.
      trip.startMode = static_cast<uint16_t>(start.code & trip.startModesSupported);
      // One field serves two purposes: a clock time for a timed start, or a delay coded as a time
      // for the codes 0x10 and 0x20. A plain trigger start clears it, so that no old time remains.
      if (start.code == 0x08) trip.startTime = start.time;
      else if (start.code == 0x10 || start.code == 0x20) trip.startTime = DelayAsTime(start.delay);
      else trip.startTime = plat::SYSTEMTIME{};
    }
    if (finish.code == 8)
      trip.optionsSelected = static_cast<uint16_t>((trip.optionsSelected | kContinuous) & trip.optionsSupported);
    else
      trip.optionsSelected = static_cast<uint16_t>(trip.optionsSelected & ~kContinuous);
    // Looks at the masked option and not at the radio, so a logger that cannot record continuously
    // still gets the finite count.
    trip.readingLimit = (trip.optionsSelected & kContinuous) != 0 ? 0xFFFFFFFF : readings;
  }
}

void CWizPage_ProgLoggerStartup::Fail(uint32_t message, QWidget* focus, const QString& a, const QString& b) {
  QString text = DisplayText(message);
  // The values go in one at a time, the first before the second, so callers pass them in the order
  // the message names them. A null string means that there is none to insert.
  if (!a.isNull()) text = FormatOneText(text, a);
  if (!b.isNull()) text = FormatOneText(text, b);
  ShowMessage(text, fw::MsgIcon::Stop);
  if (focus != nullptr) focus->setFocus();
}
