#include "platform/serial_port.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/com_ports.h"

namespace plat {

namespace detail {
// In serial_termios2.cpp, which alone sees the kernel's termios2.
int SetArbitraryBaudRate(int fd, uint32_t rate);
int GetActualBaudRate(int fd, uint32_t& rate);
}  // namespace detail

namespace {

struct RateConstant {
  uint32_t rate;
  speed_t constant;
};

constexpr RateConstant kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool StandardRate(uint32_t rate, speed_t& constant) {
  for (const RateConstant& r : kRates) {
    if (r.rate == rate) {
      constant = r.constant;
      return true;
    }
  }
  return false;
}

// The deadlines of reads and writes run on CLOCK_MONOTONIC (steady_clock on Linux), so a
// change of the wall clock neither shortens nor stretches a wait.
using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that poll never wakes early.
int MsUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Errors by which a tty says that the device or its other end went away.
bool IsGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE; }

}  // namespace

const char* SerialStatusName(SerialStatus status) {
  switch (status) {
    case SerialStatus::Ok: return "Ok";
    case SerialStatus::Timeout: return "Timeout";
    case SerialStatus::InUse: return "InUse";
    case SerialStatus::NotFound: return "NotFound";
    case SerialStatus::NoAccess: return "NoAccess";
    case SerialStatus::Disconnected: return "Disconnected";
    case SerialStatus::NotSupported: return "NotSupported";
    case SerialStatus::InvalidArgument: return "InvalidArgument";
    case SerialStatus::NotOpen: return "NotOpen";
    case SerialStatus::IoError: return "IoError";
  }
  return "Unknown";
}

SerialPort::~SerialPort() { Close(); }

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      lastErrno_(other.lastErrno_),
      line_(other.line_),
      lineBusyUntil_(other.lineBusyUntil_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    lastErrno_ = other.lastErrno_;
    line_ = other.line_;
    lineBusyUntil_ = other.lineBusyUntil_;
  }
  return *this;
}

SerialStatus SerialPort::Fail(int err) {
  lastErrno_ = err;
  if (IsGone(err)) return SerialStatus::Disconnected;
  if (err == EINVAL) return SerialStatus::InvalidArgument;
  return SerialStatus::IoError;
}

SerialStatus SerialPort::Open(const std::string& path, const SerialSettings& settings) {
  Close();
  lastErrno_ = 0;
  if (path.empty()) return SerialStatus::NotFound;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastErrno_ = errno;
    switch (lastErrno_) {
      case ENOENT:
      case ENXIO:
      case ENODEV: return SerialStatus::NotFound;
      case EBUSY: return SerialStatus::InUse;
      case EACCES:
      case EPERM: return SerialStatus::NoAccess;
      default: return SerialStatus::IoError;
    }
  }
  // TIOCEXCL keeps other processes out at open time, but not root; the flock is what
  // refuses a second open in every case, this process included, since it belongs to
  // the open file description.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    lastErrno_ = errno;
    ::close(fd);
    return lastErrno_ == EWOULDBLOCK ? SerialStatus::InUse : SerialStatus::IoError;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    lastErrno_ = errno;
    ::close(fd);
    return lastErrno_ == ENOTTY ? SerialStatus::InvalidArgument : Fail(lastErrno_);
  }
  fd_ = fd;
  path_ = path;
  SerialStatus st = Configure(settings);
  if (st != SerialStatus::Ok) {
    int err = lastErrno_;
    Close();
    lastErrno_ = err;
    return st;
  }
  // Devices without modem lines refuse these; that is no reason to refuse the port.
  SetDtr(true);
  SetRts(true);
  lastErrno_ = 0;
  return SerialStatus::Ok;
}

SerialStatus SerialPort::OpenCom(unsigned number, const SerialSettings& settings) {
  std::string path = ResolveComPort(number);
  if (path.empty()) {
    Close();
    lastErrno_ = ENOENT;
    return SerialStatus::NotFound;
  }
  return Open(path, settings);
}

uint64_t SerialPort::DeviceNumber() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_rdev);
}

