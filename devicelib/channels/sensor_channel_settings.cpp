/*
 * Reads the channels' fallback temperature scale and humidity temperature anew on each call.
 */
#include "devicelib/channels/sensor_channel_settings.h"

#include "devicelib/context/library_context.h"

uint16_t ChannelDefaultTempScale() { return GetLibraryContext().app.DefaultTempScale(); }

double ChannelReferenceTemperature() { return GetLibraryOptions().lib.humidityTemperature; }
