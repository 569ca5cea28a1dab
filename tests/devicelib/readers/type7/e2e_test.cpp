// The hand-held probe instrument (product type 7) end to end: a simulated instrument on a
// pseudo-terminal, reached through the library's C API only. Expected values come from
// what the simulator was given and from formulas worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/devicelib/readers/type7/type7_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace type7test;
using simdev::Arm;
using simdev::Direction;
using simdev::LoggedFrame;

constexpr unsigned kCom = 47;
constexpr uint16_t kRetries = 3;

template <typename T>
T V(T value) {
  return value;
}

class Type7EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(kRetries), 7, COMM_KIND_SERIAL), 1);
    sim_.SetPacing(false);
    SetUpInstrument(sim_);
    sim_.Start();
    Open({7});
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    if (HasFailure()) fastlinktest::PrintLastFrames(sim_.Log());
  }

  void Open(std::vector<uint32_t> order) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
              1);
  }
  int32_t LogOn(const char* name, const char* password) {
    return Velmora_LogOn(handle_, reinterpret_cast<intptr_t>(name),
                         reinterpret_cast<intptr_t>(password));
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // A list read whole: the size first (from the instrument, or with sizeFrom 0 from the
  // handle's own images), then the records with their texts from the images.
  std::vector<uint8_t> ReadList(uint32_t kind, uint32_t item, uint32_t* count, int32_t* result,
                                int32_t sizeFrom = 1) {
    uint32_t needed = 0;
    *result = Velmora_GetExtendedInfo(handle_, 7, kind, item, nullptr, 0, &needed, count, sizeFrom);
    if (*result != 1) return {};
    lastList_.assign(needed + 8, 0);
    *result = Velmora_GetExtendedInfo(handle_, 7, kind, item, lastList_.data(), needed, &needed,
                                      count, 0);
    return lastList_;
  }

  // The records point into lastList_, which holds them until the next list is read.
  std::vector<STORED_READING> StoredReadings(int32_t* result) {
    uint32_t count = 0;
    ReadList(2, 2, &count, result);
    std::vector<STORED_READING> out(count);
    if (*result == 1 && count != 0) std::memcpy(out.data(), lastList_.data(), count * sizeof out[0]);
    return out;
  }

  // The frames the instrument took with a code, payloads only.
  std::vector<std::vector<uint8_t>> Requests(uint8_t code) {
    std::vector<std::vector<uint8_t>> out;
    for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
      if (f.bytes.size() >= 8 && f.bytes[3] == code) {
        out.emplace_back(f.bytes.begin() + 6, f.bytes.end() - 2);
      }
    }
    return out;
  }

  // A template of the instrument without stored readings, made as Anna, that applies its
  // general and display settings and its lists. The instrument's description is changed
  // behind it, so that applying it writes the settings; settings: what the instrument then
  // holds. Null (a failure recorded) when it cannot be made.
  DEVICE_HANDLE* TemplateWithItsLists(std::vector<uint8_t>& settings) {
    sim_.SetStoredReadings({}, 100);
    EXPECT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    DEVICE_HANDLE* templ = Velmora_DeriveTemplate(0, handle_);
    EXPECT_NE(templ, nullptr) << std::hex << Error();
    if (templ == nullptr) return nullptr;
    TEMPLATE_INFO info{};
    info.size = TEMPLATE_INFO_SIZE;
    EXPECT_EQ(Velmora_GetTemplateInfo(templ, 0, &info, nullptr), 1);
    info.displayFieldsA = info.displayFieldsB;
    info.generalFieldsA = info.generalFieldsB;
    info.extendedKindsA = info.extendedKindsB;
    EXPECT_EQ(Velmora_SetTemplateInfo(templ, 0, &info, nullptr), 1);
    settings = sim_.Settings();
    settings.back() = 'B';
    sim_.SetSettings(settings);
    return templ;
  }

  // The bytes of an area the instrument was asked to read out.
  size_t AreaBytesRead(uint8_t area) {
    size_t bytes = 0;
    for (const std::vector<uint8_t>& r : Requests(0xD4)) {
      if (r.size() == 8 && r[0] == area) bytes += r[6] | r[7] << 8;
    }
    return bytes;
  }

  std::string SaveTo(const char* name, uint32_t fileType = 0x100001) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    std::filesystem::remove(path);
    FILE_SAVE_INFO save{};
    save.size = FILE_SAVE_INFO_SIZE;
    save.fileType = fileType;
    EXPECT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &save), 1) << std::hex << Error();
    return path;
  }

  Type7Instrument sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
  std::vector<uint8_t> lastList_;
};

TEST_F(Type7EndToEnd, IdentifiesAndDecodesTheInformation) {
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, &version), 1) << std::hex << Error();
  EXPECT_EQ(V(version.productType), 7u);
  EXPECT_EQ(V(version.firmwareMajor), 1);
  EXPECT_EQ(V(version.firmwareMinor), 20);

  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(handle_, &about, 1), 1) << std::hex << Error();
  EXPECT_STREQ(about.serial, "1234-5678");  // bytes 78 56 34 12, most significant first
  EXPECT_STREQ(about.description, "Kitchen A");

  GENERAL_INFO general{};
  general.size = sizeof general;
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, &display, nullptr, 1),
            1)
      << std::hex << Error();
  EXPECT_EQ(V(general.productType), 7u);
  EXPECT_EQ(V(general.readyPercent), 60 * 100 / 75);  // battery value 60 of 75
  EXPECT_EQ(general.flags & 0x0001, 0x0001);           // battery good
  EXPECT_EQ(general.flags & 0x0004, 0x0004);           // readings held
  EXPECT_STREQ(general.description, "Kitchen A");
  EXPECT_DOUBLE_EQ(V(display.value1), 5 * 60.0);
  EXPECT_DOUBLE_EQ(V(display.value2), 20.0);
  EXPECT_DOUBLE_EQ(V(display.value3), 153.0);
  EXPECT_EQ(V(display.templateValue), 1);  // Celsius: bit 7 of the flags clear

  // The clock: the instrument's own time, a minute ahead of the host.
  sim_.SetClockOffset(60);
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            1);
  const int64_t expected = sim_.UtcSecondsSince2000() + 60;
  std::tm t{};
  t.tm_year = general.clock.wYear - 1900;
  t.tm_mon = general.clock.wMonth - 1;
  t.tm_mday = general.clock.wDay;
  t.tm_hour = general.clock.wHour;
  t.tm_min = general.clock.wMinute;
  t.tm_sec = general.clock.wSecond;
  const int64_t got = static_cast<int64_t>(timegm(&t)) - 946684800;
  EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected), 5.0);
}

