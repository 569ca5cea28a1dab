/*
 * Compares the calling thread with the application object's own; before that object exists, a call
 * only yields.
 */
#include "program/binding/message_pump.h"

#include <QCoreApplication>
#include <QThread>

void PumpMessages() {
  QThread::yieldCurrentThread();
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
