/*
 * Shows the alarm settings of several sensors in one set of controls and writes them back to the
 * wizard's copies. Load merges the records: equal settings show as ticked or unticked, differing
 * ones as a third state, and the limits are the largest that a listed sensor allows.
 * UpdateEnabling then greys what does not apply. Store checks the counts before it touches a
 * record, then fits the values to each sensor's own limits and options.
 */
#include "program/wizards/sensor_alarm_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include <algorithm>

#include "program/binding/resource_module.h"
#include "program/controls/up_down_ctrl.h"

namespace {

constexpr uint16_t kAlarmLatch = 0x02;
constexpr uint16_t kAlarmBelow = 0x04;
constexpr uint16_t kAlarmAbove = 0x08;
constexpr uint16_t kAlarmMagnet = 0x10;
constexpr uint16_t kAlarmLink = 0x20;
// Two bits in one, 0x01 and kAlarmLink (0x20). A test against it holds when either is set, and
// setting it sets both; Store's final mask with AlarmOptions then drops the one a sensor lacks.
constexpr uint16_t kAlarmAudible = 0x21;
constexpr uint32_t kStrBelow = 7181, kStrAbove = 7182, kStrLatch = 7183, kStrAudible = 7184, kStrMagnet = 7185;
constexpr uint32_t kStrConsecutive = 7186, kStrTotal = 7187, kStrAudibleLink = 7108;
constexpr uint32_t kMsgConsecutive = 20103, kMsgTotal = 20104, kMsgNoCount = 20105, kMsgOrder = 20106;

void SetBit(uint16_t& word, uint16_t bits, bool on) { word = static_cast<uint16_t>(on ? word | bits : word & ~bits); }

}  // namespace

