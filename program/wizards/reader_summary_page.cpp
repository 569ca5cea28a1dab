/*
 * Shows the checked devices of the task list, one row each with description, serial number and
 * model, and turns a ticked deletion box into a request in the device records. OnInitDialog
 * settles whether the box is offered and then fills the rows through UpdateData(false), while
 * UpdateData(true) only writes the requests. The rows hold plain device pointers, so the list must
 * keep its devices as long as the rows stand.
 */
#include "program/wizards/reader_summary_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/resource_module.h"
#include "program/controls/list_ctrl.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_layout.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

CWizPage_ProgReaderSummary::CWizPage_ProgReaderSummary(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  rows_ = new CMyListCtrl(this);
  SetControlId(rows_, kIdList);
  rows_->InsertColumn(0, DisplayText(14301));
  rows_->InsertColumn(1, DisplayText(14302));
  rows_->InsertColumn(2, DisplayText(14303));
  layout->addWidget(rows_, 1);
  auto* batteryRow = new QHBoxLayout;
  batteryRow->addWidget(new QLabel(DisplayText(wiztext::kResultBattery), this));
  battery_ = new QLabel(this);
  SetControlId(battery_, kIdBattery);
  batteryRow->addWidget(battery_, 1);
  layout->addLayout(batteryRow);
  deleteBlocks_ = new QCheckBox(DisplayText(wiztext::kResetDeleteBlocks), this);
  SetControlId(deleteBlocks_, kIdDeleteBlocks);
  layout->addWidget(deleteBlocks_);
  connect(rows_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowBattery(); });
}

bool CWizPage_ProgReaderSummary::OnInitDialog() {
  CWizardPage::OnInitDialog();
  FitListColumns(rows_);
  bool offers = false;
  // One device that offers the deletion is enough to show the box.
  for (CLogger* device : ConfiguredDevices(list_)) offers = offers || OffersDataBlockDeletion(*device);
  deleteBlocks_->setVisible(offers);
  deleteBlocks_->setEnabled(offers);
  // The request has to be ticked anew each time the page is initialised.
  deleteBlocks_->setChecked(false);
  UpdateData(false);
  return true;
}

void CWizPage_ProgReaderSummary::ShowBattery() {
  // Searching from -1 starts at the first row; with nothing selected the result is negative and
  // the battery text is cleared.
  const int row = rows_->FindNextSelected(-1);
  const auto* device = row >= 0 ? reinterpret_cast<const CLogger*>(rows_->GetItemData(row)) : nullptr;
  battery_->setText(device != nullptr ? QString::fromStdString(device->GetBatteryText(true)).left(255) : QString());
}

bool CWizPage_ProgReaderSummary::UpdateData(bool save) {
  if (!save) {
    rows_->DeleteAllItems();
    if (list_ != nullptr) {
      for (CTaskCommWizDataItem& item : list_->Items()) {
        CLogger* device = item.Device();
        if (item.CheckState() != 1 || device == nullptr) continue;
        const int row = rows_->InsertItem(rows_->GetItemCount(), QString::fromStdString(LibraryText(
                                                                     device->Info().description, sizeof device->Info().description)));
        rows_->SetItemText(row, 1, QString::fromStdString(device->GetSerialNumberText()));
        rows_->SetItemText(row, 2, QString::fromStdString(LibraryText(device->Info().modelCode, sizeof device->Info().modelCode)));
        // ShowBattery casts this value back to the device, so each row needs it.
        rows_->SetItemData(row, reinterpret_cast<intptr_t>(device));
      }
    }
    if (rows_->GetItemCount() > 0) rows_->SetItemState(0, CMyListCtrl::kStateSelected, CMyListCtrl::kStateSelected);
    // Called directly as well, because an empty list selects nothing and the old battery text
    // would stay.
    ShowBattery();
    return true;
  }
  if (!deleteBlocks_->isEnabled() || !deleteBlocks_->isChecked()) return true;
  for (CLogger* device : ConfiguredDevices(list_)) {
    // Each record set belongs to one device, so it is opened, changed and committed within its own
    // turn of the loop.
    CConfigRecords records(device);
    RequestDataBlockDeletion(records);
    records.Commit();
  }
  return true;
}
