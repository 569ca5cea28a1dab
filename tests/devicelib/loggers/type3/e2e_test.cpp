// Type-3 loggers end to end over a pseudo-terminal, through the C API: the three header
// layouts read, downloaded, programmed and password-protected. Expected values come from the
// memory the test laid out and from formulas worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"

namespace {

using namespace a5test;
using simdev::A5Type3Layout;
using testsupport::Hex;

constexpr unsigned kCom = 45;
constexpr int kBase = 2020;

std::string Show(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += Hex(f) + "\n";
  return s;
}

struct Layout {
  uint8_t minor;
  size_t areaStart;
  size_t areaSize;
};
constexpr Layout kLayouts[] = {{0, 48, 2000}, {1, 52, 1988}, {2, 52, 1996}};

class Type3EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseQuickProfiles());
    sim_.SetLineRate(0);
    sim_.Start();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  // A logger of layout minor holding the header and the codes, opened with order (3).
  void Use(uint8_t minor, Type3Header h, const std::vector<uint8_t>& codes) {
    h.longHeader = minor != 0;
    header_ = h;
    sim_.SetLayout(A5Type3Layout(minor));
    Bytes m = Type3Memory(h);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t c : codes) sets.push_back({c});
    sim_.LogReadings(m, sets);
    sim_.SetMemory(m);
    sim_.SetClock(Minutes(kBase, 2024, 5, 2, 9, 0), 12);
    sim_.SetStart(h.startMinutes);
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    uint32_t order[] = {3};
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1) << std::hex << Error();
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  void Read(GENERAL_INFO& g, LOGGING_INFO& l, READINGS_INFO& r, CHANNEL_RECORD& c) {
    g = {};
    l = {};
    r = {};
    c = {};
    g.size = GENERAL_INFO_SIZE;
    l.size = LOGGING_INFO_SIZE;
    r.size = READINGS_INFO_SIZE;
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, &l, &r, 1, &c, nullptr, nullptr, 0), 1)
        << std::hex << Error();
  }

  std::vector<READING_ENTRY> Readings(uint32_t first, uint32_t last, int32_t* ok) {
    std::vector<READING_ENTRY> entries(2100);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    *ok = Velmora_GetReadingsEx(handle_, READING_KIND_TIMED, &request, 0, first, last, 0);
    entries.resize(*ok == 1 ? request.count : 0);
    return entries;
  }

  Type3Header header_;
  simdev::A5Logger sim_{kCom, A5Type3Layout(2)};
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(Type3EndToEnd, EachLayoutReadsItsRecordsAndReadingsWrappedOrNot) {
  for (const Layout& layout : kLayouts) {
    for (bool wrap : {false, true}) {
      SCOPED_TRACE(testing::Message() << "5." << int{layout.minor} << (wrap ? " wrapped" : ""));
      const size_t logged = wrap ? layout.areaSize + 150 : 400;
      std::vector<uint8_t> codes(logged);
      for (size_t i = 0; i < logged; ++i) codes[i] = static_cast<uint8_t>(30 + (i * 11) % 190);
      Type3Header h;
      h.latestMinutes = Minutes(kBase, 2024, 5, 1, 18, 0);
      h.startMinutes = Minutes(kBase, 2024, 4, 1, 0, 0);
      h.serial[0] |= 0x80;  // the flag bit: the short header shows it as its prefix
      Use(layout.minor, h, codes);
      if (HasFatalFailure()) return;
      GENERAL_INFO g;
      LOGGING_INFO l;
      READINGS_INFO r;
      CHANNEL_RECORD c;
      Read(g, l, r, c);
      if (HasFatalFailure()) return;
      EXPECT_EQ(g.productType, 3u);
      EXPECT_EQ(g.memoryCapacity, layout.areaSize);
      EXPECT_STREQ(g.description, "Truck 7");
      EXPECT_STREQ(g.serial, layout.minor == 0 ? "V05124567" : "M05124567");
      EXPECT_EQ(V(l.interval), 600u);
      EXPECT_EQ(SecondsOf(l.startTime, kBase), int64_t{h.startMinutes} * 60);
      EXPECT_EQ(V(c.kindSelected), 8);
      EXPECT_DOUBLE_EQ(V(c.blocks[3].highLimit), 10.0);
      EXPECT_DOUBLE_EQ(V(c.blocks[3].lowLimit), 0.0);

      // Wrapped, the byte at the write position is given up.
      const size_t held = wrap ? layout.areaSize - 1 : logged;
      EXPECT_EQ(r.readingCount, held);
      EXPECT_EQ((r.flags & READINGS_FLAG_WRAPPED) != 0, wrap);
      int32_t ok = 0;
      const std::vector<READING_ENTRY> all = Readings(0, 0xFFFFFFFFu, &ok);
      ASSERT_EQ(ok, 1) << std::hex << Error();
      ASSERT_EQ(all.size(), held);
      const int64_t latest = int64_t{h.latestMinutes} * 60;
      for (size_t i = 0; i < held; ++i) {
        ASSERT_DOUBLE_EQ(all[i].value, TableDCelsius(codes[logged - held + i])) << i;
        ASSERT_EQ(SecondsOf(all[i].time, kBase), latest - int64_t(held - 1 - i) * 600) << i;
      }
      const std::vector<READING_ENTRY> part = Readings(5, 9, &ok);
      ASSERT_EQ(ok, 1);
      ASSERT_EQ(part.size(), 4u);
      EXPECT_DOUBLE_EQ(part[3].value, all[8].value);
    }
  }
}