TEST_F(Type7EndToEnd, EveryRequestGoesAtTheRateTheInstrumentListensAt) {
  ASSERT_EQ(SetStoredProfile(fastlinktest::HeldRateProfile(7, kRetries), 7, COMM_KIND_SERIAL), 1);
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  ASSERT_EQ(LogOn("anna", "Secret1"), 1) << std::hex << Error();
  int32_t result = 0;
  StoredReadings(&result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  EXPECT_EQ(sim_.MisheardCount(), 0);

  // The switch to the fast rate goes out at 9,600 and is answered at 115,200; the reads
  // that follow go at 115,200, and every plan ends with the switch back.
  bool fastReply = false;
  bool fastRead = false;
  uint32_t listening = 9600;
  for (const LoggedFrame& f : sim_.Log().Frames()) {
    if (f.direction == Direction::ToDevice) {
      EXPECT_EQ(f.lineRate, listening) << testsupport::Hex(f.bytes);
      if (f.bytes[3] == 0xD4 && f.lineRate == 115200) fastRead = true;
    } else if (f.direction == Direction::FromDevice) {
      if (f.bytes.size() > 3 && f.bytes[3] == 0xBB) {
        listening = f.lineRate;
        fastReply = fastReply || f.lineRate == 115200;
      }
    }
  }
  EXPECT_TRUE(fastReply);
  EXPECT_TRUE(fastRead);
  EXPECT_EQ(sim_.ListeningRate(), 9600u);
}

TEST_F(Type7EndToEnd, AnInstrumentWithoutFastRatesNeverHearsASwitch) {
  sim_.SetCommSettings(0x08, 64);  // 9,600 only
  ASSERT_EQ(LogOn("anna", "Secret1"), 1) << std::hex << Error();
  int32_t result = 0;
  EXPECT_EQ(StoredReadings(&result).size(), 3u);
  EXPECT_TRUE(Requests(0xBA).empty());
  EXPECT_EQ(sim_.MisheardCount(), 0);
}

TEST_F(Type7EndToEnd, ALostSwitchReplyStillEndsAtTheRightRate) {
  ASSERT_EQ(LogOn("anna", "Secret1"), 1) << std::hex << Error();
  sim_.Log().Clear();
  // The instrument switches but its reply is lost: the library must find it where it is.
  sim_.LoseReplyTo(0xBA);
  int32_t result = 0;
  const std::vector<STORED_READING> readings = StoredReadings(&result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  EXPECT_EQ(readings.size(), 3u);
  EXPECT_EQ(sim_.ListeningRate(), 9600u);
}

TEST_F(Type7EndToEnd, ReIdentificationCostsOneIdentifyRequest) {
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  sim_.ResetCounts();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1);
  // The instrument answers at the address it was asked at (0): no attempt is lost.
  EXPECT_EQ(sim_.CountOf(0xA0), 3);
}

TEST_F(Type7EndToEnd, LogonFollowsTheUserTable) {
  struct Case {
    const char* name;
    const char* password;
    int32_t result;
  };
  const Case cases[] = {
      {"Anna", "Secret1", 1}, {"ANNA", "Secret1", 1}, {"anna", "secret1", 0},
      {"Bob", "bob", 1},      {"", "", 0},            {"Carl", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    EXPECT_EQ(LogOn(c.name, c.password), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
    }
  }
}

TEST_F(Type7EndToEnd, AnEmptyTableTakesOnlyAnEmptyLogon) {
  sim_.SetArea(1, Type7Instrument::EncodeArea1(Checklist(), {}, true));
  sim_.SetArea(3, Type7Instrument::EncodeArea3({}));
  EXPECT_EQ(LogOn("Anna", "Secret1"), 0);
  EXPECT_EQ(LogOn("", ""), 1) << std::hex << Error();
}

TEST_F(Type7EndToEnd, ADamagedUserTableLogsNobodyOn) {
  for (uint8_t area : {1, 3}) {
    SCOPED_TRACE(area);
    SetUpInstrument(sim_);
    std::vector<uint8_t> bytes = sim_.Area(area);
    bytes[bytes.size() - 1] ^= 0x55;  // its CRC
    sim_.SetArea(area, bytes);
    Open({7});
    EXPECT_EQ(LogOn("Anna", "Secret1"), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_MEMORY_CORRUPT);
    EXPECT_EQ(LogOn("", ""), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_MEMORY_CORRUPT);
  }
}

TEST_F(Type7EndToEnd, ADamagedUserTableIsRepairedByWritingItAnew) {
  sim_.SetStoredReadings({}, 100);
  std::vector<EXTENDED_CHANNEL_TEXTS> entries;
  const std::vector<Type7User> users = {{"Erik", "99", 0x0107, "new"}};
  for (const Type7User& u : users) {
    entries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  }
  const auto size = static_cast<uint32_t>(entries.size() * sizeof entries[0]);
  // A readable table is written only by a user who has logged on.
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(), size, 1, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);

  std::vector<uint8_t> area3 = sim_.Area(3);
  area3.back() ^= 0x55;
  sim_.SetArea(3, area3);
  Open({7});
  ASSERT_EQ(LogOn("Anna", "Secret1"), 0);
  ASSERT_EQ(Error(), VMAPI_ERR_MEMORY_CORRUPT);
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(), size, 1, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(sim_.Area(3), Type7Instrument::EncodeArea3(users));
  EXPECT_EQ(LogOn("Anna", "Secret1"), 0);
  EXPECT_EQ(LogOn("erik", "new"), 1) << std::hex << Error();
}

// The instrument gives up an area that does not read when its update ends. An area 1
// spoilt while it was written (as a memory write taken wrongly would leave it), whose end
// of update then gets a garbled reply: the read-back finds the area given up, and the call
// says the write failed.
TEST_F(Type7EndToEnd, AnUpdateTheInstrumentGaveUpIsNotReportedAsWritten) {
  std::vector<Type7User> more = Users();
  more.push_back({"Carl", "5550123", 0x0005, "c4rl"});
  std::vector<EXTENDED_CHANNEL_TEXTS> entries;
  for (const Type7User& u : more) entries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  SetUpInstrument(sim_, false);
  Open({7});
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  sim_.BeforeFrame([](const std::vector<uint8_t>& f) { return f.size() > 6 && f[3] == 0xD6 && f[6] == 1; },
                   [this] {
                     std::vector<uint8_t> area1 = sim_.Area(1);
                     area1[area1.size() / 2] ^= 0x55;
                     sim_.SetArea(1, area1);
                     sim_.SetCorruptChecksum(Arm::Next);
                   });
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(),
                                    static_cast<uint32_t>(entries.size() * sizeof entries[0]),
                                    static_cast<uint32_t>(entries.size()), 1),
            0);
  sim_.ClearFaults();
  EXPECT_TRUE(sim_.Area(1).empty());
}

// A handle whose user logged on before another program left area 1 unreadable: its
// checklist write would keep no user table, and is refused; the instrument keeps its area.
TEST_F(Type7EndToEnd, AChecklistOverAnUnreadableUserTableIsRefused) {
  SetUpInstrument(sim_, false);
  Open({7});
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  uint32_t count = 0;
  int32_t result = 0;
  std::vector<uint8_t> checklist = ReadList(1, 3, &count, &result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  std::vector<uint8_t> damaged = sim_.Area(1);
  damaged[damaged.size() / 2] ^= 0x55;
  sim_.SetArea(1, damaged);
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 3, checklist.data(), static_cast<uint32_t>(checklist.size()),
                                    count, 1),
            0);
  EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
  EXPECT_EQ(sim_.Area(1), damaged);
}

