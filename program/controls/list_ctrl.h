// CMyListCtrl and CCheckListCtrl: the program's lists of rows with columns. Items are
// addressed by index. Activation (Enter, a double click) and context menus are reported
// to the enclosing dialog (control_notify.h); the check list adds check states drawn as
// state images, toggled by the space bar or a click on the state image, with a veto for
// the dialog before each change.
//
// A list acts on a key when it is let go, and only on a key whose press it received: a
// prompt that closes on the press of Enter leaves the key's release to the list beneath
// it, which must not take it for an Enter of its own.
#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidget>

#include <cstdint>

#include "program/controls/control_notify.h"
#include "program/controls/key_presses.h"

class CStateImageDelegate;

class CMyListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  // Item state bits.
  static constexpr uint32_t kStateFocused = 0x0001;
  static constexpr uint32_t kStateSelected = 0x0002;

  explicit CMyListCtrl(QWidget* parent = nullptr);

  int InsertColumn(int column, const QString& heading, int width = -1);
  // Inserts a row at `index` (clamped to the rows there are); returns its index.
  int InsertItem(int index, const QString& text, const QIcon& icon = {});
  int GetItemCount() const { return topLevelItemCount(); }
  QTreeWidgetItem* GetItem(int index) const { return topLevelItem(index); }
  bool DeleteItem(int index);
  void DeleteAllItems() { clear(); }
  QString GetItemText(int index, int column) const;
  bool SetItemText(int index, int column, const QString& text);
  intptr_t GetItemData(int index) const;
  bool SetItemData(int index, intptr_t data);
  // Selection (kStateSelected), focus (kStateFocused) and state-image bits (0xF000).
  uint32_t GetItemState(int index, uint32_t mask) const;
  bool SetItemState(int index, uint32_t state, uint32_t mask);
  // The row with the keyboard focus (the selection mark); -1 when none.
  int GetSelectionMark() const;
  // Scrolls until the row is wholly visible.
  void EnsureVisible(int index);

  // The first selected row at or after `start`; -1 when none.
  int FindNextSelected(int start) const;
  // Moves row `from` to before row `to` (`to` may be the row count). 0 when either is
  // out of range; 1 otherwise, unchanged when `to` is from + 1. The whole row moves,
  // with its columns, icon, data, state and selection.
  int MoveItem(int from, int to);

 protected:
  // The row's index in an item, -1 for none.
  int IndexOf(const QTreeWidgetItem* item) const;
  intptr_t Notify(int code, int index);
  void AskContextMenu(int index, const QPoint& point);
  // A key let go whose press this list received (not a repeat).
  virtual void OnKeyUp(int key);
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  CStateImageDelegate* delegate_;

 private:
  CKeyPresses pressed_;
};

class CCheckListCtrl : public CMyListCtrl {
  Q_OBJECT

 public:
  explicit CCheckListCtrl(QWidget* parent = nullptr);

  int GetCheckState(int index) const;
  bool SetCheckState(int index, int code);
  // The first row at or after `start` whose check code is `code`; -1 when none.
  int FindNextWithState(int start, int code) const;
  // The user's toggle of a row: asks the dialog (which may refuse), changes the state
  // and reports the change. Nothing for a negative index or a fixed row.
  void Toggle(int index);

 protected:
  void OnKeyUp(int key) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
