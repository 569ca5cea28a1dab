// A download is one reading of the device now at the port. A handle that searched a logger,
// or downloaded it before, downloads it again after the logger changed in place (the same
// trip grown by more readings, or a new trip, shorter or longer) exactly as a fresh handle
// does, for every logger type and for a reader's stored logger: the same count, every time
// and every value, both as the simulator's own record of its trip says; and the data file
// saved from it equals the fresh handle's file. A download that finds another logger at the
// port after a hang-up fails as such, and a logger pulled out between two calls is named as
// gone.
//
// The downloads go as the program's: its search reads the version and the records without
// flag bit 0; its download reads the version, the about record, the records and the
// type's extended record with flag bit 0 (read from the device), then every enabled
// channel's timed readings from 0 to the count, with flag bit 0 or without it (served from
// the image the information read has just refreshed). The simulators' clocks stand still
// while a row runs, so that two downloads a moment apart read the same memory.
#include <gtest/gtest.h>

#include "tests/devicelib/api/trip_rigs.h"

namespace {

using namespace triptest;

// ---- the table ----

struct Row {
  const char* name;
  std::vector<uint32_t> order;  // the identify order of the device at the port
  // The product type and extended record size of the handle whose readings are read.
  uint32_t productType;
  uint32_t extendedSize;
  // A reader: the readings come from its first stored logger, which the search opened
  // from the reader's handle as a data group; a data group holds what the reader held
  // then, so a download opens the logger from the reader's handle once more, from the
  // reader itself, as the program does.
  bool reader = false;
  // Readings of the first trip, logged on after it, of a shorter and of a longer new trip.
  size_t first, more, fewer, longer;
  std::function<std::unique_ptr<Rig>()> make;
  // The readings flags the row is downloaded with: from the device, and from the image the
  // information read refreshed (type 13 only from the device: it differs from type 14 in
  // the variant code alone, and every information read of the two waits a second for the
  // logger to wake).
  std::vector<uint32_t> readingsFlags = {kReadFromDevice, 0};
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> Rows() {
  return {
      {"type1", {1}, 1, 36, false, 600, 100, 150, 800, Type1Rig},
      {"type2",
       {2},
       2,
       2132,
       false,
       600,
       100,
       150,
       800,
       [] { return std::make_unique<Type2Rig>(); }},
      {"type3", {3}, 3, 16, false, 600, 100, 150, 800, [] { return Type3Rig(); }},
      {"type4", {4}, 4, 52, false, 600, 100, 150, 800, Type4Rig},
      {"type10",
       {10},
       10,
       60,
       false,
       600,
       100,
       150,
       800,
       [] { return std::make_unique<Type10Rig>(); }},
      {"type13",
       {13, 14},
       13,
       34,
       false,
       300,
       100,
       120,
       450,
       [] { return std::make_unique<Type13Rig>(kCom, 0); },
       {kReadFromDevice}},
      {"type14",
       {13, 14},
       14,
       34,
       false,
       300,
       100,
       120,
       450,
       [] { return std::make_unique<Type13Rig>(kCom, 1); }},
      {"reader5_type1",
       {5},
       1,
       36,
       true,
       600,
       100,
       150,
       800,
       [] { return std::make_unique<Reader5Rig>(); }},
      {"reader11_class9",
       {11},
       14,
       34,
       true,
       300,
       100,
       120,
       450,
       [] { return std::make_unique<Reader11Rig>(); }},
  };
}

enum class Before { kSearched, kDownloaded };
enum class Change { kGrown, kShorterTrip, kLongerTrip };
void PrintTo(Before b, std::ostream* out) {
  *out << (b == Before::kSearched ? "searched" : "downloaded");
}
void PrintTo(Change c, std::ostream* out) {
  *out << (c == Change::kGrown         ? "grown"
           : c == Change::kShorterTrip ? "shorter trip"
                                       : "longer trip");
}

// The logger changes in place, on the same port.
void ChangeInPlace(Rig& rig, const Row& row, Change change) {
  switch (change) {
    case Change::kGrown:
      rig.LogOn(row.more);
      break;
    case Change::kShorterTrip:
      rig.NewTrip(row.fewer);
      break;
    case Change::kLongerTrip:
      rig.NewTrip(row.longer);
      break;
  }
}

using Case = std::tuple<Row, Before, Change, uint32_t>;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    for (Before before : {Before::kSearched, Before::kDownloaded}) {
      for (Change change : {Change::kGrown, Change::kShorterTrip, Change::kLongerTrip}) {
        for (uint32_t flags : row.readingsFlags) cases.emplace_back(row, before, change, flags);
      }
    }
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  const auto& [row, before, change, flags] = info.param;
  std::string name = row.name;
  name += before == Before::kSearched ? "_searched" : "_downloaded";
  name += change == Change::kGrown         ? "_grown"
          : change == Change::kShorterTrip ? "_shorter_trip"
                                           : "_longer_trip";
  name += flags == kReadFromDevice ? "_readings_from_device" : "_readings_from_image";
  return name;
}


class Redownload : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetQuickProfiles(3)); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "redownload";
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
  // The handle the readings come from: the logger's own, or a reader's first stored
  // logger opened from the reader's handle (toDevice: read from the reader itself, as a
  // download does; the search's walk takes what the reader's handle read).
  DEVICE_HANDLE* Source(DEVICE_HANDLE* h, const Row& row, intptr_t toDevice = 0) {
    if (!row.reader) return h;
    DEVICE_HANDLE* group = nullptr;
    EXPECT_EQ(Velmora_GetDataGroup(h, &group, 0, 0, toDevice), 1)
        << std::hex << Velmora_GetLastError(h);
    return Keep(Handle(group));
  }
  std::string Save(DEVICE_HANDLE* h, const char* name) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(h);
    return path;
  }
  // A handle without a port holding a saved file.
  DEVICE_HANDLE* Load(const std::string& path) {
    DEVICE_HANDLE* h = Keep(Handle(Velmora_CreateDevice()));
    EXPECT_EQ(Velmora_LoadFile(h, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(h);
    return h;
  }

  fs::path dir_;
  std::vector<Handle> handles_;
};

TEST_P(Redownload, GivesTheTripNowInTheLoggerAsAFreshHandleDoes) {
  const auto& [row, before, change, readingsFlags] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.first);
  rig->Device().Start();
  const uint16_t levels = row.reader ? kReaderLevels : kLoggerLevels;

  // The handle searches the device (and the reader's stored logger); it may download too.
  DEVICE_HANDLE* h = Keep(OpenPort(row.order, levels));
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h, row.reader ? row.order[0] : row.productType,
                    row.reader ? type5::kExtendedInfoBytes : row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();
  DEVICE_HANDLE* source = Source(h, row);
  ASSERT_NE(source, nullptr);
  Download walked;
  ReadConfiguration(source, row.productType, row.extendedSize, 0, walked);
  ASSERT_TRUE(walked.Ok()) << walked.Failure();
  ASSERT_EQ(walked.readings.readingCount, row.first);
  if (before == Before::kDownloaded) {
    const Download first =
        ProgramDownload(source, row.productType, row.extendedSize, readingsFlags);
    ASSERT_TRUE(first.Ok()) << first.Failure();
    ASSERT_EQ(TripDifference(first, rig->Expected()), "");
  }

  // The logger changes in place, on the same port.
  ChangeInPlace(*rig, row, change);
  const Readings expected = rig->Expected();

  // The same handle downloads, then a fresh one.
  source = Source(h, row, 1);
  ASSERT_NE(source, nullptr);
  const Download again = ProgramDownload(source, row.productType, row.extendedSize, readingsFlags);
  DEVICE_HANDLE* f = Keep(OpenPort(row.order, levels));
  ASSERT_NE(f, nullptr);
  DEVICE_HANDLE* freshSource = Source(f, row, 1);
  ASSERT_NE(freshSource, nullptr);
  const Download fresh =
      ProgramDownload(freshSource, row.productType, row.extendedSize, readingsFlags);
  ASSERT_TRUE(fresh.Ok()) << "the fresh handle: " << fresh.Failure();
  ASSERT_EQ(TripDifference(fresh, expected), "") << "the fresh handle";
  ASSERT_TRUE(again.Ok()) << "the same handle: " << again.Failure();
  EXPECT_EQ(TripDifference(again, expected), "") << "the same handle";
  EXPECT_EQ(DownloadDifference(again, fresh), "") << "the same handle against the fresh one";

  // Saved from each: the same device section, block for block. What is left out: the
  // file's header (its creation time and check value), and the model's part of the
  // section, which holds the computer's times at which the logger's clock was read and the
  // clock's offset from them; what that part means comes back through the loaded files'
  // records and readings below.
  const std::string againPath = Save(source, "again.lcf");
  const std::string freshPath = Save(freshSource, "fresh.lcf");
  EXPECT_EQ(HeadDifference(testsupport::ReadFile(againPath), testsupport::ReadFile(freshPath)), "")
      << "the device section's head, the same handle's file against the fresh one's";
  DEVICE_HANDLE* againFile = Load(againPath);
  DEVICE_HANDLE* freshFile = Load(freshPath);
  ASSERT_NE(againFile->device, nullptr);
  ASSERT_NE(freshFile->device, nullptr);
  EXPECT_EQ(ImageDifference(againFile->device->WorkingImage(), freshFile->device->WorkingImage()),
            "")
      << "the memory image, the same handle's file against the fresh one's";
  const Download fromAgainFile = ProgramDownload(againFile, row.productType, row.extendedSize, 0);
  ASSERT_TRUE(fromAgainFile.Ok()) << "the same handle's file: " << fromAgainFile.Failure();
  EXPECT_EQ(TripDifference(fromAgainFile, expected), "") << "the same handle's file";
}

