/*
 * Lists the checked loggers with the time each is to carry and, on saving, gives them the chosen
 * clock instruction. UpdateData(false) fills the rows and starts a timer whose Tick rewrites the
 * time column each second; UpdateData(true) stops it and writes an offset and flag bits to the
 * checked loggers, unless their clocks are to be kept. The rows hold plain CLogger pointers as
 * item data, so the loggers must outlive the rows.
 */
#include "program/wizards/prog_logger_clock_page.h"

#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/list_ctrl.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr int kTickMs = 1000;

}  // namespace

int32_t ChosenClockOffset(const CSysTime& chosen, const CSysTime& now) {
  // The difference is clamped because a time more than about 68 years away does not fit 32 bits. A
  // choice 90 seconds ahead gives 90, one an hour back gives -3600.
  const int64_t seconds = chosen.DiffSeconds64(now);
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

CWizPage_ProgLoggerClock::CWizPage_ProgLoggerClock(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rows_ = new CMyListCtrl(this);
  SetControlId(rows_, kIdList);
  rows_->InsertColumn(0, DisplayText(14301));
  rows_->InsertColumn(1, DisplayText(14302));
  rows_->InsertColumn(2, DisplayText(14303));
  rows_->InsertColumn(3, DisplayText(5204));
  layout->addWidget(rows_, 1);
  auto* keep = new QRadioButton(DisplayText(wiztext::kProgClockKeep), this);
  SetControlId(keep, kIdKeep);
  auto* computer = new QRadioButton(DisplayText(wiztext::kProgClockComputer), this);
  SetControlId(computer, kIdComputer);
  auto* setTo = new QRadioButton(DisplayText(wiztext::kProgClockSetTo), this);
  SetControlId(setTo, kIdSetTo);
  time_ = new SECDateTimeCtrlEx(this);
  SetControlId(time_, kIdTime);
  if (const CAppSettings* settings = GetAppSettings())
    time_->SetFormat(QString::fromStdString(settings->GetDateFormatPattern() + "  " + settings->GetTimeFormatPattern(true)));
  // The chosen time stays within what a logger's clock and a count of seconds can hold.
  CSysTime now(plat::LocalNow());
  CSysTime earliest(now), latest(now);
  // Each end stays a day inside the 32-bit limit, which leaves room for the computer's clock to
  // move on after the range is set.
  earliest.AddSeconds64(-int64_t{0x7FFFFFFF} + 86400);
  latest.AddSeconds64(int64_t{0x7FFFFFFF} - 86400);
  time_->SetRange(earliest, latest);
  time_->SetDateTime(now);
  layout->addWidget(keep);
  layout->addWidget(computer);
  auto* row = new QHBoxLayout;
  row->addWidget(setTo);
  row->addWidget(time_, 1);
  layout->addLayout(row);
  connect(time_, &SECDateTimeCtrl::changed, this, [this, setTo] {
    // Changing the time selects this choice, but only once the page is built, so that no signal
    // during construction can replace the default.
    if (initialised_) setTo->setChecked(true);
  });
  connect(setTo, &QRadioButton::clicked, this, [this] { time_->setFocus(); });
  timer_ = new QTimer(this);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  UpdateData(false);
  initialised_ = true;
}

CWizPage_ProgLoggerClock::~CWizPage_ProgLoggerClock() { timer_->stop(); }

void CWizPage_ProgLoggerClock::Tick() {
  rows_->setUpdatesEnabled(false);
  // One reading of the clock serves all rows, so loggers with equal offsets show the same second.
  const CSysTime now(plat::LocalNow());
  for (int row = 0; row < rows_->GetItemCount(); ++row) {
    const auto* logger = reinterpret_cast<const CLogger*>(rows_->GetItemData(row));
    if (logger == nullptr) continue;
    CSysTime shown(now);
    // With an offset of 120 and the computer at 10:00:00 the row shows 10:02:00. A time chosen on
    // this page appears here only after saving has stored its offset.
    shown.AddSeconds(logger->ClockOffset());
    rows_->SetItemText(row, 3, QString::fromStdString(FormatDateTime(shown, true)));
  }
  rows_->setUpdatesEnabled(true);
}

bool CWizPage_ProgLoggerClock::UpdateData(bool save) {
  if (!save) {
    // Each load puts the choice back to the computer's time.
    if (auto* computer = qobject_cast<QRadioButton*>(GetDlgItem(kIdComputer))) computer->setChecked(true);
    rows_->DeleteAllItems();
    // A null list is treated as an empty one; the loop runs over a temporary that lives until it
    // ends.
    for (const CTaskCommWizDataItem& item : list_ != nullptr ? list_->Items() : std::deque<CTaskCommWizDataItem>{}) {
      CLogger* logger = item.Device();
      if (item.CheckState() != 1 || logger == nullptr) continue;
      const int row = rows_->InsertItem(rows_->GetItemCount(),
                                        QString::fromStdString(LibraryText(logger->Info().description, sizeof logger->Info().description)));
      rows_->SetItemText(row, 1, QString::fromStdString(logger->GetSerialNumberText()));
      rows_->SetItemText(row, 2, QString::fromStdString(LibraryText(logger->Info().modelCode, sizeof logger->Info().modelCode)));
      rows_->SetItemData(row, reinterpret_cast<intptr_t>(logger));
    }
    timer_->start();
    // The timer first fires after a full second, so this call fills the time column as soon as the
    // event loop runs. With the page as context it is dropped if the page is gone by then.
    QTimer::singleShot(0, this, [this] { Tick(); });
    return true;
  }
  timer_->stop();
  auto checked = [this](int id) {
    auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id));
    return radio != nullptr && radio->isChecked();
  };
  // Keeping the clocks leaves both the stored offset and the flag bits as they were.
  if (checked(kIdKeep)) return true;
  const bool chosen = checked(kIdSetTo);
  const int32_t offset = chosen ? ChosenClockOffset(time_->GetDateTime(), CSysTime(plat::LocalNow())) : 0;
  for (const CTaskCommWizDataItem& item : list_ != nullptr ? list_->Items() : std::deque<CTaskCommWizDataItem>{}) {
    CLogger* logger = item.Device();
    if (item.CheckState() != 1 || logger == nullptr) continue;
    logger->SetClockOffset(offset);
    LOGGER_INFO& info = logger->EditInfo();
    // kClockToChosen includes the bit of kClockToComputer, so clearing it removes either earlier
    // instruction. Flags of 0x0035 become 0x0005 and then, for the computer's time, 0x0015.
    info.flags = static_cast<uint16_t>((info.flags & ~kClockToChosen) | (chosen ? kClockToChosen : kClockToComputer));
  }
  return true;
}
