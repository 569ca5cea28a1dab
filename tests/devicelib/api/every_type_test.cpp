// Every simulated device type through the library's C API, one table row each: the device
// is identified on its pseudo-terminal, every information record it offers is read with its
// password, it is programmed with what a user may change and read back on a fresh handle,
// it logs (a reader or base station collects a logger), its readings are downloaded, saved
// in a data file, loaded back and exported as comma-delimited text. Each row says how its
// simulator is made, what is programmed and what must come back; the expected values come
// from the simulator's memory as the row laid it out and from the values the test
// programmed, worked out with the devices' own formulas.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>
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
using simdev::Type15Station;
using simdev::Type2Logger;
using simdev::Type7Instrument;
using testsupport::Bytes;
using testsupport::HexOf;

using a5test::V;

constexpr unsigned kCom = 91;

// Seconds since 1970 of a date and time on a device's clock (the tests' own calendar).
using testsupport::SecondsFromCivil;
int64_t CivilSeconds(const SYSTEMTIME& t) {
  return SecondsFromCivil(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}
constexpr int64_t kSince2000 = 10957 * 86400;  // 2000-01-01 in seconds since 1970

// One reading as the device must give it: its value (degrees Celsius for a temperature)
// and its time on the device's clock, seconds since 1970.
struct Reading {
  double value;
  int64_t seconds;
};
using Readings = std::vector<std::vector<Reading>>;  // per channel, oldest first

// A row's simulated device, started on kCom, and the readings it holds once it has logged.
struct Rig {
  std::unique_ptr<simdev::SimulatedDevice> device;
  Readings readings;

  template <typename T>
  T& As() {
    return static_cast<T&>(*device);
  }
};

template <typename T>
Rig Started(std::unique_ptr<T> device) {
  device->Start();
  Rig rig;
  rig.device = std::move(device);
  return rig;
}

using Records = testsupport::DeviceRecords;

// How a handle gets the device's levels: a password it confirms for levels, or a user
// who logs on with it.
struct Access {
  const char* password;
  uint32_t levels;
  const char* user = nullptr;
};

// The shape of one information read: the product type, the channel records asked (0:
// none, nor a readings record) and the size of the type's extended record (0: none).
struct Shape {
  uint32_t productType;
  uint16_t channels;
  uint32_t extendedSize;
};

struct Row {
  const char* name;
  std::vector<uint32_t> order;
  Shape shape;
  uint16_t major;
  uint16_t minor;
  Access access;
  // What the device holds before it is programmed: its texts, its channels, its interval
  // in seconds (0: not a logger) and the password it gives back (null: none, or only its
  // users have passwords), with the levels that password protects and the longest one it
  // keeps.
  const char* serial;
  const char* description;
  uint16_t channelCount;
  uint32_t interval;
  const char* password;
  int32_t protectedLevels;
  uint16_t passwordLength;
  // The simulator, started with its memory.
  std::function<Rig()> make = {};
  // What a user changes, in the records as read.
  std::function<void(Records&)> program = {};
  // What the device's memory must hold after the programming, and what a fresh handle must
  // read back.
  std::function<void(Rig&, const Records& back)> expectProgrammed = {};
  // The device logs, or collects a logger, after its programming; fills the rig's readings.
  std::function<void(Rig&)> log = {};
  // Readings come from the first logger the device holds (a data group of this shape);
  // product type 0: from the device itself.
  Shape group{0, 0, 0};
  uint32_t groupIndex = 0;
  // The comma-delimited line of reading i: the row's own, or (null) the date, the time
  // and each channel's value to exportDecimals.
  std::function<std::string(const Readings&, size_t)> exportLine = {};
  int exportDecimals = 1;
};

// gtest names a row by its name, not by its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The date and time of a reading as the export settings of the test ask for them.
std::string ExportTime(int64_t seconds) {
  const testsupport::Civil t = testsupport::CivilFromSeconds(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\",\"%02d:%02d:%02d\"",
                static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second));
  return text;
}

// The comma-delimited line of one moment: its date and time, then each channel's value.
std::string ExportLine(const Readings& readings, size_t i, int decimals) {
  std::string line = ExportTime(readings[0][i].seconds);
  for (const std::vector<Reading>& channel : readings) {
    line += ",\"" + testsupport::ExportedNumber(channel[i].value, decimals) + "\"";
  }
  return line + "\r\n";
}

// ---- the 0xA5 family and its 0xB3 sibling (types 1, 3 and 4; readers 5 and 9 keep them) ----

// Reading codes of a pattern the rows can tell apart.
std::vector<uint8_t> Codes(size_t n, uint8_t first = 25) {
  std::vector<uint8_t> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(first + (i * 13) % 150);
  return codes;
}

// Logs codes into an 0xA5 logger of one channel whose newest reading lies latestMinutes
// after the start of its clock's base year (1990 + the year offset its header holds at
// yearOffsetAt), one every interval seconds: the readings it must give back. A ring that
// wrapped gives up the reading at its write position.
Readings LogA5(A5Logger& sim, const std::vector<uint8_t>& codes, size_t latestAt,
               size_t yearOffsetAt, uint32_t latestMinutes, uint32_t interval) {
  Bytes m = sim.Memory();
  a5test::PutBE(m, latestAt, 3, latestMinutes);
  std::vector<std::vector<uint8_t>> sets;
  for (uint8_t c : codes) sets.push_back({c});
  sim.LogReadings(m, sets);
  sim.SetMemory(m);
  const size_t area = sim.Layout().areaEnd - sim.Layout().areaStart;
  const size_t held = codes.size() > area ? area - 1 : codes.size();
  const int64_t latest = SecondsFromCivil(1990 + m[yearOffsetAt], 1, 1) + int64_t{latestMinutes} * 60;
  std::vector<Reading> readings;
  for (size_t i = 0; i < held; ++i) {
    readings.push_back({a5test::TableDCelsius(codes[codes.size() - held + i]),
                        latest - static_cast<int64_t>(held - 1 - i) * interval});
  }
  return {readings};
}

