// The idle tracker counts the user's input only: keys and the mouse start the idle time
// again; timers, paints and posted events do not.
#include "program/framework/idle_tracker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "framework_test_support.h"
#include "platform/clock.h"

namespace {

class IdleTrackerTest : public ::testing::Test, fwtest::UsesQt {
 protected:
  IdleTrackerTest() : clock(0) {
    // The start is not zero so that a tracker that forgot to note its starting time would be
    // caught: after the advance by 60000 it would report 61000 instead of 60000.
    clock.SetMonotonicMs(1000);
    plat::SetClockForTesting(&clock);
  }
  // The body of a destructor runs before the members are destroyed, so the fake clock is taken out
  // while it still exists.
  ~IdleTrackerTest() override { plat::SetClockForTesting(nullptr); }
  plat::FakeClock clock;
};

TEST_F(IdleTrackerTest, OnlyUserInputStartsTheIdleTimeAgain) {
  QWidget window;
  window.show();
  fw::CIdleTracker tracker;
  clock.Advance(60000);
  EXPECT_EQ(tracker.IdleMs(), 60000);

  // A timer firing, a repaint and a posted event are no input.
  bool fired = false;
  QTimer::singleShot(0, [&fired] { fired = true; });
  window.update();
  QApplication::postEvent(&window, new QEvent(QEvent::User));
  while (!fired) QApplication::processEvents();
  // The timer may fire before the repaint and the posted event are handled, so one more pass
  // delivers what is left. The fake clock stands still meanwhile, which is why the idle time can
  // be compared exactly.
  QApplication::processEvents();
  EXPECT_EQ(tracker.IdleMs(), 60000);

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(&window, &key);
  EXPECT_EQ(tracker.IdleMs(), 0);

  // The time must move on first, or the 0 below could be left over from the key press.
  clock.Advance(5000);
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 4), QPointF(3, 4), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  EXPECT_EQ(tracker.IdleMs(), 0);

  clock.Advance(7000);
  tracker.Restart();
  EXPECT_EQ(tracker.IdleMs(), 0);
}

TEST(IdleTrackerKinds, InputEventsAreTheUsersOwn) {
  for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::MouseButtonPress, QEvent::MouseMove,
                         QEvent::Wheel, QEvent::TouchBegin, QEvent::TabletMove}) {
    EXPECT_TRUE(fw::CIdleTracker::IsUserInput(t)) << t;
  }
  // Showing, activating, focusing and entering can also happen when the program itself opens or
  // moves a window, so none of them counts as input.
  for (QEvent::Type t : {QEvent::Timer, QEvent::Paint, QEvent::UpdateRequest, QEvent::User, QEvent::Show,
                         QEvent::WindowActivate, QEvent::FocusIn, QEvent::Enter}) {
    EXPECT_FALSE(fw::CIdleTracker::IsUserInput(t)) << t;
  }
}

}  // namespace
