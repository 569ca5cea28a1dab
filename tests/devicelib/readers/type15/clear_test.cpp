// The clear of the base station's stored loggers erases only the loggers the handle read:
// a station that collected meanwhile (a new logger, or one collected again) keeps every
// record and the call says why. And a programming of the station that the line cuts at
// any frame (its clock, its description and the clear in one call) says success only for
// what the station then holds, leaves a station a fresh handle reads, and completes when
// the same call is made again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace type15test;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kClearRecords = 0x2000;

// A case of a table shows as its name.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

Bytes RecordOf(size_t readings, uint8_t from, const std::string& description) {
  return Type15Station::LoggerRecord(LoggerMemory(Codes(readings, from), description), {});
}

// The handle's view of the station: its information record, read from it.
int32_t ReadStation(DEVICE_HANDLE* handle, GENERAL_INFO& general) {
  general = GENERAL_INFO{};
  general.size = GENERAL_INFO_SIZE;
  return Velmora_GetInfo(handle, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1);
}

// What the station does between a caller's read and its clear.
struct Collected {
  const char* name;
  std::function<void(Type15Station&)> change;
};

// A station holding two loggers, read and both downloaded by the fixture's handle.
class TwoLoggersRead : public StationTest {
 protected:
  void ReadBoth(GENERAL_INFO& general) {
    sim_.AddRecord(RecordOf(40, 80, "Radio 1"));
    sim_.AddRecord(RecordOf(30, 60, "Radio 2"));
    sim_.Start();
    Open();
    Confirm();
    ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
    ASSERT_EQ(V(general.limit), 2u);
    for (uint32_t i = 0; i < 2; ++i) ASSERT_NE(OpenGroup(i), nullptr) << i;
  }
};

class ClearAfterACollection : public TwoLoggersRead, public ::testing::WithParamInterface<Collected> {};

