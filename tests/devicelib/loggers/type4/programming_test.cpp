// Programming type-4 loggers over a pseudo-terminal, through the C API: settings read back as
// written, only the header bytes that change are sent, and what the logger cannot hold
// (a password other than four digits, a serial text that would read back otherwise, times
// its clock cannot count) is refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devices/com_mapping.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"

namespace {

using namespace type4test;
using testsupport::Hex;

constexpr unsigned kCom = 49;
constexpr int kBase = 2020;

std::string Show(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += Hex(f) + "\n";
  return s;
}

class Type4Programming : public LoggerFixture {
 protected:
  Type4Programming() : LoggerFixture(kCom) {}
  // The logger, and its records as read.
  void Use(const Map& m, const Header& h, size_t area = 2000) {
    LoggerFixture::Use(m, h, {}, area);
    if (HasFatalFailure()) return;
    ASSERT_EQ(ReadRecords(handle_, records_), 1) << std::hex << Error();
  }
  int32_t Program(bool general, bool logging, bool channel, bool extended = false) {
    return Velmora_SetInfo(handle_, general ? &records_.general : nullptr,
                           logging ? &records_.logging : nullptr, nullptr, channel ? 1 : 0,
                           channel ? &records_.channel : nullptr, nullptr,
                           extended ? reinterpret_cast<EXTENDED_INFO*>(records_.extended.data())
                                    : nullptr,
                           1);
  }
  Bytes At(int address, size_t n) const {
    const Bytes m = sim_.Memory();
    return Bytes(m.begin() + address, m.begin() + address + static_cast<int>(n));
  }

