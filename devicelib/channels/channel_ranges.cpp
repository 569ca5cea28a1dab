/*
 * Copies a channel's three pairs of bounds into a measurement block, and converts a block's limits
 * between temperature units in place. The two functions do not depend on each other.
 */
#include "devicelib/channels/channel_ranges.h"

#include "devicelib/channels/units.h"

void FillChannelRanges(MEASUREMENT_BLOCK& block, const CSensorChannel& channel,
                       const ChannelArgs& args) {
  double low = 0.0;
  double high = 0.0;
  channel.GetFullRange(low, high, args);
  block.rangeFLow = low;
  block.rangeFHigh = high;
  block.lowThreshold = low;
  block.highThreshold = high;
  channel.GetRange(low, high, args);
  block.rangeCLow = low;
  block.rangeCHigh = high;
  channel.GetLimits(low, high, args);
  block.rangeDLow = low;
  block.rangeDHigh = high;
}

void ConvertBlockLimits(MEASUREMENT_BLOCK& block, uint16_t toUnit, uint16_t fromUnit) {
  // The record is packed: the values are converted as copies.
  double low = block.lowLimit;
  double high = block.highLimit;
  double third = block.alarmC;
  ConvertTemperature(low, toUnit, fromUnit);
  ConvertTemperature(high, toUnit, fromUnit);
  // A difference scales without the offset of a temperature: 10 degrees apart in Celsius is 18 in
  // Fahrenheit, while a reading of 10 is 50.
  ConvertTemperatureDelta(third, toUnit, fromUnit);
  block.lowLimit = low;
  block.highLimit = high;
  block.alarmC = third;
}
