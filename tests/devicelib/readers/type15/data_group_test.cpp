// The radio loggers a base station holds, each opened through Velmora_GetDataGroup as a
// device of its own: equal to the same logger read directly from a simulated type-14
// logger, within the directory's bounds, within the station's block limit, only with the
// station's password level given, and independent of the station's handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/devicelib/readers/read_once.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace type15test;
using simdev::Arm;

constexpr unsigned kLoggerCom = 49;

class Type15DataGroups : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    ASSERT_EQ(SetStoredProfile(QuickProfile(12), 12, COMM_KIND_SERIAL), 1);
    logger_.SetLineRate(0);
    logger_.Start();
  }

  // The logger with this memory read directly, and the record the station keeps of it.
  LoggerView ReadDirectly(const std::vector<uint8_t>& memory, std::vector<uint8_t>& record) {
    logger_.SetMemory(memory);
    LoggerView view;
    const auto started = std::chrono::steady_clock::now();
    DEVICE_HANDLE* direct = Velmora_CreateDevice();
    uint32_t order[] = {14};
    EXPECT_EQ(Velmora_InitSerialConnection(direct, kLoggerCom, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(direct, order, 1), 1);
    EXPECT_EQ(Velmora_ConfirmPassword(direct, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(direct);
    EXPECT_EQ(ReadLogger(direct, view), 1) << std::hex << Velmora_GetLastError(direct);
    Velmora_CloseDevice(direct);
    Type15Station::LoggerState state;
    state.clockSeconds = logger_.Clock();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    view.clockRunsOnSeconds = took.count() + 2.0;
    record = Type15Station::LoggerRecord(logger_.Memory(), state);
    return view;
  }

  // Sets the logger's clock to a few minutes after the last of n readings.
  void ClockAfter(size_t n) {
    logger_.SetClock(int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 +
                     static_cast<int64_t>(n == 0 ? 0 : n - 1) * kIntervalSeconds + 240);
  }

  // The reads of an area the station took: (address, count) each.
  std::vector<std::pair<uint32_t, uint32_t>> AreaReads(uint8_t area) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const std::vector<uint8_t>& p : Requests(0xE2)) {
      if (p.size() == 8 && p[0] == area) {
        out.emplace_back(p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24,
                         p[6] | p[7] << 8);
      }
    }
    return out;
  }
  std::vector<std::pair<uint32_t, uint32_t>> RecordReads() { return AreaReads(1); }
  // The same reads as ranges [from, to) of the area from `base` on.
  std::vector<std::pair<size_t, size_t>> Ranges(uint8_t area, size_t base) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const auto& [address, count] : AreaReads(area)) out.emplace_back(address - base, address - base + count);
    return out;
  }
  // The station holding loggers of these many readings (their clocks `intervals` readings
  // after the start), a handle on it with its password level given, and the search: the
  // station, then each of its loggers.
  void Searched(const std::vector<size_t>& readings, int64_t intervals) {
    Type15Station::LoggerState state;
    state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + intervals * kIntervalSeconds;
    for (size_t n : readings) {
      sim_.AddRecord(Type15Station::LoggerRecord(
          LoggerMemory(Codes(n, static_cast<uint8_t>(n)), "Radio " + std::to_string(n)), state));
    }
    sim_.Start();
    Open();
    Confirm();
    sim_.Log().Clear();
    GENERAL_INFO general{};
    ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
    for (uint32_t i = 0; i < readings.size(); ++i) {
      ASSERT_NE(OpenGroup(i, 0), nullptr) << i << " " << std::hex << Error();
    }
  }
  // Stored logger `index` opened through the handle (`flag`: VMAPI_READ_FROM_DEVICE or 0)
  // and read, as a download does.
  void Download(uint32_t index, intptr_t flag, LoggerView& view) {
    DEVICE_HANDLE* group = nullptr;
    ASSERT_EQ(Velmora_GetDataGroup(handle_, &group, index, 0, flag), 1) << index << " " << std::hex << Error();
    extra_.push_back(group);
    ASSERT_EQ(ReadLogger(group, view), 1) << index << " " << std::hex << Velmora_GetLastError(group);
  }
  // Stored logger `index` downloaded through the handle equals `same`, downloaded since
  // `started`.
  void ExpectDownloadEquals(uint32_t index, intptr_t flag, const LoggerView& same,
                            std::chrono::steady_clock::time_point started) {
    LoggerView fresh;
    ASSERT_NO_FATAL_FAILURE(Download(index, flag, fresh));
    // A stored logger's clock runs on from the station's reply that brought its record,
    // which both reads took within the time since the first: they tell it no further apart
    // than that, and a second boundary.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fresh.clockRunsOnSeconds = took.count() + 1.0;
    ExpectSameLogger(fresh, same);
  }
  // The bytes of the records the station holds.
  size_t RecordBytes() {
    size_t held = 0;
    for (uint32_t g = 1; g <= sim_.RecordCount(); ++g) held += sim_.Record(g).size();
    return held;
  }

  Type13Logger logger_{kLoggerCom};
};

