// A device answering the information and readings calls from fixed records, with no port:
// the exports' tests run every writer on it. The records are given in the export unit
// asked for (the fixture does no conversion).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_model.h"
#include "tests/devicelib/support/stub_model.h"
#include "platform/systemtime.h"
#include "vmapi.h"

namespace exportfixture {

// One channel as a test describes it. The constructor uses kind and nameText to build the channel
// object, GetInfo copies the remaining settings into the channel record, and WalkReadings serves
// values and status.
struct Channel {
  uint16_t kind = kChannelTemperature;  // sensor kind of the channel object and its record
  uint16_t nameText = 2;                // report text of the channel object's own name
  uint16_t location = 0;                // the record's: 1 internal, 2 external
  uint16_t position = 0;                // the record's colour code of its position
  std::string label;                    // the record's description (system code page)
  uint16_t decimals = 1;
  // Only reported in the record; WalkReadings still hands out the values before this index.
  uint16_t firstValid = 0;
  double specLow = 2.0;
  double specHigh = 8.0;
  double bandWidth = 0.5;
  double activeLow = -20.0;
  double activeHigh = 50.0;
  std::string ownUnit;  // the record's own unit text
  std::vector<double> values;
  std::vector<uint16_t> status;  // each reading's status word; 0 beyond its end
};

// Everything the fixture reports. The defaults describe a device with no channels, so a test sets
// only the fields it checks and adds its channels.
struct Spec {
  uint32_t productType = 1;
  uint16_t major = 2;
  uint16_t minor = 5;
  uint8_t revision = 'C';
  std::string serial = "A1234567";
  std::string description = "Cold chain, bay 4";  // system code page (1252)
  uint16_t infoFlags = 0x0001;                     // battery good
  uint16_t batteryPercent = 80;
  int32_t deviceBiasSeconds = 0;
  plat::SYSTEMTIME first{2004, 3, 0, 15, 14, 30, 0, 0};
  uint32_t interval = 600;
  uint32_t readingCount = 0;  // 0: the first channel's value count
  std::vector<Channel> channels;
  // Extended information.
  uint16_t tripNumber = 42;
  double batteryVoltage = 3.6;
  std::vector<std::string> entries;  // product type 2
  std::string instrument;            // product types 3 and 4
};

// Answers from spec_ alone. The constructor builds the model and the channel objects once; the
// info and readings calls then look at spec_ each time they run.
class FixtureDevice : public CDevice {
 public:
  FixtureDevice(CConnection* connection, Spec spec) : CDevice(connection), spec_(std::move(spec)) {
    // Works on spec_, since the parameter has been moved from by now. An explicit count is kept
    // even if it differs from the number of values.
    if (spec_.readingCount == 0 && !spec_.channels.empty()) {
      spec_.readingCount = static_cast<uint32_t>(spec_.channels[0].values.size());
    }
    model_ = new StubModel(connection, spec_.productType);
    auto* set = new CFixedChannelSet<16>(connection);
    for (size_t i = 0; i < spec_.channels.size() && i < 16; ++i) {
      std::unique_ptr<CSensorChannel> channel =
          CreateSensorChannel(connection, spec_.channels[i].kind, spec_.productType);
      // A kind that yields no object leaves its slot unset, so later channels keep the same index
      // in the set as in the spec.
      if (!channel) continue;
      const uint16_t name = spec_.channels[i].nameText;
      channel->SetProperty(kPropNameTextId, &name);
      // release() stops the unique_ptr from destroying the object at the end of the iteration,
      // while the set holds its pointer.
      set->SetChannel(static_cast<uint16_t>(i), channel.release());
    }
    channelSet_ = set;
  }

  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    if (record != nullptr) {
      record->productType = spec_.productType;
      record->firmwareMajor = spec_.major;
      record->firmwareMinor = spec_.minor;
      record->revision = spec_.revision;
    }
    return 1;
  }

