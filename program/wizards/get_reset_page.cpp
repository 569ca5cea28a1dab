/*
 * Lets the user choose start conditions for checked loggers, and whether a reader's stored trips
 * are deleted, then runs those restarts and shows how each one ended. The choice page keeps its
 * controls mirrored in a shared REARM_SETTINGS; leaving it checks the delays, asks for device
 * access and copies the choice to the settings remembered for the next run. The finish page reads
 * the same REARM_SETTINGS when it opens, so the choice must be stored by then, and starts one task
 * per device taking part. Finished tasks come back through OnTaskDone, which moves the bar and
 * updates the row. Both pages serve two wizards, told apart by restartOnly_, with different rules
 * for which devices take part.
 */
#include "program/wizards/get_reset_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/clock.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/binding/app_settings.h"
#include "program/binding/product_type_facts.h"
#include "program/controls/check_states.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/dialog_string_ids.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// Joins the user's date and time patterns with two spaces, and falls back to a fixed pattern when
// there are no application settings.
QString Picture() {
  const CAppSettings* s = GetAppSettings();
  if (s == nullptr) return QStringLiteral("yyyy-MM-dd  HH:mm:ss");
  return QString::fromStdString(s->GetDateFormatPattern() + "  " + s->GetTimeFormatPattern(true));
}

// The checked top-level items (check state not 0) with a device.
template <typename F>
void ForEachChecked(CTaskCommWizData* list, F f) {
  // The callback may use Device() without a null check, because items without a device are skipped
  // here. There is no early exit: a caller that wants to stop must ignore the remaining calls
  // itself.
  if (list == nullptr) return;
  for (CTaskCommWizDataItem& item : list->Items()) {
    if (item.CheckState() != 0 && item.Device() != nullptr) f(item);
  }
}

}  // namespace

// Guards the deletion of a reader's stored trips: true only when the item count matches
// StoredCount() and each item is either downloaded or empty. With three stored blocks and two
// items the answer is false, even if both items are done.
bool AllHeldDownloaded(const CTaskCommWizDataItem& reader) {
  const CLogger* device = reader.Device();
  if (device == nullptr) return false;
  // Every block the reader stores must have an item: a logger the search could not open,
  // or a walk that was stopped, leaves readings that exist nowhere else.
  const CTaskCommWizData* children = reader.Children();
  // A missing child list counts as zero items, so a reader that stores nothing passes the
  // comparison and one that stores something fails it.
  const size_t items = children != nullptr ? children->Items().size() : 0;
  if (items != reader.StoredCount()) return false;
  if (children == nullptr) return true;
  for (const CTaskCommWizDataItem& child : children->Items()) {
    // A logger without readings has nothing to lose, so it does not block the deletion even if it
    // was never marked done.
    const bool empty = child.Device() != nullptr && child.Device()->ReadingCount() == 0;
    if (!child.IsDone() && !empty) return false;
  }
  return true;
}

// Returns the string id of the message to show, or 0 when the delay is accepted; both limits are
// themselves accepted. The argument is signed because a start time in the past gives a negative
// delay.
uint32_t StartDelayRefusal(int64_t seconds) {
  if (seconds < CWizPage_GetReset::kShortestDelay) return 20101;
  if (seconds > CWizPage_GetReset::kLongestDelay) return 20102;
  return 0;
}

// Both conditions are needed: the product facts count only for a device of the reader class.
bool DeletesStoredTrips(const CLogger& device) {
  return device.IsReaderClass() && ProductTypeFacts::Of(device.ProductType()).deletesStoredLoggers;
}

// ---- CTimeSpanEdit --------------------------------------------------------------------

namespace {

// A part of a time of day, written with two digits at least ("00 : 02 : 00"), as a clock
// writes it, so that the three boxes read as one time.
class CTimePartSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // The field is padded to two digits but not cut: 5 shows as "05" and 120 as "120".
  QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

}  // namespace

CTimeSpanEdit::CTimeSpanEdit(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  hours_ = new CTimePartSpinBox(this);
  hours_->setRange(0, 8760);
  minutes_ = new CTimePartSpinBox(this);
  minutes_->setRange(0, 59);
  seconds_ = new CTimePartSpinBox(this);
  seconds_->setRange(0, 59);
  for (QSpinBox* box : {hours_, minutes_, seconds_}) {
    if (box != hours_) row->addWidget(new QLabel(QStringLiteral(":"), this));
    row->addWidget(box);
    // A change in any of the three boxes is passed on as the one signal changed(), so a page need
    // not know the boxes.
    connect(box, &QSpinBox::valueChanged, this, [this] { emit changed(); });
  }
  row->addStretch(1);
}