// Area 1 left unreadable by a write the line cut (cut to a shorter level over the old
// content, whose header still gives the old length), or damaged: a fresh handle, on which
// nobody can log on, writes a user table anew (the one read before, or a new one), and its
// users log on and read the lists.
TEST_F(Type7EndToEnd, AnUnreadableChecklistAreaIsRepairedByAFreshHandlesUserTable) {
  const std::vector<Type7Group> longer = {
      {"Bakery", {{"Bread", 1400, 1000, 0, 0, {"Bake again", "Throw away"}}}},
      {"Cold room", {{"Chicken", 410, 320, 1, 7, {"Discard"}}, {"Fish", 380, 300, 0, 0, {}}}},
      {"Deli", {{"Ham", 410, 320, 0, 2, {}}, {"Salami", 450, 300, 0, 1, {"Slice anew"}}}}};
  std::vector<uint8_t> cut = Type7Instrument::EncodeArea1(longer, Users(), true);
  cut.resize(Type7Instrument::EncodeArea1(Checklist(), Users(), true).size());
  std::vector<uint8_t> damaged = Type7Instrument::EncodeArea1(Checklist(), Users(), true);
  damaged.back() ^= 0x55;
  const std::vector<Type7User> fresh = {{"Erik", "99", 0x0107, "new"}, {"Bob", "4711", 0x0003, "bob"}};
  std::vector<Type7User> more = Users();
  more.push_back({"Carl", "5550123", 0x0005, "c4rl"});
  for (const std::vector<Type7User>& users : {more, fresh}) {
    std::vector<EXTENDED_CHANNEL_TEXTS> entries;
    for (const Type7User& u : users) {
      entries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
    }
    const auto size = static_cast<uint32_t>(entries.size() * sizeof entries[0]);
    for (const std::vector<uint8_t>& area1 : {cut, damaged}) {
      SCOPED_TRACE(std::string(area1 == damaged ? "damaged" : "cut") + ", table of " + users[0].name);
      SetUpInstrument(sim_, false);
      sim_.SetArea(1, area1);
      Open({7});
      ASSERT_EQ(LogOn("Anna", "Secret1"), 0);
      ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(), size,
                                        static_cast<uint32_t>(entries.size()), 1),
                1)
          << std::hex << Error();
      EXPECT_EQ(sim_.Area(3), Type7Instrument::EncodeArea3(users));
      // The instrument reads the table and no checklist: nothing of the table reads as a
      // group.
      const simdev::Type7Lists held = sim_.Lists();
      EXPECT_TRUE(held.whole);
      EXPECT_TRUE(held.groups.empty()) << held.groups.size() << " " << held.groups[0].name;
      EXPECT_EQ(held.users, users);
      for (const Type7User& u : users) {
        SCOPED_TRACE(u.name);
        Open({7});
        ASSERT_EQ(LogOn(u.name.c_str(), u.password.c_str()), 1) << std::hex << Error();
        uint32_t count = 0;
        int32_t result = 0;
        ReadList(4, 1, &count, &result);
        EXPECT_EQ(result, 1) << std::hex << Error();
        EXPECT_EQ(count, users.size());
        ReadList(1, 3, &count, &result);
        EXPECT_EQ(result, 1) << std::hex << Error();
      }
    }
  }
}

TEST_F(Type7EndToEnd, RightsComeFromTheInstrument) {
  // Bob has rights 3: no checklist, no supervisor. He sees his own password only.
  ASSERT_EQ(LogOn("Bob", "bob"), 1) << std::hex << Error();
  uint32_t count = 0;
  int32_t result = 0;
  std::vector<uint8_t> bytes = ReadList(4, 1, &count, &result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  ASSERT_EQ(count, 2u);
  const auto* users = reinterpret_cast<const EXTENDED_CHANNEL_TEXTS*>(bytes.data());
  EXPECT_EQ(users[0].value, 0x0107u);
  EXPECT_STREQ(users[0].c, "Anna");
  EXPECT_EQ(users[0].a, nullptr);
  EXPECT_EQ(users[1].value, 0x0003u);
  EXPECT_STREQ(users[1].a, "bob");
  EXPECT_STREQ(users[1].b, "4711");

  // Writing the checklist needs right 4.
  std::vector<EXTENDED_POINT_ENTRY> records(1);
  records[0].textA = "Soup";
  records[0].textB = "Hot";
  records[0].words[2] = 1;
  records[0].valueA = 60.0;
  records[0].valueB = 90.0;
  sim_.SetStoredReadings({}, 100);
  Open({7});
  ASSERT_EQ(LogOn("Bob", "bob"), 1);
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 1, records.data(),
                                    static_cast<uint32_t>(records.size() * sizeof records[0]), 1, 1),
            0);
  EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
  EXPECT_TRUE(Requests(0xD2).empty());
}

// The instrument guards its information and readings on its own keypad: whatever rights a
// user holds there, logged on through the library that user reads the logging record, the
// trip and the stored readings. The user list still reports the rights as stored.
TEST_F(Type7EndToEnd, EveryUserWhoLogsOnReadsInformationAndReadings) {
  const std::vector<Type7User> users = {{"Anna", "12345678", 0x0107, "Secret1"},
                                        {"Cleo", "31", 0x0104, "c1eo"},
                                        {"Bob", "4711", 0x0003, "bob"},
                                        {"Dirk", "77", 0x0001, "d"},
                                        {"Eva", "8", 0x0000, "eva"}};
  for (const Type7User& user : users) {
    SCOPED_TRACE(user.name);
    sim_.SetArea(1, Type7Instrument::EncodeArea1(Checklist(), users, true));
    sim_.SetArea(3, Type7Instrument::EncodeArea3(users));
    Open({7});
    ASSERT_EQ(LogOn(user.name.c_str(), user.password.c_str()), 1) << std::hex << Error();

    GENERAL_INFO general{};
    general.size = sizeof general;
    LOGGING_INFO logging{};
    logging.size = LOGGING_INFO_SIZE;
    READINGS_INFO trip{};
    trip.size = READINGS_INFO_SIZE;
    EXPECT_EQ(Velmora_GetInfo(handle_, &general, &logging, &trip, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << Error();

    std::vector<READING_ENTRY> entries(4);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.entries = entries.data();
    EXPECT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0), 1)
        << std::hex << Error();
    EXPECT_EQ(V(request.count), 3u);

    uint32_t count = 0;
    int32_t result = 0;
    std::vector<uint8_t> bytes = ReadList(4, 1, &count, &result);
    ASSERT_EQ(result, 1) << std::hex << Error();
    ASSERT_EQ(count, users.size());
    const auto* listed = reinterpret_cast<const EXTENDED_CHANNEL_TEXTS*>(bytes.data());
    for (size_t i = 0; i < users.size(); ++i) EXPECT_EQ(listed[i].value, users[i].rights) << i;
  }
}

// An identify that claims more stored readings than the memory holds (more than it has
// room for at all, or more than its readings area holds) is refused: no reading is made
// up from blank memory.
TEST_F(Type7EndToEnd, AStoredCountBeyondTheMemoryIsRefused) {
  const struct {
    uint32_t room;     // readings the readings area holds
    uint32_t claimed;  // the identify's count
  } rows[] = {{4000, 3232}, {100, 150}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.claimed);
    sim_.SetStoredReadings(Readings(), row.room);
    sim_.ClaimStoredCount(row.claimed);
    Open({7});
    ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    int32_t result = 0;
    uint32_t count = 0;
    ReadList(2, 2, &count, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Error(), VMAPI_ERR_MEMORY_CORRUPT);
    READINGS_INFO trip{};
    trip.size = READINGS_INFO_SIZE;
    EXPECT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, &trip, 0, nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_MEMORY_CORRUPT);
    std::vector<READING_ENTRY> entries(4);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.entries = entries.data();
    EXPECT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0), 0);
  }
}

