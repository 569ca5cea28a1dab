/*
 * Puts requests of the fast link into frames, takes the device address out of the identify reply,
 * and decides whether a request goes over the line or to the image. The address is shared state:
 * an identify request clears it, its reply sets it, and other frames carry it. Reading the
 * identity first asks for the default rate, then identifies, and searches the fast rates when
 * nobody answers. Sending on a live line exchanges the request first and stores it afterwards, so
 * the images follow what the instrument accepted.
 */
#include "devicelib/readers/fast_link/addressed_device.h"

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "devicelib/readers/fast_link/fast_link.h"
#include "devicelib/transport/port.h"
#include "vmapi_errors.h"

using fastlink::CodeOf;
using fastlink::ReplyCode;

CAddressedDevice::CAddressedDevice(CConnection* connection, uint32_t productType)
    : CDevice(connection, productType) {}

CAddressedDevice::~CAddressedDevice() = default;

uint16_t CAddressedDevice::GetChecksumKind() { return fastlink::kChecksumKind; }

int32_t CAddressedDevice::HandleReply(CMemBlock* block, const SYSTEMTIME* time) {
  // The payload must hold both address bytes, so at least 12 bytes; a shorter identify reply
  // leaves the old address in place.
  if (block != nullptr && CodeOf(*block) == ReplyCode(fastlink::kIdentify) &&
      block->PayloadLength() >= kAddressOffset + 2) {
    address_ = GetU16(block->GetDataAt(kAddressOffset));
  }
  return CDevice::HandleReply(block, time);
}

int32_t CAddressedDevice::Frame(CMemBlock* block, bool checksum) {
  if (block == nullptr) return 1;
  if (family_ == nullptr) return 0;
  const uint8_t code = CodeOf(*block);
  const bool identify = code == fastlink::kIdentify || code == ReplyCode(fastlink::kIdentify);
  // Sending an identify forgets the old address, so later frames carry 0 until a reply brings a
  // new one. Framing the reply-match block uses 0 as well but leaves address_ alone.
  if (code == fastlink::kIdentify) address_ = 0;
  const uint16_t address = identify ? 0 : address_;
  uint8_t head[fastlink::kFrameHeader] = {family_->GetLeadByte()};
  PutU16(head + 1, address);
  // Each byte goes in at position 0, so the header is inserted back to front: for address 0x1234
  // the order is 0x12, 0x34, lead byte, and the frame then starts with lead byte, 0x34, 0x12.
  for (uint32_t i = fastlink::kFrameHeader; i > 0; --i) {
    if (!block->InsertByte(head[i - 1], 0)) return 0;
  }
  if (!checksum) return 1;
  // Comes after the insertion, so that the header is already in the block when the sum is taken.
  CPacketCheckSum sum(GetChecksumKind());
  return sum.AppendToBlock(*block) != 0 ? 1 : 0;
}

int32_t CAddressedDevice::FrameRequest(CMemBlock* block) {
  if (block == nullptr) return 1;
  if (model_ == nullptr || holder_ == nullptr) return 0;
  return Frame(block, true);
}

int32_t CAddressedDevice::FramePacket(CMemBlock* block, int32_t withChecksum) {
  return Frame(block, withChecksum != 0);
}

fastlink::CLinkedModel* CAddressedDevice::LinkedModel() const {
  return dynamic_cast<fastlink::CLinkedModel*>(model_);
}

int32_t CAddressedDevice::ReadIdentity(CMemBlock* reply, ReadSource source) {
  fastlink::CLinkedModel* model = LinkedModel();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  CRequestBlocks back(true, true, true);
  if (!back.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model->Link().BuildSetBaudRate(back, fastlink::kDefaultRate, 0, connection_) ||
      !Transact(&back, source)) {
    return 0;
  }
  // Kept as a lambda because the identify may be made twice, and each attempt builds its request
  // afresh.
  const auto identify = [&] {
    return ExchangeBuiltRequest(reply, true, source,
                                [&](CRequestBlocks& blocks) { return model->BuildIdentify(blocks); });
  };
  if (identify()) return 1;
  // Unanswered at the default rate, the instrument may be listening at a fast rate that a
  // lost reply left it at (this handle, or another before it): brought back, it is asked
  // again.
  if (!ReachesDevice(source) || !IsDeviceConnection() || IsBadConnection(connection_) ||
      connection_->Error().Code() != VMAPI_ERR_NO_RESPONSE) {
    return 0;
  }
  // The search makes exchanges that record errors of their own. The copy lets a failed search
  // report the first unanswered identify instead of whatever the last rate tried left behind.
  const CErrorRecord unanswered(connection_->Error());
  if (!BringBackToDefaultRate(*model)) {
    if (!IsBadConnection(connection_)) connection_->Error() = unanswered;
    return 0;
  }
  return identify();
}

