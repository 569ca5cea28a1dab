#include "devicelib/transport/port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "devicelib/base/check_sum.h"
#include "devicelib/context/comm_profile.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/transport/device_quiet_times.h"
#include "vmapi.h"

namespace {

// Passes of the purge before a send: a line that keeps delivering bytes is not waited
// out; whatever comes after the last pass is dropped by the lead-byte search.
constexpr int kMaxPurgePasses = 16;
// The most a reply of variable length may grow to (unless its own length is more), so
// that a line that never stops talking cannot make the block grow without end.
constexpr uint32_t kMaxVariableReply = 0x10000;
// Input queue counts at or above this are not believed.
constexpr uint32_t kMaxQueueCount = 0x8000;
// The longest a device is believed to answer late; beyond it a reply is not waited for.
constexpr int64_t kMaxLateReplyMs = 10000;

uint16_t Add16(uint16_t a, uint32_t b) { return static_cast<uint16_t>(a + b); }

uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// The frame length a variable-length reply announces, once its length bytes are in;
// 0 while they are not.
uint32_t AnnouncedLength(const CMemBlock& block, uint32_t received) {
  const uint16_t d = block.LengthDescriptor();
  const uint32_t offset = (d >> 6) & 0x3F;
  const uint32_t count = (d >> 12) & 0x0F;
  if (count == 0 || received < offset + count) return 0;
  return block.GetDataLength();
}

}  // namespace

CPort::CPort(CConnection* owner, uint16_t profileKind) : owner_(owner), profileKind_(profileKind) {}

CPort::~CPort() = default;

// ---- the line ----

int CPort::Configure() { return 1; }

int CPort::ClampBaudRate(uint32_t& rate) {
  const uint32_t max = GetMaxBaudRate();
  if (rate > max) rate = max;
  return 1;
}

int CPort::LoadProfile() { return GetStoredProfile(profile_, productType_, profileKind_); }

uint32_t CPort::GetMaxBaudRate() const { return 0xFFFFFFFFu; }

int CPort::Close() {
  lastExchange_.Stop();
  prepared_ = false;
  lineBaud_ = 0;
  return 1;
}

int CPort::IsOpen() const { return 0; }

int CPort::Open() {
  statistics_.ClearCounters();
  openTimer_.Start();
  return 1;
}

void CPort::SetAttempt(uint16_t attempt) { attempt_ = attempt; }

int CPort::Purge() { return 1; }

std::string CPort::Name() const {
  char name[64];
  GetName(name, sizeof name);
  return name;
}

std::string CPort::DeviceKey() const { return Name(); }

void CPort::Fail(int32_t code, bool withName, uint32_t extended) {
  if (withName) {
    SetError(owner_, code, extended, Name().c_str());
  } else {
    SetError(owner_, code, extended, nullptr);
  }
}

int32_t CPort::ErrorCode() const {
  if (IsBadConnection(owner_)) return GetThreadLastError();
  return owner_->Error().Code();
}

// ---- settings ----

int CPort::SetPortNumber(int32_t number) {
  if (number == portNumber_) return 1;
  if (IsOpen()) {
    Close();
    portNumber_ = number;
    return Open();
  }
  portNumber_ = number;
  return 1;
}

void CPort::SetFlags(uint32_t bits, bool on) {
  if (on) {
    flags_ |= bits;
  } else {
    flags_ &= ~bits;
  }
}

// Every block starts from the stored profile, so the per-attempt increments that an
// exchange adds never pile up, and a block's own rate lasts for that block only.
int CPort::SelectProfile(uint16_t productType, uint32_t baudRate) {
  const bool sameType = productType == productType_;
  productType_ = productType;
  if (!LoadProfile()) return 0;
  uint32_t rate = baudRate;
  ClampBaudRate(rate);
  RescaleForBaud(profile_, rate, productType_, profileKind_);
  if (sameType && (!IsOpen() || profile_.BaudRate == lineBaud_)) return 1;
  return Configure();
}

void CPort::WakeUp() {
  if (profile_.WakeupDelay != 0) {
    static const uint8_t kWake = 0x00;
    Write(&kWake, 1);
    WaitMilliseconds(profile_.WakeupDelay);
  }
  prepared_ = true;
}

// ---- send and receive ----

