// CNoFloatBar keeps a docking bar of the main window docked: a double-click on its title
// does nothing, and a drag that ends anywhere but on a dock area puts the bar back where
// it was docked, whatever the window system did with the drag.
#pragma once

#include <QObject>
#include <QPointer>

class QDockWidget;
class QMainWindow;

class CNoFloatBar : public QObject {
  Q_OBJECT

 public:
  // Watches `bar`, a dock widget of `frame`; the bar owns the watcher.
  CNoFloatBar(QDockWidget* bar, QMainWindow* frame);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Redock();

  // The bar owns this watcher, so it outlives it; events of the bar's own destruction
  // are told apart by the plain object address alone.
  QDockWidget* bar_;
  const QObject* barObject_;
  QPointer<QMainWindow> frame_;
  Qt::DockWidgetArea area_;
};