// The long header keeps its description from byte 15 down; what programming stores must
// read back.
TEST_F(Type3EndToEnd, ALongHeaderDescriptionReadsBackAsWritten) {
  Use(2, Type3Header{}, {});
  if (HasFatalFailure()) return;
  GENERAL_INFO g;
  LOGGING_INFO l;
  READINGS_INFO r;
  CHANNEL_RECORD c;
  Read(g, l, r, c);
  if (HasFatalFailure()) return;
  sim_.ClearWrites();
  std::strcpy(g.description, "Truck 8");
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  std::vector<Bytes> writes = sim_.Writes();
  // The clock command, one write of the changed character (byte 15 - 6 = 9), the restart:
  // the clock runs on as it was set, and the zone it was set in stays recorded.
  ASSERT_EQ(writes.size(), 3u) << Show(writes);
  EXPECT_EQ(writes[0][1], 0xE0);
  EXPECT_EQ(Hex(writes[1]), Hex(WriteFrame(9, {'8'}))) << Show(writes);
  EXPECT_EQ(Hex(writes[2]), Hex(Frame({0xF0, 0x08, 0x01, 0x00, 0xFF})));
  Read(g, l, r, c);
  EXPECT_STREQ(g.description, "Truck 8");

  // A programming that sets the clock from the computer records the computer's zone with
  // it (byte 51).
  sim_.ClearWrites();
  g.flags = static_cast<uint16_t>((g.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                  GENERAL_CLOCK_LOCAL << GENERAL_CLOCK_MODE_SHIFT);
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  writes = sim_.Writes();
  ASSERT_EQ(writes.size(), 3u) << Show(writes);
  EXPECT_EQ(Hex(Bytes(writes[1].begin(), writes[1].begin() + 5)), "A5 E7 03 A0 33") << Show(writes);
  Read(g, l, r, c);

  // A whole new text reads back too.
  std::strcpy(g.description, "Cold chain 12345");
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  Read(g, l, r, c);
  EXPECT_STREQ(g.description, "Cold chain 12345");
  const Bytes m = sim_.Memory();
  EXPECT_EQ(m[15], 'C');
  EXPECT_EQ(m[0], '5');
}

TEST_F(Type3EndToEnd, AnUnchangedHeaderSendsOnlyTheClockAndTheRestart) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(int{layout.minor});
    Use(layout.minor, Type3Header{}, {});
    if (HasFatalFailure()) return;
    GENERAL_INFO g;
    LOGGING_INFO l;
    READINGS_INFO r;
    CHANNEL_RECORD c;
    Read(g, l, r, c);
    if (HasFatalFailure()) return;
    // One programming settles what the library writes of its own (the hardware version,
    // the recorded zone); the next one with the same records changes nothing.
    ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 1, &c, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    Read(g, l, r, c);
    sim_.ClearWrites();
    ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 1, &c, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    const std::vector<Bytes> writes = sim_.Writes();
    ASSERT_EQ(writes.size(), 2u) << Show(writes);
    EXPECT_EQ(writes[0][1], 0xE0);
    EXPECT_EQ(writes[1][1], 0xF0);
  }
}

