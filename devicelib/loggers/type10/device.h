// The device object of the type-10 loggers: frames of the 0x82 family (lead byte, address
// byte 0, payload, two Fletcher check bytes), the identity and status reads, the current
// readings, the readings of the ring, the logger's password kept in the channel set, and
// the records the logger answers by tag kept one by one in the memory images, so that a
// device loaded from a data file answers the same requests.
#pragma once

#include <cstdint>

#include "devicelib/device/device.h"

class CChannelSetType10;

class CDeviceType10 : public CDevice {
 public:
  // Makes a CChannelSetType10 for the same owner (none when memory runs out; the channel
  // operations then fail).
  explicit CDeviceType10(CConnection* connection);
  // Destroys the channel set, then the CDevice part.
  ~CDeviceType10() override;

  // Replaces the held family by the type-10 family; 1 when it was made.
  int32_t CreateProductFamily() override;
  // entries: one 24-byte record per channel of the logger; *mask in: the channels asked;
  // out: the channels filled, whose records come one after the other from the start of
  // entries. A humidity channel's reading comes with its temperature channel's.
  int32_t GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) override;
  // Reads the configuration (GetInfo with an empty request) and copies the set's password
  // text, cut to size - 1 characters.
  int32_t GetPassword(char* buffer, uint16_t size, uint16_t levels, int32_t toDevice) override;
  // The identity exchange.
  int32_t ReadIdentity(CMemBlock* reply, int32_t toDevice) override;
  // Stores the text (length characters, 0xFFFF: zero-terminated; null: empty) and the
  // levels (bit 0: level 1, bit 1: level 2) as a pending change and programs them. A text
  // longer than the logger holds or ending in a blank would not read back as typed: it is
  // refused (VMAPI_ERR_LINKAGE) and nothing is sent.
  int32_t SetPassword(const char* text, int32_t length, uint16_t levels, uint32_t flags) override;
  // A record reply is kept record by record, each its own tagged item.
  int32_t StoreImageBlock(const CMemBlock* block, int32_t both) override;
  // The Fletcher check bytes.
  uint16_t GetChecksumKind() override;
  // The first configuration block into out; its read brings the logger's own next write
  // index into the model.
  int32_t ReadStatus(CMemBlock* out, int32_t toDevice) override;
  // Lead byte and address byte in front, and (FrameRequest always, FramePacket when asked)
  // the check bytes behind.
  int32_t FrameRequest(CMemBlock* block) override;
  int32_t FramePacket(CMemBlock* block, int32_t withChecksum) override;
  // A record read is answered from the records kept (the battery counter may be missing
  // from a device loaded from a file); the other replies from their tagged item or memory.
  int32_t ReadReplyFromImage(CRequestBlocks* blocks) override;

  CChannelSetType10* ChannelSetType10() const;

 protected:
  // Every enabled channel a 16-bit word of the sample, in channel order; the ring starts at
  // its oldest whole sample and continues at its first word after its last.
  int32_t GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                           uint16_t channel) override;

 private:
  // Lead byte and address byte in front.
  bool InsertHeader(CMemBlock& block) const;
};