CWizPage_SensorAlarm::CWizPage_SensorAlarm(const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CSensorPage(kTemplate, data, parent) {
  auto* form = new QFormLayout(this);
  for (const auto& [id, text] : {std::pair{kIdBelow, kStrBelow}, std::pair{kIdAbove, kStrAbove}}) {
    CSensorCheck* box = AddCheck(form, id, text);
    connect(box, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  }
  for (const auto& [box, edit, spin, text] : {std::tuple{kIdConsecutive, kIdConsecutiveEdit, kIdConsecutiveSpin, kStrConsecutive},
                                               std::tuple{kIdTotal, kIdTotalEdit, kIdTotalSpin, kStrTotal}}) {
    CSensorCheck* check = AddCheck(form, box, text);
    // Each count box depends on the other count's limit: where the other count is not available,
    // this one cannot be toggled. The limits are read at the time of the call, so the values of
    // the latest Load apply.
    check->canToggle = [this, box = box] { return box == kIdConsecutive ? maxTotal_ != 0 : maxConsecutive_ != 0; };
    auto* row = new QHBoxLayout;
    auto* line = new QLineEdit(this);
    SetControlId(line, edit);
    auto* arrows = new CUpDownCtrl(this);
    SetControlId(arrows, spin);
    arrows->SetBuddy(line);
    arrows->m_onStep = [this, edit = edit](int d) {
      Step(edit, d, edit == kIdConsecutiveEdit ? maxConsecutive_ : maxTotal_);
    };
    row->addWidget(line);
    row->addWidget(arrows);
    form->addRow(QString(), row);
  }
  AddCheck(form, kIdLatch, kStrLatch);
  AddCheck(form, kIdAudible, kStrAudible);
  AddCheck(form, kIdMagnet, kStrMagnet);
  Load();
}

void CWizPage_SensorAlarm::Load() {
  available_ = 0;
  maxConsecutive_ = maxTotal_ = 0;
  CTriState below, above, latch, audible, magnet;
  bool first = true;
  int consecutive = -1, total = -1;
  bool sameConsecutive = true, sameTotal = true;
  for (const SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr || item->record.UnitBlock() == nullptr) continue;
    const SENSOR_RECORD& r = item->record;
    // The options are joined over the sensors, so a box is offered as soon as one sensor supports
    // it. Store masks again for each sensor.
    available_ |= r.AlarmOptions;
    maxConsecutive_ = std::max<int>(maxConsecutive_, r.AlarmDelayMax1);
    maxTotal_ = std::max<int>(maxTotal_, r.AlarmDelayMax2);
    below.Add((r.AlarmFlags & kAlarmBelow) != 0);
    above.Add((r.AlarmFlags & kAlarmAbove) != 0);
    // The latch box is the inverse of its bit: ticked means that 0x02 is clear. Store turns it
    // round again with latch == 0.
    latch.Add((r.AlarmFlags & kAlarmLatch) == 0);
    audible.Add((r.AlarmFlags & kAlarmAudible) != 0);
    magnet.Add((r.AlarmFlags & kAlarmMagnet) != 0);
    if (first) {
      consecutive = r.AlarmDelay1;
      total = r.AlarmDelay2;
      first = false;
    } else {
      sameConsecutive = sameConsecutive && r.AlarmDelay1 == consecutive;
      sameTotal = sameTotal && r.AlarmDelay2 == total;
    }
  }
  if ((available_ & kAlarmLink) != 0) SetItemText(kIdAudible, DisplayText(kStrAudibleLink));
  auto box = [this](int id) { return qobject_cast<QCheckBox*>(GetDlgItem(id)); };
  SetTriState(box(kIdBelow), below.State());
  SetTriState(box(kIdAbove), above.State());
  SetTriState(box(kIdLatch), latch.State());
  SetTriState(box(kIdAudible), audible.State());
  SetTriState(box(kIdMagnet), magnet.State());
  if (first) {
    SetItemText(kIdConsecutiveEdit, QStringLiteral("1"));
    SetTriState(box(kIdConsecutive), 0);
  } else {
    if (sameConsecutive) {
      // A stored 0 means the count is off. The edit then shows 1, so that ticking the box starts
      // from a valid count.
      SetItemText(kIdConsecutiveEdit, QString::number(consecutive == 0 ? 1 : consecutive));
      SetTriState(box(kIdConsecutive), consecutive != 0 ? 1 : 0);
    } else {
      SetTriState(box(kIdConsecutive), maxTotal_ > 0 ? 2 : 1);
    }
    if (sameTotal) {
      SetItemText(kIdTotalEdit, QString::number(total == 0 ? 1 : total));
      SetTriState(box(kIdTotal), total != 0 ? 1 : 0);
    } else {
      // In the third state CountOf gives -1, and Store leaves each sensor its own total.
      SetTriState(box(kIdTotal), maxConsecutive_ > 0 ? 2 : 1);
    }
  }
  UpdateEnabling();
}

void CWizPage_SensorAlarm::UpdateEnabling() {
  auto box = [this](int id) { return qobject_cast<QCheckBox*>(GetDlgItem(id)); };
  // The third state counts as an alarm here, since at least one sensor may have it set.
  const bool alarm = TriState(box(kIdBelow)) != 0 || TriState(box(kIdAbove)) != 0;
  EnableItem(kIdLatch, alarm && (available_ & kAlarmLatch) != 0);
  EnableItem(kIdAudible, alarm && (available_ & kAlarmAudible) != 0);
  EnableItem(kIdMagnet, alarm && (available_ & kAlarmMagnet) != 0);
  // A limit of 1 leaves nothing to choose, so the controls stay disabled below 2.
  const bool consecutive = alarm && maxConsecutive_ > 1;
  const bool total = alarm && maxTotal_ > 1;
  for (int id : {kIdConsecutive, kIdConsecutiveEdit, kIdConsecutiveSpin}) EnableItem(id, consecutive);
  for (int id : {kIdTotal, kIdTotalEdit, kIdTotalSpin}) EnableItem(id, total);
  if (consecutive && maxTotal_ > 0) SetTriState(box(kIdConsecutive), 1);
}

// Text that is no number counts as 0, so a step up from an empty edit gives 1. The inner max keeps
// the upper bound from falling below the lower one, which std::clamp does not allow: with a limit
// of 0 the result is 1.
void CWizPage_SensorAlarm::Step(int edit, int delta, int limit) {
  const int value = GetItemText(edit).toInt() + delta;
  SetItemText(edit, QString::number(std::clamp(value, 1, std::max(1, limit))));
}

int CWizPage_SensorAlarm::CountOf(int box, int edit) const {
  const int state = TriState(qobject_cast<QCheckBox*>(GetDlgItem(box)));
  if (state == 0) return 0;
  if (state == 2) return -1;
  bool ok = false;
  const int value = GetItemText(edit).trimmed().toInt(&ok);
  return ok ? value : -1;
}

bool CWizPage_SensorAlarm::UpdateData(bool save) {
  if (!save) {
    Load();
    return true;
  }
  return Store();
}

// The refusals come before the loop, so a refused page leaves the records unchanged.
bool CWizPage_SensorAlarm::Store() {
  auto box = [this](int id) { return qobject_cast<QCheckBox*>(GetDlgItem(id)); };
  const int consecutive = CountOf(kIdConsecutive, kIdConsecutiveEdit);
  const int total = CountOf(kIdTotal, kIdTotalEdit);
  const bool consecutiveTicked = TriState(box(kIdConsecutive)) == 1;
  const bool totalTicked = TriState(box(kIdTotal)) == 1;
  // The range is checked just where the edit can be enabled. A ticked box with unreadable text has
  // the count -1 and is refused here as below 1.
  if (maxConsecutive_ >= 2 && consecutiveTicked && (consecutive < 1 || consecutive > maxConsecutive_))
    return Refuse(FormatMessage(kMsgConsecutive, maxConsecutive_), kIdConsecutiveEdit);
  if (maxTotal_ >= 2 && totalTicked && (total < 1 || total > maxTotal_))
    return Refuse(FormatMessage(kMsgTotal, static_cast<unsigned long>(maxTotal_)), kIdTotalEdit);
  // Equal counts pass; 5 consecutive with a total of 3 is refused. An unknown count (-1) or one
  // that is off (0) skips the test.
  if (consecutive >= 1 && total >= 1 && total < consecutive) return Refuse(DisplayText(kMsgOrder), kIdTotalEdit);
  const int below = TriState(box(kIdBelow)), above = TriState(box(kIdAbove));
  // CountOf gives -1 both for the third state and for unreadable text, so the boxes are asked
  // again. Only the third state excuses a missing count, because the sensors then keep their own.
  const bool undecided = TriState(box(kIdConsecutive)) == 2 || TriState(box(kIdTotal)) == 2;
  if ((below != 0 || above != 0) && consecutive < 1 && total < 1 && !undecided)
    return Refuse(DisplayText(kMsgNoCount), kIdConsecutive);
  const int latch = TriState(box(kIdLatch)), audible = TriState(box(kIdAudible)), magnet = TriState(box(kIdMagnet));
  for (SENSOR_CONFIG_ITEM* item : Items()) {
    if (item == nullptr || item->record.UnitBlock() == nullptr) continue;
    SENSOR_RECORD& r = item->record;
    // The page's limit is the largest of the sensors, so the count is cut to each sensor's own: 20
    // entered for one that allows 10 is stored as 10. An unticked box stores 0.
    if (consecutive >= 0) r.AlarmDelay1 = static_cast<uint16_t>(std::min<int>(consecutive, r.AlarmDelayMax1));
    if (total >= 0) r.AlarmDelay2 = static_cast<uint16_t>(std::min<int>(total, r.AlarmDelayMax2));
    uint16_t flags = r.AlarmFlags;
    if (below != 2) SetBit(flags, kAlarmBelow, below == 1);
    if (above != 2) SetBit(flags, kAlarmAbove, above == 1);
    // Decided from the sensor's own flags after the two lines above, since with a box in its third
    // state some sensors may have an alarm and others none.
    if ((flags & (kAlarmBelow | kAlarmAbove)) != 0) {
      if (latch != 2) SetBit(flags, kAlarmLatch, latch == 0);
      if (audible != 2) SetBit(flags, kAlarmAudible, audible == 1);
      if (magnet != 2) SetBit(flags, kAlarmMagnet, magnet == 1);
    } else {
      SetBit(flags, 0x01 | kAlarmLatch | kAlarmMagnet | kAlarmLink, false);
    }
    // Drops whatever the sensor does not offer: flags 0x25 with options 0x0D are stored as 0x05.
    r.AlarmFlags = static_cast<uint16_t>(flags & r.AlarmOptions);
  }
  return true;
}