Rig MakeA5(simdev::A5Layout layout, Bytes memory, uint32_t clockMinutes) {
  auto sim = std::make_unique<A5Logger>(kCom, layout);
  sim->SetLineRate(0);
  sim->SetMemory(std::move(memory));
  sim->SetClock(clockMinutes, 30);
  return Started(std::move(sim));
}

uint32_t Minutes2020(int y, int mo, int d, int h, int mi) { return a5test::Minutes(2020, y, mo, d, h, mi); }

// A type-4 logger of a layout (a readings area of `area` bytes on firmware 2) that logs
// `logged` readings once programmed.
Row Type4Row(const char* name, const type4test::Map& map, size_t area, size_t logged) {
  Row r{.name = name,
        .order = {4},
        .shape = {4, 1, 52},
        .major = map.major,
        .minor = map.minor,
        .access = {"5678", 0x3},
        .serial = "CC250300",
        .description = "Cold store 4",
        .channelCount = 1,
        .interval = 600,
        .password = "5678",
        .protectedLevels = 0x3,
        .passwordLength = 4};
  r.make = [&map, area] {
    type4test::Header h;
    h.password[0] = 0x56;
    h.password[1] = 0x78;
    h.flags = 0x20 | 0x40;  // both protection flags
    h.areaSize = static_cast<uint16_t>(area);
    const simdev::A5Layout layout = type4test::LayoutOf(map, area);
    return MakeA5(layout, type4test::MemoryOf(map, h, layout.memorySize), Minutes2020(2024, 5, 2, 9, 0));
  };
  r.program = [](Records& rec) {
    std::strcpy(rec.general.description, "Truck 8 north");
    rec.logging.interval = 1800;
    rec.logging.readingLimit = 900;
    rec.channels[0].blocks[3].highLimit = 5.0;
    rec.channels[0].blocks[3].lowLimit = -2.5;
  };
  r.expectProgrammed = [&map](Rig& rig, const Records& back) {
    const Bytes m = rig.As<A5Logger>().Memory();
    EXPECT_EQ(m[map.interval], 30);
    EXPECT_EQ(A5Logger::GetBE(m, map.limit, 2), 900u);
    EXPECT_EQ(A5Logger::GetBE(m, map.upper, 2), 410u);  // tenths of a degree Fahrenheit
    EXPECT_EQ(static_cast<int16_t>(A5Logger::GetBE(m, map.lower, 2)), 275);
    // Back to front: character i in byte 15 - i.
    EXPECT_EQ(m[map.description + 15], 'T');
    EXPECT_EQ(m[map.description + 3], 'h');
    EXPECT_STREQ(back.general.description, "Truck 8 north");
    EXPECT_EQ(V(back.logging.interval), 1800u);
    EXPECT_EQ(V(back.logging.readingLimit), 900u);
    EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].highLimit), 5.0);
    EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].lowLimit), -2.5);
  };
  r.log = [&map, logged](Rig& rig) {
    rig.readings = LogA5(rig.As<A5Logger>(), Codes(logged), map.latest, map.yearOffset,
                         Minutes2020(2024, 5, 30, 12, 0), 1800);
  };
  return r;
}

// ---- types 13 and 14 (the type-11 reader and the base station keep them) ----

// A type-13 or type-14 logger's memory: programmed, started on 2024-02-01 08:00, logging
// every 15 minutes, with its password and these codes logged.
Bytes Type13Memory(uint8_t variant, const char* description, const std::vector<uint8_t>& codes) {
  simdev::Type13Config c;
  c.variant = variant;
  c.description = description;
  c.intervalMinutes = 15;
  c.upperAlarm = 120;
  c.lowerAlarm = 90;
  c.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  c.password[0] = 0x47;
  c.password[1] = 0x11;
  c.optionByte = 0x01 | 0x20 | 0x40;  // hardware version 1, both levels protected
  c.statusWord = 1234;
  c.tripNumber = 7;
  Bytes m = Type13Logger::MakeMemory(c);
  Type13Logger::LogReadings(m, codes);
  return m;
}

// The readings of a type-13 logger's codes logged from its start (minutes since 2000) every
// interval seconds; the ring holds the newest 1,868.
Readings Type13Readings(const std::vector<uint8_t>& codes, uint32_t startMinutes,
                        uint32_t interval) {
  const size_t held = std::min(codes.size(), Type13Logger::kReadingCapacity);
  std::vector<Reading> readings;
  for (size_t n = codes.size() - held; n < codes.size(); ++n) {
    readings.push_back({type12test::CelsiusOf(codes[n]),
                        kSince2000 + int64_t{startMinutes} * 60 + static_cast<int64_t>(n) * interval});
  }
  return {readings};
}

