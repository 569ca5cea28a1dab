#include "devicelib/readers/type15/device.h"

#include <new>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/readers/type15/channel_set.h"
#include "devicelib/readers/type15/type15.h"

CDeviceType15::CDeviceType15(CConnection* connection)
    : CAddressedDevice(connection, type15::kProductType) {
  channelSet_ = new (std::nothrow) CChannelSetType15(connection);
}

CDeviceType15::~CDeviceType15() {
  delete channelSet_;
  channelSet_ = nullptr;
}

int32_t CDeviceType15::GetCurrentReadings(CURRENT_READING*, uint32_t*) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

int32_t CDeviceType15::GetReadings(uint32_t, void*, uint16_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}

int32_t CDeviceType15::ReadStatus(CMemBlock* out, int32_t) {
  if (out != nullptr) out->Clear();
  return 1;
}