TEST_F(Type15DataGroups, EachGroupEqualsTheSameLoggerReadDirectly) {
  struct Case {
    const char* name;
    size_t readings;
    bool fullSize;
  };
  const Case cases[] = {
      {"a few readings", 40, false},
      {"a wrapped ring", 2000, true},
      {"a ring that just filled", 1868, false},
      {"one page and a bit", 9, true},
  };
  std::vector<LoggerView> direct;
  std::vector<std::vector<uint8_t>> codes;
  std::vector<uint32_t> lengths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    codes.push_back(Codes(c.readings, static_cast<uint8_t>(60 + direct.size())));
    ClockAfter(c.readings);
    std::vector<uint8_t> record;
    direct.push_back(ReadDirectly(LoggerMemory(codes.back(), c.name), record));
    ExpectReadingsOf(direct.back(), codes.back());
    lengths.push_back(c.fullSize ? static_cast<uint32_t>(Type15Station::kFullRecord)
                                 : static_cast<uint32_t>(record.size()));
    sim_.AddRecord(record, c.fullSize);
  }
  sim_.SetCommSettings(0x88, 96);  // less than any record at once
  sim_.Start();
  Open();
  Confirm();
  // Opened in turn, the last first, each equal to its logger read directly.
  for (uint32_t k = 0; k < direct.size(); ++k) {
    const uint32_t index = static_cast<uint32_t>(direct.size()) - 1 - k;
    SCOPED_TRACE(cases[index].name);
    sim_.Log().Clear();
    DEVICE_HANDLE* group = OpenGroup(index);
    ASSERT_NE(group, nullptr) << std::hex << Error();
    ExpectVersion(group, 14, 1, 2);
    LoggerView view;
    ASSERT_EQ(ReadLogger(group, view), 1) << std::hex << Velmora_GetLastError(group);
    ExpectSameLogger(direct[index], view);
    ExpectReadingsOf(view, codes[index]);

    // The record came in reads within the block limit, one after the other, the last one
    // cut at the record's end, and (as it took more than one) its head once more, to tell
    // whether the station changed it meanwhile; the area was opened for them and closed
    // after.
    auto reads = RecordReads();
    ASSERT_GE(reads.size(), 2u);
    const std::pair<uint32_t, uint32_t> head = reads.back();
    reads.pop_back();
    EXPECT_EQ(head.first, reads.front().first);
    EXPECT_EQ(head.second, std::min<uint32_t>(88, lengths[index]));
    uint32_t expectedAt = reads.front().first;
    uint32_t total = 0;
    for (const auto& [at, count] : reads) {
      EXPECT_EQ(at, expectedAt);
      EXPECT_LE(count + 8u, 96u);
      expectedAt = at + count;
      total += count;
    }
    EXPECT_EQ(total, lengths[index]);
    EXPECT_FALSE(sim_.AreaOpen(1));
  }
}