uint32_t CTimeSpanEdit::Seconds() const {
  // The casts come before the multiplication, so the sum is formed unsigned. The largest value the
  // boxes allow is 8760 * 3600 + 59 * 60 + 59 = 31539599, well within 32 bits.
  return static_cast<uint32_t>(hours_->value()) * 3600 + static_cast<uint32_t>(minutes_->value()) * 60 +
         static_cast<uint32_t>(seconds_->value());
}

// Splits the seconds over the boxes: 3725 becomes 1, 2 and 5. Hours above 8760 are cut to 8760,
// while minutes and seconds keep their own remainders.
void CTimeSpanEdit::SetSeconds(uint32_t s) {
  // Filling the boxes must not look like a user's edit: changed() would make the page select the
  // matching start choice and store a half-written time.
  const QSignalBlocker a(hours_), b(minutes_), c(seconds_);
  hours_->setValue(static_cast<int>(std::min<uint32_t>(s / 3600, 8760)));
  minutes_->setValue(static_cast<int>(s / 60 % 60));
  seconds_->setValue(static_cast<int>(s % 60));
}

// ---- CWizPage_GetReset ----------------------------------------------------------------

CWizPage_GetReset::CWizPage_GetReset(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent)
    : CWizPage_GetReset(kTemplate, list, rearm, nullptr, parent) {}

// The remembered settings also select the wizard: a non-null pointer means the restart wizard,
// while the download wizard passes null and uses RememberedDownloadSettings() instead.
CWizPage_GetReset::CWizPage_GetReset(uint32_t templateId, CTaskCommWizData* list, REARM_SETTINGS* rearm,
                                     REARM_SETTINGS* remembered, QWidget* parent)
    : CWizardPage(templateId, parent),
      list_(list),
      rearm_(rearm),
      remembered_(remembered),
      restartOnly_(remembered != nullptr) {
  auto* layout = new QVBoxLayout(this);
  // The position in these arrays is the mode number: Store() writes the index of the checked
  // button as the mode, and Radio() looks a button up by it. Reordering them would change what is
  // stored.
  const int ids[4] = {kIdNone, kIdWait, kIdStartIn, kIdStartAt};
  const int texts[4] = {wiztext::kResetNone, wiztext::kResetWait, wiztext::kResetStartIn, wiztext::kResetStartAt};
  for (int i = 0; i < 4; ++i) {
    radios_[i] = new QRadioButton(DisplayText(static_cast<uint32_t>(texts[i])), this);
    SetControlId(radios_[i], ids[i]);
    // A change of choice toggles two buttons, the one left and the one taken; only the latter
    // stores.
    connect(radios_[i], &QRadioButton::toggled, this, [this](bool on) {
      if (on) Store();
    });
  }
  activation_ = new CTimeSpanEdit(this);
  SetControlId(activation_, kIdActivation);
  // The unfilled text is kept because OnInitDialog builds the label from it once the devices'
  // common start modes are known.
  afterTemplate_ = DisplayText(wiztext::kResetAfterTrigger);
  afterText_ = new QLabel(afterTemplate_, this);
  SetControlId(afterText_, kIdAfterText);
  startDelay_ = new CTimeSpanEdit(this);
  SetControlId(startDelay_, kIdStartDelay);
  startTime_ = new SECDateTimeCtrlEx(this);
  SetControlId(startTime_, kIdStartTime);
  startTime_->SetFormat(Picture());

  layout->addWidget(radios_[0]);
  // The start choices in a grid, so that the delays' boxes stand one above the other.
  auto* starts = new QGridLayout;
  starts->addWidget(radios_[1], 0, 0);
  starts->addWidget(activation_, 0, 1);
  starts->addWidget(afterText_, 0, 2);
  starts->addWidget(radios_[2], 1, 0);
  starts->addWidget(startDelay_, 1, 1);
  starts->addWidget(radios_[3], 2, 0);
  starts->addWidget(startTime_, 2, 1, 1, 2);
  starts->setColumnStretch(2, 1);
  layout->addLayout(starts);

  setClock_ = new QCheckBox(DisplayText(wiztext::kResetSetClock), this);
  SetControlId(setClock_, kIdSetClock);
  clock_ = new SECDateTimeCtrl(this);
  SetControlId(clock_, kIdClock);
  clock_->SetFormat(Picture());
  // The clock only displays the computer's time, so it takes no input; clockTimer_ refreshes it
  // each second.
  clock_->setEnabled(false);
  layout->addWidget(setClock_);
  // The computer's time beneath the box, in line with its text, so that the box keeps
  // its whole sentence on a narrow wizard.
  auto* clockRow = new QHBoxLayout;
  clockRow->addSpacing(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, setClock_) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, setClock_));
  clockRow->addWidget(clock_);
  clockRow->addStretch(1);
  layout->addLayout(clockRow);
  deleteBlocks_ = new QCheckBox(DisplayText(wiztext::kResetDeleteBlocks), this);
  SetControlId(deleteBlocks_, kIdDeleteBlocks);
  layout->addWidget(deleteBlocks_);
  layout->addStretch(1);

  // Editing a delay or the start time also selects the choice it belongs to, unless that choice is
  // disabled. The explicit Store() is still needed, since a button that is already checked sends
  // no toggled signal.
  connect(activation_, &CTimeSpanEdit::changed, this, [this] {
    if (radios_[1]->isEnabled()) radios_[1]->setChecked(true);
    Store();
  });
  connect(startDelay_, &CTimeSpanEdit::changed, this, [this] {
    if (radios_[2]->isEnabled()) radios_[2]->setChecked(true);
    Store();
  });
  connect(startTime_, &SECDateTimeCtrl::changed, this, [this] {
    if (radios_[3]->isEnabled()) radios_[3]->setChecked(true);
    Store();
  });
  connect(setClock_, &QCheckBox::toggled, this, [this](bool) { Store(); });
  connect(deleteBlocks_, &QCheckBox::toggled, this, [this](bool) { Store(); });
  clockTimer_ = new QTimer(this);
  clockTimer_->setInterval(1000);
  connect(clockTimer_, &QTimer::timeout, this, [this] { clock_->SetDateTime(plat::LocalNow()); });
}

