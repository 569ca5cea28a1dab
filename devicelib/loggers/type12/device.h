// The device object of the type-13 and type-14 loggers: the frames of the 0xA3 family with
// an 8-bit sum, the identity and status reads, the stored readings, and the logger's
// password kept in the channel set. These loggers have no current readings.
//
// Identification. The two types answer the same requests and differ only in the variant
// code of configuration byte 19 (0: type 13, 1: type 14). So that the identify loop does
// not open a type-14 logger as type 13 (or the reverse), the status read on a live line
// first reads the 8 configuration bytes at 16-23 (the model's request for its variant
// parameter); the model takes the variant code from that reply, and its ParseStatusReply
// answers VMAPI_ERR_NO_ANSWER for a logger of the other variant, so that the loop goes on
// with the next type.
#pragma once

#include <cstdint>

#include "devicelib/device/device.h"

class CChannelSetType12;

class CDeviceType13 : public CDevice {
 public:
  // productType: 13 or 14. Makes a CChannelSetType12 for the same owner (none when memory
  // runs out; the password operations then fail). The password: type12::kPasswordRule.
  CDeviceType13(CConnection* connection, uint32_t productType);

  // One byte a reading: the ring starts at the oldest reading's address and wraps from
  // 2,047 to 180.
  int32_t GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                           uint16_t channel) override;
  // The identity block (register addresses 160-167).
  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override;
  // kCheckSumSum8.
  uint16_t GetChecksumKind() override;
  // The block of the option byte (configuration 48-55) into out. On a device connection
  // the variant block (16-23) is read first (see above).
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
  // 1 when the set's kType12DeviceStatusFlag is set.
  uint16_t GetStatusFlag() override;

  CChannelSetType12* ChannelSetType12() const;

 private:
  // Reads the variant block and compares its variant code with the device's type.
  int32_t CheckVariant(ReadSource source);
};
