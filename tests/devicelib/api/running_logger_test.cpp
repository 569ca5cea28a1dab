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

// A logger type of the table: its trip unwrapped and one that has wrapped its ring.
struct RunRow {
  const char* name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  size_t readings;  // a trip that fills part of the ring
  size_t wrapped;   // a trip longer than the ring (0: the logger never wraps)
  std::function<std::unique_ptr<Rig>()> make;
};
void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

std::vector<RunRow> RunRows() {
  return {
      {"type1", {1}, 1, 36, 600, 2100, Type1Rig},
      {"type2", {2}, 2, 2132, 600, 12100, [] { return std::make_unique<Type2Rig>(); }},
      {"type3", {3}, 3, 16, 600, 2100, [] { return Type3Rig(); }},
      // Firmware 1.1 stops at its limit: its ring never wraps.
      {"type4", {4}, 4, 52, 600, 0, Type4Rig},
      {"type10", {10}, 10, 60, 600, 1100, [] { return std::make_unique<Type10Rig>(2000); }},
      {"type13", {13, 14}, 13, 34, 300, 1900, [] { return std::make_unique<Type13Rig>(kCom, 0); }},
      {"type14", {13, 14}, 14, 34, 300, 1900, [] { return std::make_unique<Type13Rig>(kCom, 1); }},
  };
}

// When the logger logs its readings.
enum class When {
  kBetweenSearchAndDownload,
  kDuringTheDownload,       // as the download reads the ring
  kDuringDownloadAgain,     // as a second download reads the ring
  kWhilePulledOut,          // pulled out as the download reads the ring, plugged back
};
enum class Ring { kUnwrapped, kWrapped };

using RunCase = std::tuple<RunRow, When, Ring>;

std::string RunCaseName(const testing::TestParamInfo<RunCase>& info) {
  const auto& [row, when, ring] = info.param;
  std::string name = row.name;
  switch (when) {
    case When::kBetweenSearchAndDownload: name += "_between_search_and_download"; break;
    case When::kDuringTheDownload: name += "_during_the_download"; break;
    case When::kDuringDownloadAgain: name += "_during_download_again"; break;
    case When::kWhilePulledOut: name += "_while_pulled_out"; break;
  }
  return name + (ring == Ring::kWrapped ? "_wrapped" : "_unwrapped");
}

class RunningLogger : public ::testing::TestWithParam<RunCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetQuickProfiles(6)); }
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
  int32_t Save(DEVICE_HANDLE* h, const std::string& name) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    const std::string path = (dir_ / name).string();
    if (Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings) == 1) return 0;
    const int32_t code = Velmora_GetLastError(h);
    return code != 0 ? code : -1;
  }
  // What a saved file gives as the program reads it.
  Download Reopened(const std::string& name, const RunRow& row) {
    DEVICE_HANDLE* h = Keep(Handle(Velmora_CreateDevice()));
    const std::string path = (dir_ / name).string();
    if (Velmora_LoadFile(h, path.c_str(), nullptr, 0) != 1) {
      Download failed;
      failed.failed = "LoadFile";
      failed.error = Velmora_GetLastError(h);
      return failed;
    }
    return ProgramDownload(h, row.productType, row.extendedSize, 0);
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

// The logger logs kLogged readings as the next download reads its ring; or, pulled out
// there, logs them while it is away and is plugged back in.
class Arm {
 public:
  Arm(Rig& rig, When when) : rig_(rig), pull_(when == When::kWhilePulledOut) {
    if (when == When::kDuringDownloadAgain) {
      // Download Again reads the trip afresh and the ring only where the trip moved on:
      // the logger logs once the download's first exchange is over.
      rig.Device().AfterFrames(1, [this] { rig_.Trip().LogMore(kLogged); });
      return;
    }
    rig.Device().BeforeFrame([&rig](const Bytes& frame) { return rig.IsRingRead(frame); },
                             [this] {
                               if (pull_) {
                                 rig_.Device().PullOut();
                               } else {
                                 rig_.Trip().LogMore(kLogged);
                               }
                             });
    if (pull_) {
      back_ = std::thread([this] {
        while (!done_.load() && !rig_.Device().Vanished())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done_.load()) return;
        rig_.Trip().LogMore(kLogged);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rig_.Device().PlugBack();
      });
    }
  }
  ~Arm() { Done(); }
  // The download is over: true when the logger logged (or was pulled out) during it.
  bool Done() {
    done_.store(true);
    if (back_.joinable()) back_.join();
    return rig_.Device().WaitActionsDone(std::chrono::milliseconds(0));
  }

 private:
  Rig& rig_;
  bool pull_;
  std::atomic<bool> done_{false};
  std::thread back_;
};