INSTANTIATE_TEST_SUITE_P(Trips, Redownload, ::testing::ValuesIn(Cases()), CaseName);

// Readings asked from the device with no information read before them: they follow the
// count and the trip the logger holds now, not what the handle's search read.
class ReadingsAlone : public Redownload {};

TEST_P(ReadingsAlone, FollowTheTripNowInTheLogger) {
  const auto& [row, before, change, readingsFlags] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.first);
  rig->Device().Start();
  DEVICE_HANDLE* h = Keep(OpenPort(row.order, kLoggerLevels));
  ASSERT_NE(h, nullptr);
  Download searched;
  ReadConfiguration(h, row.productType, row.extendedSize, 0, searched);
  ASSERT_TRUE(searched.Ok()) << searched.Failure();
  ChangeInPlace(*rig, row, change);
  const Readings expected = rig->Expected();
  Download alone;
  alone.channels.resize(std::min<uint16_t>(searched.general.channelCount, 16));
  const size_t room = std::max({row.first + row.more, row.fewer, row.longer});
  for (uint32_t c = 0; c < alone.channels.size(); ++c) {
    if ((searched.readings.channelMask & (1u << c)) == 0) continue;
    std::vector<READING_ENTRY>& entries = alone.channels[c];
    entries.assign(room, Unwritten());
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, 0xFFFFFFFFu,
                                    kReadFromDevice),
              1)
        << std::hex << Velmora_GetLastError(h);
    entries.resize(std::min<size_t>(request.count, entries.size()));
  }
  alone.readings.readingCount = static_cast<uint32_t>(alone.channels[0].size());
  EXPECT_EQ(TripDifference(alone, expected), "");
}

