// A download is one reading of the device now at the port. A handle that searched a logger,
// or downloaded it before, downloads it again after the logger changed in place (the same
// trip grown by more readings, or a new trip, shorter or longer) exactly as a fresh handle
// does, for every logger type and for a reader's stored logger: the same count, every time
// and every value, both as the simulator's own record of its trip says; and the data file
// saved from it equals the fresh handle's file. A download that finds another logger at the
// port after a hang-up fails as such, and a logger pulled out between two calls is named as
// gone.
//
// The downloads go as the program's: its search reads the version and the records without
// flag bit 0; its download reads the version, the about record, the records and the
// type's extended record with flag bit 0 (read from the device), then every enabled
// channel's timed readings from 0 to the count, with flag bit 0 or without it (served from
// the image the information read has just refreshed). The simulators' clocks stand still
// while a row runs, so that two downloads a moment apart read the same memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "devicelib/device/device.h"
#include "devicelib/memory/memory_image.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devices/com_mapping.h"
#include "tests/devices/reader_records.h"
#include "tests/support/byte_text.h"
#include "tests/support/civil_calendar.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using simdev::A5Logger;
using simdev::SimulatedReader;
using simdev::Type10Logger;
using simdev::Type13Logger;
using simdev::Type2Logger;
using testsupport::Bytes;

constexpr unsigned kCom = 92;
constexpr int64_t kSince2000 = 10957 * 86400;  // 2000-01-01 in seconds since 1970
constexpr uint16_t kLoggerLevels = 0x3;        // what the program opens to read a logger
constexpr uint16_t kReaderLevels = 0x1107;     // and a reader's stored loggers
constexpr uint32_t kReadFromDevice = 1;

using testsupport::SecondsFromCivil;
int64_t CivilSeconds(const SYSTEMTIME& t) {
  return SecondsFromCivil(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}
std::string TimeText(int64_t seconds) {
  const testsupport::Civil t = testsupport::CivilFromSeconds(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.year),
                static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                static_cast<int>(t.minute), static_cast<int>(t.second));
  return text;
}

// One reading as the logger must give it: its value and its time on the logger's clock.
struct Reading {
  double value;
  int64_t seconds;
};
using Readings = std::vector<std::vector<Reading>>;  // per channel, oldest first

// ---- the loggers and their trips ----

// A simulated logger that the test makes log on and restart in place, on the same
// pseudo-terminal, keeping its own record of the trip it holds: each moment's codes, the
// first reading's time and the interval. Each family says how its logger logs, restarts
// and shows its clock, and what a code is worth.
class Rig {
 public:
  virtual ~Rig() = default;

  // A new trip of n moments, its first reading a day after the last trip's newest (the
  // first trip starts on 2024-05-01 at 08:00).
  void NewTrip(size_t n) {
    start_ = moments_.empty() ? SecondsFromCivil(2024, 5, 1, 8, 0) : Newest() + 86400;
    ++trip_;
    moments_.clear();
    Restart(start_, trip_);
    LogOn(n);
  }
  // The logger logs n more moments of its trip.
  void LogOn(size_t n) {
    std::vector<std::vector<uint32_t>> more;
    for (size_t k = 0; k < n; ++k) {
      std::vector<uint32_t> codes;
      for (size_t c = 0; c < channels_; ++c) codes.push_back(Code(c, moments_.size() + k, trip_));
      more.push_back(codes);
    }
    Log(more);
    moments_.insert(moments_.end(), more.begin(), more.end());
    // The clock two minutes on from the newest reading, and standing there.
    ClockAt(Newest() + 120);
    Publish();
  }
  // The device at the port: the logger, or the reader that holds it.
  virtual simdev::SimulatedDevice& Device() = 0;
  // The trip the logger holds now, as it must be downloaded.
  Readings Expected() const {
    Readings r(channels_);
    for (size_t i = 0; i < moments_.size(); ++i) {
      for (size_t c = 0; c < channels_; ++c) {
        r[c].push_back({Value(c, moments_[i][c]), start_ + static_cast<int64_t>(i) * interval_});
      }
    }
    return r;
  }

 protected:
  // Logs moments (one code a channel) into the running memory.
  virtual void Log(const std::vector<std::vector<uint32_t>>& moments) = 0;
  // A new trip with its start (seconds since 1970) and number, nothing logged yet.
  virtual void Restart(int64_t start, uint16_t trip) = 0;
  // The logger's clock stands at this time (seconds since 1970).
  virtual void ClockAt(int64_t seconds) = 0;
  // A reader takes its logger's record into its data area once more.
  virtual void Publish() {}
  // The code a channel logs at a moment of a trip, and what it is worth.
  virtual uint32_t Code(size_t channel, size_t moment, uint16_t trip) const = 0;
  virtual double Value(size_t channel, uint32_t code) const = 0;

  size_t channels_ = 1;
  int64_t interval_ = 0;
  uint16_t trip_ = 6;

 private:
  int64_t Newest() const {
    return start_ + static_cast<int64_t>(moments_.empty() ? 0 : moments_.size() - 1) * interval_;
  }

  std::vector<std::vector<uint32_t>> moments_;
  int64_t start_ = 0;
};

// Codes of one byte the trips can tell apart.
uint32_t ByteCode(size_t moment, uint16_t trip, uint32_t first) {
  return first + static_cast<uint32_t>((moment * 13 + trip * 37) % 150);
}

// Types 1, 3 and 4 (and the type-1 logger a type-5 reader holds): one channel, sensor code
// 9, minutes counted from the base year in the header.
class A5Rig : public Rig {
 public:
  A5Rig(unsigned com, simdev::A5Layout layout, Bytes memory, simdev::A5TripFields fields,
        size_t yearOffsetAt)
      : sim_(com, layout), fields_(fields) {
    base_ = SecondsFromCivil(1990 + memory[yearOffsetAt], 1, 1);
    interval_ = int64_t{memory[fields.interval]} * 60;
    sim_.SetLineRate(0);
    sim_.SetMemory(std::move(memory));
    sim_.SetClockRunning(false);
  }
  A5Logger& Logger() { return sim_; }
  simdev::SimulatedDevice& Device() override { return sim_; }

