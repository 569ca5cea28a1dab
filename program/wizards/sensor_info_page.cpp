/*
 * Folds the listed sensors into one set of controls, and writes the user's choices back to each
 * record. Load compares the records and fills the name, description and type, then calls
 * FillInterfaces, which needs productMask_ and the selected type to be settled first.
 * FillInterfaces ends in OnInterfaceChange, which keeps one bit of the settings word in step with
 * the chosen interface. The records stay untouched until UpdateData(true) runs Store, which hands
 * adapter rows to ApplySensorInterface.
 */
#include "program/wizards/sensor_info_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "program/binding/resource_module.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/wizards/sensor_interfaces.h"

namespace {

constexpr uint32_t kStrNameLabel = 7116;
constexpr uint32_t kStrTypeLabel = 7117;
constexpr uint32_t kStrInterfaceLabel = 7118;
constexpr uint32_t kStrDescriptionLabel = 7119;
constexpr uint32_t kStrLastCalibration = 7109;
constexpr uint32_t kStrUnitCelsius = 14020;
constexpr int kLongDescriptions = 0x80;  // status flag of the logger

struct TypeEntry {
  uint16_t bit;
  uint32_t text;
};
// The combo lists types in this order; Load adds just those whose bit the sensors all support.
constexpr TypeEntry kTypes[] = {{kSensorAnalogue, 14141}, {kSensorHumidity, 14142}, {kSensorPulse, 14143},
                                {kSensorTemperature, 14144}, {kSensorThermocouple, 14145}};

// A long description runs over the two short fields behind it, never into the units text.
const char* DescriptionField(const SENSOR_RECORD& r) {
  // The offset is relative to the SENSOR_CHANNEL base, so the record is cast to that base before
  // it becomes a byte pointer. Going through bytes instead of the member lets callers work on
  // kSensorDescriptionField bytes, more than the member itself holds.
  return reinterpret_cast<const char*>(static_cast<const SENSOR_CHANNEL*>(&r)) + offsetof(SENSOR_CHANNEL, Description);
}
char* DescriptionField(SENSOR_RECORD& r) {
  return reinterpret_cast<char*>(static_cast<SENSOR_CHANNEL*>(&r)) + offsetof(SENSOR_CHANNEL, Description);
}

QString DescriptionOf(const SENSOR_RECORD& r) {
  return QString::fromStdString(LibraryText(DescriptionField(r), kSensorDescriptionField));
}

// The longest description the sensor's logger takes, bounded by the field.
int DescriptionLimitOf(const SENSOR_CONFIG_ITEM& item) {
  // Without a logger the short limit applies, since the flag cannot be read.
  const bool longTexts = item.logger != nullptr && (item.logger->StatusFlags() & kLongDescriptions) != 0;
  const int limit = longTexts ? item.record.MaxLongDescriptionLength : item.record.MaxDescriptionLength;
  // One byte of the field stays free for the terminating zero, which Store relies on when it
  // copies up to this many bytes.
  return std::min<int>(limit, static_cast<int>(kSensorDescriptionField) - 1);
}

}  // namespace

CWizPage_SensorInfo::CWizPage_SensorInfo(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent) {
  auto* form = new QFormLayout(this);
  AddEdit(form, kIdName, kStrNameLabel);
  QComboBox* type = AddCombo(form, kIdType, kStrTypeLabel);
  QComboBox* interface = AddCombo(form, kIdInterface, kStrInterfaceLabel);
  QLineEdit* description = AddEdit(form, kIdDescription, kStrDescriptionLabel);
  auto* calibration = new QLabel(this);
  SetControlId(calibration, kIdCalibration);
  form->addRow(calibration);
  Load();
  // Qt emits activated and textEdited for user actions only, so the values set by Load and
  // FillInterfaces do not run these handlers or mark the description as edited.
  connect(type, qOverload<int>(&QComboBox::activated), this, [this] { FillInterfaces(); });
  connect(interface, qOverload<int>(&QComboBox::activated), this, [this] { OnInterfaceChange(); });
  connect(description, &QLineEdit::textEdited, this, [this] { descriptionEdited_ = true; });
}

