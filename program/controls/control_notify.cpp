/*
 * Passes notifications up the parent chain and calls commands by name through Qt's meta-object
 * system, so neither side needs the other's class.
 */
#include "program/controls/control_notify.h"

#include <QMetaObject>
#include <QWidget>

int ControlId(const QWidget* control) {
  return control != nullptr ? control->objectName().toInt() : 0;
}

intptr_t NotifyParent(QWidget* control, NotifyRecord& record) {
  if (control == nullptr) return 0;
  record.control = control;
  record.controlId = ControlId(control);
  for (QWidget* w = control->parentWidget(); w != nullptr; w = w->parentWidget()) {
    // The search ends at the first target, whatever it answers; targets further out are not asked.
    if (auto* target = dynamic_cast<INotifyTarget*>(w)) return target->OnNotify(record);
  }
  return 0;
}

bool SendCommand(QObject* target, int id) {
  if (target == nullptr) return false;
  bool handled = false;
  if (!QMetaObject::invokeMethod(target, "OnCommand", Qt::DirectConnection,
                                 Q_RETURN_ARG(bool, handled), Q_ARG(int, id))) {
    return false;
  }
  return handled;
}

void PostCommand(QObject* target, int id) {
  if (target == nullptr) return;
  // Qt drops the queued call if the target is destroyed before it is delivered.
  QMetaObject::invokeMethod(target, "OnCommand", Qt::QueuedConnection, Q_ARG(int, id));
}