int CPort::Send(CMemBlock* block) {
  if (owner_ == nullptr) return 0;
  if (block == nullptr) {
    Fail(VMAPI_ERR_PARAMETER);
    return 0;
  }
  const uint32_t length = block->DataLength();
  if (length == 0) return 1;
  if (!IsOpen()) {
    Fail(VMAPI_ERR_PORT_IN_USE, true);
    return 0;
  }
  WaitMilliseconds(static_cast<uint32_t>(profile_.PreMessageDelay) + block->ExtraPreWait());
  if (!prepared_ || attempt_ != 0) WakeUp();
  // Whatever came in before this request goes out is no answer to it: a device that
  // answered an earlier attempt late must not have that reply taken for this one.
  WaitOutLateReplies();
  DiscardInput();

  const uint8_t* data = block->Data();
  const uint32_t perByte = std::max(profile_.TxDelay, profile_.TxMultiplier);
  // A pass that moves nothing still costs a millisecond, so that a stalled line uses
  // up the budget even with a per-byte time of 0.
  const uint32_t step = std::max<uint32_t>(perByte, 1);
  uint64_t budget = uint64_t{length} * perByte + profile_.TxMsgConstant;
  uint64_t spent = 0;
  uint32_t sent = 0;
  bool cancelled = false;
  for (;;) {
    if (IsBadConnection(owner_)) return 0;
    bool outOfTime = false;
    while (GetOutputCount() != 0) {
      WaitMilliseconds(step);
      spent += step;
      if (spent >= budget) {
        outOfTime = true;
        break;
      }
    }
    if (outOfTime) break;
    if (sent == 0 && data[0] == 0x00) {
      // A leading zero byte goes alone and gets a moment before the rest.
      sent += Write(data, 1);
      WaitMilliseconds(2);
    }
    uint32_t written = 0;
    if (sent < length) {
      const uint32_t n = profile_.TxDelay != 0 ? 1 : length - sent;
      written = Write(data + sent, n);
      sent += written;
    }
    uint32_t wait = std::max<uint32_t>(written, 1) * perByte;
    if (written == 0) wait = std::max(wait, step);
    // An oversleep is not the line's fault, so it goes onto the budget; but what was
    // spent is the time that really passed. Counting only the wait asked for would let a
    // loaded machine, whose every 1 ms sleep oversleeps by a millisecond or more, push the
    // end of a stalled send ahead of it for ever.
    const uint64_t slept = SleepMilliseconds(wait);
    if (slept > wait) budget += slept - wait;
    spent += std::max<uint64_t>(slept, wait);
    if (owner_->Notify(VMAPI_NOTIFY_TRANSFER, static_cast<intptr_t>(length - sent)) != 0) {
      Fail(VMAPI_ERR_CANCELLED);
      cancelled = true;
      break;
    }
    if (sent >= length || spent >= budget) break;
  }
  const bool complete = sent >= length;
  if (complete && ErrorCode() == 0) WaitMilliseconds(profile_.TxMsgConstant);
  // Bytes left behind make this a failed attempt like any other, with a reason the
  // caller can show.
  if (!complete && !cancelled && ErrorCode() == 0) Fail(VMAPI_ERR_COMMUNICATION, true);
  return complete ? 1 : 0;
}

void CPort::WaitUntilDeviceListens() {
  WaitForPostMessageDelay();
  WaitOutLateReplies();
}

void CPort::WaitOutLateReplies() {
  while (quietUntilMs_ >= 0 && TickNowMs() < quietUntilMs_ && !IsBadConnection(owner_)) {
    DiscardInput();
    WaitMilliseconds(static_cast<uint32_t>(std::min<int64_t>(quietUntilMs_ - TickNowMs(), 20)));
  }
  quietUntilMs_ = -1;
}

void CPort::DiscardInput() {
  uint8_t scratch[256];
  // Bounded: a line that keeps talking cannot hold the send up for ever.
  for (int i = 0; i < 64; ++i) {
    const uint32_t waiting = GetInputCount();
    if (waiting == 0 || waiting >= kMaxQueueCount) return;
    if (Read(scratch, std::min<uint32_t>(waiting, sizeof scratch)) == 0) return;
  }
}

// The time of a reply is up only while nothing waits in the port. The clock runs on while
// this thread waits for the processor, which on a busy machine can be longer than a reply
// window or the idle period: bytes that came in meanwhile came in time, and are taken.
bool CPort::NothingWaiting() {
  const uint32_t waiting = GetInputCount();
  return waiting == 0 || waiting >= kMaxQueueCount;
}

