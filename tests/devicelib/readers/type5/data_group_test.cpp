// The loggers a reader keeps, opened through Velmora_GetDataGroup. Each record is made by
// the test tree's record writer from the memory of a simulated logger; the device opened
// from the reader must answer every record and every reading as the same logger read
// directly from its own simulator, and the readings' values and times are checked against
// the loggers' own formulas as well. Then the walk's frames, the group bounds, a damaged
// record, the reader's password and faults in the middle of the data area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devicelib/support/device_records.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace readertest;
using simdev::A5Logger;
using simdev::Type13Logger;
using testsupport::Bytes;
using testsupport::HexOf;

// The two simulators sit on different ports. The logger port is used again by one simulated logger
// after another, which works because each is destroyed before the next is made.
constexpr unsigned kReaderCom = 61;
constexpr unsigned kLoggerCom = 62;

// Everything a logger answers through the C API: its records and every reading of each
// channel.
struct LoggerView : testsupport::DeviceRecords {
  // Entries of channel c at timed[c], oldest first. One reading count from the readings record
  // applies to all channels.
  std::vector<std::vector<READING_ENTRY>> timed;
};

// Fills v through the handle. A failed ASSERT leaves just this function, so the caller has to
// check HasFatalFailure before it uses v.
void ReadView(DEVICE_HANDLE* h, uint16_t channels, uint32_t extendedSize, LoggerView& v) {
  auto error = [h] { return testing::Message() << std::hex << Velmora_GetLastError(h); };
  ASSERT_EQ(testsupport::ReadDeviceRecords(h, 0, channels, extendedSize, v), 1) << error();
  v.timed.assign(channels, {});
  for (uint16_t c = 0; c < channels; ++c) {
    std::vector<READING_ENTRY>& entries = v.timed[c];
    // One entry more than the reported count, so that data() points at real storage even when the
    // logger holds no readings.
    entries.assign(v.readings.readingCount + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    // Unit 1 yields Celsius: the expectReadings functions compare these values with Celsius
    // tables.
    request.unit = 1;
    request.entries = entries.data();
    // The range from 0 to the largest 32-bit value asks for the whole log, and the count that
    // comes back must match the one in the readings record.
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, 0xFFFFFFFFu, 0), 1) << error();
    ASSERT_EQ(request.count, v.readings.readingCount);
    // Drops the spare entry, so the size of the vector is the number of readings held.
    entries.resize(request.count);
  }
}

// The logger read from the reader equals the one read directly, but for the clock the
// logger tells (read a moment apart).
void ExpectSameLogger(const LoggerView& group, const LoggerView& direct) {
  EXPECT_EQ(HexOf(group.about), HexOf(direct.about));
  // The one record that is not compared as raw bytes, since the clock may have moved between the
  // two reads.
  ExpectSameGeneral(group.general, direct.general);
  EXPECT_EQ(HexOf(group.logging), HexOf(direct.logging));
  EXPECT_EQ(HexOf(group.readings), HexOf(direct.readings));
  // The sizes are asserted before the loop because it indexes both vectors with the same c.
  ASSERT_EQ(group.channels.size(), direct.channels.size());
  for (size_t c = 0; c < group.channels.size(); ++c) {
    EXPECT_EQ(HexOf(group.channels[c]), HexOf(direct.channels[c])) << "channel " << c;
  }
  EXPECT_EQ(HexOf(group.display), HexOf(direct.display));
  EXPECT_EQ(testsupport::Hex(group.extended), testsupport::Hex(direct.extended));
  ASSERT_EQ(group.timed.size(), direct.timed.size());
  for (size_t c = 0; c < group.timed.size(); ++c) {
    ASSERT_EQ(group.timed[c].size(), direct.timed[c].size()) << "channel " << c;
    for (size_t i = 0; i < group.timed[c].size(); ++i) {
      // ASSERT rather than EXPECT: a log that is off by one reading stops at the first mismatch
      // instead of reporting thousands.
      ASSERT_EQ(HexOf(group.timed[c][i]), HexOf(direct.timed[c][i])) << "channel " << c << " reading " << i;
    }
  }
}

