// A logger read straight from a device over a pseudo-terminal, as a download reads it: its
// readings, the check that the same device is still connected, the zone its times were
// recorded in, the refusal of counts its memory cannot hold; and the copy the program
// wizard keeps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/document/time_zone_list.h"
#include "tests/devicelib/api/trip_rigs.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"

namespace {

constexpr unsigned kCom = 97;

// Two zones of the tests' own: standard biases of -60 and 0 minutes.
class TwoZones : public CTimeZoneList {
 public:
  int Count() const override { return 2; }
  int32_t BiasMinutes(int index) const override { return index == 0 ? -60 : 0; }
  int FindByBias(int32_t seconds) const override {
    for (int i = 0; i < Count(); ++i) {
      if (BiasMinutes(i) == seconds / 60) return i;
    }
    return -1;
  }
  void GetOffsetText(CLangTextPair& out, int index, int daylight) const override {
    const std::string text = std::string(index == 0 ? "(UTC+01:00) Berlin" : "(UTC) London") +
                             (daylight < 0 ? "" : (daylight > 0 ? " Daylight time" : " Standard time"));
    out.Set(text, text);
  }
};

class LoggerDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    SetTimeZoneList(&zones_);
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
  }
  void TearDown() override {
    SetTimeZoneList(nullptr);
    if (sim_) sim_->Stop();
  }
  // A type 13 logger on the port, holding `codes`.
  void Connect(const simdev::Type13Config& config, const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
    simdev::Type13Logger::LogReadings(memory, codes);
    sim_ = std::make_unique<simdev::Type13Logger>(kCom);
    sim_->SetLineRate(0);
    sim_->SetMemory(memory);
    sim_->Start();
  }
  void Open(CLogger& logger) {
    ASSERT_EQ(logger.InitSerialConnection(kCom, nullptr, 0), 1);
    uint32_t order[] = {13, 14};
    ASSERT_EQ(logger.SetIdentifyOrder(order, 2), 1);
    ASSERT_EQ(logger.ConfirmPassword("", 0, 3), 1);
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  TwoZones zones_;
  std::unique_ptr<simdev::Type13Logger> sim_;
};

TEST_F(LoggerDevice, ADownloadReadsEveryReadingAndKnowsItsDevice) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 50);
  Connect(trip.config, trip.codes);
  CLogger logger;
  Open(logger);
  ASSERT_EQ(logger.LoadReadings(), 1) << std::hex << logger.RecordedError();
  ASSERT_EQ(logger.ReadingCount(), 50u);
  const auto* readings = static_cast<const READING_RECORD*>(logger.ChannelData(0)->entries);
  for (size_t i = 0; i < 50; ++i) {
    const double value = readings[i].value;
    ASSERT_EQ(value, type12test::CelsiusOf(trip.codes[i])) << i;
  }
  EXPECT_EQ(logger.VerifySameDevice(), 1);
  EXPECT_EQ(GetDeviceOverlayMask(logger), 0x300u);  // a trip is programmed

  // Another logger of the same type on the port: a serial of the same length, other digits.
  simdev::Type13Config other = trip.config;
  other.serial[0] = 0x35;
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(other);
  simdev::Type13Logger::LogReadings(memory, trip.codes);
  sim_->SetMemory(memory);
  EXPECT_EQ(logger.VerifySameDevice(), 0);
  EXPECT_EQ(logger.RecordedError(), 0x2000001Du);
  EXPECT_EQ(logger.GetErrorText().substr(0, 46), "The software has detected a different Larrow F");
}