// However the logger logs on, the download gives one state of its trip, exactly as the
// logger recorded it; the handle's check takes it for itself; the trip saved with the
// connection open and after the connection closed (the program's Finish) is exactly the
// trip the download gave.
TEST_P(RunningLogger, TheTripSavedIsTheTripDownloaded) {
  const auto& [row, when, ring] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  const size_t readings = ring == Ring::kWrapped ? row.wrapped : row.readings;
  rig->NewTrip(readings);
  const simdev::LoggedTrip before = rig->Trip().Logged();
  ASSERT_EQ(before.held < before.sets.size(), ring == Ring::kWrapped)
      << "the trip of " << readings << " readings holds " << before.held;
  rig->Device().Start();

  DEVICE_HANDLE* h = Keep(OpenPort(row.order, kLoggerLevels));
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h, row.productType, row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();

  if (when == When::kBetweenSearchAndDownload) rig->Trip().LogMore(kLogged);
  if (when == When::kDuringDownloadAgain) {
    const Download first = ProgramDownload(h, row.productType, row.extendedSize, 0);
    ASSERT_TRUE(first.Ok()) << "the first download: " << first.Failure();
  }
  Download d;
  {
    std::unique_ptr<Arm> arm;
    if (when != When::kBetweenSearchAndDownload) arm = std::make_unique<Arm>(*rig, when);
    d = ProgramDownload(h, row.productType, row.extendedSize, 0);
    if (arm != nullptr) ASSERT_TRUE(arm->Done()) << "the logger did not log during the download";
  }
  ASSERT_TRUE(d.Ok()) << d.Failure();
  EXPECT_EQ(ClosingCheck(h, d), 0) << "the logger that logged on was taken for another";

  // One state of the trip, as the logger logged it.
  const size_t count = CountDelivered(d);
  if (ring == Ring::kWrapped) {
    // A full ring: what it holds whole (a logger may count the slot its next reading goes
    // to as lost already).
    EXPECT_LE(count, before.held);
    EXPECT_GE(count + 1, before.held);
  } else {
    EXPECT_EQ(count, when == When::kBetweenSearchAndDownload || when == When::kDuringDownloadAgain
                         ? readings + kLogged
                         : readings);
  }
  const Readings expected = rig->Recorded(FirstDelivered(d), count);
  ASSERT_EQ(TripDifference(d, expected), "") << "the download against the logger's record";

  // Saved with the connection open, then after it was closed.
  ASSERT_EQ(Save(h, "open.lcf"), 0) << std::hex << "saved with the connection open";
  ASSERT_EQ(Velmora_CloseConnection(h), 1);
  ASSERT_EQ(Save(h, "closed.lcf"), 0) << std::hex << "saved after the connection was closed";
  for (const char* name : {"open.lcf", "closed.lcf"}) {
    SCOPED_TRACE(name);
    const Download saved = Reopened(name, row);
    ASSERT_TRUE(saved.Ok()) << "the saved file: " << saved.Failure();
    EXPECT_EQ(DownloadDifference(saved, d), "") << "the saved file against the download";
    EXPECT_EQ(CivilSeconds(saved.readings.firstReadingTime), FirstDelivered(d));
  }
}

std::vector<RunCase> RunCases() {
  std::vector<RunCase> cases;
  for (const RunRow& row : RunRows()) {
    for (When when : {When::kBetweenSearchAndDownload, When::kDuringTheDownload,
                      When::kDuringDownloadAgain, When::kWhilePulledOut}) {
      for (Ring ring : {Ring::kUnwrapped, Ring::kWrapped}) {
        if (ring == Ring::kUnwrapped || row.wrapped != 0) cases.emplace_back(row, when, ring);
      }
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
