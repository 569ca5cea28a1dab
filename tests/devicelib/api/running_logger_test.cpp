// A running logger goes on logging while it is searched, downloaded and downloaded again.
// The trip a download fixed (its count, every time and value) is the trip the handle
// answers for and saves afterwards, whatever the logger logs meanwhile: with the
// connection still open, and after it was closed (the program's Finish hands the logger to
// its document so). The saved file holds exactly what the download gave, and that is the
// simulator's own record of its trip up to the download's count. A logger that logged
// meanwhile is never taken for another one.
//
// The reads go as the program's (see trip_rigs.h): the search's configuration read from
// the image, the download's from the device, then every enabled channel's timed
// readings, and the closing same-device check, which asks the device for its about record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/devicelib/api/trip_rigs.h"

namespace {

using namespace triptest;

// The readings the logger logs while the test looks on.
constexpr size_t kLogged = 5;

struct RunRow {
  const char* name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  size_t readings;
  std::function<std::unique_ptr<Rig>()> make;
};
void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

std::vector<RunRow> RunRows() {
  return {
      {"type1", {1}, 1, 36, 600, Type1Rig},
      {"type2", {2}, 2, 2132, 600, [] { return std::make_unique<Type2Rig>(); }},
      {"type3", {3}, 3, 16, 600, [] { return Type3Rig(); }},
      {"type4", {4}, 4, 52, 600, Type4Rig},
      {"type10", {10}, 10, 60, 600, [] { return std::make_unique<Type10Rig>(); }},
      {"type13", {13, 14}, 13, 34, 300, [] { return std::make_unique<Type13Rig>(kCom, 0); }},
      {"type14", {13, 14}, 14, 34, 300, [] { return std::make_unique<Type13Rig>(kCom, 1); }},
  };
}

// When the logger logs its readings.
enum class When {
  kBetweenSearchAndDownload,
  kBeforeTheClosingCheck,  // after the readings, before the download's same-device check
};
// How the document is saved.
enum class Save { kAfterFinish, kConnectionOpen };

using RunCase = std::tuple<RunRow, When, Save>;

std::string RunCaseName(const testing::TestParamInfo<RunCase>& info) {
  const auto& [row, when, save] = info.param;
  std::string name = row.name;
  name += when == When::kBetweenSearchAndDownload ? "_between_search_and_download"
                                                  : "_before_the_closing_check";
  name += save == Save::kAfterFinish ? "_saved_after_finish" : "_saved_connection_open";
  return name;
}

class RunningLogger : public ::testing::TestWithParam<RunCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetQuickProfiles(3)); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "running_logger";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    handles_.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  DEVICE_HANDLE* Keep(Handle h) {
    handles_.push_back(std::move(h));
    return handles_.back().get();
  }
  // Saves the handle's device; the error code (0: saved).
  int32_t Save(DEVICE_HANDLE* h, const std::string& path) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    if (Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings) == 1) return 0;
    const int32_t code = Velmora_GetLastError(h);
    return code != 0 ? code : -1;
  }
  DEVICE_HANDLE* Load(const std::string& path) {
    DEVICE_HANDLE* h = Keep(Handle(Velmora_CreateDevice()));
    EXPECT_EQ(Velmora_LoadFile(h, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(h);
    return h;
  }

  fs::path dir_;
  std::vector<Handle> handles_;
};

// The download's same-device check: the about record from the device names the logger.
int32_t ClosingCheck(DEVICE_HANDLE* h, const Download& d) {
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  if (Velmora_GetAboutInfo(h, &about, kReadFromDevice) != 1) return Velmora_GetLastError(h);
  if (std::strncmp(about.serial, d.general.serial, sizeof about.serial) != 0) {
    return static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE);
  }
  return 0;
}

// The first n readings of a record.
Readings FirstOf(const Readings& all, size_t n) {
  Readings out = all;
  for (auto& channel : out) channel.resize(std::min(channel.size(), n));
  return out;
}

TEST_P(RunningLogger, SavesTheTripTheDownloadGave) {
  const auto& [row, when, save] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.readings);
  rig->Device().Start();

  DEVICE_HANDLE* h = Keep(OpenPort(row.order, kLoggerLevels));
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h, row.productType, row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();
  if (when == When::kBetweenSearchAndDownload) rig->LogOn(kLogged);
  const size_t count = row.readings + (when == When::kBetweenSearchAndDownload ? kLogged : 0);

  const Download d = ProgramDownload(h, row.productType, row.extendedSize, 0);
  ASSERT_TRUE(d.Ok()) << d.Failure();
  if (when == When::kBeforeTheClosingCheck) rig->LogOn(kLogged);
  EXPECT_EQ(ClosingCheck(h, d), 0) << "the logger that logged on was taken for another";
  // What the download gave is what the logger logged up to the download's count.
  const Readings expected = FirstOf(rig->Expected(), count);
  ASSERT_EQ(TripDifference(d, expected), "");

  if (save == Save::kAfterFinish) ASSERT_EQ(Velmora_CloseConnection(h), 1);
  const std::string path = (dir_ / "trip.lcf").string();
  ASSERT_EQ(Save(h, path), 0) << std::hex << "the save failed";
  DEVICE_HANDLE* file = Load(path);
  const Download saved = ProgramDownload(file, row.productType, row.extendedSize, 0);
  ASSERT_TRUE(saved.Ok()) << "the saved file: " << saved.Failure();
  EXPECT_EQ(DownloadDifference(saved, d), "") << "the saved file against the download";
  EXPECT_EQ(TripDifference(saved, expected), "") << "the saved file";
}