Row Type13Row(const char* name, uint8_t variant, const char* description, size_t logged) {
  Row r{.name = name,
        .order = {13, 14},
        .shape = {variant == 0 ? 13u : 14u, 1, 34},
        .major = 1,
        .minor = 2,
        .access = {"4711", 0x3},
        .serial = "VTBF001564",
        .description = description,
        .channelCount = 1,
        .interval = 900,
        .password = "4711",
        .protectedLevels = 0x3,
        .passwordLength = 4};
  r.make = [variant, description] {
    auto sim = std::make_unique<Type13Logger>(kCom);
    sim->SetLineRate(0);
    sim->SetMemory(Type13Memory(variant, description, {}));
    return Started(std::move(sim));
  };
  r.program = [](Records& rec) {
    std::strcpy(rec.general.description, "Cold room 4");
    rec.logging.interval = 1800;
    rec.logging.readingLimit = 500;
  };
  r.expectProgrammed = [](Rig& rig, const Records& back) {
    const Bytes m = rig.As<Type13Logger>().Memory();
    EXPECT_EQ(std::string(m.begin(), m.begin() + 12), std::string("Cold room 4", 12));
    EXPECT_EQ(m[Type13Logger::kIntervalOffset], 30);
    EXPECT_EQ(testsupport::U16(m, Type13Logger::kLimitOffset), 500);
    EXPECT_STREQ(back.general.description, "Cold room 4");
    EXPECT_EQ(V(back.logging.interval), 1800u);
    EXPECT_EQ(V(back.logging.readingLimit), 500u);
  };
  r.log = [logged](Rig& rig) {
    auto& sim = rig.As<Type13Logger>();
    Bytes m = sim.Memory();
    const std::vector<uint8_t> codes = Codes(logged, 20);
    Type13Logger::LogReadings(m, codes);
    sim.SetMemory(m);
    // Times count from the start the programming left in the logger's memory.
    const uint32_t start = m[Type13Logger::kStartOffset] | m[Type13Logger::kStartOffset + 1] << 8 |
                           m[Type13Logger::kStartOffset + 2] << 16;
    sim.SetClock(int64_t{start} * 60 + static_cast<int64_t>(codes.size()) * 1800 + 240);
    rig.readings = Type13Readings(codes, start, 1800);
  };
  return r;
}

// ---- readers 5, 9 and 11 ----

Row ReaderRow(const char* name, uint8_t type, uint8_t major, Shape group,
              std::function<Readings(SimulatedReader&)> collect) {
  Row r{.name = name,
        .order = {type},
        .shape = {type, 0, 1178},
        .major = major,
        .minor = 0,
        .access = {"Depot", 0x1107},
        .serial = "2581-693",
        .description = "Dock 4 reader",
        .channelCount = 0,
        .interval = 0,
        .password = "Depot",
        .protectedLevels = 0x1107,
        .passwordLength = 12,
        .group = group};
  r.make = [type, major] {
    auto sim = std::make_unique<SimulatedReader>(kCom, simdev::ReaderLayoutOf(type, major, 0));
    sim->SetLineRate(0);
    simdev::ReaderSettings s;
    s.protectedOn = true;
    s.password = "Depot";
    sim->SetSettings(s);
    return Started(std::move(sim));
  };
  r.program = [](Records& rec) { std::strcpy(rec.general.description, "Dock 7"); };
  r.expectProgrammed = [](Rig& rig, const Records& back) {
    const Bytes m = rig.As<SimulatedReader>().Memory();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 50)), "Dock 7");
    EXPECT_STREQ(back.general.description, "Dock 7");
  };
  r.log = [collect](Rig& rig) { rig.readings = collect(rig.As<SimulatedReader>()); };
  return r;
}

// ---- the table ----