  Records records_;
};

TEST_F(Type4Programming, SettingsReadBackAsWritten) {
  for (const Map& m : kMaps) {
    SCOPED_TRACE(m.name);
    Use(m, Header{});
    if (HasFatalFailure()) return;
    Records& r = records_;
    r.logging.interval = 1800;
    r.logging.readingLimit = 900;
    r.channel.blocks[3].highLimit = 5.0;
    r.channel.blocks[3].lowLimit = -2.5;
    r.channel.blocks[3].alarmC = 2.0;
    r.channel.alarmOptionsEnabled = 0x12;
    r.channel.alarmDelay1 = 6;
    r.channel.alarmDelay2 = 3;
    std::strcpy(r.general.description, "Truck 8 north");
    std::strcpy(reinterpret_cast<char*>(r.extended.data() + 20), "Box 9");
    const uint16_t trip = 42;
    std::memcpy(r.extended.data() + 12, &trip, 2);
    ASSERT_EQ(Program(true, true, true, true), 1) << std::hex << Error();
    // The logger keeps tenths of a degree Fahrenheit.
    EXPECT_EQ(A5Logger::GetBE(sim_.Memory(), static_cast<size_t>(m.upper), 2), 410u);
    EXPECT_EQ(static_cast<int16_t>(A5Logger::GetBE(sim_.Memory(), static_cast<size_t>(m.lower), 2)), 275);
    EXPECT_EQ(sim_.Memory()[m.third], 36);

    Records back;
    ASSERT_EQ(ReadRecords(handle_, back), 1) << std::hex << Error();
    EXPECT_EQ(V(back.logging.interval), 1800u);
    EXPECT_EQ(V(back.logging.readingLimit), 900u);
    EXPECT_DOUBLE_EQ(V(back.channel.blocks[3].highLimit), 5.0);
    EXPECT_DOUBLE_EQ(V(back.channel.blocks[3].lowLimit), -2.5);
    EXPECT_DOUBLE_EQ(V(back.channel.blocks[3].alarmC), 2.0);
    EXPECT_EQ(V(back.channel.alarmOptionsEnabled), 0x12);
    EXPECT_EQ(V(back.channel.alarmDelay1), 6);
    EXPECT_EQ(V(back.channel.alarmDelay2), m.counts >= 0 ? 3 : 0);
    EXPECT_STREQ(back.general.description, "Truck 8 north");
    EXPECT_EQ(U16At(back.extended, 12), 42u);
    const std::string text(reinterpret_cast<const char*>(back.extended.data() + 20));
    EXPECT_EQ(text, m.userText >= 0 ? "Box 9" : "");
    EXPECT_STREQ(back.general.serial, "CC250300");
  }
}

// Only the changed description bytes are written between the clock command and the restart;
// the reversed field keeps character i at byte 15 - i.
TEST_F(Type4Programming, ADescriptionChangeWritesOnlyItsBytes) {
  struct Case {
    size_t layout;
    bool paged;
    uint32_t address;  // of the changed character (index 11)
  };
  for (const Case& c : {Case{1, true, 4}, Case{4, false, 16 + 4}}) {
    const Map& m = kMaps[c.layout];
    SCOPED_TRACE(m.name);
    Use(m, Header{});
    if (HasFatalFailure()) return;
    // A first programming settles what the library writes of its own (the recorded zone).
    ASSERT_EQ(Program(true, false, false), 1) << std::hex << Error();
    ASSERT_EQ(ReadRecords(handle_, records_), 1) << std::hex << Error();
    sim_.ClearWrites();
    sim_.Log().Clear();
    std::strcpy(records_.general.description, "Cold store 5");
    ASSERT_EQ(Program(true, false, false), 1) << std::hex << Error();
    const std::vector<Bytes> writes = sim_.Writes();
    ASSERT_EQ(writes.size(), 3u) << Show(writes);
    // The clock command: the kept start (none), the status byte, 10 minutes, 1,500 readings.
    ASSERT_EQ(writes[0].size(), 14u);
    EXPECT_EQ(Hex(Bytes(writes[0].begin(), writes[0].begin() + 2)), "B3 E0");
    EXPECT_EQ(Hex(Bytes(writes[0].begin() + 6, writes[0].end() - 1)), "00 00 00 01 0A 05 DC");
    EXPECT_EQ(writes[0].back(), Sum8(Bytes(writes[0].begin(), writes[0].end() - 1)));
    EXPECT_EQ(Hex(writes[1]), Hex(WriteFrame(c.address, {'5'}, c.paged, kLead)));
    EXPECT_EQ(Hex(writes[2]), Hex(Frame({0xF0, 0x08, 0x01, 0x00, 0xFF}, kLead)));
    // The logger answers the clock command with its command byte alone.
    bool answered = false;
    for (const auto& f : sim_.Log().Frames(simdev::Direction::FromDevice)) {
      answered = answered || Hex(f.bytes) == "B3 E0 93";
    }
    EXPECT_TRUE(answered);
    Records back;
    ASSERT_EQ(ReadRecords(handle_, back), 1);
    EXPECT_STREQ(back.general.description, "Cold store 5");
  }
}

struct LimitCase {
  const char* name;
  uint32_t interval;
  bool percent;
  double percentValue;
  uint32_t limit;
  uint8_t minutesStored;
  uint16_t limitStored;
};

TEST_F(Type4Programming, IntervalsAndLimitsAreHeldToWhatTheLoggerTakes) {
  const LimitCase cases[] = {
      {"30 s", 30, false, 0, 900, 1, 900},
      {"20,000 s", 20000, false, 0, 900, 255, 900},
      {"50 %", 600, true, 50.0, 0, 10, 1000},
      {"limit 0", 600, false, 0, 0, 10, 1},
      {"limit 5,000", 600, false, 0, 5000, 10, 2000},
  };
  const Map& m = kMaps[1];
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Use(m, Header{});
    if (HasFatalFailure()) return;
    records_.logging.interval = c.interval;
    records_.logging.readingLimit = c.limit;
    records_.logging.limitPercent = c.percentValue;
    if (c.percent) records_.logging.flags |= LOGGING_FLAG_LIMIT_PERCENT;
    ASSERT_EQ(Program(false, true, false), 1) << std::hex << Error();
    EXPECT_EQ(sim_.Memory()[m.interval], c.minutesStored);
    EXPECT_EQ(A5Logger::GetBE(sim_.Memory(), static_cast<size_t>(m.limit), 2), c.limitStored);
  }
}