TEST_F(Type15DataGroups, EveryEntryUpToTheCountAndNoneBeyond) {
  for (int i = 0; i < 3; ++i) {
    sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(5 + i), "Logger " + std::to_string(i)), {}));
  }
  sim_.Start();
  Open();
  Confirm();
  for (uint32_t index = 0; index < 3; ++index) {
    DEVICE_HANDLE* group = OpenGroup(index, 0);
    ASSERT_NE(group, nullptr) << index << " " << std::hex << Error();
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    ASSERT_EQ(Velmora_GetAboutInfo(group, &about, 0), 1);
    EXPECT_EQ(std::string(about.description), "Logger " + std::to_string(index));
  }
  EXPECT_EQ(OpenGroup(3), nullptr);
  EXPECT_EQ(Error(), VMAPI_ERR_UNSUPPORTED);

  // A directory that says it holds fewer bytes than its header holds no logger; one that
  // says more than its 2,048 bytes holds is held to them.
  struct Case {
    uint16_t used;
    uint32_t index;
    int32_t error;
  };
  const Case cases[] = {{0, 0, VMAPI_ERR_UNSUPPORTED},
                        {4, 0, VMAPI_ERR_UNSUPPORTED},
                        {0xFFFF, 169, VMAPI_ERR_DATA_BLOCK_MISSING},  // the last entry there is room for: empty
                        {0xFFFF, 170, VMAPI_ERR_UNSUPPORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    sim_.SetDirectoryUsed(c.used);
    Open();
    Confirm();
    sim_.Log().Clear();
    EXPECT_EQ(OpenGroup(c.index), nullptr);
    EXPECT_EQ(Error(), c.error);
    EXPECT_TRUE(RecordReads().empty());
  }
}

TEST_F(Type15DataGroups, ABadRecordLengthOpensNothing) {
  struct Case {
    const char* name;
    size_t entryOffset;
    uint8_t value;
    bool readsRecord;
  };
  const Case cases[] = {
      {"length 0", 9, 0, false},
      {"longer than a full record", 11, 0x01, false},  // 65,536 more
      {"entry not in use", 0, 1, false},
      {"record says more than the entry", 9, 80, true},  // the record's own length is larger
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type15Station station(kStationCom + 2);
    station.SetPacing(false);
    const uint32_t n = station.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(40)), {}));
    station.SetEntryByte(n, c.entryOffset, c.value);
    if (c.entryOffset == 9 && c.value == 0) {
      station.SetEntryByte(n, 10, 0);
      station.SetEntryByte(n, 11, 0);
    }
    station.Start();
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    uint32_t order[] = {15};
    ASSERT_EQ(Velmora_InitSerialConnection(handle, kStationCom + 2, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle, "", 0xFFFF, 0x1107), 1);
    DEVICE_HANDLE* group = nullptr;
    EXPECT_EQ(Velmora_GetDataGroup(handle, &group, 0, 1, 0), 0);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(Velmora_GetLastError(handle), VMAPI_ERR_DATA_BLOCK_MISSING);
    bool read = false;
    for (const LoggedFrame& f : station.Log().Frames(Direction::ToDevice)) {
      read = read || (f.bytes.size() > 6 && f.bytes[3] == 0xE2 && f.bytes[6] == 1);
    }
    EXPECT_EQ(read, c.readsRecord);
    Velmora_CloseDevice(handle);
  }
}