TEST_F(Type7EndToEnd, StoredReadingsInBothLayouts) {
  for (bool newLayout : {true, false}) {
    SCOPED_TRACE(newLayout);
    sim_.SetFirmware(1, newLayout ? 20 : 19);
    sim_.SetArea(1, Type7Instrument::EncodeArea1(Checklist(), Users(), newLayout));
    sim_.SetStoredReadings(Readings(), 100);
    Open({7});
    ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();

    std::vector<READING_ENTRY> entries(8);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0), 1)
        << std::hex << Error();
    ASSERT_EQ(V(request.count), 3u);
    const std::vector<Type7Reading> given = Readings();
    const uint16_t expectedFlags[] = {0x0002, 0, 0x0008};
    for (size_t i = 0; i < given.size(); ++i) {
      SCOPED_TRACE(i);
      const double celsius = std::round(CelsiusOfTenthsF(given[i].tenthsF) * 10.0) / 10.0;
      EXPECT_NEAR(entries[i].value, celsius, 1e-9);
      EXPECT_EQ(V(entries[i].status), expectedFlags[i]);
      const plat::SYSTEMTIME t = TimeOf(given[i]);
      EXPECT_EQ(V(entries[i].time.wYear), t.wYear);
      EXPECT_EQ(V(entries[i].time.wMonth), t.wMonth);
      EXPECT_EQ(V(entries[i].time.wDay), t.wDay);
      EXPECT_EQ(V(entries[i].time.wHour), t.wHour);
      EXPECT_EQ(V(entries[i].time.wMinute), t.wMinute);
      EXPECT_EQ(V(entries[i].time.wSecond), t.wSecond);
    }

    int32_t result = 0;
    const std::vector<STORED_READING> records = StoredReadings(&result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[0].itemText, "Chicken");
    EXPECT_STREQ(records[0].groupName, "Cold room");
    EXPECT_STREQ(records[0].userName, "Anna");
    if (newLayout) {
      EXPECT_STREQ(records[0].actionText, "Re-cool");
    } else {
      EXPECT_EQ(records[0].actionText, nullptr);
    }
    EXPECT_STREQ(records[1].userName, "Bob");
    EXPECT_EQ(records[2].userName, nullptr);
  }
}

TEST_F(Type7EndToEnd, TheChecklistWrittenIsTheInstrumentsOwnEncoding) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  const std::vector<Type7Group> groups = {
      {"Bakery", {{"Bread", 1400, 1000, 0, 0, {"Bake again", "Throw away"}}}},
      {"Salads", {{"Coleslaw", 410, 320, 1, 3, {}}, {"Potato", 410, 320, 0, 0, {"Chill"}}}},
  };
  std::vector<std::string> optionTexts;
  std::vector<EXTENDED_POINT_ENTRY_WITH_LIST> records;
  for (const Type7Group& g : groups) {
    for (const simdev::Type7Item& it : g.items) {
      std::string list;
      for (const std::string& o : it.options) list += o + '\0';
      list += '\0';
      optionTexts.push_back(list);
    }
  }
  size_t k = 0;
  for (const Type7Group& g : groups) {
    for (const simdev::Type7Item& it : g.items) {
      EXTENDED_POINT_ENTRY_WITH_LIST r{};
      r.entry.words[0] = static_cast<uint16_t>(it.kind << 2);
      r.entry.words[1] = it.value;
      r.entry.words[2] = 2;  // Fahrenheit
      r.entry.textA = it.text.c_str();
      r.entry.textB = g.name.c_str();
      r.entry.valueA = it.lowTenthsF / 10.0;
      r.entry.valueB = it.highTenthsF / 10.0;
      r.textList = optionTexts[k++].data();
      records.push_back(r);
    }
  }
  std::vector<uint8_t> buffer(sizeof(EXTENDED_POINT_LIST_HEADER) + records.size() * sizeof records[0]);
  EXTENDED_POINT_LIST_HEADER header{};
  header.length = sizeof header;
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, records.data(), records.size() * sizeof records[0]);
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 3, buffer.data(),
                                    static_cast<uint32_t>(buffer.size()),
                                    static_cast<uint32_t>(records.size()), 1),
            1)
      << std::hex << Error();
  EXPECT_EQ(sim_.Area(1), Type7Instrument::EncodeArea1(groups, Users(), true));
  EXPECT_EQ(sim_.Area(3), Type7Instrument::EncodeArea3(Users()));

  // Written again unchanged: nothing that changes the instrument goes out, no update is
  // opened or ended.
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 3, buffer.data(),
                                    static_cast<uint32_t>(buffer.size()),
                                    static_cast<uint32_t>(records.size()), 1),
            1)
      << std::hex << Error();
  for (uint8_t code : {0xC0, 0xD0, 0xD2, 0xD6}) EXPECT_TRUE(Requests(code).empty()) << int{code};
}

// A list written back as the instrument holds it, on a line that garbles the reply to an
// update's opening: the call writes nothing, so it opens no update and succeeds, and the
// instrument holds what it held.
TEST_F(Type7EndToEnd, AnUnchangedListWriteSucceedsOnALineThatGarblesAnUpdatesOpening) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  const std::vector<uint8_t> area1 = sim_.Area(1);
  const std::vector<uint8_t> area3 = sim_.Area(3);
  for (const auto& [kind, item] : {std::pair<uint32_t, uint32_t>{1, 3}, {4, 1}}) {
    SCOPED_TRACE(kind);
    uint32_t count = 0;
    int32_t result = 0;
    std::vector<uint8_t> list = ReadList(kind, item, &count, &result);
    ASSERT_EQ(result, 1) << std::hex << Error();
    sim_.BeforeFrame([](const std::vector<uint8_t>& frame) { return frame.size() > 3 && frame[3] == 0xD0; },
                     [this] { sim_.SetCorruptChecksum(Arm::Next); });
    sim_.Log().Clear();
    EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, kind, item, list.data(), static_cast<uint32_t>(list.size()),
                                      count, 1),
              1)
        << std::hex << Error();
    sim_.ClearFaults();
    EXPECT_TRUE(Requests(0xD0).empty());
    EXPECT_EQ(sim_.Area(1), area1);
    EXPECT_EQ(sim_.Area(3), area3);
  }
}

TEST_F(Type7EndToEnd, UsersWrittenAreReadBack) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  const std::vector<Type7User> users = {{"Anna", "12345678", 0x0107, "Secret1"},
                                        {"Dora", "42", 0x0005, "d0ra"}};
  std::vector<EXTENDED_CHANNEL_TEXTS> entries;
  for (const Type7User& u : users) {
    entries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  }
  const size_t checked = sim_.Area(1).size();
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(),
                                    static_cast<uint32_t>(entries.size() * sizeof entries[0]),
                                    static_cast<uint32_t>(entries.size()), 1),
            1)
      << std::hex << Error();
  EXPECT_EQ(sim_.Area(3), Type7Instrument::EncodeArea3(users));
  const simdev::Type7Lists held = sim_.Lists();
  EXPECT_TRUE(held.whole);
  EXPECT_EQ(held.groups, Checklist());
  EXPECT_EQ(held.users, users);
  // The checklist is not written again: area 1 gets its header and what lies behind the
  // bytes its checksum covered.
  for (const std::vector<uint8_t>& w : Requests(0xD2)) {
    const uint32_t address = w[2] | w[3] << 8 | w[4] << 16 | static_cast<uint32_t>(w[5]) << 24;
    const uint32_t count = w[6] | w[7] << 8;
    if (w[0] == 1) {
      EXPECT_TRUE(address == 0 || address + count > checked) << address;
    }
  }

  // Codes of more than eight digits do not fit four bytes.
  entries[1].b = "123456789";
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(),
                                    static_cast<uint32_t>(entries.size() * sizeof entries[0]),
                                    static_cast<uint32_t>(entries.size()), 1),
            0);
  EXPECT_EQ(Error(), VMAPI_ERR_LINKAGE);
}

