/*
 * Runs one scan task for each checked logger that can be started and shows the readings in a tree,
 * one row per sensor. UpdateData(false) starts the tasks and then builds the rows; from there
 * OnReadings fills in values and OnScanDone removes ended tasks. A row finds its data by the
 * address of its list item and its sensor number, and an item's m_busy tells whether it is being
 * scanned. The tasks share interval_ through their atomic m_interval, so a new interval reaches
 * them while they run.
 */
#include "program/wizards/scan_display_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/control_notify.h"
#include "program/controls/mask_edit.h"
#include "program/controls/tree_ctrl.h"
#include "program/document/logger.h"
#include "program/document/sensor_record.h"
#include "program/document/sensor_units.h"
#include "program/framework/message_box.h"
#include "program/tasks/device_list.h"
#include "program/wizards/scan_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

constexpr int kItemRole = Qt::UserRole + 20;
constexpr int kSensorRole = Qt::UserRole + 21;
constexpr int kColumnName = 0;
constexpr int kColumnDescription = 1;
constexpr int kColumnReading = 2;
// The longest interval in seconds that milliseconds in 32 bits hold.
constexpr double kLongestSeconds = 4294967.0;

// Other kinds give an empty text, so when grouping by kind such sensors gather under one root
// without a name.
QString KindText(uint16_t kind) {
  switch (kind) {
    case kSensorAnalogue: return DisplayText(14141);
    case kSensorHumidity: return DisplayText(14142);
    case kSensorPulse: return DisplayText(14143);
    case kSensorTemperature: return DisplayText(14144);
    case kSensorThermocouple: return DisplayText(14145);
    default: return QString();
  }
}

// Product type 3 has one fixed text for its sensors; otherwise a name id wins and the sensor's own
// description stands in when the id is 0.
QString PortText(const CLogger& logger, const SENSOR_RECORD& sensor) {
  if (logger.ProductType() == 3) return DisplayText(7212);
  return sensor.nameId != 0 ? DisplayText(sensor.nameId) : QString::fromStdString(LibraryText(sensor.Description, sizeof sensor.Description));
}

}  // namespace

CWizPage_ScanDisplay::CWizPage_ScanDisplay(CTaskCommWizData* list, SCAN_SETTINGS* settings, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new CMyTreeCtrl(this);
  SetControlId(tree_, kIdTree);
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({DisplayText(14313), DisplayText(14314), DisplayText(14317)});
  tree_->setHeaderHidden(false);
  layout->addWidget(tree_, 1);

  auto* form = new QFormLayout;
  groupBy_ = new QComboBox(this);
  SetControlId(groupBy_, kIdGroupBy);
  // The texts are numbered in the order of the modes, so kLogger (4) shows string 14225. The mode
  // is stored as the entry's data, which is what is read back later.
  for (int mode = kNone; mode <= kDescription; ++mode) groupBy_->addItem(DisplayText(static_cast<uint32_t>(14221 + mode)), mode);
  form->addRow(DisplayText(wiztext::kScanGroupBy), groupBy_);
  format_ = new QComboBox(this);
  SetControlId(format_, kIdFormat);
  format_->setEnabled(false);  // never filled: one display format
  auto* saveAs = new QPushButton(DisplayText(wiztext::kScanSaveAs), this);
  SetControlId(saveAs, kIdSaveAs);
  saveAs->setEnabled(false);
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(format_, 1);
  formatRow->addWidget(saveAs);
  // A label of a row of two widgets takes its mnemonic from the combo box; disabled with
  // it, so that its letter is the Finish button's alone.
  auto* formatLabel = new QLabel(DisplayText(wiztext::kScanFormat), this);
  formatLabel->setBuddy(format_);
  formatLabel->setEnabled(false);
  form->addRow(formatLabel, formatRow);
  delay_ = new CNumberEdit(this);
  SetControlId(delay_, kIdDelay);
  form->addRow(DisplayText(wiztext::kScanDelay), delay_);
  updated_ = new QLineEdit(this);
  SetControlId(updated_, kIdUpdated);
  updated_->setReadOnly(true);
  form->addRow(DisplayText(wiztext::kScanUpdated), updated_);
  layout->addLayout(form);

  delayTimer_ = new QTimer(this);
  delayTimer_->setSingleShot(true);
  delayTimer_->setInterval(kDelayApplyMs);
  connect(delayTimer_, &QTimer::timeout, this, [this] { ApplyDelay(); });
  connect(delay_, &QLineEdit::textEdited, this, [this] {
    double value = 0;
    // Starting a running timer begins its wait again, so only a pause in typing applies the value.
    // Text that is no positive number does not start it, and ApplyDelay checks again.
    if (delay_->GetValue(value) && value > 0) delayTimer_->start();
  });
  // Lets eventFilter see the edit lose the focus.
  delay_->installEventFilter(this);
  connect(groupBy_, &QComboBox::currentIndexChanged, this, [this] { BuildTree(); });

  m_askOtherLogger = [this](const QString& serial) {
    QString text = DisplayText(20119);
    text.replace(QLatin1String("%s"), serial);
    return fw::ShowMessage(text, fw::MsgIcon::Stop, fw::kMbOkCancel, this) == fw::kIdOk;
  };
}

