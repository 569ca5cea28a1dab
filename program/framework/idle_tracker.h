// How long the user has left the program alone. Only the user's own input counts:
// keys, mouse buttons, mouse movement, the wheel, touch and tablet events. Timers,
// paints and posted messages do not, so a program whose windows keep refreshing
// themselves still becomes idle.
//
// The tracker watches every event of the application (an application-wide event filter)
// and reads the platform clock's monotonic count, so that tests drive it with a fake
// clock.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

namespace fw {

class CIdleTracker : public QObject {
  Q_OBJECT

 public:
  // Watches the running QApplication; the idle time starts now.
  CIdleTracker();
  ~CIdleTracker() override;

  // Milliseconds since the last user input (or since Restart).
  int64_t IdleMs() const;
  // Counts as input: the idle time starts again now.
  void Restart();
  // True for the event types that are the user's own input.
  static bool IsUserInput(int eventType);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::atomic<int64_t> lastInputMs_;
};

}  // namespace fw
