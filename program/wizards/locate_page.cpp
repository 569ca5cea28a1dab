/*
 * Runs the device search and keeps its finds in two places: the wizard's device list, which holds
 * the items, and the rows, which carry the device pointer that leads back to an item. The first
 * checked device sets a task type, and rows of a kind that cannot join it are barred until the
 * type changes. Each change runs in one order: rows are re-judged by ShowKinds, their states are
 * saved to the items by UpdateData, and only then are the wizard and the subclass hooks told. The
 * subclasses decide the first check state, who may toggle a row and what follows a find.
 */
#include "program/wizards/locate_page.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "program/document_ui/device_prop_dialogs.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/binding/app_settings.h"
#include "program/binding/product_type_facts.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

CWizPage_Locate::CWizPage_Locate(CTaskCommWizData* list, QWidget* parent)
    : CSearchPage(kTemplate, {kIdMessage, kIdProgress, kIdSearch, kIdSearching}, parent), list_(list) {
  rows_ = new CCheckListCtrl(this);
  SetControlId(rows_, kIdList);
  // AddRow fills the columns by these numbers: description, serial number, model code.
  rows_->InsertColumn(0, DisplayText(14301));
  rows_->InsertColumn(1, DisplayText(14302));
  rows_->InsertColumn(2, DisplayText(14303));
  SetView(rows_);
}

bool CWizPage_Locate::HasFinds() const { return rows_->GetItemCount() > 0; }

// State 0 is the only one from which OnThreadDone may go on to check a new device by itself.
int CWizPage_Locate::InitialState(const CLogger* /*device*/, bool /*held*/) const { return 0; }

uint16_t CWizPage_Locate::AccessMask(uint32_t productType) const {
  return ProgramAccessMask(productType);
}

bool CWizPage_Locate::OnInitDialog() {
  CWizardPage::OnInitDialog();
  FitListColumns(rows_);
  // With items already in the list the rows are rebuilt from them and no search starts, so earlier
  // finds and checks survive a return to the page.
  if (list_ == nullptr || list_->Items().empty()) {
    PostCommand(this, CTaskWizard::kCmdStartSearch);
  } else {
    RebuildFromList();
  }
  return true;
}

bool CWizPage_Locate::OnCommand(int id) {
  if (id != kCmdProperties) return CSearchPage::OnCommand(id);
  // menuRow_ must be set before this command arrives. A row that is -1 or has gone gives no item,
  // and the command then ends without a dialog but still counts as handled.
  if (CTaskCommWizDataItem* item = ItemOfRow(menuRow_); item != nullptr && item->Device() != nullptr) {
    std::unique_ptr<CDevicePropDlg> dialog(MakeDevicePropDlg(item->Device(), this));
    if (dialog) dialog->DoModal();
  }
  return true;
}

// When BeginSearch gives no settings, nothing has been cleared yet and the old finds stay.
// Otherwise the rows go before the items, because each row holds a bare pointer to a device of the
// list.
void CWizPage_Locate::StartSearch() {
  const CAppSettings* settings = BeginSearch();
  if (settings == nullptr) return;
  rows_->DeleteAllItems();
  taskType_ = 0;
  if (list_ != nullptr) list_->RemoveAll();
  PostTaskComplete();
  StartPortSearches(*settings, kPortShare, [this] {
    auto task = std::make_shared<CPortSearchTask>(this, CPortSearchTask::Pace::kSharedSearch);
    task->m_onDone = [this](const std::shared_ptr<CWizPage_ThreadData>& t) { OnThreadDone(t); };
    return task;
  });
  // The total counts 20 for each entry of the identify order and kPortShare for each port counted,
  // plus one more share. With 5 entries and 2 ports from InactivePorts that is 100 + 3000 = 3100.
  SearchStarted(static_cast<int32_t>(settings->m_identifyOrder.size()) * 20 + kPortShare * (InactivePorts(*settings) + 1));
}

