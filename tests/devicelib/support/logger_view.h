// A logger's information records and timed readings as the tests read them through the
// API: the general, logging and readings records, the first channel record, and every
// reading with its time (temperatures in degrees Celsius).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vmapi.h"

namespace testsupport {

struct LoggerView {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  CHANNEL_RECORD channel{};
  std::vector<READING_ENTRY> timed;
};

// Reads the records, then the readings as many as the device gives.
inline void ReadLoggerView(DEVICE_HANDLE* h, LoggerView& v) {
  v.general.size = GENERAL_INFO_SIZE;
  v.logging.size = LOGGING_INFO_SIZE;
  v.readings.size = READINGS_INFO_SIZE;
  v.channel.size = CHANNEL_RECORD_SIZE;
  for (MEASUREMENT_BLOCK& b : v.channel.blocks) b.unit = 1;
  ASSERT_EQ(Velmora_GetInfo(h, &v.general, &v.logging, &v.readings, 1, &v.channel, nullptr,
                            nullptr, 0),
            1)
      << std::hex << Velmora_GetLastError(h);
  v.timed.assign(v.readings.readingCount + 1, READING_ENTRY{});
  READINGS_REQUEST_KIND2 request{};
  request.size = READINGS_REQUEST_KIND2_SIZE64;
  request.unit = 1;
  request.entries = v.timed.data();
  ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0), 1)
      << std::hex << Velmora_GetLastError(h);
  v.timed.resize(request.count);
}

}  // namespace testsupport