int CPort::Receive(CMemBlock* block, uint8_t leadByte) {
  if (owner_ == nullptr) return 0;
  if (block == nullptr) {
    Fail(VMAPI_ERR_PARAMETER);
    return 0;
  }
  const uint32_t length = block->DataLength();
  if (length == 0) return 1;
  if (!IsOpen()) {
    Fail(VMAPI_ERR_PORT_IN_USE, true);
    return 0;
  }

  uint64_t itemDelay = 0;
  for (uint16_t i = 0; i < block->ItemCount(); ++i) {
    const uint16_t item = block->Item(i);
    if (item < COMM_PROFILE_DELAYS) itemDelay += profile_.Tx2RxDelay[item];
  }
  const uint64_t base = itemDelay + block->ExtraReceiveTime();
  const uint64_t perByte =
      uint64_t{profile_.RxMultiplier} + uint64_t{attempt_} * profile_.RxMsgIncrement;
  uint64_t budget = uint64_t{length} * perByte + base;
  const uint64_t firstByteBudget = base + 2 * perByte;
  const uint32_t poll = profile_.RxDelay != 0        ? profile_.RxDelay
                        : profile_.RxMultiplier != 0 ? profile_.RxMultiplier
                                                     : 1;
  const bool variable = block->TestFlags(kMemBlockVariableLengthReply);
  const uint32_t limit = std::max(length, kMaxVariableReply);

  uint32_t received = 0;
  uint64_t firstByte = 0;
  uint64_t sleptTotal = 0;
  received_ = 0;
  CTickTimer run;
  CTickTimer idle;
  run.Start();
  idle.Start();
  for (;;) {
    const uint32_t missing = received < length ? length - received : 0;
    if (owner_->Notify(VMAPI_NOTIFY_TRANSFER, static_cast<intptr_t>(missing)) != 0) {
      Fail(VMAPI_ERR_CANCELLED);
      break;
    }
    if (IsBadConnection(owner_)) return 0;

    // Room left for this reply: a fixed one ends at its length, a variable one at the
    // length its frame announces (once known) or at the limit.
    uint32_t end = length;
    if (variable) {
      const uint32_t announced = AnnouncedLength(*block, received);
      end = announced != 0 ? std::clamp(announced, received, limit) : limit;
    }
    const uint32_t waiting = GetInputCount();
    if (waiting > 0 && waiting < kMaxQueueCount && received < end) {
      const uint32_t n = std::min(waiting, end - received);
      // The data length stays the expected length (so that a retry expects the same)
      // unless a variable reply outgrows it.
      if (received + n > block->DataLength() && !block->SetLength(received + n)) {
        Fail(VMAPI_ERR_OUT_OF_MEMORY, false, received + n);
        break;
      }
      if (received == 0 && firstByte == 0) firstByte = std::max<uint64_t>(run.Elapsed(), 1);
      uint32_t got = Read(block->Data() + received, n);
      if (received == 0 && leadByte != 0 && got != 0) {
        uint8_t* start = block->Data();
        uint8_t* lead = std::find(start, start + got, leadByte);
        const uint32_t noise = static_cast<uint32_t>(lead - start);
        if (noise != 0) {
          std::memmove(start, lead, got - noise);
          got -= noise;
        }
      }
      received += got;
      received_ = received;
      idle.Start();
    } else {
      owner_->Notify(VMAPI_NOTIFY_PUMP, 0);
      const uint64_t slept = WaitForInput(poll);
      sleptTotal += slept;
      if (slept > poll) budget += slept - poll;
    }

    if (!variable) {
      if (received >= length) break;
      if (run.Elapsed() > budget && NothingWaiting()) break;
      continue;
    }
    const uint32_t announced = AnnouncedLength(*block, received);
    if (announced != 0 && received >= announced) break;
    if (received >= limit) break;
    if (received == 0) {
      if (run.Elapsed() > firstByteBudget && idle.Elapsed() > profile_.RxMaxIdlePeriod &&
          NothingWaiting()) {
        break;
      }
      continue;
    }
    if (received >= length && announced == 0) {
      CPacketCheckSum check(block->ChecksumKind());
      if (check.GetSize() != 0 && check.Verify(block->Data(), received)) break;
    }
    if (idle.Elapsed() > profile_.RxMaxIdlePeriod && NothingWaiting()) break;
  }

  statistics_.counters.FirstByteMs = Clamp32(firstByte);
  statistics_.counters.SleepMs = Clamp32(sleptTotal);
  statistics_.counters.ReceiveMs = Clamp32(run.Elapsed());
  statistics_.counters.ReceiveBudgetMs = Clamp32(budget);
  const int32_t error = ErrorCode();
  if (error == VMAPI_ERR_CANCELLED || error == VMAPI_ERR_OUT_OF_MEMORY || received < length) {
    // The block keeps its expected length for the next attempt; what did not arrive
    // reads as zeros rather than as bytes of an earlier reply.
    block->SetLength(length);
    if (received < length) block->Fill(0, length - received, received);
    if (error != VMAPI_ERR_CANCELLED && error != VMAPI_ERR_OUT_OF_MEMORY) {
      Fail(received != 0 ? VMAPI_ERR_RESPONSE_SIZE : VMAPI_ERR_NO_RESPONSE);
    }
    return 0;
  }
  lastExchange_.Start();
  // The device is busy after its reply whoever talks to it next: this port, or another
  // one opened on the same line by another handle. A close does not end it either.
  const int32_t postWait =
      std::clamp<int32_t>(int32_t{profile_.PostMessageDelay} + block->ExtraPostWait(), 0, 0xFFFF);
  if (postWait != 0) CDeviceQuietTimes::Instance().HoldUntil(DeviceKey(), TickNowMs() + postWait);
  if (variable && received != length) {
    // The block's device range follows the reply's real length.
    const int64_t range = int64_t{block->Length()} + (int64_t{received} - length);
    block->SetRange(block->Key(), block->Address(),
                    static_cast<int32_t>(std::clamp<int64_t>(range, 0, INT32_MAX)));
  }
  block->SetLength(received);
  return 1;
}

