// Another program reprograms a logger and restarts it while this handle downloads it, after
// the read that fixed the trip: while the ring is read, or while the readings the ring wrote
// over meanwhile are read again. What changed lies outside what tells one trip from another
// (a label, a range, a resolution, a scaling, the channels logged), so only a read of the
// new trip's whole configuration finds it. The download then gives what a fresh handle's
// download gives (the readings, the records the handle holds, the file saved from it), or
// it fails, saying that the logger changed while it was read, and gives no readings.
//
// The reads go as the program's (see trip_rigs.h); the lines are not paced and the loggers'
// clocks stand still, so that the fresh handle reads the memory the first one ended with.
#include <gtest/gtest.h>

#include "tests/devicelib/api/trip_rigs.h"

namespace {

using namespace triptest;

// What another program changes in a logger's memory before it restarts the logger.
using Reprogram = std::function<void(Rig&)>;

// Memory bytes of the logger, changed in place.
Reprogram Poke(std::function<void(Bytes&)> change) {
  return [change](Rig& rig) {
    Bytes m = rig.Device().Memory();
    change(m);
    rig.Device().SetMemory(m);
  };
}
void PutText(Bytes& m, size_t at, size_t n, const std::string& text, bool reversed = false) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    m[reversed ? at + n - 1 - i : at + i] = c;
  }
}

struct Row {
  const char* name;
  std::vector<uint32_t> order;
  uint32_t productType;
  uint32_t extendedSize;
  size_t readings;  // a full ring: readings logged at the first ring read move it on
  std::function<std::unique_ptr<Rig>()> make;
  Reprogram reprogram;
  bool wraps = true;  // false: the logger stops at its limit, and its ring never moves
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> Rows() {
  return {
      // The small header: the description (32-47) and the upper limit (27-28).
      {"type1_label_and_range", {1}, 1, 36, 2100, Type1Rig, Poke([](Bytes& m) {
         PutText(m, 32, 16, "Freezer 9");
         m[27] = 0;
         m[28] = 40;
       })},
      {"type2_label_and_scaling", {2}, 2, 2132, 12100, [] { return std::make_unique<Type2Rig>(); },
       [](Rig& rig) {
         auto& logger = dynamic_cast<Type2Logger&>(rig.Device());
         std::vector<Type2Logger::Channel> channels = logger.Channels();
         channels[0].name = "Inflow";
         channels[0].high = static_cast<int16_t>(channels[0].high * 2);
         logger.SetChannels(channels);
       }},
      // The long header: the description (reversed, 0-15) and the upper limit (45-46).
      {"type3_label_and_range", {3}, 3, 16, 2100, [] { return Type3Rig(); }, Poke([](Bytes& m) {
         PutText(m, 0, 16, "Van 2", true);
         m[45] = 0x01;
         m[46] = 0x90;
       })},
      // Firmware 1.1: the description (reversed, 0-15) and the upper limit (43-44).
      {"type4_label_and_range", {4}, 4, 52, 1500, Type4Rig, Poke([](Bytes& m) {
         PutText(m, 0, 16, "Bay 5", true);
         m[43] = 0x01;
         m[44] = 0x90;
       }), false},
      // The channel labels (192-207) and the resolution (208: 10 to 12 bits).
      {"type10_label_and_resolution", {10}, 10, 60, 1100,
       [] { return std::make_unique<Type10Rig>(2000); }, Poke([](Bytes& m) {
         PutText(m, 192, 16, "Bench 3");
         m[208] = 1;
       })},
      // The humidity channel no longer logged (the enable byte 17).
      {"type10_channel_off", {10}, 10, 60, 1100, [] { return std::make_unique<Type10Rig>(2000); },
       Poke([](Bytes& m) { m[17] = 0x04; })},
      // The description (0-15), the upper alarm (17) and the start delay (48).
      {"type13_label_and_alarm", {13, 14}, 13, 34, 1900,
       [] { return std::make_unique<Type13Rig>(kCom, 0); }, Poke([](Bytes& m) {
         PutText(m, 0, 16, "Dock C");
         m[17] = 90;
         m[48] = 5;
       })},
      {"type14_label_and_alarm", {13, 14}, 14, 34, 1900,
       [] { return std::make_unique<Type13Rig>(kCom, 1); }, Poke([](Bytes& m) {
         PutText(m, 0, 16, "Dock C");
         m[17] = 90;
         m[48] = 5;
       })},
  };
}

enum class When { kRingRead, kReRead };
using Case = std::tuple<Row, When>;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    cases.emplace_back(row, When::kRingRead);
    if (row.wraps) cases.emplace_back(row, When::kReRead);
  }
  return cases;
}
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  const auto& [row, when] = info.param;
  return std::string(row.name) + (when == When::kRingRead ? "_during_the_ring_read" : "_during_the_re_read");
}