void CWizPage_Locate::OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& record) {
  // A record that the page does not track is dropped before its device is looked at.
  if (!Tracks(record.get())) return;
  CTaskWizard* wizard = Wizard();
  CLogger* device = record->Device();
  if (record->Code() == 0 && device != nullptr && list_ != nullptr) {
    const uint32_t type = device->ProductType();
    const bool accepted = wizard == nullptr || wizard->KindsDiffer(taskType_, type) == 0;
    const int initial = accepted ? InitialState(device, false) : 2;
    CTaskCommWizDataItem& item = list_->Append(CTaskCommWizDataItem(device, initial));
    const uint16_t mask = AccessMask(type);
    // Only a device in state 0 is checked automatically. A mask of 0 skips both access tests;
    // otherwise no access may be outstanding and ConfirmAccess must agree. The first device to get
    // this far also fixes the task type for the later ones.
    if (initial == 0 && (mask == 0 || (item.NeedsAccess(mask) == 0 && item.ConfirmAccess(nullptr, 0, mask)))) {
      item.SetCheckState(1);
      if (taskType_ == 0) taskType_ = type;
    }
    AddRow(item);
    // The hook runs for unchecked finds too, and after AddRow, so the device already has its row.
    if (!item.HasError()) OnDeviceAdded(item);
  }
  TakeRecord(record);
  // ShowKinds must come before UpdateData, or the items would miss the rows it has just barred.
  // AfterSearchThread comes later still, since a subclass may send the wizard to read those items.
  ShowKinds();
  UpdateData(true);
  PostTaskComplete();
  AfterSearchThread();
  if (!Searching()) ShowResult();
}

int CWizPage_Locate::AddRow(const CTaskCommWizDataItem& item) {
  CLogger* device = item.Device();
  const auto text = [device](const char* field, size_t size) {
    return device != nullptr ? QString::fromStdString(LibraryText(field, size)) : QString();
  };
  // The picture of the product's family after the check box, as in the other search lists.
  QIcon icon;
  if (const CAppSettings* settings = GetAppSettings(); settings != nullptr && device != nullptr)
    icon = settings->m_productImages.Icon(settings->m_productImages.GetProductImageIndex(device->ProductType()));
  const int row = rows_->InsertItem(rows_->GetItemCount(),
                                    device != nullptr ? text(device->Info().description, sizeof device->Info().description)
                                                      : QString(),
                                    icon);
  if (device != nullptr) {
    rows_->SetItemText(row, 1, QString::fromStdString(device->GetSerialNumberText()));
    rows_->SetItemText(row, 2, text(device->Info().modelCode, sizeof device->Info().modelCode));
  }
  // The device pointer is the key by which ItemOfRow finds the item again.
  rows_->SetItemData(row, reinterpret_cast<intptr_t>(device));
  rows_->SetCheckState(row, item.HasError() ? kCheckFixed : item.CheckState());
  return row;
}

// The item is looked up afresh on every call instead of being kept with the row. Callers must
// expect null: for a row out of range, such as -1, and without a list.
CTaskCommWizDataItem* CWizPage_Locate::ItemOfRow(int row) const {
  if (list_ == nullptr || row < 0 || row >= rows_->GetItemCount()) return nullptr;
  return list_->FindByDevice(reinterpret_cast<CLogger*>(rows_->GetItemData(row)));
}

void CWizPage_Locate::ShowKinds() {
  CTaskWizard* wizard = Wizard();
  for (int row = 0; row < rows_->GetItemCount(); ++row) {
    CTaskCommWizDataItem* item = ItemOfRow(row);
    const int state = rows_->GetCheckState(row);
    // State 3 is left alone, so a device that a subclass ruled out does not become available when
    // the task type changes.
    if (item == nullptr || item->HasError() || state == 3) continue;
    // A checked row of a differing kind loses its check here. Once taskType_ is 0 nothing is
    // refused, and rows in state 2 go back to 0.
    const bool refused = taskType_ != 0 && wizard != nullptr && wizard->KindsDiffer(taskType_, item->GetProductType()) != 0;
    if (refused)
      rows_->SetCheckState(row, 2);
    else if (state == 2)
      rows_->SetCheckState(row, 0);
  }
}

bool CWizPage_Locate::UpdateData(bool save) {
  if (!save) return true;
  for (int row = 0; row < rows_->GetItemCount(); ++row) {
    // The rows are the source when saving. An item with an error is saved as 0, whatever its fixed
    // check box shows.
    if (CTaskCommWizDataItem* item = ItemOfRow(row)) item->SetCheckState(item->HasError() ? 0 : rows_->GetCheckState(row));
  }
  return true;
}