 protected:
  void Log(const std::vector<std::vector<uint32_t>>& moments) override {
    std::vector<std::vector<uint8_t>> sets;
    for (const auto& m : moments) sets.push_back({static_cast<uint8_t>(m[0])});
    sim_.LogOn(fields_, sets);
  }
  void Restart(int64_t start, uint16_t trip) override {
    sim_.NewTrip(fields_, static_cast<uint32_t>((start - base_) / 60), trip);
  }
  void ClockAt(int64_t seconds) override {
    sim_.SetClock(static_cast<uint32_t>((seconds - base_) / 60),
                  static_cast<uint32_t>((seconds - base_) % 60));
  }
  uint32_t Code(size_t, size_t moment, uint16_t trip) const override {
    return ByteCode(moment, trip, 25);
  }
  double Value(size_t, uint32_t code) const override {
    return a5test::TableDCelsius(static_cast<uint8_t>(code));
  }

 private:
  A5Logger sim_;
  simdev::A5TripFields fields_;
  int64_t base_ = 0;
};

std::unique_ptr<Rig> Type1Rig() {
  a5test::Type1SmallHeader h;  // 15 minutes, limit 2,000, year offset 30 (2020)
  return std::make_unique<A5Rig>(
      kCom, simdev::A5Type1Layout(1, 2), a5test::Type1SmallMemory(h),
      simdev::A5TripFields{.latest = 9, .start = 13, .trip = 21, .interval = 4}, 20);
}

std::unique_ptr<Rig> Type3Rig(unsigned com = kCom) {
  a5test::Type3Header h;  // the long header of firmware 5.2: 10 minutes, limit 1,996
  return std::make_unique<A5Rig>(
      com, simdev::A5Type3Layout(2), a5test::Type3Memory(h),
      simdev::A5TripFields{.latest = 25, .start = 29, .trip = 39, .interval = 20}, 38);
}

std::unique_ptr<Rig> Type4Rig() {
  const type4test::Map& map = type4test::kMaps[1];  // firmware 1.1: 10 minutes, limit 1,500
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  return std::make_unique<A5Rig>(
      kCom, layout, type4test::MemoryOf(map, type4test::Header{}, layout.memorySize),
      simdev::A5TripFields{.latest = static_cast<size_t>(map.latest),
                           .start = static_cast<size_t>(map.start),
                           .trip = static_cast<size_t>(map.trip),
                           .interval = static_cast<size_t>(map.interval)},
      static_cast<size_t>(map.yearOffset));
}

// A type-5 reader holding the record of a type-1 logger of firmware 1.1; the logger logs
// and restarts, and the reader collects it again in place.
class Reader5Rig : public A5Rig {
 public:
  Reader5Rig()
      : A5Rig(0, simdev::A5Type1Layout(1, 1), a5test::Type1SmallMemory(a5test::Type1SmallHeader{}),
              simdev::A5TripFields{.latest = 9, .start = 13, .trip = 21, .interval = 4}, 20),
        reader_(kCom, simdev::ReaderLayoutOf(5, 3, 0)) {
    reader_.SetLineRate(0);
  }
  simdev::SimulatedDevice& Device() override { return reader_; }

 protected:
  void Publish() override {
    reader_.SetDataArea(simdev::A5LoggerRecord(1, Logger(), readertest::Type1SmallShape()));
  }

 private:
  SimulatedReader reader_;
};

// Type 2, firmware 3.02: two linear channels of 10 bits, every 15 minutes.
class Type2Rig : public Rig {
 public:
  Type2Rig() : sim_(kCom) {
    channels_ = 2;
    interval_ = 900;
    sim_.SetLineRate(0);
    sim_.Reset(Type2Logger::kF302L301);
    Type2Logger::Channel flow = type2test::Linear("Flow", "l/m");
    Type2Logger::Channel level = type2test::Linear("Level", "cm", 19);
    flow.resolution = level.resolution = 10;
    sim_.SetChannels({flow, level});
    sim_.SetResolution(10);
    sim_.SetClockRunning(false);
  }
  simdev::SimulatedDevice& Device() override { return sim_; }

 protected:
  void Log(const std::vector<std::vector<uint32_t>>& moments) override { sim_.LogOn(moments); }
  void Restart(int64_t start, uint16_t) override { sim_.NewTrip(start); }
  void ClockAt(int64_t seconds) override {
    const testsupport::Civil t = testsupport::CivilFromSeconds(seconds);
    sim_.SetClock(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                  static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second));
  }
  uint32_t Code(size_t channel, size_t moment, uint16_t trip) const override {
    // Below the status codes at the top of the 10-bit range.
    return static_cast<uint32_t>((moment * 13 + channel * 300 + trip * 101 + 7) % 1000);
  }
  double Value(size_t, uint32_t code) const override { return type2test::LinearValue(code, 10); }

 private:
  Type2Logger sim_;
};

// Type 10, firmware 2.1: temperature on channel 0, humidity on channel 1, every 10 minutes.
class Type10Rig : public Rig {
 public:
  Type10Rig() : sim_(kCom) {
    channels_ = 2;
    interval_ = 600;
    sim_.SetLineRate(0);
    sim_.SetMemory(
        type10test::MemoryWith(type10test::HumidityConfig(1, false),
                               type10test::CalibrationBlock({type10test::kSeries}, 40, 2, 4, 24)));
    sim_.SetClockRunning(false);
  }
  simdev::SimulatedDevice& Device() override { return sim_; }

