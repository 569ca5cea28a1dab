// The port every device exchange goes through: it sends a framed request, waits for the
// reply under the timing of the comm profile of the device's product type, checks that
// the reply begins with the expected bytes, counts attempts and, when they run out, asks
// the caller whether to go on. Errors go to the owner connection; progress, cancelling
// and the questions go through its callback.
//
// This class holds the exchange logic; a kind of port (lib_serial_port.h) supplies the
// line itself: open, close, configure, queue counts, raw reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicelib/base/lib_object.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/transport/port_statistics.h"
#include "devicelib/base/tick_timer.h"
#include "vmapi_library.h"

class CConnection;
class CRequestBlocks;

// Profile kinds a port is made for.
inline constexpr uint16_t kPortProfileSerial = 1;  // "Serial"

// Port flags.
inline constexpr uint32_t kPortSingleAttempt = 0x0001;  // no retries (device probing)

// A product type the port has not been set to yet.
inline constexpr uint16_t kPortNoProductType = 0xFFFF;

class CPort : public CLibObject {
 public:
  CPort(CConnection* owner, uint16_t profileKind);
  ~CPort() override;

  // ---- the line; each kind of port supplies its own ----

  // Applies the working profile's line settings to an open port; 1 when closed.
  virtual int Configure();
  // Lowers rate to GetMaxBaudRate when above it; 1.
  virtual int ClampBaudRate(uint32_t& rate);
  // Copies the stored profile of (product type, profile kind) into the working copy;
  // 0 (the copy zeroed) when there is none.
  virtual int LoadProfile();
  virtual uint32_t GetMaxBaudRate() const;
  // Stops the last-exchange timer; the next send wakes the device up again.
  virtual int Close();
  virtual int IsOpen() const;
  // Clears the statistics counters and starts the open timer.
  virtual int Open();
  virtual void SetAttempt(uint16_t attempt);
  virtual int Purge();
  // The port's name for messages; an empty text when size is below 7.
  virtual void GetName(char* buffer, size_t size) const = 0;
  // What names the device behind the line for every port of the process: the time it is
  // busy after a reply (CDeviceQuietTimes) is kept under it. The base: the port's name.
  virtual std::string DeviceKey() const;
  // Reads up to n waiting bytes; the count read.
  virtual uint32_t Read(uint8_t* buffer, uint32_t n) = 0;
  virtual uint32_t GetInputCount() = 0;
  virtual uint32_t GetOutputCount() = 0;
  // Hands bytes to the line; the count written, 0 when closed or failed.
  virtual uint32_t Write(const uint8_t* buffer, uint32_t n) = 0;
  // Waits up to ms for input while a reply is awaited; returns the milliseconds that
  // passed. The base sleeps the whole time; a port that can tell when input arrives
  // returns as soon as it does.
  virtual uint64_t WaitForInput(uint32_t ms);

  // Receives a reply into block, whose data length is the reply's expected length.
  // With a nonzero lead byte, bytes before the first lead byte are line noise and go.
  virtual int Receive(CMemBlock* block, uint8_t leadByte);
  // Sends the block's bytes at the profile's pace. 1 when all went out; a send that
  // cannot get every byte out in its time leaves VMAPI_ERR_COMMUNICATION.
  virtual int Send(CMemBlock* block);
  // Reads and drops the input waiting now.
  void DiscardInput();
  // Waits what a send waits for before its request goes out: the time the device is busy
  // after its last reply, and the time answers to unanswered copies of a request may still
  // come in (dropping them). A request that carries the time it goes out (a clock) is made
  // ready after this, so that no wait lies between its time and its sending.
  void WaitUntilDeviceListens();

  // ---- exchanges ----

  // Same number: 1. An open port is closed, takes the number and opens again (Open's
  // result); a closed one just takes it.
  int SetPortNumber(int32_t number);
  void SetFlags(uint32_t bits, bool on);
  // Takes a fresh copy of the stored profile of productType, adapted to baudRate (0:
  // the profile's own rate, else lowered to the port's maximum), and applies the line
  // settings when the product type or the rate changed. 0 when there is no profile or
  // the line refuses the settings.
  int SelectProfile(uint16_t productType, uint32_t baudRate);

