// Type-10 loggers downloaded from the simulator through the C API, saved as compact data
// files and loaded back into handles without a port; exported as comma-delimited text; and
// downloads that fail part-way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "devicelib/device/device.h"
#include "devicelib/memory/memory_image.h"
#include "platform/clock.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devices/type10_logger.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using simdev::Type10Config;
using simdev::Type10Logger;
using testsupport::Hex;
using testsupport::HexOf;
using testsupport::ReadFile;
using type10test::Bytes;
using type10test::CalibrationBlock;
using type10test::Celsius;
using type10test::Humidity;
using type10test::kSeries;
using type10test::QuickProfile;
using type10test::SecondsOf;
using type10test::Series;

// Runs the C API end to end against a simulated type-10 logger: known words go into the
// simulator's memory, are downloaded, and are checked against values and times computed from those
// same words. Start builds the memory, starts the simulator and opens live_; Save writes a file
// from live_; ReadView collects a handle's answers, which ExpectReadings compares with the words
// the fixture kept. A test that loops calls Start for each case and must close live_ before the
// next. An ASSERT in a helper ends only that helper, so callers check HasFatalFailure before going
// on.
constexpr unsigned kCom = 53;
// Seconds between samples, used only to compute expected times. Start does not pass it to the
// simulator, so it must equal the interval the configurations already carry.
constexpr uint32_t kInterval = 600;
// Goes into the stored profile and also bounds the request count in the failure test, so both
// follow one value.
constexpr uint16_t kRetries = 3;

// Everything a device answers through the C API, read the same way from the live logger
// and from the loaded file.
struct DeviceView {
  // The records start zeroed, so a field the library leaves unwritten compares equal in two views.
  VERSION_INFO version{};
  ABOUT_INFO about{};
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  CHANNEL_RECORD channels[3] = {};
  alignas(EXTENDED_INFO) uint8_t extended[60] = {};
  std::vector<std::vector<READING_ENTRY>> timed;  // every reading of every channel
};

// Fills the size of each record before its call, then downloads the readings of the first
// channelCount channels. Its ASSERTs return from here alone, leaving the view partly filled, so
// the caller must check HasFatalFailure.
void ReadView(DEVICE_HANDLE* h, DeviceView& v, uint16_t channelCount) {
  // A lambda, so that the last error is fetched only when a check has failed and its message is
  // being built.
  auto error = [h] { return testing::Message() << std::hex << Velmora_GetLastError(h); };
  v.version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(h, &v.version), 1) << error();
  v.about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(h, &v.about, 0), 1) << error();
  v.general.size = GENERAL_INFO_SIZE;
  v.logging.size = LOGGING_INFO_SIZE;
  v.readings.size = READINGS_INFO_SIZE;
  for (CHANNEL_RECORD& c : v.channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
  }
  // The extended record is a plain byte buffer here, and its first byte carries its size, 60.
  v.extended[0] = sizeof v.extended;
  // Asks for three channel records whatever the logger has, so the records of absent channels are
  // compared too.
  ASSERT_EQ(Velmora_GetInfo(h, &v.general, &v.logging, &v.readings, 3, v.channels, nullptr,
                            reinterpret_cast<EXTENDED_INFO*>(v.extended), 0),
            1)
      << error();
  const uint32_t n = v.readings.readingCount;
  v.timed.assign(channelCount, {});
  for (uint16_t c = 0; c < channelCount; ++c) {
    // The buffer is sized from readingCount, which is why the information call comes first. The
    // spare entry keeps the pointer valid even for a count of zero.
    v.timed[c].assign(n + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = v.timed[c].data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, 0xFFFFFFFFu, 0), 1) << error();
    // The request was open-ended (0 to 0xFFFFFFFF), so the count returned must be cut to what the
    // logger holds.
    ASSERT_EQ(request.count, n);
    v.timed[c].resize(n);
  }
}

