#include "program/framework/termination.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "program/framework/frame_wnd.h"
#include "program/framework/win_app.h"

namespace fw {
namespace {

// The handler may only write a byte; the event loop reads it and does the work.
int g_signalPipe[2] = {-1, -1};

// How long the end waits for the code of a cancelled modal dialog to go on.
constexpr int kModalUnwindMs = 50;

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
  errno = saved;
}

bool g_requested = false;

void EndAsExitDoes() {
  // A modal dialog runs its own event loop on the stack of the code that opened it, and
  // the windows it belongs to must outlive it. It is closed first, whether or not it
  // would take Cancel; the main window closes once that code has had its answer and left
  // the dialog's loop.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(QDialog::Rejected);
    } else {
      modal->close();
    }
    QTimer::singleShot(kModalUnwindMs, qApp, [] { EndAsExitDoes(); });
    return;
  }
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd != nullptr) {
    // A refusal (the user keeps a document open) keeps the program running, as with Exit.
    app->m_pMainWnd->close();
  } else {
    QApplication::quit();
  }
}

}  // namespace

bool InstallTerminationHandler() {
  if (g_signalPipe[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return false;
  auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char drain[16];
    while (::read(g_signalPipe[1], drain, sizeof drain) > 0) {
    }
    g_requested = true;
    // Out of the notifier's own call: closing may run a modal save question.
    ContinueTermination();
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
  return true;
}

bool TerminationRequested() { return g_requested; }

void ContinueTermination() { QTimer::singleShot(0, qApp, [] { EndAsExitDoes(); }); }

}  // namespace fw
