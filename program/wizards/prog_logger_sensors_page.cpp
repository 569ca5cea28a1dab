/*
 * Shows the sensors of the checked loggers as tree entries, each carrying its logger pointer and
 * sensor index, and writes the check boxes back into the sensor records. The records hold the
 * truth: StoreChecks copies the boxes into them before the tree is rebuilt, before sensors are
 * configured and before the page is left. Build then recreates the tree from the records under the
 * chosen grouping. Configure works on copies of the selected records and merges them back only
 * after the sensor wizard succeeds.
 */
#include "program/wizards/prog_logger_sensors_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <memory>
#include <vector>

#include "program/binding/resource_module.h"
#include "program/controls/check_states.h"
#include "program/controls/combo_box.h"
#include "program/controls/control_notify.h"
#include "program/controls/tree_ctrl.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/tasks/device_list.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/sensor_wizard.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// These two roles tie a tree entry to its sensor. Group nodes never get them, so a null logger
// role is how the rest of the code tells a group from a sensor.
constexpr int kLoggerRole = Qt::UserRole + 20;
constexpr int kSensorRole = Qt::UserRole + 21;
// A sensor that stays on whatever the user does: a greyed ticked box.
constexpr int kFixedOn = 2;

// The sensor types a group of "Sensor type" stands for, with their titles.
struct TypeGroup {
  uint16_t bit;
  uint32_t titleId;
};
// The order matters: TypeImage returns an index into this table, and Build uses that index to
// fetch the group title.
constexpr TypeGroup kTypeGroups[] = {{0x01, 14141}, {0x02, 14142}, {0x04, 14143}, {0x08, 14144}, {0x10, 14145}};

// A sensor without a name id is titled by its position counted from one, so index 0 becomes "1".
// Grouping by name compares these titles, which puts equally named sensors of different loggers
// together.
QString SensorName(const SENSOR_RECORD& sensor, int index) {
  if (sensor.nameId != 0) return DisplayText(sensor.nameId);
  return QString::number(index + 1);
}

// The first matching bit wins, so a type of 0x06 gives index 1. A type with none of the five bits
// gives -1, and the caller must check for that before indexing the table.
int TypeImage(uint16_t type) {
  for (int i = 0; i < 5; ++i) {
    if ((type & kTypeGroups[i].bit) != 0) return i;
  }
  return -1;
}

// Sensor 0 of a logger whose sensor 1 takes only humidity is kept on.
bool FixedOn(const CLogger& logger, int sensor) {
  return sensor == 0 && logger.SensorCount() == 2 && logger.Sensor(1).SupportedTypes == 0x02;
}

}  // namespace

CWizPage_ProgLoggerSensors::CWizPage_ProgLoggerSensors(CTaskCommWizData* list, PROGRAM_SETTINGS* settings,
                                                       QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new CCheckTreeCtrl(this);
  SetControlId(tree_, kIdTree);
  tree_->setHeaderLabels({DisplayText(14313), DisplayText(14314), DisplayText(14315), DisplayText(14316)});
  tree_->setHeaderHidden(false);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(tree_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(DisplayText(wiztext::kProgGroupBy), this));
  auto* group = new CMyComboBox(this);
  SetControlId(group, kIdGroupBy);
  // The position in the combo box is itself the groupBy value that Build receives, so the four
  // texts must stay in the order none, port, range, type.
  for (int i = 0; i < 4; ++i) group->AddString(DisplayText(static_cast<uint32_t>(14221 + i)), i);
  row->addWidget(group);
  row->addStretch(1);
  auto* configure = new QPushButton(DisplayText(wiztext::kProgConfigure), this);
  SetControlId(configure, kIdConfigure);
  configure->setEnabled(false);
  connect(configure, &QPushButton::clicked, this, [this] { Configure(); });
  row->addWidget(configure);
  layout->addLayout(row);
  // A stored grouping outside 0 to 3 falls back to no grouping, which also keeps the combo index
  // valid.
  groupBy_ = settings_ != nullptr && settings_->groupBy < 4 ? settings_->groupBy : 0;
  // The index is set before the signal is connected, so this does not trigger a build. The
  // explicit Build at the end covers index 0 as well, where no change would be signalled.
  group->setCurrentIndex(groupBy_);
  connect(group, &QComboBox::currentIndexChanged, this, [this](int index) { Build(index); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateConfigure(); });
  // A double click has the same condition as the button, which is disabled when the selection
  // cannot be configured together.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (CanConfigure()) Configure();
  });
  Build(groupBy_);
}