// Another program changes the lists after this handle read them: a user joins areas 1 and
// 3, and another checklist takes area 1 (the area lengths as that program wrote them).
// Writing back a list read before the change leaves the instrument as a fresh handle's
// write of the same list leaves it, and every user of the table it then holds logs on.
// The handle that read the list has written it once before the change (which changed
// nothing), so that what it read then cannot stand in for what the instrument holds.
TEST_F(Type7EndToEnd, AListReadBeforeAnotherProgramsChangeIsWrittenAsAFreshHandleWouldWriteIt) {
  const std::vector<Type7Group> theirChecklist = {
      {"Bakery", {{"Bread", 1400, 1000, 0, 0, {"Bake again", "Throw away"}}}},
      {"Cold room", {{"Chicken", 410, 320, 1, 7, {"Discard"}}, {"Fish", 380, 300, 0, 0, {}}}},
      {"Deli", {{"Ham", 410, 320, 0, 2, {}}}},
  };
  std::vector<Type7User> joined = Users();
  joined.push_back({"Carl", "5550123", 0x0005, "c4rl"});
  // Anna is no supervisor any more: her write of the table changes only her own entry.
  std::vector<Type7User> demoted = joined;
  demoted[0].rights = 0x0007;
  demoted[1].rights = 0x0103;
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t item;
    std::vector<Type7User> theirs;  // the users the other program writes
    std::vector<Type7Group> list;   // the checklist the instrument holds after the write
    std::vector<Type7User> held;    // and its users
  };
  const Case cases[] = {{"the checklist", 1, 3, joined, Checklist(), joined},
                        {"the user table", 4, 1, joined, theirChecklist, Users()},
                        {"the user table, its writer demoted", 4, 1, demoted, theirChecklist, demoted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The areas the instrument holds after the write, through the handle that read the
    // list (searched) or through a fresh one.
    auto run = [&](bool searched) {
      SetUpInstrument(sim_, false);
      Open({7});
      EXPECT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
      uint32_t count = 0;
      int32_t result = 0;
      ReadList(4, 1, &count, &result);
      EXPECT_EQ(result, 1) << std::hex << Error();
      ReadList(c.kind, c.item, &count, &result);
      EXPECT_EQ(result, 1) << std::hex << Error();
      const auto write = [&] {
        return Velmora_SetExtendedInfo(handle_, 7, c.kind, c.item, lastList_.data(),
                                       static_cast<uint32_t>(lastList_.size()), count, 1);
      };
      if (searched) {
        EXPECT_EQ(write(), 1) << std::hex << Error();
      }
      sim_.SetArea(1, Type7Instrument::EncodeArea1(theirChecklist, c.theirs, true));
      sim_.SetArea(3, Type7Instrument::EncodeArea3(c.theirs));
      if (!searched) {
        Open({7});
        EXPECT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
      }
      EXPECT_EQ(write(), 1) << std::hex << Error();
      return std::vector<std::vector<uint8_t>>{sim_.Area(1), sim_.Area(3)};
    };
    const std::vector<std::vector<uint8_t>> fresh = run(false);
    const std::vector<std::vector<uint8_t>> searched = run(true);
    EXPECT_EQ(testsupport::Hex(searched[0]), testsupport::Hex(fresh[0])) << "area 1";
    EXPECT_EQ(testsupport::Hex(searched[1]), testsupport::Hex(fresh[1])) << "area 3";
    const simdev::Type7Lists held = Type7Instrument::DecodeLists(searched[0], searched[1], true);
    EXPECT_TRUE(held.whole);
    EXPECT_EQ(held.groups, c.list);
    EXPECT_EQ(held.users, c.held);
    for (const Type7User& u : c.held) {
      Open({7});
      EXPECT_EQ(LogOn(u.name.c_str(), u.password.c_str()), 1) << u.name << std::hex << " " << Error();
    }
  }
}

// A checklist read with its option texts and written back as it was read (in a buffer of
// the size the read asked for, nothing behind its texts) leaves the instrument as it was.
TEST_F(Type7EndToEnd, AChecklistReadWithItsOptionsIsWrittenBackAsItWas) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  uint32_t needed = 0;
  uint32_t count = 0;
  ASSERT_EQ(Velmora_GetExtendedInfo(handle_, 7, 1, 3, nullptr, 0, &needed, &count, 1), 1);
  std::vector<uint8_t> list(needed);
  ASSERT_EQ(Velmora_GetExtendedInfo(handle_, 7, 1, 3, list.data(), needed, &needed, &count, 0), 1);
  const std::vector<uint8_t> area1 = sim_.Area(1);
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 3, list.data(), needed, count, 1), 1)
      << std::hex << Error();
  EXPECT_EQ(testsupport::Hex(sim_.Area(1)), testsupport::Hex(area1));
  EXPECT_TRUE(Requests(0xD2).empty());
}

// A template applied with its lists checks that the instrument takes every one before it
// writes anything: a user who may not write the checklist programs nothing, not even the
// settings the template changes.
TEST_F(Type7EndToEnd, ATemplateWhoseListsTheUserMayNotWriteProgramsNothing) {
  std::vector<uint8_t> settings;
  DEVICE_HANDLE* templ = TemplateWithItsLists(settings);
  ASSERT_NE(templ, nullptr);
  const std::vector<uint8_t> area1 = sim_.Area(1);
  const std::vector<uint8_t> area3 = sim_.Area(3);

  Open({7});
  ASSERT_EQ(LogOn("Bob", "bob"), 1) << std::hex << Error();
  sim_.Log().Clear();
  TEMPLATE_INFO result{};
  result.size = TEMPLATE_INFO_SIZE;
  EXPECT_EQ(Velmora_ApplyTemplate(handle_, templ, &result, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
  EXPECT_TRUE(Requests(0xA4).empty());
  EXPECT_TRUE(Requests(0xC0).empty());
  EXPECT_TRUE(Requests(0xD2).empty());
  EXPECT_EQ(sim_.Settings(), settings);
  EXPECT_EQ(sim_.Area(1), area1);
  EXPECT_EQ(sim_.Area(3), area3);

  // Anna may: the settings and both lists go over, and the result says so. The lists are
  // those the template was made from, the checklist with its option texts. Planning both
  // and writing both reads each area from the instrument once.
  Open({7});
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  sim_.Log().Clear();
  EXPECT_EQ(Velmora_ApplyTemplate(handle_, templ, &result, nullptr, 1), 1) << std::hex << Error();
  EXPECT_EQ(result.extendedKindsA, 5u);
  EXPECT_EQ(sim_.Settings().back(), 'A');
  EXPECT_EQ(testsupport::Hex(sim_.Area(1)), testsupport::Hex(area1));
  EXPECT_EQ(sim_.Area(3), area3);
  EXPECT_EQ(AreaBytesRead(1), area1.size() + 13u);  // the status read takes the header too
  EXPECT_EQ(AreaBytesRead(3), area3.size());
  Velmora_CloseDevice(templ);
}

// A template whose list does not go over (the line lost) fails, though it programmed the
// settings: the result record says what the instrument took (the settings, not the lists),
// and the error says why.
TEST_F(Type7EndToEnd, ATemplateWhoseListsAreLostFailsAndSaysWhatItProgrammed) {
  std::vector<uint8_t> settings;
  DEVICE_HANDLE* templ = TemplateWithItsLists(settings);
  ASSERT_NE(templ, nullptr);
  // Another checklist as well: both the settings and the checklist go out.
  sim_.SetArea(1, Type7Instrument::EncodeArea1({{"Deli", {{"Ham", 410, 320, 0, 0, {}}}}}, Users(), true));
  sim_.BeforeFrame([](const std::vector<uint8_t>& frame) { return frame.size() > 3 && frame[3] == 0xD2; },
                   [this] { sim_.SetSilent(Arm::Always); });
  TEMPLATE_INFO result{};
  result.size = TEMPLATE_INFO_SIZE;
  EXPECT_EQ(Velmora_ApplyTemplate(handle_, templ, &result, nullptr, 1), 0);
  EXPECT_NE(result.generalFieldsA, 0);
  EXPECT_EQ(result.extendedKindsA, 0u);
  EXPECT_NE(Error(), 0);
  sim_.SetSilent(Arm::Off);
  EXPECT_EQ(sim_.Settings().back(), 'A');
  Velmora_CloseDevice(templ);
}

// A write of the lists reads what it rebuilds from the instrument once, and nothing more:
// the settings and areas 1 and 3 whole, besides the identity exchange that opens the call
// and the one that opens the write.
TEST_F(Type7EndToEnd, AListWriteReadsEachAreaOnce) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  uint32_t count = 0;
  int32_t result = 0;
  ReadList(4, 1, &count, &result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, lastList_.data(),
                                    static_cast<uint32_t>(lastList_.size()), count, 1),
            1)
      << std::hex << Error();
  EXPECT_EQ(Requests(0xA0).size(), 2u);
  EXPECT_EQ(Requests(0xA2).size(), 1u);
  // The status read that opens the call takes the area-1 header as well.
  EXPECT_EQ(AreaBytesRead(1), sim_.Area(1).size() + 13u);
  EXPECT_EQ(AreaBytesRead(3), sim_.Area(3).size());
  EXPECT_TRUE(Requests(0xD2).empty());
}

