#include "tests/devices/simulated_device.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

#include "tests/devices/com_mapping.h"

namespace simdev {
namespace {

// A request that never completes cannot make the device hoard memory.
constexpr size_t kMaxPending = 64 * 1024;
// How long a vanishing device waits for the client to take the bytes already sent, so that
// the client sees them before the hangup, as from a real device pulled out mid-reply.
constexpr int64_t kVanishDrainNs = 1'000'000'000;

int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A real device answers on a processor of its own, whatever the computer is doing. The
// simulator's thread stands in for that processor: on a busy machine an ordinary thread
// may wait for the processor longer than the reply window of a comm profile, and the
// client would take the device for a silent one, or the rate a request came at would be
// read only after the client had moved the line on. A real-time priority lets the thread
// answer as soon as a frame arrives. The thread sleeps in poll between frames and holds
// the processor only while it handles one. Where the process may not raise its priority
// (no privilege), the thread keeps the ordinary one.
constexpr int kDevicePriority = 10;

void AnswerWithoutWaitingForTheProcessor(std::thread& thread) {
  sched_param param{};
  param.sched_priority = std::min(kDevicePriority, ::sched_get_priority_max(SCHED_FIFO));
  [[maybe_unused]] const int failed = ::pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

timespec ToTimespec(int64_t ns) {
  if (ns < 0) ns = 0;
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

SimulatedDevice::SimulatedDevice(unsigned comNumber) : comNumber_(comNumber) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  if (comNumber_ != 0 && !MapComPort(comNumber_, pty_.SlavePath())) {
    ::close(wakeFd_);
    throw std::runtime_error("cannot map COM" + std::to_string(comNumber_));
  }
}

SimulatedDevice::~SimulatedDevice() {
  Stop();
  if (comNumber_ != 0) UnmapComPort(comNumber_);
  ::close(wakeFd_);
}

void SimulatedDevice::Start() {
  if (thread_.joinable() || stopping_.load()) return;
  thread_ = std::thread([this] { Run(); });
  AnswerWithoutWaitingForTheProcessor(thread_);
}

void SimulatedDevice::Stop() {
  stopping_.store(true);
  uint64_t one = 1;
  // The eventfd stays readable from now on, so every later wait of the thread ends at once.
  [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  // An action of the device's own thread cannot wait for that thread: it ends by itself
  // once the action returns, and a later Stop() joins it.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void SimulatedDevice::PullOut() {
  // A reply already sent reaches the client before the line goes.
  DrainToClient();
  Stop();
  vanished_.store(true);
  pty_.CloseMaster();
}

void SimulatedDevice::PlugBack() {
  Stop();
  pty_.Reopen();
  if (comNumber_ != 0 && !MapComPort(comNumber_, pty_.SlavePath())) {
    throw std::runtime_error("cannot map COM" + std::to_string(comNumber_));
  }
  // The wake-up that stopped the old thread is taken back.
  uint64_t count = 0;
  [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
  stopping_.store(false);
  vanished_.store(false);
  Start();
}

void SimulatedDevice::SetMemory(std::vector<uint8_t> image) {
  std::lock_guard<std::mutex> lock(mutex_);
  image_ = std::move(image);
}

std::vector<uint8_t> SimulatedDevice::Memory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return image_;
}

void SimulatedDevice::SetBaudRate(uint32_t baud) {
  std::lock_guard<std::mutex> lock(mutex_);
  baud_ = baud;
}

void SimulatedDevice::SetSilent(Arm arm) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = {arm, 0};
}

void SimulatedDevice::SetCorruptChecksum(Arm arm) {
  std::lock_guard<std::mutex> lock(mutex_);
  corrupt_ = {arm, 0};
}

void SimulatedDevice::SetNoise(Arm arm, std::vector<uint8_t> noise) {
  std::lock_guard<std::mutex> lock(mutex_);
  noise_ = {arm, 0};
  noiseBytes_ = std::move(noise);
}

void SimulatedDevice::SetCutShort(Arm arm, size_t keepBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  cut_ = {arm, keepBytes};
}

void SimulatedDevice::SetDelay(Arm arm, uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = {arm, ms};
}

void SimulatedDevice::SetVanish(Arm arm, size_t afterBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  vanish_ = {arm, afterBytes};
}

void SimulatedDevice::SetReplyToAnother(Arm arm) {
  std::lock_guard<std::mutex> lock(mutex_);
  another_ = {arm, 0};
}

void SimulatedDevice::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = corrupt_ = noise_ = cut_ = delay_ = vanish_ = another_ = Switch{};
  noiseBytes_.clear();
}

void SimulatedDevice::AfterFrames(int n, std::function<void()> action) {
  std::lock_guard<std::mutex> lock(actionsMutex_);
  pending_.push_back(PendingAction{std::max(n, 1), nullptr, std::move(action)});
  ++actionsArmed_;
}

void SimulatedDevice::BeforeFrame(std::function<bool(const std::vector<uint8_t>& frame)> match,
                                  std::function<void()> action) {
  std::lock_guard<std::mutex> lock(actionsMutex_);
  pending_.push_back(PendingAction{0, std::move(match), std::move(action)});
  ++actionsArmed_;
}

int SimulatedDevice::ActionsRun() const {
  std::lock_guard<std::mutex> lock(actionsMutex_);
  return actionsRun_;
}

bool SimulatedDevice::WaitActionsDone(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(actionsMutex_);
  return actionsChanged_.wait_for(lock, limit, [this] { return actionsRun_ == actionsArmed_; });
}

void SimulatedDevice::RunActionsBefore(const std::vector<uint8_t>& frame) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> lock(actionsMutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->match && it->match(frame)) {
        due.push_back(std::move(it->action));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  RunActions(std::move(due));
}

void SimulatedDevice::RunActionsAfter() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> lock(actionsMutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (!it->match && --it->frames == 0) {
        due.push_back(std::move(it->action));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  RunActions(std::move(due));
}

void SimulatedDevice::RunActions(std::vector<std::function<void()>> due) {
  if (due.empty()) return;
  // No lock of the device is held here: the action may call anything.
  for (std::function<void()>& action : due) {
    if (action) action();
  }
  std::lock_guard<std::mutex> lock(actionsMutex_);
  actionsRun_ += static_cast<int>(due.size());
  actionsChanged_.notify_all();
}

void SimulatedDevice::CorruptChecksum(std::vector<uint8_t>& reply) {
  if (!reply.empty()) reply.back() ^= 0xFF;
}

bool SimulatedDevice::SleepNs(int64_t ns) {
  const int64_t end = NowNs() + ns;
  for (;;) {
    if (stopping_.load()) return false;
    int64_t left = end - NowNs();
    if (left <= 0) return true;
    pollfd p{wakeFd_, POLLIN, 0};
    timespec ts = ToTimespec(left);
    int r = ::ppoll(&p, 1, &ts, nullptr);
    if (r > 0) return false;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool SimulatedDevice::WaitWritable() {
  pollfd p[2] = {{pty_.Master(), POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    if (stopping_.load()) return false;
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || p[1].revents != 0) return false;
    if (p[0].revents & (POLLERR | POLLNVAL)) return false;
    if (p[0].revents & POLLOUT) return true;
  }
}

bool SimulatedDevice::Send(const std::vector<uint8_t>& bytes, size_t& sent) {
  uint32_t baud;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    baud = baud_;
  }
  sent = 0;
  // Ten bits a byte: start, eight data bits, stop. Byte i has left the line completely
  // (i + 1) byte times after the start, and is written no earlier.
  const int64_t byteNs = baud == 0 ? 0 : 10'000'000'000LL / baud;
  const int64_t start = NowNs();
  while (sent < bytes.size()) {
    size_t due = bytes.size();
    if (byteNs > 0) {
      int64_t elapsed = NowNs() - start;
      due = std::min(bytes.size(), static_cast<size_t>(elapsed / byteNs));
      if (due <= sent) {
        if (!SleepNs(start + static_cast<int64_t>(sent + 1) * byteNs - NowNs())) return false;
        continue;
      }
    }
    ssize_t w = ::write(pty_.Master(), bytes.data() + sent, due - sent);
    if (w > 0) {
      sent += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      if (!WaitWritable()) return false;
      continue;
    }
    return false;
  }
  return true;
}

void SimulatedDevice::DrainToClient() {
  // Let the client take what was sent: a real device pulled out leaves the bytes already
  // received in the port. The bytes reach the slave's queue shortly after the write, so
  // its count means something only after a moment.
  const int64_t end = NowNs() + kVanishDrainNs;
  SleepNs(50'000'000);
  while (NowNs() < end) {
    int pending = 0;
    if (::ioctl(pty_.Slave(), FIONREAD, &pending) != 0 || pending <= 0) break;
    if (!SleepNs(1'000'000)) break;
  }
}

void SimulatedDevice::DoVanish() {
  DrainToClient();
  // Set first, so that a client that sees the hangup also sees the device as vanished.
  vanished_.store(true);
  pty_.CloseMaster();
}

void SimulatedDevice::Deliver(std::vector<uint8_t> reply) {
  bool silent = false, corrupt = false, noise = false, cut = false, delay = false, vanish = false;
  size_t ignored = 0, keep = 0, delayMs = 0, vanishAfter = 0;
  std::vector<uint8_t> noiseBytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    silent = silent_.Take(ignored);
    corrupt = corrupt_.Take(ignored);
    noise = noise_.Take(ignored);
    cut = cut_.Take(keep);
    delay = delay_.Take(delayMs);
    vanish = vanish_.Take(vanishAfter);
    if (noise) noiseBytes = noiseBytes_;
    if (another_.Take(ignored)) {
      std::swap(reply, lastReply_);
      if (reply.empty()) silent = true;
    } else {
      lastReply_ = reply;
    }
  }
  if (silent) return;
  if (corrupt) CorruptChecksum(reply);
  if (cut && keep < reply.size()) reply.resize(keep);
  if (delay && !SleepNs(static_cast<int64_t>(delayMs) * 1'000'000)) return;

  std::vector<uint8_t> bytes;
  if (noise) bytes = noiseBytes;
  size_t limit = bytes.size() + (vanish ? std::min(vanishAfter, reply.size()) : reply.size());
  bytes.insert(bytes.end(), reply.begin(), reply.end());
  bytes.resize(limit);

  LoggedFrame entry;
  entry.direction = Direction::FromDevice;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entry.lineRate = sendRate_;
  }
  entry.startMs = MonotonicNowMs();
  size_t sent = 0;
  bool ok = Send(bytes, sent);
  entry.endMs = MonotonicNowMs();
  entry.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sent));
  log_.Add(std::move(entry));
  if (ok && vanish) DoVanish();
}

