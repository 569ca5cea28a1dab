#include "program/framework/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

namespace fw {

namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> work;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Runs what has been posted so far (GUI thread).
void RunPosted() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(TheQueue().mutex);
    work.swap(TheQueue().work);
  }
  for (std::function<void()>& w : work) w();
}

}  // namespace

bool PostToGuiThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !work) return false;
  {
    std::lock_guard<std::mutex> lock(TheQueue().mutex);
    TheQueue().work.push_back(std::move(work));
  }
  QMetaObject::invokeMethod(app, [] { RunPosted(); }, Qt::QueuedConnection);
  return true;
}

void RunPostedWork() {
  if (QCoreApplication::instance() == nullptr || !IsGuiThread()) return;
  RunPosted();
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace fw