// A list form the instrument does not know is refused naming the library module by its
// file, not by where it is installed.
TEST_F(Type7EndToEnd, AnUnknownListFormNamesTheModuleNotItsFolder) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  EXTENDED_CHANNEL_TEXTS entry{0x0107, "Secret1", "12345678", "Anna"};
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 0, &entry, sizeof entry, 1, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_MODULE_OUTDATED);
  char context[256] = "";
  Velmora_GetLastErrorContext(handle_, context, sizeof context);
  EXPECT_NE(std::string(context).find("VMAPI32A"), std::string::npos) << context;
  EXPECT_EQ(std::string(context).find('/'), std::string::npos) << context;
  EXPECT_TRUE(Requests(0xD2).empty());
}

TEST_F(Type7EndToEnd, AGroupTooLargeForItsOffsetsIsRefused) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  // 200 items of 100 options each: far beyond a group's 16-bit offsets.
  std::string options;
  for (int o = 0; o < 100; ++o) options += "Option " + std::to_string(o) + '\0';
  options += '\0';
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back("Item " + std::to_string(1000 + i));
  std::vector<EXTENDED_POINT_ENTRY_WITH_LIST> records(200);
  for (int i = 0; i < 200; ++i) {
    records[i].entry.textA = texts[i].c_str();
    records[i].entry.textB = "Big";
    records[i].entry.words[2] = 1;
    records[i].textList = options.data();
  }
  std::vector<uint8_t> buffer(sizeof(EXTENDED_POINT_LIST_HEADER) + records.size() * sizeof records[0]);
  EXTENDED_POINT_LIST_HEADER header{};
  header.length = sizeof header;
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, records.data(), records.size() * sizeof records[0]);
  EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 3, buffer.data(),
                                    static_cast<uint32_t>(buffer.size()), 200, 1),
            0);
  EXPECT_EQ(Error(), VMAPI_ERR_LINKAGE);
  EXPECT_TRUE(Requests(0xD2).empty());
}

TEST_F(Type7EndToEnd, ASettingsChangeSendsOneFrameAndNoChangeNone) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 1);
  sim_.Log().Clear();
  display.value2 = 30.0;
  ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 1)
      << std::hex << Error();
  const std::vector<std::vector<uint8_t>> writes = Requests(0xA4);
  ASSERT_EQ(writes.size(), 1u);
  std::vector<uint8_t> expected = {0x04 | 0x02, 0, 5, 30, 153, 0, 9};
  const std::string description = "Kitchen A";
  expected.insert(expected.end(), description.begin(), description.end());
  EXPECT_EQ(writes[0], expected);
  EXPECT_EQ(sim_.Settings(), expected);

  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 1)
      << std::hex << Error();
  EXPECT_TRUE(Requests(0xA4).empty());
}

TEST_F(Type7EndToEnd, UnsavedReadingsLockProgrammingUntilSavedAndAgainWhenNewOnesCome) {
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 1);
  display.value2 = 25.0;
  EXPECT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_UNSAVED_DATA);

  SaveTo("type7-lock.vmd");
  EXPECT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 1)
      << std::hex << Error();

  // A reading taken after the save: writes are locked again.
  std::vector<Type7Reading> more = Readings();
  more.push_back({1, 2, 2, 360, 2025, 86400 * 364 + 3600, 0});
  sim_.SetStoredReadings(more, 100);
  display.value2 = 26.0;
  EXPECT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 0, nullptr, &display, nullptr, 1), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_UNSAVED_DATA);
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  logging.flags = 0x0002;  // clear the stored readings
  EXPECT_EQ(Velmora_SetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(sim_.StoredCount(), 4u);
}

TEST_F(Type7EndToEnd, FaultsMidDownloadEndWithAClearError) {
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  struct Case {
    const char* name;
    void (*arm)(Type7Instrument&);
  };
  const Case cases[] = {
      {"silent", [](Type7Instrument& s) { s.SetSilent(Arm::Always); }},
      {"corrupt", [](Type7Instrument& s) { s.SetCorruptChecksum(Arm::Always); }},
      {"cut", [](Type7Instrument& s) { s.SetCutShort(Arm::Always, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.ClearFaults();
    Open({7});
    ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    sim_.Log().Clear();
    c.arm(sim_);
    std::vector<READING_ENTRY> entries(8);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.entries = entries.data();
    EXPECT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 1), 0);
    EXPECT_NE(Error(), 0);
    // Within the retry budget: a few attempts per request of the plan, never an endless run.
    EXPECT_LT(sim_.Log().Frames(Direction::ToDevice).size(), 60u);
    sim_.ClearFaults();
  }
}

TEST_F(Type7EndToEnd, AVanishingInstrumentEndsTheDownload) {
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  sim_.SetVanish(Arm::Next, 4);
  std::vector<READING_ENTRY> entries(8);
  READINGS_REQUEST_KIND2 request{};
  request.size = READINGS_REQUEST_KIND2_SIZE64;
  request.entries = entries.data();
  EXPECT_EQ(Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 1), 0);
  EXPECT_NE(Error(), 0);
}

