// The programmable devices of the upload tests, one row per type and firmware the library
// reads and writes its own way, with what they hold and the steps that read and write
// them through the library's C API: the unchanged-upload tests and the line-fault table
// run over the same rows.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devicelib/readers/type7/type7_test_support.h"
#include "tests/devicelib/support/device_records.h"
#include "tests/devices/type13_logger.h"
#include "tests/devices/type15_station.h"
#include "tests/devices/type7_instrument.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace uploadrows {

using simdev::A5Logger;
using simdev::Type10Logger;
using simdev::Type13Logger;
using simdev::Type15Station;
using simdev::Type2Logger;
using simdev::Type7Instrument;
using testsupport::Bytes;

inline constexpr unsigned kCom = 94;

// What a device holds of its configuration, in named parts (a memory, a page, a record).
using Holding = std::map<std::string, Bytes>;

// Bytes [from, to) of one part.
struct Span {
  std::string part;
  size_t from;
  size_t to;
  const char* why;
};

struct Row {
  const char* name;
  uint32_t productType;
  uint16_t channels;       // channel records read (0: none, nor a readings record)
  uint32_t extendedSize;   // the type's extended record (0: none)
  const char* password;    // confirmed for `levels`, or given by `user`
  uint32_t levels;
  const char* user = nullptr;
  std::function<std::unique_ptr<simdev::SimulatedDevice>()> make = {};
  std::function<Holding(simdev::SimulatedDevice&)> holding = {};
  // The fields any programming sets, whatever the user changed.
  std::vector<Span> programmed = {};
  // One sensor's setting changed in the records as read, and the bytes that hold it; no
  // change for a device without sensor settings in its records.
  std::function<void(testsupport::DeviceRecords&)> change = {};
  std::vector<Span> sensor = {};
};

inline void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// ---- the 0xA5 family and its 0xB3 sibling ----

inline Holding WholeMemory(simdev::SimulatedDevice& d) { return {{"memory", d.Memory()}}; }

// A logger of the family holding a trip of `count` readings that it is still logging: one
// reading set per interval from startMinutes on, the clock a minute after the newest,
// standing still so that two reads find the same memory.
inline std::unique_ptr<simdev::SimulatedDevice> A5WithTrip(simdev::A5Layout layout, Bytes memory,
                                                    simdev::A5TripFields fields,
                                                    uint32_t startMinutes, uint16_t trip,
                                                    size_t count, size_t channels = 1) {
  auto sim = std::make_unique<A5Logger>(kCom, layout);
  sim->SetLineRate(0);
  sim->SetMemory(std::move(memory));
  sim->SetClockRunning(false);
  sim->NewTrip(fields, startMinutes, trip);
  std::vector<std::vector<uint8_t>> sets;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> set;
    for (size_t c = 0; c < channels; ++c) set.push_back(static_cast<uint8_t>(40 + (i * 13 + c * 50) % 150));
    sets.push_back(set);
  }
  sim->LogOn(fields, sets);
  sim->SetClock(A5Logger::GetBE(sim->Memory(), fields.latest, 3) + 1, 20);
  return sim;
}

// ---- type 2 ----

// Every page, the serial number, the control bytes and every record the logger keeps.
inline Holding Type2Holding(simdev::SimulatedDevice& d) {
  auto& sim = static_cast<Type2Logger&>(d);
  Holding h;
  for (unsigned n = 0; n < 5; ++n) h["page " + std::to_string(n)] = sim.Page(n);
  h["serial"] = sim.Read(Type2Logger::kSerial, 8);
  h["battery counter"] = sim.Read(Type2Logger::kBatteryCounter, 2);
  h["mode byte"] = sim.Read(Type2Logger::kModeByte, 1);
  for (unsigned code = 0; code < 128; ++code) {
    Bytes r = sim.Record(static_cast<uint8_t>(code));
    if (!r.empty()) h["record " + std::to_string(code)] = std::move(r);
  }
  return h;
}

