// A base station collects its radio loggers while it is read: a logger's record removed,
// collected again shorter or longer, or moved by the record before it, as its record's
// read begins or while it is read (changes between two openings: data_group_test). Each
// logger opened afterwards is what a fresh handle opens of the station as it then is, or
// is refused with an error that says why; no read goes past the records the station held
// when the read reached it; and what a search and a download read grows with the number
// of loggers, not faster.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace type15test;

// The station's block limit (the simulator's own): its records below take two or three
// reads each.
constexpr uint16_t kBlockLimit = 256;
const std::vector<size_t> kReadings = {200, 300, 400};

std::vector<uint8_t> LoggerRecordOf(size_t readings, uint8_t from, const std::string& description,
                                    int64_t intervals) {
  Type15Station::LoggerState state;
  state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + intervals * kIntervalSeconds;
  return Type15Station::LoggerRecord(LoggerMemory(Codes(readings, from), description), state);
}

// What the station does to its records; `logger` is the stored logger being opened
// (1-based).
enum class Change {
  kRemoved,        // its record goes, the entries behind it move up
  kShrunk,         // its logger collected again on a shorter trip
  kGrown,          // its logger collected again with more readings
  kMoved,          // the first logger collected again shorter: the records behind it move
  kFirstRemoved,   // the first record goes: the logger moves and takes the place before
};

void Apply(Change change, uint32_t logger, Type15Station& station) {
  switch (change) {
    case Change::kRemoved: station.RemoveRecord(logger); break;
    case Change::kShrunk: station.ReplaceRecord(logger, LoggerRecordOf(12, 90, "Radio shorter", 150)); break;
    case Change::kGrown: station.GrowRecord(logger, Codes(50, 33)); break;
    case Change::kMoved: station.ReplaceRecord(1, LoggerRecordOf(10, 91, "Radio first", 160)); break;
    case Change::kFirstRemoved: station.RemoveRecord(1); break;
  }
}

// When the station changes, relative to the opening of the logger.
enum class When {
  kBeforeRecord,  // after the station's own read, as the read of the record begins
  kBetweenReads,  // after the first read of its record, before the next frame
  kWithinARead,   // while the second read of its record is on its way
};

// Who opens the loggers: a caller of the library opening them in turn on a new handle,
// from the one the station changes around on, or the program (the search opens each, then
// the download opens each again, the first from the station itself).
enum class Order { kLibrary, kProgram };

struct Case {
  uint32_t logger;
  Change change;
  When when;
  Order order;
};

const char* NameOf(Change c) {
  switch (c) {
    case Change::kRemoved: return "removed";
    case Change::kShrunk: return "shrunk";
    case Change::kGrown: return "grown";
    case Change::kMoved: return "moved";
    case Change::kFirstRemoved: return "first_removed";
  }
  return "";
}
const char* NameOf(When w) {
  switch (w) {
    case When::kBeforeRecord: return "before_record";
    case When::kBetweenReads: return "between_reads";
    case When::kWithinARead: return "within_a_read";
  }
  return "";
}
std::string NameOf(const Case& c) {
  static const char* const kPlaces[] = {"", "first", "middle", "last"};
  return std::string(kPlaces[c.logger]) + "_" + NameOf(c.change) + "_" + NameOf(c.when) +
         (c.order == Order::kLibrary ? "_library" : "_program");
}
void PrintTo(const Case& c, std::ostream* os) { *os << NameOf(c); }

// A frame that reads the records' area: its address and count.
bool RecordRead(const std::vector<uint8_t>& f, uint32_t& address, uint32_t& count) {
  if (f.size() < 16 || f[3] != 0xE2 || f[6] != 1) return false;
  address = f[8] | f[9] << 8 | f[10] << 16 | static_cast<uint32_t>(f[11]) << 24;
  count = f[12] | f[13] << 8;
  return true;
}
bool BeginsRecordsUpdate(const std::vector<uint8_t>& f) {
  return f.size() >= 9 && f[3] == 0xD0 && f[6] == 1;
}

// The bytes of one clean pass: each request once, with the one reply that answered it. A
// request sent again because its reply came late (a loaded machine) is the same request,
// and whichever of its replies arrived first stands for all.
size_t AskedBytes(const simdev::FrameLog& log) {
  size_t bytes = 0;
  const std::vector<uint8_t>* request = nullptr;
  bool answered = false;
  for (const LoggedFrame& f : log.Frames()) {
    if (f.direction == Direction::ToDevice) {
      if (request != nullptr && *request == f.bytes) continue;
      request = &f.bytes;
      answered = false;
      bytes += f.bytes.size();
    } else if (f.direction == Direction::FromDevice && !answered) {
      answered = true;
      bytes += f.bytes.size();
    }
  }
  return bytes;
}

