/*
 * Measures idle time as the distance between the monotonic clock and the moment of the last input.
 * The event filter on the application calls Restart for each input event, which moves that moment
 * to now, and IdleMs subtracts it. The moment is atomic, so a reader on another thread gets a
 * whole value.
 */
#include "program/framework/idle_tracker.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/clock.h"

namespace fw {

CIdleTracker::CIdleTracker() : lastInputMs_(plat::MonotonicMs()) {
  // Without an application no filter is installed, and only Restart moves the mark.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CIdleTracker::~CIdleTracker() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

int64_t CIdleTracker::IdleMs() const { return plat::MonotonicMs() - lastInputMs_.load(); }

void CIdleTracker::Restart() { lastInputMs_.store(plat::MonotonicMs()); }

bool CIdleTracker::IsUserInput(int eventType) {
  switch (eventType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

bool CIdleTracker::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event->type())) Restart();
  // The base filter returns false, so the event still reaches its receiver.
  return QObject::eventFilter(watched, event);
}

}  // namespace fw