TEST_F(Type15DataGroups, NoPasswordNoRecordRead) {
  sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(12)), {}));
  sim_.SetPassword("AB12", true);
  sim_.Start();
  Open();
  EXPECT_EQ(OpenGroup(0), nullptr);
  EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
  EXPECT_EQ(Velmora_ConfirmPassword(handle_, "AB13", 0xFFFF, 0x1107), 0);
  EXPECT_EQ(OpenGroup(0), nullptr);
  EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
  EXPECT_TRUE(RecordReads().empty());

  Confirm("AB12");
  EXPECT_NE(OpenGroup(0), nullptr) << std::hex << Error();
  EXPECT_FALSE(RecordReads().empty());
}

TEST_F(Type15DataGroups, TheGroupOutlivesTheStationsHandle) {
  const std::vector<uint8_t> codes = Codes(30);
  sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(codes), {}));
  sim_.Start();
  Open();
  Confirm();
  DEVICE_HANDLE* group = OpenGroup(0);
  ASSERT_NE(group, nullptr) << std::hex << Error();
  Velmora_CloseDevice(handle_);
  handle_ = nullptr;
  sim_.Stop();
  LoggerView view;
  ASSERT_EQ(ReadLogger(group, view), 1) << std::hex << Velmora_GetLastError(group);
  ExpectReadingsOf(view, codes);
  EXPECT_STREQ(view.general.description, "Radio 1");
}

// The station fails while a record is read: the caller gets an error, within the retries
// the plan allows.
class FaultAfterFirstRecordRead {
 public:
  FaultAfterFirstRecordRead(Type15Station& station, void (*arm)(Type15Station&))
      : station_(station), arm_(arm) {}
  static int32_t VMAPI_CALL Callback(uint32_t code, intptr_t, intptr_t self) {
    auto* me = reinterpret_cast<FaultAfterFirstRecordRead*>(self);
    // Asked whether to start another round of attempts: no.
    if (code == VMAPI_NOTIFY_RETRY) return 1;
    if (code != VMAPI_NOTIFY_SENDING || me->armed_) return 0;
    for (const LoggedFrame& f : me->station_.Log().Frames(Direction::FromDevice)) {
      if (f.bytes.size() > 6 && f.bytes[3] == 0xE3 && f.bytes[6] == 1) {
        me->arm_(me->station_);
        me->armed_ = true;
        me->framesAtArming_ = me->station_.Log().Frames(Direction::ToDevice).size();
        break;
      }
    }
    return 0;
  }
  bool Armed() const { return armed_; }
  size_t FramesAtArming() const { return framesAtArming_; }

 private:
  Type15Station& station_;
  void (*arm_)(Type15Station&);
  bool armed_ = false;
  size_t framesAtArming_ = 0;
};

TEST_F(Type15DataGroups, FaultsMidReadEndWithAClearError) {
  struct Case {
    const char* name;
    void (*arm)(Type15Station&);
  };
  const Case cases[] = {
      {"silent", [](Type15Station& s) { s.SetSilent(Arm::Always); }},
      {"bad CRC", [](Type15Station& s) { s.SetCorruptChecksum(Arm::Always); }},
      {"vanishing", [](Type15Station& s) { s.SetVanish(Arm::Next, 5); }},
  };
  sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(200)), {}));
  sim_.SetCommSettings(0x88, 64);
  sim_.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (sim_.Vanished()) break;
    sim_.ClearFaults();
    Open();
    Confirm();
    GENERAL_INFO general{};
    ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
    FaultAfterFirstRecordRead fault(sim_, c.arm);
    ASSERT_EQ(Velmora_InitCallback(handle_, &FaultAfterFirstRecordRead::Callback,
                                   reinterpret_cast<intptr_t>(&fault)),
              1);
    sim_.Log().Clear();
    EXPECT_EQ(OpenGroup(0), nullptr);
    EXPECT_TRUE(fault.Armed());
    EXPECT_NE(Error(), 0);
    // A few attempts of the failing request and its wrapper, never the rest of the record.
    EXPECT_LT(sim_.Log().Frames(Direction::ToDevice).size(), fault.FramesAtArming() + 3u * (kRetries + 1) * 4);
    sim_.ClearFaults();
  }
}