 protected:
  void Log(const std::vector<std::vector<uint32_t>>& moments) override {
    std::vector<std::vector<uint16_t>> samples;
    for (const auto& m : moments)
      samples.push_back({static_cast<uint16_t>(m[0]), static_cast<uint16_t>(m[1])});
    sim_.LogOn(samples);
  }
  void Restart(int64_t start, uint16_t) override { sim_.NewTrip(start - kSince2000); }
  void ClockAt(int64_t seconds) override { sim_.SetClock(seconds - kSince2000); }
  uint32_t Code(size_t channel, size_t moment, uint16_t trip) const override {
    if (channel == 0) return static_cast<uint32_t>(300 + (moment * 11 + trip * 17) % 500);
    return static_cast<uint32_t>(1000 + 4 * ((moment * 29 + trip * 7) % 500));
  }
  double Value(size_t channel, uint32_t code) const override {
    return channel == 0 ? type10test::Celsius(code, 10)
                        : type10test::Humidity(type10test::kSeries, static_cast<uint16_t>(code));
  }

 private:
  Type10Logger sim_;
};

// Types 13 and 14 (variant 0 and 1; a type-11 reader holds the same loggers as class-9
// records, the form in which loggers of product type 12 reach the library): every 15
// minutes from the trip's start.
class Type13Rig : public Rig {
 public:
  Type13Rig(unsigned com, uint8_t variant) : sim_(com) {
    interval_ = 900;
    simdev::Type13Config c;
    c.variant = variant;
    c.description = "Dock B";
    c.intervalMinutes = 15;
    sim_.SetLineRate(0);
    sim_.SetMemory(Type13Logger::MakeMemory(c));
    sim_.SetClockRunning(false);
  }
  Type13Logger& Logger() { return sim_; }
  simdev::SimulatedDevice& Device() override { return sim_; }

 protected:
  void Log(const std::vector<std::vector<uint32_t>>& moments) override {
    std::vector<uint8_t> codes;
    for (const auto& m : moments) codes.push_back(static_cast<uint8_t>(m[0]));
    sim_.LogOn(codes);
  }
  void Restart(int64_t start, uint16_t trip) override {
    sim_.NewTrip(static_cast<uint32_t>((start - kSince2000) / 60), trip);
  }
  void ClockAt(int64_t seconds) override { sim_.SetClock(seconds - kSince2000); }
  uint32_t Code(size_t, size_t moment, uint16_t trip) const override {
    return ByteCode(moment, trip, 20);
  }
  double Value(size_t, uint32_t code) const override {
    return type12test::CelsiusOf(static_cast<uint8_t>(code));
  }

 private:
  Type13Logger sim_;
};

class Reader11Rig : public Type13Rig {
 public:
  Reader11Rig() : Type13Rig(0, 1), reader_(kCom, simdev::ReaderLayoutOf(11, 4, 0)) {
    reader_.SetLineRate(0);
  }
  simdev::SimulatedDevice& Device() override { return reader_; }

 protected:
  void Publish() override {
    reader_.SetDataArea(simdev::JoinRecords({simdev::Type13LoggerRecord(Logger())}));
  }

 private:
  SimulatedReader reader_;
};

// ---- the program's reads ----

struct Closer {
  void operator()(DEVICE_HANDLE* h) const { Velmora_CloseDevice(h); }
};
using Handle = std::unique_ptr<DEVICE_HANDLE, Closer>;

// A new handle on the port, identified afresh at its first call, with the levels the
// program opens for reading.
Handle OpenPort(const std::vector<uint32_t>& order, uint16_t levels) {
  Handle h(readertest::OpenHandle(kCom, order));
  if (h != nullptr) Velmora_SetPasswordState(h.get(), levels, 1);
  return h;
}

// What one configuration read and one download gave: the code of the first call that
// failed (0: none) and its name, the records, and the timed readings of each channel
// (empty for a channel that is not enabled).
struct Download {
  int32_t error = 0;
  std::string failed;
  GENERAL_INFO general{};
  READINGS_INFO readings{};
  std::vector<std::vector<READING_ENTRY>> channels;

  bool Ok() const { return error == 0; }
  std::string Failure() const {
    if (Ok()) return "every call succeeded";
    char text[80];
    std::snprintf(text, sizeof text, "%s failed with 0x%08X", failed.c_str(),
                  static_cast<unsigned>(error));
    return text;
  }
};

// The pattern the caller's entries carry before a read: an entry still holding it was not
// delivered.
READING_ENTRY Unwritten() {
  READING_ENTRY e{};
  std::memset(&e, 0xA5, sizeof e);
  return e;
}
bool Delivered(const READING_ENTRY& e) {
  const READING_ENTRY u = Unwritten();
  return std::memcmp(&e, &u, sizeof e) != 0;
}

// The program's configuration read: the version, the about record, the general, logging,
// readings and display records with 16 channel records, then the type's extended record
// (extendedSize bytes naming productType; none for 0), each with the flags.
void ReadConfiguration(DEVICE_HANDLE* h, uint32_t productType, uint32_t extendedSize,
                       uint32_t flags, Download& d) {
  auto fail = [&](const char* call) {
    d.failed = call;
    d.error = Velmora_GetLastError(h);
    if (d.error == 0) d.error = -1;
  };
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  if (Velmora_GetVersionInfo(h, &version) != 1) return fail("GetVersionInfo");
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  if (Velmora_GetAboutInfo(h, &about, flags) != 1) return fail("GetAboutInfo");
  d.general.size = GENERAL_INFO_SIZE;
  d.readings.size = READINGS_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(16);
  for (CHANNEL_RECORD& c : channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
  }
  if (Velmora_GetInfo(h, &d.general, &logging, &d.readings, 16, channels.data(), &display, nullptr,
                      flags) != 1) {
    return fail("GetInfo");
  }
  if (extendedSize == 0) return;
  Bytes extended(extendedSize, 0);
  std::memcpy(extended.data(), &extendedSize, 4);
  std::memcpy(extended.data() + 4, &productType, 4);
  if (Velmora_GetInfo(h, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                      reinterpret_cast<EXTENDED_INFO*>(extended.data()), flags) != 1) {
    return fail("GetInfo (extended)");
  }
}

