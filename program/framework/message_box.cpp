/*
 * Puts up a message box and translates between the program's own button and answer numbers and
 * Qt's. ShowMessage builds a request with the shared title and offers it to the installed handler
 * first; only without one does a real box open. The handler and title are shared by the whole
 * process and have no lock.
 */
#include "program/framework/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <utility>

namespace fw {

namespace {
// Made on first use, so it is ready even for a call during static initialisation.
MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}
QString& Title() {
  static QString title;
  return title;
}

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Stop: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
  // The caller gets the old handler back and can reinstall it when done.
  return std::exchange(Handler(), std::move(handler));
}

void SetMessageTitle(const QString& title) { Title() = title; }
QString MessageTitle() { return Title(); }

int ShowMessage(const QString& text, MsgIcon icon, int buttons, QWidget* parent) {
  MessageRequest request{Title(), text, icon, buttons};
  if (Handler()) return Handler()(request);
  // With no application no box can open: a plain OK box counts as confirmed, and a box with a
  // choice as cancelled.
  if (qApp == nullptr) return buttons == kMbOk ? kIdOk : kIdCancel;

  QMessageBox box(ToQtIcon(icon), request.title, text, QMessageBox::NoButton,
                  parent != nullptr ? parent : QApplication::activeWindow());
  switch (buttons) {
    case kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case kMbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // Escape also ends up here as a button: Cancel where there is one, No in a Yes/No box, OK when
  // it stands alone.
  switch (box.exec()) {
    case QMessageBox::Ok: return kIdOk;
    case QMessageBox::Yes: return kIdYes;
    case QMessageBox::No: return kIdNo;
    default: return kIdCancel;
  }
}

}  // namespace fw
