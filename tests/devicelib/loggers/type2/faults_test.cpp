// Type-2 loggers under faults: frames as the logger expects them, replies spoilt on the
// line, clock bytes whose year must be worked out, texts longer than their fields, and
// passwords the logger could not give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace {

using namespace type2test;

std::vector<uint8_t> Framed(std::vector<uint8_t> body, bool sum) {
  std::vector<uint8_t> f = {0x02, 0x01};
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(Type2Logger::Xor8(body.data() + 2, body[1]));
  if (sum) f.push_back(Type2Logger::Sum8(f.data(), f.size()));
  return f;
}

// Record and memory writes among the requests.
size_t Writes(const std::vector<std::vector<uint8_t>>& frames) {
  size_t n = 0;
  for (const auto& f : frames) n += f.size() > 2 && (f[2] == 0xD0 || f[2] == 0xE3) ? 1 : 0;
  return n;
}

// The longest run of one request sent again and again.
size_t LongestRun(const std::vector<std::vector<uint8_t>>& frames) {
  size_t best = 0;
  size_t run = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    run = i > 0 && frames[i] == frames[i - 1] ? run + 1 : 1;
    best = std::max(best, run);
  }
  return best;
}

bool Holds(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint8_t>& f) {
  for (const auto& x : frames) {
    if (x == f) return true;
  }
  return false;
}

class Type2Faults : public Type2Fixture {
 protected:
  // Reads every reading of channel 0; the result of the call.
  int32_t Download(size_t room) {
    std::vector<READING_ENTRY> entries(room);
    READINGS_REQUEST_KIND2 request{};
    request.size = sizeof request;
    request.entries = entries.data();
    const int32_t ok = Velmora_GetReadingsEx(handle_, 2, &request, 0, 0, 0xFFFFFFFFu, 0);
    count_ = request.count;
    return ok;
  }
  void LogSome(size_t n) {
    std::vector<std::vector<uint32_t>> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = {static_cast<uint32_t>(i % 200)};
    sim_.LogSamples(s);
  }
  uint32_t count_ = 0;
};

TEST_F(Type2Faults, RequestsAreFramedAsTheLoggerReadsThem) {
  for (const Type2Logger::Variant v : {Type2Logger::kF204L252, Type2Logger::kF206L300}) {
    const bool sum = v.fMinor == 6;
    sim_.Reset(v);
    sim_.SetChannels({Linear()});
    LogSome(300);
    sim_.ClearRequests();
    Open();
    Confirm();
    ASSERT_EQ(Download(400), 1) << std::hex << Error();
    const auto frames = sim_.Requests();
    // The configuration page at 32384, 128 bytes.
    EXPECT_TRUE(Holds(frames, Framed({0xE2, 0x03, 0x7E, 0x80, 0x80}, sum)));
    // The readings: bytes 0 to 123, then 124 to 299 in the second chunk.
    EXPECT_TRUE(Holds(frames, Framed({0xE1, 0x04, 0x00, 0x00, 0x00, 123}, sum)));
  }
  // Firmware 3 asks for bit positions, four bytes each.
  sim_.Reset(Type2Logger::kF302L301);
  sim_.SetChannels({Linear()});
  LogSome(300);
  sim_.ClearRequests();
  Open();
  Confirm();
  ASSERT_EQ(Download(400), 1) << std::hex << Error();
  EXPECT_TRUE(Holds(sim_.Requests(), Framed({0xE1, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0xBF}, true)));
}

TEST_F(Type2Faults, ABadXorIsRetriedAndOneThatStaysFailsClearly) {
  struct Case {
    Type2Logger::Variant v;
    uint8_t code;  // the request whose replies are spoilt
  };
  for (const Case c : {Case{Type2Logger::kF206L300, 0xE1}, Case{Type2Logger::kF206L300, 0xE2},
                       Case{Type2Logger::kF204L252, 0xE1}, Case{Type2Logger::kF302L301, 0xD1}}) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << int{c.code} << " F" << int{c.v.fMajor}
                                    << "." << int{c.v.fMinor});
    sim_.Reset(c.v);
    sim_.SetChannels({Linear()});
    LogSome(500);
    Open();
    Confirm();
    // Once: the retry gets a good reply and the download is whole.
    sim_.CorruptXorOf(c.code, 1);
    ASSERT_EQ(Download(600), 1) << std::hex << Error();
    EXPECT_EQ(count_, 500u);
    // Always: a clear error, each request tried no more often than the retry budget
    // allows: with 3 retries, 4 attempts of a request, and a damaged reply starts the
    // request over at most 3 more times.
    Open();
    Confirm();
    sim_.ClearRequests();
    sim_.CorruptXorOf(c.code, 1000);
    EXPECT_EQ(Download(600), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_INVALID_RESPONSE) << std::hex << Error();
    EXPECT_LE(LongestRun(sim_.Requests()), 16u);
    sim_.CorruptXorOf(c.code, 0);
  }
}