// Out-of-range modes are clamped, so the array is never indexed outside its four buttons.
QRadioButton* CWizPage_GetReset::Radio(int mode) const { return radios_[std::clamp(mode, 0, 3)]; }

// Fills the controls from rearm_ and the checked devices. Until bit 0 of state_ is set near the
// end, Store() returns at once, so the signals raised while filling cannot overwrite rearm_ with
// half-set controls.
bool CWizPage_GetReset::OnInitDialog() {
  CWizardPage::OnInitDialog();
  clock_->SetDateTime(plat::LocalNow());
  clock_->hide();
  setClock_->setChecked(false);
  setClock_->setEnabled(false);
  clockTimer_->start();
  // Without settings the bit in state_ stays clear, so the page shows its clock but stores
  // nothing.
  if (rearm_ == nullptr) return true;
  // Raised in the shared settings themselves, so that the proposed delay meets the lower limit
  // UpdateData checks later.
  if (rearm_->startDelay < kShortestDelay) rearm_->startDelay = kShortestDelay;
  // The proposed start time is now plus the start delay, so with a delay of 600 seconds it lies
  // ten minutes ahead.
  CSysTime start(plat::LocalNow());
  start.AddSeconds(static_cast<int>(rearm_->startDelay));
  startTime_->SetDateTime(start);
  startDelay_->SetSeconds(rearm_->startDelay);

  bool loggers = false;
  // A reader that can delete its stored trips, and the stored count of the last one
  // (unknown counts as some).
  bool deletingReader = false;
  uint32_t stored = 0;
  // Begins with every bit set and is narrowed by each checked device, readers included, so a start
  // mode is left only if they all support it. For example, 0x21 and 0x09 leave 0x01.
  uint16_t common = 0xFFFF;
  ForEachChecked(list_, [&](CTaskCommWizDataItem& item) {
    CLogger* device = item.Device();
    common &= device->Trip().startModesSupported;
    if (device->IsReaderClass()) {
      if (DeletesStoredTrips(*device)) {
        deletingReader = true;
        stored = item.StoredCount();
      }
      // A reader narrows the common modes but is no logger to restart, so it neither enables the
      // start choices nor affects the delay limits.
      return;
    }
    loggers = true;
    // The accepted range runs from the smallest lower limit to the largest upper limit: loggers
    // with 10 to 100 and 60 to 3600 give 10 to 3600.
    maxDelay_ = std::max(maxDelay_, device->Trip().productValue2);
    minDelay_ = std::min(minDelay_, device->Trip().productValue1);
  });
  // Still untouched means that nothing was checked; without this the full mask would read as
  // support for every mode.
  if (common == 0xFFFF) common = 0;
  // The two masks gate the choices separately: the first allows mode 1, the second modes 2 and 3.
  // Common modes of 0x11 match both masks, while 0x08 allows only the timed starts.
  const bool trigger = loggers && (common & 0x27) != 0;
  const bool timed = loggers && (common & 0x18) != 0;
  activation_->SetSeconds(trigger && maxDelay_ != 0 ? rearm_->activateDelay : 0);
  // Mode 0 is not offered when only restarting, so there 0 and unknown modes become 1; after a
  // download unknown modes become 0.
  const int mode = rearm_->Mode();
  if (restartOnly_)
    Radio(mode == 0 || mode >= 4 ? 1 : mode)->setChecked(true);
  else
    Radio(mode >= 4 ? 0 : mode)->setChecked(true);
  // With no logger checked, only mode 0 makes sense. This must follow the selection above, and it
  // holds in the restart wizard too, where the button is hidden but still counts for Store().
  if (!loggers) radios_[0]->setChecked(true);
  radios_[0]->setEnabled(loggers);
  radios_[1]->setEnabled(trigger);
  afterText_->setEnabled(trigger);
  activation_->setEnabled(trigger && maxDelay_ != 0);
  for (QWidget* w : std::initializer_list<QWidget*>{radios_[2], radios_[3], startDelay_, startTime_}) w->setEnabled(timed);
  afterText_->setText(QString::fromStdString(FormatTriggerMethods(afterTemplate_.toStdString(), common, true)));
  if (restartOnly_) {
    // Stored trips go only when the user asks in this run, never from a remembered choice.
    radios_[0]->hide();
    deleteBlocks_->setVisible(deletingReader);
    // A reader known to hold nothing still shows the box, but disabled.
    deleteBlocks_->setEnabled(deletingReader && stored != 0);
    deleteBlocks_->setChecked(false);
  } else {
    // Only a reader that can delete its stored trips is offered the choice: the others
    // would refuse, and the restart would read as a failure.
    deleteBlocks_->setVisible(deletingReader);
    deleteBlocks_->setEnabled(deletingReader);
    deleteBlocks_->setChecked(deletingReader && (rearm_->flags & REARM_SETTINGS::kDeleteBlock) != 0);
  }
  // Setting the clock is offered as soon as some start is possible. If the selected mode is 0, the
  // Store() below takes the offer back.
  if (trigger || timed) {
    setClock_->setEnabled(true);
    setClock_->setChecked(true);
    clock_->show();
  }
  // From here on edits are stored. The Store() that follows brings rearm_ into line with what the
  // controls now show, including anything corrected above.
  state_ |= 1;
  Store();
  return true;
}

