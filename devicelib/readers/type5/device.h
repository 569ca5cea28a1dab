// The device objects of the readers of product types 5, 9 and 11. They are one class but
// for their product type: the reader's identity and status exchanges, its password (held
// in a CChannelSetType5), the number of stored loggers its version reply reports, and each
// stored logger opened as a device of the logger's own product type (a data group).
//
// The stored loggers are the caller's only once the reader's password levels are granted
// on the connection: without them nothing of the data area is read.
#pragma once

#include <cstdint>

#include "devicelib/device/device.h"
#include "devicelib/product/password_rule.h"
#include "devicelib/readers/type5/type5.h"
#include "vmapi_errors.h"

class CChannelSetType5;
class CReaderModel;

namespace type5 {

// Up to twelve characters; the one protection is on for any of the reader's levels. A
// refused text's length goes with the error.
inline constexpr PasswordRule kPasswordRule{.longest = kPasswordLength,
                                            .levels = {kPasswordLevels, 0},
                                            .refusal = VMAPI_ERR_PARAMETER,
                                            .refusalGivesLength = true};

}  // namespace type5

class CReaderDevice : public CDevice {
 public:
  // Makes its CChannelSetType5 (none when memory runs out; the password operations then
  // fail). The password: type5::kPasswordRule.
  CReaderDevice(CConnection* connection, uint32_t productType);

  // Group n (from 1) as a device of the stored logger's own type on connection, filled from
  // the record; null on failure, the reader selected again in any case. With argument
  // nonzero (read from the device) what the images held of the data area is forgotten
  // first; either way the area is read from the reader only where the images lack it, as
  // far as the record after group n, so that groups opened one after the other read each
  // piece of it once.
  CDevice* OpenDataGroup(CConnection* connection, uint32_t group, uint32_t readInfo,
                         intptr_t argument) override;
  // For a data group: the reader's password levels must be granted first (else
  // VMAPI_ERR_AUTHORITY, nothing of the data area read); the reader's configuration is
  // read on the way, so the used data length is known before the area is planned.
  int32_t GetInfo(INFO_REQUEST* request, ReadSource source) override;
  // A reader has no readings of its own: 0, the error record as it was.
  int32_t GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first,
                      int32_t last, int32_t recentCount, ReadSource source) override;
  // The version request.
  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override;
  // The reader's levels when its password protection is on, 0 when it is off or the
  // password cannot be read.
  uint16_t HasPassword() override;
  // Group 0 or a group up to the number of data groups; else VMAPI_ERR_UNSUPPORTED.
  int32_t SelectDataGroup(uint32_t group) override;
  // CRC-16/KERMIT.
  uint16_t GetChecksumKind() override;
  // The configuration read into out (the block that holds the hardware version).
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
  // A version reply also tells the number of data groups.
  int32_t HandleReply(CMemBlock* block, const SYSTEMTIME* time) override;

  uint32_t DataGroupCount() const { return groups_; }
  CChannelSetType5* ReaderChannels() const;
  CReaderModel* ReaderModel() const;

 private:
  // The reader's password levels granted on the connection for the reader read now (its
  // own about record); VMAPI_ERR_AUTHORITY otherwise.
  int32_t CheckDataGroupAccess(ReadSource source);
  // Lets go of what both images hold of the data area (the main memory: a reader keeps
  // nothing else there).
  void ForgetDataArea();

  uint32_t groups_ = 0;
};

class CDeviceType5 : public CReaderDevice {
 public:
  explicit CDeviceType5(CConnection* connection) : CReaderDevice(connection, 5) {}
};

class CDeviceType9 : public CReaderDevice {
 public:
  explicit CDeviceType9(CConnection* connection) : CReaderDevice(connection, 9) {}
};

class CDeviceType11 : public CReaderDevice {
 public:
  explicit CDeviceType11(CConnection* connection) : CReaderDevice(connection, 11) {}
};