std::vector<RunCase> RunCases() {
  std::vector<RunCase> cases;
  for (const RunRow& row : RunRows()) {
    for (When when : {When::kBetweenSearchAndDownload, When::kBeforeTheClosingCheck}) {
      for (Save save : {Save::kAfterFinish, Save::kConnectionOpen}) cases.emplace_back(row, when, save);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Loggers, RunningLogger, ::testing::ValuesIn(RunCases()), RunCaseName);

// ---- a reader's own identity ----

// A type-11 reader holding two type-14 loggers, and its twin: the same reader, with the
// same records, once it is plugged in again.
struct ReaderPair {
  ReaderPair() : a(0, 1), b(0, 1) {
    a.NewTrip(120);
    b.NewTrip(80);
    Bytes m = b.Logger().Memory();
    m[53] ^= 0x5A;  // another serial number (bytes 52 to 55)
    b.Logger().SetMemory(m);
    const Bytes area = simdev::JoinRecords(
        {simdev::Type13LoggerRecord(a.Logger()), simdev::Type13LoggerRecord(b.Logger())});
    for (SimulatedReader* r : {&reader, &twin}) {
      r->SetLineRate(0);
      r->SetDataArea(area);
      r->Start();
    }
  }
  Type13Rig a, b;
  SimulatedReader reader{kCom, simdev::ReaderLayoutOf(11, 4, 0)};
  SimulatedReader twin{0, simdev::ReaderLayoutOf(11, 4, 0)};
};

class ReaderBack : public RunningLogger {};

// After the reader opened one of its stored loggers, the line goes at the start of the
// next call and the same reader answers again a moment later: the call goes on, and opens
// the next stored logger as a fresh handle does. Another reader is still refused.
TEST_F(ReaderBack, AfterADataGroupIsTheSameReader) {
  for (bool sameReader : {true, false}) {
    SCOPED_TRACE(sameReader ? "the same reader" : "another reader");
    ReaderPair pair;
    if (!sameReader) {
      simdev::ReaderSettings other;
      other.serial[3] ^= 0x5A;
      pair.twin.SetSettings(other);
    }
    DEVICE_HANDLE* h = Keep(OpenPort({11}, kReaderLevels));
    ASSERT_NE(h, nullptr);
    Download searched;
    ReadConfiguration(h, 11, type5::kExtendedInfoBytes, 0, searched);
    ASSERT_TRUE(searched.Ok()) << searched.Failure();
    DEVICE_HANDLE* first = nullptr;
    ASSERT_EQ(Velmora_GetDataGroup(h, &first, 0, 0, kReadFromDevice), 1)
        << std::hex << Velmora_GetLastError(h);
    Keep(Handle(first));

    // The next reply the reader makes is cut short and its line goes; the twin is there
    // 50 ms on.
    pair.reader.SetVanish(simdev::Arm::Next, 3);
    std::atomic<bool> done{false};
    std::thread plugIn([&] {
      while (!done.load() && !pair.reader.Vanished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (done.load()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      simdev::MapComPort(kCom, pair.twin.PortPath());
    });
    DEVICE_HANDLE* second = nullptr;
    const int32_t opened = Velmora_GetDataGroup(h, &second, 1, 0, kReadFromDevice);
    const int32_t error = Velmora_GetLastError(h);
    done.store(true);
    plugIn.join();
    ASSERT_TRUE(pair.reader.Vanished()) << "the reader's line never went";
    if (!sameReader) {
      EXPECT_EQ(opened, 0);
      EXPECT_EQ(error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << std::hex << error;
      if (second != nullptr) Keep(Handle(second));
      continue;
    }
    ASSERT_EQ(opened, 1) << std::hex << error;
    Keep(Handle(second));
    const Download d = ProgramDownload(second, 14, 34, 0);
    ASSERT_TRUE(d.Ok()) << d.Failure();
    EXPECT_EQ(TripDifference(d, pair.b.Expected()), "");
  }
}

}  // namespace