// A size the 2.x logger cannot have leaves the one it has: nothing is written there.
TEST_F(Type4Programming, AnAreaSizeTheLoggerCannotHaveKeepsItsOwn) {
  Use(kMaps[4], Header{}, 4000);
  if (HasFatalFailure()) return;
  records_.general.memoryCapacity = 3000;
  records_.logging.memoryCapacity = 3000;
  sim_.ClearWrites();
  ASSERT_EQ(Program(true, true, false), 1) << std::hex << Error();
  EXPECT_EQ(Hex(At(62, 2)), "0F A0");
  for (const Bytes& w : sim_.Writes()) {
    if (w[1] != 0xE7) continue;
    const uint32_t from = uint32_t{w[3]} << 8 | w[4];
    EXPECT_FALSE(from <= 63 && from + w[2] - 2 > 62) << Hex(w);
  }
  Records back;
  ASSERT_EQ(ReadRecords(handle_, back), 1);
  EXPECT_EQ(back.general.memoryCapacity, 4000u);
}

TEST_F(Type4Programming, ALoggerNotReadyIsNotProgrammed) {
  Use(kMaps[3], Header{});
  if (HasFatalFailure()) return;
  sim_.SetReady(false);
  // What the logger holds now (without the flag the handle answers with the trip it read).
  ASSERT_EQ(ReadRecords(handle_, records_, 1, VMAPI_READ_FROM_DEVICE), 1);
  EXPECT_EQ(records_.general.flags & GENERAL_FLAG_CONDITION, 0);
  EXPECT_NE(records_.logging.flags & LOGGING_FLAG_NOT_READY, 0);
  sim_.ClearWrites();
  std::strcpy(records_.general.description, "Not now");
  EXPECT_EQ(Program(true, false, false), 0);
  EXPECT_EQ(Error(), 0x2000003d);
  EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
}

// A logger that restarts answers the restart command late, within its longer reply window:
// the command is sent once, not again while the logger restarts.
TEST_F(Type4Programming, ALateRestartReplyIsWaitedFor) {
  Use(kMaps[3], Header{});
  if (HasFatalFailure()) return;
  sim_.ClearWrites();
  sim_.DelayCommandReplies(2000);
  ASSERT_EQ(Program(true, true, true), 1) << std::hex << Error();
  const std::vector<Bytes> writes = sim_.Writes();
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const Bytes& w) { return w[1] == 0xF0; }),
            1)
      << Show(writes);
}

// A logger that answers the restart at once may then take its full 4.5 s to start again,
// hearing nothing meanwhile: whoever talks to it next waits for it rather than asking a
// logger that cannot answer. The next call on the handle (the same-device check a program
// makes after an upload); a handle opened on the port right after (another tool, a wizard
// that opens the logger again); or one that reaches the same line through another name, a
// link to it (as the names of /dev/serial/by-id are), behind another COM number.
TEST_F(Type4Programming, NothingGoesToTheLoggerWhileItRestarts) {
  const std::filesystem::path link = std::filesystem::path(std::getenv("OMBRELO_CONFIG_DIR")) / "logger-by-id";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(sim_.PortPath(), link);
  constexpr unsigned kLinkCom = kCom + 100;
  ASSERT_TRUE(simdev::MapComPort(kLinkCom, link.string()));
  const struct {
    const char* name;
    unsigned com;  // the COM number of a new handle; 0: the same handle
  } nexts[] = {{"the same handle", 0}, {"a new handle", kCom}, {"a new handle through a link", kLinkCom}};
  for (const auto& next : nexts) {
    for (const size_t layout : {size_t{1}, size_t{5}}) {
      const Map& m = kMaps[layout];
      SCOPED_TRACE(std::string(m.name) + ", " + next.name);
      Use(m, Header{});
      if (HasFatalFailure()) return;
      sim_.StayBusyAfterRestart(4500);
      const int busyBefore = sim_.FramesWhileBusy();
      ASSERT_EQ(Program(true, true, true), 1) << std::hex << Error();
      if (next.com != 0) {
        Velmora_CloseDevice(handle_);
        handle_ = Velmora_CreateDevice();
        ASSERT_NE(handle_, nullptr);
        ASSERT_EQ(Velmora_InitSerialConnection(handle_, next.com, nullptr, 0), 1);
        uint32_t order[] = {4};
        ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
      }
      ABOUT_INFO about{};
      about.size = ABOUT_INFO_SIZE;
      EXPECT_EQ(Velmora_GetAboutInfo(handle_, &about, VMAPI_READ_FROM_DEVICE), 1) << std::hex << Error();
      EXPECT_STREQ(about.serial, "CC250300");
      EXPECT_EQ(sim_.FramesWhileBusy(), busyBefore);
      sim_.StayBusyAfterRestart(0);
    }
  }
  simdev::UnmapComPort(kLinkCom);
}