intptr_t CWizPage_Locate::OnNotify(NotifyRecord& record) {
  CTaskWizard* wizard = Wizard();
  CTaskCommWizDataItem* item = ItemOfRow(record.item);
  switch (record.code) {
    case kNotifyListChecking:
      // Returning 1 refuses the check and 0 lets it happen. The access request comes last, so it
      // is made only for a device that passed the other tests.
      if (item == nullptr || item->HasError() || !MayToggle(*item)) return 1;
      if (wizard != nullptr && taskType_ != 0 && wizard->KindsDiffer(taskType_, item->GetProductType()) != 0) return 1;
      return wizard != nullptr && wizard->OnRequestAccess(0, item) != 0 ? 1 : 0;
    case kNotifyListUnchecking: {
      if (item == nullptr || !MayToggle(*item)) return 1;
      // The task takes the type of the first other device still checked.
      taskType_ = 0;
      for (int row = 0; row < rows_->GetItemCount(); ++row) {
        CTaskCommWizDataItem* other = ItemOfRow(row);
        // The row being unchecked still reads as checked at this point, so it is left out. With
        // rows 0 and 2 checked, unchecking row 0 takes the type from row 2; with no other row
        // checked the type stays 0 and ShowKinds then frees the barred rows.
        if (row != record.item && other != nullptr && rows_->GetCheckState(row) == 1) {
          taskType_ = other->GetProductType();
          break;
        }
      }
      return 0;
    }
    case kNotifyListCheckChanged: {
      const bool checked = record.item >= 0 && rows_->GetCheckState(record.item) == 1;
      if (checked && item != nullptr) {
        if (taskType_ == 0) taskType_ = item->GetProductType();
        OnDeviceAdded(*item);
      }
      ShowKinds();
      UpdateData(true);
      PostTaskComplete();
      // Only a new check reaches the hook, not an uncheck, and by now the items hold the new
      // states.
      if (checked) AfterCheck();
      return 0;
    }
    case kNotifyListActivate:
      menuRow_ = record.item;
      OnCommand(kCmdProperties);
      return 0;
    case kNotifyListContextMenu:
      menuRow_ = record.item;
      if (record.menu != nullptr && item != nullptr)
        record.menu->addAction(DisplayText(14331), this, [this] { OnCommand(kCmdProperties); });
      return 0;
    default:
      return 0;
  }
}

// The stored check states already include the barred rows, so ShowKinds is not needed. The task
// type is not stored with the items and is taken again from the first checked one.
void CWizPage_Locate::RebuildFromList() {
  rows_->DeleteAllItems();
  taskType_ = 0;
  for (const CTaskCommWizDataItem& item : list_->Items()) {
    AddRow(item);
    if (taskType_ == 0 && item.CheckState() == 1) taskType_ = item.GetProductType();
  }
  bar_->SetRange(0, 1);
  state_ |= 1;
  search_->setEnabled(true);
  ShowResult();
  if (taskType_ != 0) PostTaskComplete();
}

// ---- the subclasses ------------------------------------------------------------------

void CWizPage_ProgramLocate::OnDeviceAdded(CTaskCommWizDataItem& item) {
  // This runs for a find and again when the user checks the device, so the warning can come up
  // more than once.
  CLogger* device = item.Device();
  if (device != nullptr && (device->TripState() & CLogger::kTripCannotProgram) != 0) device->WarnCannotProgram(this);
}

void CWizPage_ProgramLocate::TellWizard() {
  // The wizard looks at its device list itself when the call arrives: it is told of the
  // finds, not handed a device that a new search may already have let go of.
  if (Devices() == nullptr || Devices()->Items().empty()) return;
  QPointer<CTaskWizard> wizard = Wizard();
  if (wizard.isNull()) return;
  // The queued call runs from the event loop, after the current handler has returned. The guarded
  // pointer turns null if the wizard is destroyed in between.
  QMetaObject::invokeMethod(
      wizard.data(), [wizard] { if (!wizard.isNull()) wizard->OnLocated(); }, Qt::QueuedConnection);
}

// State 3 goes to the same devices that MayToggle refuses; the two conditions must change
// together.
int CWizPage_RearmLocate::InitialState(const CLogger* device, bool /*held*/) const {
  if (device == nullptr || !device->IsLoggerClass()) return 3;
  return (device->TripState() & CLogger::kTripCannotProgram) != 0 ? 3 : 0;
}

bool CWizPage_RearmLocate::MayToggle(const CTaskCommWizDataItem& item) const {
  const CLogger* device = item.Device();
  return device != nullptr && device->IsLoggerClass() &&
         (device->TripState() & CLogger::kTripCannotProgram) == 0;
}

int CWizPage_ScanLocate::InitialState(const CLogger* device, bool held) const {
  if (device == nullptr || !ProductTypeFacts::Of(device->DeviceClass()).showsCurrentReadings) return 3;
  // OnThreadDone passes false for `held`, so for a search find the current readings alone decide.
  return held ? 3 : 0;
}

bool CWizPage_ScanLocate::MayToggle(const CTaskCommWizDataItem& item) const {
  return item.Device() != nullptr && ProductTypeFacts::Of(item.Device()->DeviceClass()).showsCurrentReadings;
}