// A running logger whose ring fills while the program downloads it (a type-10 logger
// logging every second, one reading short of a full ring of 99): what the logger object
// holds, its count and every sensor's readings, is the trip the handle holds once the
// readings are read, and the file saved from the handle loads back equal to it.
TEST_F(LoggerDevice, ARingFillingDuringTheDownloadIsShownAsItIsSaved) {
  triptest::Type10Rig rig(200, 1);
  rig.NewTrip(98);
  rig.PaceLine(9600);
  rig.Device().Start();
  CLogger logger;
  ASSERT_EQ(logger.InitSerialConnection(triptest::kCom, nullptr, 0), 1);
  uint32_t order[] = {10};
  ASSERT_EQ(logger.SetIdentifyOrder(order, 1), 1);
  ASSERT_EQ(logger.ConfirmPassword("", 0, 3), 1);
  // The search, then the download's configuration read and its readings; as the ring is
  // first read, the logger logs three readings: the third goes over the oldest.
  ASSERT_EQ(logger.ReadConfiguration(0), 1) << std::hex << logger.RecordedError();
  rig.Device().BeforeFrame([&rig](const std::vector<uint8_t>& frame) { return rig.IsRingRead(frame); },
                           [&rig] { rig.LogOn(3); });
  ASSERT_EQ(logger.ReadConfiguration(VMAPI_READ_FROM_DEVICE), 1) << std::hex << logger.RecordedError();
  ASSERT_EQ(logger.ReadingCount(), 98u);
  ASSERT_EQ(logger.DownloadReadings(kUnitCelsius, 0), 1) << std::hex << logger.RecordedError();
  ASSERT_EQ(rig.Device().ActionsRun(), 1) << "the ring was never read";
  ASSERT_LT(rig.Trip().Logged().held, rig.Trip().Logged().sets.size()) << "the ring never filled";

  READINGS_INFO held{};
  held.size = READINGS_INFO_SIZE;
  ASSERT_EQ(logger.GetInfo(nullptr, nullptr, &held, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(held.readingCount, 99u) << "the full ring";
  EXPECT_EQ(logger.ReadingCount(), held.readingCount);
  EXPECT_EQ(std::memcmp(&logger.Readings().firstReadingTime, &held.firstReadingTime,
                        sizeof held.firstReadingTime), 0);
  for (int sensor = 0; sensor < 2; ++sensor) {
    ASSERT_NE(logger.ChannelData(sensor), nullptr) << sensor;
    EXPECT_EQ(logger.ChannelData(sensor)->count, held.readingCount) << "sensor " << sensor;
  }

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ring_filling_" + std::to_string(::getpid()) + ".lcf")).string();
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = VMAPI_FILE_COMPACT;
  ASSERT_EQ(logger.SaveFile(path.c_str(), nullptr, &save, false, 0), 1) << std::hex << logger.GetLastError();
  CLogger saved;
  ASSERT_EQ(saved.LoadFile(path.c_str(), nullptr, 0), 1);
  std::filesystem::remove(path);
  ASSERT_EQ(saved.ReadConfiguration(0), 1) << std::hex << saved.RecordedError();
  ASSERT_EQ(saved.DownloadReadings(kUnitCelsius, 0), 1) << std::hex << saved.RecordedError();
  EXPECT_EQ(saved.ReadingCount(), logger.ReadingCount());
  EXPECT_EQ(std::memcmp(&saved.Readings(), &logger.Readings(), sizeof(READINGS_INFO)), 0)
      << "the readings record";
  for (int sensor = 0; sensor < 2; ++sensor) {
    const CHANNEL_DATA* a = logger.ChannelData(sensor);
    const CHANNEL_DATA* b = saved.ChannelData(sensor);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->count, a->count) << "sensor " << sensor;
    EXPECT_EQ(std::memcmp(a->entries, b->entries, sizeof(READING_RECORD) * a->count), 0)
        << "the readings of sensor " << sensor;
  }
}

TEST_F(LoggerDevice, TheZoneTheTimesWereRecordedIn) {
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 4);
  trip.config.zoneByte = 0x80 | 0x02;  // recorded, two half hours east
  Connect(trip.config, trip.codes);
  CLogger logger;
  Open(logger);
  ASSERT_EQ(logger.ReadConfiguration(), 1) << std::hex << logger.RecordedError();
  ASSERT_EQ(logger.StatusFlags() & CLogger::kStatusTimesLocal, 0);
  const int32_t expected = logger.Info().timeZoneOffset / 60 + plat::CurrentZone().bias;
  EXPECT_EQ(logger.GetTimeZoneMinutes(), expected);
  EXPECT_EQ(logger.GetTimeZoneIndex(), zones_.FindByBias(expected * 60));
  // The first reading moved from the logger's zone into the one asked for.
  CSysTime first = logger.GetFirstReadingTime(expected);
  EXPECT_EQ(first.DiffSeconds(CSysTime(logger.Readings().firstReadingTime)), 0);
  first = logger.GetFirstReadingTime(expected - 90);
  EXPECT_EQ(first.DiffSeconds(CSysTime(logger.Readings().firstReadingTime)), 90 * 60);
  if (logger.GetTimeZoneIndex() >= 0) {
    EXPECT_EQ(logger.GetTimeZoneName(true).rfind("(UTC", 0), 0u);
    EXPECT_NE(logger.GetTimeZoneName(false).find("Standard time"), std::string::npos);
  }

  // A logger whose times are already local names the sender's zone.
  CLogger local;
  doctest::EditInfo(local, [&](LOGGER_INFO& i) { i.flags = CLogger::kStatusTimesLocal; });
  EXPECT_EQ(local.GetTimeZoneName(true), "Sender time zone");
}