TEST_F(Type7EndToEnd, SavedWithItsListsAndReloadedIdentical) {
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  int32_t result = 0;
  const std::vector<STORED_READING> live = StoredReadings(&result);
  ASSERT_EQ(result, 1);
  const std::string path = SaveTo("type7-save.vmd");

  DEVICE_HANDLE* file = Velmora_CreateDevice();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(Velmora_LoadFile(file, path.c_str(), nullptr, 0), 1) << std::hex
                                                                  << Velmora_GetLastError(file);
  std::swap(file, handle_);
  const std::vector<STORED_READING> loaded = StoredReadings(&result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  ASSERT_EQ(loaded.size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(loaded[i].value, live[i].value);
    EXPECT_EQ(loaded[i].flags, live[i].flags);
    EXPECT_STREQ(loaded[i].itemText, live[i].itemText);
    EXPECT_STREQ(loaded[i].userName, live[i].userName);
    EXPECT_STREQ(loaded[i].actionText, live[i].actionText);
  }
  uint32_t count = 0;
  ReadList(1, 3, &count, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, 3u);
  ReadList(4, 1, &count, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, 2u);
  std::swap(file, handle_);
  Velmora_CloseDevice(file);
}

TEST_F(Type7EndToEnd, FoundInTheDefaultOrderAndAfterTheOtherTypes) {
  for (const std::vector<uint32_t>& order :
       {std::vector<uint32_t>{}, {13, 14, 7}, {14, 13, 7}, {7, 13}}) {
    SCOPED_TRACE(order.empty() ? 0u : order[0]);
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    if (!order.empty()) {
      ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
                1);
    }
    VERSION_INFO version{};
    version.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(handle_, &version), 1) << std::hex << Error();
    EXPECT_EQ(V(version.productType), 7u);
    // Frames of the other types never make the instrument change its rate.
    EXPECT_EQ(sim_.ListeningRate(), 9600u);
  }
}

TEST_F(Type7EndToEnd, TheClockIsSetByItsMode) {
  sim_.SetStoredReadings({}, 100);
  const char* zone = std::getenv("TZ");
  const std::string saved = zone != nullptr ? zone : "";
  ::setenv("TZ", "UTC-2", 1);  // two hours east of UTC, no daylight time
  ::tzset();
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  GENERAL_INFO general{};
  general.size = sizeof general;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1);
  struct Case {
    uint16_t mode;
    int64_t offset;
  };
  for (const Case c : {Case{GENERAL_CLOCK_LOCAL, 7200}, Case{GENERAL_CLOCK_UTC, 0}}) {
    SCOPED_TRACE(c.mode);
    sim_.SetClockOffset(-12345);
    general.flags = static_cast<uint16_t>((general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                          (c.mode << GENERAL_CLOCK_MODE_SHIFT));
    sim_.Log().Clear();
    ASSERT_EQ(Velmora_SetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    ASSERT_EQ(Requests(0xB6).size(), 1u);
    EXPECT_NEAR(static_cast<double>(sim_.ClockOffset()), static_cast<double>(c.offset), 3.0);
  }
  // Keeping the clock sends no clock.
  general.flags = static_cast<uint16_t>(general.flags & ~GENERAL_FLAG_CLOCK_MODE);
  sim_.Log().Clear();
  ASSERT_EQ(Velmora_SetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1);
  EXPECT_TRUE(Requests(0xB6).empty());
  if (saved.empty()) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", saved.c_str(), 1);
  }
  ::tzset();
}

TEST_F(Type7EndToEnd, TheStoredReadingsInTheThreeExports) {
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  // The values in the first record's unit (Celsius), one decimal, worked out here.
  const char* values[] = {"7.5", "1.7", "-42.8"};
  const char* states[] = {"High", "Ok", "Low"};
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };

  // Comma-delimited: one record a line, every field quoted.
  const std::string csv = read(SaveTo("type7.csv", 2));
  std::vector<std::string> lines;
  for (size_t at = 0; at < csv.size();) {
    const size_t end = csv.find("\r\n", at);
    lines.push_back(csv.substr(at, end - at));
    at = end == std::string::npos ? csv.size() : end + 2;
  }
  ASSERT_EQ(lines.size(), 4u) << csv;
  EXPECT_EQ(lines[0].rfind("\"Date\",\"Time\",\"Product\",\"Process/Location\",\"User\",", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find("Temperature\",\"OK ?\",\"Corrective Action\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"Chicken\",\"Cold room\",\"Anna\",\"7.5\",\"High\",\"Re-cool\""),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\"Milk\",\"Cold room\",\"Bob\",\"1.7\",\"Ok\",\"\""), std::string::npos)
      << lines[2];
  EXPECT_NE(lines[3].find("\"Ice cream\",\"Freezer\",\"\",\"-42.8\",\"Low\""), std::string::npos)
      << lines[3];

  // The text report: the same cells in fixed columns.
  const std::string report = read(SaveTo("type7.txt", 3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(report.find(values[i]), std::string::npos) << report;
    EXPECT_NE(report.find(states[i]), std::string::npos) << report;
  }
  EXPECT_NE(report.find("Corrective Action"), std::string::npos);
  EXPECT_NE(report.find("Re-cool"), std::string::npos);

  // SYLK: a number cell per temperature in column 6, texts around it.
  const std::string sylk = read(SaveTo("type7.slk", 4));
  EXPECT_NE(sylk.find("B;Y4;X8"), std::string::npos) << sylk;
  EXPECT_NE(sylk.find("K\"Chicken\""), std::string::npos) << sylk;
  EXPECT_NE(sylk.find("X6;K7.5"), std::string::npos) << sylk;
  EXPECT_NE(sylk.find("X6;K-42.8"), std::string::npos) << sylk;
  EXPECT_NE(sylk.find("K\"Re-cool\""), std::string::npos) << sylk;
}

}  // namespace

// Every list the handle holds goes over in one call (kind 0): each is taken from what the
// handle read, all of them before the first write reads the instrument's lists anew. A
// list taken after that write would be another program's change, written back as if the
// user had read it.
TEST_F(Type7EndToEnd, EveryListWrittenAtOnceIsTheOneTheHandleRead) {
  sim_.SetStoredReadings({}, 100);
  ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
  uint32_t count = 0;
  int32_t result = 0;
  ReadList(1, 3, &count, &result);
  ASSERT_EQ(result, 1) << std::hex << Error();
  ReadList(4, 1, &count, &result);
  ASSERT_EQ(result, 1) << std::hex << Error();

  // Another program changes a limit and Bob's password, each area keeping its length (the
  // handle's own images then still answer for the lists it read).
  std::vector<Type7Group> theirList = Checklist();
  theirList[0].items[0].highTenthsF = 420;
  std::vector<Type7User> theirs = Users();
  theirs[1].password = "xyz";
  sim_.SetArea(1, Type7Instrument::EncodeArea1(theirList, theirs, true));
  sim_.SetArea(3, Type7Instrument::EncodeArea3(theirs));
  ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 0, 0, nullptr, 0, 0, 1), 1) << std::hex << Error();
  EXPECT_EQ(testsupport::Hex(sim_.Area(1)),
            testsupport::Hex(Type7Instrument::EncodeArea1(Checklist(), Users(), true)));
  EXPECT_EQ(sim_.Area(3), Type7Instrument::EncodeArea3(Users()));
}