// One stored logger: how its simulator is set up, its record, what its readings must be.
struct StoredLogger {
  std::string name;
  // Makes a simulator that is not started yet; the caller starts it and owns it.
  std::function<std::unique_ptr<simdev::SimulatedDevice>()> simulator;
  // Builds the record the reader will store. For the A5Logger types this also loads the
  // simulator's memory, so it must run before the logger is read directly.
  std::function<Bytes(simdev::SimulatedDevice&)> record;
  // The device types handed to OpenHandle when the logger is opened directly.
  std::vector<uint32_t> order;
  uint16_t channels;
  uint32_t extendedSize;
  // The product type the opened data group must report, which also tells type 13 from type 14
  // although both share one order list.
  uint32_t loggerType;
  // The value and the time (seconds since the logger's base) of reading i of channel c.
  std::function<void(const LoggerView&)> expectReadings;
};

// Holds a simulated reader, the handle opened on it and the data groups opened from that handle. A
// test calls StartReader, then Confirm, then Open.
class ReaderDataGroups : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(readertest::UseQuickProfiles()); }
  // Groups are closed before the reader they came from. The simulator is a member and outlives
  // this function, so it still answers while the handles close.
  void TearDown() override {
    for (DEVICE_HANDLE* h : opened_) Velmora_CloseDevice(h);
    if (reader_ != nullptr) Velmora_CloseDevice(reader_);
  }

  // A reader of the type and firmware on its port, its data area the records; the handle
  // has its password levels granted.
  void StartReader(uint8_t type, uint8_t major, const Bytes& area, const ReaderSettings& s = {}) {
    // A test may start several readers in turn, so the old handle is closed while its simulator
    // still exists.
    if (reader_ != nullptr) Velmora_CloseDevice(reader_);
    reader_ = nullptr;
    // Destroyed before the new one is built; otherwise make_unique would construct a second
    // simulator on the port while the first still had it.
    sim_.reset();
    sim_ = std::make_unique<SimulatedReader>(kReaderCom, ReaderLayoutOf(type, major, 0));
    sim_->SetLineRate(0);
    // Settings and data area are in place before Start, so the open below already meets the reader
    // in its final state.
    sim_->SetSettings(s);
    sim_->SetDataArea(area);
    sim_->Start();
    reader_ = OpenHandle(kReaderCom, {type});
    ASSERT_NE(reader_, nullptr);
  }
  // Needed before a data group can be opened, even on a reader without a password. StartReader
  // does not call it, which lets tests look at the unconfirmed state.
  void Confirm(const char* password = "") {
    ASSERT_EQ(Velmora_ConfirmPassword(reader_, password, VMAPI_TEXT_LENGTH_AUTO, 0x1107), 1)
        << std::hex << Error(reader_);
  }
  // Returns nullptr on failure, and the reason is then read from reader_. A group that opens is
  // remembered for TearDown, so callers must not close it themselves.
  DEVICE_HANDLE* Open(uint32_t index, intptr_t flags = 0) {
    DEVICE_HANDLE* group = nullptr;
    if (Velmora_GetDataGroup(reader_, &group, index, 1, flags) != 1) return nullptr;
    opened_.push_back(group);
    return group;
  }

  // Every logger read directly, then from the reader as the data group of its record.
  void ExpectEachGroupEqualsItsLogger(uint8_t readerType, uint8_t major,
                                      const std::vector<StoredLogger>& loggers) {
    // Works in two passes. The first makes each logger's record and reads the logger directly into
    // direct[i]; the second opens group i of a reader holding the joined records and compares it
    // with direct[i]. The shared index ties record, view and group together.
    std::vector<Bytes> records;
    std::vector<LoggerView> direct(loggers.size());
    for (size_t i = 0; i < loggers.size(); ++i) {
      SCOPED_TRACE(loggers[i].name);
      std::unique_ptr<simdev::SimulatedDevice> logger = loggers[i].simulator();
      logger->Start();
      // Comes before the open because for most loggers this call puts the readings into the
      // simulator's memory.
      records.push_back(loggers[i].record(*logger));
      DEVICE_HANDLE* h = OpenHandle(kLoggerCom, loggers[i].order);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Error(h);
      ReadView(h, loggers[i].channels, loggers[i].extendedSize, direct[i]);
      // Closed before the failure check, so a failed ReadView does not leave the port's handle
      // open.
      Velmora_CloseDevice(h);
      if (HasFatalFailure()) return;
      // The direct view is checked against the formulas first. Equality alone would also pass if
      // both ways of reading made the same mistake.
      loggers[i].expectReadings(direct[i]);
    }
    StartReader(readerType, major, simdev::JoinRecords(records));
    // The ASSERT inside StartReader ends that function, not this one.
    if (HasFatalFailure()) return;
    Confirm();
    for (size_t i = 0; i < loggers.size(); ++i) {
      SCOPED_TRACE(loggers[i].name);
      DEVICE_HANDLE* group = Open(static_cast<uint32_t>(i));
      ASSERT_NE(group, nullptr) << std::hex << Error(reader_);
      VERSION_INFO version{};
      version.size = VERSION_INFO_SIZE;
      ASSERT_EQ(Velmora_GetVersionInfo(group, &version), 1);
      // The group must present itself as the stored logger, not as the reader it was opened from.
      EXPECT_EQ(version.productType, loggers[i].loggerType);
      LoggerView view;
      ReadView(group, loggers[i].channels, loggers[i].extendedSize, view);
      if (HasFatalFailure()) return;
      loggers[i].expectReadings(view);
      ExpectSameLogger(view, direct[i]);
    }
  }

  std::unique_ptr<SimulatedReader> sim_;
  DEVICE_HANDLE* reader_ = nullptr;
  // Groups that TearDown closes; tests that bypass Open add theirs by hand.
  std::vector<DEVICE_HANDLE*> opened_;
};

