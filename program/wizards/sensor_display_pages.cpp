/*
 * Lets the user choose what the loggers' displays show for the listed sensors, with one shared
 * page class driven by a table of check boxes for each of the two kinds of display. Build creates
 * the controls from the table and calls Load, which merges the records and the display copies into
 * the controls. Store reads the controls once, writes them to each sensor's copy, and last works
 * out anew for each logger whether its display shows a sensor at all. That last step relies on the
 * display flags already being written.
 */
#include "program/wizards/sensor_display_pages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include <algorithm>
#include <set>

#include "program/binding/resource_module.h"
#include "program/document/logger.h"

namespace {

constexpr uint32_t kStrShow = 7188, kStrOutOfSpec = 7189, kStrSymbol = 7193, kStrUnitLabel = 7194;
constexpr uint32_t kStrAverage = 7195, kStrHighest = 7196, kStrLowest = 7197, kStrAbove = 7198, kStrBelow = 7199;
constexpr uint32_t kStrTimeLabel = 7210;
constexpr uint16_t kAlarmBelow = 0x04, kAlarmAbove = 0x08;
constexpr uint16_t kShowSymbol = 0x02;
constexpr uint16_t kAnyOff = 0x01;  // capability: a sensor may be left off the display
// The bits of all five boxes in kSecondBoxes, together 0x670; a box added there belongs here too,
// or its bit would outlive hiding the sensor.
constexpr uint16_t kSecondKindInfo = 0x10 | 0x20 | 0x40 | 0x200 | 0x400;
// The symbol's own capability: the sensor's unit block allows it.
constexpr uint16_t kBlockCapability = 0;

using Box = CSensorDisplayPage::Box;
// Each entry holds the control id, the text, the bit in DisplayFlags and the capability that
// offers it. The symbol's capability is 0, which no mask test could ever match, so Load and Store
// treat it as a case of its own.
constexpr Box kFirstBoxes[] = {{CWizPage_SensorDisplay1::kIdOutOfSpec, kStrOutOfSpec, 0x04, 0x04},
                               {CWizPage_SensorDisplay1::kIdSymbol, kStrSymbol, kShowSymbol, kBlockCapability}};
constexpr Box kSecondBoxes[] = {{CWizPage_SensorDisplay2::kIdAverage, kStrAverage, 0x10, 0x10},
                                {CWizPage_SensorDisplay2::kIdHighest, kStrHighest, 0x40, 0x40},
                                {CWizPage_SensorDisplay2::kIdLowest, kStrLowest, 0x20, 0x20},
                                {CWizPage_SensorDisplay2::kIdTimeAbove, kStrAbove, 0x400, 0x400},
                                {CWizPage_SensorDisplay2::kIdTimeBelow, kStrBelow, 0x200, 0x200}};

void SetBits(uint16_t& word, uint16_t bits, bool on) { word = static_cast<uint16_t>(on ? word | bits : word & ~bits); }

}  // namespace

