/*
 * Shows what the checked loggers are about to be programmed with: a list of loggers, one sentence
 * describing the trip for all of them, and the sensors of the current logger. UpdateData fills the
 * logger list from the wizard's device list and passes the same loggers to TripSentence. Each row
 * carries its logger's pointer, which FillSensors reads back when the current row changes. Nothing
 * is edited here, so the trip records must already be written when the page is filled.
 */
#include "program/wizards/prog_logger_summary_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "program/binding/resource_module.h"
#include "program/controls/control_notify.h"
#include "program/controls/list_ctrl.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"

namespace {

constexpr uint16_t kContinuous = 0x0002;

QString Text(uint32_t id) { return DisplayText(id); }

QString Printf(uint32_t id, const QString& a, unsigned long n) {
  return QString::fromStdString(FormatString(LoadDisplayString(id).c_str(), a.toStdString().c_str(), n));
}

}  // namespace

// Folds the trips into one set of values, then words the start, the interval and the finish. The
// start time comes from the first logger alone; only the reading limit, interval, modes and
// continuous option are compared or combined. An empty list gives an empty string, which also
// protects the calls to front().
QString TripSentence(const std::vector<const CLogger*>& loggers, const CSysTime& now) {
  if (loggers.empty()) return {};
  int continuous = 0;
  uint32_t readings = loggers.front()->Trip().readingLimit;
  uint32_t interval = loggers.front()->Trip().interval;
  uint16_t modes = 0;
  uint16_t supported = 0xFFFF;
  for (const CLogger* logger : loggers) {
    const TRIP_INFO& trip = logger->Trip();
    continuous += (trip.optionsSelected & kContinuous) != 0 ? 1 : 0;
    // Zero doubles as the mark for "the loggers differ". Once set it stays, since a later logger
    // either differs from zero and sets it again or is zero itself.
    if (trip.readingLimit != readings) readings = 0;
    if (trip.interval != interval) interval = 0;
    // The OR gathers each mode used by at least one logger, while the AND, starting from all bits
    // set, keeps only modes that all of them support.
    modes = static_cast<uint16_t>(modes | trip.startMode);
    supported = static_cast<uint16_t>(supported & trip.startModesSupported);
  }
  // The start in the words the logger's properties will use once it is programmed.
  const CSysTime programmed(loggers.front()->Trip().startTime);
  const QString start = QString::fromStdString(
      FormatProgrammedStart(modes, supported, programmed, FormatDateTime(programmed, false), true));
  const QString every = QString::fromStdString(FormatIntervalText(interval, true));
  QString finish;
  const int n = static_cast<int>(loggers.size());
  // A mix of continuous and limited loggers, or differing limits or intervals, has no common
  // finish and falls through to the general text.
  if (continuous == n) {
    finish = Text(5265);
  } else if (continuous == 0 && readings != 0 && interval != 0) {
    if ((modes & (kStartModeAtTime | kStartModeDelay)) != 0) {
      const bool dated = (modes & kStartModeAtTime) != 0;
      CSysTime end = dated ? programmed : now;
      // The first reading falls on the start itself, so n readings span n - 1 intervals: 10
      // readings at 300 seconds end 2700 seconds after a dated start. With a 600 second delay
      // instead, the end is 3300 seconds after now. Readings is not zero here, so the subtraction
      // cannot wrap.
      end.AddSeconds64(int64_t{readings - 1} * interval + (dated ? 0 : int64_t{ProgrammedDelaySeconds(programmed)}));
      finish = Printf(5267, QString::fromStdString(FormatDateTime(end, false)), readings);
    } else {
      // Without a dated or delayed start there is no moment to count from, so only the number of
      // readings is given.
      finish = QString::fromStdString(FormatString(LoadDisplayString(5266).c_str(), static_cast<unsigned long>(readings)));
    }
  } else {
    finish = Text(5268);
  }
  const QString pattern = Text(5264);
  // Without a pattern the sentence keeps just the start and the interval; the finish is dropped.
  if (pattern.isEmpty()) return start + QStringLiteral(" ") + every;
  return FormatOneText(FormatOneText(FormatOneText(pattern, start), every), finish);
}