// The station's store changes after the search (its loggers collected again): a logger
// grown, one on a new trip, the first removed, one more added. The same handle then opens
// every logger the station holds now, from the station, as a fresh handle does, and
// reads no record past the station's records.
struct StoreChange {
  const char* name;
  std::function<void(Type15Station&)> apply;
  size_t loggers;  // the station holds afterwards
};

class StoreChanged : public Type15DataGroups, public ::testing::WithParamInterface<StoreChange> {};

TEST_P(StoreChanged, TheSameHandleOpensWhatTheStationHoldsNow) {
  Searched({40, 60, 80}, 100);
  if (HasFatalFailure()) return;

  GetParam().apply(sim_);
  sim_.Log().Clear();

  // The download over the same handle, each logger opened from the station itself.
  const auto started = std::chrono::steady_clock::now();
  std::vector<LoggerView> same;
  for (uint32_t i = 0; i < GetParam().loggers; ++i) {
    same.emplace_back();
    ASSERT_NO_FATAL_FAILURE(Download(i, 1, same.back()));
  }
  // Every record read lies within the records the station holds.
  size_t held = 0;
  for (uint32_t g = 1; g <= GetParam().loggers; ++g) held += sim_.Record(g).size();
  for (const auto& [address, count] : RecordReads()) {
    EXPECT_LE(address + count, Type15Station::kRecordBase + held) << "a read past the records";
  }

  // A fresh handle's download of the same.
  Open();
  Confirm();
  for (uint32_t i = 0; i < GetParam().loggers; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NO_FATAL_FAILURE(ExpectDownloadEquals(i, 1, same[i], started));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StoreChanged,
    ::testing::Values(
        StoreChange{"grown", [](Type15Station& s) { s.GrowRecord(2, Codes(50, 33)); }, 3},
        StoreChange{"new_trip",
                    [](Type15Station& s) {
                      Type15Station::LoggerState state;
                      state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + 30 * kIntervalSeconds;
                      s.ReplaceRecord(2, Type15Station::LoggerRecord(LoggerMemory(Codes(25, 90), "Radio new"), state));
                    },
                    3},
        StoreChange{"first_removed", [](Type15Station& s) { s.RemoveRecord(1); }, 2},
        StoreChange{"one_added",
                    [](Type15Station& s) {
                      Type15Station::LoggerState state;
                      state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + 120 * kIntervalSeconds;
                      s.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(100, 7), "Radio 100"), state));
                    },
                    4}),
    [](const auto& info) { return std::string(info.param.name); });

// The station collects while a download runs. The download opens its loggers as the
// program does (the first from the station itself, the others without the flag), and the
// station collects between two of them, or between two reads of a later logger's record:
// its first logger grown or on a new trip (the records behind it move), the logger being
// read grown or on a new trip of the same length (its directory entry stays as it was), or
// one more logger. Every logger opened after the change holds the readings the station's
// record holds now and equals a fresh handle's download, and the station is never asked
// for bytes past its records.
struct Collect {
  const char* name;
  std::function<void(Type15Station&)> apply;
  // The reading codes and descriptions of every logger the station holds afterwards.
  std::vector<std::vector<uint8_t>> codes;
  std::vector<std::string> descriptions;
  // A change that leaves the directory as it was matters only while the record is read.
  bool movesEntries = true;
};

enum class When { kBetweenOpens, kWhileARecordIsRead };

void PrintTo(const Collect& c, std::ostream* os) { *os << c.name; }
void PrintTo(When when, std::ostream* os) {
  *os << (when == When::kBetweenOpens ? "between opens" : "while a record is read");
}

// The records of the loggers of Searched({40, 60, 80}, ...) and the new ones of the cases.
std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<uint8_t> NewTrip(const std::vector<uint8_t>& codes, const std::string& description) {
  Type15Station::LoggerState state;
  state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + 200 * kIntervalSeconds;
  return Type15Station::LoggerRecord(LoggerMemory(codes, description), state);
}