// Copies the whole page into rearm_ and adjusts the clock box to the mode. It runs after each edit
// and again in UpdateData, so rearm_ matches the controls when the checks are made.
void CWizPage_GetReset::Store() {
  if ((state_ & 1) == 0 || rearm_ == nullptr) return;
  int mode = 0;
  for (int i = 0; i < 4; ++i) {
    if (radios_[i]->isChecked()) mode = i;
  }
  rearm_->SetMode(mode);
  if (deleteBlocks_->isChecked())
    rearm_->flags |= REARM_SETTINGS::kDeleteBlock;
  else
    rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~REARM_SETTINGS::kDeleteBlock);
  {
    // The box's toggled signal calls Store(); without the blocker, changing the box here would
    // re-enter it before the remaining fields are written.
    const QSignalBlocker block(setClock_);
    if (mode == 0) {
      setClock_->setChecked(false);
      setClock_->setEnabled(false);
    } else if (!setClock_->isEnabled()) {
      // Leaving "no new start conditions" offers the clock again, checked; the user's
      // own choice stays while the mode changes between the others.
      setClock_->setEnabled(true);
      setClock_->setChecked(true);
    }
  }
  clock_->setVisible(setClock_->isChecked());
  rearm_->activateDelay = activation_->Seconds();
  rearm_->startDelay = startDelay_->Seconds();
  rearm_->time = startTime_->GetDateTime();
  rearm_->setClock = setClock_->isChecked() ? 1 : 0;
  PostTaskComplete();
}

