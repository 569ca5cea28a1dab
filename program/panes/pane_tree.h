// What the View Manager's panes share: a tree whose items also open and close with a
// click on their icon or label, not only on the button in front of them.
#pragma once

#include "program/controls/tree_ctrl.h"

class CPaneTree : public CMyTreeCtrl {
  Q_OBJECT

 public:
  explicit CPaneTree(QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A click on an item's state image (the panes that show one act on it); the base does
  // nothing.
  virtual void OnStateImageClicked(QTreeWidgetItem* /*item*/) {}
};