  // Each section is filled only if the caller supplied a pointer for it, so one request can ask
  // for any mix. Only a null request gives 0.
  int32_t GetInfo(INFO_REQUEST* request, ReadSource) override {
    if (request == nullptr) return 0;
    if (ABOUT_INFO* about = request->about) {
      about->productType = spec_.productType;
      Copy(about->serial, sizeof about->serial, spec_.serial);
    }
    if (GENERAL_INFO* info = request->general) {
      info->productType = spec_.productType;
      info->flags = spec_.infoFlags;
      info->readyPercent = spec_.batteryPercent;
      info->timeZoneOffset = spec_.deviceBiasSeconds;
      Copy(info->serial, sizeof info->serial, spec_.serial);
      Copy(info->description, sizeof info->description, spec_.description);
    }
    if (READINGS_INFO* trip = request->readingsInfo) {
      trip->enabledChannels = static_cast<uint16_t>(spec_.channels.size());
      trip->readingCount = spec_.readingCount;
      trip->interval = spec_.interval;
      trip->firstReadingTime = spec_.first;
    }
    for (uint16_t i = 0; request->channels != nullptr && i < request->channelCount; ++i) {
      CHANNEL_RECORD& record = request->channels[i];
      // Records beyond the spec's channels stay as the caller passed them.
      if (i >= spec_.channels.size()) continue;
      const Channel& c = spec_.channels[i];
      record.kindsSupported = c.kind;
      record.kindSelected = c.kind;
      // Bit 0 is always set and the position starts at bit 2: position 3 gives 1 | 12 = 13.
      record.flags = static_cast<uint16_t>(1 | c.position << 2);
      record.optionsSelected = c.location;
      record.decimals = c.decimals;
      record.firstValidReading = c.firstValid;
      Copy(record.textA, sizeof record.textA, c.label);
      // The block of the kind's lowest bit.
      size_t index = 0;
      while (index + 1 < MEASUREMENT_BLOCK_COUNT && (c.kind >> index & 1) == 0) ++index;
      // Kind 4 (binary 100) stops the search at index 2. A kind with no bit set below the last
      // block ends on the last block, so the index stays in range.
      MEASUREMENT_BLOCK& block = record.blocks[index];
      block.lowLimit = c.specLow;
      block.highLimit = c.specHigh;
      block.alarmC = c.bandWidth;
      block.rangeDLow = c.activeLow;
      block.rangeDHigh = c.activeHigh;
      Copy(record.textC, sizeof record.textC, c.ownUnit);
    }
    // The caller must have set ext->size, as it bounds every write below. Offsets are in bytes
    // from the start of the structure.
    if (EXTENDED_INFO* ext = request->extended) {
      auto* bytes = reinterpret_cast<uint8_t*>(ext);
      auto put = [&](size_t offset, const void* data, size_t n) {
        // A field that would pass the end is dropped whole, not cut.
        if (offset + n <= ext->size) std::memcpy(bytes + offset, data, n);
      };
      switch (spec_.productType) {
        case 1: case 3: case 10: put(12, &spec_.tripNumber, 2); break;
        default: break;
      }
      if (spec_.productType == 2) {
        // Fills bytes 8 to 15, which include offset 12, where other product types carry the trip
        // number.
        put(8, &spec_.batteryVoltage, 8);
        const auto count = static_cast<uint16_t>(spec_.entries.size());
        put(18, &count, 2);
        for (size_t i = 0; i < spec_.entries.size(); ++i) {
          // Slots are 132 bytes apart with the text 4 bytes in: entry 0 at 24, entry 1 at 156. The
          // extra byte copies the terminator, so a text of up to 127 characters ends before the
          // next slot's.
          put(20 + i * 132 + 4, spec_.entries[i].c_str(), spec_.entries[i].size() + 1);
        }
      }
      if (spec_.productType == 3 || spec_.productType == 4) {
        // The count is 1 or 0; with no instrument, the text written at 20 is just a terminator.
        const uint16_t count = spec_.instrument.empty() ? 0 : 1;
        put(18, &count, 2);
        put(20, spec_.instrument.c_str(), spec_.instrument.size() + 1);
      }
    }
    return 1;
  }

  // The readings come from the spec, not from a memory image.
  int32_t ReadReadingMemory(uint16_t, const READING_RANGE&, ReadSource) override { return 1; }
  // Serves the half-open range first to last, cut off at the channel's values, and packs it from
  // entry 0. With five values, the range 3 to 6 gives readings 3 and 4 in entries 0 and 1 and a
  // count of 2. The caller's buffer must have room for them.
  int32_t WalkReadings(const READINGS_SOURCE&, uint32_t kind, void* request, uint16_t channel,
                       const READING_RANGE& range) override {
    const auto first = static_cast<int32_t>(range.first);
    const auto last = static_cast<int32_t>(range.last);
    // Another request kind or an unknown channel sets the connection's error and leaves the
    // request untouched.
    if (kind != READING_KIND_VALUE_STATUS || channel >= spec_.channels.size()) {
      SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
      return 0;
    }
    auto* r = static_cast<READINGS_REQUEST*>(request);
    const Channel& c = spec_.channels[channel];
    auto* entries = static_cast<READING_VALUE_STATUS*>(r->entries);
    uint32_t n = 0;
    for (int32_t i = first; i < last && static_cast<size_t>(i) < c.values.size(); ++i) {
      entries[n].value = c.values[static_cast<size_t>(i)];
      entries[n].status = static_cast<size_t>(i) < c.status.size() ? c.status[static_cast<size_t>(i)] : 0;
      ++n;
    }
    r->count = n;
    // For other kinds the unit keeps whatever the caller put there.
    if (c.kind == kChannelHumidity) r->unit = 4;
    r->interval = spec_.interval;
    return 1;
  }

  // Changes made through this reference show in later info and readings calls, but the channel
  // objects and a derived readingCount are not rebuilt.
  Spec& spec() { return spec_; }

 private:
  // Cuts the text to size - 1 bytes, so the zero fill always leaves a terminator: "ABCDEFGH" in an
  // 8-byte field becomes "ABCDEFG". The size must be at least 1, or size - 1 wraps around.
  static void Copy(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
  }

  Spec spec_;
};

}  // namespace exportfixture
