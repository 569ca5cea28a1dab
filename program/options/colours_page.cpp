/*
 * Lets the user pick an entry in a tree and edit its text and background colours through two
 * wells, with a sample drawn beside them. The entry number stored in each tree item links the
 * parts: selecting an item leads to ShowEntry, which loads the wells through GetItemColours, and a
 * well the user changes goes back through SetItemColours. The derived page works on its own copies
 * of the report and default graph colours, taken in OnInitDialog before the tree is filled. The
 * settings themselves are written only in OnApply.
 */
#include "program/options/colours_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "program/graph/graph_data.h"
#include "program/options/colour_well.h"
#include "program/options/options_text_ids.h"
#include "program/controls/dialog_texture.h"
#include "program/binding/resource_module.h"
#include "program/controls/state_image_delegate.h"
#include "program/controls/tree_ctrl.h"

namespace {

constexpr int kMostSampleCharacters = 15;
constexpr uint32_t kWhite = 0xFFFFFF;

QColor ColourOf(uint32_t colour) { return QColor::fromRgb(ColourRefToRgb(colour)); }

}  // namespace

// The sample: drawn by the page in the wells' colours while it is enabled.
class CColoursPropPage::Sample : public QWidget {
 public:
  Sample(CColoursPropPage* page) : QWidget(page), page_(page) {
    setObjectName(QString::number(kSample));
    setMinimumHeight(fontMetrics().height() * 3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  // The wells are read at each paint, so after a colour change an update() of the sample is enough
  // to show it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (isEnabled()) {
      page_->DrawSample(painter, rect(), page_->fore_->Colour(), page_->back_->Colour());
    } else {
      painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  CColoursPropPage* page_;
};

// ---- CColoursPropPage -----------------------------------------------------------------

CColoursPropPage::CColoursPropPage(uint32_t templateId, uint32_t captionId, bool standardLayout)
    : COptionPage(templateId, captionId),
      tree_(Named(new CMyTreeCtrl(this), kTree)),
      fore_(Named(new CColourWell(this), kForegroundWell)),
      back_(Named(new CColourWell(this), kBackgroundWell)),
      foreLabel_(Named(new QLabel(DisplayText(optstr::kForeground), this), kForegroundLabel)),
      backLabel_(Named(new QLabel(DisplayText(optstr::kBackground), this), kBackgroundLabel)),
      sample_(new Sample(this)) {
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  foreLabel_->setBuddy(fore_);
  backLabel_->setBuddy(back_);
  if (standardLayout) {
    auto* wells = new QGridLayout;
    wells->addWidget(foreLabel_, 0, 0);
    wells->addWidget(fore_, 0, 1);
    wells->addWidget(backLabel_, 1, 0);
    wells->addWidget(back_, 1, 1);
    wells->setColumnStretch(2, 1);
    side_ = new QVBoxLayout;
    side_->addLayout(wells);
    side_->addSpacing(8);
    side_->addWidget(sample_);
    side_->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tree_, 3);
    layout->addLayout(side_, 2);
  } else {
    // Without the standard layout the tree, foreground well and its label are left unplaced here
    // and side_ is not assigned. The hidden controls still exist, so ShowEntry and OnWellChanged
    // can use them without a check.
    for (QWidget* unused : {static_cast<QWidget*>(backLabel_), static_cast<QWidget*>(back_),
                            static_cast<QWidget*>(sample_)})
      unused->hide();
  }

  // The entry being left is reported first, while the wells still hold its colours; ShowEntry then
  // overwrites them. The initialised_ test keeps the first filling of the page from counting as
  // leaving an entry.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (initialised_ && previous != nullptr) OnLeaveItem(EntryOf(previous));
    if (current != nullptr) ShowEntry(EntryOf(current));
  });
  // Only a change made with notify arrives here. ShowEntry sets the wells without it, so browsing
  // the tree neither writes colours back nor marks the page modified.
  connect(fore_, &CColourWell::colourChanged, this, [this] { OnWellChanged(); });
  connect(back_, &CColourWell::colourChanged, this, [this] { OnWellChanged(); });
}

int CColoursPropPage::EntryOf(const QTreeWidgetItem* item) {
  // No item reads as entry 0, which ShowEntry treats as having no colours to edit.
  return item != nullptr ? item->data(0, kItemDataRole).toInt() : 0;
}

// Stores the entry number where EntryOf looks for it. A negative position appends, while 0 puts
// the item ahead of its siblings.
QTreeWidgetItem* CColoursPropPage::AddEntry(QTreeWidgetItem* parent, int entry, const QString& text, int position) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kItemDataRole, qlonglong{entry});
  item->setData(0, kItemStateRole, 0u);
  if (parent == nullptr) {
    tree_->insertTopLevelItem(position < 0 ? tree_->topLevelItemCount() : position, item);
  } else {
    parent->insertChild(position < 0 ? parent->childCount() : position, item);
  }
  return item;
}