SerialStatus SerialPort::Close() {
  if (fd_ < 0) return SerialStatus::Ok;
  // The exclusive flag stays on the tty after close; clear it so that the next open by
  // another user is not refused.
  ::ioctl(fd_, TIOCNXCL);
  const int closed = ::close(fd_);  // drops the flock with the last descriptor
  const int err = errno;
  fd_ = -1;
  path_.clear();
  line_ = SerialSettings{0};
  lineBusyUntil_ = {};
  return closed == 0 ? SerialStatus::Ok : Fail(err);
}

SerialStatus SerialPort::Configure(const SerialSettings& settings) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  if (settings.baudRate == 0 || settings.dataBits < 5 || settings.dataBits > 8) {
    lastErrno_ = EINVAL;
    return SerialStatus::InvalidArgument;
  }
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return Fail(errno);
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[settings.dataBits - 5];
  switch (settings.parity) {
    case SerialParity::None: break;
    case SerialParity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case SerialParity::Even: tio.c_cflag |= PARENB; break;
    case SerialParity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  if (settings.stopBits != SerialStopBits::One) tio.c_cflag |= CSTOPB;
  // Reads never block in the driver: the waiting is done with poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  speed_t constant = B0;
  bool standard = StandardRate(settings.baudRate, constant);
  if (standard && ::cfsetspeed(&tio, constant) != 0) return Fail(errno);
  // write() returns once the kernel holds the bytes, before the line has sent them: a new
  // rate applied at once would change it under the end of a request (say the one asking
  // the device for that very rate). So the change waits for the old rate's sending time.
  if (settings.baudRate != line_.baudRate) {
    const Clock::time_point now = Clock::now();
    if (lineBusyUntil_ > now) std::this_thread::sleep_for(lineBusyUntil_ - now);
  }
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return Fail(errno);
  if (!standard) {
    int err = detail::SetArbitraryBaudRate(fd_, settings.baudRate);
    if (err != 0) return Fail(err);
  }
  line_ = settings;
  lastErrno_ = 0;
  return SerialStatus::Ok;
}

SerialStatus SerialPort::GetBaudRate(uint32_t& rate) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  int err = detail::GetActualBaudRate(fd_, rate);
  if (err != 0) return Fail(err);
  return SerialStatus::Ok;
}

SerialStatus SerialPort::ModemLines(int request, int bits) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  if (::ioctl(fd_, request, &bits) != 0) {
    lastErrno_ = errno;
    if (lastErrno_ == ENOTTY || lastErrno_ == EINVAL) return SerialStatus::NotSupported;
    return Fail(lastErrno_);
  }
  return SerialStatus::Ok;
}

SerialStatus SerialPort::SetDtr(bool on) { return ModemLines(on ? TIOCMBIS : TIOCMBIC, TIOCM_DTR); }

SerialStatus SerialPort::SetRts(bool on) { return ModemLines(on ? TIOCMBIS : TIOCMBIC, TIOCM_RTS); }

SerialStatus SerialPort::SetBreak(bool on) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) {
    lastErrno_ = errno;
    if (lastErrno_ == ENOTTY || lastErrno_ == EINVAL) return SerialStatus::NotSupported;
    return Fail(lastErrno_);
  }
  return SerialStatus::Ok;
}

SerialStatus SerialPort::InputCount(size_t& count) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return Fail(errno);
  count = n > 0 ? static_cast<size_t>(n) : 0;
  return SerialStatus::Ok;
}

SerialStatus SerialPort::OutputCount(size_t& count) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  int n = 0;
  if (::ioctl(fd_, TIOCOUTQ, &n) != 0) return Fail(errno);
  count = n > 0 ? static_cast<size_t>(n) : 0;
  return SerialStatus::Ok;
}

SerialStatus SerialPort::Purge(bool input, bool output) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  if (!input && !output) return SerialStatus::Ok;
  int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if (::tcflush(fd_, which) != 0) return Fail(errno);
  if (output) lineBusyUntil_ = {};  // nothing is left to send
  return SerialStatus::Ok;
}