class Type10Files : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(10, kRetries), 10, COMM_KIND_SERIAL), 1);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/velmora-t10file-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    // The handles close while the simulator still runs. Tests set a handle to null after closing
    // it, which keeps it from being closed twice here.
    for (DEVICE_HANDLE* h : {live_, loaded_}) {
      if (h != nullptr) Velmora_CloseDevice(h);
    }
    if (sim_) sim_->Stop();
    std::error_code ec;
    // The error_code overload does not throw, so a failed removal cannot break the teardown.
    fs::remove_all(dir_, ec);
  }

  // A logger that has logged `samples` samples, ready on the port; a fresh one each time.
  void Start(bool humidity, uint8_t major, uint8_t minor, size_t samples) {
    Type10Config c = humidity ? type10test::HumidityConfig(1, false) : Type10Config{};
    // ExpectReadings and the export test count back from this same moment; change it in all three
    // places.
    c.newestTime = Type10Logger::Packed(2024, 5, 31, 10, 0, 0);
    c.startTime = Type10Logger::Packed(2024, 5, 20, 0, 0, 0);
    std::vector<uint8_t> m = type10test::MemoryWith(c, CalibrationBlock({kSeries}, 40, 2, 4, 24));
    temperature_.assign(samples, 0);
    humidity_.assign(samples, 0);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < samples; ++i) {
      // Words run from 300 to 799 and repeat only after 500 samples (11 and 500 share no factor).
      // Neighbours always differ, so a reading shifted by one place shows up.
      temperature_[i] = static_cast<uint16_t>(300 + (i * 11) % 500);
      // Runs from 1000 to 2996 in steps of 4; sample 1 gives 1000 + 4 * 29 = 1116. Filled for a
      // temperature-only logger too, but not logged there.
      humidity_[i] = static_cast<uint16_t>(1000 + 4 * ((i * 29) % 500));
      words.push_back(temperature_[i]);
      // A humidity logger stores two words a sample, temperature first: 300 samples make 600
      // words.
      if (humidity) words.push_back(humidity_[i]);
    }
    Type10Logger::LogWords(m, words);
    // The old simulator must go first: make_unique builds the new one before the assignment drops
    // the old, and both would then use port kCom at once.
    sim_.reset();
    sim_ = std::make_unique<Type10Logger>(kCom);
    sim_->SetLineRate(0);
    sim_->SetFirmware(major, minor);
    sim_->SetMemory(m);
    sim_->SetBattery(1234);
    sim_->Start();
    // Overwrites live_, so a handle left open from an earlier case would be lost to TearDown.
    live_ = Velmora_CreateDevice();
    ASSERT_NE(live_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(live_, kCom, nullptr, 0), 1);
    const uint32_t order = 10;
    ASSERT_EQ(Velmora_SetIdentifyOrder(live_, &order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(live_, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(live_);
  }

  std::string Save(const char* name, uint32_t fileType, const FILE_SAVE_INFO* base = nullptr) {
    FILE_SAVE_INFO settings{};
    // Only the export fields of base matter, since size and file type are set below in any case.
    if (base != nullptr) settings = *base;
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = fileType;
    const std::string path = (fs::path(dir_) / name).string();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // path comes back even when saving failed.
    EXPECT_EQ(Velmora_SaveFileEx(live_, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(live_);
    return path;
  }

  // The readings as the simulator's memory gives them, with their times.
  void ExpectReadings(const DeviceView& v) {
    const int64_t newest = Type10Logger::SecondsSince2000(2024, 5, 31, 10, 0, 0);
    for (size_t c = 0; c < v.timed.size(); ++c) {
      ASSERT_EQ(v.timed[c].size(), temperature_.size());
      for (size_t i = 0; i < v.timed[c].size(); ++i) {
        SCOPED_TRACE(i);
        const double expected = c == 0 ? Celsius(temperature_[i], 10) : Humidity(kSeries, humidity_[i]);
        ASSERT_DOUBLE_EQ(v.timed[c][i].value, expected);
        // The last reading falls on newest and each earlier one 600 s before its successor. With
        // 300 samples, reading 0 is 299 * 600 = 179,400 s earlier: 2024-05-29 08:10:00.
        ASSERT_EQ(SecondsOf(v.timed[c][i].time),
                  newest - static_cast<int64_t>(v.timed[c].size() - 1 - i) * kInterval);
      }
    }
  }

  std::unique_ptr<Type10Logger> sim_;
  std::vector<uint16_t> temperature_;
  std::vector<uint16_t> humidity_;
  std::string dir_;
  // Non-null means open, for both handles; TearDown relies on it.
  DEVICE_HANDLE* live_ = nullptr;
  DEVICE_HANDLE* loaded_ = nullptr;
};

TEST_F(Type10Files, SavedAndLoadedBackEveryRecordAndReadingIsTheSame) {
  struct Case {
    const char* name;
    bool humidity;
    uint8_t major, minor;
    size_t samples;
  };
  const Case cases[] = {
      {"firmware 2.1, humidity, records with the battery counter", true, 2, 1, 300},
      {"firmware 1.0, records without the battery counter", false, 1, 0, 1200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Start(k.humidity, k.major, k.minor, k.samples);
    if (HasFatalFailure()) return;
    const uint16_t channels = k.humidity ? 2 : 1;
    // Saved before ReadView touches the live handle, so the file cannot lean on readings that
    // ReadView downloaded.
    const std::string path = Save("trip.lcf", VMAPI_FILE_COMPACT);
    DeviceView reference;
    ReadView(live_, reference, channels);
    if (HasFatalFailure()) return;
    ExpectReadings(reference);

    loaded_ = Velmora_CreateDevice();
    ASSERT_NE(loaded_, nullptr);
    ASSERT_EQ(Velmora_LoadFile(loaded_, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded_);
    DeviceView back;
    ReadView(loaded_, back, channels);
    if (HasFatalFailure()) return;
    EXPECT_EQ(HexOf(back.version), HexOf(reference.version));
    EXPECT_EQ(HexOf(back.about), HexOf(reference.about));
    EXPECT_EQ(HexOf(back.logging), HexOf(reference.logging));
    EXPECT_EQ(HexOf(back.readings), HexOf(reference.readings));
    EXPECT_EQ(Hex(back.extended, sizeof back.extended), Hex(reference.extended, sizeof reference.extended));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(HexOf(back.channels[c]), HexOf(reference.channels[c])) << c;
    GENERAL_INFO general = back.general;
    // The clock may differ, because the file was saved before the live record was read. It is
    // checked with five seconds' leeway, then copied over so that the remaining bytes can be
    // compared exactly.
    EXPECT_NEAR(static_cast<double>(SecondsOf(general.clock)),
                static_cast<double>(SecondsOf(reference.general.clock)), 5.0);
    general.clock = reference.general.clock;
    EXPECT_EQ(HexOf(general), HexOf(reference.general));
    ExpectReadings(back);

    // A file whose device kept no battery counter still answers its records.
    if (k.major >= 2) {
      const uint8_t none = 0;
      // Setting the tag with length zero removes it from the loaded image, as the next check
      // confirms.
      ASSERT_TRUE(loaded_->device->WorkingImage().Tagged().Set(0x50, 0, &none));
      ASSERT_EQ(loaded_->device->WorkingImage().Tagged().Find(0x50), nullptr);
      GENERAL_INFO g{};
      g.size = GENERAL_INFO_SIZE;
      EXPECT_EQ(Velmora_GetInfo(loaded_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
          << std::hex << Velmora_GetLastError(loaded_);
    }
    Velmora_CloseDevice(loaded_);
    loaded_ = nullptr;
    Velmora_CloseDevice(live_);
    live_ = nullptr;
  }
}

// Each reading's row holds its date, time and value.
TEST_F(Type10Files, CommaDelimitedExportHoldsEveryReadingWithItsTime) {
  Start(false, 2, 1, 400);
  if (HasFatalFailure()) return;
  FILE_SAVE_INFO settings{};
  // The date format sits at byte 4 of the export settings and the time format at byte 68; the
  // zeroed structure supplies the bytes around them.
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 4, "yyyy-MM-dd");
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 68, "HH:mm:ss");
  settings.exportUnit = 1;
  const std::string path = Save("trip.csv", 2, &settings);
  const Bytes f = ReadFile(path);
  const std::string text(f.begin(), f.end());
  const int64_t newest = Type10Logger::SecondsSince2000(2024, 5, 31, 10, 0, 0);
  size_t from = 0;
  for (size_t i = 0; i < temperature_.size(); ++i) {
    // The readings lie between 2024-05-28 and 2024-05-31.
    const int64_t s = newest - static_cast<int64_t>(temperature_.size() - 1 - i) * kInterval;
    // Whole days since 1 May, so one is added when printing. Reading 0 of 400 lies 399 * 600 s
    // before the newest: day is 27 and the row begins "2024-05-28","15:30:00".
    const int64_t day = (s - Type10Logger::SecondsSince2000(2024, 5, 1)) / 86400;
    char row[96];
    std::snprintf(row, sizeof row, "\"2024-05-%02d\",\"%02d:%02d:%02d\",\"%s\"\r\n",
                  static_cast<int>(day) + 1, static_cast<int>(s % 86400 / 3600),
                  static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60),
                  testsupport::ExportedNumber(Celsius(temperature_[i], 10), 1).c_str());
    const size_t at = text.find(row, from);
    ASSERT_NE(at, std::string::npos) << "reading " << i << ": " << row;
    // Searching on from the last match makes the rows appear in reading order, while other text
    // between them is tolerated.
    from = at + 1;
  }
}

// A download that fails part-way ends with an error within the retry budget; it never
// reports the readings it did get as a success.
TEST_F(Type10Files, ADownloadThatFailsPartWayEndsWithAnError) {
  enum class Fault { Silence, Corrupt, Vanish };
  struct Case {
    const char* name;
    Fault fault;
    size_t after;  // requests of the download answered before the fault
    int32_t error;
  };
  const Case cases[] = {
      {"silent at once", Fault::Silence, 0, VMAPI_ERR_NO_RESPONSE},
      {"silent half-way", Fault::Silence, 12, VMAPI_ERR_NO_RESPONSE},
      {"every reply with bad check bytes", Fault::Corrupt, 8, VMAPI_ERR_INVALID_RESPONSE},
      // Once its other end is gone the port is let go, and opening it again says the
      // exchange failed rather than that another program holds it.
      {"vanishes early", Fault::Vanish, 2, VMAPI_ERR_COMMUNICATION},
      {"vanishes half-way", Fault::Vanish, 12, VMAPI_ERR_COMMUNICATION},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Start(false, 2, 1, 3000);
    if (HasFatalFailure()) return;
    READINGS_INFO r{};
    r.size = READINGS_INFO_SIZE;
    // Done before any fault is armed, so the requests counted below belong to the readings
    // download alone.
    ASSERT_EQ(Velmora_GetInfo(live_, nullptr, nullptr, &r, 0, nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(r.readingCount, 3000u);

    Type10Logger* sim = sim_.get();
    const size_t base = sim->Log().Frames(simdev::Direction::ToDevice).size();
    std::atomic<bool> done{false};
    std::thread arm;
    if (k.fault == Fault::Silence) {
      // The simulator counts requests itself, so silence starts at an exact request and needs no
      // watching thread.
      sim->AnswerOnly(sim->RequestCount() + static_cast<int>(k.after));
    } else {
      // The other faults are armed from a thread, as the download blocks this one. It polls every
      // millisecond, so the fault may land somewhat after the chosen request. It captures locals
      // by reference and must be joined within this pass of the loop.
      arm = std::thread([&] {
        while (!done.load()) {
          if (sim->Log().Frames(simdev::Direction::ToDevice).size() >= base + k.after) {
            if (k.fault == Fault::Vanish) {
              sim->SetVanish(simdev::Arm::Next, 20);
            } else {
              // Every reply from here on is spoiled, so that a retry cannot rescue the download.
              sim->SetCorruptChecksum(simdev::Arm::Always);
            }
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    const int before = sim->RequestCount();
    std::vector<double> values(3000, -1000.0);
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = 1;
    request.entries = values.data();
    const int32_t result =
        Velmora_GetReadingsEx(live_, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu, 0);
    // Set before the join: if the download ended before the threshold was reached, the thread
    // would otherwise poll for ever.
    done.store(true);
    if (arm.joinable()) arm.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Velmora_GetLastError(live_), k.error) << std::hex << Velmora_GetLastError(live_);
    if (k.fault == Fault::Silence) {
      // After the last answer: one request and its retries, no more.
      EXPECT_LE(sim->RequestCount() - before - static_cast<int>(k.after), int{kRetries});
    }
    Velmora_CloseDevice(live_);
    live_ = nullptr;
  }
}

}  // namespace
