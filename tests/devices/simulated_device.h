// The base of every simulated device. A thread reads the requests that arrive on the
// master side of a pseudo-terminal, lets the subclass find the frames in them and answer
// from its memory image, and sends the answers back, paced at a chosen line rate and
// spoilt on request by the fault switches.
//
// A subclass must call Stop() in its own destructor: the thread calls the subclass's
// functions, and must be gone before that part of the object is.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/devices/frame_log.h"
#include "tests/devices/pty_pair.h"

namespace simdev {

// How long a fault switch stays on: off, for the next reply only, or for every reply.
enum class Arm { Off, Next, Always };

class SimulatedDevice {
 public:
  // With a COM number other than 0 the slave's path is mapped to it in the registry (and
  // unmapped again when the device goes).
  explicit SimulatedDevice(unsigned comNumber = 0);
  virtual ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  void Start();
  // Ends the thread at once, even in the middle of a delay or a paced reply. Idempotent.
  // Called from the device's own thread (an action below), it ends the thread once the
  // action returns; the destructor joins it.
  void Stop();

  const std::string& PortPath() const { return pty_.SlavePath(); }
  unsigned ComNumber() const { return comNumber_; }
  FrameLog& Log() { return log_; }

  void SetMemory(std::vector<uint8_t> image);
  std::vector<uint8_t> Memory() const;

  // Replies leave no faster than the line would carry them at this rate (10 bits a byte);
  // 0 sends them at once.
  void SetBaudRate(uint32_t baud);

  // Fault switches. Each applies to replies only (a request without a reply leaves a
  // Next switch armed).
  void SetSilent(Arm arm);                                  // the reply is not sent
  void SetCorruptChecksum(Arm arm);                         // see CorruptChecksum()
  void SetNoise(Arm arm, std::vector<uint8_t> noise);       // bytes sent before the reply
  void SetCutShort(Arm arm, size_t keepBytes);              // only the first bytes are sent
  void SetDelay(Arm arm, uint32_t ms);                      // wait before the reply
  void SetVanish(Arm arm, size_t afterBytes);               // close the master mid-reply
  // The reply this device sent before goes out in place of the one it made (it acted on
  // the frame all the same): a reply to another request, as a line that delivers an old
  // answer late gives one. Nothing goes out when it sent none before.
  void SetReplyToAnother(Arm arm);
  void ClearFaults();

  // The device is pulled out now, between requests: it answers nothing more and its line
  // goes, as with the vanish switch, but without a reply cut short. The COM mapping stays
  // (it names a path that is no longer there).
  void PullOut();

  // The master was closed by the vanish switch or by PullOut.
  bool Vanished() const { return vanished_.load(); }
  // The device pulled out (or vanished) is plugged back in, holding all it held (memory,
  // clock, trip, switches): a new line behind the same COM number (PortPath() changes), on
  // which it answers again. From the test's thread, not from an action.
  void PlugBack();

  // ---- acting between two frames ----
  // An action runs on the device's own thread between two frames: after one reply went
  // out and before the next frame is answered, with no lock of the device held, so that it
  // may call any public function of any simulator (a logger's LogOn, a reader's
  // SetDataArea, PullOut of this very device). Several actions may wait at once; each runs
  // once. An action that a stopped device never reaches never runs.
  //
  // The action runs once the n-th frame from now (n >= 1) has been answered; a frame the
  // device does not answer counts as well, once it was taken.
  void AfterFrames(int n, std::function<void()> action);
  // The action runs just before the first frame that `match` accepts (the whole frame as
  // received) is answered, and the reply is made from the memory as the action left it.
  // `match` runs on the device's thread under the actions' own lock: it only looks at the
  // frame.
  void BeforeFrame(std::function<bool(const std::vector<uint8_t>& frame)> match,
                   std::function<void()> action);
  // The actions that have run so far.
  int ActionsRun() const;
  // Waits until every action armed so far has run; false when one still waits after limit.
  bool WaitActionsDone(std::chrono::milliseconds limit) const;

 protected:
  // What the parser found at the start of the received bytes: a complete frame of
  // `frame` bytes, `skip` bytes to throw away, or (both 0) that more bytes are needed.
  struct Parse {
    size_t frame = 0;
    size_t skip = 0;
    static Parse More() { return {}; }
    static Parse Frame(size_t n) { return {n, 0}; }
    static Parse Skip(size_t n) { return {0, n}; }
  };