// A logger that restarts answers the restart command late, within its longer reply window:
// the command is sent once, not again while the logger restarts.
TEST_F(Type3EndToEnd, ALateRestartReplyIsWaitedFor) {
  Use(2, Type3Header{}, {});
  if (HasFatalFailure()) return;
  GENERAL_INFO g;
  LOGGING_INFO l;
  READINGS_INFO r;
  CHANNEL_RECORD c;
  Read(g, l, r, c);
  if (HasFatalFailure()) return;
  sim_.ClearWrites();
  sim_.DelayCommandReplies(2000);
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 1, &c, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  const std::vector<Bytes> writes = sim_.Writes();
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const Bytes& w) { return w[1] == 0xF0; }),
            1)
      << Show(writes);
}

TEST_F(Type3EndToEnd, ProgrammedSettingsReadBack) {
  Use(1, Type3Header{}, {});
  if (HasFatalFailure()) return;
  GENERAL_INFO g;
  LOGGING_INFO l;
  READINGS_INFO r;
  CHANNEL_RECORD c;
  Read(g, l, r, c);
  if (HasFatalFailure()) return;
  l.interval = 1800;
  l.readingLimit = 900;
  c.blocks[3].highLimit = 5.0;
  c.blocks[3].lowLimit = -2.5;
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 1, &c, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  const Bytes m = sim_.Memory();
  EXPECT_EQ(m[20], 30);
  EXPECT_EQ(A5Logger::GetBE(m, 21, 2), 900u);
  EXPECT_EQ(A5Logger::GetBE(m, 45, 2), 410u);  // 41.0 F
  EXPECT_EQ(static_cast<int16_t>(A5Logger::GetBE(m, 47, 2)), 275);  // 27.5 F
  Read(g, l, r, c);
  EXPECT_EQ(V(l.interval), 1800u);
  EXPECT_EQ(V(l.readingLimit), 900u);
  EXPECT_DOUBLE_EQ(V(c.blocks[3].highLimit), 5.0);
  EXPECT_DOUBLE_EQ(V(c.blocks[3].lowLimit), -2.5);
}

TEST_F(Type3EndToEnd, ALoggerNotReadyIsNotProgrammed) {
  Use(2, Type3Header{}, {});
  if (HasFatalFailure()) return;
  sim_.SetReady(false);
  GENERAL_INFO g;
  LOGGING_INFO l;
  READINGS_INFO r;
  CHANNEL_RECORD c;
  Read(g, l, r, c);
  if (HasFatalFailure()) return;
  EXPECT_EQ(g.flags & GENERAL_FLAG_CONDITION, 0);
  sim_.ClearWrites();
  std::strcpy(g.description, "Not now");
  EXPECT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Error(), 0x2000003d);
  EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
}