// A thermistor (its analog input's linear ends kept as 0 to 100.0), a humidity sensor of
// series A beside it and, where the logger keeps a record per channel, a 0 to 100 V input
// with whole volts; a trip under way, which has filled its readings memory and wrapped
// when `wrapped`.
inline std::unique_ptr<simdev::SimulatedDevice> Type2WithSensors(Type2Logger::Variant v, bool wrapped = false) {
  auto sim = std::make_unique<Type2Logger>(kCom, v);
  sim->SetLineRate(0);
  const bool three = v.fMajor >= 3;
  Type2Logger::Channel air = type2test::Linear("Air", "C", 16);
  air.sensor = v.fMinor >= 5 || v.fMajor >= 3 ? 2 : 1;  // table A (the old layout's index 1)
  air.inputMode = 0;
  air.limitA = 300;
  air.limitB = -100;
  air.valueC = 0;
  Type2Logger::Channel humidity = type2test::Humidity();
  humidity.valueC = 0;
  Type2Logger::Channel volts = type2test::Linear("Supply", "V", 17);
  volts.sensor = 7;
  volts.decimals = 0;
  volts.inputMode = 3;
  volts.limitA = 80;
  volts.limitB = 5;
  volts.valueC = 1;
  volts.high = 100;
  for (Type2Logger::Channel* c : {&air, &humidity, &volts}) c->resolution = three ? 12 : 8;
  if (three) {
    air.upperCode = 4000;
    air.lowerCode = 40;
    volts.upperCode = 4079;
  }
  if (v.fMinor >= 5 || v.fMajor >= 3) {
    sim->SetChannels({air, humidity, volts});
  } else {
    humidity.sensor = 0;  // the old layout's index of code 3
    sim->SetChannels({air, humidity});
  }
  if (v.fMajor > 2 || v.fMinor >= 6) sim->SetResolution(three ? 12 : 8);
  sim->SetClock(2024, 3, 1, 12, 0, 0);
  sim->SetClockRunning(false);
  std::vector<std::vector<uint32_t>> samples;
  const uint32_t count = 40 + (wrapped ? static_cast<uint32_t>(Type2Logger::kReadingBits / sim->SampleBits()) : 0);
  for (uint32_t i = 0; i < count; ++i) samples.push_back({100 + i % 100, 150 + i % 100, 20 + i % 100});
  if (v.fMinor < 5 && v.fMajor < 3) {
    for (std::vector<uint32_t>& set : samples) set.pop_back();
  }
  sim->LogOn(samples);
  // A memory that wraps is one the logger logs on over, without a limit.
  if (wrapped) sim->SetRecord(7, Bytes(three ? 4 : 2, 0));
  return sim;
}

// ---- rows ----