// Another program gives area 1 another length (a longer checklist, or a shorter one with
// a user less) after the handle read the lists, or after it wrote its users: every list
// written at once is still the one the handle read or wrote, as an upload of another type
// ends with what its user uploaded.
TEST_F(Type7EndToEnd, EveryListWrittenAtOnceAfterAnotherLengthIsTheOneTheHandleRead) {
  const std::vector<Type7Group> longer = {
      {"Bakery", {{"Bread", 1400, 1000, 0, 0, {"Bake again", "Throw away"}}}},
      {"Cold room", {{"Chicken", 410, 320, 1, 7, {"Discard"}}, {"Fish", 380, 300, 0, 0, {}}}},
      {"Deli", {{"Ham", 410, 320, 0, 2, {}}, {"Salami", 450, 300, 0, 1, {"Slice anew"}}}}};
  const std::vector<Type7Group> shorter = {{"Deli", {{"Ham", 410, 320, 0, 0, {}}}}};
  const std::vector<Type7User> fewer = {Users()[0]};
  std::vector<Type7User> more = Users();
  more.push_back({"Carl", "5550123", 0x0005, "c4rl"});
  std::vector<EXTENDED_CHANNEL_TEXTS> moreEntries;
  for (const Type7User& u : more) {
    moreEntries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  }
  const struct {
    std::vector<Type7Group> groups;
    std::vector<Type7User> users;
    bool writeFirst;
  } rows[] = {{longer, Users(), false}, {shorter, fewer, false}, {longer, Users(), true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.groups.size()) + (row.writeFirst ? " after a write" : ""));
    SetUpInstrument(sim_, false);
    Open({7});
    ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    uint32_t count = 0;
    int32_t result = 0;
    ReadList(1, 3, &count, &result);
    ASSERT_EQ(result, 1) << std::hex << Error();
    const uint32_t checklistCount = count;
    ReadList(4, 1, &count, &result);
    ASSERT_EQ(result, 1) << std::hex << Error();
    const std::vector<Type7User>& handles = row.writeFirst ? more : Users();
    if (row.writeFirst) {
      ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 4, 1, moreEntries.data(),
                                        static_cast<uint32_t>(moreEntries.size() * sizeof moreEntries[0]),
                                        static_cast<uint32_t>(moreEntries.size()), 1),
                1)
          << std::hex << Error();
    }

    sim_.SetArea(1, Type7Instrument::EncodeArea1(row.groups, row.users, true));
    sim_.SetArea(3, Type7Instrument::EncodeArea3(row.users));
    ASSERT_EQ(Velmora_SetExtendedInfo(handle_, 7, 0, 0, nullptr, 0, 0, 1), 1) << std::hex << Error();
    EXPECT_EQ(testsupport::Hex(sim_.Area(1)),
              testsupport::Hex(Type7Instrument::EncodeArea1(Checklist(), handles, true)));
    EXPECT_EQ(sim_.Area(3), Type7Instrument::EncodeArea3(handles));

    // The handle's own images then answer with the lists written, at their lengths.
    for (const auto& [kind, item, expected] :
         {std::tuple<uint32_t, uint32_t, uint32_t>{1, 3, checklistCount},
          {4, 1, static_cast<uint32_t>(handles.size())}}) {
      count = 0;
      ReadList(kind, item, &count, &result, 0);
      ASSERT_EQ(result, 1) << kind << std::hex << " " << Error();
      EXPECT_EQ(count, expected) << kind;
    }
  }
}

// A checklist write the line cut while the instrument read no checklist (the old one given
// up for the user table alone, the new one not yet in place) is finished by the next write
// of the same handle, a write of the users after a logon. Nothing is left to finish when
// nothing of it went over (a bad reply to the update's opening), nor when another program
// wrote the lists since: the next write builds on what the instrument holds. One that went
// through though its last reply was lost counts as written: every list written next is
// written as it left them.
TEST_F(Type7EndToEnd, TheNextWriteFinishesWhatAWriteTheLineCutLeftHalfDone) {
  std::vector<Type7User> more = Users();
  more.push_back({"Carl", "5550123", 0x0005, "c4rl"});
  std::vector<EXTENDED_CHANNEL_TEXTS> entries;
  for (const Type7User& u : more) entries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  const std::vector<Type7Group> theirs = {{"Deli", {{"Ham", 410, 320, 0, 2, {}}}}};
  const std::vector<Type7Group> longer = {
      {"Bakery", {{"Bread", 1400, 1000, 0, 0, {"Bake again", "Throw away"}}}},
      {"Cold room", {{"Chicken", 410, 320, 1, 7, {"Discard"}}, {"Fish", 380, 300, 0, 0, {}}}},
      {"Deli", {{"Ham", 410, 320, 0, 2, {}}, {"Salami", 450, 300, 0, 1, {"Slice anew"}}}}};
  enum class Cut { kOpening, kGivenWay, kLastEnd };
  const struct {
    const char* name;
    Cut cut;
    bool another;          // another program writes the lists after the failed write
    bool everyList;        // the next write: every list (else the users)
    std::vector<Type7Group> groups;  // the lists the instrument then holds
    std::vector<Type7User> users;
  } rows[] = {{"half done", Cut::kGivenWay, false, false, Checklist(), more},
              {"nothing went over", Cut::kOpening, false, false, longer, more},
              {"another program wrote", Cut::kGivenWay, true, false, theirs, more},
              {"it went through", Cut::kLastEnd, false, true, Checklist(), Users()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUpInstrument(sim_, false);
    sim_.SetCommSettings(0x88, 128);
    Open({7});
    ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    uint32_t count = 0;
    int32_t result = 0;
    const std::vector<uint8_t> checklist = ReadList(1, 3, &count, &result);
    ASSERT_EQ(result, 1) << std::hex << Error();
    sim_.SetArea(1, Type7Instrument::EncodeArea1(longer, Users(), true));
    Open({7});
    ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    // The handle reads the lists it writes over: a write of every list after one that went
    // through writes what that one left, not this.
    uint32_t needed = 0;
    uint32_t longerCount = 0;
    ASSERT_EQ(Velmora_GetExtendedInfo(handle_, 7, 1, 3, nullptr, 0, &needed, &longerCount, 1), 1)
        << std::hex << Error();
    switch (row.cut) {
      case Cut::kOpening:
        sim_.BeforeFrame([](const std::vector<uint8_t>& f) { return f.size() > 3 && f[3] == 0xD0; },
                         [this] { sim_.SetCorruptChecksum(Arm::Next); });
        break;
      case Cut::kGivenWay:
        sim_.BeforeFrame([](const std::vector<uint8_t>& f) { return f.size() > 6 && f[3] == 0xD2 && f[6] == 1; },
                         [this] { sim_.SetSilent(Arm::Always); });
        break;
      case Cut::kLastEnd:
        sim_.BeforeFrame([](const std::vector<uint8_t>& f) { return f.size() > 6 && f[3] == 0xD6 && f[6] == 1; },
                         [this] { sim_.SetSilent(Arm::Always); });
        break;
    }
    EXPECT_EQ(Velmora_SetExtendedInfo(handle_, 7, 1, 3, const_cast<uint8_t*>(checklist.data()),
                                      static_cast<uint32_t>(checklist.size()), count, 1),
              0);
    sim_.ClearFaults();
    if (row.cut == Cut::kGivenWay) {
      const simdev::Type7Lists between = sim_.Lists();
      EXPECT_TRUE(between.whole);
      EXPECT_TRUE(between.groups.empty());
    }
    if (row.another) {
      sim_.SetArea(1, Type7Instrument::EncodeArea1(theirs, Users(), true));
      sim_.SetArea(3, Type7Instrument::EncodeArea3(Users()));
    }
    // (Anna stays logged on: a logon in between would read the lists anew.)
    if (!row.everyList) {
      ASSERT_EQ(LogOn("Anna", "Secret1"), 1) << std::hex << Error();
    }
    const int32_t next =
        row.everyList ? Velmora_SetExtendedInfo(handle_, 7, 0, 0, nullptr, 0, 0, 1)
                      : Velmora_SetExtendedInfo(handle_, 7, 4, 1, entries.data(),
                                                static_cast<uint32_t>(entries.size() * sizeof entries[0]),
                                                static_cast<uint32_t>(entries.size()), 1);
    ASSERT_EQ(next, 1) << std::hex << Error();
    const simdev::Type7Lists after = sim_.Lists();
    EXPECT_TRUE(after.whole);
    EXPECT_EQ(after.groups, row.groups);
    EXPECT_EQ(after.users, row.users);
  }
}