// The program's download: the configuration from the device, then every enabled channel's
// readings from 0 to the count with readingsFlags.
Download ProgramDownload(DEVICE_HANDLE* h, uint32_t productType, uint32_t extendedSize,
                         uint32_t readingsFlags) {
  Download d;
  ReadConfiguration(h, productType, extendedSize, kReadFromDevice, d);
  if (!d.Ok()) return d;
  const uint32_t count = d.readings.readingCount;
  d.channels.resize(std::min<uint16_t>(d.general.channelCount, 16));
  for (uint32_t c = 0; c < d.channels.size() && count != 0; ++c) {
    if ((d.readings.channelMask & (1u << c)) == 0) continue;
    std::vector<READING_ENTRY>& entries = d.channels[c];
    entries.assign(count, Unwritten());
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    if (Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, count, readingsFlags) != 1) {
      d.failed = "GetReadingsEx of channel " + std::to_string(c);
      d.error = Velmora_GetLastError(h);
      if (d.error == 0) d.error = -1;
      // What the failed read left behind, so that a test can see that nothing came.
      entries.resize(std::min<size_t>(request.count, entries.size()));
      return d;
    }
    entries.resize(std::min<size_t>(request.count, entries.size()));
  }
  return d;
}

// How a download differs from the trip it must give: "" when it does not.
std::string TripDifference(const Download& d, const Readings& expected) {
  std::string out;
  char text[240];
  if (d.readings.readingCount != expected[0].size()) {
    std::snprintf(text, sizeof text, "count %u (expected %zu); ", d.readings.readingCount,
                  expected[0].size());
    out += text;
  }
  for (size_t c = 0; c < expected.size(); ++c) {
    const std::vector<READING_ENTRY> none;
    const std::vector<READING_ENTRY>& got = c < d.channels.size() ? d.channels[c] : none;
    size_t differing = 0;
    size_t firstAt = 0;
    const size_t n = std::min(got.size(), expected[c].size());
    for (size_t i = 0; i < n; ++i) {
      const bool same = std::abs(got[i].value - expected[c][i].value) < 1e-9 &&
                        CivilSeconds(got[i].time) == expected[c][i].seconds;
      if (!same && differing++ == 0) firstAt = i;
    }
    if (got.size() != expected[c].size()) {
      std::snprintf(text, sizeof text, "channel %zu: %zu readings (expected %zu); ", c, got.size(),
                    expected[c].size());
      out += text;
    }
    if (differing != 0) {
      const READING_ENTRY& g = got[firstAt];
      const Reading& e = expected[c][firstAt];
      std::snprintf(
          text, sizeof text,
          "channel %zu: %zu of %zu readings differ, the first at %zu: %s %.2f (expected %s %.2f); ",
          c, differing, n, firstAt, TimeText(CivilSeconds(g.time)).c_str(), g.value,
          TimeText(e.seconds).c_str(), e.value);
      out += text;
    }
  }
  return out;
}

// How two downloads differ, entry by entry (value, status and time): "" when they do not.
std::string DownloadDifference(const Download& a, const Download& b) {
  std::string out;
  char text[160];
  if (a.readings.readingCount != b.readings.readingCount) {
    std::snprintf(text, sizeof text, "count %u against %u; ", a.readings.readingCount,
                  b.readings.readingCount);
    out += text;
  }
  const size_t channels = std::max(a.channels.size(), b.channels.size());
  for (size_t c = 0; c < channels; ++c) {
    const std::vector<READING_ENTRY> none;
    const auto& x = c < a.channels.size() ? a.channels[c] : none;
    const auto& y = c < b.channels.size() ? b.channels[c] : none;
    size_t differing = 0;
    size_t firstAt = 0;
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
      if (testsupport::HexOf(x[i]) != testsupport::HexOf(y[i]) && differing++ == 0) firstAt = i;
    }
    if (x.size() != y.size() || differing != 0) {
      std::snprintf(text, sizeof text,
                    "channel %zu: %zu against %zu entries, %zu differ (the first at %zu); ", c,
                    x.size(), y.size(), differing, firstAt);
      out += text;
    }
  }
  return out;
}

// ---- the data files ----

// The compact file's first log cycle holds the device section (after the cycle's length
// and product type); its head runs from the section's version word to the model's data.
constexpr size_t kFirstCycle = 254;
constexpr size_t kSectionAt = kFirstCycle + 8;
constexpr size_t kSectionHead = 184;

// How the heads of two saved device sections differ, field by field: "" when they do not.
std::string HeadDifference(const Bytes& a, const Bytes& b) {
  if (a.size() < kSectionAt + kSectionHead || b.size() < kSectionAt + kSectionHead) {
    return "a file too short for a device section; ";
  }
  struct Field {
    const char* name;
    size_t at, n;
  };
  static constexpr Field kFields[] = {
      {"count of log cycles", 250 - kSectionAt, 4},
      {"product type", kFirstCycle + 4 - kSectionAt, 4},
      {"section version", 0, 4},
      {"status flag", 4, 2},
      {"versions", 6, 12},
      {"serial", 18, 16},
      {"description", 34, 128},
      {"first reading time", 162, 7},
      {"interval", 169, 4},
      {"readings", 173, 4},
      {"readings flags", 177, 2},
      {"zeros", 179, 5},
  };
  std::string out;
  for (const Field& f : kFields) {
    const size_t at = kSectionAt + f.at;
    const Bytes x(a.begin() + static_cast<std::ptrdiff_t>(at),
                  a.begin() + static_cast<std::ptrdiff_t>(at + f.n));
    const Bytes y(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(at + f.n));
    if (x != y)
      out += std::string(f.name) + " " + testsupport::Hex(x) + " against " + testsupport::Hex(y) +
             "; ";
  }
  return out;
}

