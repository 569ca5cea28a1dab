// The device side of the fast link (fast_link.h): frames carry the device address the
// instrument gave in its identify reply, and every frame ends in a CRC-16/X-25.
//
// An identify request and the reply-match block of its reply are framed with address 0:
// an instrument answers an identify with the address it was asked at, and only tells its
// own address inside the reply (payload bytes 10-11), which every later frame carries.
// Requests the instrument answers with a frame of their own go through Transact also
// when they write (their reply's checksum checked, a set-rate request limited to the
// port); what they wrote then goes into the images.
#pragma once

#include <cstdint>

#include "devicelib/device/device.h"

namespace fastlink {
class CFastLink;

// What a model of the link gives the device: the rate its instrument listens at, and the
// identify request.
class CLinkedModel {
 public:
  virtual ~CLinkedModel() = default;
  virtual CFastLink& Link() = 0;
  // Builds the identify request into blocks.
  virtual bool BuildIdentify(CRequestBlocks& blocks) = 0;
};
}  // namespace fastlink

class CAddressedDevice : public CDevice {
 public:
  // Where the identify reply tells the instrument's address.
  static constexpr uint32_t kAddressOffset = 10;

  CAddressedDevice(CConnection* connection, uint32_t productType);
  ~CAddressedDevice() override;

  uint16_t GetChecksumKind() override;
  // An identify reply sets the device address; then the model takes the reply.
  int32_t HandleReply(CMemBlock* block, const SYSTEMTIME* time) override;
  // Lead byte and address in front, the checksum behind (an identify: address 0).
  int32_t FrameRequest(CMemBlock* block) override;
  // Lead byte and address in front (an identify's reply: address 0).
  int32_t FramePacket(CMemBlock* block, int32_t withChecksum) override;
  // The identify request, behind a set-rate request back to the default rate when the
  // instrument may listen elsewhere (an instrument answers an identify only there; the
  // set-rate request is dropped when it is not needed). An identify nobody answers is
  // made again once an instrument left at a fast rate has been brought back.
  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override;
  // A command is answered from the image by its reply's code; memory by its range.
  int32_t ReadReplyFromImage(CRequestBlocks* blocks) override;
  // On a live line with a reply block: Transact, then the request into both images. A
  // device rebuilt from a file stores the request as the base does.
  int32_t SendRequest(CRequestBlocks* blocks, ReadSource source) override;

  // The model as the link's, or null.
  fastlink::CLinkedModel* LinkedModel() const;
  uint16_t DeviceAddress() const { return address_; }

 protected:
  // Stores a request that went to the instrument over the line into both images; here
  // StoreImageBlock. (A device rebuilt from a file stores its requests through
  // StoreImageBlock alone: there they wait to go to an instrument.)
  virtual int32_t StoreWritten(CMemBlock* request);

 private:
  int32_t Frame(CMemBlock* block, bool checksum);
  // Looks for an instrument left at a fast rate: a set-rate request back to the default
  // rate at each fast rate the port can do, fastest first, until one is answered.
  bool BringBackToDefaultRate(fastlink::CLinkedModel& model);

  uint16_t address_ = 0;
};
