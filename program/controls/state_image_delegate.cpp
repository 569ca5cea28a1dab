/*
 * Draws a state picture ahead of the icon in a tree's first column and works out which part of an
 * item a point hits, using the same box width for both. The remaining functions carry item events
 * to the enclosing dialog through NotifyParent and act on its answer: a context menu is shown or
 * dropped, a check change goes ahead or is refused. A non-zero answer means no in both cases.
 */
#include "program/controls/state_image_delegate.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>

#include "program/controls/check_states.h"
#include "program/controls/control_notify.h"

namespace {
constexpr int kStateMargin = 2;
}

CStateImageDelegate::CStateImageDelegate(QTreeWidget* view, ImageOf imageOf)
    : QStyledItemDelegate(view), view_(view), imageOf_(imageOf) {}

// The picture plus a margin on each side. HitTestItem repeats this sum, so a change here must be
// made there too, or clicks will miss the drawn box.
int CStateImageDelegate::StateWidth() const { return stateImages_ ? kStateImageSize + 2 * kStateMargin : 0; }

QRect CStateImageDelegate::StateRect(const QRect& cell) const {
  if (!stateImages_) return {};
  return QRect(cell.left() + kStateMargin, cell.top() + (cell.height() - kStateImageSize) / 2, kStateImageSize,
               kStateImageSize);
}

void CStateImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  if (!stateImages_ || index.column() != 0) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const int number = imageOf_(index.data(kItemStateRole).toUInt());
  // An item without a picture still has its contents shifted below, so labels line up with those
  // of its neighbours.
  if (number > 0) {
    painter->drawPixmap(StateRect(option.rect).topLeft(), CheckStateImage(number, painter->device()->devicePixelRatioF()));
  }
  QStyleOptionViewItem rest = option;
  // The base class draws icon, text and selection in the narrowed rectangle, which keeps them off
  // the state box.
  rest.rect.setLeft(option.rect.left() + StateWidth());
  QStyledItemDelegate::paint(painter, rest, index);
}

QSize CStateImageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  if (stateImages_ && index.column() == 0) {
    size.rwidth() += StateWidth();
    // Leaves at least one pixel above and below the picture when the font is small.
    size.setHeight(std::max(size.height(), kStateImageSize + 2));
  }
  return size;
}

// Walks from the cell's left edge to the right, adding the width of each part to `x` until the
// point lies before it. Without state images, with the cell at 20, a margin of 3, a 16-pixel icon
// and a 50-pixel text, the icon takes 20 to 41, the label 42 to 97, and the rest is right of the
// label.
ItemHitTest HitTestItem(const QTreeWidget* view, const CStateImageDelegate* delegate, const QPoint& point) {
  ItemHitTest hit;
  const QModelIndex index = view->indexAt(point);
  if (!index.isValid()) return hit;
  hit.item = view->itemFromIndex(index);
  const QRect cell = view->visualRect(index);
  // Other columns are not divided: the whole cell counts as label.
  if (index.column() != 0) {
    hit.part = ItemHit::kLabel;
    return hit;
  }
  if (point.x() < cell.left()) {
    hit.item = nullptr;  // the indentation or the expand button
    return hit;
  }
  int x = cell.left();
  // A null delegate is allowed and means that there is no state box.
  if (delegate != nullptr && delegate->StateImages()) {
    x += kStateImageSize + 2 * kStateMargin;
    if (point.x() < x) {
      hit.part = ItemHit::kStateIcon;
      return hit;
    }
  }
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  if (!hit.item->icon(0).isNull()) {
    const int iconWidth = view->iconSize().isValid()
                              ? view->iconSize().width()
                              : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    x += iconWidth + 2 * margin;
    if (point.x() < x) {
      hit.part = ItemHit::kIcon;
      return hit;
    }
  }
  x += view->fontMetrics().horizontalAdvance(hit.item->text(0)) + 2 * margin;
  hit.part = point.x() < x ? ItemHit::kLabel : ItemHit::kRightOfLabel;
  return hit;
}

intptr_t NotifyItem(QTreeWidget* view, int code, int index, QTreeWidgetItem* item, int newState, int oldState) {
  NotifyRecord record;
  record.code = code;
  record.item = index;
  record.treeItem = item;
  record.newState = newState;
  record.oldState = oldState;
  return NotifyParent(view, record);
}

void AskItemContextMenu(QTreeWidget* view, int code, int index, QTreeWidgetItem* item, const QPoint& point) {
  auto* menu = new QMenu(view);
  NotifyRecord record;
  record.code = code;
  record.item = index;
  record.treeItem = item;
  record.point = point;
  record.menu = menu;
  // The dialog gets the point in viewport coordinates; only exec needs it on the screen. exec
  // returns once the menu is closed and its result is ignored, so a choice takes effect through
  // the signals of the actions the dialog added.
  if (NotifyParent(view, record) == 0 && !menu->isEmpty()) menu->exec(view->viewport()->mapToGlobal(point));
  delete menu;
}

void ToggleCheck(int code, const CheckNotifyCodes& codes, const std::function<intptr_t(int, int)>& notify,
                 const std::function<void(int)>& set) {
  if (code == kCheckFixed) return;
  // Any code other than checked, a mixed state included, turns into checked.
  const bool check = code != kCheckChecked;
  const int newState = check ? 1 : 0;
  // The dialog is asked before anything changes, so a refusal needs no undoing. For an unchecked
  // item it hears codes.checking with 1, then the new code is set, then codes.changed follows with
  // 1.
  if (notify(check ? codes.checking : codes.unchecking, newState) != 0) return;
  set(check ? kCheckChecked : kCheckUnchecked);
  // The answer is ignored, because the change has already been made.
  notify(codes.changed, newState);
}
