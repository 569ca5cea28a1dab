// The program's message boxes. Every box goes through one service so that tests can
// capture what would be shown (and answer it) instead of opening a window.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace fw {

enum class MsgIcon { None, Stop, Question, Exclamation, Information };

// Button sets and answers keep the Windows numbering, which the calling code compares.
enum MsgButtons { kMbOk = 0, kMbOkCancel = 1, kMbYesNoCancel = 3, kMbYesNo = 4 };
enum MsgAnswer { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct MessageRequest {
  QString title;
  QString text;
  MsgIcon icon = MsgIcon::None;
  int buttons = kMbOk;
};

using MessageHandler = std::function<int(const MessageRequest&)>;

// Installs a handler that answers every box instead of showing it; an empty handler
// restores the real boxes. Returns the handler that was installed before.
MessageHandler SetMessageHandler(MessageHandler handler);

// Shows a box with the application's title (see SetMessageTitle) and returns the answer.
int ShowMessage(const QString& text, MsgIcon icon, int buttons = kMbOk, QWidget* parent = nullptr);

// The title every box carries; the application sets it when its title is known.
void SetMessageTitle(const QString& title);
QString MessageTitle();

}  // namespace fw