CSensorDisplayPage::CSensorDisplayPage(uint32_t templateId, bool secondKind, const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(templateId, data, parent), secondKind_(secondKind) {}

// Keeps the pointer to the table, which must therefore outlive the page; the tables here are
// constants. Load and Store hold the states in arrays of 8, so a table may have at most 8 boxes.
// Load comes last because it looks the controls up by id.
void CSensorDisplayPage::Build(const Box* boxes, int count) {
  boxes_ = boxes;
  boxCount_ = count;
  auto* form = new QFormLayout(this);
  CSensorCheck* show = AddCheck(form, kIdShow, kStrShow);
  connect(show, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  for (int i = 0; i < count; ++i) AddCheck(form, boxes[i].id, boxes[i].text);
  auto* unitLabel = new QLabel(DisplayText(kStrUnitLabel), this);
  SetControlId(unitLabel, kIdUnitLabel);
  auto* unit = new QComboBox(this);
  SetControlId(unit, kIdUnit);
  unitLabel->setBuddy(unit);
  form->addRow(unitLabel, unit);
  if (secondKind_) {
    auto* timeLabel = new QLabel(DisplayText(kStrTimeLabel), this);
    // The label takes the id just below the list's, and UpdateEnabling relies on that to enable
    // both together.
    SetControlId(timeLabel, CWizPage_SensorDisplay2::kIdTime - 1);
    auto* time = new QComboBox(this);
    SetControlId(time, CWizPage_SensorDisplay2::kIdTime);
    form->addRow(timeLabel, time);
  }
  Load();
}

void CSensorDisplayPage::Load() {
  showAvailable_ = false;
  std::fill(std::begin(available_), std::end(available_), false);
  CTriState show;
  CTriState states[8];
  // The units start with all bits set and are narrowed by each logger's mask, leaving those that
  // every display can show. The units in use are gathered the other way, by joining bits.
  uint16_t units = 0xFFFF, shownUnits = 0;
  bool unitList = false, humidity = false, any = false;
  bool takesTime = false;
  // The range of times is the overlap of the loggers' ranges: 1 to 10 and 3 to 60 give 3 to 10.
  // The bounds start at their widest, so the first logger sets them.
  int smallest = 0, largest = 0xFFFF, current = 0xFFFF;
  std::set<const CLogger*> seen;
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr || item->record.UnitBlock() == nullptr) continue;
    SENSOR_RECORD& r = item->record;
    const DISPLAY_INFO* d = data_.DisplayOf(item->logger);
    const uint16_t caps = d != nullptr ? sensor_display::Capabilities(*d) : 0;
    any = true;
    // The show box is available once one sensor can be left off, either because its logger allows
    // it or because it has no alarm. Otherwise the record itself is changed while loading, so that
    // the box and the stored flags agree.
    if ((caps & ShownMask()) != 0 || (r.AlarmFlags & (kAlarmBelow | kAlarmAbove)) == 0) {
      showAvailable_ = true;
    } else {
      // A logger that shows every sensor with an alarm: the reading is always shown.
      r.DisplayFlags |= ShowBits();
    }
    show.Add((r.DisplayFlags & (secondKind_ ? 0x80 : 0x01)) != 0);
    for (int i = 0; i < boxCount_; ++i) {
      const Box& b = boxes_[i];
      // For the symbol the sensor's unit block decides, for the other boxes the logger's
      // capabilities. One sensor that offers a box is enough to enable it.
      const bool offered = b.capability == kBlockCapability ? (r.UnitBlock()->Flags & kBlockDisplaySymbol) != 0
                                                            : (caps & b.capability) != 0;
      available_[i] = available_[i] || offered;
      states[i].Add((r.DisplayFlags & b.bit) != 0);
    }
    unitList = unitList || (r.UnitBlock()->Flags & kBlockDisplaySymbol) != 0 || (r.DisplayFlags & kShowSymbol) != 0;
    shownUnits |= r.DisplayUnit;
    humidity = humidity || r.SensorType == kSensorHumidity;
    // Several listed sensors may share a logger; its display record is taken into account once.
    if (d != nullptr && seen.insert(item->logger).second) {
      units &= sensor_display::UnitMask(*d);
      if ((sensor_display::State(*d) & sensor_display::kStateInfoTime) != 0) {
        takesTime = true;
        smallest = std::max<int>(smallest, sensor_display::InfoTime(*d, 1));
        largest = std::min<int>(largest, sensor_display::InfoTime(*d, 2));
        current = std::min<int>(current, sensor_display::InfoTime(*d, 0));
      }
    }
  }
  if (!any) units = 0;
  SetTriState(qobject_cast<QCheckBox*>(GetDlgItem(kIdShow)), show.State());
  for (int i = 0; i < boxCount_; ++i) SetTriState(qobject_cast<QCheckBox*>(GetDlgItem(boxes_[i].id)), states[i].State());

  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdUnit));
  combo->clear();
  if (unitList) {
    // Unit 0x04 and the units in 0x0B are never listed together. From a mask of 0x0F, sensors
    // using 0x04 leave just 0x04, while others leave 0x0B.
    if ((shownUnits & 0x04) != 0) units &= static_cast<uint16_t>(~0x0B);
    else units &= static_cast<uint16_t>(~0x04);
    for (const DisplayUnitEntry& e : kDisplayUnits) {
      if ((units & e.unit) == 0) continue;
      // On the second kind unit 4 is listed only if a humidity sensor is among the items, and then
      // it is the only one.
      if (secondKind_ && humidity != (e.unit == 4)) continue;
      combo->addItem(DisplayUnitText(e), static_cast<int>(e.unit));
    }
  }
  // Sensors with different units give a joined value: 0x01 and 0x02 make 0x03. If no entry has
  // that value, findData returns -1 and nothing is selected. A single entry is selected outright,
  // as the disabled list leaves no other way to pick it.
  if (combo->count() > 1) combo->setCurrentIndex(combo->findData(static_cast<int>(shownUnits)));
  else combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);

  if (secondKind_) {
    auto* time = qobject_cast<QComboBox*>(GetDlgItem(CWizPage_SensorDisplay2::kIdTime));
    time->clear();
    if (takesTime) {
      for (int s = smallest; s <= largest; ++s) time->addItem(QString::number(s), s);
      // The lowest current time may lie outside the common range; then no time is selected.
      time->setCurrentIndex(time->findData(current));
    }
  }
  UpdateEnabling();
}