CWizPage_ScanDisplay::~CWizPage_ScanDisplay() {
  // The callbacks of the tasks capture this page, so each task is abandoned before the page is
  // gone. The busy counts are given back here, since OnScanDone finds no entry once scans_ is
  // cleared.
  delayTimer_->stop();
  for (Scan& scan : scans_) {
    scan.task->Abandon();
    if (scan.item != nullptr && scan.item->m_busy > 0) --scan.item->m_busy;
  }
  scans_.clear();
  if (!IsUserActive()) AutoLogOff();
}

bool CWizPage_ScanDisplay::OnInitDialog() {
  CWizardPage::OnInitDialog();
  // Put off to the event loop so that the layout has given the tree its width; with tree_ as
  // context the call is dropped if the tree is destroyed first.
  QTimer::singleShot(0, tree_, [tree = tree_] {
    // The name column 3/10 of the width and 52, the description 3/10, the reading the rest.
    const int w = std::max(0, tree->viewport()->width() - 52);
    // A viewport of 652 gives w = 600: the name gets 232, the description 180 and 240 remain for
    // the reading.
    tree->setColumnWidth(kColumnName, w * 3 / 10 + 52);
    tree->setColumnWidth(kColumnDescription, w * 3 / 10);
  });
  UpdateData(false);
  return true;
}

bool CWizPage_ScanDisplay::UpdateData(bool save) {
  if (settings_ == nullptr) return true;
  if (save) {
    // The applied interval is stored, not the text in the edit.
    settings_->interval = interval_;
    const int mode = groupBy_->currentData().toInt();
    if (mode >= 0 && mode <= 6) settings_->SetGroupBy(mode);
    return true;
  }
  interval_ = settings_->interval;
  // Held in milliseconds but shown in seconds with three decimals: 1500 appears as 1.5 seconds.
  delay_->SetValue(interval_ * 0.001, 3, true);
  int mode = settings_->GroupBy();
  // The settings can hold a mode up to 7, but the box ends at kDescription (5); a higher one would
  // not be found in it.
  if (mode > kDescription) mode = kDescription;
  {
    // Without the block the new index would build the tree at once, before the scans are started.
    const QSignalBlocker block(groupBy_);
    groupBy_->setCurrentIndex(groupBy_->findData(mode));
  }
  // Scans come before the tree: BuildTree marks rows of items that are not busy as unavailable,
  // and StartScans is what makes them busy.
  StartScans();
  BuildTree();
  return true;
}

