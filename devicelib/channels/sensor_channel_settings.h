// What the sensor channels take from the library's settings, which the library context
// owns.
#pragma once

#include <cstdint>

// The temperature scale (1 Celsius, 2 Fahrenheit) the library falls back to when neither
// the caller nor a channel names one: the measurement system of the library's locale.
uint16_t ChannelDefaultTempScale();

// The temperature, in degrees Celsius, at which humidity is converted when the caller
// gives none (a library parameter, 15.0 unless set).
double ChannelReferenceTemperature();