// Shows what all sensors share and leaves blank what differs. The first non-null item supplies the
// values and later ones are compared with it; with no item at all, first stays true and the combos
// stay empty.
void CWizPage_SensorInfo::Load() {
  EnableRow(kIdName, false);
  const SENSOR_CONFIG_LIST& items = Items();
  bool first = true;
  QString name, description;
  bool sameName = true, sameDescription = true;
  uint16_t supported = 0, type = 0;
  bool sameType = true;
  bool calibrated = true, sameCalibration = true;
  plat::SYSTEMTIME calibration{};
  productMask_ = 0;
  for (const SENSOR_CONFIG_ITEM* item : items) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& r = item->record;
    const QString itemName = r.nameId != 0 ? DisplayText(r.nameId) : QString();
    // A sensor without a logger counts as product 0. That clears the whole mask, so no interface
    // is offered and Store refuses.
    const uint32_t product = item->logger != nullptr ? item->logger->ProductType() : 0;
    // The edit accepts the longest limit among the sensors; Store cuts the text again to each
    // sensor's own limit.
    descriptionLimit_ = std::max(descriptionLimit_, DescriptionLimitOf(*item));
    const bool hasDate = (r.ChannelFlags & kChannelCalibrationDate) != 0;
    if (first) {
      name = itemName;
      description = DescriptionOf(r);
      supported = r.SupportedTypes;
      type = r.SensorType;
      productMask_ = product;
      calibrated = hasDate;
      calibration = r.CalibrationDate;
      first = false;
      continue;
    }
    sameName = sameName && itemName == name;
    sameDescription = sameDescription && DescriptionOf(r) == description;
    // Just the types common to all sensors survive: masks 0x05 and 0x03 leave 0x01, a single type,
    // which is then preselected and its row disabled.
    supported &= r.SupportedTypes;
    sameType = sameType && r.SensorType == type;
    productMask_ &= product;
    calibrated = calibrated && hasDate;
    // The dates are compared byte for byte, so a difference in any field of the structure hides
    // the calibration line.
    sameCalibration = sameCalibration && std::memcmp(&calibration, &r.CalibrationDate, sizeof calibration) == 0;
  }
  SetItemText(kIdName, sameName ? name : QString());
  SetItemText(kIdDescription, sameDescription ? description : QString());
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kIdDescription))) edit->setMaxLength(std::max(1, descriptionLimit_));
  EnableRow(kIdDescription, descriptionLimit_ > 0);

  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdType));
  combo->clear();
  for (const TypeEntry& entry : kTypes) {
    if ((supported & entry.bit) != 0) combo->addItem(DisplayText(entry.text), static_cast<int>(entry.bit));
  }
  if (combo->count() > 1) {
    // Sensors of different types leave the combo without a selection, so the user has to choose
    // before interfaces appear.
    combo->setCurrentIndex(sameType && !first ? combo->findData(static_cast<int>(type)) : -1);
  } else {
    combo->setCurrentIndex(combo->count() == 1 ? 0 : -1);
  }
  EnableRow(kIdType, combo->count() > 1);
  QString calibrationText;
  if (!first && calibrated && sameCalibration) {
    calibrationText = FormatMessage(kStrLastCalibration, FormatDateTime(calibration, true).c_str());
  }
  SetItemText(kIdCalibration, calibrationText);
  FillInterfaces();
}

// Rebuilds the interface list for the selected type, so it must run after each change of that
// selection. A result not above 0 becomes type 0, which matches no row and leaves the list empty.
void CWizPage_SensorInfo::FillInterfaces() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdInterface));
  combo->clear();
  const intptr_t selected = GetComboSelData(kIdType);
  const uint16_t type = selected > 0 ? static_cast<uint16_t>(selected) : 0;
  const SENSOR_CONFIG_LIST& items = Items();
  for (const SENSOR_INTERFACE_ROW* row : SensorInterfacesFor(productMask_, type)) {
    QString text;
    if (row->IsPlain()) {
      text = DisplayText(row->textId);
    } else if (row->Adapter() == 0 && row->textId == kRangeTextId) {
      // The sensors' own range in the block of the row's type, when they share it.
      bool first = true, same = true;
      double low = 0, high = 0;
      std::string units;
      for (const SENSOR_CONFIG_ITEM* item : items) {
        if (item == nullptr) continue;
        // The type is changed in a copy, so UnitBlock picks the block of the row's type while the
        // listed record keeps its own type until Store.
        SENSOR_RECORD r = item->record;
        r.SensorType = row->TypeBit();
        const SENSOR_UNIT_BLOCK* b = r.UnitBlock();
        if (b == nullptr) continue;
        if (first) {
          low = b->ScaleLow;
          high = b->ScaleHigh;
          units = r.GetUnitText(true);
          first = false;
        } else if (b->ScaleLow != low || b->ScaleHigh != high) {
          same = false;
        }
      }
      // The row is left out when no sensor has such a block or when the ranges differ, because one
      // text could not describe them all.
      if (first || !same) continue;
      // FormatMessage passes its arguments on unchecked, so their order and types must fit the
      // resource string: each number follows its count of decimals, which is promoted to int, and
      // the unit goes in as a C string.
      text = FormatMessage(row->textId, row->rangeDecimals, low, row->rangeDecimals, high, units.c_str());
    } else if (row->Adapter() == 0) {
      text = DisplayText(row->textId);
    } else {
      // The adapter rows that get here with a unit below 256 all use kUnitCelsius, so one symbol
      // serves them. A row with another unit code would need its own symbol here.
      const QString unit = DisplayText(row->unit < 256 ? kStrUnitCelsius : row->unit);
      const std::string symbol = unit.toStdString();
      text = FormatMessage(row->textId, row->rangeDecimals, row->low, row->rangeDecimals, row->high, symbol.c_str());
    }
    combo->addItem(text, static_cast<qlonglong>(row->value));
  }
  EnableRow(kIdInterface, combo->count() > 1);
  if (combo->count() > 1) {
    // The fallback is the last entry. The table puts rows without an adapter behind the adapters,
    // so this is the sensor's own interface whenever that row was added.
    int choice = combo->count() - 1;
    const SENSOR_CONFIG_ITEM* firstItem = nullptr;
    for (const SENSOR_CONFIG_ITEM* item : items) {
      if (item != nullptr) {
        firstItem = item;
        break;
      }
    }
    // Looks for the first adapter row that fits the first sensor, and selects it only if every
    // other sensor fits it too. If the first sensor is on the 4 to 20 mA loop and the second is
    // not, the search stops there and the fallback stays.
    for (int i = 0; firstItem != nullptr && i < combo->count(); ++i) {
      const SENSOR_INTERFACE_ROW* row = FindSensorInterface(static_cast<uint32_t>(combo->itemData(i).toLongLong()));
      if (row == nullptr || row->Adapter() == 0 || !SensorUsesInterface(*row, firstItem->record)) continue;
      bool all = true;
      for (const SENSOR_CONFIG_ITEM* item : items) all = all && (item == nullptr || SensorUsesInterface(*row, item->record));
      if (all) choice = i;
      break;
    }
    combo->setCurrentIndex(choice);
  } else {
    combo->setCurrentIndex(combo->count() == 1 ? 0 : -1);
  }
  // Selecting an entry in code does not emit activated, so the settings bit has to be updated by
  // this call.
  OnInterfaceChange();
}