// The loggers' rows, each change once (the readings' flag is the point of the test).
std::vector<Case> LoggerCases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    if (row.reader) continue;
    for (Change change : {Change::kGrown, Change::kShorterTrip, Change::kLongerTrip}) {
      cases.emplace_back(row, Before::kSearched, change, kReadFromDevice);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Trips, ReadingsAlone, ::testing::ValuesIn(LoggerCases()), CaseName);

// ---- a logger pulled out ----

// A logger type whose logger is pulled out during a download: how its loggers are made (on
// a COM number, or on none until the test maps one), how it is pulled out while it answers
// the read of its reading memory, and how another logger of the type differs from it.
struct PullRow {
  const char* name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  size_t readings;       // the logger's trip
  size_t otherReadings;  // the other logger's trip
  std::function<std::unique_ptr<Rig>(unsigned com)> make;
  // The logger goes while it answers the first read that reaches this far into its
  // reading memory.
  std::function<void(Rig&)> pullDuringReadings;
  // Another serial number.
  std::function<void(Rig&)> renumber;
};
void PrintTo(const PullRow& row, std::ostream* out) { *out << row.name; }

std::vector<PullRow> PullRows() {
  return {
      {"type3",
       {3},
       3,
       16,
       900,
       700,
       [](unsigned com) { return Type3Rig(com); },
       [](Rig& rig) { static_cast<A5Rig&>(rig).Logger().VanishAtReadOf(52 + 400, 5); },
       [](Rig& rig) {
         A5Logger& logger = static_cast<A5Rig&>(rig).Logger();
         Bytes m = logger.Memory();
         m[18] ^= 0x5A;  // the long header's serial number, bytes 16 to 19
         logger.SetMemory(m);
       }},
      {"type14",
       {13, 14},
       14,
       34,
       600,
       450,
       [](unsigned com) { return std::make_unique<Type13Rig>(com, 1); },
       [](Rig& rig) {
         static_cast<Type13Rig&>(rig).Logger().VanishAtReadOf(Type13Logger::kReadingsAddress + 300,
                                                              4);
       },
       [](Rig& rig) {
         Type13Logger& logger = static_cast<Type13Rig&>(rig).Logger();
         Bytes m = logger.Memory();
         m[53] ^= 0x5A;  // the serial number, bytes 52 to 55
         logger.SetMemory(m);
       }},
  };
}