// ---- the loggers ----

std::vector<uint8_t> Codes(size_t n, uint8_t first, uint32_t step) {
  std::vector<uint8_t> codes(n);
  // Codes run from first to first + 149, so first may be at most 106 before a byte wraps. With
  // first 20 and step 7, reading 21 is 20 + 147 = 167 and reading 22 is 20 + 154 % 150 = 24.
  // Neighbours always differ, so a log shifted by one reading shows up.
  for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(first + (i * step) % 150);
  return codes;
}

// A type-1 logger of firmware 1.1 that logged n readings every 15 minutes up to its end time.
StoredLogger Type1Small(size_t logged) {
  StoredLogger s;
  s.name = "type 1, firmware 1.1, " + std::to_string(logged) + " readings";
  s.simulator = [] {
    auto sim = std::make_unique<A5Logger>(kLoggerCom, simdev::A5Type1Layout(1, 1));
    sim->SetLineRate(0);
    return sim;
  };
  s.record = [logged](simdev::SimulatedDevice& d) {
    auto& sim = static_cast<A5Logger&>(d);
    // The memory is loaded here and not in the simulator factory, because the record and the
    // direct read must both come from it.
    sim.SetMemory(readertest::Type1SmallMemory(sim, logged));
    return simdev::A5LoggerRecord(1, sim, readertest::Type1SmallShape());
  };
  s.order = {1};
  s.channels = 1;
  s.extendedSize = 36;
  s.loggerType = 1;
  s.expectReadings = [logged](const LoggerView& v) {
    // Up to 2,000 readings are all held; beyond that the ring gives 1,999. So 500 stays 500 and
    // 2,300 becomes 1,999.
    const size_t held = std::min<size_t>(logged, 2000 - 1 + (logged <= 2000 ? 1 : 0));
    ASSERT_EQ(v.timed[0].size(), held);
    const int64_t end = int64_t{a5test::Minutes(2020, 2024, 5, 6, 7, 30)} * 60;
    for (size_t i = 0; i < held; ++i) {
      // The number of the reading since logging began. With 2,300 logged, the oldest one held is
      // 2300 - 1999 = 301, whose code is 40 + 301 % 150 = 41.
      const size_t n = logged - held + i;
      ASSERT_DOUBLE_EQ(v.timed[0][i].value, a5test::TableDCelsius(static_cast<uint8_t>(40 + n % 150))) << i;
      // Times count back from the end: the last entry is exactly at the end time and each earlier
      // one 900 seconds before its successor.
      ASSERT_EQ(a5test::SecondsOf(v.timed[0][i].time, 2020), end - int64_t(held - 1 - i) * 900) << i;
    }
  };
  return s;
}

