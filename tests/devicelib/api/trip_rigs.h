// The loggers the download tests drive and the program's reads of them: simulated loggers
// of every type that log on and restart in place, each keeping its own record of the trip
// it holds, the configuration read and the download as the program makes them, and what
// tells two downloads, two saved device sections and two memory images apart.
#pragma once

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

namespace triptest {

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
inline int64_t CivilSeconds(const SYSTEMTIME& t) {
  return SecondsFromCivil(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}
inline std::string TimeText(int64_t seconds) {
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
  // The logger is started again with the settings and the start of the trip it holds
  // (programmed again in the same minute): another trip number, and n moments of the new
  // trip, whose codes differ from the last trip's.
  void RestartInTheSameMinute(size_t n) {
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
  // The logger runs as in the field: its clock in real time, and it logs a reading as the
  // clock reaches each one.
  void RunClock() {
    ClockRunning(true);
    Trip().SetLogging(true);
  }
  // The logger's clock placed so that its next reading falls due `seconds` from now.
  void NextReadingIn(int64_t seconds) {
    const simdev::LoggedTrip trip = Trip().Logged();
    ClockAt((trip.sets.empty() ? trip.start : trip.sets.back().time + trip.interval) - seconds);
  }
  // The logger's line paced at this rate (0: not paced).
  virtual void PaceLine(uint32_t baud) = 0;
  // The device at the port: the logger, or the reader that holds it.
  virtual simdev::SimulatedDevice& Device() = 0;
  // The logger itself (the one a reader stores): it logs on its own too, with the rig's
  // codes, and keeps the record of the trip it logged.
  virtual simdev::TripLogger& Trip() = 0;
  // A frame asking for the logger's reading memory (not its header or configuration).
  virtual bool IsRingRead(const Bytes& frame) const = 0;
  // The logger becomes another one of its type: another serial number.
  virtual void Renumber() = 0;
  // `count` readings of the trip as the logger's own record has them, from the one taken
  // at `first` (seconds since 1970): each channel's values with their times. Empty
  // channels when the record does not reach so far.
  Readings Recorded(int64_t first, size_t count) { return Recorded(Trip().Logged(), first, count); }
  // The same of a record taken before (of a trip the logger held then).
  Readings Recorded(const simdev::LoggedTrip& trip, int64_t first, size_t count) const {
    Readings r(channels_);
    if (trip.interval == 0 || first < trip.start) return r;
    const int64_t index = (first - trip.start) / trip.interval - static_cast<int64_t>(trip.earlier);
    if (index < 0) return r;
    for (size_t i = static_cast<size_t>(index); i < trip.sets.size() && i < index + count; ++i) {
      const simdev::LoggedSet& set = trip.sets[i];
      for (size_t c = 0; c < channels_ && c < set.codes.size(); ++c) {
        r[c].push_back({Value(c, set.codes[c]), set.time});
      }
    }
    return r;
  }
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
  // The logger's clock runs on in real time from where it stands (true), or stands.
  virtual void ClockRunning(bool running) = 0;
  // A reader takes its logger's record into its data area once more.
  virtual void Publish() {}
  // The code a channel logs at a moment of a trip, and what it is worth.
  virtual uint32_t Code(size_t channel, size_t moment, uint16_t trip) const = 0;
  virtual double Value(size_t channel, uint32_t code) const = 0;
  // The codes the logger makes up itself: the rig's, of the trip it is on.
  simdev::CodeSource Codes() const {
    return [this](size_t index) {
      std::vector<uint32_t> codes;
      for (size_t c = 0; c < channels_; ++c) codes.push_back(Code(c, index, trip_));
      return codes;
    };
  }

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
inline uint32_t ByteCode(size_t moment, uint16_t trip, uint32_t first) {
  return first + static_cast<uint32_t>((moment * 13 + trip * 37) % 150);
}

// Types 1, 3 and 4 (and the type-1 logger a type-5 reader holds): one channel, sensor code
// 9, minutes counted from the base year in the header.
class A5Rig : public Rig {
 public:
  A5Rig(unsigned com, simdev::A5Layout layout, Bytes memory, simdev::A5TripFields fields,
        size_t yearOffsetAt, size_t serialAt = 0)
      : sim_(com, layout), fields_(fields), serialAt_(serialAt) {
    base_ = SecondsFromCivil(1990 + memory[yearOffsetAt], 1, 1);
    interval_ = int64_t{memory[fields.interval]} * 60;
    fields_.yearOffset = static_cast<int>(yearOffsetAt);
    sim_.SetLineRate(0);
    sim_.SetMemory(std::move(memory));
    sim_.SetTripFields(fields_);
    sim_.SetClockRunning(false);
    sim_.SetCodes(Codes());
  }
  A5Logger& Logger() { return sim_; }
  void PaceLine(uint32_t baud) override { sim_.SetLineRate(baud); }
  simdev::SimulatedDevice& Device() override { return sim_; }
  simdev::TripLogger& Trip() override { return sim_; }
  bool IsRingRead(const Bytes& frame) const override {
    if (frame.size() < 6 || frame[1] != A5Logger::kRead) return false;
    const simdev::A5Layout l = sim_.Layout();
    const size_t address = l.pagedAddress ? size_t{(frame[3] >> 1) & 0x07u} * 256 + frame[4]
                                          : size_t{frame[3]} << 8 | frame[4];
    return address >= l.areaStart;
  }
  void Renumber() override {
    Bytes m = sim_.Memory();
    m[serialAt_ + 2] ^= 0x5A;
    sim_.SetMemory(m);
  }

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
  void ClockRunning(bool running) override { sim_.SetClockRunning(running); }
  uint32_t Code(size_t, size_t moment, uint16_t trip) const override {
    return ByteCode(moment, trip, 25);
  }
  double Value(size_t, uint32_t code) const override {
    return a5test::TableDCelsius(static_cast<uint8_t>(code));
  }

 private:
  A5Logger sim_;
  simdev::A5TripFields fields_;
  size_t serialAt_;
  int64_t base_ = 0;
};

inline std::unique_ptr<Rig> Type1RigEvery(uint8_t intervalMinutes) {
  a5test::Type1SmallHeader h;  // 15 minutes, limit 2,000, year offset 30 (2020)
  h.interval = intervalMinutes;
  return std::make_unique<A5Rig>(
      kCom, simdev::A5Type1Layout(1, 2), a5test::Type1SmallMemory(h),
      simdev::A5TripFields{.latest = 9, .start = 13, .trip = 21, .interval = 4}, 20);
}
inline std::unique_ptr<Rig> Type1Rig() { return Type1RigEvery(15); }

inline std::unique_ptr<Rig> Type3Rig(unsigned com = kCom, uint8_t intervalMinutes = 10) {
  a5test::Type3Header h;  // the long header of firmware 5.2: 10 minutes, limit 1,996
  h.interval = intervalMinutes;
  return std::make_unique<A5Rig>(
      com, simdev::A5Type3Layout(2), a5test::Type3Memory(h),
      simdev::A5TripFields{.latest = 25, .start = 29, .trip = 39, .interval = 20}, 38, 16);
}

inline std::unique_ptr<Rig> Type4Rig() {
  const type4test::Map& map = type4test::kMaps[1];  // firmware 1.1: 10 minutes, limit 1,500
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  return std::make_unique<A5Rig>(
      kCom, layout, type4test::MemoryOf(map, type4test::Header{}, layout.memorySize),
      simdev::A5TripFields{.latest = static_cast<size_t>(map.latest),
                           .start = static_cast<size_t>(map.start),
                           .trip = static_cast<size_t>(map.trip),
                           .interval = static_cast<size_t>(map.interval)},
      static_cast<size_t>(map.yearOffset), static_cast<size_t>(map.serial));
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

// Type 2, firmware 3.02: two linear channels of 10 bits, every 15 minutes (or every 1 to
// 99 seconds).
class Type2Rig : public Rig {
 public:
  explicit Type2Rig(int64_t intervalSeconds = 900) : sim_(kCom) {
    channels_ = 2;
    interval_ = intervalSeconds;
    sim_.SetLineRate(0);
    sim_.Reset(Type2Logger::kF302L301);
    if (intervalSeconds != 900) {
      sim_.SetIntervalRecord(Type2Logger::Bcd(static_cast<unsigned>(intervalSeconds)), 2);
    }
    Type2Logger::Channel flow = type2test::Linear("Flow", "l/m");
    Type2Logger::Channel level = type2test::Linear("Level", "cm", 19);
    flow.resolution = level.resolution = 10;
    sim_.SetChannels({flow, level});
    sim_.SetResolution(10);
    sim_.SetClockRunning(false);
    sim_.SetCodes(Codes());
  }
  void PaceLine(uint32_t baud) override { sim_.SetLineRate(baud); }
  simdev::SimulatedDevice& Device() override { return sim_; }
  simdev::TripLogger& Trip() override { return sim_; }
  bool IsRingRead(const Bytes& frame) const override {
    return frame.size() > 2 && frame[2] == 0xE1;  // the readings memory's own read
  }
  void Renumber() override {
    Bytes m = sim_.Memory();
    m[Type2Logger::kSerial + 3] ^= 0x5A;
    sim_.SetMemory(m);
  }

 protected:
  void Log(const std::vector<std::vector<uint32_t>>& moments) override { sim_.LogOn(moments); }
  void Restart(int64_t start, uint16_t) override { sim_.NewTrip(start); }
  void ClockAt(int64_t seconds) override {
    const testsupport::Civil t = testsupport::CivilFromSeconds(seconds);
    sim_.SetClock(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                  static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second));
  }
  void ClockRunning(bool running) override { sim_.SetClockRunning(running); }
  uint32_t Code(size_t channel, size_t moment, uint16_t trip) const override {
    // Below the status codes at the top of the 10-bit range.
    return static_cast<uint32_t>((moment * 13 + channel * 300 + trip * 101 + 7) % 1000);
  }
  double Value(size_t, uint32_t code) const override { return type2test::LinearValue(code, 10); }

 private:
  Type2Logger sim_;
};

// Type 10, firmware 2.1: temperature on channel 0, humidity on channel 1, every 10 minutes
// (or every 1 to 255 seconds), in a ring of `capacity` words.
class Type10Rig : public Rig {
 public:
  explicit Type10Rig(uint16_t capacity = 16000, int64_t intervalSeconds = 600)
      : sim_(kCom), capacity_(capacity) {
    channels_ = 2;
    interval_ = intervalSeconds;
    sim_.SetLineRate(0);
    simdev::Type10Config c = type10test::HumidityConfig(1, false);
    if (intervalSeconds % 60 != 0) {
      c.intervalUnit = 1;  // seconds
      c.intervalCount = static_cast<uint8_t>(intervalSeconds);
    } else {
      c.intervalUnit = 2;  // minutes
      c.intervalCount = static_cast<uint8_t>(intervalSeconds / 60);
    }
    c.capacity = capacity;
    c.samplesToLog = capacity;
    sim_.SetMemory(type10test::MemoryWith(
        c, type10test::CalibrationBlock({type10test::kSeries}, 40, 2, 4, 24)));
    sim_.SetClockRunning(false);
    sim_.SetCodes(Codes());
  }
  void PaceLine(uint32_t baud) override { sim_.SetLineRate(baud); }
  simdev::SimulatedDevice& Device() override { return sim_; }
  simdev::TripLogger& Trip() override { return sim_; }
  bool IsRingRead(const Bytes& frame) const override {
    // 82 00 E8 00 06 01 select address-high address-low count (chips of 16 KiB): the ring
    // lies behind the configuration's 768 bytes (the calibration block lies behind it).
    if (frame.size() < 10 || frame[2] != 0xE8) return false;
    const size_t chip = (frame[6] >> 1) & 0x07;
    const size_t address = chip * (size_t{256} << 6) + (size_t{frame[7]} << 8 | frame[8]);
    return address >= Type10Logger::kRingAddress &&
           address < Type10Logger::kRingAddress + size_t{capacity_} * 2;
  }
  void Renumber() override {
    Bytes m = sim_.Memory();
    m[10] ^= 0x5A;  // the serial number, configuration bytes 8 to 11
    sim_.SetMemory(m);
  }

 protected:
  void Log(const std::vector<std::vector<uint32_t>>& moments) override {
    std::vector<std::vector<uint16_t>> samples;
    for (const auto& m : moments)
      samples.push_back({static_cast<uint16_t>(m[0]), static_cast<uint16_t>(m[1])});
    sim_.LogOn(samples);
  }
  void Restart(int64_t start, uint16_t) override { sim_.NewTrip(start - kSince2000); }
  void ClockAt(int64_t seconds) override { sim_.SetClock(seconds - kSince2000); }
  void ClockRunning(bool running) override { sim_.SetClockRunning(running); }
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
  uint16_t capacity_;
};

// Types 13 and 14 (variant 0 and 1; a type-11 reader holds the same loggers as class-9
// records, the form in which loggers of product type 12 reach the library): every 15
// minutes (or as many as given) from the trip's start.
class Type13Rig : public Rig {
 public:
  Type13Rig(unsigned com, uint8_t variant, uint8_t intervalMinutes = 15) : sim_(com) {
    interval_ = int64_t{intervalMinutes} * 60;
    simdev::Type13Config c;
    c.variant = variant;
    c.description = "Dock B";
    c.intervalMinutes = intervalMinutes;
    sim_.SetLineRate(0);
    sim_.SetMemory(Type13Logger::MakeMemory(c));
    sim_.SetClockRunning(false);
    sim_.SetCodes(Codes());
  }
  Type13Logger& Logger() { return sim_; }
  void PaceLine(uint32_t baud) override { sim_.SetLineRate(baud); }
  simdev::SimulatedDevice& Device() override { return sim_; }
  simdev::TripLogger& Trip() override { return sim_; }
  bool IsRingRead(const Bytes& frame) const override {
    // A3 86 address-low address-high count: memory (not the registers) from the readings on.
    return frame.size() >= 6 && frame[1] == Type13Logger::kReadCommand && (frame[3] & 0x80) == 0 &&
           (size_t{frame[3]} << 8 | frame[2]) >= Type13Logger::kReadingsAddress;
  }
  void Renumber() override {
    Bytes m = sim_.Memory();
    m[53] ^= 0x5A;  // the serial number, bytes 52 to 55
    sim_.SetMemory(m);
  }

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
  void ClockRunning(bool running) override { sim_.SetClockRunning(running); }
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

// True for the first ring read after a frame that was no ring read, once a ring read went
// before: the first frame of a second read of the ring (the places read again after the
// look that found the ring moved).
inline auto SecondRingRead(Rig& rig) {
  return [&rig, phase = 0](const Bytes& frame) mutable {
    const bool ring = rig.IsRingRead(frame);
    if (ring && phase == 2) return true;
    if (ring) phase = 1;
    if (!ring && phase == 1) phase = 2;
    return false;
  };
}

// ---- the program's reads ----

struct Closer {
  void operator()(DEVICE_HANDLE* h) const { Velmora_CloseDevice(h); }
};
using Handle = std::unique_ptr<DEVICE_HANDLE, Closer>;

// A new handle on the port, identified afresh at its first call, with the levels the
// program opens for reading.
inline Handle OpenPort(const std::vector<uint32_t>& order, uint16_t levels) {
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
inline READING_ENTRY Unwritten() {
  READING_ENTRY e{};
  std::memset(&e, 0xA5, sizeof e);
  return e;
}
inline bool Delivered(const READING_ENTRY& e) {
  const READING_ENTRY u = Unwritten();
  return std::memcmp(&e, &u, sizeof e) != 0;
}

// The program's configuration read: the version, the about record, the general, logging,
// readings and display records with 16 channel records, then the type's extended record
// (extendedSize bytes naming productType; none for 0), each with the flags.
inline void ReadConfiguration(DEVICE_HANDLE* h, uint32_t productType, uint32_t extendedSize,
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

// The port opened and the logger found on it, as the program's search finds it: the
// handle, or null with the failure added to the test.
inline Handle Searched(const std::vector<uint32_t>& order, uint32_t productType, uint32_t extendedSize) {
  Handle h = OpenPort(order, kLoggerLevels);
  if (h == nullptr) {
    ADD_FAILURE() << "the port did not open";
    return h;
  }
  Download searched;
  ReadConfiguration(h.get(), productType, extendedSize, 0, searched);
  if (!searched.Ok()) {
    ADD_FAILURE() << "the search: " << searched.Failure();
    return nullptr;
  }
  return h;
}

// Every enabled channel's readings from 0 to the count of the readings record d holds,
// with readingsFlags, into d.
inline void ReadEveryChannel(DEVICE_HANDLE* h, uint32_t readingsFlags, Download& d) {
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
      return;
    }
    entries.resize(std::min<size_t>(request.count, entries.size()));
  }
}

// The program's download: the configuration from the device, then every enabled channel's
// readings from 0 to the count with readingsFlags. Then the readings record the handle
// holds: when the trip moved on during the read (another count or first reading), the
// readings are read again from the handle with its count, and when the logger is on
// another trip, with its configuration read from the handle too; after three such reads,
// the download fails as a logger that changed while it was read.
inline Download ProgramDownload(DEVICE_HANDLE* h, uint32_t productType, uint32_t extendedSize,
                         uint32_t readingsFlags) {
  Download d;
  ReadConfiguration(h, productType, extendedSize, kReadFromDevice, d);
  for (int round = 0; d.Ok(); ++round) {
    ReadEveryChannel(h, round == 0 ? readingsFlags : 0, d);
    if (!d.Ok()) break;
    READINGS_INFO held{};
    held.size = READINGS_INFO_SIZE;
    if (Velmora_GetInfo(h, nullptr, nullptr, &held, 0, nullptr, nullptr, nullptr, 0) != 1) {
      d.failed = "GetInfo of the readings record held";
      d.error = Velmora_GetLastError(h);
      break;
    }
    const READINGS_INFO& asked = d.readings;
    const bool sameTrip = CivilSeconds(held.startTime) == CivilSeconds(asked.startTime) &&
                          held.interval == asked.interval && held.channelMask == asked.channelMask;
    if (sameTrip && held.readingCount == asked.readingCount &&
        CivilSeconds(held.firstReadingTime) == CivilSeconds(asked.firstReadingTime)) {
      break;
    }
    if (round == 3) {
      d.failed = "the readings, read again";
      d.error = static_cast<int32_t>(VMAPI_ERR_CHANGED_WHILE_READ);
      d.channels.clear();
      break;
    }
    d.channels.clear();
    if (sameTrip) {
      d.readings = held;
    } else {
      ReadConfiguration(h, productType, extendedSize, 0, d);
    }
  }
  return d;
}

// The time of the first reading a download gave (of its first channel with readings).
inline int64_t FirstDelivered(const Download& d) {
  for (const std::vector<READING_ENTRY>& channel : d.channels) {
    if (!channel.empty()) return CivilSeconds(channel.front().time);
  }
  return 0;
}
inline size_t CountDelivered(const Download& d) {
  for (const std::vector<READING_ENTRY>& channel : d.channels) {
    if (!channel.empty()) return channel.size();
  }
  return 0;
}

// How a download differs from the trip it must give: "" when it does not.
inline std::string TripDifference(const Download& d, const Readings& expected) {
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
inline std::string DownloadDifference(const Download& a, const Download& b) {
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
inline std::string HeadDifference(const Bytes& a, const Bytes& b) {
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
inline std::vector<IMAGE_RANGE> Merged(const CSparseImage& part) {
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
inline std::string RangesText(const std::vector<IMAGE_RANGE>& ranges) {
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
inline std::string PartDifference(const std::string& name, const CSparseImage& a, const CSparseImage& b) {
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

inline std::string ImageDifference(const CMemoryImage& a, const CMemoryImage& b) {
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

// Comm profiles of every type with this many tries and short waits.
inline bool SetQuickProfiles(uint16_t retries) {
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

}  // namespace triptest