enum class Plugged { kAnotherLogger, kTheSameLogger };
void PrintTo(Plugged p, std::ostream* out) {
  *out << (p == Plugged::kAnotherLogger ? "another logger" : "the same logger");
}

// Six tries of every request, as the types' own profiles make them: a port that cannot be
// opened uses one up in some 70 ms (its opening is tried six times 10 ms apart), so a
// logger plugged in within some 400 ms of the hang-up is found by the retries.
bool SetPullProfiles() { return SetQuickProfiles(6); }

class PulledOut : public ::testing::TestWithParam<std::tuple<PullRow, Plugged>> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetPullProfiles()); }
};

class PulledOutBetweenCalls : public ::testing::TestWithParam<PullRow> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetPullProfiles()); }
};


// A logger pulled out while its readings are read, and another logger of its type (another
// serial number, another trip) or the same logger plugged in at the same COM number: the
// retries reach whichever it is. Another logger ends the download with "different device"
// and not one reading of either; the same logger gives its whole trip.
TEST_P(PulledOut, MidDownloadGivesOnlyTheLoggerItBeganWith) {
  const auto& [row, plugged] = GetParam();
  std::unique_ptr<Rig> first = row.make(kCom);
  first->NewTrip(row.readings);
  first->Device().Start();
  std::unique_ptr<Rig> next = row.make(0);
  if (plugged == Plugged::kAnotherLogger) {
    row.renumber(*next);
    next->NewTrip(50);
    next->NewTrip(row.otherReadings);
  } else {
    next->NewTrip(row.readings);
  }
  next->Device().Start();

  Handle h = Searched(row.order, row.productType, row.extendedSize);
  ASSERT_NE(h, nullptr);

  row.pullDuringReadings(*first);
  const Download d = WhilePluggedIn(*first, *next, kPlugGap, [&] {
    return ProgramDownload(h.get(), row.productType, row.extendedSize, kReadFromDevice);
  });
  ASSERT_TRUE(first->Device().Vanished()) << "the logger was not pulled out during the download";

  if (plugged == Plugged::kTheSameLogger) {
    ASSERT_TRUE(d.Ok()) << d.Failure();
    EXPECT_EQ(TripDifference(d, first->Expected()), "");
    return;
  }
  EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << d.Failure();
  size_t delivered = 0;
  for (const std::vector<READING_ENTRY>& channel : d.channels) {
    delivered += static_cast<size_t>(std::count_if(channel.begin(), channel.end(), Delivered));
  }
  EXPECT_EQ(delivered, 0u) << "readings delivered, "
                           << (d.Ok() ? "and the download succeeded: " +
                                            TripDifference(d, first->Expected())
                                      : d.Failure());
}