// A two-channel type-1 logger of firmware 2.2 with its configuration segment.
StoredLogger Type1Wide(size_t sets) {
  StoredLogger s;
  s.name = "type 1, firmware 2.2, " + std::to_string(sets) + " sets";
  s.simulator = [] {
    auto sim = std::make_unique<A5Logger>(
        kLoggerCom, simdev::A5Type1Layout(2, 2, 0, readertest::kWideMemory, readertest::kWideCapacity));
    sim->SetLineRate(0);
    return sim;
  };
  s.record = [sets](simdev::SimulatedDevice& d) {
    auto& sim = static_cast<A5Logger&>(d);
    // As for the small logger, this must happen before the record is written and the logger is
    // read.
    sim.SetMemory(readertest::Type1WideMemory(sim, sets));
    return simdev::A5LoggerRecord(1, sim, readertest::Type1WideShape());
  };
  s.order = {1};
  s.channels = 2;
  s.extendedSize = 36;
  s.loggerType = 1;
  s.expectReadings = [sets](const LoggerView& v) {
    // A set takes one byte per channel, so the ring holds half as many sets as it has bytes.
    const size_t ring = readertest::kWideCapacity / 2;
    // Here a ring that is exactly full already gives one set less, unlike the small type-1 logger,
    // which still holds all 2,000.
    const size_t held = sets >= ring ? ring - 1 : sets;
    const int64_t end = int64_t{a5test::Minutes(2020, 2024, 7, 1, 6, 0)} * 60;
    for (size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(v.timed[c].size(), held);
      for (size_t i = 0; i < held; ++i) {
        const size_t n = sets - held + i;
        // Channel 0 climbs from 30 and channel 1 falls from 200, with different periods, so
        // swapped channels or sets out of step do not match. Set 95 has codes 125 and 195.
        const uint8_t code = static_cast<uint8_t>(c == 0 ? 30 + n % 100 : 200 - n % 90);
        ASSERT_DOUBLE_EQ(v.timed[c][i].value, a5test::TableDCelsius(code)) << c << " " << i;
        // Both channels of a set share one time, 300 seconds after the set before.
        ASSERT_EQ(a5test::SecondsOf(v.timed[c][i].time, 2020), end - int64_t(held - 1 - i) * 300) << i;
      }
    }
  };
  return s;
}

// A type-3 logger (firmware 5.2, long header) that logged every 10 minutes.
StoredLogger Type3(size_t logged, uint8_t classByte) {
  StoredLogger s;
  s.name = "type 3, " + std::to_string(logged) + " readings";
  s.simulator = [] {
    auto sim = std::make_unique<A5Logger>(kLoggerCom, simdev::A5Type3Layout(2));
    sim->SetLineRate(0);
    return sim;
  };
  s.record = [logged, classByte](simdev::SimulatedDevice& d) {
    auto& sim = static_cast<A5Logger&>(d);
    sim.SetMemory(readertest::Type3Memory(sim, logged));
    // The class byte is a parameter because it depends on the reader that stores the record: the
    // tests use 8 for a type-11 reader of firmware 4 and 1 for firmware 3.
    return simdev::A5LoggerRecord(classByte, sim, readertest::Type3Shape());
  };
  s.order = {3};
  s.channels = 1;
  s.extendedSize = 52;
  s.loggerType = 3;
  s.expectReadings = [logged](const LoggerView& v) {
    // Leaves 1,996 one-byte readings. A full area gives 1,995, so after 2,200 readings the oldest
    // one held is number 205, with code 60 + 205 % 90 = 85.
    const size_t area = 2048 - 52;
    const size_t held = logged >= area ? area - 1 : logged;
    ASSERT_EQ(v.timed[0].size(), held);
    const int64_t latest = int64_t{a5test::Minutes(2020, 2024, 6, 2, 10, 0)} * 60;
    for (size_t i = 0; i < held; ++i) {
      const size_t n = logged - held + i;
      ASSERT_DOUBLE_EQ(v.timed[0][i].value, a5test::TableDCelsius(static_cast<uint8_t>(60 + n % 90))) << i;
      ASSERT_EQ(a5test::SecondsOf(v.timed[0][i].time, 2020), latest - int64_t(held - 1 - i) * 600) << i;
    }
  };
  return s;
}

