#include <new>

#include "devicelib/channels/composite_channel.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/channels/temperature_channel_type12.h"
#include "devicelib/channels/thermocouple_channel.h"
#include "vmapi_errors.h"

namespace {

CSensorChannel* NewCounter(CConnection* owner, uint32_t productType) {
  switch (productType) {
    case 1:
    case 5: return new (std::nothrow) CCounterChannelType1(owner);
    case 2:
    case 6: return new (std::nothrow) CCounterChannelType2(owner);
    default: return nullptr;
  }
}

CSensorChannel* NewTemperature(CConnection* owner, uint32_t productType) {
  switch (productType) {
    case 1:
    case 5: return new (std::nothrow) CTemperatureChannelType1(owner);
    case 2:
    case 6: return new (std::nothrow) CTemperatureChannelType2(owner);
    case 3:
    case 11: return new (std::nothrow) CTemperatureChannelType3(owner);
    case 4:
    case 9: return new (std::nothrow) CTemperatureChannelType4(owner);
    case 10: return new (std::nothrow) CTemperatureChannelType10(owner);
    case 12:
    case 13:
    case 14: return new (std::nothrow) CTemperatureChannelType12(owner);
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<CSensorChannel> CreateSensorChannel(CConnection* owner, uint16_t kind,
                                                    uint32_t productType) {
  if (owner == nullptr) return nullptr;
  switch (kind) {
    case 0: return nullptr;
    case kChannelLinear: return std::unique_ptr<CSensorChannel>(new (std::nothrow) CLinearChannel(owner));
    case kChannelHumidity: return std::unique_ptr<CSensorChannel>(new (std::nothrow) CTableChannel(owner));
    case kChannelCounter: return std::unique_ptr<CSensorChannel>(NewCounter(owner, productType));
    case kChannelTemperature: return std::unique_ptr<CSensorChannel>(NewTemperature(owner, productType));
    case kChannelThermocouple:
      return std::unique_ptr<CSensorChannel>(new (std::nothrow) CThermocoupleChannel(owner));
    case kChannelComposite: {
      std::unique_ptr<CCompositeChannel> composite(new (std::nothrow) CCompositeChannel(owner, productType));
      if (composite == nullptr || !composite->IsComplete()) return nullptr;
      return composite;
    }
    default:
      SetError(owner, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
      return nullptr;
  }
}
