/*
 * Builds a flat report list, and a variant with check images, on top of QTreeWidget, addressing
 * rows by index. Each row keeps its state image bits and its item data under two roles of column
 * 0, while selection and focus stay with the view; GetItemState and SetItemState join the two
 * sources. Keyboard and mouse events are turned into notifications carrying a row index. Key
 * releases pass through the virtual OnKeyUp, which the check list extends, and a changed check
 * state is written back through SetItemState.
 */
#include "program/controls/list_ctrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "program/controls/check_states.h"
#include "program/controls/column_fit.h"
#include "program/controls/state_image_delegate.h"

namespace {
bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
}  // namespace

// ---- CMyListCtrl --------------------------------------------------------------------

CMyListCtrl::CMyListCtrl(QWidget* parent)
    : QTreeWidget(parent), delegate_(new CStateImageDelegate(this, &ListStateImage)) {
  setItemDelegate(delegate_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // A hidden header also means that no column has been inserted yet; InsertColumn relies on this.
  setHeaderHidden(true);
  KeepColumnsReadable(this);
}

// A new QTreeWidget already has one column, which is not counted while the header is hidden, so
// the first call replaces it. Inserting C at 1 into A, B gives A, C, B. Only the headings move:
// item texts keep their column numbers, so insert columns before filling rows. A negative width
// leaves the width as it is.
int CMyListCtrl::InsertColumn(int column, const QString& heading, int width) {
  QStringList headings;
  if (!isHeaderHidden()) {
    for (int i = 0; i < columnCount(); ++i) headings << headerItem()->text(i);
  }
  column = std::clamp(column, 0, static_cast<int>(headings.size()));
  headings.insert(column, heading);
  setHeaderHidden(false);
  setColumnCount(static_cast<int>(headings.size()));
  setHeaderLabels(headings);
  if (width >= 0) setColumnWidth(column, width);
  return column;
}

int CMyListCtrl::InsertItem(int index, const QString& text, const QIcon& icon) {
  // An index past the end appends, so callers must use the returned index and not the one they
  // passed.
  index = std::clamp(index, 0, GetItemCount());
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  if (!icon.isNull()) item->setIcon(0, icon);
  item->setData(0, kItemStateRole, 0u);
  item->setData(0, kItemDataRole, qlonglong{0});
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  insertTopLevelItem(index, item);
  return index;
}

bool CMyListCtrl::DeleteItem(int index) {
  // An index out of range takes nothing and yields null; the delete then does nothing and the
  // result is false.
  QTreeWidgetItem* item = takeTopLevelItem(index);
  delete item;
  return item != nullptr;
}

QString CMyListCtrl::GetItemText(int index, int column) const {
  const QTreeWidgetItem* item = GetItem(index);
  return item != nullptr ? item->text(column) : QString();
}

bool CMyListCtrl::SetItemText(int index, int column, const QString& text) {
  QTreeWidgetItem* item = GetItem(index);
  // Column 0 is accepted even when the list has no columns.
  if (item == nullptr || column < 0 || column >= std::max(1, columnCount())) return false;
  item->setText(column, text);
  return true;
}

intptr_t CMyListCtrl::GetItemData(int index) const {
  const QTreeWidgetItem* item = GetItem(index);
  return item != nullptr ? static_cast<intptr_t>(item->data(0, kItemDataRole).toLongLong()) : 0;
}

bool CMyListCtrl::SetItemData(int index, intptr_t data) {
  QTreeWidgetItem* item = GetItem(index);
  if (item == nullptr) return false;
  item->setData(0, kItemDataRole, static_cast<qlonglong>(data));
  return true;
}

// The role supplies only the image bits. Selection and focus are read from the view each time, so
// they cannot go stale in the stored value.
uint32_t CMyListCtrl::GetItemState(int index, uint32_t mask) const {
  const QTreeWidgetItem* item = GetItem(index);
  if (item == nullptr) return 0;
  uint32_t state = item->data(0, kItemStateRole).toUInt() & kStateImageMask;
  if (item->isSelected()) state |= kStateSelected;
  if (currentItem() == item) state |= kStateFocused;
  return state & mask;
}

bool CMyListCtrl::SetItemState(int index, uint32_t state, uint32_t mask) {
  QTreeWidgetItem* item = GetItem(index);
  if (item == nullptr) return false;
  if ((mask & kStateImageMask) != 0) {
    uint32_t bits = item->data(0, kItemStateRole).toUInt();
    // Stored bits outside `mask` keep their value, and bits of `state` outside it are ignored.
    bits = (bits & ~(mask & kStateImageMask)) | (state & mask & kStateImageMask);
    item->setData(0, kItemStateRole, bits);
  }
  if ((mask & kStateSelected) != 0) item->setSelected((state & kStateSelected) != 0);
  if ((mask & kStateFocused) != 0) {
    if ((state & kStateFocused) != 0) {
      // NoUpdate moves the focus alone; setCurrentItem would change the selection with it.
      selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
    } else if (currentItem() == item) {
      selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
  return true;
}

int CMyListCtrl::GetSelectionMark() const { return IndexOf(currentItem()); }

void CMyListCtrl::EnsureVisible(int index) {
  if (QTreeWidgetItem* item = GetItem(index)) scrollToItem(item, QAbstractItemView::EnsureVisible);
}

int CMyListCtrl::IndexOf(const QTreeWidgetItem* item) const {
  return item != nullptr ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

// The search includes `start`, so a loop goes on with the last hit plus one.
int CMyListCtrl::FindNextSelected(int start) const {
  for (int i = std::max(start, 0); i < GetItemCount(); ++i) {
    if (GetItem(i)->isSelected()) return i;
  }
  return -1;
}

// `to` is the gap to insert at, counted before the row is taken out, so it may equal the row count
// to mean the end. Returns 0 for a bad index and 1 otherwise.
int CMyListCtrl::MoveItem(int from, int to) {
  const int count = GetItemCount();
  if (from < 0 || from >= count || to < 0 || to > count) return 0;
  // The gaps just before and just after the row both leave it where it is: row 2 with `to` 2 or 3.
  if (to == from + 1 || to == from) return 1;
  QTreeWidgetItem* item = GetItem(from);
  // Taking the item out of the tree loses its selection and focus, so both are noted here and
  // restored once it is back in.
  const bool selected = item->isSelected();
  const bool current = currentItem() == item;
  takeTopLevelItem(from);
  // Removal shifts the later rows up by one. Moving row 0 of A, B, C, D to 3 leaves B, C, D, and
  // inserting at 2 gives B, C, A, D.
  const int target = to > from ? to - 1 : to;
  insertTopLevelItem(target, item);
  item->setSelected(selected);
  if (current) selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
  EnsureVisible(target);
  return 1;
}

intptr_t CMyListCtrl::Notify(int code, int index) { return NotifyItem(this, code, index, nullptr); }

void CMyListCtrl::AskContextMenu(int index, const QPoint& point) {
  AskItemContextMenu(this, kNotifyListContextMenu, index, nullptr, point);
}

void CMyListCtrl::keyPressEvent(QKeyEvent* event) {
  pressed_.Press(*event);
  QTreeWidget::keyPressEvent(event);
}

void CMyListCtrl::keyReleaseEvent(QKeyEvent* event) {
  QTreeWidget::keyReleaseEvent(event);
  if (pressed_.Release(*event)) OnKeyUp(event->key());
}

void CMyListCtrl::focusOutEvent(QFocusEvent* event) {
  pressed_.Forget();
  QTreeWidget::focusOutEvent(event);
}

// Enter activates every selected row, top to bottom. The next row is searched for after each
// notification, so a handler that changes the rows or the selection affects which ones follow.
void CMyListCtrl::OnKeyUp(int key) {
  if (!IsEnterKey(key)) return;
  for (int i = FindNextSelected(0); i >= 0; i = FindNextSelected(i + 1)) Notify(kNotifyListActivate, i);
}

void CMyListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  const ItemHitTest hit = HitTestItem(this, delegate_, event->position().toPoint());
  // A double click on the state image does not activate the row, since clicks there belong to the
  // check state.
  if (hit.item != nullptr && hit.part != ItemHit::kStateIcon && hit.part != ItemHit::kNowhere) {
    Notify(kNotifyListActivate, IndexOf(hit.item));
  }
}

// A menu asked for with the mouse concerns the row under the pointer, and empty space asks for
// none. One asked for from the keyboard has no useful position, so it goes to the current row, at
// the centre of its rectangle.
void CMyListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (event->reason() == QContextMenuEvent::Mouse) {
    const ItemHitTest hit = HitTestItem(this, delegate_, event->pos());
    if (hit.item != nullptr && hit.part != ItemHit::kNowhere) AskContextMenu(IndexOf(hit.item), event->pos());
    return;
  }
  const int mark = GetSelectionMark();
  if (mark >= 0) AskContextMenu(mark, visualItemRect(GetItem(mark)).center());
}

// ---- CCheckListCtrl -----------------------------------------------------------------

CCheckListCtrl::CCheckListCtrl(QWidget* parent) : CMyListCtrl(parent) { delegate_->SetStateImages(true); }

int CCheckListCtrl::GetCheckState(int index) const {
  return ImageMaskToCheckState(GetItemState(index, kStateImageMask));
}

// Writes the image bits only, leaving selection and focus alone, and sends no notification itself;
// user changes go through Toggle.
bool CCheckListCtrl::SetCheckState(int index, int code) {
  return SetItemState(index, CheckStateToImageMask(code), kStateImageMask);
}

int CCheckListCtrl::FindNextWithState(int start, int code) const {
  for (int i = std::max(start, 0); i < GetItemCount(); ++i) {
    if (GetCheckState(i) == code) return i;
  }
  return -1;
}

// The old code is read once at the start and goes along with each notification as the previous
// state, next to the proposed or new one.
void CCheckListCtrl::Toggle(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  const int code = GetCheckState(index);
  ToggleCheck(
      code, {kNotifyListChecking, kNotifyListUnchecking, kNotifyListCheckChanged},
      [this, index, code](int notifyCode, int newState) {
        return NotifyItem(this, notifyCode, index, nullptr, newState, code);
      },
      [this, index](int newCode) { SetCheckState(index, newCode); });
}

// The base runs first and handles Enter. Space toggles each selected row from its own state, so a
// mixed selection stays mixed.
void CCheckListCtrl::OnKeyUp(int key) {
  CMyListCtrl::OnKeyUp(key);
  if (key != Qt::Key_Space) return;
  for (int i = FindNextSelected(0); i >= 0; i = FindNextSelected(i + 1)) Toggle(i);
}

void CCheckListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  CMyListCtrl::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const ItemHitTest hit = HitTestItem(this, delegate_, event->position().toPoint());
  // A double click on the image brings two releases and so toggles twice. Only the left button
  // counts.
  if (hit.part == ItemHit::kStateIcon) Toggle(IndexOf(hit.item));
}
