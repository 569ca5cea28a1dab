// The device object of the type-10 loggers: frames of the 0x82 family (lead byte, address
// byte 0, payload, two Fletcher check bytes), the identity and status reads, the current
// readings, the readings of the ring, the logger's password kept in the channel set, and
// the records the logger answers by tag kept one by one in the memory images, so that a
// device loaded from a data file answers the same requests.
#pragma once

#include <cstdint>

#include "devicelib/device/device.h"
#include "devicelib/product/password_rule.h"
#include "vmapi_errors.h"

class CChannelSetType10;

namespace type10 {

// Eight characters, given back without a final blank; bit 0 of the levels asked for sets
// the first protection flag, bit 1 the second.
inline constexpr PasswordRule kPasswordRule{.longest = 8,
                                            .keepsTrailingBlank = false,
                                            .levels = {0x1, 0x2},
                                            .refusal = VMAPI_ERR_LINKAGE};

}  // namespace type10

class CDeviceType10 : public CDevice {
 public:
  // Makes a CChannelSetType10 for the same owner (none when memory runs out; the channel
  // operations then fail). The password: type10::kPasswordRule.
  explicit CDeviceType10(CConnection* connection);

  // entries: one 24-byte record per channel of the logger; *mask in: the channels asked;
  // out: the channels filled, whose records come one after the other from the start of
  // entries. A humidity channel's reading comes with its temperature channel's.
  int32_t GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) override;
  // The identity exchange.
  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override;
  // A restart whose reply went astray took when the logger's identity says it logs or
  // waits for its start (the plan stopped it before); otherwise nothing tells.
  CommandOutcome CheckCommand(const CMemBlock& request) override;
  // The status block is the configuration's first block: its versions change only when
  // the logger is programmed.
  bool StatusFollowsProgramming() const override { return true; }
  // From the logger (source), the about record of a same-device check reads the logger's
  // identity and the configuration block that holds its serial number and description,
  // nothing more; otherwise as every information read.
  int32_t GetAboutInfo(ABOUT_INFO* record, ReadSource source) override;
  // Asks the logger for what the programming compares its writes with (the configuration
  // up to the programmed bytes' end, the records) and takes the logger's own rest from the
  // images where they hold it (CModelType10::SetProgrammingRead).
  int32_t ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) override;
  // A block marked kBlockLoggersOwn of a read asked once is served by the images when they
  // hold it.
  int32_t Transact(CRequestBlocks* blocks, ReadSource source) override;
  // A record reply is kept record by record, each its own tagged item.
  int32_t StoreImageBlock(const CMemBlock* block, int32_t both) override;
  // The Fletcher check bytes.
  uint16_t GetChecksumKind() override;
  // The first configuration block into out; its read brings the logger's own next write
  // index into the model.
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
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