// "Start now" is asked with a start condition in start mode 4: the logger starts at once,
// without a start time. Without it the start time the logger holds is kept.
TEST_F(Type4Programming, StartNowStartsAndOtherwiseTheStartTimeIsKept) {
  for (bool now : {true, false}) {
    SCOPED_TRACE(now ? "start now" : "kept");
    Header h;
    h.status = 0x01;  // not logging, a start time held
    h.startMinutes = Minutes(kBase, 2024, 6, 1, 8, 0);
    Use(kMaps[5], h);
    if (HasFatalFailure()) return;
    if (now) {
      records_.logging.flags |= LOGGING_FLAG_START_CONDITION;
      records_.logging.startMode = 4;
    }
    sim_.ClearWrites();
    ASSERT_EQ(Program(false, true, false), 1) << std::hex << Error();
    const Bytes clock = sim_.Writes().at(0);
    ASSERT_EQ(clock[1], 0xE0);
    EXPECT_EQ(sim_.StartMinutes(), now ? 0u : h.startMinutes);
    EXPECT_EQ(clock[9], now ? 0x61 : 0x01);
    Records back;
    ASSERT_EQ(ReadRecords(handle_, back), 1) << std::hex << Error();
    EXPECT_EQ(V(back.logging.startMode), now ? 4 : 8);
    EXPECT_EQ((back.logging.flags & LOGGING_FLAG_START_CONDITION) != 0, now);
    if (!now) {
      EXPECT_EQ(SecondsOf(back.logging.startTime, kBase), int64_t{h.startMinutes} * 60);
    }
  }
}

TEST_F(Type4Programming, AStartDelayFitsItsByte) {
  struct Case {
    uint16_t days, hours, minutes;
    bool accepted;
  };
  for (const Case& c : {Case{0, 1, 30, true}, Case{0, 4, 15, true}, Case{1, 2, 5, false}}) {
    SCOPED_TRACE(testing::Message() << c.days << "d " << c.hours << "h " << c.minutes << "m");
    Use(kMaps[3], Header{});
    if (HasFatalFailure()) return;
    records_.logging.flags |= LOGGING_FLAG_START_CONDITION;
    records_.logging.startMode = 32;
    records_.logging.startTime = {};
    records_.logging.startTime.wDay = c.days;
    records_.logging.startTime.wHour = c.hours;
    records_.logging.startTime.wMinute = c.minutes;
    sim_.ClearWrites();
    const uint32_t minutes = (c.days * 24u + c.hours) * 60u + c.minutes;
    EXPECT_EQ(Program(false, true, false), c.accepted ? 1 : 0);
    if (!c.accepted) {
      EXPECT_EQ(Error(), VMAPI_ERR_BAD_TIMES);
      EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
      continue;
    }
    EXPECT_EQ(sim_.Memory()[33], minutes);
    Records back;
    ASSERT_EQ(ReadRecords(handle_, back), 1);
    EXPECT_EQ(V(back.logging.startMode), 32);
    EXPECT_EQ(V(back.logging.startTime.wMinute), minutes);
  }
}

