/*
 * Edits two settings of a graph's information panel, its position and a mask of visible rows.
 * OnInitDialog copies them from the graph into position_ and items_ and builds the lists,
 * LoadControls and SaveControls move them between those fields and the controls, and OnApply
 * writes them back. The constructor's pointers choose the mode: with a view the page serves one
 * graph and can also set the default, and without a view or document a change is announced to all
 * documents.
 */
#include "program/options/graph_legend_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "program/document/brenic_doc.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_model.h"
#include "program/graph/graph_view.h"
#include "program/options/options_text_ids.h"
#include "program/binding/resource_module.h"
#include "program/controls/check_states.h"
#include "program/controls/combo_box.h"
#include "program/controls/list_ctrl.h"

namespace {

struct PanelRowChoice {
  uint32_t label;
  uint32_t bit;  // 0: the sensor's name, always shown
};

// The order here is the order of the list. Each row's bit becomes its item data, which is how
// LoadControls, SaveControls and OnNotify recognise it, so bits must stay distinct and only the
// name row may have 0.
constexpr PanelRowChoice kRows[] = {{8231, 0},     {8229, 0x1},   {8215, 0x10},  {8216, 0x2},
                                    {8210, 0x8},   {8230, 0x4},   {8221, 0x400}, {8222, 0x200},
                                    {8220, 0x800}, {8217, 0x100}, {8232, 0x40},  {8233, 0x80}};
// Rows that only some loggers can fill.
constexpr uint32_t kLoggerRows = 0x10 | 0x100 | 0x800;
// A shown row the user cannot take away.
constexpr int kAlwaysShown = 2;

}  // namespace

CGraphLegendPropPage::CGraphLegendPropPage(CGraphData* graph, CGraphView* view, CBrenicDoc* document)
    : COptionPage(kTemplate, optstr::kGraphLegendCaption),
      graph_(graph),
      view_(view),
      document_(document),
      positionCombo_(Named(new CMyComboBox(this), kPositionCombo)),
      rowList_(Named(new CCheckListCtrl(this), kRowList)),
      defaultBox_(Named(new QCheckBox(DisplayText(optstr::kSetAsDefault), this), kSetAsDefaultBox)),
      updateAllBox_(Named(new QCheckBox(DisplayText(optstr::kUpdateAll), this), kUpdateAllBox)) {
  auto* form = new QFormLayout;
  form->addRow(DisplayText(optstr::kGraphLegendPosition), positionCombo_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(rowList_, 1);
  layout->addWidget(defaultBox_);
  layout->addWidget(updateAllBox_);
  rowList_->setRootIsDecorated(false);
  rowList_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(positionCombo_, &QComboBox::activated, this, [this] { MarkModified(); });
  connect(defaultBox_, &QCheckBox::clicked, this, [this] { MarkModified(); });
}

bool CGraphLegendPropPage::OnInitDialog() {
  if (graph_ != nullptr) {
    position_ = graph_->PanelPosition();
    items_ = graph_->panelItems;
  }
  positionCombo_->clear();
  // The value counts on even when a text is empty and its entry is left out, so a position keeps
  // its number: 9415 stands for 2 whether or not 9414 was added.
  intptr_t data = 0;
  for (uint32_t id : {9413, 9414, 9415, 9416, 9417}) {
    const QString text = DisplayText(id);
    if (!text.isEmpty()) positionCombo_->AddString(text, data);
    ++data;
  }
  // A graph offers the rows its loggers fill; the default offers every row.
  const uint32_t offered = view_ != nullptr ? view_->Model().PanelRows() : ~0u;
  rowList_->DeleteAllItems();
  rowList_->InsertColumn(0, DisplayText(optstr::kGraphLegendOptions));
  rowList_->header()->setStretchLastSection(true);
  for (const PanelRowChoice& row : kRows) {
    // Only the rows in kLoggerRows can be dropped. If 0x100 is missing from `offered`, row 8217 is
    // skipped, while row 8229 (0x1) is listed whatever `offered` says.
    if ((row.bit & kLoggerRows) != 0 && (offered & row.bit) == 0) continue;
    const int index = rowList_->InsertItem(rowList_->GetItemCount(), DisplayText(row.label));
    rowList_->SetItemData(index, static_cast<intptr_t>(row.bit));
  }
  defaultBox_->setVisible(view_ != nullptr);
  updateAllBox_->setVisible(false);
  updateAll_ = view_ == nullptr && document_ == nullptr;
  return COptionPage::OnInitDialog();
}

void CGraphLegendPropPage::LoadControls() {
  positionCombo_->ExchangeData(false, position_);
  for (int i = 0; i < rowList_->GetItemCount(); ++i) {
    const auto bit = static_cast<uint32_t>(rowList_->GetItemData(i));
    // The name row gets its own state instead of a tick, because its bit of 0 would test as
    // unchecked against any mask.
    rowList_->SetCheckState(i, bit == 0 ? kAlwaysShown : (items_ & bit) != 0 ? kCheckChecked : kCheckUnchecked);
  }
  defaultBox_->setChecked(setAsDefault_);
  updateAllBox_->setChecked(updateAll_);
}

bool CGraphLegendPropPage::SaveControls() {
  positionCombo_->ExchangeData(true, position_);
  for (int i = 0; i < rowList_->GetItemCount(); ++i) {
    const auto bit = static_cast<uint32_t>(rowList_->GetItemData(i));
    if (bit == 0) continue;
    // Bits without a row here keep their value.
    items_ = rowList_->GetCheckState(i) == kCheckChecked ? items_ | bit : items_ & ~bit;
  }
  // Without a view the box is hidden, so its state is not consulted.
  setAsDefault_ = view_ != nullptr && defaultBox_->isChecked();
  return true;
}

intptr_t CGraphLegendPropPage::OnNotify(NotifyRecord& record) {
  if (record.controlId != kRowList) return 0;
  switch (record.code) {
    case kNotifyListChecking:
    case kNotifyListUnchecking:
      // The sensor's name is always shown.
      return rowList_->GetItemData(record.item) == 0 ? 1 : 0;
    case kNotifyListCheckChanged:
      MarkModified();
      return 0;
    default:
      return 0;
  }
}

bool CGraphLegendPropPage::OnApply() {
  if (!IsModified() || graph_ == nullptr) return EndApply();
  // One lambda serves the graph and the 2D default, so both get the same values and are both
  // marked kModified.
  auto write = [this](CGraphData& graph) {
    graph.SetPanelPosition(static_cast<int>(position_));
    graph.panelItems = items_;
    graph.flags |= CGraphData::kModified;
  };
  write(*graph_);
  if (setAsDefault_) write(GetDefaultGraphData2D());
  const bool done = EndApply();
  if (updateAll_) {
    // The record lives on the stack and carries this page in `second`, so it is good only while
    // the notification runs. It goes out after the graph has been written, so listeners find the
    // new values.
    CDocViewInfo info;
    info.second = this;
    if (document_ != nullptr) {
      document_->Notify(nullptr, hint::kGraphSettings, &info);
    } else {
      NotifyAllDocuments(nullptr, hint::kGraphSettings, &info);
    }
  }
  if (view_ != nullptr) view_->OnPageApplied(this);
  return done;
}
