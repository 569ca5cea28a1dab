/*
 * Shows a grid of views in nested QSplitters: a vertical one holds one horizontal splitter per
 * row. panes_ is the model; a change edits it first and then has Relayout build the splitters from
 * it again. CreateDynamic has to come first, since the splits refuse an empty panes_ and take
 * their views from the factory it stores. The rows stay equally long, which GetColumnCount relies
 * on by reading row 0 alone.
 */
#include "program/framework/splitter_wnd.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "program/framework/document.h"
#include "program/framework/view.h"

namespace fw {

CSplitterWnd::CSplitterWnd(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

CSplitterWnd::~CSplitterWnd() = default;

bool CSplitterWnd::CreateDynamic(int maxRows, int maxCols, QSize minPane,
                                 std::function<CView*()> newView, CDocument* document) {
  maxRows_ = std::max(1, maxRows);
  maxCols_ = std::max(1, maxCols);
  minPane_ = minPane;
  newView_ = std::move(newView);
  document_ = document;
  CView* first = NewPane();
  if (first == nullptr) return false;
  panes_ = {{first}};
  Relayout();
  return true;
}

CView* CSplitterWnd::GetPane(int row, int col) const {
  if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColumnCount()) return nullptr;
  return panes_[row][col];
}

CView* CSplitterWnd::NewPane() {
  if (!newView_) return nullptr;
  CView* view = newView_();
  if (view == nullptr) return nullptr;
  view->setMinimumSize(minPane_);
  // The matching RemoveView comes from ~CView, so the deletes below need no step of their own for
  // it.
  if (document_ != nullptr) document_->AddView(view);
  return view;
}

bool CSplitterWnd::SplitRow() {
  if (GetRowCount() >= maxRows_ || panes_.empty()) return false;
  // Collected apart from panes_, so that a failure half way deletes the new views and leaves the
  // grid as it was.
  std::vector<CView*> row;
  for (int c = 0; c < GetColumnCount(); ++c) {
    CView* view = NewPane();
    if (view == nullptr) {
      for (CView* made : row) delete made;
      return false;
    }
    row.push_back(view);
  }
  panes_.push_back(row);
  Relayout();
  for (CView* view : panes_.back()) view->OnInitialUpdate();
  return true;
}

bool CSplitterWnd::SplitColumn() {
  if (GetColumnCount() >= maxCols_ || panes_.empty()) return false;
  std::vector<CView*> added;
  for (int r = 0; r < GetRowCount(); ++r) {
    CView* view = NewPane();
    if (view == nullptr) {
      for (CView* made : added) delete made;
      return false;
    }
    added.push_back(view);
  }
  for (int r = 0; r < GetRowCount(); ++r) panes_[r].push_back(added[r]);
  Relayout();
  for (CView* view : added) view->OnInitialUpdate();
  return true;
}

bool CSplitterWnd::DeleteRow(int row) {
  if (GetRowCount() < 2 || row < 0 || row >= GetRowCount()) return false;
  std::vector<CView*> doomed = panes_[row];
  panes_.erase(panes_.begin() + row);
  // Before the new layout: the old splitters, which still hold these views, go with it.
  for (CView* view : doomed) delete view;
  Relayout();
  return true;
}

bool CSplitterWnd::DeleteColumn(int col) {
  if (GetColumnCount() < 2 || col < 0 || col >= GetColumnCount()) return false;
  std::vector<CView*> doomed;
  for (auto& row : panes_) {
    // Taken out of panes_ before the deletes, so the grid holds no dangling pointer while the
    // destructors run.
    doomed.push_back(row[col]);
    row.erase(row.begin() + col);
  }
  for (CView* view : doomed) delete view;
  Relayout();
  return true;
}

// Rows go first: from one pane with limits of 2 by 2, SplitRow makes one view and SplitColumn then
// two.
bool CSplitterWnd::DoKeyboardSplit() {
  bool changed = false;
  while (GetRowCount() < maxRows_ && SplitRow()) changed = true;
  while (GetColumnCount() < maxCols_ && SplitColumn()) changed = true;
  return changed;
}

void CSplitterWnd::Relayout() {
  // The views move into a fresh set of splitters; the old ones go (empty) afterwards.
  auto* rows = new QSplitter(Qt::Vertical, this);
  rows->setChildrenCollapsible(false);
  for (auto& row : panes_) {
    auto* cols = new QSplitter(Qt::Horizontal, rows);
    cols->setChildrenCollapsible(false);
    for (CView* view : row) cols->addWidget(view);
    rows->addWidget(cols);
  }
  layout()->addWidget(rows);
  // addWidget has given the views new parents by now. Deleted earlier, the old splitters would
  // take them along, as a QWidget deletes its children.
  delete rows_;
  rows_ = rows;
}

}  // namespace fw
