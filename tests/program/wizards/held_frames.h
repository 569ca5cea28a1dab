// Holds a simulated device before it answers each frame until the test lets it go, so
// that the test can look at a page while exchanges remain: the page's own timer brings
// the task's progress to its bar and rows, and the test takes what they show at that
// timer's next tick, then lets the frame be answered.
#pragma once

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/devices/simulated_device.h"

namespace wiztest {

class HeldFrames {
 public:
  // Once the test looks (LookAt), the device holds every frame until the test has looked.
  explicit HeldFrames(simdev::SimulatedDevice& device) : state_(std::make_shared<State>()) { Arm(state_, device); }
  ~HeldFrames() { Stop(); }
  HeldFrames(const HeldFrames&) = delete;
  HeldFrames& operator=(const HeldFrames&) = delete;

  // Each frame held is let go once `look` has run on the GUI thread at a tick of `timer`
  // (after the page's own handler of that tick).
  void LookAt(QTimer* timer, std::function<void()> look) {
    look_ = std::move(look);
    QObject::connect(timer, &QTimer::timeout, &context_, [this] {
      if (!Holding()) return;
      look_();
      Release();
    });
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->looking = true;
  }
  // No frame is held any more (the one held now is let go).
  void Stop() {
    QObject::disconnect(&context_, nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopped = true;
    state_->holding = false;
    state_->changed.notify_all();
  }
  // The frames held so far.
  int Held() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool looking = false;
    bool holding = false;
    bool stopped = false;
    int held = 0;
  };

  // The action holds the frame and arms itself for the next one; it keeps the state alive
  // by itself, as the device may outlive this object.
  static void Arm(const std::shared_ptr<State>& state, simdev::SimulatedDevice& device) {
    device.BeforeFrame([](const std::vector<uint8_t>&) { return true; },
                       [state, &device] {
                         std::unique_lock<std::mutex> lock(state->mutex);
                         if (state->stopped) return;
                         if (state->looking) {
                           state->holding = true;
                           ++state->held;
                           state->changed.wait(lock, [&state] { return !state->holding || state->stopped; });
                           if (state->stopped) return;
                         }
                         lock.unlock();
                         Arm(state, device);
                       });
  }
  bool Holding() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->holding;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->holding = false;
    state_->changed.notify_all();
  }

  std::shared_ptr<State> state_;
  std::function<void()> look_;
  QObject context_;
};

}  // namespace wiztest