// The valid ranges of a part, merged where they touch or overlap.
std::vector<IMAGE_RANGE> Merged(const CSparseImage& part) {
  std::vector<IMAGE_RANGE> r = part.Ranges();
  std::sort(r.begin(), r.end(),
            [](const IMAGE_RANGE& x, const IMAGE_RANGE& y) { return x.address < y.address; });
  std::vector<IMAGE_RANGE> out;
  for (const IMAGE_RANGE& x : r) {
    if (x.length == 0) continue;
    if (!out.empty() && uint64_t{out.back().address} + out.back().length >= x.address) {
      const uint64_t end = std::max<uint64_t>(uint64_t{out.back().address} + out.back().length,
                                              uint64_t{x.address} + x.length);
      out.back().length = static_cast<uint32_t>(end - out.back().address);
    } else {
      out.push_back(x);
    }
  }
  return out;
}
std::string RangesText(const std::vector<IMAGE_RANGE>& ranges) {
  std::string out;
  char text[40];
  for (const IMAGE_RANGE& r : ranges) {
    std::snprintf(text, sizeof text, "%s[%u, %u)", out.empty() ? "" : " ", r.address,
                  r.address + r.length);
    out += text;
  }
  return out.empty() ? "none" : out;
}

// How two parts of saved images differ: their valid ranges, their spans (every byte of a
// span goes into the file) and the span's bytes. "" when they do not.
std::string PartDifference(const std::string& name, const CSparseImage& a, const CSparseImage& b) {
  std::string out;
  char text[200];
  const std::vector<IMAGE_RANGE> ra = Merged(a);
  const std::vector<IMAGE_RANGE> rb = Merged(b);
  if (ra != rb) out += name + ": ranges " + RangesText(ra) + " against " + RangesText(rb) + "; ";
  if (a.SpanStart() != b.SpanStart() || a.SpanLength() != b.SpanLength()) {
    std::snprintf(text, sizeof text, "%s: span [%u, %u) against [%u, %u); ", name.c_str(),
                  a.SpanStart(), a.SpanStart() + a.SpanLength(), b.SpanStart(),
                  b.SpanStart() + b.SpanLength());
    out += text;
  }
  // The bytes where both spans hold some.
  const uint32_t from = std::max(a.SpanStart(), b.SpanStart());
  const uint32_t to = std::min(a.SpanStart() + a.SpanLength(), b.SpanStart() + b.SpanLength());
  if (from < to) {
    Bytes x(to - from);
    Bytes y(to - from);
    a.Read(x.data(), from, to - from, kImageReadSpan);
    b.Read(y.data(), from, to - from, kImageReadSpan);
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i] != y[i] && differing++ == 0) first = i;
    }
    if (differing != 0) {
      std::snprintf(text, sizeof text,
                    "%s: %zu bytes differ in [%u, %u), the first at %zu (%02X against %02X); ",
                    name.c_str(), differing, from, to, from + first, x[first], y[first]);
      out += text;
    }
  }
  return out;
}

std::string ImageDifference(const CMemoryImage& a, const CMemoryImage& b) {
  std::string out;
  const auto& ta = a.Tagged().Items();
  const auto& tb = b.Tagged().Items();
  for (const TAGGED_ITEM& item : ta) {
    const TAGGED_ITEM* other = b.Tagged().Find(item.key);
    if (other == nullptr || other->data != item.data) {
      out += "tagged item " + std::to_string(item.key) + ": " + testsupport::Hex(item.data) +
             " against " +
             (other == nullptr ? std::string("none") : testsupport::Hex(other->data)) + "; ";
    }
  }
  for (const TAGGED_ITEM& item : tb) {
    if (a.Tagged().Find(item.key) == nullptr)
      out += "tagged item " + std::to_string(item.key) + " only in the fresh file; ";
  }
  for (int s = 0; s < kImageSectionCount; ++s) {
    out += PartDifference("section " + std::to_string(s), *a.Section(s), *b.Section(s));
  }
  return out + PartDifference("main memory", a.Main(), b.Main());
}

// ---- the table ----

struct Row {
  const char* name;
  std::vector<uint32_t> order;  // the identify order of the device at the port
  // The product type and extended record size of the handle whose readings are read.
  uint32_t productType;
  uint32_t extendedSize;
  // A reader: the readings come from its first stored logger, which the search opened
  // from the reader's handle as a data group; a data group holds what the reader held
  // then, so a download opens the logger from the reader's handle once more, from the
  // reader itself, as the program does.
  bool reader = false;
  // Readings of the first trip, logged on after it, of a shorter and of a longer new trip.
  size_t first, more, fewer, longer;
  std::function<std::unique_ptr<Rig>()> make;
  // The readings flags the row is downloaded with: from the device, and from the image the
  // information read refreshed (type 13 only from the device: it differs from type 14 in
  // the variant code alone, and every information read of the two waits a second for the
  // logger to wake).
  std::vector<uint32_t> readingsFlags = {kReadFromDevice, 0};
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> Rows() {
  return {
      {"type1", {1}, 1, 36, false, 600, 100, 150, 800, Type1Rig},
      {"type2",
       {2},
       2,
       2132,
       false,
       600,
       100,
       150,
       800,
       [] { return std::make_unique<Type2Rig>(); }},
      {"type3", {3}, 3, 16, false, 600, 100, 150, 800, [] { return Type3Rig(); }},
      {"type4", {4}, 4, 52, false, 600, 100, 150, 800, Type4Rig},
      {"type10",
       {10},
       10,
       60,
       false,
       600,
       100,
       150,
       800,
       [] { return std::make_unique<Type10Rig>(); }},
      {"type13",
       {13, 14},
       13,
       34,
       false,
       300,
       100,
       120,
       450,
       [] { return std::make_unique<Type13Rig>(kCom, 0); },
       {kReadFromDevice}},
      {"type14",
       {13, 14},
       14,
       34,
       false,
       300,
       100,
       120,
       450,
       [] { return std::make_unique<Type13Rig>(kCom, 1); }},
      {"reader5_type1",
       {5},
       1,
       36,
       true,
       600,
       100,
       150,
       800,
       [] { return std::make_unique<Reader5Rig>(); }},
      {"reader11_class9",
       {11},
       14,
       34,
       true,
       300,
       100,
       120,
       450,
       [] { return std::make_unique<Reader11Rig>(); }},
  };
}

enum class Before { kSearched, kDownloaded };
enum class Change { kGrown, kShorterTrip, kLongerTrip };
void PrintTo(Before b, std::ostream* out) {
  *out << (b == Before::kSearched ? "searched" : "downloaded");
}
void PrintTo(Change c, std::ostream* out) {
  *out << (c == Change::kGrown         ? "grown"
           : c == Change::kShorterTrip ? "shorter trip"
                                       : "longer trip");
}

// The logger changes in place, on the same port.
void ChangeInPlace(Rig& rig, const Row& row, Change change) {
  switch (change) {
    case Change::kGrown:
      rig.LogOn(row.more);
      break;
    case Change::kShorterTrip:
      rig.NewTrip(row.fewer);
      break;
    case Change::kLongerTrip:
      rig.NewTrip(row.longer);
      break;
  }
}

using Case = std::tuple<Row, Before, Change, uint32_t>;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    for (Before before : {Before::kSearched, Before::kDownloaded}) {
      for (Change change : {Change::kGrown, Change::kShorterTrip, Change::kLongerTrip}) {
        for (uint32_t flags : row.readingsFlags) cases.emplace_back(row, before, change, flags);
      }
    }
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  const auto& [row, before, change, flags] = info.param;
  std::string name = row.name;
  name += before == Before::kSearched ? "_searched" : "_downloaded";
  name += change == Change::kGrown         ? "_grown"
          : change == Change::kShorterTrip ? "_shorter_trip"
                                           : "_longer_trip";
  name += flags == kReadFromDevice ? "_readings_from_device" : "_readings_from_image";
  return name;
}

