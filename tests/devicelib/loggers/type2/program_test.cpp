// Programming type-2 loggers over the line: what is written, what comes back, and the
// upgrade of an initialisation of version 2.52 to 3.00.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace {

using namespace type2test;

struct Info {
  GENERAL_INFO g{};
  LOGGING_INFO l{};
  std::vector<CHANNEL_RECORD> ch;
  Info() : ch(4) {
    g.size = GENERAL_INFO_SIZE;
    l.size = LOGGING_INFO_SIZE;
    for (CHANNEL_RECORD& c : ch) c.size = CHANNEL_RECORD_SIZE;
  }
};

// The codes of the record writes and the addresses of the memory writes, in order.
struct Writes {
  std::vector<uint8_t> records;
  std::vector<uint32_t> memory;
};
Writes WritesOf(const std::vector<std::vector<uint8_t>>& frames) {
  Writes w;
  for (const auto& f : frames) {
    if (f.size() > 5 && f[2] == 0xD0) w.records.push_back(f[4]);
    if (f.size() > 6 && f[2] == 0xE3) w.memory.push_back(static_cast<uint32_t>(f[4] << 8 | f[5]));
  }
  return w;
}

const Type2Logger::Variant kAll[] = {Type2Logger::kF204L252, Type2Logger::kF206L300,
                                     Type2Logger::kF302L301};

class Type2Program : public Type2Fixture {
 protected:
  void SetUpLogger(Type2Logger::Variant v) {
    sim_.Reset(v);
    sim_.SetChannels({Linear(), Linear("Level", "cm", 19)});
    Open();
    Confirm();
  }
  int32_t Read(Info& i) {
    return Velmora_GetInfo(handle_, &i.g, &i.l, nullptr, 4, i.ch.data(), nullptr, nullptr, 0);
  }
  int32_t Program(Info& i) {
    return Velmora_SetInfo(handle_, &i.g, &i.l, nullptr, 4, i.ch.data(), nullptr, nullptr, 1);
  }
};

TEST_F(Type2Program, UnchangedSettingsWriteOnlyTheStateRecords) {
  for (const Type2Logger::Variant v : kAll) {
    SCOPED_TRACE(int{v.fMinor});
    SetUpLogger(v);
    // Programmed once with what it holds, then read again and programmed once more with
    // the same settings: the second programming changes nothing.
    Info first;
    ASSERT_EQ(Read(first), 1) << std::hex << Error();
    ASSERT_EQ(Program(first), 1) << std::hex << Error();
    Open();
    Confirm();
    Info i;
    ASSERT_EQ(Read(i), 1) << std::hex << Error();
    sim_.ClearRequests();
    ASSERT_EQ(Program(i), 1) << std::hex << Error();
    const Writes w = WritesOf(sim_.Requests());
    EXPECT_TRUE(w.memory.empty());
    const std::set<uint8_t> allowed = {2, static_cast<uint8_t>(v.fMinor >= 5 || v.fMajor >= 3 ? 9 : 20)};
    for (uint8_t code : w.records) EXPECT_EQ(allowed.count(code), 1u) << "record " << int{code};
    for (uint32_t a : w.memory) ADD_FAILURE() << "memory write at " << a;
  }
}

TEST_F(Type2Program, ProgrammedSettingsComeBack) {
  for (const Type2Logger::Variant v : kAll) {
    SCOPED_TRACE(int{v.fMinor});
    SetUpLogger(v);
    Info i;
    ASSERT_EQ(Read(i), 1) << std::hex << Error();
    std::snprintf(i.g.description, sizeof i.g.description, "%s", "Freezer 12");
    i.l.interval = 1800;
    sim_.ClearRequests();
    ASSERT_EQ(Program(i), 1) << std::hex << Error();
    // The description in its page; the interval as 30 minutes.
    const bool old = v.lMajor < 3;
    EXPECT_EQ(sim_.Text(old ? 32405 : 30083, old ? 21 : 25), "Freezer 12");
    EXPECT_EQ(sim_.Record(5), (std::vector<uint8_t>{0x30, 3}));
    // A new connection reads them back.
    Open();
    Confirm();
    Info back;
    ASSERT_EQ(Read(back), 1) << std::hex << Error();
    EXPECT_STREQ(back.g.description, "Freezer 12");
    EXPECT_EQ(back.l.interval, 1800u);
    EXPECT_EQ(back.g.channelCount, i.g.channelCount);
  }
}

