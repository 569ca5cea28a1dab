// The device object behind a handle: one subclass per product type. For now only the
// part the handle checks use; the memory images, product family and model, connection
// holder and the transaction loop come with the device base class proper.
#pragma once

#include <cstdint>

#include "devicelib/core/lib_object.h"
#include "vmapi.h"

class CDevice : public CLibObject {
 public:
  explicit CDevice(CConnection* connection) : connection_(connection) {}
  ~CDevice() override;

  CConnection* Connection() const { return connection_; }

  // Exchanges identity and status with the device (or reads them from a loaded
  // image) and fills record when one is given; a null record only checks that the
  // device still answers. identifying is 1 while the identify loop probes. 1 or 0.
  virtual int32_t GetVersionInfo(VERSION_INFO* record, int32_t identifying) = 0;

 protected:
  CConnection* connection_;
};