// The computer's clock moved to a chosen UTC time; the monotonic clock keeps running.
class ShiftedClock : public plat::Clock {
 public:
  explicit ShiftedClock(int64_t offsetMs) : offset_(offsetMs) {}
  int64_t NowMs() const override { return system_.NowMs() + offset_; }
  int64_t MonotonicMs() const override { return system_.MonotonicMs(); }
  plat::ZoneInfo ZoneAt(int64_t utcMs) const override { return system_.ZoneAt(utcMs); }

 private:
  plat::SystemClock system_;
  int64_t offset_;
};

TEST_F(Type2Faults, TheClockYearIsTheOneNearestItsReference) {
  struct Case {
    Type2Logger::Variant v;
    int clockYear;       // record 29 (firmware 2.05 on), 0: none
    int computerYear;    // the computer's clock
    int loggerYear;      // the logger's clock, 31 December
  };
  // Record 29 says 2022; read in 2024 a clock of 2023-12-31 is 2023, not 2027. Without
  // record 29 the computer's year is the reference.
  const Case cases[] = {{Type2Logger::kF206L300, 2022, 2024, 2023},
                        {Type2Logger::kF302L301, 2025, 2024, 2026},
                        {Type2Logger::kF204L252, 0, 2024, 2023},
                        {Type2Logger::kF204L252, 0, 2025, 2026}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clockYear << " " << c.computerYear);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ShiftedClock clock((Seconds(c.computerYear, 6, 1, 12, 0, 0) - now) * 1000);
    plat::SetClockForTesting(&clock);
    sim_.Reset(c.v);
    sim_.SetChannels({Linear()});
    if (c.clockYear != 0) sim_.SetClockYear(static_cast<uint16_t>(c.clockYear));
    sim_.SetClock(c.loggerYear, 12, 31, 12, 0, 0);
    Open();
    Confirm();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    const int32_t ok = Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0);
    plat::SetClockForTesting(nullptr);
    ASSERT_EQ(ok, 1) << std::hex << Error();
    EXPECT_EQ(g.clock.wYear, c.loggerYear);
    EXPECT_EQ(g.clock.wMonth, 12);
    EXPECT_EQ(g.clock.wDay, 31);
  }
}

TEST_F(Type2Faults, TextsAreBoundedByTheirFields) {
  // A description whose count byte claims 255 characters gives what its field holds.
  for (const Type2Logger::Variant v : {Type2Logger::kF204L252, Type2Logger::kF206L300}) {
    sim_.Reset(v);
    sim_.SetChannels({Linear()});
    const bool old = v.lMajor < 3;
    const uint32_t at = old ? 32405 : 30083;
    const size_t field = old ? 21 : 25;
    std::vector<uint8_t> b(field, 'x');
    b[0] = 0xFF;
    sim_.Write(at, b);
    Open();
    Confirm();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << Error();
    EXPECT_EQ(std::string(g.description), std::string(field - 1, 'x'));
  }
  // A channel name whose count runs past its record, and a unit text longer than the
  // channel record's field: both cut, nothing else disturbed.
  sim_.Reset(Type2Logger::kF206L300);
  sim_.SetChannels({Linear(), Linear("Two", "cm", 19)});
  std::vector<uint8_t> rec = sim_.Record(81);
  rec.resize(16);
  rec.push_back(3);
  rec.insert(rec.end(), {'A', 'B', 'C'});
  rec.push_back(12);  // unit text of 12 characters
  for (char c : std::string("unitunitunit")) rec.push_back(static_cast<uint8_t>(c));
  if (rec.size() % 2 != 0) rec.push_back(0);
  sim_.SetRecord(81, rec);
  std::vector<uint8_t> rec2 = sim_.Record(82);
  rec2.resize(16);
  rec2.push_back(200);  // a name longer than the record
  rec2.insert(rec2.end(), {'T', 'w', 'o', 'o'});
  if (rec2.size() % 2 != 0) rec2.push_back(0);
  sim_.SetRecord(82, rec2);
  Open();
  Confirm();
  std::vector<CHANNEL_RECORD> ch(2);
  for (CHANNEL_RECORD& c : ch) c.size = CHANNEL_RECORD_SIZE;
  ASSERT_EQ(Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, 2, ch.data(), nullptr, nullptr, 0), 1)
      << std::hex << Error();
  EXPECT_STREQ(ch[0].textA, "ABC");
  EXPECT_EQ(std::string(ch[0].textC), std::string("unitunitunit").substr(0, sizeof ch[0].textC - 1));
  EXPECT_EQ(std::string(ch[1].textA).substr(0, 4), "Twoo");
  EXPECT_STREQ(ch[1].textC, "");
}