namespace {

// The selected sensor items, depth first over the tree.
std::vector<QTreeWidgetItem*> SelectedSensors(CCheckTreeCtrl* tree) {
  std::vector<QTreeWidgetItem*> selected;
  tree->ForEachItem([&selected](QTreeWidgetItem* entry) {
    // Group nodes are passed over, so every entry returned has a logger and a sensor index that
    // the callers may use without testing.
    if (entry->isSelected() && !entry->data(0, kLoggerRole).isNull()) selected.push_back(entry);
    return true;
  });
  return selected;
}

// The entry stores a bare pointer and does not own the logger, so the loggers must outlive the
// tree's entries. For a group node the result is null.
CLogger* LoggerOf(const QTreeWidgetItem* entry) {
  return reinterpret_cast<CLogger*>(entry->data(0, kLoggerRole).value<quintptr>());
}

// Temperature and thermocouple sensors are configured as one type.
uint16_t ConfigureType(uint16_t type) {
  return (type & (kSensorTemperature | kSensorThermocouple)) != 0 ? uint16_t{kSensorTemperature} : type;
}

// The unit block flag of a sensor that must be configured on its own.
constexpr uint16_t kConfigureAlone = 0x0004;

}  // namespace

bool CWizPage_ProgLoggerSensors::CanConfigure() const {
  const std::vector<QTreeWidgetItem*> selected = SelectedSensors(tree_);
  if (selected.empty()) return false;
  uint16_t types = 0;
  for (QTreeWidgetItem* entry : selected) {
    const SENSOR_RECORD& sensor = LoggerOf(entry)->Sensor(entry->data(0, kSensorRole).toInt());
    types = static_cast<uint16_t>(types | ConfigureType(sensor.SensorType));
    const SENSOR_UNIT_BLOCK* block = sensor.UnitBlock();
    // The flag matters only in a larger selection; a single sensor carrying it can still be
    // configured.
    if (selected.size() > 1 && block != nullptr && (block->Flags & kConfigureAlone) != 0) return false;
  }
  // True only when exactly one type bit remains. Types 0x01 and 0x02 combine to 0x03, and 0x03 &
  // 0x02 is not zero, so they are refused; two sensors of 0x02 give 0x02 & 0x01, which is zero. A
  // selection whose types are all 0 is refused too.
  return types != 0 && (types & (types - 1)) == 0;
}

void CWizPage_ProgLoggerSensors::UpdateConfigure() {
  if (QWidget* button = GetDlgItem(kIdConfigure)) button->setEnabled(CanConfigure());
}

