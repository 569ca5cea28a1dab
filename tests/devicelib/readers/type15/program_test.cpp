// Programming the base station through the C API: its settings and description, its
// password, its clock and the clearing of its stored loggers, each checked in the frames
// the simulated station took and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelib/context/lib_reg_key.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"

namespace {

using namespace type15test;
using Bytes = std::vector<uint8_t>;

// The type record of the station (32 bytes) as a caller fills it.
struct TypeRecord {
  uint32_t size = 32;
  uint32_t productType = 15;
  uint32_t modes = 0;
  uint32_t offered = 0;
  uint16_t status = 0;
  uint16_t reserved = 0;
  uint16_t unit = 0;
  uint16_t band = 0;
  double value = 0;
};
static_assert(sizeof(TypeRecord) == 32);

class Type15Programming : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    sim_.Start();
    Open();
  }

  // The station's records as a caller reads them before programming.
  void ReadRecords() {
    general_ = GENERAL_INFO{};
    general_.size = GENERAL_INFO_SIZE;
    display_ = DISPLAY_INFO{};
    display_.size = DISPLAY_INFO_SIZE;
    type_ = TypeRecord{};
    ASSERT_EQ(Velmora_GetInfo(handle_, &general_, nullptr, nullptr, 0, nullptr, &display_,
                              reinterpret_cast<EXTENDED_INFO*>(&type_), 1),
              1)
        << std::hex << Error();
  }
  int32_t Program() {
    sim_.Log().Clear();
    return Velmora_SetInfo(handle_, &general_, nullptr, nullptr, 0, nullptr, &display_,
                           reinterpret_cast<EXTENDED_INFO*>(&type_), 1);
  }

  GENERAL_INFO general_{};
  DISPLAY_INFO display_{};
  TypeRecord type_{};
};

