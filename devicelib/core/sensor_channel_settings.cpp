/*
 * Supplies channel defaults from the library context, asking it anew at each call.
 */
#include "devicelib/core/sensor_channel_settings.h"

#include "devicelib/core/library_context.h"

uint16_t ChannelDefaultTempScale() { return GetLibraryContext().app.DefaultTempScale(); }

double ChannelReferenceTemperature() { return GetLibraryOptions().lib.humidityTemperature; }