// A type-4 logger of a layout that logged every 10 minutes up to its latest reading.
StoredLogger Type4(const type4test::Map& map, size_t logged, uint8_t classByte) {
  StoredLogger s;
  s.name = std::string("type 4, firmware ") + map.name + ", " + std::to_string(logged) + " readings";
  // Computed once and captured by value, since the lambdas run after this function has returned.
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  s.simulator = [layout] {
    auto sim = std::make_unique<A5Logger>(kLoggerCom, layout);
    sim->SetLineRate(0);
    return sim;
  };
  type4test::Header header;
  // The same header goes into the memory image and into the expected times, so the two cannot
  // drift apart.
  header.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
  s.record = [map, layout, header, logged, classByte](simdev::SimulatedDevice& d) {
    auto& sim = static_cast<A5Logger&>(d);
    std::vector<uint8_t> memory = type4test::MemoryOf(map, header, layout.memorySize);
    std::vector<std::vector<uint8_t>> sets;
    // One-byte sets with codes from 30 to 219; reading 18, for example, is 30 + 198 % 190 = 38.
    for (size_t i = 0; i < logged; ++i) sets.push_back({static_cast<uint8_t>(30 + (i * 11) % 190)});
    // Writes the readings into the local image, which the simulator receives on the next line. The
    // other way round it would get the image without them.
    sim.LogReadings(memory, sets);
    sim.SetMemory(memory);
    return simdev::A5LoggerRecord(classByte, sim,
                                  {.headerBytes = map.header, .areaStart = map.header,
                                   .areaEnd = map.header + type4test::AreaOf(map),
                                   .usedAddress = static_cast<size_t>(map.stored),
                                   .statusAddress = static_cast<size_t>(map.status), .canWrap = false});
  };
  s.order = {4};
  s.channels = 1;
  s.extendedSize = 52;
  s.loggerType = 4;
  s.expectReadings = [header, logged](const LoggerView& v) {
    // The record is marked as unable to wrap, so every logged reading must come back and the
    // caller has to choose a count that fits the map's area.
    ASSERT_EQ(v.timed[0].size(), logged);
    const int64_t latest = int64_t{header.latestMinutes} * 60;
    for (size_t i = 0; i < logged; ++i) {
      ASSERT_DOUBLE_EQ(v.timed[0][i].value, a5test::TableDCelsius(static_cast<uint8_t>(30 + (i * 11) % 190))) << i;
      ASSERT_EQ(a5test::SecondsOf(v.timed[0][i].time, 2020), latest - int64_t(logged - 1 - i) * 600) << i;
    }
  };
  return s;
}

// A logger of type 13 or 14 that logged every 15 minutes from its start.
StoredLogger Type13(uint8_t variant, size_t logged) {
  StoredLogger s;
  s.name = std::string(variant == 0 ? "type 13, " : "type 14, ") + std::to_string(logged) + " readings";
  simdev::Type13Config c;
  c.variant = variant;
  c.intervalMinutes = 15;
  c.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  // Shared by the simulator and the expectation, so both work from the same sequence.
  const std::vector<uint8_t> codes = Codes(logged, 20, 7);
  s.simulator = [c, codes] {
    auto sim = std::make_unique<Type13Logger>(kLoggerCom);
    sim->SetLineRate(0);
    std::vector<uint8_t> m = Type13Logger::MakeMemory(c);
    Type13Logger::LogReadings(m, codes);
    // Unlike the A5Logger types, the memory is complete when the factory returns, and the record
    // function just reads it.
    sim->SetMemory(m);
    // The logger's clock a little after its last reading.
    sim->SetClock(int64_t{c.startMinutes} * 60 + int64_t(codes.size()) * 900 + 120);
    return sim;
  };
  s.record = [](simdev::SimulatedDevice& d) { return simdev::Type13LoggerRecord(static_cast<Type13Logger&>(d)); };
  // One list serves both variants; loggerType says which of them must be found.
  s.order = {13, 14};
  s.channels = 1;
  s.extendedSize = 34;
  s.loggerType = variant == 0 ? 13 : 14;
  s.expectReadings = [c, codes](const LoggerView& v) {
    // When full, this log keeps its whole capacity, without the one-reading gap of the wrapping
    // type-1 and type-3 logs.
    const size_t held = std::min(codes.size(), Type13Logger::kReadingCapacity);
    const size_t lost = codes.size() - held;
    ASSERT_EQ(v.timed[0].size(), held);
    for (size_t i = 0; i < held; ++i) {
      ASSERT_DOUBLE_EQ(v.timed[0][i].value, type12test::CelsiusOf(codes[lost + i])) << i;
      // Times count forward from the start, including the readings that were overwritten. With
      // none lost, entry 0 is at 08:00 and entry 9 at 10:15.
      ASSERT_EQ(type12test::SecondsOf(v.timed[0][i].time), int64_t{c.startMinutes} * 60 + int64_t(lost + i) * 900) << i;
    }
  };
  return s;
}