// A logger of firmware 3 that logs on over its oldest samples has filled its memory and
// wrapped: programming it with what it holds leaves it wrapped, so that its whole memory
// still comes back, the oldest sample first.
TEST_F(Type2Program, AWrappedMemoryStaysWrapped) {
  sim_.Reset(Type2Logger::kF302L301);
  Channel a = Linear();
  Channel b = Linear("Level", "cm", 19);
  a.resolution = b.resolution = 12;
  sim_.SetChannels({a, b});
  sim_.SetResolution(12);
  const uint64_t capacity = Type2Logger::kReadingBits / sim_.SampleBits();
  const uint64_t logged = capacity + 77;
  std::vector<std::vector<uint32_t>> samples;
  for (uint64_t i = 0; i < logged; ++i) {
    samples.push_back({static_cast<uint32_t>(i % 4000), static_cast<uint32_t>((i * 7) % 4000)});
  }
  sim_.LogSamples(samples);
  sim_.SetRecord(7, {0, 0, 0, 0});  // no limit: it logs on over its oldest samples
  Open();
  Confirm();
  Info i;
  ASSERT_EQ(Read(i), 1) << std::hex << Error();
  ASSERT_EQ(Program(i), 1) << std::hex << Error();

  Open();
  Confirm();
  // Every whole sample but the oldest one, which the logger overwrites next.
  const uint64_t held = capacity - 1;
  std::vector<READING_ENTRY> entries(held + 1);
  READINGS_REQUEST_KIND2 request{};
  request.size = sizeof request;
  request.entries = entries.data();
  ASSERT_EQ(Velmora_GetReadingsEx(handle_, 2, &request, 0, 0, 0xFFFFFFFFu, 0), 1) << std::hex << Error();
  ASSERT_EQ(request.count, held);
  EXPECT_NEAR(entries[0].value, LinearValue(static_cast<uint32_t>((logged - held) % 4000), 12), 1e-9);
  EXPECT_NEAR(entries[held - 1].value, LinearValue(static_cast<uint32_t>((logged - 1) % 4000), 12), 1e-9);
}

// The channel records alone, as read and with the first channel's limits edited, program
// a logger that keeps a record per channel: a new connection reads the edit back and
// every channel as enabled as it was.
TEST_F(Type2Program, ChannelRecordsAloneProgramWhatTheyHold) {
  for (const Type2Logger::Variant v : {Type2Logger::kF206L300, Type2Logger::kF302L301}) {
    SCOPED_TRACE(int{v.fMinor});
    sim_.Reset(v);
    sim_.SetChannels({Linear(), Linear("Level", "cm", 19)});
    sim_.SetResolution(12);
    Open();
    Confirm();
    for (bool edit : {false, true}) {
      SCOPED_TRACE(edit);
      Info i;
      ASSERT_EQ(Read(i), 1) << std::hex << Error();
      ASSERT_EQ(i.g.channelCount, 2);
      if (edit) {
        i.ch[0].blocks[0].lowLimit = 2.0;
        i.ch[0].blocks[0].highLimit = 8.0;
      }
      ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, 4, i.ch.data(), nullptr,
                                nullptr, 1),
                1)
          << std::hex << Error();
      Open();
      Confirm();
      Info back;
      ASSERT_EQ(Read(back), 1) << std::hex << Error();
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(back.ch[c].flags, i.ch[c].flags);
        EXPECT_DOUBLE_EQ(back.ch[c].blocks[0].lowLimit, i.ch[c].blocks[0].lowLimit);
        EXPECT_DOUBLE_EQ(back.ch[c].blocks[0].highLimit, i.ch[c].blocks[0].highLimit);
      }
    }
  }
}

