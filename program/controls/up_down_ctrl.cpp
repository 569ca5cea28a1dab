/*
 * Two stacked arrow buttons and an event filter on the buddy all end in Step, which passes the
 * signed step to the owner's callback. SetBuddy must be called for the keys to work; the buttons
 * work without it.
 */
#include "program/controls/up_down_ctrl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

CUpDownCtrl::CUpDownCtrl(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* button : {up_, down_}) {
    button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
    // A held button keeps emitting clicked, and each click is one step.
    button->setAutoRepeat(true);
    // Clicking an arrow leaves the keyboard focus in the edit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(fontMetrics().height());
    layout->addWidget(button);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void CUpDownCtrl::SetBuddy(QWidget* buddy) {
  if (buddy == nullptr) return;
  buddy->installEventFilter(this);
  // As tall as its edit, so that the two stand on one line.
  setMaximumHeight(buddy->sizeHint().height());
}

void CUpDownCtrl::Step(int delta) {
  // Without a callback, or while disabled, the step is dropped, also when it came from a key.
  if (isEnabled() && m_onStep) m_onStep(delta);
}

bool CUpDownCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      // Swallowed, so the buddy does not act on the arrow key as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CUpDownCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    for (QToolButton* button : {up_, down_}) button->setFixedWidth(fontMetrics().height());
  }
  QWidget::changeEvent(event);
}