// ---- equality with the loggers read directly ----

TEST_F(ReaderDataGroups, AType5ReaderKeepsType1Loggers) {
  // For the small layout, 500 readings fit and 2,300 pass its 2,000, so the log is tested both
  // before and after it wraps.
  ExpectEachGroupEqualsItsLogger(5, 3, {Type1Small(500), Type1Small(2300), Type1Wide(1000), Type1Wide(4100)});
}

TEST_F(ReaderDataGroups, AnOlderType5ReaderReadsItsDataAreaFromItsOwnAddress) {
  ExpectEachGroupEqualsItsLogger(5, 2, {Type1Small(300), Type1Wide(700)});
  // Firmware 2.0 has no data command: the area is read with command 22 from 8,736.
  for (const simdev::LoggedFrame& f : sim_->Log().Frames(simdev::Direction::ToDevice)) {
    EXPECT_NE(f.bytes[1], 0xDD);
  }
  // Keeps the loop above from passing on a reader whose data area was never read at all.
  EXPECT_FALSE(sim_->DataReads().empty());
}

TEST_F(ReaderDataGroups, AType9ReaderKeepsType4Loggers) {
  // Three different memory maps in one data area, from 30 to 1,900 readings, so the walk also has
  // to step over records of very different lengths.
  ExpectEachGroupEqualsItsLogger(9, 2, {Type4(type4test::kMaps[1], 500, 1), Type4(type4test::kMaps[5], 1900, 1),
                                        Type4(type4test::kMaps[2], 30, 1)});
}

TEST_F(ReaderDataGroups, AType11ReaderKeepsType3Type4AndType13To14Loggers) {
  // Records of four logger types lie side by side, so each has to be recognised from its own
  // contents. The type-3 log of 2,200 readings has wrapped.
  ExpectEachGroupEqualsItsLogger(11, 4, {Type3(400, 8), Type3(2200, 8), Type4(type4test::kMaps[4], 800, 7),
                                         Type13(1, 300), Type13(0, 2500), Type13(1, 1868)});
}

TEST_F(ReaderDataGroups, AType11ReaderBelowFirmware4TakesClass1ForType3) {
  ExpectEachGroupEqualsItsLogger(11, 3, {Type3(250, 1), Type13(1, 40)});
}

// ---- the data area ----

class ReaderDataArea : public ReaderDataGroups {
 protected:
  // Four type-3 records of different lengths.
  void StartWithRecords(const ReaderSettings& s = {}) {
    // Never started: its memory is just the source for the records.
    auto logger = std::make_unique<A5Logger>(kLoggerCom, simdev::A5Type3Layout(2));
    for (size_t logged : {300, 80, 500, 200}) {
      logger->SetMemory(readertest::Type3Memory(*logger, logged));
      // Appends, so a test that calls this more than once has to clear records_ first.
      records_.push_back(simdev::A5LoggerRecord(8, *logger, readertest::Type3Shape()));
    }
    StartReader(11, 4, simdev::JoinRecords(records_), s);
  }
  // The offset just past the given record, counted from 0, which is also where the next one
  // begins. EndOf(3) is the size of the whole area here.
  size_t EndOf(size_t record) const {
    size_t end = 0;
    for (size_t i = 0; i <= record; ++i) end += records_[i].size();
    return end;
  }
  // The highest end offset of any data read, exclusive, or 0 if nothing was read.
  size_t LastByteRead() const {
    size_t last = 0;
    for (const auto& [from, to] : sim_->DataReads()) last = std::max(last, to);
    return last;
  }
  std::vector<Bytes> records_;
};

