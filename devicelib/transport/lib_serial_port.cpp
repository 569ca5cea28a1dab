#include "devicelib/transport/lib_serial_port.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/transport/port_close_guard.h"
#include "devicelib/base/tick_timer.h"
#include "vmapi.h"

namespace {

constexpr uint32_t kWriteExtraMs = 100;
constexpr uint32_t kOpenTries = 3;  // when the profile's RetryCount is 0
constexpr uint32_t kOpenRetryPauseMs = 10;

// Parity and stop bits as the profile numbers them (the code is the index).
constexpr plat::SerialParity kParities[] = {plat::SerialParity::None, plat::SerialParity::Odd,
                                            plat::SerialParity::Even, plat::SerialParity::Mark,
                                            plat::SerialParity::Space};
constexpr plat::SerialStopBits kStopBits[] = {plat::SerialStopBits::One,
                                              plat::SerialStopBits::OneAndHalf,
                                              plat::SerialStopBits::Two};

template <typename T, size_t N>
bool FromCode(const T (&values)[N], uint8_t code, T& out) {
  if (code >= N) return false;
  out = values[code];
  return true;
}

bool ToParity(uint8_t code, plat::SerialParity& parity) {
  return FromCode(kParities, code, parity);
}

bool ToStopBits(uint8_t code, plat::SerialStopBits& stopBits) {
  return FromCode(kStopBits, code, stopBits);
}

}  // namespace

CSerialPort::CSerialPort(CConnection* owner) : CPort(owner, kPortProfileSerial) {}

CSerialPort::~CSerialPort() { CSerialPort::Close(); }

void CSerialPort::RaiseModemLines() {
  // A pseudo-terminal has no modem lines; that does not make the port unusable.
  line_.SetDtr(true);
  line_.SetRts(true);
  line_.SetBreak(false);
}

int CSerialPort::Configure() {
  if (!line_.IsOpen()) return 1;
  if (owner_ == nullptr || profile_.BaudRate == 0 || profile_.DataBits == 0) {
    Fail(VMAPI_ERR_PARAMETER);
    return 0;
  }
  plat::SerialSettings settings;
  settings.baudRate = profile_.BaudRate;
  settings.dataBits = profile_.DataBits;
  bool valid = ToParity(profile_.Parity, settings.parity) &&
               ToStopBits(profile_.StopBits, settings.stopBits);
  if (!valid || line_.Configure(settings) != plat::SerialStatus::Ok) {
    Fail(VMAPI_ERR_PORT_IN_USE, true);
    line_.Close();
    CPort::Close();
    CPortCloseGuard::Instance().MarkClosed(static_cast<uint32_t>(portNumber_));
    return 0;
  }
  RaiseModemLines();
  writeMsPerByte_ = 10000 / profile_.BaudRate + 1;
  lineBaud_ = profile_.BaudRate;
  return 1;
}

int CSerialPort::Open() {
  if (!LoadProfile() || portNumber_ <= 0 || owner_ == nullptr) return 0;
  const uint32_t number = static_cast<uint32_t>(portNumber_);
  CPortCloseGuard::Instance().WaitBeforeOpen(number, kPortReopenPauseMs);
  CPort::Open();
  const uint32_t tries = profile_.RetryCount != 0 ? profile_.RetryCount : kOpenTries;
  plat::SerialStatus status = plat::SerialStatus::NotOpen;
  for (uint32_t i = 0; i < tries; ++i) {
    status = line_.OpenCom(number);
    if (status == plat::SerialStatus::Ok) break;
    if (i + 1 < tries) WaitMilliseconds(kOpenRetryPauseMs);
  }
  if (!line_.IsOpen()) {
    // Nobody holds a port whose device is not there (pulled out during an exchange, or
    // while the port was closed between two calls): the reason nothing works is that
    // nothing answers on it, not that someone else has it.
    const bool absent = gone_ || status == plat::SerialStatus::NotFound ||
                        status == plat::SerialStatus::Disconnected ||
                        (status == plat::SerialStatus::IoError && line_.LastErrno() == EIO);
    Fail(absent ? VMAPI_ERR_COMMUNICATION : VMAPI_ERR_PORT_IN_USE, true);
    return 0;
  }
  gone_ = false;
  RaiseModemLines();
  maxBaudRate_ = kSerialMaxBaudRate;
  Configure();
  if (!line_.IsOpen()) return 0;
  if (!IsBadConnection(owner_)) owner_->Error().Set(0, 0, nullptr);
  return 1;
}

