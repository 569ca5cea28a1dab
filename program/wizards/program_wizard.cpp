/*
 * Runs the program wizard, from the prompt and the device search through a chain of pages chosen
 * by product type to the upload. Tables map a type to its chain and a chain to its pages and tabs;
 * CreatePage and UpdateTabs read them, so page indexes have to agree between the two. The pages
 * share the wizard's device list and its working copy of the settings, which the destructor merges
 * into the remembered ones. When the same settings are to go to further devices, source_ holds the
 * pattern logger, and the wizard goes back and forth between search and upload without the pages
 * between them.
 */
#include "program/wizards/program_wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

#include "devicelib/include/vmapi_errors.h"
#include "platform/clock.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_clock_page.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_sensors_page.h"
#include "program/wizards/prog_logger_spec_page.h"
#include "program/wizards/prog_logger_startup_page.h"
#include "program/wizards/prog_logger_summary_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/reader_general_page.h"
#include "program/wizards/reader_graph_page.h"
#include "program/wizards/reader_info_page.h"
#include "program/wizards/reader_print_page.h"
#include "program/wizards/reader_program_again.h"
#include "program/wizards/reader_summary_page.h"
#include "program/wizards/remembered_settings.h"
#include "program/wizards/tesk_general_page.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

// ---- PROGRAM_SETTINGS ------------------------------------------------------------------

namespace {

constexpr const char* kSection = "Program";
constexpr const char* kStartFinishPrefix = "Logger.StartFinish";
// The flags that count as a user's choice. kChanged and kDefined are left out, so a difference in
// them alone does not lead to a save.
constexpr uint8_t kComparedFlags = PROGRAM_SETTINGS::kPrompt | PROGRAM_SETTINGS::kUpgradeData |
                                   PROGRAM_SETTINGS::kAutoExpand | PROGRAM_SETTINGS::kAgain;

CRememberedSettings<PROGRAM_SETTINGS> g_remembered(&LoadProgramSettings);

void SetBit(uint8_t& flags, uint8_t bit, bool on) { flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit); }

// Copies the flags whole, kChanged included, so a caller that wants the copy saved sets that bit
// afterwards.
void CopySettings(PROGRAM_SETTINGS& dst, const PROGRAM_SETTINGS& src) {
  dst.flags = src.flags;
  dst.spare = src.spare;
  dst.groupBy = src.groupBy;
  dst.descriptionFormat = src.descriptionFormat;
  CopyStartFinishPair(dst.startFinish, src.startFinish);
}

}  // namespace

void LoadProgramSettings(PROGRAM_SETTINGS& r) {
  CRegistryKey key(kSection, CRegistryKey::kReadAccess);
  // kAgain is cleared and not read back, so programming again is not carried over from the
  // registry. The three flags read below are set or cleared by their own entries, with prompt and
  // upgrade on by default and expansion off.
  r.flags = static_cast<uint8_t>(r.flags & ~(PROGRAM_SETTINGS::kChanged | PROGRAM_SETTINGS::kDefined |
                                             PROGRAM_SETTINGS::kAgain));
  SetBit(r.flags, PROGRAM_SETTINGS::kPrompt, key.ReadYesNo("Prompt", 1) != 0);
  SetBit(r.flags, PROGRAM_SETTINGS::kUpgradeData, key.ReadYesNo("UpgradeData", 1) != 0);
  SetBit(r.flags, PROGRAM_SETTINGS::kAutoExpand, key.ReadYesNo("Logger.Sensor.AutoExpand", 0) != 0);
  // Only the low byte is kept: a stored 0x0102 is taken as 2.
  r.groupBy = static_cast<uint8_t>(key.ReadDword("Logger.Sensor.GroupBy", 0) & 0xFF);
  r.descriptionFormat = static_cast<uint8_t>(key.ReadDword("Logger.Description.Format", 0) & 0xFF);
  LoadStartFinishPair(key, kStartFinishPrefix, r.startFinish);
}

