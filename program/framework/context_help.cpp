/*
 * Turns F1 and clicks into help requests through one event filter on the application. Keys() makes
 * the filter on first use, and that single object holds both the handler and the mode flag.
 * BeginContextHelp sets the mode, and the next mouse press ends it. HelpIdOf finds the topic by
 * climbing from the widget through its parents, and Ask passes it to the handler.
 */
#include "program/framework/context_help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace fw {

namespace {

class CHelpKeys : public QObject {
 public:
  HelpHandler handler;
  bool contextMode = false;

  void Ask(uint32_t id) const {
    if (handler) handler(id);
  }
  void EndMode() {
    // Qt stacks override cursors, so each one set needs exactly one restore; the flag keeps a
    // second call from removing a cursor set elsewhere.
    if (!contextMode) return;
    contextMode = false;
    QApplication::restoreOverrideCursor();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (contextMode && type == QEvent::MouseButtonPress) {
      // The mode ends before the question is asked, so a window the handler opens gets a normal
      // pointer and its clicks are not caught here.
      EndMode();
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QWidget* hit = widget->childAt(mouse->position().toPoint());
        Ask(HelpIdOf(hit != nullptr ? hit : widget));
      }
      return true;
    }
    if (contextMode && (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) return true;
    // Qt delivers a key press to the window object before the widget, and this filter sees both.
    // Acting only on widgets avoids answering one press twice.
    if (type != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (contextMode && key->key() == Qt::Key_Escape) {
      EndMode();
      return true;
    }
    if (key->key() != Qt::Key_F1) return false;
    if (key->modifiers() == Qt::ShiftModifier) {
      BeginContextHelp();
      return true;
    }
    if (key->modifiers() != Qt::NoModifier) return false;
    const QWidget* focus = QApplication::focusWidget();
    Ask(HelpIdOf(focus != nullptr ? focus : static_cast<QWidget*>(watched)));
    return true;
  }
};

CHelpKeys* Keys() {
  static CHelpKeys* keys = [] {
    auto* made = new CHelpKeys;
    if (qApp != nullptr) {
      made->setParent(qApp);
      qApp->installEventFilter(made);
    }
    return made;
  }();
  return keys;
}

}  // namespace

void SetHelpId(QWidget* widget, uint32_t id) {
  if (widget != nullptr) widget->setProperty(kHelpIdProperty, id);
}

void SetHelpIdOfAll(QWidget* window, uint32_t id) {
  if (window != nullptr) window->setProperty(kHelpIdOfAllProperty, id);
}

uint32_t HelpIdOf(const QWidget* widget) {
  uint32_t nearest = 0;
  // The climb goes on after the first id, because an outer window that answers for all inside it
  // takes precedence: a page with id 20 in a sheet answering with 10 gives 10.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant all = w->property(kHelpIdOfAllProperty);
    if (all.isValid() && all.toUInt() != 0) return all.toUInt();
    const QVariant id = w->property(kHelpIdProperty);
    if (nearest == 0 && id.isValid()) nearest = id.toUInt();
  }
  return nearest;
}

void InstallHelpKeys(HelpHandler handler) { Keys()->handler = std::move(handler); }

void BeginContextHelp() {
  CHelpKeys* keys = Keys();
  if (keys->contextMode) return;
  keys->contextMode = true;
  QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

bool InContextHelp() { return Keys()->contextMode; }

}  // namespace fw