class StationCollects : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    sim_.SetCommSettings(0x88, kBlockLimit);
  }

  // The end of the records the station holds now, in its area's addresses.
  size_t RecordsEnd() {
    size_t end = Type15Station::kRecordBase;
    for (uint32_t g = 1; g <= sim_.RecordCount(); ++g) end += sim_.Record(g).size();
    return end;
  }

  // Stored logger `index` (0-based) opened through the handle: the logger as the library
  // gives it, or the error.
  struct Opened {
    bool ok = false;
    int32_t error = 0;
    std::string context;
    LoggerView view;
  };
  Opened OpenAndRead(DEVICE_HANDLE* station, uint32_t index, intptr_t readInfo, intptr_t flag) {
    Opened out;
    DEVICE_HANDLE* group = nullptr;
    if (Velmora_GetDataGroup(station, &group, index, readInfo, flag) != 1 || group == nullptr) {
      out.error = Velmora_GetLastError(station);
      char context[160] = {};
      Velmora_GetLastErrorContext(station, context, sizeof context);
      out.context = context;
      return out;
    }
    extra_.push_back(group);
    out.ok = ReadLogger(group, out.view) == 1;
    EXPECT_TRUE(out.ok) << index << " " << std::hex << Velmora_GetLastError(group);
    return out;
  }
};

class CollectsWhileOpened : public StationCollects, public ::testing::WithParamInterface<Case> {
 protected:
  // Arms the change for the opening that comes next; changedAt becomes the number of
  // frames on the log when it was made (every frame before it reached the station before
  // the change).
  void Arm(const Case& c, size_t& changedAt) {
    auto apply = [this, c, &changedAt] {
      changedAt = sim_.Log().Size();
      Apply(c.change, c.logger, sim_);
    };
    switch (c.when) {
      case When::kBeforeRecord: sim_.BeforeFrame(BeginsRecordsUpdate, apply); break;
      case When::kBetweenReads:
        sim_.BeforeFrame(
            [seen = false](const std::vector<uint8_t>& f) mutable {
              uint32_t address = 0;
              uint32_t count = 0;
              if (seen) return true;
              seen = RecordRead(f, address, count);
              return false;
            },
            apply);
        break;
      case When::kWithinARead:
        sim_.BeforeFrame(
            [reads = 0](const std::vector<uint8_t>& f) mutable {
              uint32_t address = 0;
              uint32_t count = 0;
              return RecordRead(f, address, count) && ++reads == 2;
            },
            apply);
        break;
    }
  }
};

TEST_P(CollectsWhileOpened, EachLoggerIsTheStationsAsItIsNowOrRefused) {
  const Case& c = GetParam();
  for (size_t i = 0; i < kReadings.size(); ++i) {
    sim_.AddRecord(LoggerRecordOf(kReadings[i], static_cast<uint8_t>(kReadings[i]),
                                  "Radio " + std::to_string(kReadings[i]), 100));
  }
  sim_.Start();
  Open();
  Confirm();
  if (c.order == Order::kProgram) {
    // The search: the station from the device, then each of its loggers.
    GENERAL_INFO general{};
    ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
    for (uint32_t i = 0; i < kReadings.size(); ++i) {
      ASSERT_NE(OpenGroup(i, 0), nullptr) << i << " " << std::hex << Error();
    }
  }
  sim_.Log().Clear();

  // Every logger opened in turn; the station changes around the opening of `logger`.
  const auto started = std::chrono::steady_clock::now();
  const size_t endBefore = RecordsEnd();
  size_t changedAt = 0;
  std::vector<Opened> opened(kReadings.size());
  for (uint32_t i = c.order == Order::kLibrary ? c.logger - 1 : 0; i < kReadings.size(); ++i) {
    if (i + 1 == c.logger) Arm(c, changedAt);
    const intptr_t flag = c.order == Order::kProgram && i == 0 ? VMAPI_READ_FROM_DEVICE : 0;
    opened[i] = OpenAndRead(handle_, i, c.order == Order::kLibrary ? 1 : 0, flag);
  }
  EXPECT_EQ(sim_.ActionsRun(), 1);
  const size_t endAfter = RecordsEnd();

  // No read reached past the records the station held when the read reached it.
  const std::vector<LoggedFrame> frames = sim_.Log().Frames();
  for (size_t j = 0; j < frames.size(); ++j) {
    uint32_t address = 0;
    uint32_t count = 0;
    if (frames[j].direction != Direction::ToDevice || !RecordRead(frames[j].bytes, address, count)) continue;
    EXPECT_LE(address + count, j < changedAt ? endBefore : endAfter)
        << "a read past the records, frame " << j << (j < changedAt ? " before" : " after") << " the change";
  }

  // Each logger opened from the change on is a fresh handle's, or refused as it is.
  const uint32_t held = sim_.RecordCount();
  Open();
  Confirm();
  for (uint32_t i = c.logger - 1; i < kReadings.size(); ++i) {
    SCOPED_TRACE(i);
    Opened fresh = OpenAndRead(handle_, i, 1, 0);
    ASSERT_EQ(fresh.ok, i < held) << std::hex << fresh.error;
    ASSERT_EQ(opened[i].ok, fresh.ok) << std::hex << opened[i].error << " " << opened[i].context;
    if (fresh.ok) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      fresh.view.clockRunsOnSeconds = took.count() + 1.0;
      ExpectSameLogger(fresh.view, opened[i].view);
      continue;
    }
    // Gone while it was opened: the station changed under the read. Gone before: no such
    // logger.
    if (i + 1 == c.logger) {
      EXPECT_EQ(opened[i].error, VMAPI_ERR_CHANGED_WHILE_READ) << std::hex << opened[i].error;
      EXPECT_NE(opened[i].context.find("station changed"), std::string::npos) << opened[i].context;
    } else {
      EXPECT_EQ(opened[i].error, VMAPI_ERR_UNSUPPORTED) << std::hex << opened[i].error;
    }
  }
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (uint32_t logger = 1; logger <= 3; ++logger) {
    for (Change change : {Change::kRemoved, Change::kShrunk, Change::kGrown, Change::kMoved,
                          Change::kFirstRemoved}) {
      // The first logger's record is moved or removed only as its own.
      if (logger == 1 && (change == Change::kMoved || change == Change::kFirstRemoved)) continue;
      for (When when : {When::kBeforeRecord, When::kBetweenReads, When::kWithinARead}) {
        for (Order order : {Order::kLibrary, Order::kProgram}) out.push_back({logger, change, when, order});
      }
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Changes, CollectsWhileOpened, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return NameOf(info.param); });