bool CWizPage_ProgLoggerSensors::Configure() {
  if (!CanConfigure()) return false;
  // The boxes go into the records first, so that the copies below and the bit count see the
  // current enabled state.
  StoreChecks();
  // This vector owns the items, while the list passed to the wizard holds plain pointers to them.
  // It must live until the results have been copied back.
  std::vector<std::unique_ptr<SENSOR_CONFIG_ITEM>> owned;
  SENSOR_CONFIG_LIST items;
  for (QTreeWidgetItem* entry : SelectedSensors(tree_)) {
    auto item = std::make_unique<SENSOR_CONFIG_ITEM>();
    item->logger = LoggerOf(entry);
    item->sensor = static_cast<uint16_t>(entry->data(0, kSensorRole).toInt());
    item->record = item->logger->Sensor(item->sensor);
    items.push_back(item.get());
    owned.push_back(std::move(item));
  }
  // The bits per reading left to the sensors not being configured, for the multibit pages.
  for (const SENSOR_CONFIG_ITEM* item : items) {
    CLogger* logger = item->logger;
    uint32_t bits = 0;
    // Sums the enabled sensors, then takes off the enabled ones among the selected. With enabled
    // sensors of 8, 12 and 16 bits and the 12-bit one selected, 36 - 12 leaves 24. Disabled
    // sensors are skipped in both passes, which keeps the unsigned sum from going below zero.
    // Several selected sensors of one logger just repeat the same result.
    for (int s = 0; s < logger->SensorCount(); ++s) {
      const SENSOR_RECORD& sensor = logger->Sensor(s);
      if (sensor.IsEnabled()) bits += sensor.BitsPerSample;
    }
    for (const SENSOR_CONFIG_ITEM* other : items) {
      if (other->logger == logger && logger->Sensor(other->sensor).IsEnabled())
        bits -= logger->Sensor(other->sensor).BitsPerSample;
    }
    logger->SetOtherSensorBits(static_cast<uint16_t>(bits));
  }
  // If the wizard does not succeed, the edited copies are dropped and the sensor records stay as
  // they were; only the bit count set above remains on the loggers.
  if (!RunSensorWizard(items, this)) return false;
  for (const SENSOR_CONFIG_ITEM* item : items) {
    CLogger* logger = item->logger;
    SENSOR_RECORD& sensor = logger->EditSensor(item->sensor);
    // The copy replaces the channel part of the record, so the record's own size is saved before
    // it and put back after it.
    const uint32_t size = sensor.size;
    std::memcpy(static_cast<SENSOR_CHANNEL*>(&sensor), static_cast<const SENSOR_CHANNEL*>(&item->record),
                CHANNEL_RECORD_SIZE);
    sensor.size = size;
    // The display unit is shared by all sensors of the same type in a logger, selected or not. The
    // exact type is compared here, so a temperature sensor does not pass its unit to a
    // thermocouple although both can be configured together.
    for (int s = 0; s < logger->SensorCount(); ++s) {
      SENSOR_RECORD& same = logger->EditSensor(s);
      if (same.SensorType == item->record.SensorType) same.DisplayUnit = item->record.DisplayUnit;
    }
  }
  // Ranges and limits may have changed, and with them the texts and the groups, so the tree is
  // built anew.
  Build(groupBy_);
  return true;
}

// Writes only bit 0 of the flags and keeps the others: 0x0006 becomes 0x0007 when checked, and
// 0x0007 becomes 0x0006 when not. Group nodes have no logger and are skipped. A fixed sensor
// counts as on, so its record is enabled even if it was not before.
void CWizPage_ProgLoggerSensors::StoreChecks() {
  tree_->ForEachItem([](QTreeWidgetItem* entry) {
    auto* logger = reinterpret_cast<CLogger*>(entry->data(0, kLoggerRole).value<quintptr>());
    if (logger == nullptr) return true;
    SENSOR_RECORD& sensor = logger->EditSensor(entry->data(0, kSensorRole).toInt());
    const int state = CCheckTreeCtrl::GetCheckState(entry);
    const bool on = state == kCheckChecked || state == kFixedOn;
    sensor.ChannelFlags = static_cast<uint16_t>(on ? sensor.ChannelFlags | 1 : sensor.ChannelFlags & ~1);
    return true;
  });
}