// ---- exchanges ----

int CPort::CheckEcho(const CMemBlock& reply, const CMemBlock& expected) {
  const uint32_t n = expected.DataLength();
  if (n == 0) return 1;
  if (reply.DataLength() >= n && std::memcmp(reply.Data(), expected.Data(), n) == 0) return 1;
  const bool firstAgrees = reply.DataLength() != 0 && reply.Data()[0] == expected.Data()[0];
  Fail(firstAgrees ? VMAPI_ERR_CHECKSUM : VMAPI_ERR_UNEXPECTED_RESPONSE);
  return 0;
}

void CPort::ReportStatistics() {
  if (IsBadConnection(owner_)) return;
  owner_->Notify(VMAPI_NOTIFY_STATISTICS, reinterpret_cast<intptr_t>(&statistics_));
}

void CPort::CountExchange(bool success, const CMemBlock& reply) {
  PORT_COUNTERS& c = statistics_.counters;
  ++c.TotalExchanges;
  c.HighestAttempt = std::max<uint32_t>(c.HighestAttempt, attempt_);
  if (success) {
    c.LastResult |= kPortLastExchangeSucceeded;
    if (attempt_ == 0) ++c.FirstAttemptSuccesses;
  } else {
    ++c.FailedExchanges;
    c.LastResult &= static_cast<uint8_t>(~kPortLastExchangeSucceeded);
  }
  statistics_.lastReply.Assign(reply);
  statistics_.lastReply.SetLength(received_);
  ReportStatistics();
}

void CPort::WaitForPostMessageDelay() {
  const std::string key = DeviceKey();
  for (;;) {
    const int64_t until = CDeviceQuietTimes::Instance().QuietUntil(key);
    if (until < 0 || TickNowMs() >= until || IsBadConnection(owner_)) break;
    owner_->Notify(VMAPI_NOTIFY_PUMP, 0);
    WaitMilliseconds(1);
    SleepMilliseconds(0);
  }
}

uint64_t CPort::WaitForInput(uint32_t ms) { return SleepMilliseconds(ms); }

void CPort::PurgeQueues() {
  for (int pass = 0; pass < kMaxPurgePasses; ++pass) {
    if (!Purge()) {
      Fail(VMAPI_ERR_GENERAL);
      return;
    }
    if (GetInputCount() == 0 && GetOutputCount() == 0) return;
  }
}

