// The exchange side of CDevice: framing, one request with its retries, answers from the
// image, and the block runs of read and write plans.
#include <cstring>

#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/context/comm_profile.h"
#include "devicelib/base/connection.h"
#include "devicelib/transport/connection_holder.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/tick_timer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/transport/port.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "platform/clock.h"

namespace {

// Block flags of requests that may be missing from a file-backed device's image.
constexpr uint16_t kOptionalRequest = 0x0400;
constexpr uint16_t kOptionalReply = 0x0020;

int32_t ErrorCodeOf(CConnection* connection) {
  return IsBadConnection(connection) ? GetThreadLastError() : connection->Error().Code();
}

// The retries of a product type's comm profile on this connection's kind of line.
uint16_t ProfileRetryCount(CConnection* connection, uint16_t productType) {
  if (IsBadConnection(connection)) return 0;
  COMM_PROFILE profile{};
  const uint32_t kind = connection->Descriptor().kind & 0xFFFF;
  if (!GetStoredProfile(profile, productType, kind)) return 0;
  return profile.RetryCount;
}

// Lends the request as the expected block for the length of one exchange when the
// caller gave none.
class ExpectedLoan {
 public:
  ExpectedLoan(CRequestBlocks& blocks) : blocks_(blocks) {}
  ~ExpectedLoan() {
    if (lent_) blocks_.SetBlock(kRequestExpected, nullptr, false);
  }
  bool Lend() {
    if (blocks_.Expected() != nullptr) return true;
    if (!copy_.Assign(*blocks_.Request())) return false;
    blocks_.SetBlock(kRequestExpected, &copy_, false);
    lent_ = true;
    return true;
  }

 private:
  CRequestBlocks& blocks_;
  CMemBlock copy_;
  bool lent_ = false;
};

}  // namespace

bool CDevice::AskModel(uint32_t code, void* out) const {
  if (model_ == nullptr) return false;
  if (IsBadConnection(connection_)) return model_->GetCapability(code, out);
  CErrorRecord& record = connection_->Error();
  const int32_t code0 = record.Code();
  const uint32_t extended0 = record.Extended();
  char context0[kContextTextSize];
  std::memcpy(context0, record.Context(), kContextTextSize);
  const bool answer = model_->GetCapability(code, out);
  if (!answer && !IsBadConnection(connection_)) record.Set(code0, extended0, context0);
  return answer;
}

// ---- framing ----

int32_t CDevice::FrameRequest(CMemBlock* block) {
  if (block == nullptr) return 1;
  if (model_ == nullptr || family_ == nullptr) return 0;
  if (!block->InsertByte(family_->GetLeadByte(), 0)) return 0;
  CPacketCheckSum sum(GetChecksumKind());
  return sum.AppendToBlock(*block) != 0 ? 1 : 0;
}

int32_t CDevice::FramePacket(CMemBlock* block, int32_t withChecksum) {
  if (block == nullptr) return 1;
  if (family_ == nullptr) return 0;
  if (!block->InsertByte(family_->GetLeadByte(), 0)) return 0;
  if (withChecksum == 0) return 1;
  CPacketCheckSum sum(GetChecksumKind());
  return sum.AppendToBlock(*block) != 0 ? 1 : 0;
}

namespace {

// Removes the frame header and, when asked, the trailing checksum.
void Unframe(CMemBlock& block, uint32_t header, uint32_t checksum, bool dropChecksum) {
  const uint32_t h = header < block.DataLength() ? header : block.DataLength();
  block.Erase(0, h);
  if (dropChecksum) {
    const uint32_t c = checksum < block.DataLength() ? checksum : block.DataLength();
    block.SetLength(block.DataLength() - c);
  }
}

}  // namespace

int32_t CDevice::UnframeRequest(CMemBlock* block) {
  if (block == nullptr || family_ == nullptr) return 1;
  Unframe(*block, family_->GetHeaderLength(), CCheckSum::SizeOfKind(GetChecksumKind()), true);
  return 1;
}

int32_t CDevice::UnframePacket(CMemBlock* block, int32_t withChecksum) {
  if (block == nullptr || family_ == nullptr) return 1;
  Unframe(*block, family_->GetHeaderLength(), CCheckSum::SizeOfKind(GetChecksumKind()),
          withChecksum != 0);
  return 1;
}