  // One attempt: request out, reply in, reply checked against expected. 1 on success.
  // A failed attempt raises the attempt number; while it stays below the profile's
  // RetryCount the retry delay is waited (the caller runs the next attempt). When it
  // reaches RetryCount the attempts are exhausted: a request flagged
  // kMemBlockNoReplyNeeded then succeeds; otherwise, unless the request's block run steps
  // back by itself or the port is in single-attempt mode, the callback is asked
  // (VMAPI_NOTIFY_RETRY with the attempts made): nonzero cancels, 0 sets the attempt
  // number back to 0 for a new round.
  int Transact(CMemBlock* reply, CMemBlock* request, CMemBlock* expected);
  int Transact(CRequestBlocks* blocks);
  // Needs a reply and a request (else 0, nothing reported); without an expected block
  // the reply must begin with the request.
  int Exchange(CRequestBlocks* blocks);
  // For requests the device answers with an echo: needs a request; a missing expected
  // block is the request, a missing reply takes the length of what comes back.
  int ExchangeEcho(CRequestBlocks* blocks);

  // 1 when the reply begins with the expected bytes (an empty expected block always
  // matches); else VMAPI_ERR_CHECKSUM when the first byte agrees and
  // VMAPI_ERR_UNEXPECTED_RESPONSE when it does not.
  int CheckEcho(const CMemBlock& reply, const CMemBlock& expected);
  // Hands the statistics to the callback; the answer is ignored.
  void ReportStatistics();
  // Before a send: one 0x00 byte and the profile's wake-up delay, when it has one.
  void WakeUp();

  CConnection* Owner() const { return owner_; }
  int32_t PortNumber() const { return portNumber_; }
  std::string Name() const;
  uint32_t Flags() const { return flags_; }
  uint16_t Attempt() const { return attempt_; }
  uint16_t ProductType() const { return productType_; }
  uint16_t ProfileKind() const { return profileKind_; }
  const COMM_PROFILE& Profile() const { return profile_; }
  const PORT_STATISTICS& Statistics() const { return statistics_; }
  // Bytes of the last reply received so far.
  uint32_t ReceivedCount() const { return received_; }
  // How many times the port let its line go because the device behind it went away
  // (unplugged, the far end closed). A device that reaches the port again afterwards
  // may be another one: the caller that started an operation before such a loss proves
  // who answers now before it goes on.
  uint32_t LossCount() const { return losses_; }
  // Opens a closed port as an exchange does: a port that cannot be opened (its device
  // still away) uses up an attempt, with the reason recorded. 1 when open.
  int OpenForExchange();
  // True when the last OpenForExchange found no way to open the port.
  bool OpenFailed() const { return openFailed_; }

 protected:
  // Sets an error on the owner connection (or the thread's last error when it is gone).
  void Fail(int32_t code, bool withName = false, uint32_t extended = 0);
  int32_t ErrorCode() const;
  // The line was let go because its device went away: counts the loss, and forgets the
  // requests the device left unanswered (nothing answers them on a line opened again).
  void NoteLineLost();

  CConnection* owner_;
  bool prepared_ = false;  // the wake-up byte went out since the last open or close
  int32_t portNumber_ = -1;
  COMM_PROFILE profile_{};
  uint32_t flags_ = 0;
  uint16_t productType_ = kPortNoProductType;
  uint16_t profileKind_;
  uint16_t attempt_ = 0;
  PORT_STATISTICS statistics_;
  CTickTimer openTimer_;     // runs from the last open
  CTickTimer lastExchange_;  // runs from the end of the last complete reply
  uint32_t received_ = 0;
  uint32_t lineBaud_ = 0;    // the rate the line was last set to; 0 while closed

  // Requests that went out whole and were not answered in time. A device may still answer
  // them late, and nothing in its reply says which request it answers; so once one of
  // them is answered, the port waits before its next request until the answers to the
  // later copies have had as long to come in, and drops them (see WaitOutLateReplies).
  int64_t firstUnansweredMs_ = -1;  // send of the oldest unanswered request
  int64_t unansweredCopies_ = 0;    // requests sent and not answered since then
  int64_t quietUntilMs_ = -1;       // late replies may come in until then
  uint32_t losses_ = 0;             // lines let go because their device went away
  bool openFailed_ = false;         // the last OpenForExchange could not open the port

 private:
  void WaitOutLateReplies();
  // True when no byte waits in the input queue (or its count is not believed).
  bool NothingWaiting();
  void CountExchange(bool success, const CMemBlock& reply);
  void WaitForPostMessageDelay();
  void PurgeQueues();
  void AttemptsExhausted(const CMemBlock& request);
};