TEST_F(ReaderDataArea, ReadingStopsOnceTheRecordAfterTheWantedOneIsComplete) {
  StartWithRecords();
  Confirm();
  struct StopCase {
    uint32_t index;
    size_t through;  // the record (from 0) whose end the reads must reach
  };
  // Groups 0 and 1 need the record after them as well; group 3 is the last, so its own end is
  // enough.
  for (const StopCase& k : {StopCase{0, 1}, StopCase{1, 2}, StopCase{3, 3}}) {
    SCOPED_TRACE(k.index);
    // Forgets the reads of the previous case, which might have reached further.
    sim_->ClearDataReads();
    // The flag makes the library go to the reader again; the checks below depend on fresh reads in
    // each case.
    ASSERT_NE(Open(k.index, VMAPI_READ_FROM_DEVICE), nullptr) << std::hex << Error(reader_);
    // Asked of the reader itself: in 256-byte pieces from the start, up to the piece that
    // completes the record.
    const size_t end = EndOf(k.through);
    // Rounds up to whole 256-byte pieces, so an end of 700 gives 768, but never past the end of
    // the area.
    EXPECT_EQ(LastByteRead(), std::min((end + 255) / 256 * 256, EndOf(3)));
    // Even the last group is reached by walking from the start of the area.
    EXPECT_EQ(sim_->DataReads().front().first, 0u);
  }
}

TEST_F(ReaderDataArea, GroupBoundsFollowTheCountTheReaderReports) {
  StartWithRecords();
  Confirm();
  EXPECT_NE(Open(3), nullptr) << std::hex << Error(reader_);
  // A non-null start value, so the null check below proves that the call cleared the pointer. It
  // must never be used as a handle.
  DEVICE_HANDLE* none = reinterpret_cast<DEVICE_HANDLE*>(1);
  // Called directly because Open hides what a failed call does to the output pointer. Index 4 is
  // the first one past four records.
  EXPECT_EQ(Velmora_GetDataGroup(reader_, &none, 4, 1, 0), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Error(reader_), VMAPI_ERR_UNSUPPORTED);
  // The reader itself answers as before.
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(reader_, &about, 0), 1) << std::hex << Error(reader_);
  EXPECT_EQ(about.productType, 11u);
  // A reader that says it holds fewer records than its data area: only those.
  sim_->SetGroupCount(2);
  EXPECT_NE(Open(1), nullptr);
  // Record 2 is still in the data area, so it is the reported count that refuses it.
  EXPECT_EQ(Velmora_GetDataGroup(reader_, &none, 2, 1, 0), 0);
}

TEST_F(ReaderDataArea, ADamagedRecordIsRefusedAndTheOthersStillOpen) {
  ReaderSettings s;
  StartWithRecords(s);
  // The area is replaced after the reader has started but before any of it has been read through
  // the handle.
  Bytes area = sim_->DataArea();
  // Flipping one bit guarantees a changed byte whatever was stored there.
  area[EndOf(0) + 30] ^= 0x10;  // inside record 2's configuration
  sim_->SetDataArea(area);
  Confirm();
  DEVICE_HANDLE* none = nullptr;
  EXPECT_EQ(Velmora_GetDataGroup(reader_, &none, 1, 1, 0), 0);
  EXPECT_EQ(Error(reader_), VMAPI_ERR_DATA_BLOCK_CORRUPT);
  EXPECT_NE(Open(0), nullptr) << std::hex << Error(reader_);
  // Reaching this group means walking past the damaged record, so the damage must not end the
  // walk.
  EXPECT_NE(Open(2), nullptr) << std::hex << Error(reader_);
}