// Leaving the page goes in a fixed order: store, check the delay, ask for access, and only then
// remember the choice. A refusal returns false before the remembered settings are touched.
bool CWizPage_GetReset::UpdateData(bool save) {
  if (!save || rearm_ == nullptr) return true;
  Store();
  const int mode = rearm_->Mode();
  auto refuse = [this](uint32_t id, QWidget* focus) {
    ShowMessage(DisplayText(id), fw::MsgIcon::Stop);
    if (focus != nullptr) focus->setFocus();
    return false;
  };
  if (mode == 1) {
    const uint32_t delay = rearm_->activateDelay;
    // 0xFFFFFFFF stands for no known lower limit. With limits of 10 and 3600, a delay of 0, 10 or
    // 3600 passes and 5 is refused.
    const uint32_t low = minDelay_ == 0xFFFFFFFF ? 0 : minDelay_;
    // No activation delay (0) is always accepted: the logger then starts on its trigger.
    if (delay != 0 && (delay < low || delay > maxDelay_)) {
      const std::string pattern = LoadDisplayString(20100);
      const std::string text = FormatString(pattern.c_str(), FormatIntervalText(low, true).c_str(),
                                            FormatIntervalText(maxDelay_, true).c_str());
      ShowMessage(QString::fromStdString(text), fw::MsgIcon::Stop);
      activation_->setFocus();
      return false;
    }
  } else if (mode == 2 || mode == 3) {
    int64_t delay = rearm_->startDelay;
    // A start time is turned into a delay from now, so both timed modes share the same limits. It
    // is measured on leaving, so time spent on the page counts: a start time that has meanwhile
    // come too close is refused.
    if (mode == 3) delay = CSysTime(rearm_->time).DiffSeconds64(CSysTime(plat::LocalNow()));
    QWidget* focus = mode == 2 ? static_cast<QWidget*>(startDelay_) : startTime_;
    if (const uint32_t refusal = StartDelayRefusal(delay); refusal != 0) return refuse(refusal, focus);
  }
  const bool emptying = (rearm_->flags & REARM_SETTINGS::kDeleteBlock) != 0;
  // Access is requested only when there is something to do on a device: new start conditions or,
  // in the restart wizard, a reader to empty.
  if (rearm_->Mode() != 0 || (restartOnly_ && emptying)) {
    CTaskWizard* wizard = Wizard();
    bool refused = false;
    ForEachChecked(list_, [&](CTaskCommWizDataItem& item) {
      // The walk cannot be broken off, so after the first refusal the remaining devices are
      // skipped here and the user is not asked again.
      if (refused) return;
      const bool reader = item.Device()->IsReaderClass();
      if (restartOnly_) {
        // The checked loggers, and the readers that are to be emptied.
        if (reader ? !(emptying && DeletesStoredTrips(*item.Device())) : item.CheckState() != 1) return;
      } else if (!item.IsDone() || reader) {
        // Only a logger whose download succeeded is restarted: no other needs unlocking.
        return;
      }
      item.DropCallback();
      if (wizard != nullptr && wizard->OnRequestAccess(1, &item) != 0) refused = true;
    });
    if (refused) {
      if (mode == 2) startDelay_->setFocus();
      if (mode == 3) startTime_->setFocus();
      return false;
    }
  }
  // Nothing more to do on the devices: a user who went idle meanwhile is logged off.
  if (!restartOnly_ && rearm_->Mode() == 0 && !IsUserActive()) AutoLogOff();
  // The choice is remembered for the next run.
  REARM_SETTINGS& remembered = remembered_ != nullptr ? *remembered_ : RememberedDownloadSettings();
  // The button is enabled only when a logger was checked. A run with readers alone forces mode 0,
  // which must not replace the user's remembered start choice.
  if (radios_[0]->isEnabled()) {
    if (remembered.Mode() != rearm_->Mode()) {
      remembered.SetMode(rearm_->Mode());
      remembered.flags |= REARM_SETTINGS::kChanged;
    }
    remembered.activateDelay = rearm_->activateDelay;
    remembered.startDelay = rearm_->startDelay;
    remembered.time = rearm_->time;
  }
  // Likewise, a disabled box says nothing about the user's wish, so the remembered bit stays as it
  // was.
  if (deleteBlocks_->isEnabled()) {
    const uint16_t bit = rearm_->flags & REARM_SETTINGS::kDeleteBlock;
    if ((remembered.flags & REARM_SETTINGS::kDeleteBlock) != bit) {
      // Replaces just the delete bit and marks the settings as changed; the other flags are kept.
      remembered.flags = static_cast<uint16_t>((remembered.flags & ~REARM_SETTINGS::kDeleteBlock) | bit |
                                               REARM_SETTINGS::kChanged);
    }
  }
  return true;
}

// ---- CWizPage_GetFinish ---------------------------------------------------------------