int32_t CDevice::UnframeReply(CMemBlock* block) {
  if (block == nullptr || family_ == nullptr) return 1;
  Unframe(*block, family_->GetHeaderLength(), CCheckSum::SizeOfKind(GetChecksumKind()),
          AskModel(kCapDropReplyChecksum, nullptr));
  return 1;
}

int32_t CDevice::ReserveReplyFrame(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Reply() == nullptr || family_ == nullptr) return 1;
  CMemBlock* reply = blocks->Reply();
  const uint32_t extra =
      uint32_t{family_->GetHeaderLength()} + CCheckSum::SizeOfKind(GetChecksumKind());
  if (!reply->SetLength(reply->DataLength() + extra)) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, reply->DataLength() + extra, nullptr);
    return 0;
  }
  return 1;
}

int32_t CDevice::CheckReplyChecksum(CMemBlock* block) {
  if (block == nullptr) return 1;
  const uint16_t kind = GetChecksumKind();
  if (CCheckSum::SizeOfKind(kind) == 0) return 1;
  CPacketCheckSum sum(kind);
  if (sum.Verify(*block) != 0) return 1;
  SetError(connection_, VMAPI_ERR_INVALID_RESPONSE, 0, nullptr);
  return 0;
}

// ---- image and model hooks ----

int32_t CDevice::StoreImageBlock(const CMemBlock* block, int32_t both) {
  if (block == nullptr) return 0;
  if (both != 0) deviceImage_.WritePacket(*block);
  return workingImage_.WritePacket(*block) ? 1 : 0;
}

int32_t CDevice::HandleReply(CMemBlock* block, const SYSTEMTIME* time) {
  if (model_ == nullptr || block == nullptr) return 0;
  // The model takes the exchange time as its argument: 0 for a block from the image.
  (void)time;
  return model_->ParseReplyBlock(*block, time != nullptr ? 1u : 0u) ? 1 : 0;
}

int32_t CDevice::PrepareReply(CMemBlock* block) {
  if (model_ == nullptr || block == nullptr) return 1;
  return model_->PrepareReply(*block) ? 1 : 0;
}

int32_t CDevice::PrepareRequest(CMemBlock* block) {
  if (model_ == nullptr || block == nullptr) return 1;
  return model_->PrepareRequest(*block) ? 1 : 0;
}

int32_t CDevice::PrepareExpected(CMemBlock* block) {
  if (model_ == nullptr || block == nullptr) return 1;
  return model_->PrepareResend(*block) ? 1 : 0;
}

int32_t CDevice::ReadReplyFromImage(CRequestBlocks* blocks) {
  if (blocks == nullptr) return 0;
  return workingImage_.ReadPacket(*blocks) ? 1 : 0;
}

int32_t CDevice::DecodeReply(CMemBlock*) { return 1; }

// ---- reads of the model's requests ----

int32_t CDevice::ExchangeBuiltRequest(CMemBlock* reply, bool withExpected, ReadSource source,
                                      const std::function<bool(CRequestBlocks&)>& build) {
  CMemBlock own;
  CRequestBlocks blocks(false, true, withExpected);
  if (!blocks.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  blocks.SetBlock(kRequestReply, reply != nullptr ? reply : &own, false);
  if (!build(blocks)) return 0;
  if ((flags_ & kDeviceAnnounceLong) != 0 && connection_->Notify(VMAPI_NOTIFY_START, 1) != 0) {
    SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
    return 0;
  }
  return Transact(&blocks, source);
}

int32_t CDevice::ReadModelRequest(CMemBlock* reply, uint32_t area, ReadSource source) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  return ExchangeBuiltRequest(reply, true, source, [&](CRequestBlocks& blocks) {
    return model_->BuildReadRequest(blocks, area, 0);
  });
}

int32_t CDevice::CopyFirstReply(const CMemBlockList& replies, CMemBlock* out,
                                const std::function<bool(const CMemBlock&)>& holds) {
  for (uint32_t i = 0; i < replies.GetCount(); ++i) {
    const CMemBlock* block = replies.ElementAt(i);
    if (block == nullptr || !holds(*block)) continue;
    if (out != nullptr && !out->Assign(*block)) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, block->Capacity(), nullptr);
      return 0;
    }
    return 1;
  }
  return -1;
}

int32_t CDevice::ReadFirstReply(CMemBlock* out, uint32_t area, bool flagB, ReadSource source,
                                const std::function<bool(const CMemBlock&)>& holds) {
  if (model_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model_->BuildReadRequestList(transfer, area, 0, false, flagB) ||
      !ReadMemoryBlocks(&transfer, source)) {
    return 0;
  }
  return CopyFirstReply(*transfer.Replies(), out, holds);
}