// After the last attempt: a request that needs no reply is done; one whose block run
// steps back by itself, a probe in single-attempt mode, or a connection without a
// callback keeps the failure; otherwise the caller decides between giving up and a new
// round of attempts.
void CPort::AttemptsExhausted(const CMemBlock& request) {
  // The device may still answer what it was sent; the next request waits a moment and
  // drops what comes meanwhile.
  if (firstUnansweredMs_ >= 0) {
    quietUntilMs_ = TickNowMs() + std::max<int64_t>(profile_.RxMaxIdlePeriod, 50);
    firstUnansweredMs_ = -1;
    unansweredCopies_ = 0;
  }
  if (request.TestFlags(kMemBlockNoReplyNeeded)) {
    owner_->Error().Set(0, 0, nullptr);
    return;
  }
  if ((request.TransferControl() & kTransferBackStepCountMask) != 0) return;
  if ((flags_ & kPortSingleAttempt) != 0) return;
  if (owner_->Callback() == nullptr) return;
  if (owner_->Notify(VMAPI_NOTIFY_RETRY, attempt_) != 0) {
    Fail(VMAPI_ERR_CANCELLED);
  } else {
    attempt_ = 0;
  }
}

int CPort::Transact(CMemBlock* reply, CMemBlock* request, CMemBlock* expected) {
  if (reply == nullptr || request == nullptr || expected == nullptr || owner_ == nullptr) {
    SetError(owner_, VMAPI_ERR_PARAMETER, 0, "");
    return 0;
  }
  if (IsBadConnection(owner_)) {
    SetError(owner_, VMAPI_ERR_CANCELLED, 0, nullptr);
    return 0;
  }
  if (!SelectProfile(request->ProductType(), request->BaudRate())) {
    Fail(VMAPI_ERR_PORT_INIT);
    return 0;
  }
  const bool wasOpen = IsOpen() != 0;
  if (!wasOpen && !OpenForExchange()) return 0;

  statistics_.lastReply.SetLength(0);
  received_ = 0;
  while (openTimer_.Elapsed() < profile_.StartupDelay && !IsBadConnection(owner_)) {
    owner_->Notify(VMAPI_NOTIFY_PUMP, 0);
    WaitMilliseconds(1);
  }

  if (!IsBadConnection(owner_)) owner_->Error().Set(0, 0, nullptr);
  WaitForPostMessageDelay();
  PurgeQueues();

  bool success = false;
  if (ErrorCode() == 0 && owner_->Notify(VMAPI_NOTIFY_SENDING, 0) != 0) Fail(VMAPI_ERR_CANCELLED);
  if (ErrorCode() == 0) {
    if (!SelectProfile(request->ProductType(), request->BaudRate())) {
      Fail(VMAPI_ERR_PORT_INIT);
    } else {
      profile_.TxDelay = Add16(profile_.TxDelay, uint32_t{attempt_} * profile_.TxIncrement);
      profile_.TxMsgConstant =
          Add16(profile_.TxMsgConstant, uint32_t{attempt_} * profile_.TxMsgIncrement);
      statistics_.counters.SinceLastReplyMs = Clamp32(lastExchange_.Elapsed());
    }
  }
  bool sent = false;
  int64_t sentAt = 0;
  const uint32_t lossesBefore = losses_;
  if (ErrorCode() == 0 && Send(request)) {
    sent = true;
    sentAt = TickNowMs();
    if (!SelectProfile(reply->ProductType(), reply->BaudRate())) {
      Fail(VMAPI_ERR_PORT_INIT);
    } else {
      profile_.RxDelay = Add16(profile_.RxDelay, uint32_t{attempt_} * profile_.RxIncrement);
    }
    if (ErrorCode() == 0) {
      const uint8_t lead = expected->DataLength() != 0 ? expected->Data()[0]
                           : request->DataLength() != 0 ? request->Data()[0]
                                                        : 0;
      if (Receive(reply, lead) && CheckEcho(*reply, *expected)) {
        success = true;
        CountExchange(true, *reply);
      }
    }
  }

  if (IsBadConnection(owner_) || ErrorCode() == VMAPI_ERR_CANCELLED) {
    SetError(owner_, VMAPI_ERR_CANCELLED, 0, nullptr);
    success = false;
  } else if (!success && ErrorCode() == 0) {
    // Nothing above left a reason; the attempt failed all the same.
    Fail(VMAPI_ERR_COMMUNICATION, true);
  }

  if (success && firstUnansweredMs_ >= 0) {
    // This reply may answer the oldest unanswered copy of the request. The other copies
    // are answered as late: each as long after its own send (a device that works on
    // requests at once) or after the answer before it (one that works through them in
    // turn), whichever is later, plus a margin for the device's own unevenness.
    const int64_t now = TickNowMs();
    const int64_t latency = std::min<int64_t>(now - firstUnansweredMs_, kMaxLateReplyMs);
    const int64_t margin = std::max<int64_t>({int64_t{profile_.RxMaxIdlePeriod}, latency / 2, 50});
    quietUntilMs_ = std::max(sentAt + latency, now + unansweredCopies_ * latency) + margin;
    firstUnansweredMs_ = -1;
    unansweredCopies_ = 0;
  } else if (!success && sent && ErrorCode() != VMAPI_ERR_CANCELLED && losses_ == lossesBefore) {
    // (A request whose line went away meanwhile is answered by nobody, late or not.)
    if (firstUnansweredMs_ < 0) firstUnansweredMs_ = sentAt;
    ++unansweredCopies_;
  }
  if (success) {
    owner_->Notify(VMAPI_NOTIFY_PUMP, 0);
  } else {
    CountExchange(false, *reply);
    // The statistics callback may have closed the handle.
    if (!IsBadConnection(owner_) && ErrorCode() != VMAPI_ERR_CANCELLED) {
      if (attempt_ != 0xFFFF) ++attempt_;
      if (attempt_ < profile_.RetryCount) {
        owner_->Notify(VMAPI_NOTIFY_PUMP, 0);
        WaitMilliseconds(uint32_t{profile_.RetryDelay} +
                         uint32_t{attempt_} * profile_.RetryIncrement);
        SleepMilliseconds(0);
      } else {
        AttemptsExhausted(*request);
      }
    }
  }

  if (!IsBadConnection(owner_)) {
    const int32_t code = owner_->Error().Code();
    if (code != 0 && code != VMAPI_ERR_CANCELLED) {
      CErrorRecord& record = owner_->Error();
      // The reply as far as it came.
      if (record.ReplyPacket().Assign(*reply)) record.ReplyPacket().SetLength(received_);
      record.RequestPacket().Assign(*request);
      record.AuxPacket().Assign(*expected);
    }
  }
  if (!wasOpen) Close();
  if (IsBadConnection(owner_)) return 0;
  return ErrorCode() == 0 ? 1 : 0;
}