// The handle reads the station and downloads its loggers; the station collects; the clear
// is refused with nothing erased and nothing else written. Once read again, the handle
// clears what it read.
TEST_P(ClearAfterACollection, KeepsEveryRecordAndSaysWhy) {
  GENERAL_INFO general{};
  ReadBoth(general);
  if (HasFatalFailure()) return;

  GetParam().change(sim_);
  const uint32_t held = sim_.RecordCount();
  std::vector<Bytes> records;
  for (uint32_t g = 1; g <= held; ++g) records.push_back(sim_.Record(g));
  const Bytes settings = sim_.Settings();
  const Bytes clock = sim_.Clock();

  GENERAL_INFO clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  std::strcpy(clear.description, "Renamed");
  clear.limit = 0;
  sim_.Log().Clear();
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
  char context[129] = {};
  Velmora_GetLastErrorContext(handle_, context, sizeof context);
  EXPECT_NE(std::string(context).find("collected"), std::string::npos) << context;
  EXPECT_TRUE(Requests(0xC8).empty());
  ASSERT_EQ(sim_.RecordCount(), held);
  for (uint32_t g = 1; g <= held; ++g) EXPECT_EQ(sim_.Record(g), records[g - 1]) << g;
  EXPECT_EQ(sim_.Settings(), settings);
  EXPECT_EQ(sim_.Clock(), clock);
  EXPECT_FALSE(sim_.AreaOpen(32));

  // Read again, the station's loggers are the handle's to clear.
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  EXPECT_EQ(V(general.limit), held);
  clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(sim_.RecordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ClearAfterACollection,
    ::testing::Values(
        Collected{"another_logger", [](Type15Station& s) { s.AddRecord(RecordOf(20, 70, "Radio 3")); }},
        Collected{"a_logger_again", [](Type15Station& s) { s.GrowRecord(1, Codes(25, 33)); }},
        Collected{"the_last_logger_again", [](Type15Station& s) { s.GrowRecord(2, Codes(5, 44)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The station collects while the call runs, after the call read what the station holds
// and just before the clear: the clear is refused all the same.
TEST_F(StationTest, AClearRefusesALoggerCollectedAsItOpensTheDirectory) {
  sim_.AddRecord(RecordOf(40, 80, "Radio 1"));
  sim_.Start();
  Open();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  ASSERT_EQ(V(general.limit), 1u);
  // The first directory update the call opens is the clear's: the handle knows the
  // directory, and reads none before it.
  sim_.BeforeFrame([](const Bytes& frame) { return frame.size() > 6 && frame[3] == 0xD0 && frame[6] == 32; },
                   [this] { sim_.AddRecord(RecordOf(20, 70, "Radio 2")); });
  general.flags = static_cast<uint16_t>(general.flags | kClearRecords);
  EXPECT_EQ(Velmora_SetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
  EXPECT_EQ(sim_.ActionsRun(), 1);
  EXPECT_EQ(sim_.RecordCount(), 2u);
}

// The station writes a logger's record anew at the place and with the length of the one
// the handle read: its directory entry stays as it was, and only the record tells. The
// clear is refused with nothing erased; once the handle has read that logger again, it
// clears.
struct Rewritten {
  const char* name;
  uint32_t group;
  Bytes record;
};

class ClearAfterARewrite : public TwoLoggersRead, public ::testing::WithParamInterface<Rewritten> {};

TEST_P(ClearAfterARewrite, KeepsEveryRecordUntilTheLoggerIsReadAgain) {
  GENERAL_INFO general{};
  ReadBoth(general);
  if (HasFatalFailure()) return;

  const Rewritten& rewrite = GetParam();
  ASSERT_EQ(rewrite.record.size(), sim_.Record(rewrite.group).size());
  ASSERT_NE(rewrite.record, sim_.Record(rewrite.group));
  sim_.ReplaceRecord(rewrite.group, rewrite.record);
  const std::vector<Bytes> records = {sim_.Record(1), sim_.Record(2)};

  GENERAL_INFO clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  clear.limit = 0;
  sim_.Log().Clear();
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
  EXPECT_TRUE(Requests(0xC8).empty());
  ASSERT_EQ(sim_.RecordCount(), 2u);
  for (uint32_t g = 1; g <= 2; ++g) EXPECT_EQ(sim_.Record(g), records[g - 1]) << g;
  EXPECT_FALSE(sim_.AreaOpen(1));
  EXPECT_FALSE(sim_.AreaOpen(32));

  // The rewritten logger read, the handle has read what the station holds.
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  ASSERT_NE(OpenGroup(rewrite.group - 1), nullptr);
  clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(sim_.RecordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, ClearAfterARewrite,
    ::testing::Values(
        // Another logger of as many readings collected into the first slot.
        Rewritten{"another_logger_in_the_first_slot", 1,
                  Type15Station::LoggerRecord(LoggerMemory(Codes(40, 20), "Radio 7"), {5000})},
        // The last logger collected again, its clock on and its readings as they were.
        Rewritten{"the_last_logger_collected_again", 2,
                  Type15Station::LoggerRecord(LoggerMemory(Codes(30, 60), "Radio 2"), {600})}),
    [](const auto& info) { return std::string(info.param.name); });

// What the handle read of a logger is what its last read call read: the station collects
// its first logger again (the second one's record moves) after the handle read the
// station and before it opens the loggers, and the clear erases both as they were opened.
TEST_F(StationTest, ALoggerCollectedAgainBeforeItWasOpenedIsClearedAsOpened) {
  sim_.AddRecord(RecordOf(40, 80, "Radio 1"));
  sim_.AddRecord(RecordOf(30, 60, "Radio 2"));
  sim_.Start();
  Open();
  Confirm();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  sim_.GrowRecord(1, Codes(25, 33));
  for (uint32_t i = 0; i < 2; ++i) ASSERT_NE(OpenGroup(i), nullptr) << i;
  GENERAL_INFO clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(sim_.RecordCount(), 0u);
}

// A clear the handle cannot tie to a read of its own: the same clear made again after the
// station refused one (whatever the station lists by then), or a clear from a handle that
// never read the station. Each is refused with every record kept and no clear sent; once
// the handle has read the station, its clear goes.
class AClearWithoutARead;
struct Untied {
  const char* name;
  // Opens the handle and makes its clear untied, on a station holding one logger.
  std::function<void(AClearWithoutARead&)> make;
};

class AClearWithoutARead : public StationTest, public ::testing::WithParamInterface<Untied> {
 public:
  void OpenHandle() { Open(); }
  Type15Station& Sim() { return sim_; }
  int32_t LastError() const { return Error(); }
  int32_t ReadIt() {
    GENERAL_INFO general{};
    return ReadStation(handle_, general);
  }
  int32_t ClearCall() {
    GENERAL_INFO clear{};
    clear.size = GENERAL_INFO_SIZE;
    clear.flags = kClearRecords;
    return Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1);
  }
  // The handle reads the station's one logger; the station collects a second; the clear
  // is refused.
  void ReadThenRefused() {
    Open();
    ASSERT_EQ(ReadIt(), 1) << std::hex << Error();
    sim_.AddRecord(RecordOf(20, 70, "Radio 2"));
    ASSERT_EQ(ClearCall(), 0);
    ASSERT_EQ(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
    ASSERT_EQ(sim_.RecordCount(), 2u);
  }
};

TEST_P(AClearWithoutARead, IsRefusedAndKeepsEveryRecord) {
  sim_.AddRecord(RecordOf(40, 80, "Radio 1"));
  sim_.Start();
  GetParam().make(*this);
  if (HasFatalFailure()) return;
  const uint32_t held = sim_.RecordCount();
  std::vector<Bytes> records;
  for (uint32_t g = 1; g <= held; ++g) records.push_back(sim_.Record(g));

  sim_.Log().Clear();
  EXPECT_EQ(ClearCall(), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
  EXPECT_TRUE(Requests(0xC8).empty());
  ASSERT_EQ(sim_.RecordCount(), held);
  for (uint32_t g = 1; g <= held; ++g) EXPECT_EQ(sim_.Record(g), records[g - 1]) << g;

  // Read, the station's loggers are the handle's to clear.
  ASSERT_EQ(ReadIt(), 1) << std::hex << Error();
  EXPECT_EQ(ClearCall(), 1) << std::hex << Error();
  EXPECT_EQ(sim_.RecordCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Clears, AClearWithoutARead,
    ::testing::Values(
        Untied{"made_again_after_a_refusal", [](AClearWithoutARead& t) { t.ReadThenRefused(); }},
        // The logger collected since goes again: the station lists what the handle read.
        Untied{"made_again_once_the_station_lists_what_was_read",
               [](AClearWithoutARead& t) {
                 t.ReadThenRefused();
                 t.Sim().RemoveRecord(2);
               }},
        Untied{"from_a_handle_that_never_read_the_station", [](AClearWithoutARead& t) { t.OpenHandle(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The station takes the clear and its reply is lost; before the handle asks what it holds,
// it collects another logger. The clear is not sent again (it would erase the new logger),
// and the call does not say that none were deleted: the loggers read are gone.
struct LostReply {
  const char* name;
  std::function<void(Type15Station&)> arm;
};

class AClearWhoseReplyIsLost : public TwoLoggersRead, public ::testing::WithParamInterface<LostReply> {};

TEST_P(AClearWhoseReplyIsLost, ThenACollectionKeepsTheNewLoggerAndTheCallSaysNoRefusal) {
  GENERAL_INFO general{};
  ReadBoth(general);
  if (HasFatalFailure()) return;
  const Bytes collected = RecordOf(20, 70, "Radio 3");
  sim_.BeforeFrame([](const Bytes& frame) { return frame.size() > 3 && frame[3] == 0xC8; },
                   [this, collected] {
                     GetParam().arm(sim_);
                     sim_.AfterFrames(1, [this, collected] { sim_.AddRecord(collected); });
                   });
  GENERAL_INFO clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  sim_.Log().Clear();
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_NE(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
  EXPECT_EQ(sim_.ActionsRun(), 2);
  EXPECT_EQ(Requests(0xC8).size(), 1u);
  ASSERT_EQ(sim_.RecordCount(), 1u);
  EXPECT_EQ(sim_.Record(1), collected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AClearWhoseReplyIsLost,
    ::testing::Values(LostReply{"garbled", [](Type15Station& s) { s.SetCorruptChecksum(simdev::Arm::Next); }},
                      LostReply{"short", [](Type15Station& s) { s.SetCutShort(simdev::Arm::Next, 5); }},
                      LostReply{"silent", [](Type15Station& s) { s.SetSilent(simdev::Arm::Next); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The records a clear erased are no longer the handle's: a logger the station collects
// later into the same slot, with the same length, is not cleared by the same call made
// again, and is cleared once the handle has read the station again, as any logger listed
// then.
TEST_F(StationTest, ALoggerCollectedAfterAClearIsClearedAfterTheNextRead) {
  sim_.AddRecord(RecordOf(40, 80, "Radio 1"));
  sim_.Start();
  Open();
  Confirm();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  ASSERT_NE(OpenGroup(0), nullptr);
  GENERAL_INFO clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  ASSERT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  ASSERT_EQ(sim_.RecordCount(), 0u);

  const Bytes collected = Type15Station::LoggerRecord(LoggerMemory(Codes(40, 20), "Radio 7"), {5000});
  sim_.AddRecord(collected);
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_COLLECTED_SINCE_READ);
  ASSERT_EQ(sim_.RecordCount(), 1u);
  EXPECT_EQ(sim_.Record(1), collected);

  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  ASSERT_EQ(V(general.limit), 1u);
  clear = general;
  clear.flags = static_cast<uint16_t>(clear.flags | kClearRecords);
  EXPECT_EQ(Velmora_SetInfo(handle_, &clear, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(sim_.RecordCount(), 0u);
}

// A description in the information record alone is written as the station keeps it, with
// the settings the station holds; the same description again sends nothing.
TEST_F(StationTest, ADescriptionWithoutTheTypeRecordIsWritten) {
  const Bytes settings = {0x80 | 0x09, 0x80, 12, 25, 140, 0, 4, 'B', 'a', 'y', '2'};
  sim_.SetSettings(settings);
  sim_.Start();
  Open();
  GENERAL_INFO general{};
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  std::strcpy(general.description, "Dock\x01 7");
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  Bytes written(settings.begin(), settings.begin() + 6);
  written.insert(written.end(), {6, 'D', 'o', 'c', 'k', ' ', '7'});
  EXPECT_EQ(testsupport::Hex(sim_.Settings()), testsupport::Hex(written));

  Open();
  ASSERT_EQ(ReadStation(handle_, general), 1) << std::hex << Error();
  EXPECT_STREQ(general.description, "Dock 7");
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_TRUE(Requests(0xA4).empty());
  EXPECT_EQ(testsupport::Hex(sim_.Settings()), testsupport::Hex(written));
}

// ---- line faults ----

enum class Fault { kGarbled, kShort, kToAnother, kLate, kSilent };

const char* NameOf(Fault f) {
  switch (f) {
    case Fault::kGarbled: return "garbled";
    case Fault::kShort: return "short";
    case Fault::kToAnother: return "to_another";
    case Fault::kLate: return "late";
    case Fault::kSilent: return "silent";
  }
  return "";
}

void Arm(Type15Station& station, Fault f) {
  switch (f) {
    case Fault::kGarbled: station.SetCorruptChecksum(simdev::Arm::Next); break;
    case Fault::kShort: station.SetCutShort(simdev::Arm::Next, 5); break;
    case Fault::kToAnother: station.SetReplyToAnother(simdev::Arm::Next); break;
    // Past the quick profile's reply time.
    case Fault::kLate: station.SetDelay(simdev::Arm::Next, 900); break;
    case Fault::kSilent: station.SetSilent(simdev::Arm::Always); break;
  }
}

constexpr unsigned kFaultCom = kStationCom + 20;
// The computer's clock while the station is programmed: the clock the station is set to.
constexpr int64_t kNowMs = (int64_t{946684800} + 24 * 365 * 86400) * 1000;

// A station holding two loggers, its description "Cold store", its clock never set.
std::unique_ptr<Type15Station> NewStation() {
  auto station = std::make_unique<Type15Station>(kFaultCom);
  station->SetPacing(false);
  station->SetCommSettings(0x88, 256);
  station->AddRecord(RecordOf(40, 80, "Radio 1"));
  station->AddRecord(RecordOf(30, 60, "Radio 2"));
  station->Start();
  return station;
}

DEVICE_HANDLE* OpenOn(unsigned com) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  uint32_t order[] = {15};
  EXPECT_EQ(Velmora_InitSerialConnection(handle, com, nullptr, 0), 1);
  EXPECT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
  return handle;
}

// What the call asks: the clock, a new description and the clear.
struct Programmed {
  bool clock = false;
  bool description = false;
  bool cleared = false;
  bool All() const { return clock && description && cleared; }
};

Programmed HeldBy(Type15Station& station, const Bytes& stamped) {
  Programmed p;
  p.clock = station.Clock() == stamped;
  const Bytes settings = station.Settings();
  p.description = std::string(settings.begin() + 7, settings.end()) == "Bay 9";
  p.cleared = station.RecordCount() == 0;
  return p;
}

// The steps of the call are shared out among this many tests for each fault, so that each
// stays well within its time on a loaded machine (a silent line costs every attempt of a
// step and every step back).
constexpr size_t kParts = 3;

class StationLineFaults : public ::testing::TestWithParam<std::tuple<Fault, size_t>> {
 protected:
  void SetUp() override { ASSERT_EQ(SetStoredProfile(QuickProfile(15), 15, COMM_KIND_SERIAL), 1); }

  // The station and its loggers as the caller reads them, and what the call asks: the
  // clock, a new description and the clear.
  void Read(DEVICE_HANDLE* handle) {
    ASSERT_EQ(Velmora_ConfirmPassword(handle, "", 0xFFFF, 0x1107), 1) << std::hex << Velmora_GetLastError(handle);
    ASSERT_EQ(ReadStation(handle, general_), 1) << std::hex << Velmora_GetLastError(handle);
    ASSERT_EQ(V(general_.limit), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      DEVICE_HANDLE* logger = nullptr;
      ASSERT_EQ(Velmora_GetDataGroup(handle, &logger, i, 1, 0), 1) << std::hex << Velmora_GetLastError(handle);
      Velmora_CloseDevice(logger);
    }
    general_.flags = static_cast<uint16_t>(general_.flags | kClearRecords);
    std::strcpy(general_.description, "Bay 9");
  }
  // The call, with the fault armed before its step-th request is answered (0: none).
  int32_t Call(Type15Station& station, DEVICE_HANDLE* handle, size_t step, Fault fault) {
    station.Log().Clear();
    if (step == 1) {
      Arm(station, fault);
    } else if (step > 1) {
      station.AfterFrames(static_cast<int>(step - 1), [&station, fault] { Arm(station, fault); });
    }
    GENERAL_INFO general = general_;
    return Velmora_SetInfo(handle, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1);
  }

  GENERAL_INFO general_{};
};

TEST_P(StationLineFaults, AtEveryStepTheResultSaysWhatTheStationHoldsAndTheCallCompletes) {
  const auto [fault, part] = GetParam();
  PinnedClock clock(kNowMs, 0);
  ScopedClock pinned(&clock);
  // The clean call: its requests, and the clock it sets.
  size_t steps = 0;
  Bytes stamped;
  {
    std::unique_ptr<Type15Station> station = NewStation();
    DEVICE_HANDLE* handle = OpenOn(kFaultCom);
    Read(handle);
    ASSERT_EQ(Call(*station, handle, 0, Fault::kGarbled), 1) << std::hex << Velmora_GetLastError(handle);
    steps = station->Log().Frames(Direction::ToDevice).size();
    stamped = station->Clock();
    Velmora_CloseDevice(handle);
    ASSERT_TRUE(HeldBy(*station, stamped).All());
  }
  ASSERT_GT(steps, 6u);
  for (size_t step = 1 + part; step <= steps; step += kParts) {
    SCOPED_TRACE(testing::Message() << NameOf(fault) << " at request " << step << " of " << steps);
    std::unique_ptr<Type15Station> station = NewStation();
    DEVICE_HANDLE* handle = OpenOn(kFaultCom);
    Read(handle);
    const int32_t result = Call(*station, handle, step, fault);
    const std::vector<simdev::LoggedFrame> during = station->Log().Frames();
    const int32_t callError = Velmora_GetLastError(handle);
    station->WaitActionsDone(std::chrono::milliseconds(2000));
    station->ClearFaults();
    if (result == 1) EXPECT_TRUE(HeldBy(*station, stamped).All());
    // The same call again completes it.
    EXPECT_EQ(Call(*station, handle, 0, fault), 1) << std::hex << Velmora_GetLastError(handle);
    const Programmed held = HeldBy(*station, stamped);
    EXPECT_TRUE(held.clock);
    EXPECT_TRUE(held.description);
    EXPECT_TRUE(held.cleared);
    Velmora_CloseDevice(handle);
    // A fresh handle reads the station as it holds it.
    DEVICE_HANDLE* fresh = OpenOn(kFaultCom);
    GENERAL_INFO general{};
    EXPECT_EQ(ReadStation(fresh, general), 1) << std::hex << Velmora_GetLastError(fresh);
    EXPECT_EQ(V(general.limit), 0u);
    EXPECT_STREQ(general.description, "Bay 9");
    Velmora_CloseDevice(fresh);
    if (HasFailure()) {
      std::printf("result %d error %x; the call:\n", result, callError);
      simdev::FrameLog first;
      for (const simdev::LoggedFrame& f : during) first.Add(f);
      fastlinktest::PrintLastFrames(first, 80);
      std::printf("after:\n");
      fastlinktest::PrintLastFrames(station->Log(), 60);
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, StationLineFaults,
                         ::testing::Combine(::testing::Values(Fault::kGarbled, Fault::kShort, Fault::kToAnother,
                                                              Fault::kLate, Fault::kSilent),
                                            ::testing::Range(size_t{0}, kParts)),
                         [](const auto& info) {
                           return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                  std::to_string(std::get<1>(info.param) + 1) + "of" + std::to_string(kParts);
                         });

}  // namespace
