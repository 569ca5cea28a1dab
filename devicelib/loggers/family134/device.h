// The device object the loggers of product types 1, 3 and 4 are built on: the family's
// frames (the lead byte, the 8-bit sum, the bit-reversed data of memory reads), the version
// command as identity read and the configuration header as status read, the current
// readings of the version reply, the password kept in the channel set, the start record of
// older data files, the cached version reply kept in step with the clock command, and the
// ring of stored readings.
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/device/device.h"

class CChannelSetFamily134;
class CModelFamily134;

// How the state bits of an older data file's start record become the status block: the
// state bit behind each status bit, and the state bits of byte 10's ready and second flags.
struct Family134StartRecordBits {
  struct Bit {
    uint16_t state;
    uint8_t status;
  };
  std::span<const Bit> status;
  uint16_t ready;
  uint16_t secondFlag;
};

class CDeviceFamily134 : public CDevice {
 public:
  // Takes ownership of set (null when memory ran out; the password operations then fail).
  // The password is the family's (kPasswordRule).
  CDeviceFamily134(CConnection* connection, uint32_t productType, CChannelSetFamily134* set);

  // Builds the version reply of an older data file's start record into both images.
  int32_t ApplyStartRecord(const START_RECORD* record) override;
  // The values of the version reply (and the counter register) for the channels of *mask.
  int32_t GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask) override;
  // The version command.
  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override;
  // The base store; a clock command sent also updates the cached version reply's clock,
  // start time and status byte in the working image.
  int32_t StoreImageBlock(const CMemBlock* block, int32_t both) override;
  // A write or clock command goes out and must come back as it went: its echo is compared
  // with the frame as sent, the logger's time stamped in.
  int32_t SendRequest(CRequestBlocks* blocks, ReadSource source) override;
  // After a bad reply to the clock-and-start command: taken when the version reply shows
  // the status bits and start time it set and, where it armed a start, a logger that does
  // not log (the trip it held is over, the new one has not begun); unknown otherwise, and
  // for every sub-command (nothing the logger reports tells a restart).
  CommandOutcome CheckCommand(const CMemBlock& request) override;
  // kCheckSumSum8.
  uint16_t GetChecksumKind() override;
  // The configuration header, the block that holds the model's header version.
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
  // 1 when the set's kFamily134SerialFlag is set.
  uint16_t GetStatusFlag() override;
  // Frames a request as FramePacket with its sum.
  int32_t FrameRequest(CMemBlock* block) override;
  // Lead byte in front, with withChecksum the 8-bit sum of all bytes so far behind; a
  // memory read then has every byte behind its header reversed in bit order.
  int32_t FramePacket(CMemBlock* block, int32_t withChecksum) override;
  // The data of a memory read back into its bit order.
  int32_t DecodeReply(CMemBlock* block) override;

  CChannelSetFamily134* FamilySet() const;
  CModelFamily134* FamilyModel() const;

 protected:
  // The start record's state bits of the product type (types 1 and 3 share theirs).
  virtual const Family134StartRecordBits& StartRecordBits() const;
  // True when the logger answers the clock command with the frame it received; false when
  // it answers with the command byte alone, as the plan's reply and expected blocks say.
  virtual bool EchoesClockCommand() const { return true; }

  // The base layout of the enabled channels in each reading set; the ring starts at the
  // oldest set and wraps from the reading area's end to its start.
  int32_t GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                           uint16_t channel) override;
};
