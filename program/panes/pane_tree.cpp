/*
 * Gives the panes' tree its click behaviour and fits a single column to its content. Each geometry
 * update settles the column's width first, and a left-button release is hit-tested to tick or to
 * open an item.
 */
#include "program/panes/pane_tree.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "program/controls/state_image_delegate.h"

// Clicks already open and close items in mouseReleaseEvent; Qt's own double-click expansion would
// toggle them once more.
CPaneTree::CPaneTree(QWidget* parent) : CMyTreeCtrl(parent) { setExpandsOnDoubleClick(false); }

int CPaneTree::WidthForItems() const {
  if (columnCount() != 1) return 0;
  const int widest = sizeHintForColumn(0);
  if (widest <= 0) return 0;
  return widest + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

void CPaneTree::updateGeometries() {
  // (Measuring the items may lay them out, which comes back here.)
  if (columnCount() == 1 && !fitting_) {
    fitting_ = true;
    header()->setStretchLastSection(false);
    // With a viewport of 180 and a widest item of 240 the column becomes 240, and the pane scrolls
    // sideways.
    const int width = std::max(viewport()->width(), sizeHintForColumn(0));
    if (columnWidth(0) != width) setColumnWidth(0, width);
    fitting_ = false;
  }
  CMyTreeCtrl::updateGeometries();
}

void CPaneTree::mouseReleaseEvent(QMouseEvent* event) {
  CMyTreeCtrl::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const ItemHitTest hit = HitTestItem(this, delegate_, event->position().toPoint());
  if (hit.item == nullptr) return;
  if (hit.part == ItemHit::kStateIcon) {
    OnStateImageClicked(hit.item);
  } else if ((hit.part == ItemHit::kIcon || hit.part == ItemHit::kLabel) && hit.item->childCount() > 0) {
    hit.item->setExpanded(!hit.item->isExpanded());
  }
}
