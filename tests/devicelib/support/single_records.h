// The records of one Velmora_GetInfo call, each of which a test may ask for on its own
// or together with every other, and what tells two reads of a record apart: for the tests
// that a record asked alone is filled as when every record is asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace recordtest {

enum Which { kGeneral, kLogging, kReadingsInfo, kChannels, kDisplay, kExtended, kEvery };
inline const char* const kNames[] = {"general", "logging", "readings information", "channels",
                                     "display", "extended"};
inline constexpr Which kEachRecord[] = {kGeneral, kLogging, kReadingsInfo,
                                        kChannels, kDisplay, kExtended};

struct Records {
  Records(uint32_t channelCount, uint32_t extendedSize)
      : channels(channelCount), extended(extendedSize) {}
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  std::vector<CHANNEL_RECORD> channels;
  DISPLAY_INFO display{};
  std::vector<uint8_t> extended;
};

// Asks for one record (or every one) into fresh records of r's shape; the call's result.
inline int32_t Read(DEVICE_HANDLE* h, Records& r, Which which) {
  r = Records(static_cast<uint32_t>(r.channels.size()), static_cast<uint32_t>(r.extended.size()));
  r.general.size = GENERAL_INFO_SIZE;
  r.logging.size = LOGGING_INFO_SIZE;
  r.readings.size = READINGS_INFO_SIZE;
  for (CHANNEL_RECORD& c : r.channels) c.size = CHANNEL_RECORD_SIZE;
  r.display.size = DISPLAY_INFO_SIZE;
  const auto size = static_cast<uint32_t>(r.extended.size());
  std::memcpy(r.extended.data(), &size, sizeof size);
  auto asked = [which](Which w) { return which == kEvery || which == w; };
  return Velmora_GetInfo(h, asked(kGeneral) ? &r.general : nullptr,
                         asked(kLogging) ? &r.logging : nullptr,
                         asked(kReadingsInfo) ? &r.readings : nullptr,
                         asked(kChannels) ? static_cast<uint32_t>(r.channels.size()) : 0,
                         asked(kChannels) ? r.channels.data() : nullptr,
                         asked(kDisplay) ? &r.display : nullptr,
                         asked(kExtended) ? reinterpret_cast<EXTENDED_INFO*>(r.extended.data())
                                          : nullptr,
                         0);
}

template <typename T>
std::vector<uint8_t> RawOf(const T& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof record);
}

// The bytes of one record. The general record's clock runs on between two calls and is
// compared apart.
inline std::vector<uint8_t> BytesOf(const Records& r, Which which) {
  switch (which) {
    case kGeneral: {
      GENERAL_INFO g = r.general;
      g.clock = SYSTEMTIME{};
      return RawOf(g);
    }
    case kLogging: return RawOf(r.logging);
    case kReadingsInfo: return RawOf(r.readings);
    case kChannels: {
      std::vector<uint8_t> all;
      for (const CHANNEL_RECORD& c : r.channels) {
        const std::vector<uint8_t> one = RawOf(c);
        all.insert(all.end(), one.begin(), one.end());
      }
      return all;
    }
    case kDisplay: return RawOf(r.display);
    default: return r.extended;
  }
}

// Where two records first differ, with the bytes from there; empty when they are the same.
inline std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return {};
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t n = std::min<size_t>(16, std::min(a.size(), b.size()) - at);
  return "offset " + std::to_string(at) + ": " + testsupport::Hex(a.data() + at, n) + " against " +
         testsupport::Hex(b.data() + at, n);
}

}  // namespace recordtest