std::vector<Row> Rows() {
  std::vector<Row> rows;

  Row type1{.name = "type1_firmware_1_2",
            .order = {1},
            .shape = {1, 1, 36},
            .major = 1,
            .minor = 2,
            .access = {"1234", 0x3},
            .serial = "0512-3AB",
            .description = "Cold room 1",
            .channelCount = 1,
            .interval = 900,
            .password = "1234",
            .protectedLevels = 0x3,
            .passwordLength = 4};
  type1.make = [] {
    a5test::Type1SmallHeader h;
    h.password[0] = 0x12;
    h.password[1] = 0x34;
    h.flags23 = 0x20 | 0x40;  // both protection flags
    return MakeA5(simdev::A5Type1Layout(1, 2), a5test::Type1SmallMemory(h),
                  Minutes2020(2024, 3, 1, 12, 5));
  };
  type1.program = [](Records& rec) {
    std::strcpy(rec.general.description, "Freezer 22");
    rec.logging.interval = 1800;
    rec.logging.readingLimit = 1500;
    rec.logging.flags |= LOGGING_FLAG_START_CONDITION;
    rec.logging.startMode = 2;  // start now
    rec.channels[0].blocks[3].highLimit = 5.0;
  };
  type1.expectProgrammed = [](Rig& rig, const Records& back) {
    const Bytes m = rig.As<A5Logger>().Memory();
    EXPECT_EQ(std::string(m.begin() + 32, m.begin() + 42), "Freezer 22");
    EXPECT_EQ(m[4], 30);                            // minutes
    EXPECT_EQ(A5Logger::GetBE(m, 5, 2), 1500u);     // the readings limit
    EXPECT_EQ(A5Logger::GetBE(m, 27, 2), 41u);      // 5 C in whole degrees Fahrenheit
    EXPECT_STREQ(back.general.description, "Freezer 22");
    EXPECT_EQ(V(back.logging.interval), 1800u);
    EXPECT_EQ(V(back.logging.readingLimit), 1500u);
    EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].highLimit), 5.0);
    EXPECT_EQ(V(back.logging.startMode), 2);
  };
  type1.log = [](Rig& rig) {
    // More than its 2,000-byte ring holds: it wraps.
    rig.readings = LogA5(rig.As<A5Logger>(), Codes(2300), 9, 20, Minutes2020(2024, 5, 30, 12, 0), 1800);
  };
  rows.push_back(type1);

  Row type2{.name = "type2_firmware_3_02",
            .order = {2},
            .shape = {2, 2, 2132},
            .major = 3,
            .minor = 2,
            .access = {"Key 42", 0x3},
            .serial = "7305-218",
            .description = "Store 7",
            .channelCount = 2,
            .interval = 900,
            .password = "Key 42",
            .protectedLevels = 0x3,
            .passwordLength = 20,
            .exportDecimals = 2};
  type2.make = [] {
    auto sim = std::make_unique<Type2Logger>(kCom);
    sim->SetLineRate(0);
    sim->Reset(Type2Logger::kF302L301);
    Type2Logger::Channel flow = type2test::Linear("Flow", "l/m");
    Type2Logger::Channel level = type2test::Linear("Level", "cm", 19);
    flow.resolution = level.resolution = 10;
    sim->SetChannels({flow, level});
    sim->SetResolution(10);
    // A password guards the programming; the protection option makes the readings need it
    // too.
    sim->SetPassword("Key 42");
    sim->Write(30081, {0x01});
    return Started(std::move(sim));
  };
  type2.program = [](Records& rec) {
    std::strcpy(rec.general.description, "Freezer 12");
    rec.logging.interval = 1800;
    rec.logging.flags |= LOGGING_FLAG_START_CONDITION;
    rec.logging.startMode = 8;  // at a time
    rec.logging.startTime = SYSTEMTIME{2024, 3, 0, 2, 6, 45, 0, 0};
  };
  type2.expectProgrammed = [](Rig& rig, const Records& back) {
    auto& sim = rig.As<Type2Logger>();
    EXPECT_EQ(sim.Text(30083, 25), "Freezer 12");
    EXPECT_EQ(sim.Record(5), (Bytes{0x30, 3}));  // 30 minutes
    EXPECT_STREQ(back.general.description, "Freezer 12");
    EXPECT_EQ(V(back.logging.interval), 1800u);
    EXPECT_EQ(V(back.logging.startMode), 8);
    EXPECT_EQ(CivilSeconds(back.logging.startTime), SecondsFromCivil(2024, 3, 2, 6, 45));
  };
  type2.log = [](Rig& rig) {
    auto& sim = rig.As<Type2Logger>();
    const size_t n = 600;
    std::vector<std::vector<uint32_t>> samples(n);
    Readings readings(2);
    const int64_t last = SecondsFromCivil(2024, 5, 30, 12, 0, 0);
    for (size_t i = 0; i < n; ++i) {
      for (uint32_t c = 0; c < 2; ++c) {
        const uint32_t code = static_cast<uint32_t>((i * 13 + c * 300 + 7) % 1024);
        samples[i].push_back(code);
        readings[c].push_back({type2test::LinearValue(code, 10),
                               last - static_cast<int64_t>(n - 1 - i) * 1800});
      }
    }
    sim.LogSamples(samples);
    sim.SetRecord(11, type2test::ClockBytes(2024, 5, 30, 12, 0, 0));
    rig.readings = readings;
  };
  rows.push_back(type2);

  Row type3{.name = "type3_firmware_5_2",
            .order = {3},
            .shape = {3, 1, 16},
            .major = 5,
            .minor = 2,
            .access = {"4321", 0x3},
            .serial = "M05124567",
            .description = "Truck 7",
            .channelCount = 1,
            .interval = 600,
            .password = "4321",
            .protectedLevels = 0x3,
            .passwordLength = 4};
  type3.make = [] {
    a5test::Type3Header h;
    h.password[0] = 0x43;
    h.password[1] = 0x21;
    h.hardware = 0x20 | 0x40 | 1;  // both protection flags, hardware version 1
    return MakeA5(simdev::A5Type3Layout(2), a5test::Type3Memory(h), Minutes2020(2024, 5, 2, 9, 0));
  };
  type3.program = [](Records& rec) {
    std::strcpy(rec.general.description, "Cold chain 12345");
    rec.logging.interval = 1800;
    rec.logging.readingLimit = 900;
    rec.channels[0].blocks[3].highLimit = 5.0;
    rec.channels[0].blocks[3].lowLimit = -2.5;
  };
  type3.expectProgrammed = [](Rig& rig, const Records& back) {
    const Bytes m = rig.As<A5Logger>().Memory();
    // The long header keeps its description from byte 15 down.
    EXPECT_EQ(m[15], 'C');
    EXPECT_EQ(m[0], '5');
    EXPECT_EQ(m[20], 30);
    EXPECT_EQ(A5Logger::GetBE(m, 21, 2), 900u);
    EXPECT_EQ(A5Logger::GetBE(m, 45, 2), 410u);                     // 41.0 F
    EXPECT_EQ(static_cast<int16_t>(A5Logger::GetBE(m, 47, 2)), 275);  // 27.5 F
    EXPECT_STREQ(back.general.description, "Cold chain 12345");
    EXPECT_EQ(V(back.logging.interval), 1800u);
    EXPECT_EQ(V(back.logging.readingLimit), 900u);
    EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].highLimit), 5.0);
    EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].lowLimit), -2.5);
  };
  type3.log = [](Rig& rig) {
    rig.readings = LogA5(rig.As<A5Logger>(), Codes(700), 25, 38, Minutes2020(2024, 5, 30, 12, 0), 1800);
  };
  rows.push_back(type3);

  rows.push_back(Type4Row("type4_firmware_1_1", type4test::kMaps[1], 2000, 1800));
  rows.push_back(Type4Row("type4_firmware_2_0_8k", type4test::kMaps[4], 8000, 7999));

  rows.push_back(ReaderRow("reader5_firmware_3_0", 5, 3, {1, 1, 36}, [](SimulatedReader& reader) {
    // A type-1 logger of firmware 1.1 that logged every 15 minutes.
    A5Logger logger(0, simdev::A5Type1Layout(1, 1));
    logger.SetMemory(a5test::Type1SmallMemory(a5test::Type1SmallHeader{}));
    const Readings readings = LogA5(logger, Codes(500, 40), 9, 20, Minutes2020(2024, 5, 6, 7, 30), 900);
    reader.SetDataArea(simdev::A5LoggerRecord(1, logger, readertest::Type1SmallShape()));
    return readings;
  }));

  rows.push_back(ReaderRow("reader9_firmware_2_0", 9, 2, {4, 1, 52}, [](SimulatedReader& reader) {
    // A type-4 logger of firmware 1.1 that logged every 10 minutes.
    const type4test::Map& map = type4test::kMaps[1];
    const simdev::A5Layout layout = type4test::LayoutOf(map);
    A5Logger logger(0, layout);
    logger.SetMemory(type4test::MemoryOf(map, type4test::Header{}, layout.memorySize));
    const Readings readings =
        LogA5(logger, Codes(900, 30), map.latest, map.yearOffset, Minutes2020(2024, 5, 1, 18, 0), 600);
    reader.SetDataArea(simdev::A5LoggerRecord(
        1, logger,
        {.headerBytes = map.header, .areaStart = map.header, .areaEnd = map.header + type4test::AreaOf(map),
         .usedAddress = static_cast<size_t>(map.stored), .statusAddress = static_cast<size_t>(map.status),
         .canWrap = false}));
    return readings;
  }));

  Row type10{.name = "type10_firmware_2_1",
             .order = {10},
             .shape = {10, 2, 60},
             .major = 2,
             .minor = 1,
             .access = {"secret", 0x3},
             .serial = "071A-2B3C",
             .description = "Greenhouse 4",
             .channelCount = 2,
             .interval = 600,
             .password = "secret",
             .protectedLevels = 0x3,
             .passwordLength = 8};
  type10.make = [] {
    // Temperature on channel 0, humidity on channel 1 with its calibration block.
    simdev::Type10Config c = type10test::HumidityConfig(1, false);
    c.password = "secret";
    c.levels = 0xC0;
    auto sim = std::make_unique<Type10Logger>(kCom);
    sim->SetLineRate(0);
    sim->SetMemory(type10test::MemoryWith(
        c, type10test::CalibrationBlock({type10test::kSeries}, 40, 2, 4, 24)));
    return Started(std::move(sim));
  };
  type10.program = [](Records& rec) {
    std::strcpy(rec.general.description, "Cold store 2");
    rec.logging.interval = 300;
    rec.channels[0].blocks[3].highLimit = 25.5;
  };
  type10.expectProgrammed = [](Rig& rig, const Records& back) {
    const Bytes m = rig.As<Type10Logger>().Memory();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[Type10Logger::kDescriptionOffset])),
              "Cold store 2");
    EXPECT_EQ(m[18], 2);  // minutes
    EXPECT_EQ(m[19], 5);
    EXPECT_EQ(static_cast<int16_t>(Type10Logger::Get16(m, 134)), 255);  // tenths
    EXPECT_STREQ(back.general.description, "Cold store 2");
    EXPECT_EQ(V(back.logging.interval), 300u);
    EXPECT_DOUBLE_EQ(V(back.channels[0].blocks[3].highLimit), 25.5);
  };
  type10.log = [](Rig& rig) {
    auto& sim = rig.As<Type10Logger>();
    Bytes m = sim.Memory();
    const size_t n = 400;
    const int64_t newest = Type10Logger::SecondsSince2000(2024, 5, 31, 10, 0, 0);
    Type10Logger::Put32(m, Type10Logger::kNewestOffset, Type10Logger::Packed(2024, 5, 31, 10, 0, 0));
    std::vector<uint16_t> words;
    Readings readings(2);
    for (size_t i = 0; i < n; ++i) {
      const uint16_t t = static_cast<uint16_t>(300 + (i * 11) % 500);
      const uint16_t h = static_cast<uint16_t>(1000 + 4 * ((i * 29) % 500));
      words.push_back(t);
      words.push_back(h);
      const int64_t at = kSince2000 + newest - static_cast<int64_t>(n - 1 - i) * 300;
      readings[0].push_back({type10test::Celsius(t, 10), at});
      readings[1].push_back({type10test::Humidity(type10test::kSeries, h), at});
    }
    Type10Logger::LogWords(m, words);
    sim.SetMemory(m);
    rig.readings = readings;
  };
  rows.push_back(type10);

  Row reader11 = ReaderRow("reader11_firmware_4_0", 11, 4, {14, 1, 34}, [](SimulatedReader& reader) {
    // Two type-14 loggers that logged every 15 minutes from their start; the second one's
    // readings are downloaded.
    Type13Logger first(0);
    first.SetMemory(Type13Memory(1, "Dock A", Codes(40, 90)));
    const std::vector<uint8_t> codes = Codes(700, 30);
    Type13Logger second(0);
    second.SetMemory(Type13Memory(1, "Dock B", codes));
    reader.SetDataArea(
        simdev::JoinRecords({simdev::Type13LoggerRecord(first), simdev::Type13LoggerRecord(second)}));
    return Type13Readings(codes, static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60),
                          900);
  });
  reader11.groupIndex = 1;
  rows.push_back(reader11);

  rows.push_back(Type13Row("type13_firmware_1_2", 0, "Cold room 3", 480));
  // More than its ring holds: it wraps.
  rows.push_back(Type13Row("type14_firmware_1_2", 1, "Dock B", 2000));

  Row type7{.name = "type7_firmware_1_20",
            .order = {7},
            .shape = {7, 0, 0},
            .major = 1,
            .minor = 20,
            .access = {"Secret1", 0, "Anna"},
            .serial = "1234-5678",
            .description = "Kitchen A",
            .channelCount = 1,
            .interval = 0,
            .password = nullptr,
            .protectedLevels = 0,
            .passwordLength = 0};
  type7.make = [] {
    auto sim = std::make_unique<Type7Instrument>(kCom);
    sim->SetPacing(false);
    // Its checklist and users, no readings yet: stored readings lock its programming.
    type7test::SetUpInstrument(*sim, false);
    return Started(std::move(sim));
  };
  type7.program = [](Records& rec) { rec.display.value2 = 30.0; };
  type7.expectProgrammed = [](Rig& rig, const Records& back) {
    Bytes settings = {0x04 | 0x02, 0, 5, 30, 153, 0, 9};
    const std::string description = "Kitchen A";
    settings.insert(settings.end(), description.begin(), description.end());
    EXPECT_EQ(rig.As<Type7Instrument>().Settings(), settings);
    EXPECT_DOUBLE_EQ(V(back.display.value2), 30.0);
  };
  type7.log = [](Rig& rig) {
    rig.As<Type7Instrument>().SetStoredReadings(type7test::Readings(), 100);
    std::vector<Reading> readings;
    for (const simdev::Type7Reading& r : type7test::Readings()) {
      readings.push_back({std::round(type7test::CelsiusOfTenthsF(r.tenthsF) * 10.0) / 10.0,
                          CivilSeconds(type7test::TimeOf(r))});
    }
    rig.readings = {readings};
  };
  // A line a reading: its time, its item, group and user, its value, whether it kept its
  // item's limits, and the corrective action chosen.
  type7.exportLine = [](const Readings& readings, size_t i) {
    const simdev::Type7Reading r = type7test::Readings()[i];
    const simdev::Type7Group group = type7test::Checklist()[r.group - 1];
    const simdev::Type7Item item = group.items[r.item - 1];
    const std::string user = r.user == 0 ? "" : type7test::Users()[r.user - 1].name;
    const char* state = r.tenthsF > item.highTenthsF  ? "High"
                        : r.tenthsF < item.lowTenthsF ? "Low"
                                                      : "Ok";
    const std::string action = r.action == 0 ? "" : item.options[r.action - 1];
    const std::string value = testsupport::ExportedNumber(readings[0][i].value, 1);
    return ExportTime(readings[0][i].seconds) + ",\"" + item.text + "\",\"" + group.name + "\",\"" +
           user + "\",\"" + value + "\",\"" + state + "\",\"" + action + "\"\r\n";
  };
  rows.push_back(type7);

  Row type15{.name = "type15_firmware_2_05",
             .order = {15},
             .shape = {15, 0, 32},
             .major = 2,
             .minor = 5,
             .access = {"AB12", 0x1107},
             .serial = "8765-4321",
             .description = "Cold store",
             .channelCount = 0,
             .interval = 0,
             .password = "AB12",
             .protectedLevels = 0x1107,
             .passwordLength = 4,
             .group = {14, 1, 34}};
  type15.make = [] {
    auto sim = std::make_unique<Type15Station>(kCom);
    sim->SetPacing(false);
    sim->SetCommSettings(0x88, 256);
    sim->SetPassword("AB12", true);
    return Started(std::move(sim));
  };
  type15.program = [](Records& rec) { std::strcpy(rec.general.description, "Bay 2"); };
  type15.expectProgrammed = [](Rig& rig, const Records& back) {
    const Bytes settings = rig.As<Type15Station>().Settings();
    ASSERT_GE(settings.size(), 7u);
    EXPECT_EQ(settings[6], 5);
    EXPECT_EQ(std::string(settings.begin() + 7, settings.end()), "Bay 2");
    EXPECT_STREQ(back.general.description, "Bay 2");
  };
  type15.log = [](Rig& rig) {
    const std::vector<uint8_t> codes = Codes(300, 80);
    rig.As<Type15Station>().AddRecord(
        Type15Station::LoggerRecord(type15test::LoggerMemory(codes), {}));
    rig.readings = Type13Readings(codes, type15test::Minutes(2024, 2, 1, 8, 0), 900);
  };
  rows.push_back(type15);

  return rows;
}