CWizPage_GetFinish::CWizPage_GetFinish(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent)
    : CWizPage_GetFinish(kTemplate, list, rearm, parent) {
  // The constructor delegated to sets this to true for the restart wizard; the body runs after it,
  // so the download wizard's value wins.
  restartOnly_ = false;
}

CWizPage_GetFinish::CWizPage_GetFinish(uint32_t templateId, CTaskCommWizData* list, REARM_SETTINGS* rearm,
                                       QWidget* parent)
    : CWizardPage(templateId, parent), list_(list), rearm_(rearm), restartOnly_(true) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Each row shows its result as a state image; the user checks nothing here.
  list_ctrl_ = new CCheckListCtrl(this);
  SetControlId(list_ctrl_, kIdList);
  list_ctrl_->InsertColumn(0, DisplayText(14301));
  list_ctrl_->InsertColumn(1, DisplayText(14302));
  list_ctrl_->InsertColumn(2, DisplayText(14308));
  layout->addWidget(list_ctrl_, 1);
  bar_ = new CMyProgressBar(this);
  SetControlId(bar_, kIdProgress);
  layout->addWidget(bar_);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressTickMs);
  connect(progressTimer_, &QTimer::timeout, this, [this] { OnProgressTimer(); });
  wait_ = new CFlashStatic(this);
  SetControlId(wait_, kIdWait);
  wait_->setText(DisplayText(wiztext::kPleaseWait));
  wait_->hide();
  layout->addWidget(wait_);
  again_ = new QCheckBox(DisplayText(wiztext::kRunAgain), this);
  SetControlId(again_, kIdAgain);
  layout->addWidget(again_);
  // What the user must still do comes last, just above the buttons, where the program
  // wizard's last page says it too.
  noteTemplate_ = DisplayText(wiztext::kRememberTrigger);
  note_ = new QLabel(this);
  SetControlId(note_, kIdNote);
  note_->setWordWrap(true);
  note_->hide();
  layout->addWidget(note_);
  connect(again_, &QCheckBox::toggled, this, [this](bool on) {
    if (rearm_ == nullptr) return;
    if (on)
      rearm_->flags |= REARM_SETTINGS::kAgain;
    else
      rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~REARM_SETTINGS::kAgain);
    PostUpdateNextText();
  });
}

CWizPage_GetFinish::~CWizPage_GetFinish() {
  // Each task's m_onDone captures this page, so the tasks are abandoned before the page gives up
  // its references to them.
  for (Restart& restart : restarts_) restart.task->Abandon();
  restarts_.clear();
}

// Adds a row and starts a task for each device taking part, then returns while they run; the
// results arrive in OnTaskDone.
bool CWizPage_GetFinish::OnInitDialog() {
  CWizardPage::OnInitDialog();
  // Cleared at the start so that a request to run again, left from an earlier run, does not carry
  // over.
  if (rearm_ != nullptr) rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~REARM_SETTINGS::kAgain);
  again_->setChecked(false);
  // The list may still be very narrow at this point, so at least 300 is assumed, which gives
  // columns of 150 and 60.
  const int w = std::max(list_ctrl_->viewport()->width(), 300);
  list_ctrl_->setColumnWidth(0, w / 2);
  list_ctrl_->setColumnWidth(1, w / 5);
  if (list_ == nullptr || rearm_ == nullptr) return true;
  // Each device has a share of the bar; a restart fills its share as it goes.
  constexpr int32_t kShare = CFinishDownloadTask::kShare;
  // The range counts each item of the list, taking part or not, and at least one share, so that an
  // empty list still gives a valid range.
  bar_->SetRange(0, kShare * static_cast<int32_t>(std::max<size_t>(list_->Items().size(), 1)));
  bar_->SetPos(0);
  finishedBase_ = 0;
  triggers_ = 0;
  for (CTaskCommWizDataItem& item : list_->Items()) {
    CLogger* device = item.Device();
    if (!TakesPart(item)) {
      // A device that is skipped counts as finished at once; otherwise the bar could not reach its
      // end. With three items and one skipped, the bar starts at a third.
      finishedBase_ += kShare;
      continue;
    }
    const int row = list_ctrl_->InsertItem(list_ctrl_->GetItemCount(), QString::fromStdString(LibraryText(device->Info().description, sizeof device->Info().description)));
    list_ctrl_->SetItemText(row, 1, QString::fromStdString(device->GetSerialNumberText()));
    list_ctrl_->SetCheckState(row, kCheckWaiting);
    // Kept in step with the list's rows: the context menu uses the row number as an index into
    // rows_.
    rows_.push_back(device);
    auto task = std::make_shared<CFinishDownloadTask>(this);
    task->SetDevice(device, false);
    // The task gets its own copy of the settings, with unknown modes sent as 0, the same fallback
    // the choice page uses after a download.
    task->m_mode = rearm_->Mode() >= 4 ? 0 : rearm_->Mode();
    task->m_deleteBlock = (rearm_->flags & REARM_SETTINGS::kDeleteBlock) != 0;
    task->m_setClock = rearm_->setClock != 0;
    task->m_activateDelay = rearm_->activateDelay;
    task->m_startDelay = rearm_->startDelay;
    task->m_startTime = rearm_->time;
    // The restart wizard empties a reader only on the user's request in this run.
    task->m_allHeldDownloaded = restartOnly_ || AllHeldDownloaded(item);
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& t) { OnTaskDone(t); };
    // Raised before the start and taken back if the task does not start, so the count covers the
    // whole time the device is in use; OnTaskDone lowers it otherwise.
    ++item.m_busy;
    if (!task->Start()) {
      --item.m_busy;
      finishedBase_ += kShare;
      continue;
    }
    // OnTaskDone ignores a task it cannot find here, so the entry must exist before the task's
    // completion is handled.
    restarts_.push_back({std::move(task), row});
  }
  OnProgressTimer();
  // Busy is set only if something runs, because only the end of the last task clears it again.
  if (!restarts_.empty()) {
    wait_->StartFlashing();
    progressTimer_->start();
    if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(true);
  }
  UpdateNote();
  return true;
}