inline std::vector<Row> Rows() {
  std::vector<Row> rows;

  // Types 1, 3 and 4, each on a trip it is still logging and on one that has filled its
  // ring and wrapped.
  for (const bool wrapped : {false, true}) {
    // Type 1, firmware 1.2: one thermistor, limits in whole degrees Fahrenheit.
    {
      Row r{.name = wrapped ? "type1_firmware_1_2_wrapped" : "type1_firmware_1_2", .productType = 1,
            .channels = 1, .extendedSize = 36, .password = "", .levels = 0x3};
      r.make = [wrapped] {
        a5test::Type1SmallHeader h;
        h.upper = 77;
        h.lower = 36;
        return A5WithTrip(simdev::A5Type1Layout(1, 2), a5test::Type1SmallMemory(h),
                          {.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20},
                          a5test::Minutes(2020, 2024, 4, 2, 8, 0), 3, wrapped ? 2100 : 120);
      };
      r.holding = WholeMemory;
      r.change = [](testsupport::DeviceRecords& rec) { rec.channels[0].blocks[3].highLimit += 5.0; };
      r.sensor = {{"memory", 27, 29, "the upper limit"}};
      rows.push_back(r);
    }
    // Type 3, firmware 5.2 (the long header).
    {
      Row r{.name = wrapped ? "type3_firmware_5_2_wrapped" : "type3_firmware_5_2", .productType = 3,
            .channels = 1, .extendedSize = 16, .password = "", .levels = 0x3};
      r.make = [wrapped] {
        a5test::Type3Header h;
        return A5WithTrip(simdev::A5Type3Layout(2), a5test::Type3Memory(h),
                          {.latest = 25, .start = 29, .trip = 39, .interval = 20, .yearOffset = 38},
                          a5test::Minutes(2020, 2024, 4, 2, 8, 0), 5, wrapped ? 2100 : 200);
      };
      r.holding = WholeMemory;
      r.change = [](testsupport::DeviceRecords& rec) { rec.channels[0].blocks[3].highLimit += 5.0; };
      r.sensor = {{"memory", 45, 47, "the upper limit"}};
      rows.push_back(r);
    }
    // Type 4, firmware 1.1 and 2.0.
    for (size_t m : {size_t{1}, size_t{4}}) {
      const type4test::Map& map = type4test::kMaps[m];
      Row r{.name = m == 1 ? (wrapped ? "type4_firmware_1_1_wrapped" : "type4_firmware_1_1")
                           : (wrapped ? "type4_firmware_2_0_wrapped" : "type4_firmware_2_0"),
            .productType = 4, .channels = 1, .extendedSize = 52, .password = "", .levels = 0x3};
      r.make = [&map, wrapped] {
        const simdev::A5Layout layout = type4test::LayoutOf(map);
        return A5WithTrip(layout, type4test::MemoryOf(map, type4test::Header{}, layout.memorySize),
                          {.latest = static_cast<size_t>(map.latest), .start = static_cast<size_t>(map.start),
                           .trip = static_cast<size_t>(map.trip), .interval = static_cast<size_t>(map.interval),
                           .yearOffset = map.yearOffset},
                          a5test::Minutes(2020, 2024, 4, 2, 8, 0), 7, wrapped ? 2100 : 300);
      };
      r.holding = WholeMemory;
      r.change = [](testsupport::DeviceRecords& rec) { rec.channels[0].blocks[3].highLimit += 5.0; };
      r.sensor = {{"memory", static_cast<size_t>(map.upper), static_cast<size_t>(map.upper) + 2,
                   "the upper limit"}};
      rows.push_back(r);
    }
  }

  // Type 1's other generations and layouts, each read and written its own way: firmware 1.0
  // (the zone it records, no alarms), 9.1 (the fields one byte up, the electronics'
  // temperatures), the long header of 2.0 (no segment) and 2.2 (a linear input beside a
  // thermistor, display options), the newer one of 2.4 (a thermocouple), the temperature and
  // humidity loggers 3.1, 3.2 and 3.3 (no segment; the segment; the newer header and its
  // option bits), and 4.0 with a counter input.
  const Span zone{"memory", 17, 20, "the zone the logger records: the computer's, which every programming sets"};
  auto type1 = [&](const char* name, simdev::A5Layout layout, Bytes memory, simdev::A5TripFields fields,
                   uint16_t channels, std::vector<Span> programmed, std::function<void(testsupport::DeviceRecords&)> change,
                   Span sensor) {
    Row r{.name = name, .productType = 1, .channels = channels, .extendedSize = 36, .password = "", .levels = 0x3};
    r.make = [layout, memory, fields, channels] {
      return A5WithTrip(layout, memory, fields, a5test::Minutes(2020, 2024, 4, 2, 8, 0), 3, 120, channels);
    };
    r.holding = WholeMemory;
    r.programmed = std::move(programmed);
    r.change = std::move(change);
    r.sensor = {sensor};
    rows.push_back(r);
  };
  auto raiseUpper = [](size_t channel, size_t block) {
    return [channel, block](testsupport::DeviceRecords& rec) { rec.channels[channel].blocks[block].highLimit += 5.0; };
  };
  const Span upper0{"memory", 27, 29, "channel 0's upper limit"};
  type1("type1_firmware_1_0", simdev::A5Type1Layout(1, 0), a5test::Type1SmallMemory(a5test::Type1SmallHeader{}),
        {.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20}, 1, {zone}, raiseUpper(0, 3),
        upper0);
  {
    a5test::Type1SmallHeader h;
    h.status = 0x83;      // both channels
    h.sensorCode = 0x99;  // table D on both
    Bytes m = a5test::Type1SmallMemory(h, true);
    m[7] = 0x5C;  // the electronics' temperatures, codes of channel 0's thermistor
    m[8] = 0x71;
    type1("type1_firmware_9_1", simdev::A5Type1Layout(9, 1), m,
          {.latest = 12, .start = 17, .trip = 22, .interval = 4, .yearOffset = 21}, 2,
          {{"memory", 7, 8, "the electronics' highest temperature, which programming clears"}}, raiseUpper(1, 3),
          {"memory", 27, 29, "channel 1's upper limit"});
  }
  {
    // The first long header: two thermistors, no segment, writes of 9 bytes at most.
    a5test::Type1LongHeader h;
    h.minor = 0;
    type1("type1_firmware_2_0", simdev::A5Type1Layout(2, 0, 0, 8192, 0x1F00), a5test::Type1LongMemory(h),
          a5test::Type1LongTripFields(2, 0), 2, {zone}, raiseUpper(1, 3), {"memory", 56, 58, "channel 1's upper limit"});
  }
  type1("type1_firmware_2_2_linear", simdev::A5Type1Layout(2, 2, 0, 8192, 0x1F00), a5test::Type1LinearMemory(),
        a5test::Type1LongTripFields(2, 2), 2, {zone}, raiseUpper(0, 0), upper0);
  {
    // A thermistor on channel 0 and a thermocouple on channel 1, its range -50 to 250
    // degrees; display options off.
    a5test::Type1LongHeader h;
    h.minor = 4;
    h.sensorCodes = 0xF9;
    h.flags23 = 0x10;
    Bytes& c = h.configuration;
    c.assign(32, 0);
    c[0] = 0x2F;
    a5test::PutBE(c, 8, 2, static_cast<uint16_t>(-50));
    a5test::PutBE(c, 10, 2, 250);
    h.upper[1] = 200;
    h.lower[1] = 0;
    h.step[1] = 1;
    h.segment = {0x40, 0, 0, 0, 0x0C, 0, 0, 0, 0x0C, 0x11, 0x11, 60, 140, 0, 0};
    type1("type1_firmware_2_4_thermocouple", simdev::A5Type1Layout(2, 4, 0, 8192, 0x1F00), a5test::Type1LongMemory(h),
          a5test::Type1LongTripFields(2, 4), 2, {}, raiseUpper(0, 3), upper0);
  }
  for (const uint8_t minor : {1, 2, 3}) {
    // A thermistor and the humidity sensor it compensates, its two calibration tables at 0
    // and 40 degrees; 3.1 keeps no segment, 3.3 the newer header and its option bits.
    a5test::Type1LongHeader h;
    h.major = 3;
    h.minor = minor;
    h.sensorCodes = 0x09;
    Bytes& c = h.configuration;
    c.assign(32, 0);
    c[0] = 0x15;  // calibrated on 15 June 2024, format 0
    c[1] = 0x06;
    c[2] = 0x24;
    for (size_t table : {size_t{8}, size_t{20}}) {
      c[table] = minor > 2 ? (table == 8 ? 0xB4 : 0x4A) : (table == 8 ? 0 : 40);
      for (int j = 0; j <= 10; ++j) c[table + 1 + j] = static_cast<uint8_t>(230 - 20 * j);
    }
    h.upper[1] = 800;  // tenths of a percent
    h.lower[1] = 200;
    h.step[1] = 1;
    if (minor > 1) h.segment = {0, 0, 0, 0, 0x0C, 0, 0, 0, 0x0C, 0x11, 0x11, 60, 140, 60, 160};
    const char* names[] = {"", "type1_firmware_3_1_humidity", "type1_firmware_3_2_humidity",
                           "type1_firmware_3_3_humidity"};
    type1(names[minor], simdev::A5Type1Layout(3, minor, 0, 8192, 0x1F00), a5test::Type1LongMemory(h),
          a5test::Type1LongTripFields(3, minor), 2, minor < 3 ? std::vector<Span>{zone} : std::vector<Span>{},
          raiseUpper(0, 3), upper0);
  }
  // A thermistor and a counter input: one pulse a unit, counted per hour, decimal exponent 0,
  // full scale and limits 10 (its values shown with three decimals).
  type1("type1_firmware_4_0_counter", simdev::A5Type1Layout(4, 0, 0, 8192, 0x1F00), a5test::Type1CounterMemory(),
        a5test::Type1LongTripFields(4, 0), 2, {zone},
        [](testsupport::DeviceRecords& rec) { rec.channels[1].blocks[2].highLimit = 8.0; },
        {"memory", 56, 58, "the counter's upper limit"});

  // Type 2: the generation with its records in the configuration pages' place (2.05 with
  // initialisation 3.00) and the newer one (3.02 with 3.01); and the older one that keeps
  // its channels in the initialisation page (2.04 with 2.52).
  // Each on a trip under way and on one that has filled its readings memory and wrapped.
  for (const bool wrapped : {false, true}) {
    for (const Type2Logger::Variant v : {Type2Logger::Variant{2, 5, 3, 0}, Type2Logger::kF302L301}) {
      Row r{.name = v.fMajor >= 3 ? (wrapped ? "type2_firmware_3_02_wrapped" : "type2_firmware_3_02")
                                  : (wrapped ? "type2_firmware_2_05_wrapped" : "type2_firmware_2_05"),
            .productType = 2, .channels = 3, .extendedSize = 2132, .password = "", .levels = 0x3};
      r.make = [v, wrapped] { return Type2WithSensors(v, wrapped); };
      r.holding = Type2Holding;
      r.change = [](testsupport::DeviceRecords& rec) { rec.channels[2].blocks[0].highLimit = 90.0; };
      r.sensor = {{"record 83", 4, 6, "the upper limit of the 0 to 100 V input"}};
      rows.push_back(r);
    }
    {
      Row r{.name = wrapped ? "type2_firmware_2_04_wrapped" : "type2_firmware_2_04", .productType = 2,
            .channels = 2, .extendedSize = 2132, .password = "", .levels = 0x3};
      r.make = [wrapped] { return Type2WithSensors(Type2Logger::kF204L252, wrapped); };
      r.holding = Type2Holding;
      r.programmed = {{"page 2", 127, 128, "the check byte over pages 0 and 2, which programming stores"}};
      r.change = [](testsupport::DeviceRecords& rec) { rec.channels[0].blocks[3].highLimit += 5.0; };
      r.sensor = {{"page 0", 16, 18, "the thermistor's upper limit (slot 0 of the old layout)"}};
      rows.push_back(r);
    }
  }

  // Type 10, firmware 2.1: temperature on channel 0, humidity on channel 1; when `wrapped`,
  // a ring of 200 samples that the trip has filled and gone on over (as a logger set to
  // log on over its oldest samples does: run control bit 4).
  for (const bool wrapped : {false, true}) {
    Row r{.name = wrapped ? "type10_firmware_2_1_wrapped" : "type10_firmware_2_1", .productType = 10,
          .channels = 2, .extendedSize = 60, .password = "", .levels = 0x3};
    r.make = [wrapped] {
      simdev::Type10Config c = type10test::HumidityConfig(1, false);
      c.startTime = Type10Logger::Packed(2024, 5, 30, 8, 0, 0);
      if (wrapped) {
        c.capacity = c.samplesToLog = 400;
        c.runControl |= 0x10;
      }
      auto sim = std::make_unique<Type10Logger>(kCom);
      sim->SetLineRate(0);
      sim->SetMemory(type10test::MemoryWith(c, type10test::CalibrationBlock({type10test::kSeries}, 40, 2, 4, 24)));
      sim->SetClock(Type10Logger::SecondsSince2000(2024, 5, 31, 10, 0, 0));
      if (wrapped) sim->LogMore(230);
      sim->SetClockRunning(false);
      return sim;
    };
    r.holding = WholeMemory;
    r.change = [](testsupport::DeviceRecords& rec) { rec.channels[0].blocks[3].highLimit = 25.5; };
    r.sensor = {{"memory", 134, 136, "channel 0's upper limit"}};
    rows.push_back(r);
  }

  // Types 13 and 14 (type 12 is the same logger known only from a reader or a data file:
  // it has no device of its own to be programmed), each on a trip of 90 readings and on one
  // whose 2,000 have wrapped its ring.
  for (const auto& [variant, wrapped] : {std::pair<uint8_t, bool>{0, false}, {1, false}, {0, true}, {1, true}}) {
    Row r{.name = variant == 0 ? (wrapped ? "type13_firmware_1_2_wrapped" : "type13_firmware_1_2")
                               : (wrapped ? "type14_firmware_1_2_wrapped" : "type14_firmware_1_2"),
          .productType = variant == 0 ? 13u : 14u, .channels = 1, .extendedSize = 34,
          .password = "", .levels = 0x3};
    r.make = [variant, wrapped] {
      simdev::Type13Config c;
      c.variant = variant;
      c.description = "Dock B";
      c.intervalMinutes = 15;
      c.upperAlarm = 120;
      c.lowerAlarm = 90;
      c.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
      c.tripNumber = 7;
      Bytes m = Type13Logger::MakeMemory(c);
      std::vector<uint8_t> codes;
      for (int i = 0; i < (wrapped ? 2000 : 90); ++i) codes.push_back(static_cast<uint8_t>(60 + i % 40));
      Type13Logger::LogReadings(m, codes);
      auto sim = std::make_unique<Type13Logger>(kCom);
      sim->SetLineRate(0);
      sim->SetMemory(m);
      sim->SetClock(Type13Logger::SecondsSince2000(2024, 2, 2, 7, 0, 0));
      sim->SetClockRunning(false);
      return sim;
    };
    r.holding = WholeMemory;
    // Every programming with a logging record begins a new trip on these loggers.
    r.programmed = {
        {"memory", 20, 23, "the start time: the new trip's, none until it is started"},
        {"memory", 25, 27, "the readings stored: none yet in the new trip"},
        {"memory", 27, 28, "the status byte: the new trip's ring is empty, its start armed"},
        {"memory", 28, 32, "the write position and the oldest reading: the ring's start"},
        {"memory", 62, 64, "the trip number: one up for the new trip"},
    };
    r.change = [](testsupport::DeviceRecords& rec) { rec.channels[0].blocks[3].highLimit += 5.0; };
    r.sensor = {{"memory", 17, 18, "the upper alarm"}};
    rows.push_back(r);
  }

  // Type 7: settings only through these records (its probe's limits are its checklist's,
  // written through the extended exchange).
  {
    Row r{.name = "type7_firmware_1_20", .productType = 7, .channels = 0, .extendedSize = 0,
          .password = "Secret1", .levels = 0, .user = "Anna"};
    r.make = [] {
      auto sim = std::make_unique<Type7Instrument>(kCom);
      sim->SetPacing(false);
      type7test::SetUpInstrument(*sim, false);
      return sim;
    };
    r.holding = [](simdev::SimulatedDevice& d) {
      auto& sim = static_cast<Type7Instrument&>(d);
      return Holding{{"settings", sim.Settings()}, {"area 1", sim.Area(1)}, {"area 3", sim.Area(3)}};
    };
    rows.push_back(r);
  }

  // Readers 5, 9 and 11: their own settings (texts, printing, graph, display), no
  // sensors and no trip.
  for (const auto& [name, type, major] :
       {std::tuple{"reader5_firmware_3", 5u, 3}, std::tuple{"reader9_firmware_2", 9u, 2},
        std::tuple{"reader11_firmware_4", 11u, 4}}) {
    Row r{.name = name, .productType = type, .channels = 0,
          .extendedSize = type5::kExtendedInfoBytes, .password = "", .levels = 0x1107};
    r.make = [type = type, major = major] {
      auto sim = std::make_unique<simdev::SimulatedReader>(
          kCom, simdev::ReaderLayoutOf(static_cast<uint8_t>(type), static_cast<uint8_t>(major), 0));
      sim->SetLineRate(0);
      return sim;
    };
    r.holding = WholeMemory;
    rows.push_back(r);
  }

  // Type 15: a base station, no sensors of its own.
  {
    Row r{.name = "type15_firmware_2_05", .productType = 15, .channels = 0, .extendedSize = 32,
          .password = "AB12", .levels = 0x1107};
    r.make = [] {
      auto sim = std::make_unique<Type15Station>(kCom);
      sim->SetPacing(false);
      sim->SetCommSettings(0x88, 256);
      sim->SetPassword("AB12", true);
      return sim;
    };
    r.holding = [](simdev::SimulatedDevice& d) {
      auto& sim = static_cast<Type15Station&>(d);
      return Holding{{"settings", sim.Settings()}};
    };
    rows.push_back(r);
  }
  return rows;
}