TEST_F(LoggerDevice, AProgrammingCopySharesNothingButItsValues) {
  doctest::Type13File trip = doctest::ColdRoomTrip(1, 10);
  Connect(trip.config, trip.codes);
  CLogger logger;
  Open(logger);
  ASSERT_EQ(logger.LoadReadings(), 1);
  logger.SetCustomText(0, "route 7");
  std::unique_ptr<CLogger> copy(logger.Clone());
  EXPECT_EQ(copy->ProductType(), 14u);
  EXPECT_EQ(std::memcmp(&copy->Trip(), &logger.Trip(), sizeof logger.Trip()), 0);
  EXPECT_EQ(copy->Sensor(0).owner, copy.get());
  EXPECT_EQ(copy->GetCustomText(0), "route 7");
  EXPECT_EQ(copy->ChannelData(0), nullptr);
  EXPECT_EQ(copy->Extended(), nullptr);
  EXPECT_EQ(copy->PasswordEntryCount(), 0);
  EXPECT_NE(copy->Handle(), logger.Handle());
}

TEST_F(LoggerDevice, OverlaysOfTheDeviceLists) {
  CLogger logger;
  doctest::EditVersion(logger, [&](VERSION_INFO& v) { v.productType = 13; });
  EXPECT_EQ(GetDeviceOverlayMask(logger), 0x200u);  // battery low
  doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.flags = CLogger::kStatusBatteryGood; });
  EXPECT_EQ(GetDeviceOverlayMask(logger), 0u);
  doctest::EditTrip(logger, [&](TRIP_INFO& t) { t.flags = CLogger::kTripCannotProgram | CLogger::kTripProgrammed; });
  EXPECT_EQ(GetDeviceOverlayMask(logger), 0x100u);
  doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.flags |= CLogger::kStatusOverheated; });
  EXPECT_EQ(GetDeviceOverlayMask(logger), 0x200u);
  CLogger reader;
  doctest::EditVersion(reader, [&](VERSION_INFO& v) { v.productType = 5; });
  doctest::EditInfo(reader, [&](LOGGER_INFO& i) {
    i.flags = CLogger::kStatusOverheated | CLogger::kStatusBatteryGood;
  });
  EXPECT_EQ(GetDeviceOverlayMask(reader), 0u);
}

TEST_F(LoggerDevice, TimesCompareFieldByField) {
  CSysTime a(2024, 5, 1, 10, 0, 0);
  CSysTime b = a;
  b.wDayOfWeek = 3;  // only the day of the week differs
  EXPECT_EQ(a.IsLater(b), 0);
  EXPECT_EQ(a.IsBeforeOrEqual(b), 0);
  EXPECT_EQ(a.IsBeforeOrEqual(a), 1);
  CSysTime later(2024, 5, 1, 10, 0, 1);
  EXPECT_EQ(later.IsLater(a), 1);
  EXPECT_EQ(a.IsBeforeOrEqual(later), 1);
  settings_->m_dwDateFormat = 0;
  EXPECT_STREQ(settings_->GetCustomDateFormat(), "yyyy-MM-dd");
  settings_->m_dwDateFormat = 1;
  EXPECT_EQ(settings_->GetCustomDateFormat(), nullptr);
  EXPECT_STREQ(settings_->GetCustomTimeFormat(), "HH:mm:ss");
  settings_->m_dwTimeFormat = 0;
  EXPECT_EQ(settings_->GetCustomTimeFormat(), nullptr);
}

// Counts a device reports that the logger's memory cannot hold are refused.
struct OverfullLibrary {
  static int32_t VMAPI_CALL Readings(DEVICE_HANDLE*, uint32_t, void* request, uint32_t, uint32_t, uint32_t last,
                                     uint32_t) {
    // More readings reported than were asked for (and than the buffer holds).
    static_cast<READINGS_REQUEST_KIND2*>(request)->count = last + 5;
    return 1;
  }
  OverfullLibrary() {
    table.GetReadingsEx = &Readings;
    g_pLibraryApi = &table;
  }
  ~OverfullLibrary() { g_pLibraryApi = nullptr; }
  VMAPI_TABLE table{};
};