// What a handle holds once its download is over: its readings record and channel records,
// as a read without the flag gives them (0: failed).
struct Held {
  int32_t ok = 0;
  READINGS_INFO readings{};
  std::vector<CHANNEL_RECORD> channels;
};
Held HeldBy(DEVICE_HANDLE* h) {
  Held held;
  held.readings.size = READINGS_INFO_SIZE;
  held.channels.resize(16);
  for (CHANNEL_RECORD& c : held.channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
  }
  held.ok = Velmora_GetInfo(h, nullptr, nullptr, &held.readings, 16, held.channels.data(), nullptr,
                            nullptr, 0);
  return held;
}
std::string HeldDifference(const Held& a, const Held& b) {
  std::string out;
  if (testsupport::HexOf(a.readings) != testsupport::HexOf(b.readings)) out += "the readings record; ";
  for (size_t c = 0; c < a.channels.size(); ++c) {
    if (testsupport::HexOf(a.channels[c]) != testsupport::HexOf(b.channels[c])) {
      out += "channel record " + std::to_string(c) + "; ";
    }
  }
  return out;
}

class Reprogrammed : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SetQuickProfiles(3)); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("reprogrammed_" + std::to_string(::getpid()));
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
  std::string Save(DEVICE_HANDLE* h, const char* name) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(Velmora_SaveFileEx(h, path.c_str(), nullptr, &settings), 1)
        << std::hex << Velmora_GetLastError(h);
    return path;
  }
  DEVICE_HANDLE* Load(const std::string& path) {
    DEVICE_HANDLE* h = Keep(Handle(Velmora_CreateDevice()));
    EXPECT_EQ(Velmora_LoadFile(h, path.c_str(), nullptr, 0), 1) << std::hex << Velmora_GetLastError(h);
    return h;
  }

  fs::path dir_;
  std::vector<Handle> handles_;
};