bool SetQuickProfiles(uint16_t retries) {
  if (!a5test::UseQuickProfiles(retries)) return false;
  const COMM_PROFILE profiles[] = {
      type2test::QuickProfile(retries), type10test::QuickProfile(10, retries),
      type12test::QuickProfile(retries), readertest::QuickProfile(5, retries),
      readertest::QuickProfile(11, retries)};
  const uint32_t types[] = {2, 10, 12, 5, 11};
  for (size_t i = 0; i < std::size(types); ++i) {
    if (SetStoredProfile(profiles[i], types[i], COMM_KIND_SERIAL) != 1) return false;
  }
  return true;
}

class Redownload : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetQuickProfiles(3)); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "redownload";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    handles_.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  DEVICE_HANDLE* Keep(Handle h) {
    handles_.push_back(std::move(h));
    return handles_.back().get();
  }
  // The handle the readings come from: the logger's own, or a reader's first stored
  // logger opened from the reader's handle (toDevice: read from the reader itself, as a
  // download does; the search's walk takes what the reader's handle read).
  DEVICE_HANDLE* Source(DEVICE_HANDLE* h, const Row& row, intptr_t toDevice = 0) {
    if (!row.reader) return h;
    DEVICE_HANDLE* group = nullptr;
    EXPECT_EQ(Velmora_GetDataGroup(h, &group, 0, 0, toDevice), 1)
        << std::hex << Velmora_GetLastError(h);
    return Keep(Handle(group));
  }
  std::string Save(DEVICE_HANDLE* h, const char* name) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(h);
    return path;
  }
  // A handle without a port holding a saved file.
  DEVICE_HANDLE* Load(const std::string& path) {
    DEVICE_HANDLE* h = Keep(Handle(Velmora_CreateDevice()));
    EXPECT_EQ(Velmora_LoadFile(h, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(h);
    return h;
  }

  fs::path dir_;
  std::vector<Handle> handles_;
};

TEST_P(Redownload, GivesTheTripNowInTheLoggerAsAFreshHandleDoes) {
  const auto& [row, before, change, readingsFlags] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.first);
  rig->Device().Start();
  const uint16_t levels = row.reader ? kReaderLevels : kLoggerLevels;

  // The handle searches the device (and the reader's stored logger); it may download too.
  DEVICE_HANDLE* h = Keep(OpenPort(row.order, levels));
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h, row.reader ? row.order[0] : row.productType,
                    row.reader ? type5::kExtendedInfoBytes : row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();
  DEVICE_HANDLE* source = Source(h, row);
  ASSERT_NE(source, nullptr);
  Download walked;
  ReadConfiguration(source, row.productType, row.extendedSize, 0, walked);
  ASSERT_TRUE(walked.Ok()) << walked.Failure();
  ASSERT_EQ(walked.readings.readingCount, row.first);
  if (before == Before::kDownloaded) {
    const Download first =
        ProgramDownload(source, row.productType, row.extendedSize, readingsFlags);
    ASSERT_TRUE(first.Ok()) << first.Failure();
    ASSERT_EQ(TripDifference(first, rig->Expected()), "");
  }

  // The logger changes in place, on the same port.
  ChangeInPlace(*rig, row, change);
  const Readings expected = rig->Expected();

  // The same handle downloads, then a fresh one.
  source = Source(h, row, 1);
  ASSERT_NE(source, nullptr);
  const Download again = ProgramDownload(source, row.productType, row.extendedSize, readingsFlags);
  DEVICE_HANDLE* f = Keep(OpenPort(row.order, levels));
  ASSERT_NE(f, nullptr);
  DEVICE_HANDLE* freshSource = Source(f, row, 1);
  ASSERT_NE(freshSource, nullptr);
  const Download fresh =
      ProgramDownload(freshSource, row.productType, row.extendedSize, readingsFlags);
  ASSERT_TRUE(fresh.Ok()) << "the fresh handle: " << fresh.Failure();
  ASSERT_EQ(TripDifference(fresh, expected), "") << "the fresh handle";
  ASSERT_TRUE(again.Ok()) << "the same handle: " << again.Failure();
  EXPECT_EQ(TripDifference(again, expected), "") << "the same handle";
  EXPECT_EQ(DownloadDifference(again, fresh), "") << "the same handle against the fresh one";

  // Saved from each: the same device section, block for block. What is left out: the
  // file's header (its creation time and check value), and the model's part of the
  // section, which holds the computer's times at which the logger's clock was read and the
  // clock's offset from them; what that part means comes back through the loaded files'
  // records and readings below.
  const std::string againPath = Save(source, "again.lcf");
  const std::string freshPath = Save(freshSource, "fresh.lcf");
  EXPECT_EQ(HeadDifference(testsupport::ReadFile(againPath), testsupport::ReadFile(freshPath)), "")
      << "the device section's head, the same handle's file against the fresh one's";
  DEVICE_HANDLE* againFile = Load(againPath);
  DEVICE_HANDLE* freshFile = Load(freshPath);
  ASSERT_NE(againFile->device, nullptr);
  ASSERT_NE(freshFile->device, nullptr);
  EXPECT_EQ(ImageDifference(againFile->device->WorkingImage(), freshFile->device->WorkingImage()),
            "")
      << "the memory image, the same handle's file against the fresh one's";
  const Download fromAgainFile = ProgramDownload(againFile, row.productType, row.extendedSize, 0);
  ASSERT_TRUE(fromAgainFile.Ok()) << "the same handle's file: " << fromAgainFile.Failure();
  EXPECT_EQ(TripDifference(fromAgainFile, expected), "") << "the same handle's file";
}

