#include "program/framework/page_scroller.h"

namespace fw {

CPageScroller::CPageScroller(QWidget* page, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // The page draws on whatever is behind it, as it would without the scroll bars.
  setBackgroundRole(QPalette::NoRole);
  viewport()->setAutoFillBackground(false);
  if (page != nullptr) SetPage(page);
}

void CPageScroller::SetPage(QWidget* page) {
  setWidget(page);
  // The scroll area would paint the page's background; it keeps its own look.
  if (page != nullptr) page->setAutoFillBackground(false);
  // The window's layout asks again for the size of the new page.
  updateGeometry();
}

QSize CPageScroller::sizeHint() const {
  const QWidget* page = widget();
  if (page == nullptr) return QScrollArea::sizeHint();
  const int frame = 2 * frameWidth();
  return page->sizeHint() + QSize(frame, frame);
}

}  // namespace fw
