// An upload the user changed nothing in, on every type that can be programmed, through the
// library's C API on a simulated device: every record is read from the device, and the same
// records are written back unchanged, as Program and Configure does when its user clicks
// through. What the device holds afterwards is compared with what it held before, byte by
// byte, in the simulator's own memory (not the library's images): only the fields that
// programming itself must set may differ, and each row names them with why. Then one
// sensor's setting is changed, and only that sensor's fields may change besides them.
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

namespace {

using simdev::A5Logger;
using simdev::Type10Logger;
using simdev::Type13Logger;
using simdev::Type15Station;
using simdev::Type2Logger;
using simdev::Type7Instrument;
using testsupport::Bytes;

constexpr unsigned kCom = 94;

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

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// ---- the 0xA5 family and its 0xB3 sibling ----

Holding WholeMemory(simdev::SimulatedDevice& d) { return {{"memory", d.Memory()}}; }

// A logger of the family holding a trip of `count` readings that it is still logging: one
// reading set per interval from startMinutes on, the clock a minute after the newest,
// standing still so that two reads find the same memory.
std::unique_ptr<simdev::SimulatedDevice> A5WithTrip(simdev::A5Layout layout, Bytes memory,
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
Holding Type2Holding(simdev::SimulatedDevice& d) {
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
std::unique_ptr<simdev::SimulatedDevice> Type2WithSensors(Type2Logger::Variant v, bool wrapped = false) {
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

std::vector<Row> Rows() {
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
int32_t ReadAll(DEVICE_HANDLE* h, const Row& row, testsupport::DeviceRecords& r) {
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

int32_t WriteAll(DEVICE_HANDLE* h, const Row& row, testsupport::DeviceRecords& r) {
  const bool logger = row.channels != 0;
  return Velmora_SetInfo(h, &r.general, &r.logging, logger ? &r.readings : nullptr, row.channels,
                         logger ? r.channels.data() : nullptr, &r.display, r.Extended(), 1);
}

bool Covered(const std::vector<Span>& spans, const std::string& part, size_t at) {
  for (const Span& s : spans) {
    if (s.part == part && s.from <= at && at < s.to) return true;
  }
  return false;
}

// Every byte that differs between two holdings and lies in none of the spans, reported as
// "part: offset before -> after".
std::vector<std::string> Unexplained(const Holding& before, const Holding& after,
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

bool Differs(const Holding& before, const Holding& after, const Span& s) {
  const auto a = before.find(s.part);
  const auto b = after.find(s.part);
  if (a == before.end() || b == after.end()) return true;
  for (size_t i = s.from; i < s.to && i < a->second.size() && i < b->second.size(); ++i) {
    if (a->second[i] != b->second[i]) return true;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

class UnchangedUpload : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    const COMM_PROFILE profiles[] = {type2test::QuickProfile(), type10test::QuickProfile(10),
                                     type12test::QuickProfile(), type7test::QuickProfile(),
                                     type15test::QuickProfile(15), readertest::QuickProfile(5),
                                     readertest::QuickProfile(9), readertest::QuickProfile(11)};
    const uint32_t types[] = {2, 10, 12, 7, 15, 5, 9, 11};
    for (size_t i = 0; i < std::size(types); ++i) {
      ASSERT_EQ(SetStoredProfile(profiles[i], types[i], COMM_KIND_SERIAL), 1) << types[i];
    }
  }
  void SetUp() override {
    sim_ = GetParam().make();
    sim_->Start();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  // A new handle on the device, its levels granted as the program's user gets them.
  void Open() {
    const Row& row = GetParam();
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    uint32_t order[] = {row.productType == 14 ? 13u : row.productType};
    if (row.productType == 14) {
      uint32_t both[] = {13, 14};
      ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, both, 2), 1);
    } else {
      ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    }
    if (row.user != nullptr) {
      ASSERT_EQ(Velmora_LogOn(handle_, reinterpret_cast<intptr_t>(row.user),
                              reinterpret_cast<intptr_t>(row.password)),
                1);
    } else {
      ASSERT_EQ(Velmora_ConfirmPassword(handle_, row.password, VMAPI_TEXT_LENGTH_AUTO, row.levels), 1)
          << std::hex << Velmora_GetLastError(handle_);
    }
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  std::unique_ptr<simdev::SimulatedDevice> sim_;
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_P(UnchangedUpload, LeavesWhatTheUserDidNotTouch) {
  const Row& row = GetParam();
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  const Holding before = row.holding(*sim_);
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  const Holding after = row.holding(*sim_);
  const std::vector<std::string> unexplained = Unexplained(before, after, row.programmed);
  EXPECT_TRUE(unexplained.empty()) << "bytes the upload changed unasked:\n" << Joined(unexplained);
}

// Two unchanged uploads in a row, each of the records read just before it: what the first
// set, the second leaves, but for what programming itself sets every time.
TEST_P(UnchangedUpload, ASecondInARowChangesNothingMore) {
  const Row& row = GetParam();
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  const Holding before = row.holding(*sim_);
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  const Holding after = row.holding(*sim_);
  const std::vector<std::string> unexplained = Unexplained(before, after, row.programmed);
  EXPECT_TRUE(unexplained.empty()) << "bytes the second upload changed unasked:\n" << Joined(unexplained);
}

// An upload reads from the device what it compares its writes with, once: the records
// the identity exchange that opened the call just read are not asked for again.
TEST_P(UnchangedUpload, AsksForNothingTwice) {
  const Row& row = GetParam();
  // Types 7 and 15 speak through a link that switches its rate up and back around the
  // call's exchanges, and types 13 and 14 read their state register again after the control
  // write that restarts them: those frames repeat by design.
  if (row.productType == 7 || row.productType == 15 || row.productType == 13 || row.productType == 14) {
    GTEST_SKIP() << "requests that repeat by design";
  }
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  sim_->Log().Clear();
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  std::map<Bytes, int> asked;
  for (const simdev::LoggedFrame& f : sim_->Log().Frames(simdev::Direction::ToDevice)) ++asked[f.bytes];
  std::vector<std::string> twice;
  for (const auto& [frame, times] : asked) {
    if (times > 1) twice.push_back(testsupport::Hex(frame) + " (" + std::to_string(times) + " times)");
  }
  EXPECT_TRUE(twice.empty()) << "asked more than once:\n" << Joined(twice);
}

TEST_P(UnchangedUpload, OneSensorsChangeChangesOnlyItsFields) {
  const Row& row = GetParam();
  if (!row.change) GTEST_SKIP() << "no sensor settings in this device's records";
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  const Holding before = row.holding(*sim_);
  row.change(records);
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  const Holding after = row.holding(*sim_);
  std::vector<Span> allowed = row.programmed;
  allowed.insert(allowed.end(), row.sensor.begin(), row.sensor.end());
  const std::vector<std::string> unexplained = Unexplained(before, after, allowed);
  EXPECT_TRUE(unexplained.empty()) << "bytes the change did not ask for:\n" << Joined(unexplained);
  for (const Span& s : row.sensor) EXPECT_TRUE(Differs(before, after, s)) << s.part << ": " << s.why;
}

// ---- another program between the search and the upload ----

// What another program changes: one sensor's setting where the device has sensor settings
// in its records, its interval where it logs, else its description.
void AnotherProgramsChange(const Row& row, testsupport::DeviceRecords& r) {
  if (row.change) row.change(r);
  if (row.channels != 0) r.logging.interval = r.logging.interval == 60 ? 120 : 60;
  if (!row.change && row.channels == 0) std::strcpy(r.general.description, "Set elsewhere");
}

// Every way the library writes to a device, each made after the search: the records read
// in the search written back; a template derived in the search applied with every setting
// it offers for the device, without and with the extended kinds it offers; each list read
// in the search written back alone (type 7's checklist, its user table), so that the write
// must keep the other as the device holds it; a new device password; and a restart (new
// start conditions, the settings the logger holds kept).
enum class Upload {
  kRecords,
  kTemplate,
  kTemplateWithLists,
  kChecklist,
  kUserTable,
  kPassword,
  kRestart
};

const char* NameOf(Upload how) {
  switch (how) {
    case Upload::kRecords: return "the records read";
    case Upload::kTemplate: return "a template of them";
    case Upload::kTemplateWithLists: return "a template of them with its lists";
    case Upload::kChecklist: return "the checklist read";
    case Upload::kUserTable: return "the user table read";
    case Upload::kPassword: return "a new password";
    case Upload::kRestart: return "a restart";
  }
  return "";
}

// Whether a device of the row has that way to be written to: lists on type 7, a device
// password where no user logs on, a restart on the loggers. (Whether a template offers
// extended kinds is known once it is made.)
bool Offers(const Row& row, Upload how) {
  switch (how) {
    case Upload::kChecklist:
    case Upload::kUserTable: return row.productType == 7;
    case Upload::kPassword: return row.user == nullptr;
    case Upload::kRestart: return row.channels != 0;
    default: return true;
  }
}

// Type 7's lists: the checklist with its option texts, and the user table.
struct ListForm {
  uint32_t kind;
  uint32_t item;
};
constexpr ListForm kType7Lists[] = {{1, 3}, {4, 1}};

// The lists of a device as read through the API: each whole, its records pointing into it.
struct ListsRead {
  std::vector<Bytes> buffers;
  std::vector<uint32_t> counts;
};

bool ReadLists(DEVICE_HANDLE* h, ListsRead& out) {
  out = ListsRead{};
  for (const ListForm& l : kType7Lists) {
    uint32_t needed = 0;
    uint32_t count = 0;
    if (Velmora_GetExtendedInfo(h, 7, l.kind, l.item, nullptr, 0, &needed, &count, 1) != 1) return false;
    Bytes buffer(needed, 0);
    if (Velmora_GetExtendedInfo(h, 7, l.kind, l.item, buffer.data(), needed, &needed, &count, 0) != 1) {
      return false;
    }
    out.buffers.push_back(std::move(buffer));
    out.counts.push_back(count);
  }
  return true;
}

int32_t WriteList(DEVICE_HANDLE* h, ListsRead& lists, size_t i) {
  return Velmora_SetExtendedInfo(h, 7, kType7Lists[i].kind, kType7Lists[i].item, lists.buffers[i].data(),
                                 static_cast<uint32_t>(lists.buffers[i].size()), lists.counts[i], 1);
}

// Another program's lists: another checklist, and a user added to the table (area 1 holds
// the names, area 3 the passwords).
bool ChangeLists(DEVICE_HANDLE* h) {
  const char* groups[] = {"Bakery", "Deli"};
  const char* items[] = {"Bread", "Ham"};
  EXTENDED_POINT_ENTRY records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].words[2] = 1;
    records[i].textA = items[i];
    records[i].textB = groups[i];
    records[i].valueA = 2.0 + i;
    records[i].valueB = 60.0 + i;
  }
  std::vector<EXTENDED_CHANNEL_TEXTS> users;
  const std::vector<simdev::Type7User> table = type7test::Users();
  for (const simdev::Type7User& u : table) {
    users.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  }
  users.push_back({0x0005, "c4rl", "5550123", "Carl"});
  return Velmora_SetExtendedInfo(h, 7, 1, 1, records, sizeof records, 2, 1) == 1 &&
         Velmora_SetExtendedInfo(h, 7, 4, 1, users.data(),
                                 static_cast<uint32_t>(users.size() * sizeof users[0]),
                                 static_cast<uint32_t>(users.size()), 1) == 1;
}

// Every field the template offers for its device is applied, the extended record's by a
// mask of every field; the extended kinds it offers only with lists. False when the template
// offers nothing for the device (types 13 and 14), or no extended kind while lists were
// asked for.
bool ApplyEverything(DEVICE_HANDLE* templ, bool lists) {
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
int32_t Restart(DEVICE_HANDLE* h, LOGGING_INFO trip) {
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

// Fields an upload sets from the time it is made, which two runs never share: type 2 notes
// the time it is armed in its start time when the start it is given is not at a set time,
// as a template's never is (its merge clears that start mode).
std::vector<Span> SetFromTheClock(const Row& row, Upload how) {
  if (row.productType == 2 && (how == Upload::kTemplate || how == Upload::kTemplateWithLists)) {
    return {{"record 6", 0, 16, "the start time: the time the logger was armed, less a minute"}};
  }
  return {};
}

class AnotherProgram : public UnchangedUpload {
 protected:
  void SetUp() override {}  // each run makes its own device
  void TearDown() override {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    handles_.clear();
    UnchangedUpload::TearDown();
  }
  DEVICE_HANDLE* Another() {
    handle_ = nullptr;  // Open closes the one it holds: this one is kept apart
    Open();
    handles_.push_back(handle_);
    DEVICE_HANDLE* h = handle_;
    handle_ = nullptr;
    return h;
  }
  // A device as the row makes it: searched through one handle, programmed by another
  // program, then uploaded to, through the searched handle or a fresh one. What the device
  // holds at the end; `changed` says whether the other program changed it at all, and
  // `offered` whether the upload could be made at all (a template without extended kinds
  // has no lists to apply).
  Holding Run(Upload how, bool searched, bool& changed, bool& offered) {
    const Row& row = GetParam();
    offered = true;
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    handles_.clear();
    sim_.reset();
    sim_ = row.make();
    sim_->Start();
    Holding none;
    DEVICE_HANDLE* user = Another();
    if (HasFatalFailure()) return none;
    testsupport::DeviceRecords seen;
    EXPECT_EQ(ReadAll(user, row, seen), 1) << std::hex << Velmora_GetLastError(user);
    DEVICE_HANDLE* templ = nullptr;
    if (how == Upload::kTemplate || how == Upload::kTemplateWithLists) {
      templ = Velmora_DeriveTemplate(0, user);
      EXPECT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(user);
      if (templ == nullptr) return none;
      handles_.push_back(templ);
      offered = ApplyEverything(templ, how == Upload::kTemplateWithLists);
      if (!offered) return none;
    }
    ListsRead lists;
    if (how == Upload::kChecklist || how == Upload::kUserTable) {
      EXPECT_TRUE(ReadLists(user, lists)) << std::hex << Velmora_GetLastError(user);
    }
    const Holding before = row.holding(*sim_);
    {
      DEVICE_HANDLE* other = Another();
      if (HasFatalFailure()) return none;
      testsupport::DeviceRecords theirs;
      EXPECT_EQ(ReadAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
      AnotherProgramsChange(row, theirs);
      EXPECT_EQ(WriteAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
      if (Offers(row, Upload::kChecklist)) {
        EXPECT_TRUE(ChangeLists(other)) << std::hex << Velmora_GetLastError(other);
      }
      EXPECT_EQ(Velmora_CloseConnection(other), 1);
    }
    changed = row.holding(*sim_) != before;
    DEVICE_HANDLE* uploader = searched ? user : Another();
    if (HasFatalFailure()) return none;
    // The same-device check the upload begins with, then the upload.
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    EXPECT_EQ(Velmora_GetAboutInfo(uploader, &about, VMAPI_READ_FROM_DEVICE), 1);
    int32_t written = 0;
    switch (how) {
      case Upload::kRecords: written = WriteAll(uploader, row, seen); break;
      case Upload::kTemplate:
      case Upload::kTemplateWithLists: {
        TEMPLATE_INFO result{};
        result.size = TEMPLATE_INFO_SIZE;
        written = Velmora_ApplyTemplate(uploader, templ, &result, nullptr, 1);
        const uint16_t applied = result.displayFieldsA | result.generalFieldsA | result.loggingFieldsA;
        EXPECT_NE(applied, 0) << "the template applied nothing";
        // Type 7 takes its checklist and users; a reader's sensor types are only reported.
        if (how == Upload::kTemplateWithLists) {
          EXPECT_EQ(result.extendedKindsA, row.productType == 7 ? 5u : 0u);
        }
        break;
      }
      case Upload::kChecklist: written = WriteList(uploader, lists, 0); break;
      case Upload::kUserTable: written = WriteList(uploader, lists, 1); break;
      case Upload::kPassword:
        written = Velmora_SetPassword(uploader, "4711", VMAPI_TEXT_LENGTH_AUTO, row.levels, 1);
        break;
      case Upload::kRestart: written = Restart(uploader, seen.logging); break;
    }
    EXPECT_EQ(written, 1) << std::hex << Velmora_GetLastError(uploader);
    return row.holding(*sim_);
  }

  std::vector<DEVICE_HANDLE*> handles_;
};

// Another program programs the device after the search and before the upload: the upload
// leaves the device as a fresh handle's upload of the same records (or the same template,
// lists, password or start conditions) leaves it, not with what the other program set where
// the upload says otherwise.
TEST_P(AnotherProgram, TheUploadLeavesWhatAFreshHandlesWould) {
  const Row& row = GetParam();
  for (Upload how : {Upload::kRecords, Upload::kTemplate, Upload::kTemplateWithLists, Upload::kChecklist,
                     Upload::kUserTable, Upload::kPassword, Upload::kRestart}) {
    if (!Offers(row, how)) continue;
    SCOPED_TRACE(NameOf(how));
    bool changed = false;
    bool offered = false;
    const Holding searched = Run(how, true, changed, offered);
    if (HasFatalFailure()) return;
    if (!offered) continue;
    ASSERT_TRUE(changed) << "the other program changed nothing";
    bool again = false;
    const Holding fresh = Run(how, false, again, offered);
    if (HasFatalFailure()) return;
    std::vector<Span> allowed = row.programmed;
    for (const Span& span : SetFromTheClock(row, how)) allowed.push_back(span);
    const std::vector<std::string> unexplained = Unexplained(fresh, searched, allowed);
    EXPECT_TRUE(unexplained.empty()) << "the searched handle's upload against a fresh handle's:\n"
                                     << Joined(unexplained);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgrammableType, AnotherProgram, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EveryProgrammableType, UnchangedUpload, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
