// A downloaded 0xA5 or 0xB3 logger saved as a compact data file and loaded back answers as
// the live logger did, and its comma-delimited export holds every reading with its time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/support/logger_view.h"

namespace {

using namespace a5test;
namespace fs = std::filesystem;

constexpr unsigned kCom = 46;
// The year that minute and second counts start from. The headers, the simulator clock, SecondsOf
// and the date walk in the export test must agree on it.
constexpr int kBase = 2020;

// Turns the whole record into hex, so two records compare byte for byte, padding included, and a
// mismatch prints readable text.
template <typename T>
std::string HexOf(const T& record) {
  return testsupport::Hex(reinterpret_cast<const uint8_t*>(&record), sizeof record);
}

using View = testsupport::LoggerView;

// The logger's view, with as many readings as its readings record counts.
void ReadView(DEVICE_HANDLE* h, View& v) {
  ASSERT_NO_FATAL_FAILURE(testsupport::ReadLoggerView(h, v));
  ASSERT_EQ(v.timed.size(), v.readings.readingCount);
}

// One logger to simulate and what its download should hold. When logged exceeds held, the oldest
// readings were overwritten, so reading i of the download is code logged - held + i. latestSeconds
// is the time of the last reading, counted from the start of kBase, and interval is the seconds
// between readings.
struct Case {
  const char* name;
  uint32_t type;
  simdev::A5Layout layout;
  Bytes memory;
  size_t logged;
  size_t held;
  int64_t latestSeconds;
  uint32_t interval;
};

class A5FileEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    // mkdtemp replaces the X characters in place, so the path must be a writable string; dir_ is
    // set once the directory exists.
    std::string templ = (fs::temp_directory_path() / "velmora-a5-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // The handles are closed while the simulator they may be connected to still exists. A test
    // that stopped at a failed assertion gets here too, hence the null checks.
    if (live_ != nullptr) Velmora_CloseDevice(live_);
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    sim_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Lays out the case's logger with its readings and downloads it.
  void Download(Case& k) {
    codes_.assign(k.logged, 0);
    // Codes run from 25 to 214 and repeat after 190 readings. Neighbours differ (25, 38, 51), so a
    // download shifted by one reading shows up.
    for (size_t i = 0; i < k.logged; ++i) codes_[i] = static_cast<uint8_t>(25 + (i * 13) % 190);
    // The old simulator goes first, because make_unique would otherwise build the new one on the
    // same port while the old one is still there.
    sim_.reset();
    sim_ = std::make_unique<simdev::A5Logger>(kCom, k.layout);
    sim_->SetLineRate(0);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t c : codes_) sets.push_back({c});
    sim_->LogReadings(k.memory, sets);
    sim_->SetMemory(k.memory);
    sim_->SetClock(Minutes(kBase, 2024, 6, 1, 10, 0), 0);
    sim_->Start();
    if (live_ != nullptr) Velmora_CloseDevice(live_);
    live_ = Velmora_CreateDevice();
    ASSERT_NE(live_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(live_, kCom, nullptr, 0), 1);
    // The order lists just the case's own type, so identification cannot settle on another one.
    ASSERT_EQ(Velmora_SetIdentifyOrder(live_, &k.type, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(live_, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(live_);
    ReadView(live_, downloaded_);
  }
  // Copies the caller's settings, if given, then overwrites size and fileType. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value; a failed save is recorded
  // and the path still comes back.
  std::string Save(const char* name, uint32_t fileType, const FILE_SAVE_INFO* base = nullptr) {
    FILE_SAVE_INFO settings{};
    if (base != nullptr) settings = *base;
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    const std::string path = (fs::path(dir_) / name).string();
    EXPECT_EQ(Velmora_SaveFileEx(live_, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(live_);
    return path;
  }

  // The first case logs more than it holds, 2300 against 1999, which exercises the wrap; in the
  // others the two counts are equal.
  std::vector<Case> Cases() {
    Type1SmallHeader h1;
    h1.endMinutes = Minutes(kBase, 2024, 5, 30, 12, 0);
    Type3Header h3;
    h3.latestMinutes = Minutes(kBase, 2024, 5, 30, 12, 0);
    type4test::Header h4;
    h4.latestMinutes = Minutes(kBase, 2024, 5, 30, 12, 0);
    const type4test::Map& t11 = type4test::kMaps[1];
    const type4test::Map& t20 = type4test::kMaps[4];
    h4.areaSize = 8000;
    return {
        {"type 1, firmware 1.2, wrapped", 1, simdev::A5Type1Layout(1, 2), Type1SmallMemory(h1),
         2300, 1999, int64_t{h1.endMinutes} * 60, 900},
        {"type 3, firmware 5.2", 3, simdev::A5Type3Layout(2), Type3Memory(h3), 700, 700,
         int64_t{h3.latestMinutes} * 60, 600},
        {"type 4, firmware 1.1", 4, type4test::LayoutOf(t11), type4test::MemoryOf(t11, h4, 2048),
         1800, 1800, int64_t{h4.latestMinutes} * 60, 600},
        {"type 4, firmware 2.0, 8 KB", 4, type4test::LayoutOf(t20, 8000),
         type4test::MemoryOf(t20, h4, 8192), 7999, 7999, int64_t{h4.latestMinutes} * 60, 600},
    };
  }

  std::unique_ptr<simdev::A5Logger> sim_;
  std::vector<uint8_t> codes_;
  std::string dir_;
  // The fixture owns both handles; a non-null pointer means one that still has to be closed.
  DEVICE_HANDLE* live_ = nullptr;
  DEVICE_HANDLE* loaded_ = nullptr;
  View downloaded_;
};

TEST_F(A5FileEndToEnd, ACompactFileGivesBackWhatTheLoggerGave) {
  for (Case& k : Cases()) {
    SCOPED_TRACE(k.name);
    Download(k);
    // A failed ASSERT inside Download leaves only Download, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    ASSERT_EQ(downloaded_.timed.size(), k.held);
    for (size_t i = 0; i < k.held; ++i) {
      // In the wrapped case, i = 0 reads codes_[301], which is 25 + 3913 % 190 = 138.
      ASSERT_DOUBLE_EQ(downloaded_.timed[i].value, TableDCelsius(codes_[k.logged - k.held + i])) << i;
      // Times count back from the last reading: in the wrapped case the first lies 1998 * 900
      // seconds before 30 May 12:00, at 9 May 16:30.
      ASSERT_EQ(SecondsOf(downloaded_.timed[i].time, kBase),
                k.latestSeconds - int64_t(k.held - 1 - i) * k.interval)
          << i;
    }
    const std::string path = Save("trip.lcf", VMAPI_FILE_COMPACT);
    View reference;
    // The live handle is read again after saving, so the loaded file is compared with the state
    // the save left behind.
    ReadView(live_, reference);
    if (HasFatalFailure()) return;

    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    loaded_ = Velmora_CreateDevice();
    ASSERT_NE(loaded_, nullptr);
    ASSERT_EQ(Velmora_LoadFile(loaded_, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded_);
    View back;
    ReadView(loaded_, back);
    if (HasFatalFailure()) return;
    EXPECT_EQ(back.general.productType, k.type);
    EXPECT_STREQ(back.general.serial, reference.general.serial);
    EXPECT_STREQ(back.general.description, reference.general.description);
    EXPECT_EQ(HexOf(back.logging), HexOf(reference.logging));
    EXPECT_EQ(HexOf(back.readings), HexOf(reference.readings));
    EXPECT_EQ(HexOf(back.channel), HexOf(reference.channel));
    ASSERT_EQ(back.timed.size(), reference.timed.size());
    for (size_t i = 0; i < back.timed.size(); ++i) {
      ASSERT_EQ(HexOf(back.timed[i]), HexOf(reference.timed[i])) << i;
    }
  }
}

TEST_F(A5FileEndToEnd, TheCommaDelimitedExportHoldsEveryReadingWithItsTime) {
  for (Case& k : Cases()) {
    SCOPED_TRACE(k.name);
    Download(k);
    if (HasFatalFailure()) return;
    FILE_SAVE_INFO settings{};
    // The date pattern starts at byte 4 and the time pattern at byte 68, which leaves the date 64
    // bytes including its terminator.
    std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 4, "yyyy-MM-dd");
    std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 68, "HH:mm:ss");
    settings.exportUnit = 1;
    const std::string path = Save("trip.csv", 2, &settings);
    // Binary mode keeps the carriage returns that the expected rows end with.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t from = 0;
    for (size_t i = 0; i < k.held; ++i) {
      const int64_t s = k.latestSeconds - int64_t(k.held - 1 - i) * k.interval;
      // Seconds since 2020-01-01 to a civil date (the readings lie in 2024).
      int64_t day = s / 86400;
      int y = kBase;
      // Divisibility by four is enough for the years reached here, since no century year lies
      // among them.
      auto days = [](int year) { return year % 4 == 0 ? 366 : 365; };
      while (day >= days(y)) day -= days(y++);
      static const int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      int mo = 0;
      // Takes off whole months, with February one day longer in a leap year. For 30 May 2024, day
      // 1611 becomes 150 after four years and 29 after four months; both month and day count from
      // zero, so printing adds one.
      while (day >= kMonth[mo] + (mo == 1 && days(y) == 366 ? 1 : 0)) {
        day -= kMonth[mo] + (mo == 1 && days(y) == 366 ? 1 : 0);
        ++mo;
      }
      char row[96];
      std::snprintf(row, sizeof row, "\"%04d-%02d-%02d\",\"%02d:%02d:%02d\",\"%.1f\"\r\n", y,
                    mo + 1, static_cast<int>(day) + 1, static_cast<int>(s % 86400 / 3600),
                    static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60),
                    TableDCelsius(codes_[k.logged - k.held + i]));
      // Searching on from the previous match makes the rows appear in time order, while other text
      // before or between them, such as a heading, is passed over.
      const size_t at = text.find(row, from);
      ASSERT_NE(at, std::string::npos) << "reading " << i << ": " << row;
      from = at + 1;
    }
  }
}

}  // namespace