int CSerialPort::Close() {
  CPort::Close();
  if (!line_.IsOpen()) return 1;
  Purge();
  line_.SetDtr(false);
  line_.SetRts(false);
  const bool closed = line_.Close() == plat::SerialStatus::Ok;
  CPortCloseGuard::Instance().MarkClosed(static_cast<uint32_t>(portNumber_));
  // A failed close is reported unless the connection already holds the error that
  // matters more (the one that made the caller give the port up).
  if (!IsBadConnection(owner_) && owner_->Error().Code() == 0 && !closed) {
    SetError(owner_, VMAPI_ERR_PORT_CLOSE, 0, Name().c_str());
  }
  return closed ? 1 : 0;
}

int CSerialPort::Purge() {
  if (!line_.IsOpen()) return 0;
  return line_.Purge(true, true) == plat::SerialStatus::Ok ? 1 : 0;
}

void CSerialPort::GetName(char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return;
  if (size < 7) {
    buffer[0] = '\0';
    return;
  }
  const auto number = static_cast<unsigned long>(static_cast<uint32_t>(portNumber_));
  std::snprintf(buffer, size, "\\\\.\\COM%lu", number);
}

std::string CSerialPort::DeviceKey() const {
  const uint64_t number = line_.DeviceNumber();
  if (number != 0) return "device " + std::to_string(number);
  return line_.IsOpen() ? line_.Path() : Name();
}

void CSerialPort::LetGoIfGone(plat::SerialStatus status) {
  // A line whose device went away (an adapter pulled out, the far end closed) never
  // comes back under this descriptor. Closed, the port is opened again by its number at
  // the next exchange, on whatever the number leads to then; held, it would keep the
  // device's name from a device plugged in again.
  if (status != plat::SerialStatus::Disconnected || !line_.IsOpen()) return;
  Close();
  gone_ = true;
  NoteLineLost();
}

uint32_t CSerialPort::Read(uint8_t* buffer, uint32_t n) {
  if (buffer == nullptr || n == 0) return 0;
  const plat::SerialIo io = line_.ReadSome(buffer, n, 0);
  LetGoIfGone(io.status);
  return static_cast<uint32_t>(io.count);
}

uint32_t CSerialPort::GetInputCount() {
  size_t count = 0;
  const plat::SerialStatus status = line_.InputCount(count);
  LetGoIfGone(status);
  if (status != plat::SerialStatus::Ok) return 0;
  return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

uint32_t CSerialPort::GetOutputCount() {
  size_t count = 0;
  if (line_.OutputCount(count) != plat::SerialStatus::Ok) return 0;
  return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

uint32_t CSerialPort::Write(const uint8_t* buffer, uint32_t n) {
  if (buffer == nullptr || n == 0 || !line_.IsOpen()) return 0;
  const uint64_t timeout = uint64_t{n} * writeMsPerByte_ + kWriteExtraMs;
  const uint32_t ms = timeout > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(timeout);
  const plat::SerialIo io = line_.Write(buffer, n, ms);
  LetGoIfGone(io.status);
  return static_cast<uint32_t>(io.count);
}

uint64_t CSerialPort::WaitForInput(uint32_t ms) {
  CTickTimer timer;
  timer.Start();
  const plat::SerialStatus status = line_.WaitForInput(ms);
  const uint64_t passed = timer.Elapsed();
  if (status == plat::SerialStatus::Ok || status == plat::SerialStatus::Timeout) return passed;
  LetGoIfGone(status);
  // A line that cannot be waited on (gone, or failing) is left to the reads to report;
  // the wait itself still takes its time, so that the caller's loop does not spin.
  if (passed < ms) SleepMilliseconds(static_cast<uint32_t>(ms - passed));
  return timer.Elapsed();
}