// Without a selection there is no row, and the bit is cleared just as for an interface whose range
// is not fixed.
void CWizPage_SensorInfo::OnInterfaceChange() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdInterface));
  const SENSOR_INTERFACE_ROW* row =
      combo->currentIndex() >= 0 ? FindSensorInterface(static_cast<uint32_t>(combo->currentData().toLongLong())) : nullptr;
  if (data_.settings != nullptr) {
    if (row != nullptr && IsFixedRangeInterface(*row)) *data_.settings |= kSensorWizFixedRangeAdapter;
    else *data_.settings = static_cast<uint16_t>(*data_.settings & ~kSensorWizFixedRangeAdapter);
  }
  PostTaskComplete();
}

bool CWizPage_SensorInfo::UpdateData(bool save) {
  if (!save) {
    Load();
    return true;
  }
  return Store();
}

// Both refusals come before the loop, so a false result leaves every record unchanged.
bool CWizPage_SensorInfo::Store() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdInterface));
  if (combo->currentIndex() < 0) return false;
  const SENSOR_INTERFACE_ROW* row = FindSensorInterface(static_cast<uint32_t>(combo->currentData().toLongLong()));
  if (row == nullptr) return false;
  const intptr_t type = GetComboSelData(kIdType);
  const std::string description = ToLibraryText(GetItemText(kIdDescription).toStdString());
  // A blank field may only mean that the descriptions differ. It is written when the user edited
  // it, which allows clearing on purpose; otherwise each sensor keeps its own text.
  const bool applyDescription = !description.empty() || descriptionEdited_;
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr) continue;
    SENSOR_RECORD& r = item->record;
    if (type > 0) {
      if (row->Adapter() != 0) {
        ApplySensorInterface(*row, r);
      } else {
        r.SensorType = static_cast<uint16_t>(type);
        // Without an adapter, a pulse sensor loses the mode bit, which SensorUsesInterface
        // compares for plain rows. Other types lose the adapter mark, so the stored adapter values
        // no longer count as a match.
        if (r.SensorType == kSensorPulse) {
          r.ChannelFlags = static_cast<uint16_t>(r.ChannelFlags & ~kChannelInterfaceMode);
        } else {
          r.flags = static_cast<uint16_t>(r.flags & ~SENSOR_RECORD::kAdapterFitted);
          r.adapterUnit = 0;
        }
      }
    }
    if (applyDescription) {
      const size_t limit = static_cast<size_t>(DescriptionLimitOf(*item));
      char* field = DescriptionField(r);
      // Zeroing the whole field first removes the rest of a longer old text and supplies the
      // terminator: with a limit of 30, a text of 40 bytes is stored as 30 bytes followed by
      // zeros.
      std::memset(field, 0, kSensorDescriptionField);
      std::memcpy(field, description.data(), std::min(limit, description.size()));
    }
  }
  return true;
}