CWizPage_ProgLoggerSummary::CWizPage_ProgLoggerSummary(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  loggers_ = new CMyListCtrl(this);
  SetControlId(loggers_, kIdLoggers);
  for (uint32_t id : {14301u, 14302u, 14303u, 14310u, 14305u}) loggers_->InsertColumn(loggers_->columnCount(), Text(id));
  sentence_ = new QLabel(this);
  SetControlId(sentence_, kIdSentence);
  sentence_->setWordWrap(true);
  sensors_ = new CCheckListCtrl(this);
  SetControlId(sensors_, kIdSensors);
  for (uint32_t id : {14313u, 14314u, 14315u, 14316u}) sensors_->InsertColumn(sensors_->columnCount(), Text(id));
  layout->addWidget(loggers_, 1);
  layout->addWidget(sentence_);
  layout->addWidget(sensors_, 1);
  connect(loggers_, &QTreeWidget::currentItemChanged, this, [this] { FillSensors(loggers_->GetSelectionMark()); });
  // Must come last, as it uses all three controls.
  UpdateData(false);
}

QString CWizPage_ProgLoggerSummary::Sentence() const { return sentence_->text(); }

bool CWizPage_ProgLoggerSummary::UpdateData(bool save) {
  if (save) return true;
  loggers_->DeleteAllItems();
  std::vector<const CLogger*> shown;
  for (const CTaskCommWizDataItem& item : list_ != nullptr ? list_->Items() : std::deque<CTaskCommWizDataItem>{}) {
    const CLogger* logger = item.Device();
    if (item.CheckState() != 1 || logger == nullptr) continue;
    const int row = loggers_->InsertItem(loggers_->GetItemCount(),
                                         QString::fromStdString(LibraryText(logger->Info().description, sizeof logger->Info().description)));
    loggers_->SetItemText(row, 1, QString::fromStdString(logger->GetSerialNumberText()));
    loggers_->SetItemText(row, 2, QString::fromStdString(LibraryText(logger->Info().modelCode, sizeof logger->Info().modelCode)));
    loggers_->SetItemText(row, 3, QString::fromStdString(logger->GetBatteryText(true)));
    if (logger->HasTripNumber() != 0) {
      uint32_t next = logger->GetTripNumber();
      const uint32_t type = logger->ProductType();
      // The number shown is normally the current one plus one. Types 13 and 14 keep the current
      // number while they hold no readings: at trip 7 they show 7 when empty and 8 otherwise.
      if ((type != 13 && type != 14) || logger->Readings().readingCount != 0) ++next;
      loggers_->SetItemText(row, 4, QString::number(next));
    }
    // The row holds a bare pointer, so the logger must outlive it.
    loggers_->SetItemData(row, reinterpret_cast<intptr_t>(logger));
    shown.push_back(logger);
  }
  sentence_->setText(TripSentence(shown, CSysTime(plat::LocalNow())));
  if (!shown.empty()) {
    loggers_->setCurrentItem(loggers_->GetItem(0));
    FillSensors(0);
  }
  return true;
}

void CWizPage_ProgLoggerSummary::FillSensors(int row) {
  sensors_->setUpdatesEnabled(false);
  sensors_->DeleteAllItems();
  // A negative row gives a null logger, which skips the loop and leaves the sensor list empty.
  const auto* logger = reinterpret_cast<const CLogger*>(row >= 0 ? loggers_->GetItemData(row) : 0);
  for (int s = 0; logger != nullptr && s < logger->SensorCount(); ++s) {
    const SENSOR_RECORD& sensor = logger->Sensor(s);
    // A sensor without a name is shown by its position counted from one.
    const int at = sensors_->InsertItem(s, sensor.nameId != 0 ? Text(sensor.nameId) : QString::number(s + 1));
    sensors_->SetItemText(at, 1, QString::fromStdString(LibraryText(sensor.Description, sizeof sensor.Description)));
    sensors_->SetItemText(at, 2, QString::fromStdString(sensor.FormatSensorRange(true, true)));
    sensors_->SetItemText(at, 3, QString::fromStdString(sensor.FormatSpecLimits(true, true)));
    sensors_->SetCheckState(at, sensor.IsEnabled() ? 1 : 0);
  }
  sensors_->setUpdatesEnabled(true);
}

intptr_t CWizPage_ProgLoggerSummary::OnNotify(NotifyRecord& record) {
  // The sensors' checks only show what the trip records.
  if (record.code == kNotifyListChecking || record.code == kNotifyListUnchecking) return 1;
  return 0;
}