TEST_F(Type2Program, IntervalsAreKeptInTheLargestUnitThatHoldsThem) {
  struct Case {
    uint32_t seconds;
    uint8_t value;  // BCD
    uint8_t unit;
  };
  const Case cases[] = {{90, 0x90, 2},     {120, 0x02, 3},   {7200, 0x02, 4},
                        {172800, 0x02, 5}, {5940, 0x99, 3},  {1, 0x01, 2}};
  SetUpLogger(Type2Logger::kF206L300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Info i;
    ASSERT_EQ(Read(i), 1) << std::hex << Error();
    i.l.interval = c.seconds;
    ASSERT_EQ(Program(i), 1) << std::hex << Error();
    EXPECT_EQ(sim_.Record(5), (std::vector<uint8_t>{c.value, c.unit}));
    Info back;
    ASSERT_EQ(Read(back), 1) << std::hex << Error();
    EXPECT_EQ(back.l.interval, c.seconds);
  }
}

// An interval that needs three digits in every unit that holds it exactly is another
// interval in any the logger can keep: it is refused, and nothing of the call is sent.
TEST_F(Type2Program, AnIntervalTheLoggerCannotKeepIsRefused) {
  // 3 hours and 10 seconds, 100 minutes, 100 days.
  const uint32_t cases[] = {10810, 6000, 8640000};
  SetUpLogger(Type2Logger::kF206L300);
  for (uint32_t seconds : cases) {
    SCOPED_TRACE(seconds);
    Info i;
    ASSERT_EQ(Read(i), 1) << std::hex << Error();
    const std::vector<uint8_t> held = sim_.Record(5);
    std::strcpy(i.g.description, "Not sent");
    i.l.interval = seconds;
    sim_.ClearRequests();
    EXPECT_EQ(Program(i), 0);
    EXPECT_EQ(Error(), 0x20000012);
    const Writes w = WritesOf(sim_.Requests());
    EXPECT_TRUE(w.records.empty() && w.memory.empty());
    EXPECT_EQ(sim_.Record(5), held);
  }
}

TEST_F(Type2Program, AStartAfterASpanStartsThatLongAfterTheLoggersClock) {
  SetUpLogger(Type2Logger::kF302L301);
  constexpr int64_t kSpan = 86400 + 2 * 3600 + 30 * 60 + 15;
  struct Case {
    const char* name;
    uint16_t mode;
    SYSTEMTIME start;
    int64_t after;  // the start, seconds after the logger's clock; -1: the fixed time given
  };
  const SYSTEMTIME fixed{2024, 3, 0, 2, 6, 45, 0, 0};
  const Case cases[] = {{"after a span", 0x10, SYSTEMTIME{0, 0, 0, 1, 2, 30, 15, 0}, kSpan},
                        {"at a time", 0x08, fixed, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto programming = std::chrono::steady_clock::now();
    Info i;
    ASSERT_EQ(Read(i), 1) << std::hex << Error();
    i.l.startMode = c.mode;
    i.l.startTime = c.start;
    i.l.flags = static_cast<uint16_t>(i.l.flags | LOGGING_FLAG_START_CONDITION);
    ASSERT_EQ(Program(i), 1) << std::hex << Error();
    const int64_t clock = sim_.ClockSeconds();
    // The start was worked out from the logger's clock at some moment of the read and the
    // programming: no further from the clock now than they took, and a second for the
    // whole seconds the clock is read in.
    const int64_t margin = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - programming).count() + 1;
    Open();
    Confirm();
    Info back;
    ASSERT_EQ(Read(back), 1) << std::hex << Error();
    const int64_t want = c.after >= 0 ? clock + c.after : Seconds(fixed);
    EXPECT_LE(std::abs(Seconds(back.l.startTime) - want), margin) << Seconds(back.l.startTime) - want;
  }
}