// Also rules out items without a device, which lets OnInitDialog use the device pointer directly.
bool CWizPage_GetFinish::TakesPart(const CTaskCommWizDataItem& item) const {
  const CLogger* device = item.Device();
  if (device == nullptr || item.CheckState() == 0) return false;
  // The download restarts only a device whose download succeeded.
  if (!restartOnly_) return item.IsDone();
  // A crossed device gets no task: a reader takes part only to be emptied on request.
  if (device->IsReaderClass())
    return rearm_ != nullptr && (rearm_->flags & REARM_SETTINGS::kDeleteBlock) != 0 && DeletesStoredTrips(*device);
  return item.CheckState() == 1;
}

// Books one finished restart: progress, busy count, row and trigger note. A task no longer in
// restarts_ is ignored.
void CWizPage_GetFinish::OnTaskDone(const std::shared_ptr<CWizPage_ThreadData>& task) {
  auto found = std::find_if(restarts_.begin(), restarts_.end(), [&task](const Restart& r) { return r.task == task; });
  if (found == restarts_.end()) return;
  const CFinishDownloadTask& restart = *found->task;
  // Copied because the erase further down invalidates the entry; the task itself is also read only
  // before that.
  const int row = found->row;
  finishedBase_ += CFinishDownloadTask::kShare;
  const bool ok = restart.Code() == 0;
  if (list_ != nullptr) {
    if (CTaskCommWizDataItem* item = list_->FindByDevice(restart.Device()); item != nullptr) {
      if (item->m_busy > 0) --item->m_busy;
      // The restart wizard's done bit: restarted (Finish waits for every checked logger).
      if (restartOnly_ && ok) item->SetDone(true);
    }
  }
  list_ctrl_->SetCheckState(row, ok ? kCheckSucceeded : kCheckFailed);
  list_ctrl_->SetItemText(row, 2, DisplayText(ok ? 6184 : 6185));
  if (ok) {
    // Collects the trigger bits of the successful restarts only, so the note names no trigger on
    // account of a device that failed.
    triggers_ = static_cast<uint16_t>(triggers_ | (restart.m_startMode & 0x07));
    UpdateNote();
  }
  restarts_.erase(found);
  // Must come after the erase: the full share is already in finishedBase_, and an entry still in
  // the list would be counted twice.
  OnProgressTimer();
  if (restarts_.empty()) {
    progressTimer_->stop();
    wait_->StopFlashing();
    if (CTaskWizard* wizard = Wizard()) wizard->SetBusy(false);
  }
  PostTaskComplete();
}

// The bar shows the finished shares plus the position of each running task. With three devices,
// one finished and one halfway, it stands at 1.5 of 3 shares. Positions are clamped to one share,
// so no task can run into another's part.
void CWizPage_GetFinish::OnProgressTimer() {
  int32_t running = 0;
  for (const Restart& restart : restarts_)
    running += std::clamp(restart.task->m_position.load(), 0, CFinishDownloadTask::kShare);
  bar_->SetPos(std::min(finishedBase_ + running, bar_->Read().maximum));
}