// A frame that reads `address` of the records' area.
bool ReadsRecordsAt(const std::vector<uint8_t>& f, uint32_t address) {
  return f.size() >= 14 && f[3] == 0xE2 && f[6] == 1 &&
         (f[8] | f[9] << 8 | f[10] << 16 | static_cast<uint32_t>(f[11]) << 24) == address;
}

// Pieces of 88 bytes: every record of these loggers takes three reads.
constexpr uint16_t kSmallBlockLimit = 96;
constexpr uint32_t kSmallPiece = kSmallBlockLimit - 8;

class CollectedDuringDownload : public Type15DataGroups,
                                public ::testing::WithParamInterface<std::tuple<Collect, When>> {};

TEST_P(CollectedDuringDownload, EveryLoggerOpenedAfterwardsIsWhatTheStationHoldsNow) {
  const auto& [collect, when] = GetParam();
  sim_.SetCommSettings(0x88, kSmallBlockLimit);
  Searched({40, 60, 80}, 100);
  if (HasFatalFailure()) return;
  sim_.Log().Clear();
  const int pastBefore = sim_.ReadsPastArea();

  const auto started = std::chrono::steady_clock::now();
  std::vector<LoggerView> same(collect.codes.size());
  for (uint32_t i = 0; i < collect.codes.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 1 && when == When::kBetweenOpens) collect.apply(sim_);
    if (i == 1 && when == When::kWhileARecordIsRead) {
      // Between the first and the second read of the second logger's record.
      const uint32_t second = static_cast<uint32_t>(Type15Station::kRecordBase + sim_.Record(1).size()) + kSmallPiece;
      sim_.BeforeFrame([second](const std::vector<uint8_t>& f) { return ReadsRecordsAt(f, second); },
                       [this, &collect] { collect.apply(sim_); });
    }
    ASSERT_NO_FATAL_FAILURE(Download(i, i == 0 ? VMAPI_READ_FROM_DEVICE : 0, same[i]));
  }
  EXPECT_EQ(sim_.ActionsRun(), when == When::kWhileARecordIsRead ? 1 : 0);
  EXPECT_EQ(sim_.ReadsPastArea(), pastBefore) << "a read past the records";

  // What the station's records hold, and a fresh handle's download of the same.
  Open();
  Confirm();
  for (uint32_t i = 1; i < collect.codes.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectReadingsOf(same[i], collect.codes[i]);
    EXPECT_EQ(std::string(same[i].general.description), collect.descriptions[i]);
    ASSERT_NO_FATAL_FAILURE(ExpectDownloadEquals(i, i == 1 ? VMAPI_READ_FROM_DEVICE : 0, same[i], started));
  }
}

const Collect kCollects[] = {
    {"first_grown",
     [](Type15Station& s) { s.GrowRecord(1, Codes(50, 33)); },
     {Joined(Codes(40, 40), Codes(50, 33)), Codes(60, 60), Codes(80, 80)},
     {"Radio 40", "Radio 60", "Radio 80"}},
    {"first_on_a_new_trip",
     [](Type15Station& s) { s.ReplaceRecord(1, NewTrip(Codes(10, 90), "Radio new")); },
     {Codes(10, 90), Codes(60, 60), Codes(80, 80)},
     {"Radio new", "Radio 60", "Radio 80"}},
    {"read_one_grown",
     [](Type15Station& s) { s.GrowRecord(2, Codes(50, 33)); },
     {Codes(40, 40), Joined(Codes(60, 60), Codes(50, 33)), Codes(80, 80)},
     {"Radio 40", "Radio 60", "Radio 80"}},
    {"read_one_on_a_new_trip_as_long",
     [](Type15Station& s) { s.ReplaceRecord(2, NewTrip(Codes(60, 11), "Radio new")); },
     {Codes(40, 40), Codes(60, 11), Codes(80, 80)},
     {"Radio 40", "Radio new", "Radio 80"},
     false},
    {"one_added",
     [](Type15Station& s) { s.AddRecord(NewTrip(Codes(100, 7), "Radio 100")); },
     {Codes(40, 40), Codes(60, 60), Codes(80, 80), Codes(100, 7)},
     {"Radio 40", "Radio 60", "Radio 80", "Radio 100"}},
};