// ---- the steps ----

int32_t Grant(DEVICE_HANDLE* h, const Access& access) {
  if (access.user != nullptr) {
    return Velmora_LogOn(h, reinterpret_cast<intptr_t>(access.user),
                         reinterpret_cast<intptr_t>(access.password));
  }
  return Velmora_ConfirmPassword(h, access.password, VMAPI_TEXT_LENGTH_AUTO, access.levels);
}

int32_t ReadRecords(DEVICE_HANDLE* h, const Shape& shape, Records& r) {
  return testsupport::ReadDeviceRecords(h, shape.productType, shape.channels, shape.extendedSize, r);
}

int32_t Program(DEVICE_HANDLE* h, const Shape& shape, Records& r) {
  const bool logger = shape.channels != 0;
  return Velmora_SetInfo(h, &r.general, &r.logging, nullptr, shape.channels,
                         logger ? r.channels.data() : nullptr, &r.display, r.Extended(), 1);
}

// Every reading of each channel with its time: as many as there is room for, and one more.
std::vector<std::vector<READING_ENTRY>> Download(DEVICE_HANDLE* h, const Readings& expected) {
  std::vector<std::vector<READING_ENTRY>> all(expected.size());
  for (size_t c = 0; c < expected.size(); ++c) {
    all[c].assign(expected[c].size() + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = all[c].data();
    EXPECT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, static_cast<uint32_t>(c), 0,
                                    0xFFFFFFFFu, 0),
              1)
        << "channel " << c << std::hex << ", error " << Velmora_GetLastError(h);
    all[c].resize(std::min<size_t>(request.count, all[c].size()));
  }
  return all;
}

