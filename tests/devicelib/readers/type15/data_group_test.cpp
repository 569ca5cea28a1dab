// The radio loggers a base station holds, each opened through Velmora_GetDataGroup as a
// device of its own: equal to the same logger read directly from a simulated type-14
// logger, within the directory's bounds, within the station's block limit, only with the
// station's password level given, and independent of the station's handle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

  // The area-1 reads the station took: (address, count) each.
  std::vector<std::pair<uint32_t, uint32_t>> RecordReads() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const std::vector<uint8_t>& p : Requests(0xE2)) {
      if (p.size() == 8 && p[0] == 1) {
        out.emplace_back(p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24,
                         p[6] | p[7] << 8);
      }
    }
    return out;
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
    // cut at the record's end; the area was opened for them and closed after.
    const auto reads = RecordReads();
    ASSERT_FALSE(reads.empty());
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
  Type15Station::LoggerState state;
  state.clockSeconds = int64_t{Minutes(2024, 2, 1, 8, 0)} * 60 + 100 * kIntervalSeconds;
  for (size_t n : {40u, 60u, 80u}) {
    sim_.AddRecord(Type15Station::LoggerRecord(
        LoggerMemory(Codes(n, static_cast<uint8_t>(n)), "Radio " + std::to_string(n)), state));
  }
  sim_.Start();
  Open();
  Confirm();
  // The search: the station, then each of its loggers.
  GENERAL_INFO general{};
  ASSERT_EQ(ReadGeneral(general), 1) << std::hex << Error();
  for (uint32_t i = 0; i < 3; ++i) ASSERT_NE(OpenGroup(i, 0), nullptr) << i << " " << std::hex << Error();

  GetParam().apply(sim_);
  sim_.Log().Clear();

  // The download over the same handle, each logger opened from the station itself.
  std::vector<LoggerView> same;
  std::vector<std::chrono::steady_clock::duration> sameTook;
  for (uint32_t i = 0; i < GetParam().loggers; ++i) {
    DEVICE_HANDLE* group = nullptr;
    ASSERT_EQ(Velmora_GetDataGroup(handle_, &group, i, 0, 1), 1) << i << " " << std::hex << Error();
    extra_.push_back(group);
    same.emplace_back();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadLogger(group, same.back()), 1) << i << " " << std::hex << Velmora_GetLastError(group);
    sameTook.push_back(std::chrono::steady_clock::now() - started);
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
    DEVICE_HANDLE* group = nullptr;
    ASSERT_EQ(Velmora_GetDataGroup(handle_, &group, i, 0, 1), 1) << std::hex << Error();
    extra_.push_back(group);
    LoggerView fresh;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadLogger(group, fresh), 1) << std::hex << Velmora_GetLastError(group);
    // Both reads take the logger's clock from the same record and run it on from when
    // they read it: they differ by no more than the two reads took between reading the
    // clock and telling it (however busy the machine), and a second for the whole seconds
    // it is kept in.
    const auto took = sameTook[i] + (std::chrono::steady_clock::now() - started);
    fresh.clockRunsOnSeconds = static_cast<double>(std::chrono::ceil<std::chrono::seconds>(took).count() + 1);
    ExpectSameLogger(fresh, same[i]);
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

}  // namespace
