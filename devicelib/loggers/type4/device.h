// The device object of the type-4 loggers: the family's device (family134/device.h) with a
// CChannelSetType4, the start record's state bits of this type, and a clock command the
// logger answers with its command byte alone.
#pragma once

#include "devicelib/loggers/family134/device.h"

class CDeviceType4 final : public CDeviceFamily134 {
 public:
  explicit CDeviceType4(CConnection* connection);

  // The family's status block of an older data file's start record, which the model then
  // reads as it reads one the logger sent: its clock counts on from the clock reference.
  int32_t ApplyStartRecord(const START_RECORD* record) override;

 protected:
  const Family134StartRecordBits& StartRecordBits() const override;
  bool EchoesClockCommand() const override { return false; }
};