// The third state of the show box counts as shown. Lists with fewer than two entries are disabled,
// since they offer no choice.
void CSensorDisplayPage::UpdateEnabling() {
  const int show = TriState(qobject_cast<QCheckBox*>(GetDlgItem(kIdShow)));
  EnableItem(kIdShow, showAvailable_);
  for (int i = 0; i < boxCount_; ++i) EnableItem(boxes_[i].id, show != 0 && available_[i]);
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kIdUnit));
  EnableItem(kIdUnitLabel, show != 0 && combo->count() > 1);
  EnableItem(kIdUnit, show != 0 && combo->count() > 1);
  if (secondKind_) {
    auto* time = qobject_cast<QComboBox*>(GetDlgItem(CWizPage_SensorDisplay2::kIdTime));
    EnableItem(CWizPage_SensorDisplay2::kIdTime - 1, show != 0 && time->count() > 1);
    EnableItem(CWizPage_SensorDisplay2::kIdTime, show != 0 && time->count() > 1);
  }
}

bool CSensorDisplayPage::UpdateData(bool save) {
  if (!save) Load();
  else Store();
  return true;
}

void CSensorDisplayPage::Store() {
  // All controls are read before the loop, so every sensor gets the same choices. A state of 2
  // means the sensors differ and is skipped below, which leaves each its own bit.
  const int show = TriState(qobject_cast<QCheckBox*>(GetDlgItem(kIdShow)));
  int states[8] = {};
  for (int i = 0; i < boxCount_; ++i) states[i] = TriState(qobject_cast<QCheckBox*>(GetDlgItem(boxes_[i].id)));
  const intptr_t unit = GetComboSelData(kIdUnit);
  intptr_t time = -1;
  if (secondKind_) time = GetComboSelData(CWizPage_SensorDisplay2::kIdTime);
  const SENSOR_CONFIG_LIST& items = Items();
  for (SENSOR_CONFIG_ITEM* item : items) {
    if (item == nullptr || item->record.UnitBlock() == nullptr) continue;
    SENSOR_RECORD& r = item->record;
    DISPLAY_INFO* d = data_.DisplayOf(item->logger);
    const uint16_t caps = d != nullptr ? sensor_display::Capabilities(*d) : 0;
    if (show != 2) SetBits(r.DisplayFlags, ShowBits(), show == 1);
    if (!secondKind_) {
      // Without the capability to leave a sensor off, one with an alarm stays shown even if the
      // box was unticked.
      if ((caps & kAnyOff) == 0 && (r.AlarmFlags & (kAlarmBelow | kAlarmAbove)) != 0) r.DisplayFlags |= 0x01;
      for (int i = 0; i < boxCount_; ++i) {
        if (states[i] == 2) continue;
        const bool offered = boxes_[i].capability == kBlockCapability || (caps & boxes_[i].capability) != 0;
        SetBits(r.DisplayFlags, boxes_[i].bit, states[i] == 1 && offered);
      }
    } else {
      if ((caps & (kAnyOff | 0x80)) != 0) r.DisplayFlags |= 0x01;
      if (show != 0) {
        // The time belongs to the logger's display, not to the sensor; several sensors of one
        // logger write the same value to it.
        if (d != nullptr && time >= 0 && (sensor_display::State(*d) & sensor_display::kStateInfoTime) != 0)
          sensor_display::SetInfoTime(*d, static_cast<uint16_t>(time));
        for (int i = 0; i < boxCount_; ++i) {
          if (states[i] == 2) continue;
          const bool offered = boxes_[i].bit != 0x10 || (caps & 0x10) != 0;
          SetBits(r.DisplayFlags, boxes_[i].bit, states[i] == 1 && offered);
        }
      } else {
        // A sensor that is not shown keeps none of the extra information bits.
        SetBits(r.DisplayFlags, kSecondKindInfo, false);
      }
    }
    // No unit chosen: the sensor keeps the one it has.
    if (unit > 0) r.DisplayUnit = static_cast<uint16_t>(unit);
  }
  // The display shows a sensor while any enabled sensor of the logger is shown: the
  // listed ones as now set, the others as the logger holds them. The second kind reads
  // "shown" back from 0x80; its 0x01 follows the logger's capabilities.
  const uint16_t shown = secondKind_ ? 0x80 : 0x01;
  std::set<CLogger*> loggers;
  for (SENSOR_CONFIG_ITEM* item : items) {
    if (item != nullptr && item->logger != nullptr) loggers.insert(item->logger);
  }
  for (CLogger* logger : loggers) {
    DISPLAY_INFO* d = data_.DisplayOf(logger);
    if (d == nullptr) continue;
    bool any = false;
    // Goes through all the logger's sensors, not just the listed ones: if sensor 0 is listed and
    // now hidden while sensor 1 is still shown, the display goes on showing a sensor.
    for (int s = 0; s < logger->SensorCount(); ++s) {
      const SENSOR_RECORD* r = &logger->Sensor(s);
      // The edited copy replaces the logger's own record, which does not have the page's changes
      // yet.
      for (const SENSOR_CONFIG_ITEM* item : items) {
        if (item != nullptr && item->logger == logger && item->sensor == s) r = &item->record;
      }
      if (r->IsEnabled() && r->SensorType != 0 && (r->DisplayFlags & shown) != 0) any = true;
    }
    // The state word is read, changed in one bit and written back, because its other bits, such as
    // kStateInfoTime, must survive.
    uint16_t state = sensor_display::State(*d);
    SetBits(state, sensor_display::kStateShowsSensor, any);
    sensor_display::SetState(*d, state);
  }
}

CWizPage_SensorDisplay1::CWizPage_SensorDisplay1(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorDisplayPage(kTemplate, false, data, parent) {
  Build(kFirstBoxes, static_cast<int>(std::size(kFirstBoxes)));
}

CWizPage_SensorDisplay2::CWizPage_SensorDisplay2(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorDisplayPage(kTemplate, true, data, parent) {
  Build(kSecondBoxes, static_cast<int>(std::size(kSecondBoxes)));
}