// A logger that started its trip from a start at a time an hour ago, and is logging: its
// record reports that start (a start condition, at a time). A start the caller chooses in a
// mode the logger does not offer (it offers "at once" and, from firmware 1.2, a delay) is
// refused before anything is sent, so that the running trip goes on; the record written back
// as read keeps the start it holds. A logger that started at that time without a start
// condition reports none: one added to its start is no start as read.
TEST_F(Type4Programming, AStartTheLoggerCannotTakeIsRefusedAndNothingIsSent) {
  struct Case {
    const char* name;
    uint16_t mode;          // 0: the mode as read
    int64_t startShift;     // seconds added to the start as read
    uint16_t spanMinutes;   // a span or delay in the start's fields instead, where not 0
    bool accepted;
    uint8_t status = 0xA1;  // logging, from a start condition, with a start time
  };
  const Case cases[] = {
      {"as read", 0, 0, 0, true},
      {"at a time 3 h ahead (mode 8)", 8, 3 * 3600, 0, false},
      {"after a span of 45 min (mode 16)", 16, 0, 45, false},
      {"at once in mode 2", 2, 0, 0, false},
      {"no mode", 0xFFFF, 0, 0, false},
      {"two modes at once (4 and 32)", 4 | 32, 0, 30, false},
      {"a start condition added to the start as read", 0, 0, 0, false, 0x81},
  };
  for (size_t layout : {size_t{0}, size_t{5}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kMaps[layout].name) + ", " + c.name);
      Header h;
      h.status = c.status;
      h.startMinutes = Minutes(kBase, 2024, 5, 2, 8, 0);
      Use(kMaps[layout], h);
      if (HasFatalFailure()) return;
      LOGGING_INFO& l = records_.logging;
      ASSERT_EQ(V(l.startMode), 8);
      const LOGGING_INFO read = l;
      l.flags |= LOGGING_FLAG_START_CONDITION;
      if (c.mode != 0) l.startMode = c.mode == 0xFFFF ? 0 : c.mode;
      AddSecondsTo(l.startTime, c.startShift);
      if (c.spanMinutes != 0) l.startTime = SYSTEMTIME{0, 0, 0, 0, 0, c.spanMinutes, 0, 0};
      sim_.ClearWrites();
      const uint8_t statusBefore = sim_.Memory()[static_cast<size_t>(kMaps[layout].status)];

      if (c.accepted) {
        ASSERT_EQ(Program(false, true, false), 1) << std::hex << Error();
      } else {
        EXPECT_EQ(Program(false, true, false), 0);
        EXPECT_EQ(Error(), VMAPI_ERR_UNSUPPORTED);
        EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
        EXPECT_EQ(sim_.BeginMinutes(), A5Logger::kNoStart);
      }
      // The logger holds the start it held, and a read reports it as before.
      EXPECT_EQ(sim_.StartMinutes(), h.startMinutes);
      EXPECT_EQ(sim_.Memory()[static_cast<size_t>(kMaps[layout].status)] & 0x60, statusBefore & 0x60);
      Records back;
      ASSERT_EQ(ReadRecords(handle_, back), 1) << std::hex << Error();
      EXPECT_EQ(V(back.logging.startMode), 8);
      EXPECT_EQ(SecondsOf(back.logging.startTime), SecondsOf(read.startTime));
      EXPECT_EQ(back.logging.flags & LOGGING_FLAG_START_CONDITION,
                read.flags & LOGGING_FLAG_START_CONDITION);
    }
  }
}

struct PasswordCase {
  const char* text;
  bool accepted;
  const char* stored;
};