TEST(DeviceCounts, CountsTheLoggerCannotHoldAreRefused) {
  doctest::App();
  OverfullLibrary library;
  doctest::TestSettings settings;
  struct Case {
    uint32_t count;
    uint32_t capacity;
  };
  // A count beyond the logger's memory, and one whose buffer no 32-bit size can hold.
  for (const Case c : {Case{5000, 1868}, Case{0xFFFFFFFFu, 0}, Case{0x7FFFFFFFu / 26 + 1, 0}}) {
    CLogger logger;
    doctest::EditInfo(logger, [&](LOGGER_INFO& i) {
      i.channelCount = 40;  // more than the sixteen a logger can have
    });
    doctest::EditReadings(logger, [&](READINGS_INFO& r) {
      r.readingCount = c.count;
      r.channelMask = 0xFFFFFFFF;
    });
    doctest::EditTrip(logger, [&](TRIP_INFO& t) { t.limitCapacity = c.capacity; });
    EXPECT_EQ(logger.DownloadReadings(1), 0) << c.count;
    EXPECT_EQ(logger.RecordedError(), static_cast<uint32_t>(VMAPI_ERR_INVALID_RESPONSE));
    EXPECT_EQ(logger.ChannelData(0), nullptr);
  }
  CLogger logger;
  doctest::EditInfo(logger, [&](LOGGER_INFO& i) { i.channelCount = 1; });
  doctest::EditReadings(logger, [&](READINGS_INFO& r) {
    r.readingCount = 10;
    r.channelMask = 1;
  });
  EXPECT_EQ(logger.DownloadReadings(1), 0);
  EXPECT_EQ(logger.RecordedError(), static_cast<uint32_t>(VMAPI_ERR_INVALID_RESPONSE));
  ASSERT_NE(logger.ChannelData(0), nullptr);
  EXPECT_EQ(logger.ChannelData(0)->count, 0u);
}

// A type-1 logger armed to start at a time, read before and after its start as a download
// reads it: the description tells the trip waiting, then the trip running, and the trip
// number is the one the program summary promised at the programming (the number read then,
// plus one), as the logger counts the trip at its start.
TEST(ArmedLogger, ItsTextsFollowItsStart) {
  doctest::App();
  doctest::BoundLibrary library;
  doctest::EnglishTexts texts;
  doctest::TestSettings settings;
  ASSERT_TRUE(a5test::UseQuickProfiles());
  constexpr unsigned kArmedCom = kCom + 1;
  constexpr simdev::A5TripFields kFields{.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20};
  a5test::Type1SmallHeader header;
  header.status = 0x21;  // a start at its time is armed; not logging yet; channel 0
  simdev::A5Logger sim(kArmedCom, simdev::A5Type1Layout(1, 2));
  sim.SetLineRate(0);
  sim.SetMemory(a5test::Type1SmallMemory(header));
  sim.SetClockRunning(false);
  const uint32_t start = a5test::Minutes(2020, 2026, 12, 16, 22, 30);
  sim.NewTrip(kFields, start, 3);
  sim.ArmStart();
  sim.SetClock(start - 30, 0);
  sim.SetLogging(true);
  sim.Start();
  auto read = [&](CLogger& logger) {
    ASSERT_EQ(logger.InitSerialConnection(kArmedCom, nullptr, 0), 1);
    uint32_t order[] = {1};
    ASSERT_EQ(logger.SetIdentifyOrder(order, 1), 1);
    ASSERT_EQ(logger.ConfirmPassword("", 0, 3), 1);
    ASSERT_EQ(logger.ReadConfiguration(), 1) << std::hex << logger.RecordedError();
  };

  CLogger armed;
  read(armed);
  EXPECT_EQ(armed.GetDescriptionText(true).rfind("Logger will start ", 0), 0u) << armed.GetDescriptionText(true);
  EXPECT_EQ(armed.GetTripNumber(), 3);

  sim.AdvanceClock(60 * 60);
  CLogger started;
  read(started);
  EXPECT_EQ(started.GetDescriptionText(true).rfind("Logger was started ", 0), 0u)
      << started.GetDescriptionText(true);
  EXPECT_EQ(started.GetTripNumber(), 4);
  sim.Stop();
}

}  // namespace