TEST_F(Type2Program, ALowSupplySendsNothing) {
  SetUpLogger(Type2Logger::kF302L301);
  sim_.SetVoltage(2.9);
  Info i;
  ASSERT_EQ(Read(i), 1) << std::hex << Error();
  EXPECT_EQ(i.g.flags & 0x0001, 0);
  std::snprintf(i.g.description, sizeof i.g.description, "%s", "Not now");
  sim_.ClearRequests();
  EXPECT_EQ(Program(i), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_TOO_HOT) << std::hex << Error();
  const Writes w = WritesOf(sim_.Requests());
  EXPECT_TRUE(w.records.empty());
  EXPECT_TRUE(w.memory.empty());
}

TEST_F(Type2Program, AFailedPageWriteAnnouncesItselfAgain) {
  SetUpLogger(Type2Logger::kF302L301);
  Info i;
  ASSERT_EQ(Read(i), 1) << std::hex << Error();
  std::snprintf(i.g.description, sizeof i.g.description, "%s", "Dock 4");
  sim_.ClearRequests();
  // Every attempt of the page write (three with the profile's 3 retries) is lost; the
  // library then starts over from the record-115 write that announces it.
  sim_.DropPageWrites(3);
  ASSERT_EQ(Program(i), 1) << std::hex << Error();
  EXPECT_EQ(sim_.Text(30083, 25), "Dock 4");
  const auto frames = sim_.Requests();
  int announcements = 0;
  size_t lastPageWrite = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    if (frames[k].size() > 4 && frames[k][2] == 0xD0 && frames[k][4] == 115) ++announcements;
    if (frames[k].size() > 2 && frames[k][2] == 0xE3) lastPageWrite = k;
  }
  EXPECT_GE(announcements, 2);
  ASSERT_GT(lastPageWrite, 0u);
  EXPECT_EQ(frames[lastPageWrite - 1][2], 0xD0);
  EXPECT_EQ(frames[lastPageWrite - 1][4], 115);
}

}  // namespace

namespace {

using namespace type2test;

class Type2Upgrade : public Type2Program {
 protected:
  // An L 2.52 logger with a password, a description and two channels, opened.
  void SetUpOld() {
    sim_.Reset(Type2Logger::kF204L252);
    Channel h = Humidity();
    sim_.SetChannels({Linear(), h});
    sim_.SetPassword("Key 42");
    Open();
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "Key 42", VMAPI_TEXT_LENGTH_AUTO, 0x3), 1)
        << std::hex << Error();
  }
  void ExpectUpgraded(const Info& before) {
    Open();
    VERSION_INFO v{};
    v.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
    EXPECT_EQ(V(v.secondaryMajor), 3);
    EXPECT_EQ(V(v.secondaryMinor), 0);
    EXPECT_EQ(sim_.Page(0)[8], '3');
    // The password moved to its plain place in page 0.
    EXPECT_EQ(sim_.Text(30060, 21), "Key 42");
    ASSERT_EQ(Velmora_ConfirmPassword(handle_, "Key 42", VMAPI_TEXT_LENGTH_AUTO, 0x3), 1)
        << std::hex << Error();
    Info after;
    ASSERT_EQ(Read(after), 1) << std::hex << Error();
    EXPECT_STREQ(after.g.description, before.g.description);
    EXPECT_EQ(after.g.channelCount, before.g.channelCount);
    EXPECT_EQ(after.l.interval, before.l.interval);
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(after.ch[c].kindSelected, before.ch[c].kindSelected);
      const int b = c == 0 ? 3 : 1;
      EXPECT_DOUBLE_EQ(after.ch[c].blocks[b].highLimit, before.ch[c].blocks[b].highLimit);
      EXPECT_DOUBLE_EQ(after.ch[c].blocks[b].lowLimit, before.ch[c].blocks[b].lowLimit);
    }
  }
};

TEST_F(Type2Upgrade, AnOldInitialisationBecomes300WithEveryValue) {
  SetUpOld();
  Info before;
  ASSERT_EQ(Read(before), 1) << std::hex << Error();
  EXPECT_EQ(before.g.flags & 0x0040, 0x0040);  // L below 3
  Info i = before;
  i.g.flags = static_cast<uint16_t>(i.g.flags | 0x0080);
  sim_.ClearRequests();
  ASSERT_EQ(Program(i), 1) << std::hex << Error();
  // Page 0, which says which layout the pages have, goes last.
  const auto frames = sim_.Requests();
  uint32_t lastAddress = 0;
  for (const auto& f : frames) {
    if (f.size() > 6 && f[2] == 0xE3) lastAddress = static_cast<uint32_t>(f[4] << 8 | f[5]);
  }
  EXPECT_EQ(lastAddress, Type2Logger::kPage0);
  ExpectUpgraded(before);
}