  virtual Parse ParseFrame(const uint8_t* data, size_t size) = 0;
  // The reply to one frame; empty for none. Runs with the memory lock held, so Image()
  // may be read and written.
  virtual std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) = 0;
  // Spoils the reply's checksum; the default flips every bit of the last byte.
  virtual void CorruptChecksum(std::vector<uint8_t>& reply);

  std::vector<uint8_t>& Image() { return image_; }
  // Runs f(memory) with the memory lock held, the lock HandleFrame runs under, for a
  // change of the memory that no frame may see half done.
  template <typename F>
  decltype(auto) WithImage(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(image_);
  }

  // For HandleFrame (the lock is held): the line rate the port was set to when the
  // frame's first byte arrived, and the rate the device's replies go out at from now on
  // (logged with them; paced at it when pace is set).
  uint32_t FrameLineRate() const { return frameRate_; }
  void SetSendRateLocked(uint32_t rate, bool pace) {
    sendRate_ = rate;
    baud_ = pace ? rate : 0;
  }
  // For HandleFrame (the lock is held): the reply being made vanishes after its first
  // bytes (see SetVanish), for a device that goes at a chosen request.
  void ArmVanishLocked(size_t afterBytes) { vanish_ = Switch{Arm::Next, afterBytes}; }
  // For HandleFrame (the lock is held): the reply being made waits ms first (see SetDelay),
  // for a device that is slow to answer a chosen request.
  void ArmDelayLocked(uint32_t ms) { delay_ = Switch{Arm::Next, ms}; }

 private:
  struct Switch {
    Arm arm = Arm::Off;
    size_t value = 0;
    // Reads the switch for one reply and disarms a Next switch.
    bool Take(size_t& out) {
      if (arm == Arm::Off) return false;
      out = value;
      if (arm == Arm::Next) arm = Arm::Off;
      return true;
    }
  };

  // An action waiting for its frame: a count of frames still to be answered (AfterFrames),
  // or a match (BeforeFrame).
  struct PendingAction {
    int frames = 0;
    std::function<bool(const std::vector<uint8_t>&)> match;
    std::function<void()> action;
  };

  // Takes the actions that are due out of the list (the BeforeFrame ones that accept the
  // frame, or the AfterFrames ones whose count a frame ends) and runs them in the order
  // they were armed.
  void RunActionsBefore(const std::vector<uint8_t>& frame);
  void RunActionsAfter();
  void RunActions(std::vector<std::function<void()>> due);

  void Run();
  void ProcessInput(std::vector<uint8_t>& rx, int64_t& rxStartMs, uint32_t& rxRate);
  // The line rate the slave side is set to now (0 when it cannot be read).
  uint32_t LineRateNow() const;
  void Deliver(std::vector<uint8_t> reply);
  // Writes bytes to the master, paced; false when stopped or the master failed.
  bool Send(const std::vector<uint8_t>& bytes, size_t& sent);
  // Sleeps, waking early on Stop(); false when stopped.
  bool SleepNs(int64_t ns);
  bool WaitWritable();
  // Waits (a second at most, less once stopped) until the client has taken the bytes sent.
  void DrainToClient();
  void DoVanish();

  PtyPair pty_;
  unsigned comNumber_ = 0;
  FrameLog log_;

  mutable std::mutex mutex_;  // image_, the switches, baud_
  std::vector<uint8_t> image_;
  uint32_t baud_ = 0;
  uint32_t sendRate_ = 0;
  uint32_t frameRate_ = 0;
  Switch silent_, corrupt_, noise_, cut_, delay_, vanish_, another_;
  std::vector<uint8_t> noiseBytes_;
  std::vector<uint8_t> lastReply_;  // the last reply made, before any switch spoilt it

  mutable std::mutex actionsMutex_;  // pending_ and the counts
  mutable std::condition_variable actionsChanged_;
  std::vector<PendingAction> pending_;
  int actionsArmed_ = 0;
  int actionsRun_ = 0;

  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> vanished_{false};
  std::thread thread_;
};

}  // namespace simdev