void CWizPage_ProgLoggerSensors::Build(int groupBy) {
  // Must run before the tree is cleared, or the checks the user made since the last store would be
  // lost. In the constructor the tree is still empty and nothing is stored.
  StoreChecks();
  groupBy_ = groupBy;
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  // Finds the group node with this title or creates it, so groups appear in the order their first
  // sensor is met. Nodes are made unselectable because only sensors can be configured.
  auto groupOf = [this](const QString& title) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
      if (tree_->topLevelItem(i)->text(0) == title && tree_->topLevelItem(i)->data(0, kLoggerRole).isNull())
        return tree_->topLevelItem(i);
    }
    auto* node = new QTreeWidgetItem(tree_, {title});
    node->setFlags(node->flags() & ~Qt::ItemIsSelectable);
    return node;
  };
  for (const CTaskCommWizDataItem& item : list_ != nullptr ? list_->Items() : std::deque<CTaskCommWizDataItem>{}) {
    CLogger* logger = item.Device();
    // Only items whose check state is exactly 1 contribute sensors.
    if (item.CheckState() != 1 || logger == nullptr) continue;
    for (int s = 0; s < logger->SensorCount(); ++s) {
      const SENSOR_RECORD& sensor = logger->Sensor(s);
      const QString name = SensorName(sensor, s);
      const QString range = QString::fromStdString(sensor.FormatSensorRange(true, true));
      QTreeWidgetItem* parent = nullptr;
      if (groupBy == 1) parent = groupOf(name);
      else if (groupBy == 2) parent = groupOf(range);
      else if (groupBy == 3) {
        const int image = TypeImage(sensor.SensorType);
        // A sensor that fits no type group is left out of this view. StoreChecks then finds no
        // entry for it, and its enabled flag stays as it is.
        if (image < 0) continue;
        parent = groupOf(DisplayText(kTypeGroups[image].titleId));
      }
      auto* entry = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
      entry->setText(0, name);
      entry->setText(1, LibraryText(sensor.Description, sizeof sensor.Description).c_str());
      entry->setText(2, range);
      entry->setText(3, QString::fromStdString(sensor.FormatSpecLimits(true, true)));
      entry->setData(0, kLoggerRole, QVariant::fromValue(reinterpret_cast<quintptr>(logger)));
      entry->setData(0, kSensorRole, s);
      const int check = sensor.IsEnabled() ? kCheckChecked : kCheckUnchecked;
      tree_->SetCheckState(entry, FixedOn(*logger, s) ? kFixedOn : check);
      if (parent != nullptr && settings_ != nullptr && (settings_->flags & PROGRAM_SETTINGS::kAutoExpand) != 0)
        parent->setExpanded(true);
    }
  }
  tree_->setUpdatesEnabled(true);
  // Clearing the tree removed the selection, so the button has to be brought up to date.
  UpdateConfigure();
}

bool CWizPage_ProgLoggerSensors::UpdateData(bool save) {
  // Nothing is loaded here, because the constructor has already built the tree.
  if (!save) return true;
  StoreChecks();
  for (const CTaskCommWizDataItem& item : list_ != nullptr ? list_->Items() : std::deque<CTaskCommWizDataItem>{}) {
    const CLogger* logger = item.Device();
    if (item.CheckState() != 1 || logger == nullptr) continue;
    bool active = false;
    // Looks at sixteen sensor positions rather than SensorCount, and a position with type 0 does
    // not count as a sensor even if it is enabled.
    for (int s = 0; s < 16; ++s) active = active || (logger->Sensor(s).SensorType != 0 && logger->Sensor(s).IsEnabled());
    if (!active) {
      // The first logger without an enabled sensor stops the check; its serial number goes into
      // the message, and the false result reports the failure to the caller.
      const QString text = DisplayText(14230).replace(QStringLiteral("%s"), QString::fromStdString(logger->GetSerialNumberText()));
      ShowMessage(text, fw::MsgIcon::Stop);
      tree_->setFocus();
      return false;
    }
  }
  // The grouping is saved only after every logger has passed, and the settings are marked as
  // changed only if it differs from the stored one.
  if (settings_ != nullptr && settings_->groupBy != groupBy_) {
    settings_->groupBy = static_cast<uint8_t>(groupBy_);
    settings_->flags |= PROGRAM_SETTINGS::kChanged;
  }
  return true;
}

intptr_t CWizPage_ProgLoggerSensors::OnNotify(NotifyRecord& record) {
  switch (record.code) {
    case kNotifyTreeChecking:
    case kNotifyTreeUnchecking:
      // Group nodes have no sensor to switch, so they get 1, the same answer as a fixed sensor;
      // ordinary sensors get 0.
      if (record.treeItem == nullptr || record.treeItem->data(0, kLoggerRole).isNull()) return 1;
      return CCheckTreeCtrl::GetCheckState(record.treeItem) == kFixedOn ? 1 : 0;
    case kNotifyTreeCheckChanged:
      // The records are updated before the task completion is posted, so whatever responds to it
      // finds the new state in them.
      StoreChecks();
      PostTaskComplete();
      return 0;
    default:
      return 0;
  }
}