// ---- the steps ----

// The records of one information read from the device: every record the device offers,
// the channel records with their measurement blocks asked in degrees Celsius.
inline int32_t ReadAll(DEVICE_HANDLE* h, const Row& row, testsupport::DeviceRecords& r) {
  r = testsupport::DeviceRecords{};
  r.version.size = VERSION_INFO_SIZE;
  if (Velmora_GetVersionInfo(h, &r.version) != 1) return 0;
  r.about.size = ABOUT_INFO_SIZE;
  if (Velmora_GetAboutInfo(h, &r.about, VMAPI_READ_FROM_DEVICE) != 1) return 0;
  r.general.size = GENERAL_INFO_SIZE;
  r.logging.size = LOGGING_INFO_SIZE;
  r.readings.size = READINGS_INFO_SIZE;
  r.display.size = DISPLAY_INFO_SIZE;
  r.channels.assign(row.channels, CHANNEL_RECORD{});
  for (CHANNEL_RECORD& c : r.channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
  }
  if (row.extendedSize != 0) {
    r.extended.assign(row.extendedSize, 0);
    std::memcpy(r.extended.data(), &row.extendedSize, 4);
    std::memcpy(r.extended.data() + 4, &row.productType, 4);
  }
  const bool logger = row.channels != 0;
  return Velmora_GetInfo(h, &r.general, &r.logging, logger ? &r.readings : nullptr, row.channels,
                         logger ? r.channels.data() : nullptr, &r.display, r.Extended(),
                         VMAPI_READ_FROM_DEVICE);
}

