/*
 * Fills the frame with a dynamic splitter whose first pane holds the document's view, and lets
 * commands split it and join it again. The splitter exists only once OnCreateClient has succeeded,
 * so the handlers test the pointer first.
 */
#include "program/shell/child_frame.h"

#include "program/framework/splitter_wnd.h"
#include "program/framework/view.h"
#include "program/controls/command_ids.h"

CChildFrame::CChildFrame() {
  OnCommand(cmd::kWindowSplit, [this] {
    if (splitter_ != nullptr) splitter_->DoKeyboardSplit();
  });
  OnCommand(cmd::kUnsplit, [this] { OnUnsplit(); });
  OnUpdateCommand(cmd::kUnsplit, [this](fw::CCmdUI& ui) {
    ui.Enable(splitter_ != nullptr &&
              (splitter_->GetRowCount() > 1 || splitter_->GetColumnCount() > 1));
  });
}

bool CChildFrame::OnCreateClient(fw::CCreateContext& context) {
  splitter_ = new fw::CSplitterWnd(this);
  splitter_->setObjectName(QString::number(cmd::kFirstPane));
  if (!splitter_->CreateDynamic(2, 2, QSize(10, 10), context.newView, context.document)) {
    // Back to null, so that the handlers treat a failed creation as no splitter.
    delete splitter_;
    splitter_ = nullptr;
    return false;
  }
  setWidget(splitter_);
  SetActiveView(splitter_->GetPane(0, 0));
  return true;
}

void CChildFrame::OnUnsplit() {
  if (splitter_ == nullptr) return;
  // Set when the active view sits in the second row or column. Pane (0, 0) must take over before
  // the deletion, or the frame would keep an active view whose pane is gone.
  bool activeGoes = false;
  fw::CView* active = GetActiveView();
  if (splitter_->GetRowCount() == 2) {
    for (int c = 0; c < splitter_->GetColumnCount(); ++c) activeGoes |= splitter_->GetPane(1, c) == active;
  }
  if (splitter_->GetColumnCount() == 2) {
    for (int r = 0; r < splitter_->GetRowCount(); ++r) activeGoes |= splitter_->GetPane(r, 1) == active;
  }
  if (activeGoes) SetActiveView(splitter_->GetPane(0, 0));
  if (splitter_->GetRowCount() == 2) splitter_->DeleteRow(1);
  if (splitter_->GetColumnCount() == 2) splitter_->DeleteColumn(1);
}
