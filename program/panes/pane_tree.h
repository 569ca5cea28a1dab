// What the View Manager's panes share: a tree whose items also open and close with a
// click on their icon or label, not only on the button in front of them. A pane of one
// column keeps it as wide as the pane, or as its widest item where that is wider, so that
// a narrow bar scrolls the pane sideways rather than cutting a text.
#pragma once

#include "program/controls/tree_ctrl.h"

class CPaneTree : public CMyTreeCtrl {
  Q_OBJECT

 public:
  explicit CPaneTree(QWidget* parent = nullptr);

  // The width a pane of one column needs to show every item of its rows shown whole: the
  // widest with its indentation, the pane's frame and room for a vertical scroll bar. 0
  // for a pane of several columns or of no items.
  int WidthForItems() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Whenever the rows or the pane's size change, the column is fitted before the scroll
  // bars are.
  void updateGeometries() override;
  // A click on an item's state image (the panes that show one act on it); the base does
  // nothing.
  virtual void OnStateImageClicked(QTreeWidgetItem* /*item*/) {}

 private:
  bool fitting_ = false;
};
