/*
 * Builds the tabs and pages of the sensor wizard from what the listed sensors and their loggers
 * can do, and carries the edits back on OK. The constructor copies the items and one display
 * record per logger, and data_ hands pointers to those copies and to the settings word to the
 * pages. ComputeTabFlags reads the copies into flags, InitTabs and UpdateTabs turn the flags into
 * tabs, and CreatePage picks the page class for a tab index. Index -1 makes CreatePage call
 * Finish, which writes the copies to the caller's items and loggers.
 */
#include "program/wizards/sensor_wizard.h"

#include <QPushButton>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/document/logger.h"
#include "program/wizards/multibit_pages.h"
#include "program/wizards/sensor_alarm_page.h"
#include "program/wizards/sensor_display_pages.h"
#include "program/wizards/sensor_info_page.h"
#include "program/wizards/sensor_range_pages.h"

namespace {

constexpr uint32_t kTabInfo = 7102;
constexpr uint32_t kTabRangeText = 7103;
constexpr uint32_t kTabCalibrate = 7104;
constexpr uint32_t kTabSpecText = 7105;
constexpr uint32_t kTabWorkingRange = 5944;
constexpr uint32_t kTabResolution = 5945;
constexpr uint32_t kTabAlarmText = 7106;
constexpr uint32_t kTabDisplayText = 7107;

uint16_t SettingsObjectWord() {
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_wSensorConfigSettings : 0;
}

}  // namespace

CSensorWiz::CSensorWiz(SENSOR_CONFIG_LIST* items, QWidget* parent)
    : CTaskWizard(kTemplate, parent), items_(items), settings_(SettingsObjectWord()) {
  // The pages work on copies; the caller's items change only on OK.
  if (items_ != nullptr) {
    for (const SENSOR_CONFIG_ITEM* item : *items_) {
      // Null entries are dropped here, so working_ can be shorter than the caller's list. Finish
      // skips the same entries to keep the two in step.
      if (item == nullptr) continue;
      copies_.push_back(std::make_unique<SENSOR_CONFIG_ITEM>(*item));
      // The raw pointer stays valid while copies_ grows, because the vector moves the unique_ptr
      // and not the item it owns.
      working_.push_back(copies_.back().get());
      CLogger* logger = item->logger;
      if (logger == nullptr || !LoggerHasDisplay(logger)) continue;
      bool known = false;
      // Sensors of one logger share a single display copy: three sensors on two loggers with
      // displays give two entries.
      for (const SENSOR_DISPLAY_COPY& copy : displays_) known = known || copy.logger == logger;
      if (!known) displays_.push_back({logger, logger->Display()});
    }
  }
  data_.settings = &settings_;
  data_.items = &working_;
  data_.displays = &displays_;
  if (QPushButton* restart = Button(kIdRestart)) restart->hide();
}

CSensorWiz::~CSensorWiz() {
  // The page must go while the copies and data_ still exist. Members of this class are destroyed
  // before the base class destructor runs, so a page left to the base would outlive them.
  DeleteCurrentPage();
  CAppSettings* settings = GetAppSettings();
  constexpr uint16_t kKept = kSensorWizFixedRangeAdapter | kSensorWizMultibitInline;
  // A change in these two bits alone decides whether the word is stored, and then all of settings_
  // goes back. This also happens after Cancel.
  if (settings != nullptr && (settings->m_wSensorConfigSettings & kKept) != (settings_ & kKept))
    settings->m_wSensorConfigSettings = static_cast<uint16_t>(settings_ | kSensorWizChanged);
}

uint16_t CSensorWiz::ComputeTabFlags(const SENSOR_WIZ_DATA& data) {
  const uint16_t settings = data.settings != nullptr ? *data.settings : 0;
  // With the fixed range adapter set, editable units or an editable range no longer call for the
  // range tab; a multibit block still does.
  const uint16_t rangeMask = (settings & kSensorWizFixedRangeAdapter) != 0
                                 ? kBlockMultibit
                                 : static_cast<uint16_t>(kBlockMultibit | kBlockUnitsEditable | kBlockRangeEditable);
  uint16_t flags = 0;
  for (const SENSOR_CONFIG_ITEM* item : data.List()) {
    if (item == nullptr) continue;
    const SENSOR_RECORD& r = item->record;
    if (const SENSOR_UNIT_BLOCK* b = r.UnitBlock()) {
      if ((b->Flags & rangeMask) != 0) flags |= kTabRange;
      if ((b->Flags & kBlockHasSpec) != 0) flags |= kTabSpec;
      if ((b->Flags & kBlockMultibit) != 0) flags |= kTabMultibit;
    }
    if (LoggerHasAlarms(item->logger)) flags |= kTabAlarm;
    if (LoggerHasDisplay(item->logger)) {
      const DISPLAY_INFO* d = data.DisplayOf(item->logger);
      const uint16_t caps = d != nullptr ? sensor_display::Capabilities(*d) : 0;
      // A mixed list can set both display flags; CreatePage then prefers the second kind. A logger
      // without a display copy counts as the first kind.
      flags |= (caps & sensor_display::kCapSecondKind) != 0 ? kTabDisplay2 : kTabDisplay1;
    }
    // This flag opens no tab by itself. It turns the range tab into the calibration tab, and one
    // pulse sensor in the list is enough.
    if (r.SensorType == kSensorPulse) flags |= kTabPulse;
  }
  return flags;
}

