// The scrolling place of a page (a sheet's page, a wizard's page): as large as the page
// wants where the screen has room, and, where it has not, smaller with scroll bars, so
// that the window around it still fits the screen.
#pragma once

#include <QScrollArea>

namespace fw {

class CPageScroller : public QScrollArea {
  Q_OBJECT

 public:
  // Shows `page` (which it takes over), or nothing yet when null.
  explicit CPageScroller(QWidget* page = nullptr, QWidget* parent = nullptr);

  // Shows `page` in place of the one before, which is deleted.
  void SetPage(QWidget* page);

  // The page's own size, unlike a scroll area's, which is bounded by a few dozen lines.
  QSize sizeHint() const override;
};

}  // namespace fw