// Another program upgrades the logger to 3.00 (and doubles its interval) between this
// handle's search (of 2.52) and its upload, with no read between them: the upload lays its
// settings out as the logger now has its pages and writes back the interval it read, as
// what the upload's own call reads from the logger tells it.
TEST_F(Type2Upgrade, AnUploadAfterAnotherProgramUpgradedTheLoggerTakesItsNewLayout) {
  SetUpOld();
  if (HasFatalFailure()) return;
  Info before;
  ASSERT_EQ(Read(before), 1) << std::hex << Error();
  {
    DEVICE_HANDLE* other = Velmora_CreateDevice();
    ASSERT_NE(other, nullptr);
    uint32_t order[] = {2};
    ASSERT_EQ(Velmora_InitSerialConnection(other, kCom, nullptr, 0), 1);
    ASSERT_EQ(Velmora_SetIdentifyOrder(other, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(other, "Key 42", VMAPI_TEXT_LENGTH_AUTO, 0x3), 1);
    Info theirs;
    ASSERT_EQ(Velmora_GetInfo(other, &theirs.g, &theirs.l, nullptr, 4, theirs.ch.data(), nullptr, nullptr, 0), 1);
    theirs.g.flags = static_cast<uint16_t>(theirs.g.flags | 0x0080);
    theirs.l.interval *= 2;
    EXPECT_EQ(Velmora_SetInfo(other, &theirs.g, &theirs.l, nullptr, 4, theirs.ch.data(), nullptr, nullptr, 1), 1)
        << std::hex << Velmora_GetLastError(other);
    Velmora_CloseDevice(other);
  }
  ASSERT_EQ(sim_.Page(0)[8], '3');

  Info mine = before;
  std::snprintf(mine.g.description, sizeof mine.g.description, "%s", "Freezer 7");
  ASSERT_EQ(Program(mine), 1) << std::hex << Error();
  EXPECT_EQ(sim_.Text(30083, 25), "Freezer 7");
  std::snprintf(before.g.description, sizeof before.g.description, "%s", "Freezer 7");
  ExpectUpgraded(before);
}

TEST_F(Type2Upgrade, AnUpgradeCutShortIsFinishedByTheNextProgramming) {
  // The line fails after each of the upgrade's page writes in turn, until the upgrade
  // needs no more than the line takes.
  int taken = 0;
  for (;; ++taken) {
    SCOPED_TRACE(taken);
    SetUpOld();
    Info before;
    ASSERT_EQ(Read(before), 1) << std::hex << Error();
    Info i = before;
    i.g.flags = static_cast<uint16_t>(i.g.flags | 0x0080);
    sim_.TakePageWrites(taken);
    const int32_t ok = Program(i);
    sim_.TakePageWrites(-1);
    if (ok == 1) break;
    // A clear error, and the logger still says 2.52 over its old pages.
    EXPECT_NE(Error(), 0);
    EXPECT_EQ(sim_.Page(0)[8], '2');
    // The next programming, on the same connection, writes what is missing.
    Info again = before;
    ASSERT_EQ(Program(again), 1) << std::hex << Error();
    ExpectUpgraded(before);
  }
  // Pages 1 to 4 that changed, then page 0.
  EXPECT_GE(taken, 3);
}

}  // namespace

