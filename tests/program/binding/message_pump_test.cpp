// Long work on the user-interface thread keeps its windows alive; other threads only
// give up their time.
#include "program/binding/message_pump.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/program/offscreen_app.h"

namespace {

TEST(MessagePump, WaitingEventsAreHandledOnTheUserInterfaceThreadOnly) {
  progtest::OffscreenApp();
  int handled = 0;
  QObject receiver;
  QMetaObject::invokeMethod(&receiver, [&] { ++handled; }, Qt::QueuedConnection);
  // Another thread's pump leaves this thread's events alone.
  std::thread worker([] { PumpMessages(); });
  worker.join();
  EXPECT_EQ(handled, 0);
  PumpMessages();
  EXPECT_EQ(handled, 1);
}

}  // namespace