TEST_P(Reprogrammed, AfterTheFixGivesWhatAFreshHandleGivesOrSaysItChanged) {
  const auto& [row, when] = GetParam();
  std::unique_ptr<Rig> rig = row.make();
  rig->NewTrip(row.readings);
  rig->Device().Start();
  DEVICE_HANDLE* h = Keep(Searched(row.order, row.productType, row.extendedSize));
  ASSERT_NE(h, nullptr);

  Rig& logger = *rig;
  const auto restart = [&logger, &row] {
    row.reprogram(logger);
    logger.NewTrip(row.readings);
  };
  const auto ringRead = [&logger](const Bytes& frame) { return logger.IsRingRead(frame); };
  int actions = 1;
  if (when == When::kRingRead) {
    logger.Device().BeforeFrame(ringRead, restart);
  } else {
    // The ring moves on while it is read; while the readings it wrote over are read
    // again, the logger is reprogrammed and restarted.
    logger.Device().BeforeFrame(ringRead, [&logger] { logger.LogOn(10); });
    logger.Device().BeforeFrame(SecondRingRead(logger), restart);
    actions = 2;
  }
  const Download d = ProgramDownload(h, row.productType, row.extendedSize, 0);
  ASSERT_EQ(logger.Device().ActionsRun(), actions) << "the logger was not restarted during the read";

  if (!d.Ok()) {
    EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_CHANGED_WHILE_READ)) << d.Failure();
    for (const std::vector<READING_ENTRY>& channel : d.channels) {
      for (const READING_ENTRY& e : channel) ASSERT_FALSE(Delivered(e)) << "readings came with the error";
    }
    return;
  }
  const Held held = HeldBy(h);
  ASSERT_EQ(held.ok, 1) << std::hex << Velmora_GetLastError(h);
  const std::string path = Save(h, "same.lcf");

  DEVICE_HANDLE* f = Keep(OpenPort(row.order, kLoggerLevels));
  ASSERT_NE(f, nullptr);
  const Download fresh = ProgramDownload(f, row.productType, row.extendedSize, 0);
  ASSERT_TRUE(fresh.Ok()) << "the fresh handle: " << fresh.Failure();
  const simdev::LoggedTrip now = rig->Trip().Logged();
  ASSERT_EQ(FirstDelivered(fresh) + static_cast<int64_t>(CountDelivered(fresh) - 1) * now.interval,
            now.sets.back().time)
      << "the fresh handle did not read the new trip";
  const Held freshHeld = HeldBy(f);
  ASSERT_EQ(freshHeld.ok, 1) << std::hex << Velmora_GetLastError(f);
  const std::string freshPath = Save(f, "fresh.lcf");

  EXPECT_EQ(DownloadDifference(d, fresh), "") << "the readings, against a fresh handle's";
  EXPECT_EQ(HeldDifference(held, freshHeld), "") << "the records held, against a fresh handle's";
  EXPECT_EQ(HeadDifference(testsupport::ReadFile(path), testsupport::ReadFile(freshPath)), "")
      << "the device section's head, against a fresh handle's file";
  DEVICE_HANDLE* file = Load(path);
  DEVICE_HANDLE* freshFile = Load(freshPath);
  ASSERT_NE(file->device, nullptr);
  ASSERT_NE(freshFile->device, nullptr);
  EXPECT_EQ(ImageDifference(file->device->WorkingImage(), freshFile->device->WorkingImage()), "")
      << "the memory image saved, against a fresh handle's";
  EXPECT_EQ(HeldDifference(HeldBy(file), HeldBy(freshFile)), "")
      << "the records of the saved file, against a fresh handle's";
}

INSTANTIATE_TEST_SUITE_P(Loggers, Reprogrammed, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace

namespace {

using namespace triptest;

// Another logger of the type answers the read of the new trip (plugged in after the look
// that found the restart): the download names the other device and gives no readings.
TEST(RestartedThenSwapped, IsNamedAsAnotherDevice) {
  Type10Rig rig(2000);
  rig.NewTrip(1100);
  rig.Device().Start();
  Handle h = Searched({10}, 10, 60);
  ASSERT_NE(h, nullptr);
  rig.Device().BeforeFrame([&rig](const Bytes& frame) { return rig.IsRingRead(frame); },
                           [&rig] { rig.NewTrip(1100); });
  // The identity exchanges after the ring read: the look's, then the new trip's read.
  rig.Device().BeforeFrame(
      [&rig, ring = false, identities = 0](const Bytes& frame) mutable {
        ring = ring || rig.IsRingRead(frame);
        return ring && frame.size() > 2 && frame[2] == 0xA0 && ++identities == 2;
      },
      [&rig] { rig.Renumber(); });
  const Download d = ProgramDownload(h.get(), 10, 60, 0);
  ASSERT_EQ(rig.Device().ActionsRun(), 2) << "the new trip was not read after the look";
  EXPECT_EQ(d.error, static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE)) << d.Failure();
  for (const std::vector<READING_ENTRY>& channel : d.channels) {
    for (const READING_ENTRY& e : channel) ASSERT_FALSE(Delivered(e)) << "readings came with the error";
  }
}

}  // namespace
