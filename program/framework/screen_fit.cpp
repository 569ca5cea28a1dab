#include "program/framework/screen_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace fw {

namespace {

// The screen the window will show on: its parent's when it has one.
QScreen* ScreenOf(const QWidget* window) {
  if (const QWidget* parent = window->parentWidget()) return parent->window()->screen();
  return window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
}

// The decoration around the window: its own once shown, else that of the window it
// belongs to (the window manager gives both alike), else none known yet.
QMargins FrameOf(const QWidget* window) {
  for (const QWidget* w = window; w != nullptr; w = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr) {
    if (!w->isVisible()) continue;
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
  }
  return {};
}

}  // namespace

QRect KeptInside(QRect rect, const QRect& room) {
  if (rect.right() > room.right()) rect.moveRight(room.right());
  if (rect.bottom() > room.bottom()) rect.moveBottom(room.bottom());
  if (rect.left() < room.left()) rect.moveLeft(room.left());
  if (rect.top() < room.top()) rect.moveTop(room.top());
  return rect;
}

void FitToScreen(QWidget* window) {
  if (window == nullptr || !window->isWindow()) return;
  const QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  if (QLayout* layout = window->layout()) layout->activate();
  const QMargins frame = FrameOf(window);
  const QRect free = screen->availableGeometry().marginsRemoved(frame);
  const QSize size = window->size();
  // (Never below the window's minimum: contents that cannot shrink show as they are.)
  if (size.width() > free.width() || size.height() > free.height()) window->resize(size.boundedTo(free.size()));
  if (!window->isVisible()) return;
  // A window already on the screen goes back inside the free part.
  const QRect placed = KeptInside(window->geometry(), free);
  if (placed.topLeft() != window->geometry().topLeft()) window->move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

}  // namespace fw