void SaveProgramSettings(PROGRAM_SETTINGS& r) {
  // Without kChanged nothing is written. The flag is cleared at the end, so a second call without
  // a new change leaves the registry alone.
  if ((r.flags & PROGRAM_SETTINGS::kChanged) == 0) return;
  CRegistryKey key(kSection, CRegistryKey::kWriteAccess);
  const auto yesNo = [&r](uint8_t bit) { return (r.flags & bit) != 0 ? "yes" : "no"; };
  key.WriteString("Prompt", yesNo(PROGRAM_SETTINGS::kPrompt));
  key.WriteString("UpgradeData", yesNo(PROGRAM_SETTINGS::kUpgradeData));
  key.WriteString("Logger.Sensor.AutoExpand", yesNo(PROGRAM_SETTINGS::kAutoExpand));
  key.WriteDword("Logger.Sensor.GroupBy", r.groupBy);
  key.WriteDword("Logger.Description.Format", r.descriptionFormat);
  SaveStartFinishPair(key, kStartFinishPrefix, r.startFinish);
  r.flags = static_cast<uint8_t>(r.flags & ~PROGRAM_SETTINGS::kChanged);
}

// Returns 1 for different and 0 for equal, the reverse of StartFinishPairEqual, whose 0 stands for
// a difference.
int ProgramSettingsDiffer(const PROGRAM_SETTINGS& a, const PROGRAM_SETTINGS& b) {
  return (a.flags & kComparedFlags) != (b.flags & kComparedFlags) || a.groupBy != b.groupBy ||
                 a.descriptionFormat != b.descriptionFormat || StartFinishPairEqual(a.startFinish, b.startFinish) == 0
             ? 1
             : 0;
}

PROGRAM_SETTINGS& RememberedProgramSettings() { return g_remembered.Get(); }

void ForgetProgramSettings() { g_remembered.Forget(); }

// ---- chains ----------------------------------------------------------------------------

namespace {

struct ChainRow {
  uint32_t type;
  ProgramChain chain;
};
// Several types may share a chain, as 1 and 10 do. A type without a row here ends up as kNone and
// gets no pages beyond the search.
constexpr ChainRow kChainRows[] = {
    {1, ProgramChain::kStandard}, {10, ProgramChain::kStandard}, {2, ProgramChain::kDravik},
    {4, ProgramChain::kFennick},  {3, ProgramChain::kKestrel},   {13, ProgramChain::kKestrel},
    {14, ProgramChain::kKestrel}, {5, ProgramChain::kReader},    {9, ProgramChain::kReader},
    {11, ProgramChain::kReader},  {15, ProgramChain::kStation}};

// The pages a chain is made of, by page index from 2 on.
enum class ChainPage : uint8_t {
  // Has to stay the zero value: the unused slots at the end of a shorter chain's page array are
  // zero-filled and so read as kNone.
  kNone,
  kLoggerInfo,
  kSpecInfo,
  kSensors,
  kClock,
  kStartup,
  kSummary,
  kUpload,
  kReaderInfo,
  kReaderGeneral,
  kReaderPrint,
  kReaderGraph,
  kReaderSummary,
  kStationGeneral,
};

// A tab of a chain: shown once the reachable page is at least `from`.
struct ChainTab {
  int16_t page;
  uint32_t textId;
  int16_t from;
};

struct ChainDef {
  ProgramChain chain;
  bool offered;  // whether its pages are part of this build
  // Slot 0 is page index 2, as indexes 0 and 1 are the prompt and the search. Six slots therefore
  // reach up to index 7.
  ChainPage pages[6];
  // A shorter list ends at the first entry with page 0. The upload's own tab is not listed;
  // AddChainTabs adds it.
  ChainTab tabs[5];
  int16_t upload;           // the upload page's index, also the last page while programmable
  bool programTabIfAble;    // "Program" only while a checked device can be programmed
  uint32_t uploadTitle;
};

constexpr uint32_t kProgramTab = 5940;

// In each row `upload` has to be the index of the kUpload slot: the standard chain has six pages,
// 2 to 7, so its upload is 7, while the station's three pages end at 4. Tabs are listed by rising
// page index, which AddChainTabs relies on.
constexpr ChainDef kChains[] = {
    {ProgramChain::kStandard, true,
     {ChainPage::kLoggerInfo, ChainPage::kSensors, ChainPage::kClock, ChainPage::kStartup, ChainPage::kSummary,
      ChainPage::kUpload},
     {{2, 5934, 2}, {3, 5935, 2}, {4, 5936, 4}, {5, 5937, 4}, {6, 5938, 6}},
     7, true, 1596},
    {ProgramChain::kDravik, true,
     {ChainPage::kLoggerInfo, ChainPage::kSensors, ChainPage::kClock, ChainPage::kStartup, ChainPage::kSummary,
      ChainPage::kUpload},
     {{2, 5934, 2}, {3, 5935, 2}, {4, 5936, 4}, {5, 5937, 4}, {6, 5938, 6}},
     7, true, 1596},
    {ProgramChain::kFennick, true,
     {ChainPage::kSpecInfo, ChainPage::kStartup, ChainPage::kSummary, ChainPage::kUpload},
     {{2, 5934, 2}, {3, 5937, 2}, {4, 5938, 2}},
     5, true, 1596},
    {ProgramChain::kKestrel, true,
     {ChainPage::kSpecInfo, ChainPage::kStartup, ChainPage::kSummary, ChainPage::kUpload},
     {{2, 5934, 2}, {3, 5937, 2}, {4, 5938, 2}},
     5, true, 1596},
    {ProgramChain::kReader, true,
     {ChainPage::kReaderInfo, ChainPage::kReaderGeneral, ChainPage::kReaderPrint, ChainPage::kReaderGraph,
      ChainPage::kReaderSummary, ChainPage::kUpload},
     {{2, 5934, 2}, {3, 5941, 2}, {4, 5942, 2}, {5, 5943, 2}, {6, 5938, 2}},
     7, false, 1598},
    {ProgramChain::kStation, true,
     {ChainPage::kStationGeneral, ChainPage::kReaderSummary, ChainPage::kUpload},
     {{2, 5941, 2}, {3, 5938, 2}},
     4, false, 1594},
};

const ChainDef* DefOf(ProgramChain chain) {
  for (const ChainDef& def : kChains) {
    if (def.chain == chain) return &def;
  }
  return nullptr;
}

// The chain's page at an index, kNone outside it.
ChainPage PageAt(const ChainDef& def, int16_t index) {
  // Keeps the array access in range and marks the end of the chain. With upload 5, index 5 reads
  // slot 3, while index 6 gives kNone even though the array has a slot for it.
  if (index < 2 || index > def.upload) return ChainPage::kNone;
  return def.pages[index - 2];
}

}  // namespace