void ExpectReadings(const std::vector<std::vector<READING_ENTRY>>& got, const Readings& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t c = 0; c < got.size(); ++c) {
    SCOPED_TRACE(testing::Message() << "channel " << c);
    ASSERT_EQ(got[c].size(), expected[c].size());
    for (size_t i = 0; i < got[c].size(); ++i) {
      ASSERT_NEAR(got[c][i].value, expected[c][i].value, 1e-9) << "reading " << i;
      ASSERT_EQ(CivilSeconds(got[c][i].time), expected[c][i].seconds) << "reading " << i;
    }
  }
}

class EveryType : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    const COMM_PROFILE profiles[] = {
        type2test::QuickProfile(), type10test::QuickProfile(10), type12test::QuickProfile(),
        readertest::QuickProfile(5), readertest::QuickProfile(9), readertest::QuickProfile(11),
        type7test::QuickProfile(), type15test::QuickProfile(15)};
    const uint32_t types[] = {2, 10, 12, 5, 9, 11, 7, 15};
    for (size_t i = 0; i < std::size(types); ++i) {
      ASSERT_EQ(SetStoredProfile(profiles[i], types[i], COMM_KIND_SERIAL), 1) << types[i];
    }
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("every-type-" + std::string(GetParam().name));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    handles_.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A handle closed when the test ends.
  DEVICE_HANDLE* Keep(DEVICE_HANDLE* h) {
    if (h != nullptr) handles_.emplace_back(h);
    return h;
  }
  // A new handle on the row's device with its levels granted.
  DEVICE_HANDLE* Granted(const Row& row) {
    DEVICE_HANDLE* h = Keep(readertest::OpenHandle(kCom, row.order));
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return nullptr;
    EXPECT_EQ(Grant(h, row.access), 1) << std::hex << Velmora_GetLastError(h);
    return h;
  }
  std::string Save(DEVICE_HANDLE* h, const char* name, uint32_t fileType,
                   FILE_SAVE_INFO settings = {}) {
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(h);
    return path;
  }

  struct Closer {
    void operator()(DEVICE_HANDLE* h) const { Velmora_CloseDevice(h); }
  };
  fs::path dir_;
  std::vector<std::unique_ptr<DEVICE_HANDLE, Closer>> handles_;
};