void CWizPage_ScanDisplay::StartScans() {
  // Does nothing while scans are running, so a further UpdateData(false) does not start a second
  // task for a logger.
  if (list_ == nullptr || !scans_.empty()) return;
  const uint16_t scale = GetAppSettings() != nullptr ? GetAppSettings()->m_wTempScale : 1;
  for (CTaskCommWizDataItem& item : list_->Items()) {
    // An item without a device ends the walk, whereas an unchecked one is only skipped; BuildTree
    // walks the list in the same way.
    if (item.Device() == nullptr) break;
    if (item.CheckState() != 1) continue;
    auto task = std::make_shared<CScanTask>(this);
    task->SetDevice(item.Device(), false);
    task->m_interval.store(interval_);
    // Only 2 and 8 are passed on; every other setting falls back to 1.
    task->m_scale = scale == 2 || scale == 8 ? scale : 1;
    // A plain pointer serves to recognise the task. Capturing the shared pointer in the task's own
    // callback would make the task keep itself alive.
    const CScanTask* key = task.get();
    task->m_onReadings = [this, key](const CScanTask::Readings& readings) { OnReadings(key, readings); };
    CLogger* logger = item.Device();
    task->m_onOtherLogger = [this, logger] {
      return m_askOtherLogger && m_askOtherLogger(QString::fromStdString(logger->GetSerialNumberText()));
    };
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& record) { OnScanDone(record); };
    // A task that does not start is not counted as busy, so its rows read "Unavailable".
    if (!task->Start()) continue;
    ++item.m_busy;
    // The item's address is kept here and in the tree rows, so the list must not move or remove
    // its items while the page lives.
    scans_.push_back({task, &item});
  }
}

// Only top-level rows are compared, by their name text, so sensors with equal group texts share a
// root.
QTreeWidgetItem* CWizPage_ScanDisplay::RootFor(const QString& text, int image) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree_->topLevelItem(i);
    if (root->text(kColumnName) == text) return root;
  }
  auto* root = new QTreeWidgetItem(tree_);
  root->setText(kColumnName, text);
  SetImage(root, image);
  return root;
}

void CWizPage_ScanDisplay::SetImage(QTreeWidgetItem* row, int image) {
  const CAppSettings* settings = GetAppSettings();
  if (image >= 0 && settings != nullptr) row->setIcon(kColumnName, settings->m_productImages.Icon(image));
}

void CWizPage_ScanDisplay::BuildTree() {
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  const int mode = groupBy_->currentData().toInt();
  const QString unavailable = TextOr(14231, "Unavailable");
  const CAppSettings* settings = GetAppSettings();
  if (list_ != nullptr) {
    for (CTaskCommWizDataItem& item : list_->Items()) {
      CLogger* logger = item.Device();
      if (logger == nullptr) break;
      if (item.CheckState() != 1) continue;
      // The loggers' roots show their product's picture.
      const int product = settings != nullptr ? settings->m_productImages.GetProductImageIndex(logger->ProductType()) : -1;
      // The description the logger keeps, not the sentence about its trip.
      const QString description = QString::fromStdString(LibraryText(logger->Info().description, sizeof logger->Info().description));
      for (int s = 0; s < logger->SensorCount(); ++s) {
        const SENSOR_RECORD& sensor = logger->Sensor(s);
        QTreeWidgetItem* parent = nullptr;
        switch (mode) {
          case kPort: parent = RootFor(PortText(*logger, sensor)); break;
          case kRange: parent = RootFor(QString::fromStdString(sensor.FormatSensorRange(true, true))); break;
          case kKind: parent = RootFor(KindText(sensor.SensorType)); break;
          case kLogger: {
            const std::string identity = logger->GetIdentityText();
            parent = RootFor(QString::fromStdString(identity.empty() ? logger->GetSerialNumberText() : identity), product);
            parent->setText(kColumnDescription, description);
            break;
          }
          case kDescription: parent = RootFor(description, product); break;
          // Without grouping there is no parent and the sensor's row becomes a top-level row
          // itself.
          default: break;
        }
        auto* row = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        row->setText(kColumnName, PortText(*logger, sensor));
        SetImage(row, UnitBitToListPosition(sensor.SensorType));
        // The sensor's own description in every grouping: a root tells what its sensors
        // share, not which one a row is.
        row->setText(kColumnDescription, QString::fromStdString(LibraryText(sensor.Description, sizeof sensor.Description)));
        // OnReadings looks for exactly this address and sensor number. Group roots carry neither,
        // so they never match a reading.
        row->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&item)));
        row->setData(0, kSensorRole, s);
        if (item.m_busy == 0) row->setText(kColumnReading, unavailable);
      }
    }
  }
  tree_->setUpdatesEnabled(true);
  tree_->expandAll();
  // Every value shows again at once in the new rows.
  for (Scan& scan : scans_) scan.task->m_refresh.store(true);
}