int32_t CDevice::ReadBlockHolding(CMemBlock* out, uint32_t area, uint32_t held, ReadSource source) {
  const int32_t found = ReadFirstReply(out, area, false, source, [&](const CMemBlock& block) {
    return model_->BlockHoldsParameter(block, held, 0);
  });
  if (found >= 0) return found;
  SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
  return 0;
}

// ---- one request ----

int32_t CDevice::RegainLine(CPort* port) {
  // A line lost since the operation began may have another device behind it now: nothing
  // more goes out until the device at the port proves to be this one.
  if (port == nullptr || port->LossCount() == operationLosses_) return 1;
  if (port->OpenForExchange() != 0) {
    if (!ProveSameDevice()) return -1;
    if (!IsConnectionOpen() && !AcquireConnection()) ReleaseConnection();
    port->SetAttempt(0);
    return 1;
  }
  // The port's attempt count went up with the failed open; the device is given the
  // retries' time to come back.
  if (port->Attempt() < port->Profile().RetryCount && !IsBadConnection(connection_) &&
      ErrorCodeOf(connection_) != VMAPI_ERR_CANCELLED && (port->Flags() & kPortSingleAttempt) == 0) {
    connection_->Notify(VMAPI_NOTIFY_PUMP, 0);
    WaitMilliseconds(uint32_t{port->Profile().RetryDelay} +
                     uint32_t{port->Attempt()} * port->Profile().RetryIncrement);
    return 0;
  }
  if (ErrorCodeOf(connection_) == 0) SetError(connection_, VMAPI_ERR_COMMUNICATION, 0, nullptr);
  return -1;
}

