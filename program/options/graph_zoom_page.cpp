/*
 * Lets the user type a graph's zoom window and turns it to and from fractions of the axes.
 * OnInitDialog copies the view's zoom into zoom_, lists the Y axes and creates the X editors that
 * suit the time base, so it has to run before LoadControls. LoadControls and OnAxisSelected turn
 * fractions into times, units and axis values; SaveControls turns them back. In between, xStart_
 * and xEnd_ hold the chosen times, while the Y values live in the edits. OnApply pushes zoom_ onto
 * the view, so a save must come first.
 */
#include "program/options/graph_zoom_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_sensor_plot.h"
#include "program/graph/graph_time_base.h"
#include "program/graph/graph_view.h"
#include "program/options/options_text_ids.h"
#include "program/controls/up_down_ctrl.h"
#include "program/binding/app_settings.h"
#include "program/controls/combo_box.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/date_time_fields.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/binding/resource_module.h"

namespace {

// A time moved by a number of seconds that may exceed an int.
CSysTime Plus(CSysTime time, int64_t seconds) {
  // The parameter is a copy, so the caller's time stays as it was.
  time.AddSeconds64(seconds);
  return time;
}

// The index nearest to `fraction` of `count`, at most `count`.
uint32_t IndexOf(double fraction, uint32_t count) {
  const double index = std::round(fraction * static_cast<double>(count));
  // Written as a negation so that a NaN gives 0 as well; converting a NaN to an integer is
  // undefined.
  if (!(index > 0.0)) return 0;
  // The limit is tested as a double, before the cast, so a fraction above 1 gives `count`. Within
  // the range 0.26 of 10 rounds to 3.
  return index >= static_cast<double>(count) ? count : static_cast<uint32_t>(index);
}

// The value's place between `low` and `high`: 0 below, 1 above.
double FractionOf(double value, double low, double high) {
  if (value < low) return 0.0;
  if (value > high) return 1.0;
  // When both limits are equal only a value equal to them gets here, so the difference is 0 and
  // nothing is divided by zero.
  return high > low ? (value - low) / (high - low) : value - low;
}

// The number an edit holds; none for an empty edit or one without a number.
bool NumberIn(const CNumberEdit* edit, double& value) {
  // An empty edit counts as no number, which the callers turn into the end of the range: 1 for the
  // maximum, 0 for the minimum.
  return edit != nullptr && !edit->text().trimmed().isEmpty() && edit->GetValue(value);
}

// The fields that cannot change between `first` and `last`, and those the interval makes
// pointless.
uint32_t LockedFields(const CSysTime& first, const CSysTime& last, uint32_t interval) {
  uint32_t mask = 0;
  // Each flag also needs the larger fields to agree. From 31 January 10:00 to 1 February 10:00 the
  // hours are equal, but the months differ, so the hour stays open.
  const bool year = first.wYear == last.wYear;
  const bool month = year && first.wMonth == last.wMonth;
  const bool day = month && first.wDay == last.wDay;
  const bool hour = day && first.wHour == last.wHour;
  const bool minute = hour && first.wMinute == last.wMinute;
  if (year) mask |= kDtLockYear;
  if (month) mask |= kDtLockMonth;
  if (day) mask |= kDtLockDay;
  if (hour) mask |= kDtLockHour;
  if (minute) mask |= kDtLockMinute;
  // These tests add up: an interval of 3600 locks seconds and minutes, one of 86400 the hour too.
  if (interval >= 60) mask |= kDtLockSecond;
  if (interval >= 3600) mask |= kDtLockMinute;
  if (interval >= 86400) mask |= kDtLockHour;
  return mask;
}

}  // namespace

