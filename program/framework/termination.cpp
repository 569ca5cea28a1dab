#include "program/framework/termination.h"

#include <QApplication>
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

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
  errno = saved;
}

void EndAsExitDoes() {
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
    // Out of the notifier's own call: closing may run a modal save question.
    QTimer::singleShot(0, qApp, &EndAsExitDoes);
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  return true;
}

}  // namespace fw
