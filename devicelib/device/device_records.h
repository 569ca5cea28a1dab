// Every record of a device as one read of its information decodes them: what a save or an
// export reads once and passes down to the file formats and the readings walk, instead of
// asking the device again for each part.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "devicelib/device/device.h"
#include "vmapi.h"

struct DEVICE_RECORDS {
  ABOUT_INFO about{};
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  DISPLAY_INFO display{};
  // One record per channel the model has (at most 16), each decoded in `unit`.
  std::unique_ptr<CHANNEL_RECORD[]> channels;
  uint16_t channelCount = 0;
  // The product type's extended record (calloc'd), or null for a type without one.
  std::unique_ptr<EXTENDED_INFO, void (*)(void*)> extended{nullptr, std::free};
  uint16_t unit = 0;
  // The reading memory was read into the working image with the records.
  bool readingMemory = false;
};

// What CDevice::ReadRecords reads.
struct RECORDS_REQUEST {
  // The unit the channel records' measurement blocks are decoded in (0: the channel's own).
  uint16_t unit = 0;
  // Read the reading memory as well, so that the readings can be walked and saved.
  bool readingMemory = false;
  // Read from the device even where the memory image could answer.
  ReadSource source = ReadSource::kImages;
  // Every password level of the device counts as granted for this read (a save takes
  // everything the device holds into the file).
  bool allLevels = false;
};