// Builds the parts that are the same for both kinds of X axis. The X editors follow in
// OnInitDialog, once the time base is known; columns 1 and 2 of xGrid_ are left free for them.
COptionsGraphZoomPropPage::COptionsGraphZoomPropPage(CGraphView* owner, int /*value*/)
    : COptionPage(kTemplate, optstr::kZoomCaption),
      owner_(owner),
      axisCombo_(Named(new CMyComboBox(this), kAxisCombo)),
      yMax_(Named(new CNumberEdit(this), kYMaxEdit)),
      yMin_(Named(new CNumberEdit(this), kYMinEdit)),
      yMaxNote_(Named(new QLabel(DisplayText(optstr::kZoomMaximumNote), this), kYMaxNote)),
      yMinNote_(Named(new QLabel(DisplayText(optstr::kZoomMinimumNote), this), kYMinNote)),
      rangeText_(Named(new QLabel(DisplayText(optstr::kZoomValidRange), this), kRangeText)) {
  rangeText_->setWordWrap(true);
  auto* xBox = new QGroupBox(DisplayText(optstr::kZoomXAxis), this);
  auto* xLayout = new QVBoxLayout(xBox);
  xGrid_ = new QGridLayout;
  startLabel_ = new QLabel(DisplayText(optstr::kZoomStart), xBox);
  endLabel_ = new QLabel(DisplayText(optstr::kZoomEnd), xBox);
  xGrid_->addWidget(startLabel_, 0, 0);
  xGrid_->addWidget(endLabel_, 1, 0);
  xGrid_->setColumnStretch(3, 1);
  xLayout->addLayout(xGrid_);
  xLayout->addWidget(rangeText_);

  auto* yBox = new QGroupBox(DisplayText(optstr::kZoomYAxis), this);
  auto* yGrid = new QGridLayout(yBox);
  auto* axisLabel = new QLabel(DisplayText(optstr::kZoomAxis), yBox);
  axisLabel->setBuddy(axisCombo_);
  yGrid->addWidget(axisLabel, 0, 0);
  yGrid->addWidget(axisCombo_, 0, 1, 1, 3);
  auto* maxUpDown = Named(new CUpDownCtrl(yBox), kYMaxUpDown);
  auto* minUpDown = Named(new CUpDownCtrl(yBox), kYMinUpDown);
  auto* maxLabel = new QLabel(DisplayText(optstr::kZoomMaximum), yBox);
  maxLabel->setBuddy(yMax_);
  yGrid->addWidget(maxLabel, 1, 0);
  yGrid->addWidget(yMax_, 1, 1);
  yGrid->addWidget(maxUpDown, 1, 2);
  yGrid->addWidget(yMaxNote_, 1, 3);
  auto* minLabel = new QLabel(DisplayText(optstr::kZoomMinimum), yBox);
  minLabel->setBuddy(yMin_);
  yGrid->addWidget(minLabel, 2, 0);
  yGrid->addWidget(yMin_, 2, 1);
  yGrid->addWidget(minUpDown, 2, 2);
  yGrid->addWidget(yMinNote_, 2, 3);
  yGrid->setColumnStretch(3, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(xBox);
  layout->addWidget(yBox);
  layout->addStretch(1);

  // The patterns are kept apart from the labels because OnAxisSelected fills them anew for each
  // chosen axis; a label that has been filled has lost its placeholders.
  maxNoteTemplate_ = yMaxNote_->text().left(63);
  minNoteTemplate_ = yMinNote_->text().left(63);
  for (auto [upDown, edit] : {std::pair{maxUpDown, yMax_}, std::pair{minUpDown, yMin_}}) {
    upDown->SetBuddy(edit);
    upDown->setFixedHeight(edit->sizeHint().height());
    // The delta changes sign on its way to the edit: -1 steps the value by +1. axisDecimals_ is
    // read when the step happens, so it is that of the axis then selected.
    upDown->m_onStep = [this, edit = edit](int delta) {
      edit->StepValue(-delta, axisDecimals_, true);
      MarkModified();
    };
  }
  // Qt sends textEdited for the user's typing and not for text set by code, so filling the edits
  // does not mark the page.
  connect(yMax_, &QLineEdit::textEdited, this, [this] { MarkModified(); });
  connect(yMin_, &QLineEdit::textEdited, this, [this] { MarkModified(); });
  connect(axisCombo_, &QComboBox::activated, this, [this] {
    OnAxisSelected();
    MarkModified();
  });
}

// Null stands for "no axis": no view, the -1 of an empty list, or an index past the array. A
// result that is not null therefore also proves that owner_ is set, which SaveControls relies on.
const CGraphViewAxisY* COptionsGraphZoomPropPage::AxisAt(int axis) const {
  if (owner_ == nullptr || axis < 0 || axis >= CGraphData::kAxes) return nullptr;
  return &owner_->Settings()->axisY[axis];
}

uint32_t COptionsGraphZoomPropPage::ReadingExtent() const {
  // 100 intervals of 30 with a divisor of 60 give an extent of 50. The product is taken in 64 bits
  // so that it cannot wrap, and the result is capped to fit a signed 32-bit integer.
  const uint64_t extent = static_cast<uint64_t>(intervals_) * interval_ / std::max<uint32_t>(divisor_, 1);
  return static_cast<uint32_t>(std::min<uint64_t>(extent, 0x7FFFFFFF));
}

bool COptionsGraphZoomPropPage::OnInitDialog() {
  zoom_ = owner_ != nullptr ? owner_->GetCurrentZoom() : CGraphZoomRect{};
  CBrenicDoc* doc = owner_ != nullptr ? owner_->Document() : nullptr;

  // The Y axes: the names of their sensors and their unit.
  axisCombo_->clear();
  const CGraphData* graph = owner_ != nullptr ? owner_->Settings() : nullptr;
  // The count is capped at kAxes, the size that AxisAt also takes for the axisY array.
  const int used = graph != nullptr ? std::min<int>(graph->usedAxes, CGraphData::kAxes) : 0;
  for (int axis = 0; axis < used; ++axis) {
    const CGraphViewAxisY& y = graph->axisY[axis];
    QStringList names;
    for (size_t i = 0; i < y.PlotCount(); ++i) {
      if (const CGraphSensorPlot* plot = y.GetPlot(i)) names << QString::fromStdString(plot->Name(true));
    }
    // The entry's data is the axis index, which OnAxisSelected reads back to find the axis.
    axisCombo_->AddString(names.join(QStringLiteral(", ")) + QString::fromStdString(y.FormatUnitLabel(" (%s)")),
                          axis);
  }
  if (axisCombo_->count() > 0) axisCombo_->setCurrentIndex(0);
  axisCombo_->setEnabled(axisCombo_->count() > 1);

  CGraphTimeBase base;
  if (doc != nullptr) base = CGraphTimeBase::Of(*doc);
  timeAxis_ = base.dateMode;
  // A zero interval or unit becomes 1, since both are used as divisors later on.
  interval_ = base.interval != 0 ? base.interval : 1;
  intervals_ = base.hasTimeAxis ? base.intervals : 0;
  divisor_ = base.unit != 0 ? base.unit : 1;
  const CAppSettings* settings = GetAppSettings();

  // Both up-down controls are made for either kind of axis; the time axis hides them, the reading
  // axis ties them to its edits.
  auto* startUpDown = Named(new CUpDownCtrl(this), kXStartUpDown);
  auto* endUpDown = Named(new CUpDownCtrl(this), kXEndUpDown);
  if (timeAxis_) {
    const std::string picture = settings != nullptr
                                    ? settings->GetDateFormatPattern() + " " + settings->GetTimeFormatPattern(true)
                                    : std::string("yyyy-MM-dd HH:mm:ss");
    startTime_ = Named(new SECDateTimeCtrlEx(this), kXStart);
    endTime_ = Named(new SECDateTimeCtrlEx(this), kXEnd);
    first_ = base.start;
    last_ = Plus(first_, doc != nullptr ? doc->DataSet().span : 0);
    // Fields that are equal at both ends of the data, or finer than the interval, are closed to
    // editing in both controls.
    const uint32_t locked = LockedFields(first_, last_, interval_);
    for (SECDateTimeCtrlEx* control : {startTime_, endTime_}) {
      control->SetFormat(QString::fromStdString(picture));
      if (locked != 0) control->SetNoEditFields(locked);
    }
    xGrid_->addWidget(startTime_, 0, 1);
    xGrid_->addWidget(endTime_, 1, 1);
    startLabel_->setBuddy(startTime_);
    endLabel_->setBuddy(endTime_);
    startUpDown->hide();
    endUpDown->hide();
    connect(startTime_, &SECDateTimeCtrl::changed, this, [this] { OnTimeChanged(true); });
    connect(endTime_, &SECDateTimeCtrl::changed, this, [this] { OnTimeChanged(false); });
    // The label's own text is the pattern here, so this fill uses up its placeholders.
    rangeText_->setText(FillPlaceholders(rangeText_->text(), {QString::fromStdString(FormatDateTime(first_, true)),
                                                              QString::fromStdString(FormatDateTime(last_, true))}));
  } else {
    startEdit_ = Named(new CNumberEdit(this), kXStart);
    endEdit_ = Named(new CNumberEdit(this), kXEnd);
    const uint32_t extent = ReadingExtent();
    for (auto [edit, upDown] : {std::pair{startEdit_, startUpDown}, std::pair{endEdit_, endUpDown}}) {
      edit->SetAllowedClasses(kReadingChars);
      // Both edits take 0 up to the whole extent; neither is limited by the other, so the start
      // may be typed larger than the end.
      edit->SetRange(0, extent);
      edit->SetDecimals(0);
      upDown->SetBuddy(edit);
      upDown->setFixedHeight(edit->sizeHint().height());
      upDown->m_onStep = [this, edit = edit](int delta) {
        edit->StepValue(-delta, 0, true);
        MarkModified();
      };
      connect(edit, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    }
    xGrid_->addWidget(startEdit_, 0, 1);
    xGrid_->addWidget(startUpDown, 0, 2);
    xGrid_->addWidget(endEdit_, 1, 1);
    xGrid_->addWidget(endUpDown, 1, 2);
    startLabel_->setBuddy(startEdit_);
    endLabel_->setBuddy(endEdit_);
    rangeText_->setText(FillPlaceholders(rangeText_->text(), {QStringLiteral("0"), QString::number(extent)}));
  }
  return COptionPage::OnInitDialog();
}

void COptionsGraphZoomPropPage::LoadControls() {
  const uint32_t count = timeAxis_ ? intervals_ : ReadingExtent();
  const uint32_t s = IndexOf(zoom_.x0, count);
  // The end is raised to the start if need be, so that the unsigned e - s below cannot wrap.
  const uint32_t e = std::max(IndexOf(zoom_.x1, count), s);
  if (timeAxis_) {
    // With 100 intervals of 600 s, a window from 0.25 to 0.5 gives the indexes 25 and 50: the
    // start lies 15000 s after first_ and the end another 15000 s later.
    xStart_ = Plus(first_, static_cast<int64_t>(s) * interval_);
    xEnd_ = Plus(xStart_, static_cast<int64_t>(e - s) * interval_);
    // busy_ keeps this fill from coming back through OnTimeChanged, which could move the stored
    // times as well as mark the page.
    busy_ = true;
    startTime_->SetDateTime(xStart_);
    endTime_->SetDateTime(xEnd_);
    busy_ = false;
  } else {
    startEdit_->SetValue(s, 0, true);
    endEdit_->SetValue(e, 0, true);
  }
  OnAxisSelected();
}

// Carries one window from axis to axis: the values typed for the old axis become fractions, and
// these are shown on the new one. A maximum of 150 on a sensor range of 0 to 200 is 0.75, which on
// a range of -50 to 50 shows as 25. On the first load selectedAxis_ is -1, so nothing is read from
// the edits.
void COptionsGraphZoomPropPage::OnAxisSelected() {
  if (const CGraphViewAxisY* previous = AxisAt(selectedAxis_)) {
    double value = 0.0;
    const double y1 = NumberIn(yMax_, value) ? FractionOf(value, previous->sensorLow, previous->sensorHigh) : 1.0;
    const double y0 = NumberIn(yMin_, value) ? FractionOf(value, previous->sensorLow, previous->sensorHigh) : 0.0;
    zoom_.Set(zoom_.x0, y0, zoom_.x1, y1);
    // The fractions are now of the sensor ranges, whatever the view's are.
    sensorFractions_ = true;
  }
  selectedAxis_ = axisCombo_->count() > 0 ? static_cast<int>(axisCombo_->GetSelData()) : -1;
  const CGraphViewAxisY* axis = AxisAt(selectedAxis_);
  if (axis == nullptr) return;
  // The count goes into number formatting and the edits, so it is held to 0 to 9.
  axisDecimals_ = std::clamp(axis->decimals, 0, 9);
  const double low = axis->sensorLow;
  const double high = axis->sensorHigh;
  for (CNumberEdit* edit : {yMax_, yMin_}) {
    edit->SetRange(low, high);
    edit->SetDecimals(axisDecimals_);
  }
  const QString unit = QString::fromStdString(axis->FormatUnitLabel(" %s"));
  const CAppSettings* settings = GetAppSettings();
  auto number = [settings, this](double v) {
    return settings != nullptr ? QString::fromStdString(settings->FormatNumber(v, axisDecimals_, true))
                               : QString::number(v, 'f', axisDecimals_);
  };
  yMaxNote_->setText(FillPlaceholders(maxNoteTemplate_, {unit, number(high) + unit}));
  yMinNote_->setText(FillPlaceholders(minNoteTemplate_, {unit, number(low) + unit}));
  // The full window shows the lowest and highest data values instead of the ends of the range.
  if (zoom_.y0 == 0.0 && zoom_.y1 == 1.0) {
    yMax_->SetValue(axis->dataMax, axisDecimals_, true);
    yMin_->SetValue(axis->dataMin, axisDecimals_, true);
  } else {
    // Until the page has converted them, the fractions belong to the view's display range if it
    // uses one. On a display range of 10 to 30 a y1 of 0.5 shows 20; read back on a sensor range
    // of 0 to 100 that becomes 0.2, and from then on the sensor range applies.
    const bool display =
        !sensorFractions_ && owner_ != nullptr && (owner_->ViewFlags() & CGraphView::kDisplayRanges) != 0;
    const double from = display ? axis->displayLow : low;
    const double to = display ? axis->displayHigh : high;
    yMax_->SetValue(from + zoom_.y1 * (to - from), axisDecimals_, true);
    yMin_->SetValue(from + zoom_.y0 * (to - from), axisDecimals_, true);
  }
}

// Snaps a time the user changed to the interval grid, counted from the stored time, and writes the
// result back into the control.
void COptionsGraphZoomPropPage::OnTimeChanged(bool start) {
  if (busy_) return;
  SECDateTimeCtrlEx* control = start ? startTime_ : endTime_;
  CSysTime& stored = start ? xStart_ : xEnd_;
  const int64_t d = control->GetDateTime().DiffSeconds64(stored);
  if (d == 0) return;
  // The time moves by whole intervals, at least one in the direction of the change.
  int64_t steps = d / static_cast<int64_t>(interval_);
  // With an interval of 600 s, a change of 1500 s is 2 steps. A change of 60 s divides to 0 and is
  // raised to 1, so that a small edit still moves the time.
  if (steps == 0) steps = d > 0 ? 1 : -1;
  CSysTime moved = Plus(stored, steps * static_cast<int64_t>(interval_));
  // The limits come after the step, since a whole interval may overshoot the data at either end.
  if (moved.IsBefore(first_)) moved = first_;
  if (moved.IsLater(last_)) moved = last_;
  stored = moved;
  busy_ = true;
  control->SetDateTime(stored);
  busy_ = false;
  MarkModified();
}

bool COptionsGraphZoomPropPage::SaveControls() {
  double x0 = zoom_.x0;
  double y0 = zoom_.y0;
  double x1 = zoom_.x1;
  double y1 = zoom_.y1;
  if (const CGraphViewAxisY* axis = AxisAt(selectedAxis_)) {
    double value = 0.0;
    y1 = NumberIn(yMax_, value) ? axis->ValueToFraction(value, false) : 1.0;
    y0 = NumberIn(yMin_, value) ? axis->ValueToFraction(value, false) : 0.0;
    // The fractions just taken are of the sensor range, so the view has to leave its display
    // ranges for them to mean the same there.
    owner_->SetDisplayRanges(false);
  }
  if (timeAxis_) {
    // Without intervals the divisor is 1, not 0. Otherwise 15000 s at 600 s an interval and 100
    // intervals gives back 0.25.
    const double n = intervals_ != 0 ? static_cast<double>(intervals_) : 1.0;
    x0 = static_cast<double>(xStart_.DiffSeconds64(first_)) / interval_ / n;
    x1 = static_cast<double>(xEnd_.DiffSeconds64(first_)) / interval_ / n;
  } else {
    const uint32_t count = ReadingExtent();
    double start = 0.0;
    double end = 0.0;
    startEdit_->GetValue(start);
    endEdit_->GetValue(end);
    // An extent of 0 has no fractions, so both ends become 0.
    x0 = count != 0 ? start / count : 0.0;
    x1 = count != 0 ? end / count : 0.0;
  }
  zoom_.Set(x0, y0, x1, y1);
  // Nothing above compares start with end or minimum with maximum, so the pairs may still be
  // reversed at this point.
  zoom_.Order();
  return true;
}

bool COptionsGraphZoomPropPage::OnApply() {
  // The flag must be read before EndApply, which clears it. An unmodified page pushes nothing, so
  // the zoom stack gains no needless entry.
  if (IsModified() && owner_ != nullptr) {
    owner_->PushZoom(zoom_);
    owner_->Redraw();
  }
  return EndApply();
}
