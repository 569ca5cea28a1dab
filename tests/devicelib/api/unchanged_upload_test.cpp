// An upload the user changed nothing in, on every type that can be programmed, through the
// library's C API on a simulated device: every record is read from the device, and the same
// records are written back unchanged, as Program and Configure does when its user clicks
// through. What the device holds afterwards is compared with what it held before, byte by
// byte, in the simulator's own memory (not the library's images): only the fields that
// programming itself must set may differ, and each row names them with why. Then one
// sensor's setting is changed, and only that sensor's fields may change besides them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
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

// How the upload goes: the records read in the search written back, or a template derived
// from them in the search applied.
enum class Upload { kRecords, kTemplate };

// What another program changes: one sensor's setting where the device has sensor settings
// in its records, its interval where it logs, else its description.
void AnotherProgramsChange(const Row& row, testsupport::DeviceRecords& r) {
  if (row.change) row.change(r);
  if (row.channels != 0) r.logging.interval = r.logging.interval == 60 ? 120 : 60;
  if (!row.change && row.channels == 0) std::strcpy(r.general.description, "Set elsewhere");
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
  // holds at the end; `changed` says whether the other program changed it at all.
  Holding Run(Upload how, bool searched, bool& changed) {
    const Row& row = GetParam();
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
    if (how == Upload::kTemplate) {
      templ = Velmora_DeriveTemplate(0, user);
      EXPECT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(user);
      if (templ == nullptr) return none;
      handles_.push_back(templ);
    }
    const Holding before = row.holding(*sim_);
    {
      DEVICE_HANDLE* other = Another();
      if (HasFatalFailure()) return none;
      testsupport::DeviceRecords theirs;
      EXPECT_EQ(ReadAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
      AnotherProgramsChange(row, theirs);
      EXPECT_EQ(WriteAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
      EXPECT_EQ(Velmora_CloseConnection(other), 1);
    }
    changed = row.holding(*sim_) != before;
    DEVICE_HANDLE* uploader = searched ? user : Another();
    if (HasFatalFailure()) return none;
    // The same-device check the upload begins with, then the upload.
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    EXPECT_EQ(Velmora_GetAboutInfo(uploader, &about, VMAPI_READ_FROM_DEVICE), 1);
    if (how == Upload::kRecords) {
      EXPECT_EQ(WriteAll(uploader, row, seen), 1) << std::hex << Velmora_GetLastError(uploader);
    } else {
      TEMPLATE_INFO result{};
      result.size = TEMPLATE_INFO_SIZE;
      EXPECT_EQ(Velmora_ApplyTemplate(uploader, templ, &result, nullptr, 1), 1)
          << std::hex << Velmora_GetLastError(uploader);
    }
    return row.holding(*sim_);
  }

  std::vector<DEVICE_HANDLE*> handles_;
};

// Another program programs the device after the search and before the upload: the upload
// leaves the device as a fresh handle's upload of the same records (or the same template)
// leaves it, not with what the other program set where the upload says otherwise.
TEST_P(AnotherProgram, TheUploadLeavesWhatAFreshHandlesWould) {
  const Row& row = GetParam();
  for (Upload how : {Upload::kRecords, Upload::kTemplate}) {
    SCOPED_TRACE(how == Upload::kRecords ? "the records read" : "a template of them");
    bool changed = false;
    const Holding searched = Run(how, true, changed);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(changed) << "the other program changed nothing";
    bool again = false;
    const Holding fresh = Run(how, false, again);
    if (HasFatalFailure()) return;
    const std::vector<std::string> unexplained = Unexplained(fresh, searched, row.programmed);
    EXPECT_TRUE(unexplained.empty()) << "the searched handle's upload against a fresh handle's:\n"
                                     << Joined(unexplained);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgrammableType, AnotherProgram, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EveryProgrammableType, UnchangedUpload, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