INSTANTIATE_TEST_SUITE_P(Trips, Redownload, ::testing::ValuesIn(Cases()), CaseName);

// Readings asked from the device with no information read before them: they follow the
// count and the trip the logger holds now, not what the handle's search read.
class ReadingsAlone : public Redownload {};

TEST_P(ReadingsAlone, FollowTheTripNowInTheLogger) {
  const auto& [row, before, change, readingsFlags] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.first);
  rig->Device().Start();
  DEVICE_HANDLE* h = Keep(OpenPort(row.order, kLoggerLevels));
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h, row.productType, row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();
  ChangeInPlace(*rig, row, change);
  const Readings expected = rig->Expected();
  Download alone;
  alone.channels.resize(std::min<uint16_t>(searched.general.channelCount, 16));
  const size_t room = std::max({row.first + row.more, row.fewer, row.longer});
  for (uint32_t c = 0; c < alone.channels.size(); ++c) {
    if ((searched.readings.channelMask & (1u << c)) == 0) continue;
    std::vector<READING_ENTRY>& entries = alone.channels[c];
    entries.assign(room, Unwritten());
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, 0xFFFFFFFFu,
                                    kReadFromDevice),
              1)
        << std::hex << Velmora_GetLastError(h);
    entries.resize(std::min<size_t>(request.count, entries.size()));
  }
  alone.readings.readingCount = static_cast<uint32_t>(alone.channels[0].size());
  EXPECT_EQ(TripDifference(alone, expected), "");
}

// The loggers' rows, each change once (the readings' flag is the point of the test).
std::vector<Case> LoggerCases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    if (row.reader) continue;
    for (Change change : {Change::kGrown, Change::kShorterTrip, Change::kLongerTrip}) {
      cases.emplace_back(row, Before::kSearched, change, kReadFromDevice);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Trips, ReadingsAlone, ::testing::ValuesIn(LoggerCases()), CaseName);

// ---- a logger pulled out ----

// A logger type whose logger is pulled out during a download: how its loggers are made (on
// a COM number, or on none until the test maps one), how it is pulled out while it answers
// the read of its reading memory, and how another logger of the type differs from it.
struct PullRow {
  const char* name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  size_t readings;       // the logger's trip
  size_t otherReadings;  // the other logger's trip
  std::function<std::unique_ptr<Rig>(unsigned com)> make;
  // The logger goes while it answers the first read that reaches this far into its
  // reading memory.
  std::function<void(Rig&)> pullDuringReadings;
  // Another serial number.
  std::function<void(Rig&)> renumber;
};
void PrintTo(const PullRow& row, std::ostream* out) { *out << row.name; }

std::vector<PullRow> PullRows() {
  return {
      {"type3",
       {3},
       3,
       16,
       900,
       700,
       [](unsigned com) { return Type3Rig(com); },
       [](Rig& rig) { static_cast<A5Rig&>(rig).Logger().VanishAtReadOf(52 + 400, 5); },
       [](Rig& rig) {
         A5Logger& logger = static_cast<A5Rig&>(rig).Logger();
         Bytes m = logger.Memory();
         m[18] ^= 0x5A;  // the long header's serial number, bytes 16 to 19
         logger.SetMemory(m);
       }},
      {"type14",
       {13, 14},
       14,
       34,
       600,
       450,
       [](unsigned com) { return std::make_unique<Type13Rig>(com, 1); },
       [](Rig& rig) {
         static_cast<Type13Rig&>(rig).Logger().VanishAtReadOf(Type13Logger::kReadingsAddress + 300,
                                                              4);
       },
       [](Rig& rig) {
         Type13Logger& logger = static_cast<Type13Rig&>(rig).Logger();
         Bytes m = logger.Memory();
         m[53] ^= 0x5A;  // the serial number, bytes 52 to 55
         logger.SetMemory(m);
       }},
  };
}

enum class Plugged { kAnotherLogger, kTheSameLogger };
void PrintTo(Plugged p, std::ostream* out) {
  *out << (p == Plugged::kAnotherLogger ? "another logger" : "the same logger");
}

// Six tries of every request, as the types' own profiles make them: a port that cannot be
// opened uses one up in some 70 ms (its opening is tried six times 10 ms apart), so a
// logger plugged in within some 400 ms of the hang-up is found by the retries.
bool SetPullProfiles() { return SetQuickProfiles(6); }

class PulledOut : public ::testing::TestWithParam<std::tuple<PullRow, Plugged>> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetPullProfiles()); }
};

class PulledOutBetweenCalls : public ::testing::TestWithParam<PullRow> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetPullProfiles()); }
};