uint32_t SimulatedDevice::LineRateNow() const {
  termios tio{};
  if (pty_.Slave() < 0 || ::tcgetattr(pty_.Slave(), &tio) != 0) return 0;
  static constexpr struct {
    speed_t code;
    uint32_t rate;
  } kRates[] = {{B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},
                {B4800, 4800},   {B9600, 9600},   {B19200, 19200}, {B38400, 38400},
                {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  const speed_t code = ::cfgetospeed(&tio);
  for (const auto& r : kRates) {
    if (r.code == code) return r.rate;
  }
  return 0;
}

void SimulatedDevice::ProcessInput(std::vector<uint8_t>& rx, int64_t& rxStartMs,
                                   uint32_t& rxRate) {
  while (!rx.empty() && !stopping_.load() && !vanished_.load()) {
    Parse p = ParseFrame(rx.data(), rx.size());
    const int64_t now = MonotonicNowMs();
    if (p.skip > 0) {
      size_t n = std::min(p.skip, rx.size());
      log_.Add({Direction::Discarded, rxStartMs, now, std::vector<uint8_t>(rx.begin(), rx.begin() + n)});
      rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
      rxStartMs = now;
      continue;
    }
    if (p.frame == 0 || p.frame > rx.size()) {
      if (rx.size() > kMaxPending) {
        log_.Add({Direction::Discarded, rxStartMs, now, rx});
        rx.clear();
      }
      return;
    }
    std::vector<uint8_t> frame(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(p.frame));
    rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(p.frame));
    log_.Add({Direction::ToDevice, rxStartMs, now, frame, rxRate});
    const uint32_t frameRate = rxRate;
    rxStartMs = now;
    RunActionsBefore(frame);
    // An action may have pulled the device out: the frame then goes unanswered.
    if (stopping_.load() || vanished_.load()) return;
    std::vector<uint8_t> reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frameRate_ = frameRate;
      reply = HandleFrame(frame.data(), frame.size());
    }
    if (!reply.empty()) Deliver(std::move(reply));
    RunActionsAfter();
  }
}

void SimulatedDevice::Run() {
  std::vector<uint8_t> rx;
  int64_t rxStartMs = 0;
  uint32_t rxRate = 0;
  uint8_t chunk[4096];
  while (!stopping_.load() && !vanished_.load()) {
    pollfd p[2] = {{pty_.Master(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    if (p[0].revents & POLLIN) {
      ssize_t n = ::read(pty_.Master(), chunk, sizeof chunk);
      if (n > 0) {
        if (rx.empty()) {
          rxStartMs = MonotonicNowMs();
          rxRate = LineRateNow();
        }
        rx.insert(rx.end(), chunk, chunk + n);
        ProcessInput(rx, rxStartMs, rxRate);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      }
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The pair holds the slave open, so this is not expected; do not spin on it.
      if (!SleepNs(10'000'000)) return;
    }
  }
}

}  // namespace simdev