TEST_F(Type4Programming, PasswordsAreUpToFourDigits) {
  const PasswordCase cases[] = {
      {"4321", true, "43 21"}, {"987", true, "98 7F"},    {"", true, "FF 55"},
      {"A1", false, "55 55"},  {"12345", false, "55 55"}, {"1 2", false, "55 55"},
  };
  for (size_t layout : {size_t{0}, size_t{4}}) {
    const Map& m = kMaps[layout];
    for (const PasswordCase& pc : cases) {
      SCOPED_TRACE(testing::Message() << m.name << " '" << pc.text << "'");
      Header h;
      h.password[0] = 0x55;
      h.password[1] = 0x55;
      Use(m, h);
      if (HasFatalFailure()) return;
      ASSERT_EQ(Velmora_ConfirmPassword(handle_, "5555", 0xFFFFFFFF, 0x3), 1) << std::hex << Error();
      sim_.ClearWrites();
      EXPECT_EQ(Velmora_SetPassword(handle_, pc.text, 0xFFFFFFFFu, 0x1, 1), pc.accepted ? 1 : 0)
          << std::hex << Error();
      EXPECT_EQ(Hex(At(m.password, 2)), pc.stored);
      if (!pc.accepted) {
        EXPECT_EQ(Error(), 0x20000019);
        EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
        // Nothing is left waiting: the next programming leaves the password as it is.
        std::strcpy(records_.general.description, "Other");
        ASSERT_EQ(Program(true, false, false), 1) << std::hex << Error();
        EXPECT_EQ(Hex(At(m.password, 2)), "55 55");
        continue;
      }
      // Levels 1: the first protection flag (0x20) only.
      EXPECT_EQ(sim_.Memory()[m.flags] & 0x60, 0x20);
      char back[16] = {};
      ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 1), 1) << std::hex << Error();
      EXPECT_STREQ(back, pc.text);
    }
  }
}

TEST_F(Type4Programming, StoredPasswordBytesReadAsTheirDigits) {
  struct Case {
    uint8_t bytes[2];
    const char* text;
    int32_t error;
  };
  const Case cases[] = {
      {{0x12, 0x3F}, "123", 0},
      {{0xF0, 0x12}, "", 0},
      {{0x1A, 0x23}, "", VMAPI_ERR_PASSWORD_CORRUPT},
      {{0x12, 0xB4}, "", VMAPI_ERR_PASSWORD_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(Bytes(c.bytes, c.bytes + 2)));
    Header h;
    h.password[0] = c.bytes[0];
    h.password[1] = c.bytes[1];
    Use(kMaps[2], h);
    if (HasFatalFailure()) return;
    char back[16] = {'x'};
    ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 1), 1) << std::hex << Error();
    EXPECT_STREQ(back, c.text);
    if (c.error != 0) {
      EXPECT_EQ(Error(), c.error);
    }
  }
  // A buffer of three bytes takes the first two digits.
  Header h;
  h.password[0] = 0x43;
  h.password[1] = 0x21;
  Use(kMaps[2], h);
  ASSERT_EQ(Velmora_ConfirmPassword(handle_, "4321", 0xFFFFFFFF, 0x3), 1);
  char two[3] = {};
  ASSERT_EQ(Velmora_GetPassword(handle_, two, sizeof two, 1), 1);
  EXPECT_STREQ(two, "43");
}

struct SerialCase {
  const char* name;
  uint8_t stored[4];
  const char* text;       // as read
  const char* newText;    // given by the caller, or null: unchanged
  bool accepted;
  const char* written;    // the bytes afterwards
  const char* readBack;   // the text read afterwards
};