TEST_F(Type15Programming, TheSettingsFrameAndItsReadBack) {
  struct Case {
    const char* name;
    double value1;  // seconds
    double value2;  // seconds
    double value3;
    Bytes values;   // auto-off minutes, backlight seconds, contrast as sent
  };
  const Case cases[] = {
      {"as set", 600, 100, 140, {10, 100, 140}},
      // 150 steps of 5 s outlast one minute: value 2 goes out as value 1's count.
      {"backlight held to the auto-off delay", 60, 150, 200, {1, 1, 200}},
      {"backlight within the auto-off delay", 60, 12, 200, {1, 12, 200}},
      {"no auto-off: backlight as set", 0, 150, 7, {0, 150, 7}},
      {"negative values", -120, -5, -3, {0, 0, 0}},
      {"above the bounds", 3600, 500, 300, {30, 180, 255}},
      {"fractions dropped", 659.9, 44.9, 140.7, {10, 44, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadRecords();
    std::strcpy(general_.description, "Dock\x01 7\tB");  // control characters are dropped
    display_.value1 = c.value1;
    display_.value2 = c.value2;
    display_.value3 = c.value3;
    type_.modes = 0x01 | 0x02 | 0x04 | 0x20;
    type_.unit = 2;
    ASSERT_EQ(Program(), 1) << std::hex << Error();
    const auto frames = Requests(0xA4);
    ASSERT_EQ(frames.size(), 1u);
    // Display mode bit 2 goes out clear.
    Bytes expected = {0x80 | 0x03, 0x80};
    expected.insert(expected.end(), c.values.begin(), c.values.end());
    expected.insert(expected.end(), {0, 7, 'D', 'o', 'c', 'k', ' ', '7', 'B'});
    EXPECT_EQ(testsupport::Hex(frames[0]), testsupport::Hex(expected));
    EXPECT_EQ(testsupport::Hex(sim_.Settings()), testsupport::Hex(expected));

    // Read back as it was written: the delay in minutes, the rest as sent.
    ReadRecords();
    EXPECT_STREQ(general_.description, "Dock 7B");
    EXPECT_EQ(V(display_.value1), c.values[0]);
    EXPECT_EQ(V(display_.value2), c.values[1]);
    EXPECT_EQ(V(display_.value3), c.values[2]);
    EXPECT_EQ(type_.modes, 0x23u);
    EXPECT_EQ(type_.unit, 2);
    EXPECT_EQ(V(display_.templateValue), 2);
  }
}

TEST_F(Type15Programming, WritingBackWhatWasReadKeepsTheSettings) {
  const Bytes settings = {0x80 | 0x0D, 0x80, 12, 25, 140, 0, 4, 'B', 'a', 'y', '2'};
  sim_.SetSettings(settings);
  ReadRecords();
  // The program writes the delay back as minutes times the factor the record gives.
  double factor = 0;
  std::memcpy(&factor, reinterpret_cast<const uint8_t*>(&display_) + 84, sizeof factor);
  display_.value1 *= factor;
  ASSERT_EQ(Program(), 1) << std::hex << Error();
  ASSERT_EQ(Requests(0xA4).size(), 1u);
  // All but display mode bit 2, which a programming leaves to the station.
  Bytes written = settings;
  written[0] = 0x80 | 0x09;
  EXPECT_EQ(testsupport::Hex(sim_.Settings()), testsupport::Hex(written));
}

TEST_F(Type15Programming, ThePasswordFrameInBothModesAndRefusedTexts) {
  struct Case {
    const char* text;
    uint32_t levels;
    bool taken;
    Bytes payload;
  };
  const Case cases[] = {
      {"AB12", 0x1107, true, {0x33, 'A', 'B', '1', '2'}},
      {"", 0x1107, true, {0x33, '0', '0', '0', '0'}},
      {"", 0, true, {0x07, '6', '2', '8', '4'}},
      {"WXYZ", 0, true, {0x07, '6', '2', '8', '4'}},
      {"ABCDE", 0x1107, false, {}},      // more than the station keeps
      {"AB", 0x1107, false, {}},         // the station would pad it
      {"A\x01" "BC", 0x1107, false, {}}, // a character the station drops
      {"\xC4" "B12", 0x1107, false, {}},
      // Without protection the station is sent its open password, whatever the text.
      {"AB", 0, true, {0x07, '6', '2', '8', '4'}},
      {"A\x01" "BC", 0, true, {0x07, '6', '2', '8', '4'}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, true, {0x07, '6', '2', '8', '4'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " levels " << c.levels);
    sim_.SetPassword("9999", true);
    sim_.Log().Clear();
    EXPECT_EQ(Velmora_SetPassword(handle_, c.text, 0xFFFF, c.levels, 1), c.taken ? 1 : 0);
    const auto frames = Requests(0xCA);
    if (!c.taken) {
      EXPECT_EQ(Error(), VMAPI_ERR_PARAMETER);
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(sim_.Protected());
      EXPECT_EQ(sim_.Password(), "9999");
      continue;
    }
    ASSERT_EQ(frames.size(), 1u) << std::hex << Error();
    EXPECT_EQ(testsupport::Hex(frames[0]), testsupport::Hex(c.payload));
    // Read back on a new handle: the protection, and the password while it is on.
    Open();
    PASSWORD_INFO info{};
    info.size = PASSWORD_INFO_SIZE;
    ASSERT_EQ(Velmora_PasswordProtection(handle_, &info, 0), 1) << std::hex << Error();
    EXPECT_EQ(V(info.levelsSet), c.levels);
    if (c.levels != 0) {
      char read[32] = {};
      ASSERT_EQ(Velmora_GetPassword(handle_, read, sizeof read, 0x1107), 1);
      EXPECT_EQ(std::string(read), std::string(c.payload.begin() + 1, c.payload.end()));
    }
  }
}

// A new password goes to the station once: later programming sends no password frame.
TEST_F(Type15Programming, ANewPasswordIsSentOnce) {
  ASSERT_EQ(Velmora_SetPassword(handle_, "AB12", 0xFFFF, 0x1107, 1), 1) << std::hex << Error();
  ReadRecords();
  std::strcpy(general_.description, "Bay 3");
  ASSERT_EQ(Program(), 1) << std::hex << Error();
  EXPECT_TRUE(Requests(0xCA).empty());
  EXPECT_EQ(sim_.Password(), "AB12");
  EXPECT_TRUE(sim_.Protected());
}

TEST_F(Type15Programming, TheOpenPasswordIsASetting) {
  CLibRegKey key;
  ASSERT_TRUE(key.Open("Options", CLibRegKey::Access::kWrite));
  for (const auto& [setting, sent] : {std::pair<const char*, const char*>{"1357", "1357"},
                                      {"12345", "6284"},  // not four characters: the default
                                      {"", "6284"}}) {
    SCOPED_TRACE(setting);
    ASSERT_EQ(key.WriteString("StationOpenPassword", setting), 1);
    sim_.Log().Clear();
    ASSERT_EQ(Velmora_SetPassword(handle_, "", 0xFFFF, 0, 1), 1) << std::hex << Error();
    const auto frames = Requests(0xCA);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::string(frames[0].begin() + 1, frames[0].end()), sent);
  }
}

TEST_F(Type15Programming, TheClockIsStampedWithTheComputersLocalTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    int32_t bias;  // minutes, UTC = local + bias
    Bytes payload;
  };
  const Case cases[] = {
      {2025, 3, 14, 15, 9, 26, -120, {0, 0, 0, 0x26, 0x09, 0x17, 0, 0x14, 0x03, 0x01, 0x24, 0x20}},
      {2024, 12, 31, 23, 59, 58, -60, {0, 0, 0, 0x58, 0x59, 0x00, 0, 0x01, 0x01, 0x01, 0x24, 0x20}},
      {2000, 1, 1, 2, 0, 0, 300, {0, 0, 0, 0x00, 0x00, 0x21, 0, 0x31, 0x12, 0x03, 0x96, 0x19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bias);
    const int64_t utc = (Type13Logger::SecondsSince2000(c.year, c.month, c.day, c.hour, c.minute,
                                                        c.second) +
                         946684800) *
                        1000;
    PinnedClock clock(utc, c.bias);
    ScopedClock pinned(&clock);
    ReadRecords();
    ASSERT_EQ(Program(), 1) << std::hex << Error();
    const auto frames = Requests(0xB6);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(testsupport::Hex(frames[0]), testsupport::Hex(c.payload));
    EXPECT_EQ(testsupport::Hex(sim_.Clock()), testsupport::Hex(c.payload));
  }
}

TEST_F(Type15Programming, ClearingTheStoredLoggers) {
  ReadRecords();
  ASSERT_EQ(Program(), 1) << std::hex << Error();
  EXPECT_TRUE(Requests(0xC8).empty());  // not asked

  for (int i = 0; i < 2; ++i) sim_.AddRecord(Type15Station::LoggerRecord(LoggerMemory(Codes(4)), {}));
  Open();
  ReadRecords();
  ASSERT_EQ(V(general_.limit), 2u);
  general_.flags = static_cast<uint16_t>(general_.flags | 0x2000);
  general_.limit = 0;
  ASSERT_EQ(Program(), 1) << std::hex << Error();
  // Area 32 opened, everything cleared, area 32 closed.
  std::vector<std::pair<uint8_t, Bytes>> sequence;
  for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
    const uint8_t code = f.bytes[3];
    if (code == 0xD0 || code == 0xC8 || code == 0xD6) sequence.emplace_back(code, Bytes(f.bytes.begin() + 6, f.bytes.end() - 2));
  }
  ASSERT_EQ(sequence.size(), 3u);
  EXPECT_EQ(sequence[0], (std::pair<uint8_t, Bytes>{0xD0, {32}}));
  EXPECT_EQ(sequence[1], (std::pair<uint8_t, Bytes>{0xC8, {0xFF, 0xFF, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(sequence[2], (std::pair<uint8_t, Bytes>{0xD6, {32}}));
  EXPECT_EQ(sim_.RecordCount(), 0u);
  // The directory is read anew: no stored logger is left to open.
  ReadRecords();
  EXPECT_EQ(V(general_.limit), 0u);
  Confirm();
  EXPECT_EQ(OpenGroup(0), nullptr);
  EXPECT_EQ(Error(), VMAPI_ERR_UNSUPPORTED);
}

}  // namespace