SerialIo SerialPort::Read(void* buffer, size_t n, uint32_t timeoutMs) {
  return ReadImpl(static_cast<uint8_t*>(buffer), n, timeoutMs, true);
}

SerialIo SerialPort::ReadSome(void* buffer, size_t n, uint32_t timeoutMs) {
  return ReadImpl(static_cast<uint8_t*>(buffer), n, timeoutMs, false);
}

SerialIo SerialPort::ReadImpl(uint8_t* buffer, size_t n, uint32_t timeoutMs, bool all) {
  SerialIo io;
  if (fd_ < 0) {
    io.status = SerialStatus::NotOpen;
    return io;
  }
  if (n == 0) return io;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Take what is there first: a hung-up tty can still hold bytes that arrived before.
    ssize_t r = ::read(fd_, buffer + io.count, n - io.count);
    if (r > 0) {
      io.count += static_cast<size_t>(r);
      if (io.count == n || !all) return io;
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      io.status = Fail(errno);
      return io;
    }
    // r == 0 means "nothing now" in raw mode with VMIN 0; a hangup shows in poll.
    pollfd p{fd_, POLLIN, 0};
    int wait = MsUntil(deadline);
    int pr = ::poll(&p, 1, wait);
    if (pr < 0) {
      if (errno == EINTR) continue;
      io.status = Fail(errno);
      return io;
    }
    if (pr == 0) {
      if (MsUntil(deadline) > 0) continue;
      io.status = SerialStatus::Timeout;
      return io;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // Drain what is left, then report the other end as gone.
      for (;;) {
        r = ::read(fd_, buffer + io.count, n - io.count);
        if (r > 0) {
          io.count += static_cast<size_t>(r);
          if (io.count == n || !all) return io;
          continue;
        }
        if (r < 0 && errno == EINTR) continue;
        break;
      }
      lastErrno_ = (p.revents & POLLNVAL) ? EBADF : EIO;
      io.status = SerialStatus::Disconnected;
      return io;
    }
  }
}

SerialStatus SerialPort::WaitForInput(uint32_t timeoutMs) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int pr = ::poll(&p, 1, MsUntil(deadline));
    if (pr < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (pr == 0) {
      if (MsUntil(deadline) > 0) continue;
      return SerialStatus::Timeout;
    }
    if ((p.revents & POLLIN) != 0) return SerialStatus::Ok;
    lastErrno_ = (p.revents & POLLNVAL) ? EBADF : EIO;
    return SerialStatus::Disconnected;
  }
}

SerialIo SerialPort::Write(const void* buffer, size_t n, uint32_t timeoutMs) {
  SerialIo io;
  if (fd_ < 0) {
    io.status = SerialStatus::NotOpen;
    return io;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (io.count < n) {
    ssize_t w = ::write(fd_, bytes + io.count, n - io.count);
    if (w > 0) {
      io.count += static_cast<size_t>(w);
      if (line_.baudRate != 0) {
        // Start bit, data bits, parity and stop bits of each character.
        const int64_t bits = 1 + line_.dataBits + (line_.parity != SerialParity::None ? 1 : 0) +
                             (line_.stopBits != SerialStopBits::One ? 2 : 1);
        const Clock::time_point now = Clock::now();
        const auto sending =
            std::chrono::microseconds(static_cast<int64_t>(w) * bits * 1'000'000 / line_.baudRate);
        lineBusyUntil_ = std::max(lineBusyUntil_, now) + sending;
      }
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) {
      io.status = Fail(errno);
      return io;
    }
    pollfd p{fd_, POLLOUT, 0};
    int pr = ::poll(&p, 1, MsUntil(deadline));
    if (pr < 0) {
      if (errno == EINTR) continue;
      io.status = Fail(errno);
      return io;
    }
    if (pr == 0) {
      if (MsUntil(deadline) > 0) continue;
      io.status = SerialStatus::Timeout;
      return io;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      lastErrno_ = (p.revents & POLLNVAL) ? EBADF : EIO;
      io.status = SerialStatus::Disconnected;
      return io;
    }
  }
  return io;
}

}  // namespace plat