inline int32_t WriteAll(DEVICE_HANDLE* h, const Row& row, testsupport::DeviceRecords& r) {
  const bool logger = row.channels != 0;
  return Velmora_SetInfo(h, &r.general, &r.logging, logger ? &r.readings : nullptr, row.channels,
                         logger ? r.channels.data() : nullptr, &r.display, r.Extended(), 1);
}

inline bool Covered(const std::vector<Span>& spans, const std::string& part, size_t at) {
  for (const Span& s : spans) {
    if (s.part == part && s.from <= at && at < s.to) return true;
  }
  return false;
}

// Every byte that differs between two holdings and lies in none of the spans, reported as
// "part: offset before -> after".
inline std::vector<std::string> Unexplained(const Holding& before, const Holding& after,
                                     const std::vector<Span>& spans) {
  std::vector<std::string> out;
  for (const auto& [part, bytes] : after) {
    const auto was = before.find(part);
    if (was == before.end()) {
      out.push_back(part + ": new");
      continue;
    }
    const Bytes& old = was->second;
    if (old.size() != bytes.size()) {
      out.push_back(part + ": " + std::to_string(old.size()) + " bytes -> " + std::to_string(bytes.size()));
      continue;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (old[i] == bytes[i] || Covered(spans, part, i)) continue;
      char text[96];
      std::snprintf(text, sizeof text, "%s: %zu %02X -> %02X", part.c_str(), i, old[i], bytes[i]);
      out.push_back(text);
    }
  }
  for (const auto& [part, bytes] : before) {
    if (after.count(part) == 0) out.push_back(part + ": gone");
  }
  return out;
}

