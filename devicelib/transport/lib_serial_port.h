// A COM port as the library's port: the exchange logic of CPort over a serial line of
// the platform layer, opened by COM number through the COM mapping, set up from the
// working comm profile (rate, data bits, parity, stop bits; no flow control; DTR and
// RTS raised), and never opened again within the reopen pause after a close. A line
// whose device goes away is closed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicelib/transport/port.h"
#include "platform/serial_port.h"

// The highest rate a COM port is taken to support. The tty layer sets any rate, so
// every rate of the usual list is possible; this is the top of that list.
inline constexpr uint32_t kSerialMaxBaudRate = 128000;
// The rate assumed before a port has been opened.
inline constexpr uint32_t kSerialInitialMaxBaudRate = 9600;

class CSerialPort : public CPort {
 public:
  explicit CSerialPort(CConnection* owner);
  // Closes the port first.
  ~CSerialPort() override;

  // A closed port: 1. VMAPI_ERR_PARAMETER without an owner or with a rate or data bits
  // of 0; settings the line refuses close it with VMAPI_ERR_PORT_IN_USE.
  int Configure() override;
  uint32_t GetMaxBaudRate() const override { return maxBaudRate_; }
  // Purges, drops DTR and RTS, closes and notes the close time for the reopen pause.
  int Close() override;
  int IsOpen() const override { return line_.IsOpen() ? 1 : 0; }
  // Opens COM n (the port number) after the reopen pause, trying up to RetryCount
  // times (3 when that is 0) 10 ms apart; VMAPI_ERR_PORT_IN_USE with the port name
  // when someone else has it, VMAPI_ERR_COMMUNICATION when no device is there (it went
  // away, or nothing is behind the number). 0 without a report when there is no profile,
  // no port number or no owner. Clears the connection's error on success.
  int Open() override;
  int Purge() override;
  // "\\.\COM<n>".
  void GetName(char* buffer, size_t size) const override;
  // The open line's device number, so that every name that leads to the same line (a
  // link such as /dev/serial/by-id/...) meets the same quiet time; the line's path when
  // the number cannot be had, the port's name while it is closed.
  std::string DeviceKey() const override;
  uint32_t Read(uint8_t* buffer, uint32_t n) override;
  uint32_t GetInputCount() override;
  uint32_t GetOutputCount() override;
  // Gives each write the time of its bytes at the line rate plus 100 ms.
  uint32_t Write(const uint8_t* buffer, uint32_t n) override;
  // Returns as soon as input is waiting.
  uint64_t WaitForInput(uint32_t ms) override;

 private:
  void RaiseModemLines();
  // Closes the port once its line reports the device gone.
  void LetGoIfGone(plat::SerialStatus status);

  plat::SerialPort line_;
  uint32_t maxBaudRate_ = kSerialInitialMaxBaudRate;
  uint32_t writeMsPerByte_ = 0;  // 10,000 / rate + 1: one 10-bit character, rounded up
  bool gone_ = false;            // the line was let go because its device went away
};
