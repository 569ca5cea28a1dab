// A channel's ranges and limits as a measurement block reports them, the same for every
// product type.
#pragma once

#include "devicelib/channels/sensor_channel.h"
#include "vmapi_records.h"

// The block's ranges in the unit (and with the kind's arguments) of args: the channel's
// full range (also the thresholds), its range and its limits.
void FillChannelRanges(MEASUREMENT_BLOCK& block, const CSensorChannel& channel,
                       const ChannelArgs& args);
// The block's limits and its third alarm (a difference) from one temperature unit to
// another (ConvertTemperature, ConvertTemperatureDelta).
void ConvertBlockLimits(MEASUREMENT_BLOCK& block, uint16_t toUnit, uint16_t fromUnit);
