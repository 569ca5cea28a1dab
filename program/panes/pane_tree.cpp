#include "program/panes/pane_tree.h"

#include <QMouseEvent>

#include "program/controls/state_image_delegate.h"

CPaneTree::CPaneTree(QWidget* parent) : CMyTreeCtrl(parent) { setExpandsOnDoubleClick(false); }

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
