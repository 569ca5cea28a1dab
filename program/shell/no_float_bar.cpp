#include "program/shell/no_float_bar.h"

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTimer>

CNoFloatBar::CNoFloatBar(QDockWidget* bar, QMainWindow* frame)
    : QObject(bar), bar_(bar), barObject_(bar), frame_(frame), area_(frame->dockWidgetArea(bar)) {
  if (area_ == Qt::NoDockWidgetArea) area_ = Qt::LeftDockWidgetArea;
  bar->installEventFilter(this);
  connect(bar, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
    if (area != Qt::NoDockWidgetArea) area_ = area;
  });
  // Floated without a drag (no button is down): back at once.
  connect(bar, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    if (floating && QGuiApplication::mouseButtons() == Qt::NoButton) QTimer::singleShot(0, this, &CNoFloatBar::Redock);
  });
}

bool CNoFloatBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == barObject_) {
    if (event->type() == QEvent::MouseButtonDblClick) return true;
    // The end of a drag: once the window system is done with it, a bar left floating
    // goes back to its dock area.
    if (event->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, this, &CNoFloatBar::Redock);
  }
  return QObject::eventFilter(watched, event);
}

void CNoFloatBar::Redock() {
  if (frame_.isNull() || !bar_->isFloating()) return;
  bar_->setFloating(false);
  if (frame_->dockWidgetArea(bar_) == Qt::NoDockWidgetArea) frame_->addDockWidget(area_, bar_);
}