bool CColoursPropPage::OnInitDialog() {
  sampleText_ = DisplayText(optstr::kSampleText).left(kMostSampleCharacters);
  if (sampleText_.isEmpty()) sampleText_ = QStringLiteral("AaBbCcXxYyZz");
  tree_->clear();
  FillTree(*tree_);
  const bool done = COptionPage::OnInitDialog();
  // Making the first item current shows its entry through the currentItemChanged connection. An
  // empty tree sends no such signal, so the controls are set for entry 0 directly.
  if (tree_->topLevelItemCount() > 0) {
    tree_->setCurrentItem(tree_->topLevelItem(0));
  } else {
    ShowEntry(0);
  }
  initialised_ = true;
  return done;
}

// Reloads the wells from the stored colours. With no current item it shows the first child of the
// first heading, or the heading itself if it has none, but does not select it; OnWellChanged then
// falls back on shown_.
void CColoursPropPage::UpdateControlsForSelection() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr && tree_->topLevelItemCount() > 0) {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    item = root->childCount() > 0 ? root->child(0) : root;
  }
  if (item != nullptr) ShowEntry(EntryOf(item));
}

void CColoursPropPage::ShowEntry(int entry) {
  shown_ = entry;
  bool hasText = false;
  bool hasBack = false;
  // Black on white stands in the wells if GetItemColours leaves the colours untouched.
  uint32_t text = 0;
  uint32_t back = kWhite;
  GetItemColours(entry, hasText, hasBack, text, back);
  // Entries of 0 or below are never editable, whatever GetItemColours reported.
  if (entry <= 0) hasText = hasBack = false;
  foreLabel_->setEnabled(hasText);
  fore_->setEnabled(hasText);
  backLabel_->setEnabled(hasBack);
  back_->setEnabled(hasBack);
  fore_->SetColour(text);
  back_->SetColour(back);
  sample_->setEnabled(entry > 0);
  sample_->update();
  OnEntryShown(entry);
}

// Both colours are stored even if one well changed, which is harmless because ShowEntry loaded
// both from the same entry. With nothing selected, the edit goes to the entry last shown.
void CColoursPropPage::OnWellChanged() {
  for (QTreeWidgetItem* item : tree_->selectedItems()) SetItemColours(EntryOf(item), fore_->Colour(), back_->Colour());
  if (tree_->selectedItems().isEmpty() && shown_ > 0) SetItemColours(shown_, fore_->Colour(), back_->Colour());
  sample_->update();
  MarkModified();
}

void CColoursPropPage::DrawSample(QPainter& painter, const QRect& rect, uint32_t textColour, uint32_t backColour) {
  painter.fillRect(rect, ColourOf(backColour));
  painter.setPen(ColourOf(textColour));
  painter.setBackground(ColourOf(backColour));
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, sampleText_);
}

void CColoursPropPage::GetItemColours(int /*entry*/, bool& hasText, bool& hasBack, uint32_t& textColour,
                                      uint32_t& backColour) {
  hasText = hasBack = false;
  textColour = 0;
  backColour = kWhite;
}

// ---- COptionsColoursPropPage ----------------------------------------------------------

COptionsColoursPropPage::COptionsColoursPropPage() : CColoursPropPage(kTemplate, optstr::kColoursCaption) {}

bool COptionsColoursPropPage::OnInitDialog() {
  const CReportData& report = GetSettingsReportData();
  // Report items count from 0 and entries from 1, so report.items[2] becomes items_[3]. The entry
  // number can then index items_ directly, and OnApply shifts back by the same one.
  for (int i = 0; i < CReportData::kItemCount; ++i) items_[static_cast<size_t>(i + 1)] = report.items[static_cast<size_t>(i)];
  const CGraphData& graph = GetDefaultGraphData2D();
  constexpr uint16_t kBoth = CColourItem::kFill | CColourItem::kText | CColourItem::kHasBack | CColourItem::kHasText;
  constexpr uint16_t kTextOnly = CColourItem::kFill | CColourItem::kText | CColourItem::kHasText;
  items_[11] = {kBoth, graph.borderBackground, graph.borderForeground};
  items_[12] = {kBoth, graph.commentBackground, graph.commentForeground};
  items_[13] = {kBoth, graph.panelBackground, graph.panelForeground};
  // Grid lines have a single colour, kept as the text colour. Without kHasBack the background well
  // is disabled for them.
  items_[14] = {kTextOnly, kWhite, graph.axisX.gridColour};
  items_[15] = {kTextOnly, kWhite, graph.axisY[0].gridColour};
  // The base call comes last because it selects an item, and showing that item's entry reads
  // items_.
  return CColoursPropPage::OnInitDialog();
}

QTreeWidgetItem* COptionsColoursPropPage::GraphGroup() const {
  for (int i = 0; i < Tree()->topLevelItemCount(); ++i) {
    if (EntryOf(Tree()->topLevelItem(i)) == kGraphGroup) return Tree()->topLevelItem(i);
  }
  return nullptr;
}