// How long after the hang-up the next logger is plugged in: well inside what the retries
// bridge.
constexpr auto kPlugGap = std::chrono::milliseconds(100);

// Runs call while, once `first` has been pulled out, `next` is plugged in at its COM
// number `gap` later; call's result.
template <typename Call>
auto WhilePluggedIn(Rig& first, Rig& next, std::chrono::milliseconds gap, Call call) {
  std::atomic<bool> done{false};
  std::thread plugIn([&] {
    while (!done.load() && !first.Device().Vanished())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done.load()) return;
    std::this_thread::sleep_for(gap);
    simdev::MapComPort(kCom, next.Device().PortPath());
  });
  const auto result = call();
  done.store(true);
  plugIn.join();
  return result;
}

// A logger pulled out while its readings are read, and another logger of its type (another
// serial number, another trip) or the same logger plugged in at the same COM number: the
// retries reach whichever it is. Another logger ends the download with "different device"
// and not one reading of either; the same logger gives its whole trip.
TEST_P(PulledOut, MidDownloadGivesOnlyTheLoggerItBeganWith) {
  const auto& [row, plugged] = GetParam();
  std::unique_ptr<Rig> first = row.make(kCom);
  first->NewTrip(row.readings);
  first->Device().Start();
  std::unique_ptr<Rig> next = row.make(0);
  if (plugged == Plugged::kAnotherLogger) {
    row.renumber(*next);
    next->NewTrip(50);
    next->NewTrip(row.otherReadings);
  } else {
    next->NewTrip(row.readings);
  }
  next->Device().Start();

  Handle h = OpenPort(row.order, kLoggerLevels);
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h.get(), row.productType, row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();

  row.pullDuringReadings(*first);
  const Download d = WhilePluggedIn(*first, *next, kPlugGap, [&] {
    return ProgramDownload(h.get(), row.productType, row.extendedSize, kReadFromDevice);
  });
  ASSERT_TRUE(first->Device().Vanished()) << "the logger was not pulled out during the download";

  if (plugged == Plugged::kTheSameLogger) {
    ASSERT_TRUE(d.Ok()) << d.Failure();
    EXPECT_EQ(TripDifference(d, first->Expected()), "");
    return;
  }
  EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << d.Failure();
  size_t delivered = 0;
  for (const std::vector<READING_ENTRY>& channel : d.channels) {
    delivered += static_cast<size_t>(std::count_if(channel.begin(), channel.end(), Delivered));
  }
  EXPECT_EQ(delivered, 0u) << "readings delivered, "
                           << (d.Ok() ? "and the download succeeded: " +
                                            TripDifference(d, first->Expected())
                                      : d.Failure());
}

// A type-14 logger pulled out while it is programmed, and another one plugged in at its
// COM number: the programming stops there, and not one byte of it reaches the other logger.
TEST(PulledOutWhileProgrammed, WritesNothingToTheLoggerPluggedInAfterIt) {
  ASSERT_TRUE(SetPullProfiles());
  const PullRow row = PullRows()[1];  // type 14
  std::unique_ptr<Rig> first = row.make(kCom);
  first->NewTrip(40);
  first->Device().Start();
  std::unique_ptr<Rig> next = row.make(0);
  row.renumber(*next);
  next->NewTrip(30);
  next->Device().Start();
  Type13Logger& other = static_cast<Type13Rig&>(*next).Logger();
  const std::vector<uint8_t> untouched = other.Memory();

  Handle h = OpenPort(row.order, kLoggerLevels);
  ASSERT_NE(h, nullptr);
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h.get(), &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                            kReadFromDevice),
            1)
      << std::hex << Velmora_GetLastError(h.get());
  std::snprintf(general.description, sizeof general.description, "%s", "Freezer 12 north");

  // The other logger is there as soon as the first goes: the retries of the very write
  // that was cut off reach it.
  static_cast<Type13Rig&>(*first).Logger().VanishAtWrite();
  int32_t error = 0;
  const int32_t programmed = WhilePluggedIn(*first, *next, std::chrono::milliseconds(0), [&] {
    const int32_t result = Velmora_SetInfo(h.get(), &general, nullptr, nullptr, 0, nullptr,
                                           nullptr, nullptr, kReadFromDevice);
    error = Velmora_GetLastError(h.get());
    return result;
  });
  ASSERT_TRUE(first->Device().Vanished()) << "the logger was not pulled out while programmed";
  EXPECT_EQ(programmed, 0);
  EXPECT_EQ(error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << std::hex << error;
  EXPECT_TRUE(other.Writes().empty()) << other.Writes().size() << " writes reached the other logger";
  EXPECT_EQ(other.Memory(), untouched);
}

// A logger pulled out between two calls (the port is closed between them): the next call
// finds it gone, and says so, not that someone else holds the port.
TEST_P(PulledOutBetweenCalls, IsNamedAsGone) {
  const PullRow& row = GetParam();
  std::unique_ptr<Rig> logger = row.make(kCom);
  logger->NewTrip(row.readings);
  logger->Device().Start();
  Handle h = OpenPort(row.order, kLoggerLevels);
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h.get(), row.productType, row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();

  logger->Device().PullOut();
  const Download d = ProgramDownload(h.get(), row.productType, row.extendedSize, kReadFromDevice);
  EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_COMMUNICATION)) << d.Failure();
}

INSTANTIATE_TEST_SUITE_P(Loggers, PulledOut,
                         ::testing::Combine(::testing::ValuesIn(PullRows()),
                                            ::testing::Values(Plugged::kAnotherLogger,
                                                              Plugged::kTheSameLogger)),
                         [](const testing::TestParamInfo<std::tuple<PullRow, Plugged>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Plugged::kAnotherLogger
                                       ? "_another_logger"
                                       : "_the_same_logger");
                         });
INSTANTIATE_TEST_SUITE_P(Loggers, PulledOutBetweenCalls, ::testing::ValuesIn(PullRows()),
                         [](const testing::TestParamInfo<PullRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