void CSensorWiz::InitTabs() {
  setWindowTitle(DisplayText(kCaption));
  tabFlags_ = ComputeTabFlags(data_);
  auto add = [this](uint32_t text, int16_t page) {
    InsertTab(TabCount(), text, page);
    // Tabs are appended in page order, so the last call leaves the index of the final page here.
    lastPage_ = page;
  };
  add(kTabInfo, kPageInfo);
  if ((tabFlags_ & kTabRange) != 0) add((tabFlags_ & kTabPulse) != 0 ? kTabCalibrate : kTabRangeText, kPageRange);
  if ((tabFlags_ & kTabSpec) != 0) add(kTabSpecText, kPageSpec);
  if ((tabFlags_ & kTabMultibit) != 0 && (settings_ & kSensorWizMultibitInline) != 0) {
    add(kTabWorkingRange, kPageWorkingRange);
    add(kTabResolution, kPageResolution);
  }
  if ((tabFlags_ & kTabAlarm) != 0) add(kTabAlarmText, kPageAlarm);
  if ((tabFlags_ & (kTabDisplay1 | kTabDisplay2)) != 0) add(kTabDisplayText, kPageDisplay);
  if (QPushButton* next = Button(kIdNext)) next->setEnabled(true);
}

int CSensorWiz::FindTabOfPage(int16_t page) const {
  for (int i = 0; i < TabCount(); ++i) {
    if (GetTabPageIndex(i) == page) return i;
  }
  return -1;
}

// Recomputes the flags after edits to the copies. Only the range tab is added or removed; the
// others stay as InitTabs made them.
void CSensorWiz::UpdateTabs() {
  tabFlags_ = ComputeTabFlags(data_);
  const int at = FindTabOfPage(kPageRange);
  if ((tabFlags_ & kTabRange) != 0 && at < 0) {
    // Position 1 is directly after the information tab, which InitTabs puts first.
    InsertTab(1, (tabFlags_ & kTabPulse) != 0 ? kTabCalibrate : kTabRangeText, kPageRange);
  } else if ((tabFlags_ & kTabRange) == 0 && at >= 0) {
    DeleteTab(at);
  }
  if (TabCount() > 0) lastPage_ = GetTabPageIndex(TabCount() - 1);
  UpdateNextButton();
}

void CSensorWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  switch (index) {
    case kPageInfo: info.page = new CWizPage_SensorInfo(data_, this); break;
    case kPageRange:
      if ((tabFlags_ & kTabPulse) != 0) info.page = new CWizPage_SensorPulse(data_, this);
      else info.page = new CWizPage_SensorRange(data_, this);
      break;
    case kPageSpec: info.page = new CWizPage_SensorSpec(data_, this); break;
    case kPageWorkingRange: info.page = new CWizPage_MultibitRange(data_, this); break;
    case kPageResolution: info.page = new CWizPage_MultibitResolution(data_, this); break;
    case kPageAlarm: info.page = new CWizPage_SensorAlarm(data_, this); break;
    case kPageDisplay:
      if ((tabFlags_ & kTabDisplay2) != 0) info.page = new CWizPage_SensorDisplay2(data_, this);
      else info.page = new CWizPage_SensorDisplay1(data_, this);
      break;
    case -1:
      Finish();
      return;
    default:
      return;
  }
  const uint32_t templateId = info.page->GetTemplateId();
  // Title and picture both derive from the template number: the range page's 7120 gives title 712
  // + 1000 = 1712 and bitmap 7120.
  info.title = templateId / 10 + 1000;
  info.bitmap = templateId;
}

void CSensorWiz::Finish() {
  if (items_ == nullptr) return;
  size_t i = 0;
  for (SENSOR_CONFIG_ITEM* item : *items_) {
    if (item == nullptr) continue;
    // The index advances only for non-null items, matching the order in which the constructor
    // filled working_. Only the record is written, not the item's other fields.
    item->record = working_[i++]->record;
  }
  for (const SENSOR_DISPLAY_COPY& copy : displays_) copy.logger->TakeDisplay(copy.display);
}

bool RunSensorWizard(SENSOR_CONFIG_LIST& items, QWidget* parent) {
  CSensorWiz wizard(&items, parent);
  return wizard.DoModal() == QDialog::Accepted;
}