inline bool Differs(const Holding& before, const Holding& after, const Span& s) {
  const auto a = before.find(s.part);
  const auto b = after.find(s.part);
  if (a == before.end() || b == after.end()) return true;
  for (size_t i = s.from; i < s.to && i < a->second.size() && i < b->second.size(); ++i) {
    if (a->second[i] != b->second[i]) return true;
  }
  return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

// Every field the template offers for its device is applied, the extended record's by a
// mask of every field; the extended kinds it offers only with lists. False when the template
// offers nothing for the device (types 13 and 14), or no extended kind while lists were
// asked for.
inline bool ApplyEverything(DEVICE_HANDLE* templ, bool lists) {
  TEMPLATE_INFO info{};
  info.size = TEMPLATE_INFO_SIZE;
  if (Velmora_GetTemplateInfo(templ, 0, &info, nullptr) != 1) return false;
  const bool channels = std::any_of(std::begin(info.channelsB), std::end(info.channelsB),
                                    [](const TEMPLATE_CHANNEL_FIELDS& c) { return c.channelFields != 0; });
  if ((info.displayFieldsB | info.generalFieldsB | info.loggingFieldsB) == 0 && !channels) return false;
  if (lists && info.extendedKindsB == 0) return false;
  info.displayFieldsA = info.displayFieldsB;
  info.generalFieldsA = info.generalFieldsB;
  info.loggingFieldsA = info.loggingFieldsB;
  std::copy(std::begin(info.channelsB), std::end(info.channelsB), std::begin(info.channelsA));
  info.extendedKindsA = lists ? info.extendedKindsB : 0;
  Bytes mask(64, 0xFF);
  const uint32_t size = static_cast<uint32_t>(mask.size());
  std::memcpy(mask.data(), &size, sizeof size);
  return Velmora_SetTemplateInfo(templ, 0, &info, mask.data()) == 1;
}

// New start conditions from those the logger offers (its logging record as the search read
// it): a start at a fixed date where it has one, else its triggers. (A trigger start has a
// logger note the time it was armed, which two runs never share.)
inline int32_t Restart(DEVICE_HANDLE* h, LOGGING_INFO trip) {
  if ((trip.startModesSupported & 0x08) != 0) {
    trip.startMode = 0x08;
    trip.startTime = SYSTEMTIME{};
    trip.startTime.wYear = 2025;
    trip.startTime.wMonth = 6;
    trip.startTime.wDay = 2;
    trip.startTime.wHour = 3;
  } else {
    trip.startMode = trip.startModesSupported & 0x07;
  }
  trip.flags = static_cast<uint16_t>(trip.flags | LOGGING_FLAG_START_CONDITION);
  return Velmora_SetInfo(h, nullptr, &trip, nullptr, 0, nullptr, nullptr, nullptr, 1);
}

// Sets the quick comm profiles of every simulated type the rows use.
inline ::testing::AssertionResult UseQuickProfilesOfEveryRow() {
  if (!a5test::UseQuickProfiles()) return ::testing::AssertionFailure() << "family profiles";
  const COMM_PROFILE profiles[] = {type2test::QuickProfile(), type10test::QuickProfile(10),
                                   type12test::QuickProfile(), type7test::QuickProfile(),
                                   type15test::QuickProfile(15), readertest::QuickProfile(5),
                                   readertest::QuickProfile(9), readertest::QuickProfile(11)};
  const uint32_t types[] = {2, 10, 12, 7, 15, 5, 9, 11};
  for (size_t i = 0; i < std::size(types); ++i) {
    if (SetStoredProfile(profiles[i], types[i], COMM_KIND_SERIAL) != 1) {
      return ::testing::AssertionFailure() << "profile of type " << types[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// A new handle on the row's device, its levels granted as the program's user gets them;
// null (with a failure recorded) when it cannot be had.
inline DEVICE_HANDLE* OpenOn(const Row& row) {
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return nullptr;
  bool ok = Velmora_InitSerialConnection(h, kCom, nullptr, 0) == 1;
  EXPECT_TRUE(ok);
  if (ok && row.productType == 14) {
    uint32_t both[] = {13, 14};
    ok = Velmora_SetIdentifyOrder(h, both, 2) == 1;
  } else if (ok) {
    uint32_t order[] = {row.productType};
    ok = Velmora_SetIdentifyOrder(h, order, 1) == 1;
  }
  EXPECT_TRUE(ok);
  if (ok && row.user != nullptr) {
    ok = Velmora_LogOn(h, reinterpret_cast<intptr_t>(row.user), reinterpret_cast<intptr_t>(row.password)) == 1;
    EXPECT_TRUE(ok) << std::hex << Velmora_GetLastError(h);
  } else if (ok) {
    ok = Velmora_ConfirmPassword(h, row.password, VMAPI_TEXT_LENGTH_AUTO, row.levels) == 1;
    EXPECT_TRUE(ok) << std::hex << Velmora_GetLastError(h);
  }
  if (!ok) {
    Velmora_CloseDevice(h);
    return nullptr;
  }
  return h;
}

// The rows of one product type.
inline std::vector<Row> RowsOfType(uint32_t productType) {
  std::vector<Row> rows;
  for (const Row& r : Rows()) {
    if (r.productType == productType) rows.push_back(r);
  }
  return rows;
}

// A test over rows: the row's device started, and handles on it closed at the end.
class RowTest : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(UseQuickProfilesOfEveryRow()); }
  void SetUp() override {
    sim_ = GetParam().make();
    sim_->Start();
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
  }
  DEVICE_HANDLE* Open() {
    DEVICE_HANDLE* h = OpenOn(GetParam());
    if (h != nullptr) handles_.push_back(h);
    return h;
  }
  std::unique_ptr<simdev::SimulatedDevice> sim_;
  std::vector<DEVICE_HANDLE*> handles_;
};

}  // namespace uploadrows