bool CAddressedDevice::BringBackToDefaultRate(fastlink::CLinkedModel& model) {
  fastlink::CFastLink& link = model.Link();
  CPort* port = GetPort();
  const uint32_t fastest = port != nullptr ? port->GetMaxBaudRate() : 0xFFFFFFFFu;
  // One attempt at each rate does: an instrument that listens there hears it.
  const bool single = port != nullptr && (port->Flags() & kPortSingleAttempt) != 0;
  if (port != nullptr) port->SetFlags(kPortSingleAttempt, true);
  bool found = false;
  for (uint32_t rate : fastlink::kFastRates) {
    if (rate > fastest) continue;
    // Both requests are built anew for each rate, since framing and stamping change the blocks
    // they work on.
    CRequestBlocks identify(true, true, true);
    CRequestBlocks back(true, true, true);
    if (!identify.IsComplete() || !back.IsComplete() || !model.BuildIdentify(identify) ||
        !link.BuildSetBaudRate(back, fastlink::kDefaultRate, 0, connection_)) {
      break;
    }
    // Between this call and SeekAt(0) the link sends both the identify and the set-rate request at
    // the rate being tried. The reset must run on failure too, or later identify requests would
    // still go out at this rate.
    link.SeekAt(rate);
    const bool heard = Transact(&identify, ReadSource::kDevice) != 0;
    found = heard && Transact(&back, ReadSource::kDevice) != 0;
    link.SeekAt(0);
    // An instrument that was heard ends the search even if its set-rate request failed; found is
    // then false. Silence alone moves on to the next rate.
    if (heard || IsBadConnection(connection_) ||
        connection_->Error().Code() == VMAPI_ERR_CANCELLED) {
      break;
    }
  }
  // The exchanges may have changed the connection's port, so the flag is restored only if the same
  // port is still in place.
  if (port != nullptr && GetPort() == port) port->SetFlags(kPortSingleAttempt, single);
  return found;
}

int32_t CAddressedDevice::ReadReplyFromImage(CRequestBlocks* blocks) {
  if (blocks == nullptr || blocks->Request() == nullptr) return 0;
  CMemBlock* request = blocks->Request();
  request->SetProductType(static_cast<uint16_t>(productType_));
  request->SetChecksumKind(GetChecksumKind());
  if (request->TestFlags(kMemBlockNotInImage)) return 0;
  if (request->Key() != kMemKeyTagged) return CDevice::ReadReplyFromImage(blocks);
  // Commands are kept under their reply's code.
  const uint32_t address = request->Address();
  // The base looks up by the request's address, so the reply code stands in for the command code
  // during the call and is put back whatever the result, leaving the caller's request as it was.
  request->SetAddress(ReplyCode(static_cast<uint8_t>(address)));
  const int32_t found = CDevice::ReadReplyFromImage(blocks);
  request->SetAddress(address);
  return found;
}

int32_t CAddressedDevice::SendRequest(CRequestBlocks* blocks, ReadSource source) {
  // Without a live device, or with a block lacking, the base handles the request.
  if (!ReachesDevice(source) || !IsDeviceConnection() || blocks == nullptr || blocks->Reply() == nullptr ||
      blocks->Request() == nullptr) {
    return CDevice::SendRequest(blocks, source);
  }
  CMemBlock* request = blocks->Request();
  if (request->Key() == kMemKeyNone) return CDevice::SendRequest(blocks, source);
  if (!Transact(blocks, source)) return 0;
  // Dropped by the model (nothing to change): nothing was written.
  if (request->Key() == kMemKeyNone) return 1;
  // The request itself is handed on as if it were a reply, so that the model learns what was
  // written. If that is refused, the images stay unchanged.
  if (!HandleReply(request, nullptr)) return 0;
  StoreWritten(request);
  return 1;
}

int32_t CAddressedDevice::StoreWritten(CMemBlock* request) { return StoreImageBlock(request, 1); }