int CPort::OpenForExchange() {
  openFailed_ = false;
  if (IsOpen()) return 1;
  Open();
  if (IsOpen()) return 1;
  openFailed_ = true;
  if (ErrorCode() == 0) Fail(VMAPI_ERR_PORT_IN_USE, true);
  // A port that cannot be opened (its device gone with it) uses up an attempt like a
  // request without a reply, so that the retries come to an end.
  if (attempt_ != 0xFFFF) ++attempt_;
  return 0;
}

void CPort::NoteLineLost() {
  ++losses_;
  firstUnansweredMs_ = -1;
  unansweredCopies_ = 0;
  quietUntilMs_ = -1;
}

int CPort::Transact(CRequestBlocks* blocks) {
  if (blocks == nullptr) {
    SetError(owner_, VMAPI_ERR_PARAMETER, 0, "");
    return 0;
  }
  return Transact(blocks->Reply(), blocks->Request(), blocks->Expected());
}

int CPort::Exchange(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Reply() == nullptr || blocks->Request() == nullptr) return 0;
  CMemBlock* expected = blocks->Expected();
  CMemBlock temporary;
  if (expected == nullptr) {
    if (!temporary.Assign(*blocks->Request())) {
      Fail(VMAPI_ERR_OUT_OF_MEMORY, false, blocks->Request()->Capacity() + 112);
      return 0;
    }
    expected = &temporary;
  }
  return Transact(blocks->Reply(), blocks->Request(), expected);
}

int CPort::ExchangeEcho(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Request() == nullptr) return 0;
  CMemBlock* request = blocks->Request();
  CMemBlock* expected = blocks->Expected();
  CMemBlock* reply = blocks->Reply();
  CMemBlock expectedCopy;
  CMemBlock replyCopy;
  if (reply == nullptr) {
    const CMemBlock& source = expected != nullptr ? *expected : *request;
    if (!replyCopy.Assign(source)) {
      Fail(VMAPI_ERR_OUT_OF_MEMORY, false, source.Capacity() + 112);
      return 0;
    }
    reply = &replyCopy;
  }
  if (expected == nullptr) {
    if (!expectedCopy.Assign(*request)) {
      Fail(VMAPI_ERR_OUT_OF_MEMORY, false, request->Capacity() + 112);
      return 0;
    }
    expected = &expectedCopy;
  }
  return Transact(reply, request, expected);
}
