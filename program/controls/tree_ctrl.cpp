/*
 * Trees whose state-image bits sit in each item's own data under kItemStateRole, next to a
 * delegate that serves both for drawing and for hit tests. Key presses, double clicks and mouse
 * releases go to the base class first, and only then is an item sought: a walk finds the selected
 * one for keys, a hit test finds the one under the pointer. The result leaves as a notification.
 * In the check tree, every user toggle passes through Toggle, which reads the old code, and writes
 * a new one through SetCheckState.
 */
#include "program/controls/tree_ctrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "program/controls/check_states.h"
#include "program/controls/column_fit.h"
#include "program/controls/state_image_delegate.h"

namespace {

// The depth-first walk from `item` over its children and its next siblings; stops at the
// first item the function answers true for.
QTreeWidgetItem* Walk(const CMyTreeCtrl::ItemFunction& function, QTreeWidgetItem* item) {
  // The recursion enters at the first child and its loop covers the other children, so the nested
  // call ends when they run out. The walk never climbs to the parent's siblings: started at a
  // nested item, it covers that item, its later siblings and all they contain. The item is still
  // used after the function returns, so the function must not delete it.
  for (; item != nullptr;) {
    if (function(item)) return item;
    if (item->childCount() > 0) {
      if (QTreeWidgetItem* found = Walk(function, item->child(0))) return found;
    }
    QTreeWidgetItem* parent = item->parent();
    if (parent != nullptr) {
      // With three children, the one at index 2 gives next 3, which is not below the count, so
      // this level ends.
      int next = parent->indexOfChild(item) + 1;
      item = next < parent->childCount() ? parent->child(next) : nullptr;
    } else {
      QTreeWidget* tree = item->treeWidget();
      // An item that belongs to no tree has no siblings to look up, so the walk ends with it.
      int next = tree != nullptr ? tree->indexOfTopLevelItem(item) + 1 : 0;
      item = tree != nullptr && next < tree->topLevelItemCount() ? tree->topLevelItem(next) : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

// ---- CMyTreeCtrl --------------------------------------------------------------------

CMyTreeCtrl::CMyTreeCtrl(QWidget* parent)
    : QTreeWidget(parent), delegate_(new CStateImageDelegate(this, &TreeStateImage)) {
  setItemDelegate(delegate_);
  setHeaderHidden(true);
  KeepColumnsReadable(this);
}

void CMyTreeCtrl::ForEachItem(const ItemFunction& function, QTreeWidgetItem* item) const {
  // The wrapper drops the function's own answer and returns false, so the walk cannot stop early.
  ForEachItemUntil(
      [&function](QTreeWidgetItem* i) {
        function(i);
        return false;
      },
      item);
}

QTreeWidgetItem* CMyTreeCtrl::ForEachItemUntil(const ItemFunction& function, QTreeWidgetItem* item) const {
  // An empty tree gives null here too, and Walk then returns null at once.
  if (item == nullptr) item = topLevelItem(0);
  return Walk(function, item);
}

QTreeWidgetItem* CMyTreeCtrl::FindItem(QTreeWidgetItem* item) const {
  return ForEachItemUntil([](QTreeWidgetItem* i) { return i->isSelected(); }, item);
}

uint32_t CMyTreeCtrl::ItemStateBits(const QTreeWidgetItem* item) {
  // A null item reads as 0, the same as one with no state set.
  return item != nullptr ? item->data(0, kItemStateRole).toUInt() & kStateImageMask : 0;
}

void CMyTreeCtrl::SetItemStateBits(QTreeWidgetItem* item, uint32_t bits) {
  if (item != nullptr) item->setData(0, kItemStateRole, bits & kStateImageMask);
}

intptr_t CMyTreeCtrl::Notify(int code, QTreeWidgetItem* item) { return NotifyItem(this, code, -1, item); }

void CMyTreeCtrl::AskContextMenu(QTreeWidgetItem* item, const QPoint& point) {
  AskItemContextMenu(this, kNotifyTreeContextMenu, -1, item, point);
}

void CMyTreeCtrl::keyPressEvent(QKeyEvent* event) {
  QTreeWidget::keyPressEvent(event);
  // Return is the main key, Enter the one on the keypad.
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
  if (QTreeWidgetItem* item = FindItem()) Notify(kNotifyTreeActivate, item);
}

void CMyTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  const ItemHitTest hit = HitTestItem(this, delegate_, event->position().toPoint());
  // A double click on the state image is left out, so that clicking a check box quickly does not
  // activate the item.
  if (hit.item != nullptr &&
      (hit.part == ItemHit::kIcon || hit.part == ItemHit::kLabel || hit.part == ItemHit::kRightOfLabel)) {
    Notify(kNotifyTreeActivate, hit.item);
  }
}

void CMyTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted in every case, even where no item is hit, so the event does not travel on to the
  // parent widget.
  event->accept();
  if (event->reason() == QContextMenuEvent::Mouse) {
    const ItemHitTest hit = HitTestItem(this, delegate_, event->pos());
    if (hit.item != nullptr && hit.part != ItemHit::kNowhere) AskContextMenu(hit.item, event->pos());
    return;
  }
  // A menu asked for by keyboard has no useful pointer position, so it opens at the middle of the
  // selected item.
  if (QTreeWidgetItem* item = FindItem()) AskContextMenu(item, visualItemRect(item).center());
}

// ---- CCheckTreeCtrl -----------------------------------------------------------------

CCheckTreeCtrl::CCheckTreeCtrl(QWidget* parent) : CMyTreeCtrl(parent) { delegate_->SetStateImages(true); }

void CCheckTreeCtrl::SetCheckState(QTreeWidgetItem* item, int code) {
  if (item == nullptr) item = topLevelItem(0);
  SetItemStateBits(item, TreeCheckStateToMask(code));
}

int CCheckTreeCtrl::GetCheckState(const QTreeWidgetItem* item) { return TreeMaskToCheckState(ItemStateBits(item)); }

void CCheckTreeCtrl::Toggle(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  // Read before anything changes: the notifications carry this old code beside the new state.
  const int code = GetCheckState(item);
  ToggleCheck(
      code, {kNotifyTreeChecking, kNotifyTreeUnchecking, kNotifyTreeCheckChanged},
      [this, item, code](int notifyCode, int newState) {
        return NotifyItem(this, notifyCode, -1, item, newState, code);
      },
      [this, item](int newCode) { SetCheckState(item, newCode); });
}

void CCheckTreeCtrl::keyPressEvent(QKeyEvent* event) {
  CMyTreeCtrl::keyPressEvent(event);
  if (event->key() == Qt::Key_Space) Toggle(FindItem());
}

void CCheckTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  CMyTreeCtrl::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const ItemHitTest hit = HitTestItem(this, delegate_, event->position().toPoint());
  // State images only; clicks on the icon or label keep their plain selecting effect.
  if (hit.part == ItemHit::kStateIcon) Toggle(hit.item);
}
