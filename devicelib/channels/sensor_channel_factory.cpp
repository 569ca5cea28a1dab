/*
 * Creates the channel object for a sensor kind. Linear, humidity and thermocouple channels have
 * one class each, while counters and thermistor temperatures are looked up by product type in
 * tables of creation functions. The composite receives the product type itself and is handed out
 * only when complete. Allocation does not throw, so running out of memory for the object shows up
 * as a null result.
 */
#include <new>

#include "devicelib/channels/composite_channel.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/temperature_channel.h"
#include "devicelib/channels/temperature_channel_type12.h"
#include "devicelib/channels/thermocouple_channel.h"
#include "vmapi_errors.h"

namespace {

using MakeChannel = CSensorChannel* (*)(CConnection* owner);

// Gives each class a plain function of one signature, so that the constexpr tables can hold
// pointers to them.
template <typename T>
CSensorChannel* Make(CConnection* owner) {
  return new (std::nothrow) T(owner);
}

// The channel classes of the kinds that differ by product type.
constexpr ProductTypeValue<MakeChannel> kCounterChannels[] = {
    {{1, 5}, Make<CCounterChannelType1>},
    {{2, 6}, Make<CCounterChannelType2>},
};
constexpr ProductTypeValue<MakeChannel> kTemperatureChannels[] = {
    {{1, 5}, Make<CTemperatureChannelType1>},
    {{2, 6}, Make<CTemperatureChannelType2>},
    {{3, 11}, Make<CTemperatureChannelType3>},
    {{4, 9}, Make<CTemperatureChannelType4>},
    {{10}, Make<CTemperatureChannelType10>},
    {{12, 13, 14}, Make<CTemperatureChannelType12>},
};

// Null when no row lists the product type. A counter for type 6 matches the row {2, 6} and becomes
// a CCounterChannelType2; type 3 has no counter row, so the caller gets null and no error is set
// here.
template <size_t N>
CSensorChannel* NewFor(const ProductTypeValue<MakeChannel> (&rows)[N], CConnection* owner,
                       uint32_t productType) {
  const MakeChannel* make = FindForProductType(rows, productType);
  return make != nullptr ? (*make)(owner) : nullptr;
}

}  // namespace

std::unique_ptr<CSensorChannel> CreateSensorChannel(CConnection* owner, uint16_t kind,
                                                    uint32_t productType) {
  if (owner == nullptr) return nullptr;
  switch (kind) {
    case kChannelNone: return nullptr;
    case kChannelLinear: return std::unique_ptr<CSensorChannel>(new (std::nothrow) CLinearChannel(owner));
    case kChannelHumidity: return std::unique_ptr<CSensorChannel>(new (std::nothrow) CTableChannel(owner));
    case kChannelCounter:
      return std::unique_ptr<CSensorChannel>(NewFor(kCounterChannels, owner, productType));
    case kChannelTemperature:
      return std::unique_ptr<CSensorChannel>(NewFor(kTemperatureChannels, owner, productType));
    case kChannelThermocouple:
      return std::unique_ptr<CSensorChannel>(new (std::nothrow) CThermocoupleChannel(owner));
    case kChannelComposite: {
      std::unique_ptr<CCompositeChannel> composite(new (std::nothrow) CCompositeChannel(owner, productType));
      // An incomplete composite is deleted by its unique_ptr on this return, so callers never
      // receive one.
      if (composite == nullptr || !composite->IsComplete()) return nullptr;
      return composite;
    }
    default:
      // Only an unknown kind is reported from this function; the other null results set no error
      // here.
      SetError(owner, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
      return nullptr;
  }
}
