/*
 * Edits the drawing flags of one graph through working fields, so that the graph itself changes
 * only in OnApply. While the page is open, WriteInto puts those fields into copies:
 * OnBorderChanged sends one to the sibling pages, and OnQuerySiblings fills one that a sibling
 * supplies. OnApply uses the same WriteInto for the real graph and, if asked, for the defaults. It
 * then tells the graph's view or, without a view, all documents.
 */
#include "program/options/graph_2d_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QVBoxLayout>

#include "program/document/brenic_doc.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/colours_page.h"
#include "program/options/options_text_ids.h"
#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"

namespace {

// Changes one bit and leaves the rest: 0x0005 with bit 0x0004 off gives 0x0001.
void SetBit(uint16_t& flags, uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit); }

// Adds the entries whose text the display language has, with item data 0 up.
void FillCombo(CMyComboBox& combo, std::initializer_list<uint32_t> ids) {
  intptr_t data = 0;
  for (uint32_t id : ids) {
    const QString text = DisplayText(id);
    if (!text.isEmpty()) combo.AddString(text, data);
    // Counts entries without a text too, so the data always matches the position in the list of
    // ids: if the second text is missing, the combo holds 0 and 2, not 0 and 1.
    ++data;
  }
}

}  // namespace

CGraph2DPropPage::CGraph2DPropPage(CGraphData* graph, CGraphView* view)
    : COptionPage(kTemplate, optstr::kGraph2DCaption),
      graph_(graph),
      view_(view),
      commentBox_(Named(new QCheckBox(DisplayText(optstr::kGraphComment), this), kCommentBox)),
      titleBox_(Named(new QCheckBox(DisplayText(optstr::kGraphTitle), this), kTitleBox)),
      xGridBox_(Named(new QCheckBox(DisplayText(optstr::kGraphXGrid), this), kXGridBox)),
      yGridBox_(Named(new QCheckBox(DisplayText(optstr::kGraphYGrid), this), kYGridBox)),
      axisModeCombo_(Named(new CMyComboBox(this), kAxisModeCombo)),
      borderCombo_(Named(new CMyComboBox(this), kBorderCombo)),
      defaultBox_(Named(new QCheckBox(DisplayText(optstr::kSetAsDefault), this), kSetAsDefaultBox)) {
  auto* boxes = new QGridLayout;
  boxes->addWidget(commentBox_, 0, 0);
  boxes->addWidget(titleBox_, 1, 0);
  boxes->addWidget(xGridBox_, 0, 1);
  boxes->addWidget(yGridBox_, 1, 1);
  boxes->setColumnStretch(2, 1);
  auto* form = new QFormLayout;
  form->addRow(DisplayText(optstr::kGraphAxisMode), axisModeCombo_);
  form->addRow(DisplayText(optstr::kGraphBorderColours), borderCombo_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(boxes);
  layout->addSpacing(8);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(defaultBox_);
  layout->addStretch(1);

  for (QCheckBox* box : {commentBox_, titleBox_, xGridBox_, yGridBox_, defaultBox_})
    connect(box, &QCheckBox::clicked, this, [this] { MarkModified(); });
  // The axis mode only marks the page, while a new border choice must also reach the siblings at
  // once.
  connect(axisModeCombo_, &QComboBox::activated, this, [this] { MarkModified(); });
  connect(borderCombo_, &QComboBox::activated, this, [this] { OnBorderChanged(); });
}

bool CGraph2DPropPage::OnInitDialog() {
  if (graph_ != nullptr) {
    comment_ = (graph_->flags & CGraphData::kComment) != 0;
    title_ = (graph_->flags & CGraphData::kTitle) != 0;
    xGrid_ = (graph_->axisX.flags & CGraphViewAxis::kGrid) != 0;
    // The first Y axis stands for the Y grid, both here and in WriteInto.
    yGrid_ = (graph_->axisY[0].flags & CGraphViewAxis::kGrid) != 0;
    axisMode_ = graph_->AxisMode();
    axisColoured_ = graph_->AxisColoured();
  }
  axisModeCombo_->clear();
  FillCombo(*axisModeCombo_, {9410, 9411, 9412});
  borderCombo_->clear();
  FillCombo(*borderCombo_, {9419, 9420, 9421});
  // Only a graph's own sheet makes its choice the default as well.
  defaultBox_->setVisible(view_ != nullptr);
  return COptionPage::OnInitDialog();
}

void CGraph2DPropPage::LoadControls() {
  commentBox_->setChecked(comment_);
  titleBox_->setChecked(title_);
  xGridBox_->setChecked(xGrid_);
  yGridBox_->setChecked(yGrid_);
  axisModeCombo_->ExchangeData(false, axisMode_);
  borderCombo_->ExchangeData(false, axisColoured_);
  defaultBox_->setChecked(setAsDefault_);
}

bool CGraph2DPropPage::SaveControls() {
  comment_ = commentBox_->isChecked();
  title_ = titleBox_->isChecked();
  xGrid_ = xGridBox_->isChecked();
  yGrid_ = yGridBox_->isChecked();
  axisModeCombo_->ExchangeData(true, axisMode_);
  borderCombo_->ExchangeData(true, axisColoured_);
  // Without a view this stays false, whatever the hidden box holds.
  setAsDefault_ = view_ != nullptr && defaultBox_->isChecked();
  return true;
}

void CGraph2DPropPage::WriteInto(CGraphData& graph) const {
  SetBit(graph.flags, CGraphData::kComment, comment_);
  SetBit(graph.flags, CGraphData::kTitle, title_);
  SetBit(graph.axisX.flags, CGraphViewAxis::kGrid, xGrid_);
  SetBit(graph.axisY[0].flags, CGraphViewAxis::kGrid, yGrid_);
  // The two choices share the flags word: axis mode in bits 1 and 2, border choice in bits 3 and
  // 4. 0x001E clears these four before they are filled. Mode 1 with border choice 2 gives 0x02 |
  // 0x10 = 0x12. The masks with 3 keep a larger value from spilling into other bits.
  graph.flags = static_cast<uint16_t>((graph.flags & ~0x001E) | ((axisMode_ & 3) << 1) | ((axisColoured_ & 3) << 3));
}

void CGraph2DPropPage::OnBorderChanged() {
  MarkModified();
  // Brings the new choice into the fields first, since WriteInto reads those and not the controls.
  SaveControls();
  // The colour pages hear the choice being made; nothing reaches the graph before Apply.
  CGraphData working;
  if (graph_ != nullptr) working = *graph_;
  WriteInto(working);
  QuerySiblings(COptionsColoursPropPage::kGraphBorderChanged, &working);
}

// Overwrites only this page's flags in the caller's settings, so the caller passes a copy of its
// graph and keeps the rest. The answer 0 leaves the data untouched.
intptr_t CGraph2DPropPage::OnQuerySiblings(intptr_t code, void* data) {
  if (code != COptionsColoursPropPage::kQueryGraphSettings || data == nullptr) return 0;
  WriteInto(*static_cast<CGraphData*>(data));
  return 1;
}

bool CGraph2DPropPage::OnApply() {
  // An unmodified page writes nothing and sends no notice, which spares the views a needless
  // update.
  if (!IsModified() || graph_ == nullptr) return EndApply();
  WriteInto(*graph_);
  graph_->flags |= CGraphData::kModified;
  if (setAsDefault_) {
    CGraphData& defaults = GetDefaultGraphData2D();
    WriteInto(defaults);
    defaults.flags |= CGraphData::kModified;
  }
  // The result is kept, because the notices still have to go out before it is returned.
  const bool done = EndApply();
  if (view_ != nullptr) {
    view_->OnPageApplied(this);
  } else {
    // Every open graph takes the new default.
    CDocViewInfo info;
    info.second = this;
    NotifyAllDocuments(nullptr, hint::kGraphSettings, &info);
  }
  return done;
}