TEST_P(EveryType, IdentifyReadProgramDownloadSaveReloadExport) {
  const Row& row = GetParam();
  Rig rig = row.make();

  // Identified with its versions.
  DEVICE_HANDLE* h = Keep(readertest::OpenHandle(kCom, row.order));
  ASSERT_NE(h, nullptr);
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(h, &version), 1) << std::hex << Velmora_GetLastError(h);
  EXPECT_EQ(version.productType, row.shape.productType);
  EXPECT_EQ(V(version.firmwareMajor), row.major);
  EXPECT_EQ(V(version.firmwareMinor), row.minor);
  ASSERT_EQ(Grant(h, row.access), 1) << std::hex << Velmora_GetLastError(h);

  // Every record it offers, and its password.
  Records live;
  ASSERT_EQ(ReadRecords(h, row.shape, live), 1) << std::hex << Velmora_GetLastError(h);
  EXPECT_EQ(live.about.productType, row.shape.productType);
  EXPECT_STREQ(live.about.serial, row.serial);
  EXPECT_STREQ(live.about.description, row.description);
  EXPECT_EQ(live.general.productType, row.shape.productType);
  EXPECT_STREQ(live.general.serial, row.serial);
  EXPECT_STREQ(live.general.description, row.description);
  EXPECT_EQ(live.general.channelCount, row.channelCount);
  if (row.interval != 0) {
    EXPECT_EQ(V(live.logging.interval), row.interval);
  }
  if (row.shape.channels != 0) {
    EXPECT_EQ(live.readings.readingCount, 0u);  // it has logged nothing yet
  }
  if (row.shape.extendedSize != 0) {
    uint32_t type = 0;
    std::memcpy(&type, live.extended.data() + 4, 4);
    EXPECT_EQ(type, row.shape.productType);
  }
  EXPECT_EQ(Velmora_HasPassword(h), row.protectedLevels);
  // A device whose users log on has no device password of its own.
  EXPECT_EQ(Velmora_PasswordCount(h), row.password != nullptr ? 1 : 0);
  if (row.password != nullptr) {
    PASSWORD_INFO info{};
    info.size = PASSWORD_INFO_SIZE;
    ASSERT_EQ(Velmora_PasswordProtection(h, &info, 0), 1) << std::hex << Velmora_GetLastError(h);
    EXPECT_EQ(info.levelsCovered, row.protectedLevels);
    EXPECT_EQ(info.levelsSet, row.protectedLevels);
    EXPECT_EQ(info.maxLength, row.passwordLength);
    EXPECT_EQ(info.maxLength2, row.passwordLength);
  }

  // Programmed, and read back through a fresh handle, which a wrong password does not open.
  Records edit = live;
  row.program(edit);
  ASSERT_EQ(Program(h, row.shape, edit), 1) << std::hex << Velmora_GetLastError(h);
  DEVICE_HANDLE* fresh = Keep(readertest::OpenHandle(kCom, row.order));
  ASSERT_NE(fresh, nullptr);
  if (row.password != nullptr) {
    EXPECT_EQ(Velmora_ConfirmPassword(fresh, "9999", VMAPI_TEXT_LENGTH_AUTO, row.access.levels), 0);
  }
  ASSERT_EQ(Grant(fresh, row.access), 1) << std::hex << Velmora_GetLastError(fresh);
  Records back;
  ASSERT_EQ(ReadRecords(fresh, row.shape, back), 1) << std::hex << Velmora_GetLastError(fresh);
  row.expectProgrammed(rig, back);
  EXPECT_STREQ(back.general.serial, row.serial);
  EXPECT_EQ(back.general.channelCount, row.channelCount);
  if (HasFailure()) return;

  // It logs; its readings are downloaded through another fresh handle (from the logger it
  // holds, when it holds loggers).
  row.log(rig);
  DEVICE_HANDLE* source = Granted(row);
  ASSERT_NE(source, nullptr);
  Shape shape{row.shape.productType, static_cast<uint16_t>(rig.readings.size()), 0};
  if (row.group.productType != 0) {
    DEVICE_HANDLE* group = nullptr;
    ASSERT_EQ(Velmora_GetDataGroup(source, &group, row.groupIndex, 1, 0), 1)
        << std::hex << Velmora_GetLastError(source);
    source = Keep(group);
    shape = row.group;
  }
  const std::vector<std::vector<READING_ENTRY>> downloaded = Download(source, rig.readings);
  ExpectReadings(downloaded, rig.readings);
  if (HasFailure()) return;

  // Saved, and loaded back into a handle without a port: the records the device gave as it
  // was saved, and the same readings.
  const std::string path = Save(source, "trip.lcf", VMAPI_FILE_COMPACT);
  Records saved;
  ASSERT_EQ(ReadRecords(source, shape, saved), 1) << std::hex << Velmora_GetLastError(source);
  EXPECT_EQ(saved.version.productType, shape.productType);
  if (shape.channels != 0) {
    EXPECT_EQ(saved.readings.readingCount, rig.readings[0].size());
  }
  DEVICE_HANDLE* loaded = Keep(Velmora_CreateDevice());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(Velmora_LoadFile(loaded, path.c_str(), nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(loaded);
  Records file;
  ASSERT_EQ(ReadRecords(loaded, shape, file), 1) << std::hex << Velmora_GetLastError(loaded);
  EXPECT_EQ(HexOf(file.version), HexOf(saved.version));
  EXPECT_EQ(HexOf(file.about), HexOf(saved.about));
  // The clock the device told has run on since.
  readertest::ExpectSameGeneral(file.general, saved.general);
  EXPECT_EQ(HexOf(file.logging), HexOf(saved.logging));
  EXPECT_EQ(HexOf(file.readings), HexOf(saved.readings));
  for (size_t c = 0; c < file.channels.size(); ++c) {
    EXPECT_EQ(HexOf(file.channels[c]), HexOf(saved.channels[c])) << "channel " << c;
  }
  EXPECT_EQ(HexOf(file.display), HexOf(saved.display));
  EXPECT_EQ(testsupport::Hex(file.extended), testsupport::Hex(saved.extended));
  const std::vector<std::vector<READING_ENTRY>> reloaded = Download(loaded, rig.readings);
  ExpectReadings(reloaded, rig.readings);
  for (size_t c = 0; c < reloaded.size() && c < downloaded.size(); ++c) {
    ASSERT_EQ(reloaded[c].size(), downloaded[c].size());
    for (size_t i = 0; i < reloaded[c].size(); ++i) {
      ASSERT_EQ(HexOf(reloaded[c][i]), HexOf(downloaded[c][i])) << "channel " << c << " reading " << i;
    }
  }

  // Exported as comma-delimited text: every moment on a line of its own, in order.
  FILE_SAVE_INFO settings{};
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 4, "yyyy-MM-dd");
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 68, "HH:mm:ss");
  settings.exportUnit = 1;
  const Bytes csv = testsupport::ReadFile(Save(source, "trip.csv", 2, settings));
  const std::string text(csv.begin(), csv.end());
  size_t from = 0;
  for (size_t i = 0; i < rig.readings[0].size(); ++i) {
    const std::string line = row.exportLine ? row.exportLine(rig.readings, i)
                                            : ExportLine(rig.readings, i, row.exportDecimals);
    const size_t at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << "reading " << i << ": " << line << "\n"
                                     << text.substr(0, 400);
    from = at + line.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryType, ::testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