// Needs the graph heading in the tree already and returns null without it. Position 0 keeps the
// border ahead of the other graph entries, also when it is added later.
QTreeWidgetItem* COptionsColoursPropPage::AddBorder() {
  QTreeWidgetItem* group = GraphGroup();
  if (group == nullptr) return nullptr;
  flags_ |= kBorderInTree;
  return AddEntry(group, borderEntry_, DisplayText(13031), 0);
}

void COptionsColoursPropPage::FillTree(CMyTreeCtrl& tree) {
  QTreeWidgetItem* report = AddEntry(nullptr, 0, DisplayText(13010));
  for (int entry = 1; entry <= CReportData::kItemCount; ++entry) {
    // Entry 3, for example, takes text 13013. An entry whose text is empty gets no item, though
    // its colours are still loaded and applied.
    const QString text = DisplayText(static_cast<uint32_t>(13010 + entry));
    if (!text.isEmpty()) AddEntry(report, entry, text);
  }
  report->setExpanded(true);

  QTreeWidgetItem* graphs = AddEntry(nullptr, kGraphGroup, DisplayText(13030));
  borderEntry_ = kBorderEntry;
  // The 2D graph page of the sheet knows the border choice the user is making; without
  // it, the default graph's holds.
  CGraphData working;
  const CGraphData& graph = QuerySiblings(kQueryGraphSettings, &working) != 0 ? working : GetDefaultGraphData2D();
  if (graph.AxisColoured() == 2) AddBorder();
  for (int entry = 12; entry <= 15; ++entry) {
    // The graph texts are offset from 13020, so entry 12 takes 13032, the one after the border's
    // 13031.
    const QString text = DisplayText(static_cast<uint32_t>(13020 + entry));
    if (!text.isEmpty()) AddEntry(graphs, entry, text);
  }
  graphs->setExpanded(true);
  (void)tree;
}

void COptionsColoursPropPage::GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour,
                                             uint32_t& backColour) {
  // Headings and other numbers outside the table get the base answer, no colours, instead of
  // indexing items_.
  if (entry < 1 || entry > kEntries) {
    CColoursPropPage::GetItemColours(entry, hasText, hasBack, textColour, backColour);
    return;
  }
  const CColourItem& item = items_[static_cast<size_t>(entry)];
  hasText = (item.flags & CColourItem::kHasText) != 0;
  hasBack = (item.flags & CColourItem::kHasBack) != 0;
  textColour = item.text;
  backColour = item.back;
}

void COptionsColoursPropPage::SetItemColours(int entry, uint32_t textColour, uint32_t backColour) {
  if (entry < 1 || entry > kEntries) return;
  CColourItem& item = items_[static_cast<size_t>(entry)];
  item.text = textColour;
  item.back = backColour;
}

// Adds or removes the border item as the border choice changes to or from user-defined (2). Its
// colours in items_ are not touched, so edits survive the item being removed and added again.
intptr_t COptionsColoursPropPage::OnQuerySiblings(intptr_t code, void* data) {
  if (code != kGraphBorderChanged || data == nullptr) return 0;
  const auto* graph = static_cast<const CGraphData*>(data);
  const bool userDefined = graph->AxisColoured() == 2;
  if (userDefined && !BorderShown()) {
    AddBorder();
    Tree()->update();
  } else if (!userDefined && BorderShown()) {
    Tree()->ForEachItemUntil([this](QTreeWidgetItem* item) {
      if (EntryOf(item) != kBorderEntry) return false;
      // The selection moves to the heading while the item still exists, because the
      // currentItemChanged handler reads the entry number of the item being left.
      if (Tree()->currentItem() == item) Tree()->setCurrentItem(item->parent());
      delete item;
      // Ends the walk here, since the item it stands on has just been deleted.
      return true;
    });
    flags_ = static_cast<uint8_t>(flags_ & ~kBorderInTree);
  }
  UpdateControlsForSelection();
  return 0;
}

// Copies items_ back by the same mapping OnInitDialog used, so an entry added to one must be added
// to the other. Border colours are written even when the tree does not show them, and for the
// grids only the text colour is taken.
bool COptionsColoursPropPage::OnApply() {
  CReportData& report = GetSettingsReportData();
  for (int i = 0; i < CReportData::kItemCount; ++i) report.items[static_cast<size_t>(i)] = items_[static_cast<size_t>(i + 1)];
  report.flags |= CReportData::kModified;
  CGraphData& graph = GetDefaultGraphData2D();
  graph.borderBackground = items_[11].back;
  graph.borderForeground = items_[11].text;
  graph.commentBackground = items_[12].back;
  graph.commentForeground = items_[12].text;
  graph.panelBackground = items_[13].back;
  graph.panelForeground = items_[13].text;
  graph.axisX.gridColour = items_[14].text;
  graph.axisY[0].gridColour = items_[15].text;
  graph.flags |= CGraphData::kModified;
  return EndApply();
}
