#include "program/framework/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

namespace fw {

namespace {

struct Posted {
  GuiWork kind;
  std::function<void()> work;
};

struct Queue {
  std::mutex mutex;
  std::deque<Posted> work;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Runs what has been posted so far (GUI thread).
void RunPosted() {
  std::deque<Posted> work;
  {
    std::lock_guard<std::mutex> lock(TheQueue().mutex);
    work.swap(TheQueue().work);
  }
  for (Posted& posted : work) posted.work();
}

}  // namespace

bool PostToGuiThread(std::function<void()> work, GuiWork kind) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !work) return false;
  {
    std::lock_guard<std::mutex> lock(TheQueue().mutex);
    TheQueue().work.push_back(Posted{kind, std::move(work)});
  }
  QMetaObject::invokeMethod(app, [] { RunPosted(); }, Qt::QueuedConnection);
  return true;
}

void RunHandOvers() {
  if (QCoreApplication::instance() == nullptr || !IsGuiThread()) return;
  std::deque<Posted> handOvers;
  {
    std::lock_guard<std::mutex> lock(TheQueue().mutex);
    std::deque<Posted>& queued = TheQueue().work;
    // The notices stay, in their order, for the wake-ups already on their way.
    const auto notices = std::stable_partition(queued.begin(), queued.end(),
                                               [](const Posted& p) { return p.kind == GuiWork::kNotice; });
    std::move(notices, queued.end(), std::back_inserter(handOvers));
    queued.erase(notices, queued.end());
  }
  for (Posted& posted : handOvers) posted.work();
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace fw