TEST_F(Type4Programming, TheSerialIsWrittenOnlyWhenTheCallerChangesIt) {
  const SerialCase cases[] = {
      {"read back unchanged", {0x0C, 0x0F, 0xA1, 0x2C}, "CC250300", nullptr, true, "0C 0F A1 2C",
       "CC250300"},
      {"letters A and I", {0x62, 0x00, 0x10, 0x05}, "AI001005", nullptr, true, "62 00 10 05",
       "AI001005"},
      {"four-digit numbers kept", {0x05, 0xFF, 0xFF, 0xFF}, "BF40954095", nullptr, true,
       "05 FF FF FF", "BF40954095"},
      {"a first byte of 100 or more", {0x9A, 0x0F, 0xA1, 0x2C}, "9A-0250-0300", nullptr, true,
       "9A 0F A1 2C", "9A-0250-0300"},
      {"changed to letters", {0x0C, 0x0F, 0xA1, 0x2C}, "CC250300", "DE123456", true,
       "18 07 B1 C8", "DE123456"},
      {"changed with the prefix FK", {0x0C, 0x0F, 0xA1, 0x2C}, "CC250300", "FKAJ999000", true,
       "63 3E 70 00", "AJ999000"},
      {"changed to the hexadecimal form", {0x0C, 0x0F, 0xA1, 0x2C}, "CC250300", "F1-4095-0001",
       true, "F1 FF F0 01", "F1-4095-0001"},
      {"a text that reads back otherwise", {0x0C, 0x0F, 0xA1, 0x2C}, "CC250300", "9A250300", false,
       "0C 0F A1 2C", "CC250300"},
  };
  const Map& m = kMaps[4];
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.name);
    Header h;
    std::memcpy(h.serial, c.stored, 4);
    Use(m, h);
    if (HasFatalFailure()) return;
    EXPECT_STREQ(records_.general.serial, c.text);
    if (c.newText != nullptr) std::strcpy(records_.general.serial, c.newText);
    std::strcpy(records_.general.description, "Changed");
    sim_.ClearWrites();
    EXPECT_EQ(Program(true, false, false), c.accepted ? 1 : 0) << std::hex << Error();
    if (!c.accepted) {
      EXPECT_EQ(Error(), VMAPI_ERR_PARAMETER);
      EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
    }
    EXPECT_EQ(Hex(At(m.serial, 4)), c.written);
    // The serial names the device the levels were granted for: a new one asks again.
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
    Records back;
    ASSERT_EQ(ReadRecords(handle_, back), 1) << std::hex << Error();
    EXPECT_STREQ(back.general.serial, c.readBack);
  }
}

// The clock counts 24-bit minutes from 1990 plus the year offset: programming raises the
// offset until the clock and the times the logger keeps fit, counts them all from it, and
// refuses times no offset holds.
TEST_F(Type4Programming, TheClockIsCountedFromAYearThatHoldsNow) {
  for (size_t layout : {size_t{0}, size_t{4}}) {
    const Map& m = kMaps[layout];
    SCOPED_TRACE(m.name);
    Header h;
    h.yearOffset = 0;
    h.status = 0x81;
    Use(m, h);
    if (HasFatalFailure()) return;
    // The start the logger holds: 2020-06-01, counted from 1990.
    const uint32_t start1990 = Minutes(1990, 2020, 6, 1);
    sim_.SetStart(start1990);
    sim_.SetClock(0, 0);
    ASSERT_EQ(ReadRecords(handle_, records_), 1);
    records_.general.flags = static_cast<uint16_t>((records_.general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                                   (GENERAL_CLOCK_UTC << GENERAL_CLOCK_MODE_SHIFT));
    ASSERT_EQ(Program(true, true, false), 1) << std::hex << Error();
    const uint8_t offset = sim_.Memory()[m.yearOffset];
    const int base = 1990 + offset;
    const SYSTEMTIME now = plat::GetClock().UtcNow();
    EXPECT_GT(offset, 0);
    EXPECT_NEAR(static_cast<double>(sim_.ClockMinutes()),
                static_cast<double>(SecondsOf(now, base) / 60), 2.0);
    EXPECT_EQ(sim_.StartMinutes(), Minutes(base, 2020, 6, 1));
    Records back;
    ASSERT_EQ(ReadRecords(handle_, back), 1);
    EXPECT_NEAR(static_cast<double>(SecondsOf(back.general.clock)), static_cast<double>(SecondsOf(now)),
                90.0);
    EXPECT_EQ(SecondsOf(back.logging.startTime), SecondsOf(SYSTEMTIME{2020, 6, 0, 1, 0, 0, 0, 0}));
  }
  // A latest reading of 1991 and the clock of today lie too far apart for one base.
  Header h;
  h.yearOffset = 0;
  h.latestMinutes = Minutes(1990, 1991, 3, 1);
  Use(kMaps[1], h);
  if (HasFatalFailure()) return;
  sim_.ClearWrites();
  records_.general.flags = static_cast<uint16_t>((records_.general.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                                 (GENERAL_CLOCK_UTC << GENERAL_CLOCK_MODE_SHIFT));
  EXPECT_EQ(Program(true, false, false), 0);
  EXPECT_EQ(Error(), 0x20000012);
  EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
}

}  // namespace
