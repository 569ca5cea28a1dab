// The device object of the type-2 loggers: its frames (lead byte, unit byte, the request
// with its count byte, an XOR of the counted bytes and, from firmware 2.06 on, an 8-bit sum
// of the whole frame), its identity and status reads, the records of query replies kept one
// by one in the memory images and answered from them for a device held in a file, the
// current values, the password and the sample layout of the readings memory.
#pragma once

#include <cstdint>

#include "devicelib/device/device.h"

class CChannelSetType2;
class CModelType2;

class CDeviceType2 : public CDevice {
 public:
  // Makes its channel set (none when memory runs out; the operations that need it fail).
  // The password: type2::kPasswordRule.
  explicit CDeviceType2(CConnection* connection);

  // Stores a version reply of the model's firmware into both images.
  int32_t ApplyStartRecord(const START_RECORD* record) override;
  // The current values of the channels in *mask, one entry per channel asked, in channel
  // order; the caller's entries name the units wanted.
  int32_t GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) override;
  // The base operation; a readings record read keeps its first reading's year as the
  // reference year of the clock-year records of older firmware.
  int32_t GetInfo(INFO_REQUEST* request, ReadSource source) override;
  // The base operation; an initialisation upgrade is done once its writes all went out.
  int32_t SetInfo(INFO_REQUEST* request, ReadSource source) override;
  // Asks the logger for what the programming compares its writes with and takes the
  // logger's own rest of the read from the images where they hold it
  // (CModelType2::SetProgrammingRead); an initialisation upgrade, which rewrites every
  // page, reads them all.
  int32_t ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) override;
  // A block marked kBlockLoggersOwn of a read asked once is served by the images when they
  // hold it.
  int32_t Transact(CRequestBlocks* blocks, ReadSource source) override;
  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override;
  // Query replies and record writes go in record by record.
  int32_t StoreImageBlock(const CMemBlock* block, int32_t both) override;
  int32_t UnframeReply(CMemBlock* block) override;
  int32_t UnframeRequest(CMemBlock* block) override;
  int32_t UnframePacket(CMemBlock* block, int32_t withChecksum) override;
  // The XOR of the counted bytes and, from firmware 2.06 on, the frame's sum;
  // VMAPI_ERR_INVALID_RESPONSE when either does not hold or the frame's length disagrees
  // with its count.
  int32_t CheckReplyChecksum(CMemBlock* block) override;
  uint16_t GetChecksumKind() override;
  // The initialisation page.
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
  // Its version text changes only when the logger is programmed.
  bool StatusFollowsProgramming() const override { return true; }
  int32_t ReserveReplyFrame(CRequestBlocks* blocks) override;
  int32_t FrameRequest(CMemBlock* block) override;
  // An expected reply: the request's bytes with its count raised by the data the reply
  // returns; one that holds all the bytes its count names (an acknowledgement) is a whole
  // frame and gets its XOR and sum.
  int32_t FramePacket(CMemBlock* block, int32_t withChecksum) override;
  // Query replies rebuilt from the records of the working image.
  int32_t ReadReplyFromImage(CRequestBlocks* blocks) override;

  CChannelSetType2* ChannelSetType2() const;
  CModelType2* ModelType2() const;
  uint16_t ReferenceYear() const { return referenceYear_; }

 protected:
  // The enabled channels one after the other (whole bytes each below firmware 3); loggers
  // of firmware 2.04 or initialisation 2.52 lay them out by their kind codes 16, 17, 19, 18
  // and 24 instead. A memory that has wrapped starts at its ring start.
  int32_t GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                           uint16_t channel) override;

 private:
  bool IsVersionFrame(const CMemBlock& block, uint32_t codeAt) const;
  bool HasSum() const;

  uint16_t unitByte_ = 1;
  uint16_t referenceYear_ = 0;
};
