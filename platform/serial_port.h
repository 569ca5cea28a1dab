// A serial port on a Linux tty in place of the Windows comm calls: exclusive open, raw
// mode without echo or flow control, any baud rate, modem lines, break, queue counts,
// purge, and reads and writes that wait with a timeout on the monotonic clock.
// "COM n" numbers are resolved to device paths in platform/com_ports.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <string>

namespace plat {

enum class SerialStatus {
  Ok,
  Timeout,          // the deadline passed before the read or write completed
  InUse,            // the port is held open by someone else (or by another object here)
  NotFound,         // no such device, or no path behind a COM number
  NoAccess,         // the device exists but may not be opened (permissions)
  Disconnected,     // the other end is gone (pseudo-terminal closed, adapter unplugged)
  NotSupported,     // the device has no such function (modem lines or break on a pty)
  InvalidArgument,  // a setting the port cannot take (data bits, rate 0, ...)
  NotOpen,          // the object has no open port
  IoError,          // any other failure; see LastErrno()
};

// A short English name ("Ok", "InUse", ...) for messages and test output.
const char* SerialStatusName(SerialStatus status);

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };

struct SerialSettings {
  uint32_t baudRate = 9600;
  unsigned dataBits = 8;  // 5 to 8
  SerialParity parity = SerialParity::None;
  // One and a half stop bits exist only with 5 data bits on real UARTs; the tty layer
  // knows only one or two, so OneAndHalf is sent as two.
  SerialStopBits stopBits = SerialStopBits::One;
};

// The result of a timed read or write: the status and the bytes moved before it ended
// (a timeout or a disconnection can come after part of the data).
struct SerialIo {
  SerialStatus status = SerialStatus::Ok;
  size_t count = 0;
};

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;

  // Opens the device exclusively and applies the settings in raw mode. A port that is
  // already open anywhere, this process included, gives InUse. DTR and RTS are raised;
  // a device without modem lines (a pseudo-terminal) is still opened.
  SerialStatus Open(const std::string& path, const SerialSettings& settings = {});
  // The same through the COM number mapping; NotFound when no path stands behind it.
  SerialStatus OpenCom(unsigned number, const SerialSettings& settings = {});
  // Gives up the port; nothing happens when it is closed (Ok). A descriptor the system
  // refuses to close is given up all the same; the answer then says why.
  SerialStatus Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The device number of the open line (st_rdev), the same whatever name led to it (a
  // link such as /dev/serial/by-id/...); 0 when closed or not a character device.
  uint64_t DeviceNumber() const;
  // errno of the last failure (0 after a success that had nothing to report).
  int LastErrno() const { return lastErrno_; }

  // Applies rate, data bits, parity and stop bits. Rates without a B-constant go through
  // termios2; a driver that cannot take them answers InvalidArgument or IoError.
  SerialStatus Configure(const SerialSettings& settings);
  // The output rate the device reports now.
  SerialStatus GetBaudRate(uint32_t& rate);

  SerialStatus SetDtr(bool on);
  SerialStatus SetRts(bool on);
  SerialStatus SetBreak(bool on);

  // Bytes received and not yet read / written and not yet sent.
  SerialStatus InputCount(size_t& count);
  SerialStatus OutputCount(size_t& count);
  // Drops what waits in the input and/or output queue.
  SerialStatus Purge(bool input, bool output);

  // Waits up to timeoutMs for n bytes; Ok when all came, else Timeout (or Disconnected)
  // with the bytes that did come. A timeout of 0 takes only what is waiting.
  SerialIo Read(void* buffer, size_t n, uint32_t timeoutMs);
  // Returns as soon as at least one byte came (up to n), or Timeout with none.
  SerialIo ReadSome(void* buffer, size_t n, uint32_t timeoutMs);
  // Waits up to timeoutMs until all n bytes were handed to the device.
  SerialIo Write(const void* buffer, size_t n, uint32_t timeoutMs);
  // Waits up to timeoutMs until input is waiting (or the other end is gone); reads
  // nothing. Ok when input came, Timeout when none did.
  SerialStatus WaitForInput(uint32_t timeoutMs);

 private:
  SerialStatus Fail(int err);
  SerialStatus ModemLines(int request, int bits);
  SerialIo ReadImpl(uint8_t* buffer, size_t n, uint32_t timeoutMs, bool all);

  int fd_ = -1;
  std::string path_;
  int lastErrno_ = 0;
  // The settings the line has now (a rate of 0 before the first): a change of rate first
  // waits until what was written at the old rate has had the time to leave the line.
  SerialSettings line_{0};
  std::chrono::steady_clock::time_point lineBusyUntil_{};
};

}  // namespace plat