int32_t CDevice::Transact(CRequestBlocks* blocks, ReadSource source) {
  if (IsBadConnection(connection_)) {
    SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
    return 0;
  }
  if (blocks == nullptr || blocks->Request() == nullptr || blocks->Reply() == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  CMemBlock* request = blocks->Request();
  CMemBlock* reply = blocks->Reply();
  if (request->Key() == kMemKeyNone) {
    connection_->Notify(VMAPI_NOTIFY_PUMP, 0);
    return 1;
  }
  if (!PrepareRequest(request)) return 0;
  if (request->Key() == kMemKeyNone) {
    // The model decided that nothing needs to go out.
    if (blocks->Expected() != nullptr) blocks->Expected()->SetKey(kMemKeyNone);
    reply->SetKey(kMemKeyNone);
    return 1;
  }
  if (request->TestFlags(kMemBlockCheckPortSpeed) && model_ != nullptr) {
    CPort* port = GetPort();
    const uint32_t fastest = port != nullptr ? port->GetMaxBaudRate() : 0xFFFFFFFFu;
    if (!model_->CheckPortSpeed(*blocks, fastest)) {
      SetError(connection_, VMAPI_ERR_PORT_SPEED, 0, nullptr);
      return 0;
    }
  }
  if (!PrepareReply(reply)) return 0;

  const bool device = IsDeviceConnection();
  const bool look = source == ReadSource::kLookAtTrip;
  const bool once = source == ReadSource::kAskedOnce;
  // A look asks the device for what holds the places of the trip, once: what its identity
  // exchange just brought is in the images. A read asked once takes what this call already
  // asked for from the images.
  const bool mustAsk = device && (source == ReadSource::kDevice || reply->TestFlags(kMemBlockReadFromDevice) ||
                                  request->TestFlags(kMemBlockReadFromDevice) ||
                                  (look && TouchesTripPlace(*request) && !AskedSince(*request, lookFrom_)) ||
                                  (once && !AskedSince(*request, 0)));
  if (mustAsk && request->Length() >= 0) {
    asked_.push_back(AskedAs(*request));
  }
  // A request that changes what the device holds, whatever plan carries it, ends what the
  // call may take again of what it asked before.
  if (mustAsk && request->TestFlags(kMemBlockWrites | kMemBlockSendOnce)) asked_.clear();
  if (!mustAsk && ReadReplyFromImage(blocks)) return HandleReply(reply, nullptr);
  if (!device) {
    // A device rebuilt from a file has nothing but its image; what the image lacks it
    // cannot give, and says so.
    if (request->TestFlags(kOptionalRequest) || reply->TestFlags(kOptionalReply)) return 1;
    if (!IsBadConnection(connection_) && connection_->Error().Code() == 0) {
      SetError(connection_, VMAPI_ERR_DATA_BLOCK_MISSING, request->Address(), nullptr);
    }
    return 0;
  }

  if (!IsConnectionOpen() && !AcquireConnection()) ReleaseConnection();
  CPort* port = GetPort();
  if (holder_ == nullptr || family_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (!ReserveReplyFrame(blocks)) return 0;
  ExpectedLoan loan(*blocks);
  if (!loan.Lend()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, request->Capacity(), nullptr);
    return 0;
  }
  CMemBlock* expected = blocks->Expected();
  if (port != nullptr) port->SetAttempt(0);

  SYSTEMTIME exchanged{};
  for (;;) {
    const int32_t line = RegainLine(port);
    if (line < 0) return 0;
    if (line == 0) continue;
    bool ok = PrepareExpected(expected) && FramePacket(expected, 0) && FrameRequest(request);
    bool sent = false;
    if (ok && port != nullptr) {
      sent = true;
      ok = port->Exchange(blocks) != 0;
      if (ok) {
        exchanged = plat::GetClock().UtcNow();
        // A request that needs no reply counts as done once its attempts ran out; what
        // came back then is no reply to check.
        const bool unanswered = request->TestFlags(kMemBlockNoReplyNeeded) &&
                                port->Attempt() >= port->Profile().RetryCount;
        if (!unanswered && !CheckReplyChecksum(reply)) {
          ok = false;
          // A damaged reply uses up an attempt as a missing one does.
          if (port->Attempt() != 0xFFFF) port->SetAttempt(port->Attempt() + 1);
        }
      }
    } else if (ok) {
      ok = false;
    }
    bool giveUp = false;
    if (!ok) {
      giveUp = IsBadConnection(connection_) || port == nullptr ||
               (port->Flags() & kPortSingleAttempt) != 0 ||
               ErrorCodeOf(connection_) == VMAPI_ERR_CANCELLED ||
               port->Attempt() >= port->Profile().RetryCount;
      if (!giveUp && port != nullptr && ErrorCodeOf(connection_) == 0) {
        // A failure that left no reason (a framing step without memory) cannot get better.
        giveUp = true;
      }
    }
    UnframeRequest(request);
    UnframePacket(expected, 0);
    if (ok) break;
    if (sent && request->TestFlags(kMemBlockSendOnce)) {
      const int32_t settled = SettleCommand(*request, port);
      if (settled < 0) return 0;
      if (settled > 0) {
        // Taken, its reply lost: nothing of it goes into the images.
        reply->SetKey(kMemKeyNone);
        return 1;
      }
    }
    if (giveUp) {
      if (ErrorCodeOf(connection_) == 0) {
        SetError(connection_, VMAPI_ERR_COMMUNICATION, 0, nullptr);
      }
      return 0;
    }
  }

  if (IsBadConnection(connection_)) return 0;
  ++deviceReplies_;
  lastExchange_ = exchanged;
  UnframeReply(reply);
  DecodeReply(reply);
  if (!HandleReply(reply, &lastExchange_)) return 0;
  StoreImageBlock(reply, 1);
  if (freshRanges_ != nullptr && reply->Key() != kMemKeyTagged && reply->Length() > 0 &&
      !reply->TestFlags(kMemBlockNotInImage)) {
    freshRanges_->push_back({reply->Key(), reply->Address(), static_cast<uint32_t>(reply->Length())});
  }
  return 1;
}

int32_t CDevice::SendRequest(CRequestBlocks* blocks, ReadSource source) {
  if (IsBadConnection(connection_)) {
    SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
    return 0;
  }
  const bool device = IsDeviceConnection();
  if (family_ == nullptr || (device && holder_ == nullptr)) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (blocks == nullptr || blocks->Request() == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  CMemBlock* request = blocks->Request();
  CMemBlock* reply = blocks->Reply();
  CMemBlock* expected = blocks->Expected();
  if (request->Key() == kMemKeyNone) {
    connection_->Notify(VMAPI_NOTIFY_PUMP, 0);
    return 1;
  }
  // What goes to the device may change what the call read of it.
  asked_.clear();
  CPort* port = nullptr;
  if (ReachesDevice(source)) {
    if (!IsConnectionOpen() && !AcquireConnection()) ReleaseConnection();
    port = GetPort();
    if (port != nullptr) port->SetAttempt(0);
  }

  for (;;) {
    const int32_t line = RegainLine(port);
    if (line < 0) return 0;
    if (line == 0) continue;
    // A request may carry the time it goes out (a clock): what the port waits for before it
    // sends is waited for before the request is made ready.
    if (port != nullptr && device && ReachesDevice(source)) port->WaitUntilDeviceListens();
    bool ok = PrepareRequest(request) && FrameRequest(request) && FramePacket(expected, 0) &&
              FrameRequest(reply);
    bool giveUp = !ok;
    bool sent = false;
    if (ok && request->Key() != kMemKeyNone && ReachesDevice(source) && device) {
      sent = port != nullptr;
      ok = port != nullptr && port->ExchangeEcho(blocks) != 0;
      if (!ok) {
        giveUp = IsBadConnection(connection_) || port == nullptr ||
                 (port->Flags() & kPortSingleAttempt) != 0 ||
                 ErrorCodeOf(connection_) == VMAPI_ERR_CANCELLED ||
                 port->Attempt() >= port->Profile().RetryCount ||
                 ErrorCodeOf(connection_) == 0;
      }
    }
    UnframeReply(reply);
    UnframePacket(expected, 0);
    UnframeRequest(request);
    if (ok) break;
    if (sent && request->TestFlags(kMemBlockSendOnce)) {
      const int32_t settled = SettleCommand(*request, port);
      if (settled < 0) return 0;
      if (settled > 0) break;
    }
    if (giveUp) {
      if (ErrorCodeOf(connection_) == 0) {
        SetError(connection_, VMAPI_ERR_COMMUNICATION, 0, nullptr);
      }
      return 0;
    }
  }
  if (!HandleReply(request, nullptr)) return 0;
  StoreImageBlock(request, ReachesDevice(source) ? 1 : 0);
  return 1;
}

CommandOutcome CDevice::CheckCommand(const CMemBlock&) { return CommandOutcome::kUnknown; }

int32_t CDevice::SettleCommand(const CMemBlock& request, CPort* port) {
  // Nothing can be asked of a device once the call was cancelled or its connection went.
  if (IsBadConnection(connection_) || port == nullptr ||
      ErrorCodeOf(connection_) == VMAPI_ERR_CANCELLED) {
    return -1;
  }
  const CErrorRecord failed(connection_->Error());
  const uint16_t attempt = port->Attempt();
  const CommandOutcome outcome = CheckCommand(request);
  if (IsBadConnection(connection_)) return -1;
  // The reads that asked the device began rounds of attempts of their own.
  port->SetAttempt(attempt);
  connection_->Error() = failed;
  switch (outcome) {
    case CommandOutcome::kTaken:
      connection_->Error().Set(0, 0, nullptr);
      return 1;
    case CommandOutcome::kNotTaken:
      return 0;
    case CommandOutcome::kUnknown:
      break;
  }
  return -1;
}

// ---- block runs ----

int32_t CDevice::ReadMemoryBlocks(CBlockTransfer* transfer, ReadSource source) {
  return RunBlocks(transfer, source, false);
}

int32_t CDevice::WriteMemoryBlocks(CBlockTransfer* transfer, ReadSource source) {
  // What is written may change what the call read of the device: nothing asked before it
  // or with it counts as asked.
  asked_.clear();
  const int32_t written = RunBlocks(transfer, source, true);
  asked_.clear();
  return written;
}

int32_t CDevice::RunBlocks(CBlockTransfer* transfer, ReadSource source, bool write) {
  if (!CheckConnection()) return 0;
  if (transfer == nullptr || transfer->Requests() == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (!readingVersion_ && (model_ == nullptr || !model_->CheckFirmwareVersion(0))) {
    if (!GetVersionInfo(nullptr, 0)) return 0;
  }
  CMemBlockList* replies = transfer->Replies();
  CMemBlockList* requests = transfer->Requests();
  CMemBlockList* expecteds = transfer->Expected();
  const uint32_t n = requests->GetCount();
  if ((flags_ & kDeviceAnnounceLong) != 0 &&
      connection_->Notify(VMAPI_NOTIFY_START, static_cast<intptr_t>(n)) != 0) {
    SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
    return 0;
  }
  // Writes carry a reply block only when the plan has replies.
  const bool withReplies = !write || (replies != nullptr && !replies->IsEmpty());

  uint16_t checksumRetries = 0;
  if (!write && n != 0) {
    const CMemBlock* first = replies != nullptr ? replies->ElementAt(0) : nullptr;
    if (first == nullptr) first = requests->ElementAt(0);
    checksumRetries = ProfileRetryCount(connection_, first->ProductType());
  }

  uint32_t i = 0;
  uint32_t reported = 0;  // blocks up to here have been reported as steps
  uint32_t pending = 0;
  bool cancelled = false;
  while (i < n) {
    if (IsBadConnection(connection_)) {
      SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
      ReleaseConnection();
      return 0;
    }
    CRequestBlocks set(withReplies, true, expecteds != nullptr && expecteds->ElementAt(i));
    if (!set.IsComplete() || !requests->GetAt(*set.Request(), i) ||
        (set.Reply() != nullptr && replies != nullptr && replies->ElementAt(i) != nullptr &&
         !replies->GetAt(*set.Reply(), i)) ||
        (set.Expected() != nullptr && !expecteds->GetAt(*set.Expected(), i))) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      ReleaseConnection();
      return 0;
    }
    const int32_t ok = write ? SendRequest(&set, source) : Transact(&set, source);
    if (ok) {
      if (!write) {
        checksumRetries = ProfileRetryCount(connection_, set.Reply()->ProductType());
        if (replies != nullptr) {
          CMemBlock* stored = replies->ElementAt(i);
          if (stored != nullptr && !stored->Assign(*set.Reply())) {
            SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, set.Reply()->Capacity(), nullptr);
            ReleaseConnection();
            return 0;
          }
        }
      }
      const uint32_t covered = (set.Request()->TransferControl() & kTransferCoveredEntriesMask) >>
                               kTransferCoveredEntriesShift;
      const uint32_t advanced = 1 + covered;
      const bool skipped = write ? set.Request()->Key() == kMemKeyNone
                                 : set.Reply() == nullptr || set.Reply()->Key() == kMemKeyNone;
      i += advanced;
      if (i > reported) {
        reported = i;
        if (skipped) {
          pending += advanced;
        } else {
          if ((flags_ & kDeviceReportSteps) != 0 &&
              connection_->Notify(VMAPI_NOTIFY_STEP, static_cast<intptr_t>(pending + advanced)) !=
                  0) {
            SetError(connection_, VMAPI_ERR_CANCELLED, 0, nullptr);
            cancelled = true;
            break;
          }
          pending = 0;
        }
      } else {
        connection_->Notify(VMAPI_NOTIFY_PUMP, 0);
      }
      continue;
    }

    const int32_t error = ErrorCodeOf(connection_);
    CMemBlock* listed = requests->ElementAt(i);
    // A command that may have acted is not sent again by a step back or a retry: its
    // exchange already asked the device what it holds.
    if (listed->TestFlags(kMemBlockSendOnce)) {
      ReleaseConnection();
      return 0;
    }
    const uint16_t control = write ? listed->TransferControl() : set.Request()->TransferControl();
    const uint32_t back = control & kTransferBackStepCountMask;
    const uint32_t budget = (control & kTransferBackStepBudgetMask) >> kTransferBackStepBudgetShift;
    if (error != VMAPI_ERR_CANCELLED && back != 0 && budget != 0 && i > back) {
      // Nor does a step back go over one that went: it would act a second time.
      for (uint32_t k = i - back; k < i; ++k) {
        if (requests->ElementAt(k)->TestFlags(kMemBlockSendOnce)) {
          ReleaseConnection();
          return 0;
        }
      }
      // Step back over the blocks the failed one depends on, a limited number of times.
      if (!write && !listed->Assign(*set.Request())) {
        SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, set.Request()->Capacity(), nullptr);
        ReleaseConnection();
        return 0;
      }
      const uint16_t lowered = static_cast<uint16_t>(
          (control & ~kTransferBackStepBudgetMask) | ((budget - 1) << kTransferBackStepBudgetShift));
      listed->SetTransferControl(lowered);
      i -= back;
      continue;
    }
    if (!write && error == VMAPI_ERR_INVALID_RESPONSE && checksumRetries != 0) {
      --checksumRetries;
      continue;
    }
    ReleaseConnection();
    return 0;
  }
  ReleaseConnection();
  // A run stopped through a progress step has not read or written everything.
  return cancelled ? 0 : 1;
}