std::vector<std::tuple<Collect, When>> CollectTimings() {
  std::vector<std::tuple<Collect, When>> out;
  for (const Collect& c : kCollects) {
    if (c.movesEntries) out.emplace_back(c, When::kBetweenOpens);
    out.emplace_back(c, When::kWhileARecordIsRead);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Collects, CollectedDuringDownload, ::testing::ValuesIn(CollectTimings()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == When::kBetweenOpens ? "_between_opens" : "_while_read");
    });

// A station that writes a logger's record anew, or moves it, at every read of it never
// gives a stored logger that holds bytes of two records, or of none: the logger is refused
// with an error that says the station changed.
struct EveryRead {
  const char* name;
  uint16_t blockLimit;
  // The frame before which the station collects again, and what it does then (the nth
  // time, from 0).
  std::function<bool(const std::vector<uint8_t>&)> (*at)(const Type15Station&);
  void (*collect)(Type15Station&, int n);
};

// A frame that reads entry `group` (1-based) of the directory.
bool ReadsEntry(const std::vector<uint8_t>& f, uint32_t group) {
  return f.size() >= 14 && f[3] == 0xE2 && f[6] == 32 &&
         (f[8] | f[9] << 8 | f[10] << 16 | static_cast<uint32_t>(f[11]) << 24) == 5 + 12 * (group - 1);
}

class ChangesAtEveryRead : public Type15DataGroups, public ::testing::WithParamInterface<EveryRead> {};

