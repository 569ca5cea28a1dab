// CMyTreeCtrl and CCheckTreeCtrl: the program's trees (with columns). Activation (Enter,
// a double click) and context menus are reported to the enclosing dialog
// (control_notify.h); the check tree adds check states drawn as state images, toggled by
// the space bar or a click on the state image, with a veto for the dialog.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>

#include "program/controls/control_notify.h"

class CStateImageDelegate;

class CMyTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  using ItemFunction = std::function<bool(QTreeWidgetItem*)>;

  explicit CMyTreeCtrl(QWidget* parent = nullptr);

  // Calls `function` for `item`, then depth first for its children, then for its next
  // siblings (and theirs); null starts at the first top-level item.
  void ForEachItem(const ItemFunction& function, QTreeWidgetItem* item = nullptr) const;
  // The same walk, stopping at the first item the function answers true for; null when
  // none.
  QTreeWidgetItem* ForEachItemUntil(const ItemFunction& function, QTreeWidgetItem* item = nullptr) const;
  // The first selected item of the walk from `item`.
  QTreeWidgetItem* FindItem(QTreeWidgetItem* item = nullptr) const;

  // The state-image bits (0xF000) of an item.
  static uint32_t ItemStateBits(const QTreeWidgetItem* item);
  static void SetItemStateBits(QTreeWidgetItem* item, uint32_t bits);

 protected:
  intptr_t Notify(int code, QTreeWidgetItem* item);
  void AskContextMenu(QTreeWidgetItem* item, const QPoint& point);
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  CStateImageDelegate* delegate_;
};

class CCheckTreeCtrl : public CMyTreeCtrl {
  Q_OBJECT

 public:
  explicit CCheckTreeCtrl(QWidget* parent = nullptr);

  // Null means the first top-level item.
  void SetCheckState(QTreeWidgetItem* item, int code);
  static int GetCheckState(const QTreeWidgetItem* item);
  // The user's toggle of an item: asks the dialog (which may refuse), changes the state
  // and reports the change. Nothing without an item or for a fixed one.
  void Toggle(QTreeWidgetItem* item);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
