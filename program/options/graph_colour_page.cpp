/*
 * Lets the user change five pairs of graph colours, held in entries_ until OnApply writes them to
 * the graph and, if asked, to the defaults. The base class works on entry numbers, and
 * GetItemColours and SetItemColours turn these into places in entries_. The border entry is in the
 * tree only while the border choice is 2: FillTree asks the sibling pages for the current choice,
 * and later changes arrive through OnQuerySiblings and ShowBorder.
 */
#include "program/options/graph_colour_page.h"

#include <QCheckBox>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/options_text_ids.h"
#include "program/binding/resource_module.h"
#include "program/controls/tree_ctrl.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// So the border, entry 1, has text 13031 and the Y grid, entry 5, has 13035.
constexpr uint32_t kEntryTexts = 13030;  // the group; entry n is kEntryTexts + n

}  // namespace

CGraphColourPropPage::CGraphColourPropPage(CGraphData* graph, CGraphView* view)
    : CColoursPropPage(kTemplate, optstr::kColoursCaption),
      graph_(graph),
      view_(view),
      defaultBox_(Named(new QCheckBox(DisplayText(optstr::kSetAsDefault), this), kSetAsDefaultBox)) {
  // Goes in before the layout's last item, which stays at the end.
  SideLayout()->insertWidget(SideLayout()->count() - 1, defaultBox_);
  connect(defaultBox_, &QCheckBox::clicked, this, [this] { MarkModified(); });
}

bool CGraphColourPropPage::OnInitDialog() {
  if (graph_ != nullptr) {
    constexpr uint8_t kBoth = Entry::kBackEditable | Entry::kForeEditable;
    // The entry number is the index, so place 0, the group's number, is left unused. The grid
    // lines have no background of their own: they get a fixed white that cannot be edited.
    entries_[1] = {kBoth, graph_->borderBackground, graph_->borderForeground};
    entries_[2] = {kBoth, graph_->commentBackground, graph_->commentForeground};
    entries_[3] = {kBoth, graph_->panelBackground, graph_->panelForeground};
    entries_[4] = {Entry::kForeEditable, kWhite, graph_->axisX.gridColour};
    entries_[5] = {Entry::kForeEditable, kWhite, graph_->gridColourY};
  }
  defaultBox_->setVisible(view_ != nullptr);
  return CColoursPropPage::OnInitDialog();
}

void CGraphColourPropPage::LoadControls() { defaultBox_->setChecked(setAsDefault_); }

bool CGraphColourPropPage::SaveControls() {
  setAsDefault_ = view_ != nullptr && defaultBox_->isChecked();
  return true;
}

void CGraphColourPropPage::FillTree(CMyTreeCtrl& /*tree*/) {
  QTreeWidgetItem* group = AddEntry(nullptr, kGraphsGroup, DisplayText(kEntryTexts));
  // The 2D Graphs page knows the border choice the user is making; without it, the
  // graph's holds. It answers into a copy: nothing reaches the graph before Apply.
  CGraphData working;
  if (graph_ != nullptr) working = *graph_;
  QuerySiblings(COptionsColoursPropPage::kQueryGraphSettings, &working);
  for (int entry = 1; entry <= kEntries; ++entry) {
    // The numbers stay fixed when the border is left out, so the comment is entry 2 either way.
    if (entry == kBorder && working.AxisColoured() != 2) continue;
    const QString text = DisplayText(kEntryTexts + static_cast<uint32_t>(entry));
    if (!text.isEmpty()) AddEntry(group, entry, text);
  }
  group->setExpanded(true);
}

bool CGraphColourPropPage::BorderShown() const {
  return Tree()->ForEachItemUntil([](QTreeWidgetItem* item) { return EntryOf(item) == kBorder; }) != nullptr;
}

// Adds or removes only the tree item. entries_ keeps the border colours, so they return with the
// item and are still written by WriteInto while it is hidden. An empty tree is left alone, as
// FillTree asks for the choice itself.
void CGraphColourPropPage::ShowBorder(bool shown) {
  if (shown == BorderShown() || Tree()->topLevelItemCount() == 0) return;
  QTreeWidgetItem* group = Tree()->topLevelItem(0);
  if (shown) {
    const QString text = DisplayText(kEntryTexts + kBorder);
    if (!text.isEmpty()) AddEntry(group, kBorder, text, 0);
  } else {
    for (int i = 0; i < group->childCount(); ++i) {
      QTreeWidgetItem* item = group->child(i);
      if (EntryOf(item) != kBorder) continue;
      // The selection moves to the group first, so that it does not rest on the item about to go.
      if (Tree()->currentItem() == item) Tree()->setCurrentItem(group);
      // Deleting a tree item also takes it out of its parent, which shifts the children after it;
      // the loop therefore stops here.
      delete item;
      break;
    }
  }
  UpdateControlsForSelection();
}

intptr_t CGraphColourPropPage::OnQuerySiblings(intptr_t code, void* data) {
  // The sender's working copy is only read. The answer is 0 for every code, since this page has no
  // settings to offer.
  if (code == COptionsColoursPropPage::kGraphBorderChanged && data != nullptr)
    ShowBorder(static_cast<const CGraphData*>(data)->AxisColoured() == 2);
  return 0;
}

void CGraphColourPropPage::GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour,
                                          uint32_t& backColour) {
  // The group and unknown numbers go to the base class, which also keeps them from indexing
  // outside entries_.
  if (entry < 1 || entry > kEntries) {
    CColoursPropPage::GetItemColours(entry, hasText, hasBack, textColour, backColour);
    return;
  }
  const Entry& e = entries_[static_cast<size_t>(entry)];
  hasText = (e.flags & Entry::kForeEditable) != 0;
  hasBack = (e.flags & Entry::kBackEditable) != 0;
  textColour = e.fore;
  backColour = e.back;
}

// A colour that is not editable is dropped: for entry 4 the text colour is stored, while its
// background stays 0xFFFFFF whatever is passed.
void CGraphColourPropPage::SetItemColours(int entry, uint32_t textColour, uint32_t backColour) {
  if (entry < 1 || entry > kEntries) return;
  Entry& e = entries_[static_cast<size_t>(entry)];
  if ((e.flags & Entry::kForeEditable) != 0) e.fore = textColour;
  if ((e.flags & Entry::kBackEditable) != 0) e.back = backColour;
}

void CGraphColourPropPage::WriteInto(CGraphData& graph) const {
  // Only the five entries the page loaded go back.
  graph.borderBackground = entries_[1].back;
  graph.borderForeground = entries_[1].fore;
  graph.commentBackground = entries_[2].back;
  graph.commentForeground = entries_[2].fore;
  graph.panelBackground = entries_[3].back;
  graph.panelForeground = entries_[3].fore;
  graph.axisX.gridColour = entries_[4].fore;
  graph.gridColourY = entries_[5].fore;
  graph.flags |= CGraphData::kModified;
}

bool CGraphColourPropPage::OnApply() {
  if (!IsModified() || graph_ == nullptr) return EndApply();
  WriteInto(*graph_);
  // WriteInto sets kModified as well, so the defaults need no separate mark.
  if (setAsDefault_) WriteInto(GetDefaultGraphData2D());
  const bool done = EndApply();
  // The view is told only after the graph holds the new colours.
  if (view_ != nullptr) view_->OnPageApplied(this);
  return done;
}