TEST_P(ChangesAtEveryRead, ARecordThatChangesAtEveryReadIsRefused) {
  sim_.SetCommSettings(0x88, GetParam().blockLimit);
  Searched({40, 60, 80}, 100);
  if (HasFatalFailure()) return;
  const int pastBefore = sim_.ReadsPastArea();
  int changes = 0;
  std::function<void()> collect = [&] {
    GetParam().collect(sim_, changes++);
    sim_.BeforeFrame(GetParam().at(sim_), collect);
  };
  sim_.BeforeFrame(GetParam().at(sim_), collect);

  DEVICE_HANDLE* group = nullptr;
  EXPECT_EQ(Velmora_GetDataGroup(handle_, &group, 1, 0, 0), 0);
  EXPECT_EQ(group, nullptr);
  if (group != nullptr) extra_.push_back(group);
  EXPECT_EQ(Error(), VMAPI_ERR_CHANGED_WHILE_READ);
  char context[160] = {};
  Velmora_GetLastErrorContext(handle_, context, sizeof context);
  EXPECT_NE(std::string(context).find("station changed"), std::string::npos) << context;
  EXPECT_GT(changes, 1);
  EXPECT_EQ(sim_.ReadsPastArea(), pastBefore);
  sim_.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Stations, ChangesAtEveryRead,
    ::testing::Values(
        // The second logger on another trip of the same length before the second read of
        // its record (its entry stays as it was).
        EveryRead{"written_anew", kSmallBlockLimit,
                  [](const Type15Station& s) -> std::function<bool(const std::vector<uint8_t>&)> {
                    const uint32_t second =
                        static_cast<uint32_t>(Type15Station::kRecordBase + s.Record(1).size()) + kSmallPiece;
                    return [second](const std::vector<uint8_t>& f) { return ReadsRecordsAt(f, second); };
                  },
                  [](Type15Station& s, int n) {
                    s.ReplaceRecord(2, NewTrip(Codes(60, n % 2 == 0 ? 11 : 51), n % 2 == 0 ? "Radio A" : "Radio B"));
                  }},
        // The first logger collected again with more readings (the second's record moves)
        // as the second's record, one read, is about to be read.
        EveryRead{"moved", 256,
                  [](const Type15Station&) -> std::function<bool(const std::vector<uint8_t>&)> {
                    return [open = false](const std::vector<uint8_t>& f) mutable {
                      open = open || (f.size() >= 7 && f[3] == 0xD0 && f[6] == 1);
                      return open && ReadsEntry(f, 2);
                    };
                  },
                  [](Type15Station& s, int n) { s.GrowRecord(1, Codes(3, static_cast<uint8_t>(n))); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each byte once, but for the checks that a station collecting while it is read asks
// for: every logger opened reads the directory's header and its own entry before its
// record and after it, its entry again before each read of its record, and the head of a
// record that takes more than one read once more. Beyond those, the search reads the
// directory whole once, with the station's own read, and the download never; every
// record is read once.
TEST_F(Type15DataGroups, EachByteIsReadOnceBesidesTheChecks) {
  using Reads = std::vector<std::pair<size_t, size_t>>;
  // Takes the checks out of the reads; "" when every one of them was there.
  auto checksTakenOut = [this](Reads& directory, Reads& records, uint32_t loggers) {
    std::string missing;
    auto take = [&missing](Reads& reads, std::pair<size_t, size_t> range) {
      const auto found = std::find(reads.begin(), reads.end(), range);
      if (found == reads.end()) {
        missing += "[" + std::to_string(range.first) + ", " + std::to_string(range.second) + ") ";
      } else {
        reads.erase(found);
      }
    };
    constexpr size_t kPiece = 256 - 8;
    size_t start = 0;
    for (uint32_t g = 1; g <= loggers; ++g) {
      const size_t length = sim_.Record(g).size();
      const bool head = length > kPiece;
      const size_t entryReads = 2 + (length + kPiece - 1) / kPiece + (head ? 1 : 0);
      const size_t entry = 5 + 12 * (g - 1);
      for (int i = 0; i < 2; ++i) take(directory, {0, 5});
      for (size_t i = 0; i < entryReads; ++i) take(directory, {entry, entry + 12});
      if (head) take(records, {start, start + 88});
      start += length;
    }
    return missing;
  };

  Searched({40, 250, 80}, 300);
  if (HasFatalFailure()) return;
  Reads directory = Ranges(32, 0);
  Reads records = Ranges(1, Type15Station::kRecordBase);
  EXPECT_EQ(checksTakenOut(directory, records, 3), "") << "the search";
  EXPECT_EQ(readonce::NotReadOnce(directory, Type15Station::kDirectoryBytes), "") << "the search";
  EXPECT_EQ(readonce::NotReadOnce(records, RecordBytes()), "") << "the search";

  // The station collected one more logger since; the download opens the four.
  const std::vector<uint8_t> added = Codes(120, 7);
  Type15Station::LoggerState state;
  state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + 120 * kIntervalSeconds;
  sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(added, "Radio added"), state));
  sim_.Log().Clear();
  LoggerView last;
  for (uint32_t i = 0; i < 4; ++i) {
    last = LoggerView{};
    ASSERT_NO_FATAL_FAILURE(Download(i, i == 0 ? 1 : 0, last));
  }
  directory = Ranges(32, 0);
  records = Ranges(1, Type15Station::kRecordBase);
  EXPECT_EQ(checksTakenOut(directory, records, 4), "") << "the download";
  EXPECT_TRUE(directory.empty()) << "the download";
  EXPECT_EQ(readonce::NotReadOnce(records, RecordBytes()), "") << "the download";
  ExpectReadingsOf(last, added);
  EXPECT_STREQ(last.general.description, "Radio added");
}

}  // namespace