TEST_F(ReaderDataArea, WithoutTheReadersPasswordNothingOfTheDataAreaIsRead) {
  ReaderSettings s;
  s.protectedOn = true;
  s.password = "Dock4";
  StartWithRecords(s);
  // "dock5" differs from the password in more than case, which matters because this reader ignores
  // case.
  for (const char* wrong : {"", "dock5"}) {
    SCOPED_TRACE(wrong);
    // The result is left unchecked; what counts is that the data group is refused afterwards.
    Velmora_ConfirmPassword(reader_, wrong, VMAPI_TEXT_LENGTH_AUTO, 0x1107);
    DEVICE_HANDLE* none = nullptr;
    EXPECT_EQ(Velmora_GetDataGroup(reader_, &none, 0, 1, 0), 0);
    EXPECT_EQ(Error(reader_), VMAPI_ERR_AUTHORITY);
    EXPECT_EQ(none, nullptr);
  }
  // The refusal has to come before any transfer, not after the data has been fetched.
  EXPECT_EQ(sim_->DataReadCount(), 0);
  for (const simdev::LoggedFrame& f : sim_->Log().Frames(simdev::Direction::ToDevice)) {
    EXPECT_NE(f.bytes[1], 0xDD) << testsupport::Hex(f.bytes);
  }
  // Types 9 and 11 compare the password regardless of case.
  Confirm("DOCK4");
  EXPECT_NE(Open(0), nullptr) << std::hex << Error(reader_);
  // Shows that the counter does move once access is granted, which gives the zero above its
  // meaning.
  EXPECT_GT(sim_->DataReadCount(), 0);
}

TEST_F(ReaderDataArea, EvenAnUnprotectedReaderOpensItsLoggersOnlyOnceConfirmed) {
  StartWithRecords();
  DEVICE_HANDLE* none = nullptr;
  // No password is set here, yet the handle still needs a confirmation.
  EXPECT_EQ(Velmora_GetDataGroup(reader_, &none, 0, 0, 0), 0);
  EXPECT_EQ(Error(reader_), VMAPI_ERR_AUTHORITY);
  EXPECT_EQ(sim_->DataReadCount(), 0);
  Confirm();
  // Opened with the about record only, too.
  DEVICE_HANDLE* group = nullptr;
  ASSERT_EQ(Velmora_GetDataGroup(reader_, &group, 0, 0, 0), 1) << std::hex << Error(reader_);
  // Opened without Open, which always passes 1 for the fourth argument, so the handle is handed to
  // TearDown here.
  opened_.push_back(group);
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(group, &about, 0), 1);
  // The logger's type 3, not the reader's 11.
  EXPECT_EQ(about.productType, 3u);
}

TEST_F(ReaderDataArea, AFaultInTheMiddleOfTheDataAreaEndsWithAnErrorAndNoDevice) {
  using Fault = SimulatedReader::DataFault;
  struct FaultCase {
    Fault fault;
    const char* name;
  };
  for (const FaultCase& k : {FaultCase{Fault::kSilent, "silent"}, FaultCase{Fault::kBadCrc, "bad CRC"},
                             FaultCase{Fault::kVanish, "vanished"}}) {
    SCOPED_TRACE(k.name);
    // Without this the second case would start a reader with eight records, and index 3 would no
    // longer be the last.
    records_.clear();
    StartWithRecords();
    Confirm();
    // Set after opening and confirming, so that these succeed and the fault strikes during the
    // walk. The group asked for is the last one, which makes the walk long enough to meet it.
    sim_->SetDataFault(k.fault, 3);
    DEVICE_HANDLE* none = reinterpret_cast<DEVICE_HANDLE*>(1);
    EXPECT_EQ(Velmora_GetDataGroup(reader_, &none, 3, 1, 0), 0);
    EXPECT_EQ(none, nullptr);
    // Read once, so all the checks below look at the same code.
    const int32_t error = Error(reader_);
    EXPECT_NE(error, 0);
    // A damaged answer has one definite error; for silence and a vanished reader any non-zero
    // error will do.
    if (k.fault == Fault::kBadCrc) {
      EXPECT_EQ(error, VMAPI_ERR_INVALID_RESPONSE) << std::hex << error;
    }
    // Shows that the walk had got into the data area and was not refused at its start.
    EXPECT_GE(sim_->DataReadCount(), 3);
  }
}

}  // namespace