TEST_F(Type2Faults, PasswordsTheLoggerCannotGiveBackAreRefused) {
  struct Case {
    Type2Logger::Variant v;
    std::string text;
    bool taken;
  };
  const std::string twenty = "ABCDEFGHIJ0123456789";
  const Case cases[] = {
      {Type2Logger::kF204L252, twenty, true},
      {Type2Logger::kF204L252, twenty + "K", false},
      {Type2Logger::kF204L252, "pass\x01word", false},
      {Type2Logger::kF204L252, "Secret 1", true},
      {Type2Logger::kF206L300, twenty, true},
      {Type2Logger::kF206L300, twenty + "K", false},
      {Type2Logger::kF302L301, std::string("ab\tcd"), false},
      {Type2Logger::kF302L301, "PLUMAV2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.v.lMajor} << " '" << c.text << "'");
    sim_.Reset(c.v);
    sim_.SetChannels({Linear()});
    Open();
    Confirm();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    ASSERT_EQ(Velmora_GetInfo(handle_, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
    sim_.ClearRequests();
    const int32_t ok =
        Velmora_SetPassword(handle_, c.text.c_str(), static_cast<uint32_t>(c.text.size()), 0x1, 1);
    if (!c.taken) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(Error(), VMAPI_ERR_LINKAGE) << std::hex << Error();
      EXPECT_EQ(Writes(sim_.Requests()), 0u);
      EXPECT_EQ(sim_.Password(), "");
      continue;
    }
    ASSERT_EQ(ok, 1) << std::hex << Error();
    // The logger keeps it (scrambled below L 3) and a new connection confirms it.
    EXPECT_EQ(sim_.Password(), c.text);
    if (c.v.lMajor == 2) {
      EXPECT_EQ(sim_.Read(32489, 21), Type2Logger::Scramble(c.text));
    }
    Open();
    char back[64] = {};
    ASSERT_EQ(Velmora_GetPassword(handle_, back, sizeof back, 0x1), 1) << std::hex << Error();
    EXPECT_EQ(std::string(back), c.text);
  }
}

}  // namespace

namespace {

using namespace type2test;
using simdev::Arm;

class Type2LineFaults : public Type2Faults {};

// Faults of the line in the middle of a download: once, the download is whole; on every
// reply, a clear error.
TEST_F(Type2LineFaults, EndTheDownloadWholeOrWithAClearError) {
  struct Case {
    const char* name;
    void (*arm)(Type2Logger&, Arm);
    bool recovers;  // from a fault on every reply
  };
  const Case cases[] = {
      {"silent", [](Type2Logger& s, Arm a) { s.SetSilent(a); }, false},
      {"cut short", [](Type2Logger& s, Arm a) { s.SetCutShort(a, 7); }, false},
      {"noise", [](Type2Logger& s, Arm a) { s.SetNoise(a, {0xFF, 0x13, 0x55}); }, true},
      {"corrupt", [](Type2Logger& s, Arm a) { s.SetCorruptChecksum(a); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.Reset(Type2Logger::kF302L301);
    sim_.SetChannels({Linear()});
    LogSome(2000);
    Open();
    Confirm();
    // Once, when the readings are being read.
    sim_.ClearFaults();
    sim_.CorruptXorOf(0, 0);
    c.arm(sim_, Arm::Next);
    ASSERT_EQ(Download(2100), 1) << std::hex << Error();
    EXPECT_EQ(count_, 2000u);
    // On every reply.
    Open();
    Confirm();
    c.arm(sim_, Arm::Always);
    const int32_t ok = Download(2100);
    sim_.ClearFaults();
    if (c.recovers) {
      EXPECT_EQ(ok, 1) << std::hex << Error();
      continue;
    }
    EXPECT_EQ(ok, 0);
    EXPECT_NE(Error(), 0);
  }
  // The logger that vanishes mid-reply: a clear error, not a hang.
  sim_.SetVanish(Arm::Next, 20);
  EXPECT_EQ(Download(2100), 0);
  EXPECT_NE(Error(), 0);
}

}  // namespace

namespace {

// A logger not yet initialised (0.00) is read for what it holds; one initialised to a
// version the library does not serve is refused with that version, nothing of its pages
// taken for another layout.
TEST_F(Type2Faults, OnlyServedInitialisationsAreRead) {
  const struct {
    Type2Logger::Variant v;
    const char* refused;  // null: read
  } cases[] = {{{2, 6, 0, 0}, nullptr}, {{2, 6, 2, 51}, "2.51"}, {{3, 2, 3, 5}, "3. 5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.lMajor * 100 + c.v.lMinor);
    sim_.Reset(c.v);
    Open();
    GENERAL_INFO g{};
    g.size = GENERAL_INFO_SIZE;
    std::vector<CHANNEL_RECORD> channels(2);
    for (CHANNEL_RECORD& r : channels) r.size = CHANNEL_RECORD_SIZE;
    const int32_t ok = Velmora_GetInfo(handle_, &g, nullptr, nullptr, 2, channels.data(), nullptr,
                                       nullptr, 1);
    if (c.refused == nullptr) {
      EXPECT_EQ(ok, 1) << std::hex << Error();
      EXPECT_EQ(g.productType, 2u);
      continue;
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Error(), static_cast<int32_t>(VMAPI_ERR_INIT_VERSION));
    char text[64] = {};
    Velmora_GetLastErrorContext(handle_, text, sizeof text);
    EXPECT_STREQ(text, c.refused);
  }
}

}  // namespace