// The checks that a station collecting while it is read needs cost each opened logger the
// same, wherever it stands in the directory: going from 4 loggers to 8 adds twice what
// going from 2 to 4 adds, to a search and to a download.
TEST_F(StationCollects, WhatASearchAndADownloadReadGrowsLinearlyWithTheLoggers) {
  // A reply a loaded machine holds back is not asked for again: what is counted is what
  // the plans ask for.
  COMM_PROFILE patient = QuickProfile(15);
  std::fill(std::begin(patient.Tx2RxDelay), std::end(patient.Tx2RxDelay), 3000);
  ASSERT_EQ(SetStoredProfile(patient, 15, COMM_KIND_SERIAL), 1);
  struct Cost {
    size_t search = 0;
    size_t download = 0;
  };
  auto cost = [this](uint32_t loggers, unsigned com) {
    Cost out;
    Type15Station station(com);
    station.SetPacing(false);
    station.SetCommSettings(0x88, kBlockLimit);
    for (uint32_t g = 0; g < loggers; ++g) station.AddRecord(LoggerRecordOf(300, 60, "Radio", 100));
    station.Start();
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    uint32_t order[] = {15};
    EXPECT_EQ(Velmora_InitSerialConnection(handle, com, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
    EXPECT_EQ(Velmora_ConfirmPassword(handle, "", 0xFFFF, 0x1107), 1);
    station.Log().Clear();
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    EXPECT_EQ(Velmora_GetInfo(handle, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1);
    std::vector<DEVICE_HANDLE*> groups;
    auto open = [&](uint32_t i, intptr_t flag) {
      DEVICE_HANDLE* group = nullptr;
      EXPECT_EQ(Velmora_GetDataGroup(handle, &group, i, 0, flag), 1) << i << " " << std::hex
                                                                     << Velmora_GetLastError(handle);
      if (group != nullptr) groups.push_back(group);
    };
    for (uint32_t i = 0; i < loggers; ++i) open(i, 0);
    out.search = AskedBytes(station.Log());
    station.Log().Clear();
    for (uint32_t i = 0; i < loggers; ++i) open(i, i == 0 ? VMAPI_READ_FROM_DEVICE : 0);
    out.download = AskedBytes(station.Log());
    for (DEVICE_HANDLE* g : groups) Velmora_CloseDevice(g);
    Velmora_CloseDevice(handle);
    return out;
  };
  const Cost two = cost(2, kStationCom + 3);
  const Cost four = cost(4, kStationCom + 4);
  const Cost eight = cost(8, kStationCom + 5);
  EXPECT_EQ(eight.search - four.search, 2 * (four.search - two.search))
      << two.search << " " << four.search << " " << eight.search;
  EXPECT_EQ(eight.download - four.download, 2 * (four.download - two.download))
      << two.download << " " << four.download << " " << eight.download;
}

}  // namespace