namespace {

using namespace type2test;

std::vector<uint8_t> Framed(std::vector<uint8_t> body, bool sum) {
  std::vector<uint8_t> f = {0x02, 0x01};
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(Type2Logger::Xor8(body.data() + 2, body[1]));
  if (sum) f.push_back(Type2Logger::Sum8(f.data(), f.size()));
  return f;
}

// A description change writes, besides the state records, the one page that holds the
// description, as the logger had it with the new text, count byte first, blank-filled.
TEST_F(Type2Program, ADescriptionChangeSendsExactlyItsPage) {
  struct Case {
    Type2Logger::Variant v;
    uint32_t page;      // address of the page
    uint32_t field;     // address and length of the description
    uint32_t length;
  };
  const Case cases[] = {{Type2Logger::kF204L252, 32384, 32405, 21},
                        {Type2Logger::kF206L300, 30048, 30083, 25},
                        {Type2Logger::kF302L301, 30048, 30083, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.v.fMinor});
    SetUpLogger(c.v);
    // Programmed once as it is, so that the logger holds what this library writes.
    Info settled;
    ASSERT_EQ(Read(settled), 1) << std::hex << Error();
    ASSERT_EQ(Program(settled), 1) << std::hex << Error();
    Open();
    Confirm();
    Info i;
    ASSERT_EQ(Read(i), 1) << std::hex << Error();
    std::vector<uint8_t> page = sim_.Read(c.page, 128);
    std::snprintf(i.g.description, sizeof i.g.description, "%s", "Freezer 12");
    sim_.ClearRequests();
    ASSERT_EQ(Program(i), 1) << std::hex << Error();
    // The expected page: the description field rewritten.
    const std::string text = "Freezer 12";
    uint8_t* field = page.data() + (c.field - c.page);
    std::memset(field, ' ', c.length);
    field[0] = static_cast<uint8_t>(text.size());
    std::memcpy(field + 1, text.data(), text.size());
    if (c.v.lMajor < 3) {
      // L 2.xx: the last byte of page 2 checks page 0 (bytes 1 to 127) and page 2.
      const std::vector<uint8_t> p0 = sim_.Read(Type2Logger::kPage0, 128);
      uint8_t check = 0;
      for (size_t k = 1; k < 128; ++k) check ^= p0[k];
      for (size_t k = 0; k < 127; ++k) check ^= page[k];
      page[127] = check;
    }
    std::vector<uint8_t> body = {0xE3, 131, static_cast<uint8_t>(c.page >> 8),
                                 static_cast<uint8_t>(c.page), 128};
    body.insert(body.end(), page.begin(), page.end());
    const bool sum = c.v.fMajor >= 3 || c.v.fMinor >= 6;
    const std::vector<uint8_t> expected = Framed(body, sum);
    std::vector<std::vector<uint8_t>> pageWrites;
    for (const auto& f : sim_.Requests()) {
      if (f.size() > 2 && f[2] == 0xE3) pageWrites.push_back(f);
    }
    ASSERT_EQ(pageWrites.size(), 1u);
    EXPECT_EQ(pageWrites[0], expected);
  }
}

// The logger keeps one protection bit. Off, it protects nothing, and no password is asked
// for either level; on, its password guards programming (level 1) and the readings
// (level 2), and only the password confirms them.
TEST_F(Type2Program, OneBitProtectsTheSettingsAndTheReadingsAlike) {
  for (const bool protection : {false, true}) {
    SCOPED_TRACE(protection ? "protected" : "unprotected");
    sim_.Reset(Type2Logger::kF302L301);
    sim_.SetChannels({Linear()});
    sim_.SetPassword("Key 42");
    sim_.Write(30081, {static_cast<uint8_t>(protection ? 1 : 0)});  // the protection bit
    Open();
    PASSWORD_INFO info{};
    info.size = PASSWORD_INFO_SIZE;
    ASSERT_EQ(Velmora_PasswordProtection(handle_, &info, 0), 1) << std::hex << Error();
    EXPECT_EQ(V(info.levelsSet), protection ? 3 : 0);
    for (const uint32_t level : {1u, 2u}) {
      EXPECT_EQ(Velmora_ConfirmPassword(handle_, "", 0, level), protection ? 0 : 1) << level;
      EXPECT_EQ(Velmora_ConfirmPassword(handle_, "Key 42", VMAPI_TEXT_LENGTH_AUTO, level), 1) << level;
    }
  }
}

}  // namespace