ProgramChain ChainOf(uint32_t productType) {
  for (const ChainRow& row : kChainRows) {
    if (row.type == productType) return row.chain;
  }
  return ProgramChain::kNone;
}

// True also means that DefOf finds the chain, so callers use its result without a null check after
// this.
bool ChainOffered(ProgramChain chain) {
  const ChainDef* def = DefOf(chain);
  return def != nullptr && def->offered;
}

// ---- CWizPage_ProgPrompt ----------------------------------------------------------------

CWizPage_ProgPrompt::CWizPage_ProgPrompt(PROGRAM_SETTINGS* settings, QWidget* parent)
    : CWizardPage(kTemplate, parent), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  for (int id : {wiztext::kProgPromptIntro, wiztext::kProgPromptConnect, wiztext::kProgPromptContinue}) {
    auto* label = new QLabel(DisplayText(static_cast<uint32_t>(id)), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch(1);
  auto* box = new QCheckBox(DisplayText(wiztext::kPromptDontRemind), this);
  SetControlId(box, kIdDontRemind);
  // The box is the reverse of the flag: it is ticked when the prompt is switched off.
  box->setChecked(settings_ != nullptr && (settings_->flags & PROGRAM_SETTINGS::kPrompt) == 0);
  layout->addWidget(box);
}

bool CWizPage_ProgPrompt::UpdateData(bool save) {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kIdDontRemind));
  if (settings_ == nullptr || box == nullptr) return true;
  ExchangeDontRemind(box, settings_->flags, PROGRAM_SETTINGS::kPrompt, save);
  return true;
}

// ---- CProgramWiz ------------------------------------------------------------------------