// The serial's text does not give back every byte it was made from (the long header drops
// bit 7 of the first byte, and a number above 9,999 prints five digits): programming leaves
// the stored bytes alone unless the caller changed the text.
TEST_F(Type3EndToEnd, ASerialThatDoesNotReadBackIsLeftAlone) {
  Type3Header h;
  h.serial[0] = 0x85;
  h.serial[2] = 0x27;
  h.serial[3] = 0x10;  // 10,000
  Use(2, h, {});
  if (HasFatalFailure()) return;
  GENERAL_INFO g;
  LOGGING_INFO l;
  READINGS_INFO r;
  CHANNEL_RECORD c;
  Read(g, l, r, c);
  if (HasFatalFailure()) return;
  EXPECT_STREQ(g.serial, "M051210000");
  std::strcpy(g.description, "Other");
  ASSERT_EQ(Velmora_SetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
      << std::hex << Error();
  const Bytes m = sim_.Memory();
  EXPECT_EQ(Hex(Bytes(m.begin() + 16, m.begin() + 20)), "85 12 27 10");
}

struct PasswordCase {
  const char* text;
  bool accepted;
  const char* stored;
};

TEST_F(Type3EndToEnd, PasswordsAreUpToFourDigits) {
  const PasswordCase cases[] = {
      {"4321", true, "43 21"}, {"98", true, "98 FF"},  {"", true, "FF FF"},
      {"A1", false, "FF FF"},  {"12345", false, "FF FF"}, {"1 2", false, "FF FF"},
  };
  for (uint8_t minor : {0, 2}) {
    const size_t at = minor == 0 ? 24 : 42;
    for (const PasswordCase& pc : cases) {
      SCOPED_TRACE(testing::Message() << "5." << int{minor} << " '" << pc.text << "'");
      Use(minor, Type3Header{}, {});
      if (HasFatalFailure()) return;
      sim_.ClearWrites();
      EXPECT_EQ(Velmora_SetPassword(handle_, pc.text, 0xFFFFFFFFu, 0x3, 1), pc.accepted ? 1 : 0)
          << std::hex << Error();
      const Bytes m = sim_.Memory();
      EXPECT_EQ(Hex(Bytes(m.begin() + at, m.begin() + at + 2)), pc.stored);
      if (!pc.accepted) {
        EXPECT_EQ(Error(), 0x20000019);
        EXPECT_TRUE(sim_.Writes().empty()) << Show(sim_.Writes());
      } else {
        char back[16] = {};
        ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 1), 1) << std::hex << Error();
        EXPECT_STREQ(back, pc.text);
      }
    }
  }
  // Damaged digits read as the factory password.
  Type3Header h;
  h.password[0] = 0x12;
  h.password[1] = 0xB4;
  Use(2, h, {});
  char back[16] = {};
  ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 1), 1) << std::hex << Error();
  EXPECT_STREQ(back, "8062");
}

}  // namespace

namespace {

// The clock counts 24-bit minutes from 1990 plus the year offset; programming raises the
// offset until the clock and the trip's times fit, and counts all of them from it.
TEST_F(Type3EndToEnd, TheClockIsCountedFromAYearThatHoldsNow) {
  for (uint8_t minor : {0, 2}) {
    SCOPED_TRACE(int{minor});
    Type3Header h;
    h.yearOffset = 0;
    Use(minor, h, {});
    if (HasFatalFailure()) return;
    sim_.SetClock(0, 0);
    GENERAL_INFO g;
    LOGGING_INFO l;
    READINGS_INFO r;
    CHANNEL_RECORD c;
    Read(g, l, r, c);
    if (HasFatalFailure()) return;
    g.flags = static_cast<uint16_t>((g.flags & ~GENERAL_FLAG_CLOCK_MODE) |
                                    (GENERAL_CLOCK_UTC << GENERAL_CLOCK_MODE_SHIFT));
    l.flags |= LOGGING_FLAG_START_CONDITION;
    l.startMode = 8;  // at a time: a day from now
    l.startTime = plat::GetClock().UtcNow();
    AddSecondsTo(l.startTime, 86400);
    ASSERT_EQ(Velmora_SetInfo(handle_, &g, &l, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << Error();
    const Bytes m = sim_.Memory();
    const uint8_t offset = m[minor == 0 ? 20 : 38];
    const int base = 1990 + offset;
    const SYSTEMTIME now = plat::GetClock().UtcNow();
    EXPECT_GT(offset, 0);
    EXPECT_NEAR(static_cast<double>(sim_.ClockMinutes()),
                static_cast<double>(SecondsOf(now, base) / 60), 2.0);
    EXPECT_NEAR(static_cast<double>(sim_.StartMinutes()),
                static_cast<double>(SecondsOf(now, base) / 60 + 1440), 2.0);
    Read(g, l, r, c);
    EXPECT_NEAR(static_cast<double>(SecondsOf(g.clock)), static_cast<double>(SecondsOf(now)), 90.0);
    EXPECT_NEAR(static_cast<double>(SecondsOf(l.startTime)), static_cast<double>(SecondsOf(now) + 86400),
                90.0);
  }
}

}  // namespace