// A type-14 logger pulled out while it is programmed, and another one plugged in at its
// COM number: the programming stops there, and not one byte of it reaches the other logger.
TEST(PulledOutWhileProgrammed, WritesNothingToTheLoggerPluggedInAfterIt) {
  ASSERT_TRUE(SetPullProfiles());
  const PullRow row = PullRows()[1];  // type 14
  std::unique_ptr<Rig> first = row.make(kCom);
  first->NewTrip(40);
  first->Device().Start();
  std::unique_ptr<Rig> next = row.make(0);
  row.renumber(*next);
  next->NewTrip(30);
  next->Device().Start();
  Type13Logger& other = static_cast<Type13Rig&>(*next).Logger();
  const std::vector<uint8_t> untouched = other.Memory();

  Handle h = OpenPort(row.order, kLoggerLevels);
  ASSERT_NE(h, nullptr);
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h.get(), &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                            kReadFromDevice),
            1)
      << std::hex << Velmora_GetLastError(h.get());
  std::snprintf(general.description, sizeof general.description, "%s", "Freezer 12 north");

  // The other logger is there as soon as the first goes: the retries of the very write
  // that was cut off reach it.
  static_cast<Type13Rig&>(*first).Logger().VanishAtWrite();
  int32_t error = 0;
  const int32_t programmed = WhilePluggedIn(*first, *next, std::chrono::milliseconds(0), [&] {
    const int32_t result = Velmora_SetInfo(h.get(), &general, nullptr, nullptr, 0, nullptr,
                                           nullptr, nullptr, kReadFromDevice);
    error = Velmora_GetLastError(h.get());
    return result;
  });
  ASSERT_TRUE(first->Device().Vanished()) << "the logger was not pulled out while programmed";
  EXPECT_EQ(programmed, 0);
  EXPECT_EQ(error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << std::hex << error;
  EXPECT_TRUE(other.Writes().empty()) << other.Writes().size() << " writes reached the other logger";
  EXPECT_EQ(other.Memory(), untouched);
}

// A logger pulled out between two calls (the port is closed between them): the next call
// finds it gone, and says so, not that someone else holds the port.
TEST_P(PulledOutBetweenCalls, IsNamedAsGone) {
  const PullRow& row = GetParam();
  std::unique_ptr<Rig> logger = row.make(kCom);
  logger->NewTrip(row.readings);
  logger->Device().Start();
  Handle h = Searched(row.order, row.productType, row.extendedSize);
  ASSERT_NE(h, nullptr);

  logger->Device().PullOut();
  const Download d = ProgramDownload(h.get(), row.productType, row.extendedSize, kReadFromDevice);
  EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_COMMUNICATION)) << d.Failure();
}

INSTANTIATE_TEST_SUITE_P(Loggers, PulledOut,
                         ::testing::Combine(::testing::ValuesIn(PullRows()),
                                            ::testing::Values(Plugged::kAnotherLogger,
                                                              Plugged::kTheSameLogger)),
                         [](const testing::TestParamInfo<std::tuple<PullRow, Plugged>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Plugged::kAnotherLogger
                                       ? "_another_logger"
                                       : "_the_same_logger");
                         });
INSTANTIATE_TEST_SUITE_P(Loggers, PulledOutBetweenCalls, ::testing::ValuesIn(PullRows()),
                         [](const testing::TestParamInfo<PullRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