CProgramWiz::CProgramWiz(QWidget* parent) : CTaskWizard(kTemplate, parent), programText_(TextOr(134, "&Program >")) {
  // The wizard and its pages work on a copy; the remembered settings change only in the
  // destructor. With the prompt switched off, the search at index 1 is the first page.
  CopySettings(settings_, RememberedProgramSettings());
  SetFirstIndex((settings_.flags & PROGRAM_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

CProgramWiz::~CProgramWiz() {
  // The page goes first because it holds pointers to list_ and settings_.
  DeleteCurrentPage();
  list_.RemoveAll();
  WipeAccess();
  // Only in the again mode is source_ a clone with a reference of its own to give back. Before
  // that it points at a device of the list and is merely forgotten.
  if (againMode_ != 0 && source_ != nullptr) {
    source_->CloseWhenUnused();
    source_->Release();
  }
  source_ = nullptr;
  PROGRAM_SETTINGS& remembered = RememberedProgramSettings();
  // Compared first, so that a run without new choices does not mark the settings as changed. The
  // mark comes after the copy, which overwrites the flags.
  if (ProgramSettingsDiffer(settings_, remembered) != 0) {
    CopySettings(remembered, settings_);
    remembered.flags |= PROGRAM_SETTINGS::kChanged;
  }
  // Written at once: the remembered choices survive a program that ends abnormally.
  SaveProgramSettings(remembered);
}

uint32_t CProgramWiz::ChainType() const {
  // The source decides the chain while it is held, even when the list has been emptied for the
  // next search.
  if (source_ != nullptr) return source_->ProductType();
  return list_.GetFirstDeviceType();
}

void CProgramWiz::InitTabs() { InitPromptAndSearchTabs(DisplayText(kCaption)); }

void CProgramWiz::OnLeavePage(CWizardPage* /*page*/, int16_t from) {
  // The prompt page may just have changed its flag. If it was switched off, Back can no longer
  // lead to it.
  if (from == 0) SetFirstIndex((settings_.flags & PROGRAM_SETTINGS::kPrompt) != 0 ? 0 : 1);
}

int16_t CProgramWiz::GetLastPageIndex() const {
  const ProgramChain chain = ChainOf(ChainType());
  // Without a usable chain the answer lies beyond the search page, so the search at index 1 does
  // not count as the last page and its button does not read Finish.
  if (!ChainOffered(chain)) return 3;
  const ChainDef& def = *DefOf(chain);
  // Loggers end on the summary while none of the checked ones can take a program.
  return !def.programTabIfAble || Programmable() ? def.upload : static_cast<int16_t>(def.upload - 1);
}

QString CProgramWiz::GetNextButtonText(int16_t index) const {
  const int16_t last = GetLastPageIndex();
  // The page just before the upload gets the program text. In the standard chain with a
  // programmable logger the last index is 7, so page 6 says Program; without one the last index is
  // 6 and page 6 says Finish, or Next while kAgain is set.
  if (index > 2 && index == last - 1 && Programmable()) return programText_;
  if (index < last || (settings_.flags & PROGRAM_SETTINGS::kAgain) != 0) return nextText_;
  return finishText_;
}

void CProgramWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  if (index < 0) return;
  const uint32_t type = ChainType();
  const ProgramChain chain = ChainOf(type);
  switch (index) {
    case 0: info.page = new CWizPage_ProgPrompt(&settings_, this); break;
    case 1:
      // Opening the search with a source held begins a further round. SetActivePage has to have
      // made its clone before this, as it does so only while the mode is still 0.
      againMode_ = source_ != nullptr ? 1 : 0;
      info.page = new CWizPage_ProgramLocate(&list_, this);
      // Stays off until UpdateTabs or OnLocated finds a device to go on with.
      if (QPushButton* next = Button(kIdNext)) next->setEnabled(false);
      break;
    default:
      if (!ChainOffered(chain)) break;
      switch (PageAt(*DefOf(chain), index)) {
        case ChainPage::kLoggerInfo:
          if (chain == ProgramChain::kDravik)
            info.page = new CWizPage_ProgLoggerInfoZq(&list_, &settings_, this);
          else
            info.page = new CWizPage_ProgLoggerInfoPk(&list_, this);
          break;
        case ChainPage::kSpecInfo:
          if (chain == ProgramChain::kFennick)
            info.page = new CWizPage_ProgLoggerInfoQG(&list_, this);
          else
            info.page = new CWizPage_ProgLoggerInfoPb(&list_, this);
          break;
        case ChainPage::kSensors: info.page = new CWizPage_ProgLoggerSensors(&list_, &settings_, this); break;
        case ChainPage::kClock: info.page = new CWizPage_ProgLoggerClock(&list_, this); break;
        case ChainPage::kStartup: info.page = new CWizPage_ProgLoggerStartup(&list_, &settings_, this); break;
        case ChainPage::kSummary: info.page = new CWizPage_ProgLoggerSummary(&list_, this); break;
        // source_ is null in an ordinary run, and the page then writes the settings that each
        // device itself holds.
        case ChainPage::kUpload: info.page = new CWizPage_ProgLoggerUpload(&list_, &settings_, this, source_); break;
        case ChainPage::kReaderInfo: info.page = new CWizPage_ProgReaderInfo(&list_, this); break;
        case ChainPage::kReaderGeneral: info.page = new CWizPage_ProgReaderGeneral(&list_, this); break;
        case ChainPage::kReaderPrint: info.page = new CWizPage_ProgReaderPrint(&list_, this); break;
        case ChainPage::kReaderGraph: info.page = new CWizPage_ProgReaderGraph(&list_, this); break;
        case ChainPage::kReaderSummary: info.page = new CWizPage_ProgReaderSummary(&list_, this); break;
        case ChainPage::kStationGeneral: info.page = new CWizPage_ProgTeskGeneral(&list_, this); break;
        case ChainPage::kNone: break;
      }
      break;
  }
  // An index without a page leaves info.page null. The restart is queued so that it runs after the
  // page change in progress has returned.
  if (info.page == nullptr) {
    // Past the chain while programming again: back to the search for the next device.
    if (againMode_ != 0 && source_ != nullptr) QMetaObject::invokeMethod(this, [this] { OnCommand(kIdRestart); }, Qt::QueuedConnection);
    return;
  }
  info.TakeDefaultTexts();
  // The chain is known to exist here: from index 2 on, a page was made only if ChainOffered held.
  const bool upload = index >= 2 && PageAt(*DefOf(chain), index) == ChainPage::kUpload;
  if (index == 1) {
    info.title = 1512;
    info.subtitle = 1513;
    info.page->SetHelpId(5021);
  } else if (index == kPageDetails && type == 10) {
    // Type 10 shares the standard chain with type 1 but has texts of its own on this page.
    info.title = 1101;
    info.subtitle = 1102;
  } else if (upload) {
    info.title = DefOf(chain)->uploadTitle;
  }
  // Has to come before the ShowWhileBusy calls, which are given the subtitle as it stands by then.
  if (againMode_ != 0) info.subtitle = 4965;
  // "... are now being checked" and "... are now having their settings uploaded" only
  // while that is so.
  if (index == 1) info.ShowWhileBusy(0, info.subtitle);
  if (upload) info.ShowWhileBusy(wiztext::kUploadDone, info.subtitle);
}

void CProgramWiz::AddChainTabs(int16_t reach) {
  const ChainDef* def = DefOf(ChainOf(ChainType()));
  if (def == nullptr) return;
  // Page index of the last tab, or -1 without tabs, which lies below any page and so lets the
  // first one in.
  const auto lastPage = [this] { return TabCount() > 0 ? GetTabPageIndex(TabCount() - 1) : int16_t{-1}; };
  for (const ChainTab& tab : def->tabs) {
    if (tab.page == 0) break;
    // Only tabs beyond the last one are added, so repeated calls make no duplicates. In the
    // standard chain a reach of 4 shows pages 2, 3 and 4; page 5 also has `from` 4 but lies past
    // the reach. A later reach of 6 adds 5 and 6.
    if (reach >= tab.from && tab.page <= reach && lastPage() < tab.page) InsertTab(TabCount(), tab.textId, tab.page);
  }
  if ((!def->programTabIfAble || Programmable()) && reach >= def->upload && lastPage() < def->upload)
    InsertTab(TabCount(), kProgramTab, def->upload);
}

// Types 1, 2 and 10: the programmable flag, then how far the checked loggers let the user go:
// no enabled sensor stops before the start-up, a start the logger's clock will have passed
// stops before the upload.
void CProgramWiz::VisitSensorLoggers(int16_t& reach) {
  for (const CTaskCommWizDataItem& item : list_.Items()) {
    if (item.CheckState() != 1 || item.Device() == nullptr) continue;
    if ((item.Device()->TripState() & CLogger::kTripCannotProgram) == 0) {
      list_.m_taskFlag = 1;
      break;
    }
    if (!item.IsDone()) allDone_ = 0;
  }
  // Asked only after the loop above has settled the programmable flag, because the last page
  // depends on Programmable().
  reach = GetLastPageIndex();
  const CSysTime now(plat::LocalNow());
  for (const CTaskCommWizDataItem& item : list_.Items()) {
    const CLogger* logger = item.Device();
    if (item.CheckState() != 1 || logger == nullptr) continue;
    bool anyEnabled = false;
    for (int s = 0; s < logger->SensorCount(); ++s) anyEnabled = anyEnabled || logger->Sensor(s).IsEnabled();
    if (!anyEnabled) {
      // The lowest limit wins. It replaces a summary limit set by an earlier logger, and leaving
      // the loop keeps a later one from raising it again.
      reach = kPageClock;
      break;
    }
    if ((logger->Trip().startMode & 0x08) != 0) {
      // A start at a time that the logger's clock will have passed by the upload.
      CSysTime due(now);
      // The logger's clock offset and a minute's margin are added to the present time. At 12:00:00
      // with an offset of 30 seconds the limit is 12:01:30: a start at 12:01:00 stops at the
      // summary, one at 12:02:00 does not.
      due.AddSeconds(logger->ClockOffset() + 60);
      if (due.IsLater(CSysTime(logger->Trip().startTime)) != 0) reach = kPageSummary;
    }
  }
}

void CProgramWiz::UpdateTabs() {
  // Tabs stay as they are during an upload and throughout the again mode, where OnReprogram and
  // ResetTask look after them.
  if (notBusy_ == 0 || againMode_ != 0) return;
  const uint32_t type = ChainType();
  const ProgramChain chain = ChainOf(type);
  const uint16_t mask = ProgramAccessMask(type);
  // A single device in the list that still needs access holds back the whole chain, leaving only
  // the pages up to the search.
  const bool locked = type != 0 && list_.FindItemNeedingAccess(mask, 0) != -1;
  int16_t reach = 1;
  if (source_ == nullptr) allDone_ = 1;
  if (!list_.Items().empty() && type != 0 && source_ == nullptr && ChainOffered(chain) && !locked) {
    // The programmable flag is the devices' own while no source is held; with one, it
    // stays as the first upload left it.
    list_.m_taskFlag = 0;
    if (chain == ProgramChain::kStandard || chain == ProgramChain::kDravik) {
      VisitSensorLoggers(reach);
    } else if (chain == ProgramChain::kFennick || chain == ProgramChain::kKestrel) {
      for (const CTaskCommWizDataItem& item : list_.Items()) {
        if (item.CheckState() != 1 || item.Device() == nullptr) continue;
        if (!item.IsDone()) allDone_ = 0;
        if ((item.Device()->TripState() & CLogger::kTripCannotProgram) == 0) {
          list_.m_taskFlag = 1;
          break;
        }
      }
      reach = GetLastPageIndex();
    } else {
      reach = GetLastPageIndex();
    }
  } else if (source_ == nullptr) {
    list_.m_taskFlag = 0;
  }
  // Runs from the end so that a deletion does not shift the tabs still to be looked at.
  for (int i = TabCount() - 1; i >= 0; --i) {
    if (GetTabPageIndex(i) > reach) DeleteTab(i);
  }
  if (source_ != nullptr && againMode_ == 0 && TabCount() > 1) DeleteTab(0);
  UpdateNextButton();

  const int16_t cur = CurrentIndex();
  QPushButton* next = Button(kIdNext);
  QPushButton* back = Button(kIdBack);
  if (cur == 0) {
    if (next != nullptr) next->setEnabled(true);
    return;
  }
  if (cur == 1 && (list_.Items().empty() || type == 0 || locked || !ChainOffered(chain))) {
    if (next != nullptr) next->setEnabled(false);
    return;
  }
  const bool nextOn = cur < GetLastPageIndex() || allDone_ == 1;
  // With a source held the chain's tabs are not wanted, so this returns before AddChainTabs would
  // put them back.
  if (source_ != nullptr) {
    if (next != nullptr) next->setEnabled(nextOn);
    return;
  }
  AddChainTabs(reach);
  if (next != nullptr) next->setEnabled(nextOn);
  if (back != nullptr) back->setEnabled(TabCount() > 1 && cur > FirstIndex());
  if (QPushButton* restart = Button(kIdRestart)) restart->setEnabled(true);
}

void CProgramWiz::ResetTask() {
  list_.RemoveAll();
  // Gives back the clone and puts the prompt and search tabs in place of the single program tab.
  // From here ChainType() follows the list again.
  if (againMode_ != 0 && source_ != nullptr) {
    source_->CloseWhenUnused();
    source_->Release();
    source_ = nullptr;
    while (TabCount() > 0) DeleteTab(TabCount() - 1);
    InitTabs();
  }
  againMode_ = 0;
  DeleteCurrentPage();
}

bool CProgramWiz::SelectTab(int16_t index) {
  // The upload is entered without a tab of its own while a source is held, so the base class is
  // not asked to find one.
  if (source_ != nullptr && index == GetLastPageIndex()) return true;
  return CTaskWizard::SelectTab(index);
}

int32_t CProgramWiz::FindTab(int16_t index, int direction) const {
  // The one tab left while a source is held does not stand for the pages, so the index is handed
  // back unchanged.
  if (source_ != nullptr) return index;
  return CTaskWizard::FindTab(index, direction);
}

void CProgramWiz::SetActivePage(int16_t index, int16_t from) {
  if (source_ != nullptr && from == GetLastPageIndex() && againOff_ == 0 && index != from) {
    // Leaving the upload with Next while "same settings" is on: search for the next device.
    if (source_->RemoteStartFlag() != 0) source_->SetRemoteStartFlag(AskYesNo(20160) ? 1 : 0);
    // In the first round source_ still points at a device of list_, which is emptied below. The
    // clone with its added reference outlives that; ResetTask or the destructor releases it. Later
    // rounds keep the same clone.
    if (againMode_ == 0) {
      CLogger* copy = source_->Clone();
      KeepReaderSettings(source_, copy);
      copy->AddRef();
      source_ = copy;
    }
    if (CWizardPage* page = CurrentPage(); page != nullptr && !page->UpdateData(true)) return;
    DeleteCurrentPage();
    list_.RemoveAll();
    // The page that was left is already deleted, so -1 is passed and not its index.
    CTaskWizard::SetActivePage(1, -1);
  } else {
    CTaskWizard::SetActivePage(index, from);
  }
  const int16_t cur = CurrentIndex();
  // Restart stays off while source_ still borrows a device from the list, because ResetTask would
  // empty the list under it.
  if (QPushButton* restart = Button(kIdRestart)) restart->setEnabled(cur > FirstIndex() && (source_ == nullptr || againMode_ != 0));
  if (QPushButton* back = Button(kIdBack)) back->setEnabled(TabCount() >= 2 && cur > FirstIndex());
}

int CProgramWiz::KindsDiffer(uint32_t a, uint32_t b) {
  // Type 0 stands for no device yet and goes with anything. Sharing a chain is enough only for
  // readers: 5 and 9 match, and so do 13 and 14, but 1 and 10 differ, as do 3 and 13.
  if (a == 0 || b == 0 || a == b) return 0;
  if (ChainOf(a) == ProgramChain::kReader && ChainOf(b) == ProgramChain::kReader) return 0;
  const auto pair1314 = [](uint32_t t) { return t == 13 || t == 14; };
  if (pair1314(a) && pair1314(b)) return 0;
  return 1;
}

int CProgramWiz::OnRequestAccess(uint16_t wanted, CTaskCommWizDataItem* item) {
  return ExchangeAccess(wanted, item, item != nullptr ? ProgramAccessMask(item->GetProductType()) : 0);
}

void CProgramWiz::OnUploadBusy(bool nextBlocked, bool busy) {
  // The heading follows (the buttons are set below).
  SetBusy(busy);
  // UpdateTabs returns at once while this is 0, so it cannot switch the buttons back on in the
  // middle of an upload.
  notBusy_ = busy ? 0 : 1;
  if (QPushButton* next = Button(kIdNext)) next->setEnabled(!nextBlocked && !busy);
  if (QPushButton* back = Button(kIdBack)) back->setEnabled(!busy && TabCount() > 1);
  // Off in both cases: the end of an upload does not bring Restart back. OnReprogram and
  // SetActivePage decide that.
  if (QPushButton* restart = Button(kIdRestart)) restart->setEnabled(false);
}

void CProgramWiz::OnReprogram(CLogger* device) {
  if (QPushButton* restart = Button(kIdRestart)) restart->setEnabled(device == nullptr);
  againOff_ = device == nullptr ? 1 : 0;
  // In a later round source_ is already the clone and must not be replaced by the device just
  // programmed. Only the choice to go on or stop is noted.
  if (againMode_ != 0) return;
  // Borrowed from list_ without a reference until SetActivePage clones it.
  source_ = device;
  UpdateTabs();
  while (TabCount() > 0) DeleteTab(TabCount() - 1);
  if (device != nullptr) {
    // A single program tab, tied to the search page, stands for the whole round.
    InsertTab(0, kProgramTab, 1);
  } else {
    InitTabs();
  }
  if (TabCount() > 0) Tabs()->setCurrentIndex(TabCount() - 1);
  UpdateNextButton();
}

bool CProgramWiz::AskYesNo(uint32_t stringId) {
  return fw::ShowMessage(DisplayText(stringId), fw::MsgIcon::Question, fw::kMbYesNo, this) == fw::kIdYes;
}

void CProgramWiz::OnLocated() {
  // An ordinary search ends here and leaves the next step to the user. What follows is for a
  // device found while programming again.
  if (againMode_ == 0 || source_ == nullptr) {
    newBattery_ = 0;
    return;
  }
  if (list_.Items().empty()) return;
  CTaskCommWizDataItem& item = list_.Items().front();
  CLogger* device = item.Device();
  // Without a device the result stays -1 and ends in the question below, just like a device that
  // does not match the source.
  int32_t result = -1;
  if (device != nullptr) result = static_cast<int32_t>(device->CheckProgramCompatible(source_));
  // Access is asked for only once the device is known to fit. A refusal is turned into the
  // authority error, which is handled apart from a mismatch.
  if (result == 0) {
    const uint16_t mask = ProgramAccessMask(item.GetProductType());
    const bool open = item.NeedsAccess(mask) == 0 && item.ConfirmAccess(nullptr, 0, mask);
    if (!open && OnRequestAccess(0, &item) != 0) result = static_cast<int32_t>(VMAPI_ERR_AUTHORITY);
  }
  if (result == 0) {
    item.SetCheckState(1);
    // Goes straight to the upload, since the settings come from the source and the pages between
    // have nothing to ask.
    CTaskWizard::SetActivePage(GetLastPageIndex(), 1);
    return;
  }
  OnUploadBusy(false, false);
  if (CurrentPage() == nullptr) return;
  // After a refused access the search page stays open with Next off, and the question about
  // another search is not put.
  if (result == static_cast<int32_t>(VMAPI_ERR_AUTHORITY)) {
    if (QPushButton* next = Button(kIdNext)) next->setEnabled(false);
    return;
  }
  // The queued call may run after the page has been deleted; the guarded pointer is then null and
  // the call does nothing.
  QPointer<CWizardPage> page = CurrentPage();
  if (AskYesNo(20153)) {
    QMetaObject::invokeMethod(page.data(), [page] { if (!page.isNull()) page->OnCommand(kCmdStartSearch); }, Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(this, [this] { OnCommand(kIdCancel); }, Qt::QueuedConnection);
  }
}

void RunProgramWizard(QWidget* parent) {
  // Lives on the stack, so the settings are saved by its destructor when the dialog has closed,
  // whichever way it ended.
  CProgramWiz wizard(parent);
  wizard.DoModal();
}