QString CWizPage_ScanDisplay::ValueText(const CLogger& logger, int sensor, const CURRENT_READING& entry) const {
  const SENSOR_RECORD& record = logger.Sensor(sensor);
  // With the decimals its readings are listed with: the display decimals of a linear
  // input follow its range and specification (0 for 0 to 5 V), not the resolution of
  // what it measures.
  char number[64];
  // Negative decimals count as 0. With one decimal 21.46 becomes "21.5 ", the space standing
  // before the unit.
  std::snprintf(number, sizeof number, "%.*f ", std::max<int>(0, record.Decimals), entry.value);
  QString unit;
  // For both temperature kinds unit 1 selects string 14020, 8 selects 14022 and any other 14021.
  if (entry.kind == kSensorTemperature || entry.kind == kSensorThermocouple)
    unit = DisplayText(entry.unit == 1 ? 14020 : entry.unit == 8 ? 14022 : 14021);
  else if (entry.kind == kSensorHumidity)
    unit = DisplayText(14023);
  // Other kinds, and units whose string is missing, use the text that came with the reading.
  if (unit.isEmpty()) unit = QString::fromStdString(LibraryText(entry.unitText, sizeof entry.unitText));
  return QString::fromLatin1(number) + unit;
}

// Changes widgets, so it has to run on the GUI thread.
void CWizPage_ScanDisplay::OnReadings(const CScanTask* task, const CScanTask::Readings& readings) {
  CTaskCommWizDataItem* item = nullptr;
  for (const Scan& scan : scans_) {
    if (scan.task.get() == task) item = scan.item;
  }
  // Readings of a task whose end has already been handled are late: its rows say
  // "Unavailable".
  if (item == nullptr || item->Device() == nullptr) return;
  updated_->setText(QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat));
  const CLogger& logger = *item->Device();
  tree_->ForEachItem([&](QTreeWidgetItem* row) {
    // Returning true goes on to the next row; every row is visited because one item has a row per
    // sensor.
    if (row->data(0, kItemRole).value<quintptr>() != reinterpret_cast<quintptr>(item)) return true;
    const int sensor = row->data(0, kSensorRole).toInt();
    // Bit n of the mask stands for sensor n, so sensor 2 needs bit value 4. A sensor whose bit is
    // clear keeps the text it had.
    if (sensor < 0 || sensor >= CScanTask::kEntries || (readings.mask & (1u << sensor)) == 0) return true;
    row->setText(kColumnReading, ValueText(logger, sensor, readings.entries[static_cast<size_t>(sensor)]));
    return true;
  });
}

void CWizPage_ScanDisplay::OnScanDone(const std::shared_ptr<CWizPage_ThreadData>& record) {
  for (auto it = scans_.begin(); it != scans_.end(); ++it) {
    if (it->task.get() != record.get()) continue;
    // The count goes down before BuildTree, which then shows this logger's rows as unavailable.
    if (it->item != nullptr && it->item->m_busy > 0) --it->item->m_busy;
    scans_.erase(it);
    BuildTree();
    // The erase has made the iterator invalid, so the loop must end here.
    return;
  }
}

void CWizPage_ScanDisplay::ApplyDelay() {
  // The focus can be lost before the time is up; stopping the timer keeps the value from being
  // applied a second time.
  delayTimer_->stop();
  double seconds = 0;
  // Unreadable or non-positive input leaves the interval in force.
  if (!delay_->GetValue(seconds) || seconds <= 0) return;
  // Rounded to whole milliseconds, so 2.5 gives 2500. Anything above the limit becomes the largest
  // 32-bit value instead of overflowing in the conversion.
  interval_ = seconds > kLongestSeconds ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds * 1000.0 + 0.5);
  for (Scan& scan : scans_) scan.task->m_interval.store(interval_);
}

bool CWizPage_ScanDisplay::eventFilter(QObject* watched, QEvent* event) {
  // The event still goes on to the base class, so the edit handles its loss of focus as usual.
  if (watched == delay_ && event->type() == QEvent::FocusOut) ApplyDelay();
  return CWizardPage::eventFilter(watched, event);
}

bool CWizPage_ScanDisplay::OnCommand(int id) {
  if (id == CTaskWizard::kIdCancel) {
    // Posted rather than called, so that the wizard handles the cancel after this page's handler
    // has returned.
    PostCommand(ParentWindow(), CTaskWizard::kIdCancel);
    return true;
  }
  return CWizardPage::OnCommand(id);
}