void CWizPage_GetFinish::UpdateNote() {
  if (triggers_ == 0) {
    note_->hide();
    return;
  }
  note_->setText(QString::fromStdString(FormatTriggerMethods(noteTemplate_.toStdString(), triggers_, true)));
  note_->show();
}

bool CWizPage_GetFinish::UpdateData(bool save) {
  if (!save) return true;
  // The page cannot be left forwards while restarts are still running.
  if (!restarts_.empty()) return false;
  if (rearm_ != nullptr) {
    if (again_->isChecked())
      rearm_->flags |= REARM_SETTINGS::kAgain;
    else
      rearm_->flags = static_cast<uint16_t>(rearm_->flags & ~REARM_SETTINGS::kAgain);
  }
  // The work is done: a user who went idle meanwhile is logged off now, unless the
  // wizard runs again for more devices.
  if (!again_->isChecked() && !IsUserActive()) AutoLogOff();
  return true;
}

intptr_t CWizPage_GetFinish::OnNotify(NotifyRecord& record) {
  switch (record.code) {
    case kNotifyListChecking:
    case kNotifyListUnchecking:
      // The state images are results, so the user's attempt to check or uncheck a row is turned
      // down.
      return 1;
    case kNotifyListContextMenu: {
      // Remembered for OnCommand, which gets only the command id and no row. The menu entry is
      // added just for rows whose restart failed.
      menuRow_ = record.item;
      if (menuRow_ < 0 || menuRow_ >= static_cast<int>(rows_.size()) || record.menu == nullptr) return 0;
      if (list_ctrl_->GetCheckState(menuRow_) != kCheckFailed) return 0;
      record.menu->addAction(DisplayText(5884), this, [this] { OnCommand(1108); });
      return 0;
    }
    default:
      return 0;
  }
}

bool CWizPage_GetFinish::OnCommand(int id) {
  if (id == 1108) {
    // The command can also arrive without a valid row from the menu, so the index is checked
    // again.
    if (menuRow_ >= 0 && menuRow_ < static_cast<int>(rows_.size())) {
      // The restart wizard programs start conditions: its results are a program task's.
      CUploadResultsDlg dialog(rows_[static_cast<size_t>(menuRow_)], restartOnly_ ? 1 : 0, this);
      dialog.DoModal();
    }
    return true;
  }
  if (id == kIdCancel) {
    // Cancel is passed on to the parent window, since the page does not close the wizard itself.
    PostCommand(ParentWindow(), kIdCancel);
    return true;
  }
  return CWizardPage::OnCommand(id);
}

// ---- CUploadResultsDlg ----------------------------------------------------------------

CUploadResultsDlg::CUploadResultsDlg(CLogger* device, int kind, QWidget* parent) : CDialogEx(kTemplate, parent) {
  setWindowTitle(DisplayText(kind != 0 ? 5885 : 5886));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto add = [&](int label, int id, const std::string& text) {
    auto* value = new QLabel(QString::fromStdString(text), this);
    SetControlId(value, id);
    form->addRow(DisplayText(static_cast<uint32_t>(label)), value);
  };
  add(wiztext::kResultSerial, 5701, device != nullptr ? device->GetSerialNumberText() : std::string());
  add(wiztext::kResultDescription, 5702, device != nullptr ? LibraryText(device->Info().description, sizeof device->Info().description) : std::string());
  add(wiztext::kResultProductCode, 5703,
      device != nullptr ? LibraryText(device->Info().modelCode, sizeof device->Info().modelCode) : std::string());
  add(wiztext::kResultBattery, 5704, device != nullptr ? device->GetBatteryText(true) : std::string());
  auto* reason = new QPlainTextEdit(this);
  SetControlId(reason, 5705);
  reason->setReadOnly(true);
  // The text says what happened; the code is what support asks for.
  if (device != nullptr) {
    reason->setPlainText(QString::fromStdString(
        device->GetErrorText() + "\n\n" +
        FormatString(LoadDisplayString(wiztext::kResultCode).c_str(), static_cast<unsigned long>(device->RecordedError()))));
  }
  form->addRow(DisplayText(wiztext::kResultReason), reason);
  layout->addLayout(form);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(DisplayText(dlgstr::kOk), this);
  SetControlId(ok, kIdOk);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  row->addWidget(ok);
  layout->addLayout(row);
}
