// The simulated loggers logging on their own while they answer: at their interval as their
// clock moves on, and when a test makes them log between two frames. What a logger logs on
// its own must leave its memory exactly as the type's own LogOn leaves it, so a twin that
// is told the same codes through LogOn is the oracle.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"
#include "tests/devices/a5_logger.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/reader_records.h"
#include "tests/devices/type10_logger.h"
#include "tests/devices/type13_logger.h"
#include "tests/devices/type15_station.h"
#include "tests/devices/type2_logger.h"
#include "tests/devices/type7_instrument.h"

namespace simdev {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using plat::SerialPort;
using plat::SerialStatus;

// Every trip of these tests starts on 2024-05-01 at 08:00, where the loggers' clocks stand.
const int64_t kStart = A5Logger::SecondsSince(1970, 2024, 5, 1, 8);
// The same moment as kStart on the clocks that count from 2000. The difference of the two,
// 946,684,800 seconds, turns such a clock into seconds since 1970.
const int64_t kStartSince2000 = Type10Logger::SecondsSince2000(2024, 5, 1, 8);

// One simulated logger of any type: its own logging through TripLogger, and what differs by
// type behind the calls below.
class Logger {
 public:
  // The subclasses pass their own sim_ member, which is constructed after this base. The
  // constructor may therefore store the reference but must not call anything through it.
  explicit Logger(TripLogger& trip) : trip_(trip) {}
  virtual ~Logger() = default;
  TripLogger& Trip() { return trip_; }
  // A new trip from kStart, the clock standing there.
  virtual void NewTrip() = 0;
  // The type's own LogOn with these sets' codes.
  virtual void LogOn(const std::vector<LoggedSet>& sets) = 0;
  // Everything logging writes.
  virtual Bytes State() = 0;
  virtual bool Wrapped() = 0;
  // The clock in seconds since 1970.
  virtual int64_t Clock() = 0;
  virtual size_t Channels() const = 0;
  virtual int64_t Interval() const = 0;
  // The sets the memory holds whole.
  virtual size_t Capacity() const = 0;

 private:
  TripLogger& trip_;
};

class A5Subject : public Logger {
 public:
  // The field offsets are kept because the same set serves three uses: preparing the memory here,
  // starting a trip and logging on.
  A5Subject(A5Layout layout, A5TripFields fields) : Logger(sim_), sim_(0, layout), fields_(fields) {
    Bytes memory = sim_.BlankMemory();
    // Ten minutes, which Interval must repeat as 600 seconds; the tests work out their expected
    // times from Interval.
    memory[fields.interval] = 10;
    memory[static_cast<size_t>(fields.yearOffset)] = 34;  // the clock counts from 2024
    sim_.SetMemory(memory);
    sim_.SetLineRate(0);
    // With the clock held, time moves on just when a test moves it, so the expected times are
    // exact.
    sim_.SetClockRunning(false);
  }
  void NewTrip() override {
    // Minutes from the start of 2024: 121 days and 8 hours make 174,720. Clock and trip start get
    // the same value, so the first reading is due at once.
    const uint32_t minutes = static_cast<uint32_t>(A5Logger::SecondsSince(2024, 2024, 5, 1, 8) / 60);
    sim_.SetClock(minutes, 0);
    sim_.NewTrip(fields_, minutes, 3);
  }
  void LogOn(const std::vector<LoggedSet>& sets) override {
    std::vector<Bytes> bytes;
    // Each code is narrowed to one byte, so codes above 255 would lose their high bits here.
    for (const LoggedSet& s : sets) bytes.emplace_back(s.codes.begin(), s.codes.end());
    sim_.LogOn(fields_, bytes);
  }
  Bytes State() override { return sim_.Memory(); }
  bool Wrapped() override { return (sim_.Memory()[sim_.Layout().statusAddress] & A5Logger::kStatusWrapped) != 0; }
  int64_t Clock() override {
    // Adds the clock's minutes to the start of 2024: 174,720 minutes are 10,483,200 seconds, which
    // gives kStart again. The clock is read in whole minutes, which is enough for an interval of
    // ten.
    return A5Logger::SecondsSince(1970, 2024, 1, 1) + int64_t{sim_.ClockMinutes()} * 60;
  }
  size_t Channels() const override { return sim_.Layout().channels; }
  int64_t Interval() const override { return 600; }
  size_t Capacity() const override {
    const A5Layout l = sim_.Layout();
    // One byte a code, so a set takes as many bytes as there are channels, and an incomplete set
    // at the end of the area does not count.
    return (l.areaEnd - l.areaStart) / l.channels;
  }

 private:
  A5Logger sim_;
  A5TripFields fields_;
};

// Firmware 3.02: two channels of 10 bits, every 15 minutes.
class Type2Subject : public Logger {
 public:
  Type2Subject() : Logger(sim_) {
    sim_.Reset(Type2Logger::kF302L301);
    Type2Logger::Channel flow;
    flow.kind = 70;
    flow.resolution = 10;
    Type2Logger::Channel level = flow;
    level.kind = 71;
    sim_.SetChannels({flow, level});
    sim_.SetResolution(10);
    // The 15 minutes must agree with the 900 seconds of Interval.
    sim_.SetIntervalRecord(Type2Logger::Bcd(15), 3);
    sim_.SetLineRate(0);
    sim_.SetClockRunning(false);
  }
  void NewTrip() override {
    sim_.SetClock(2024, 5, 1, 8, 0, 0);
    sim_.NewTrip(kStart);
  }
  void LogOn(const std::vector<LoggedSet>& sets) override {
    std::vector<std::vector<uint32_t>> samples;
    for (const LoggedSet& s : sets) samples.push_back(s.codes);  // every channel is enabled
    sim_.LogOn(samples);
  }
  Bytes State() override {
    Bytes state = sim_.Readings();
    // Logging changes these records besides the readings. Without them the comparison with the
    // twin would miss a difference in the bookkeeping, such as the wrapped bit in record 2.
    for (uint8_t code : {2, 8, 10, 11}) {
      const Bytes record = sim_.Record(code);
      state.insert(state.end(), record.begin(), record.end());
    }
    return state;
  }
  bool Wrapped() override { return (sim_.Record(2).at(0) & 1) != 0; }
  int64_t Clock() override { return sim_.ClockSeconds(); }
  size_t Channels() const override { return 2; }
  int64_t Interval() const override { return 900; }
  // A set is two channels of 10 bits, so 20 bits.
  size_t Capacity() const override { return Type2Logger::kReadingBits / 20; }

 private:
  Type2Logger sim_;
};

// Two temperature channels, every 10 minutes, a ring of 16,000 words.
class Type10Subject : public Logger {
 public:
  Type10Subject() : Logger(sim_) {
    // The interval is left as the config has it; Interval states it as 600 seconds, and the first
    // test checks the two against each other.
    Type10Config c;
    c.fitted = 0x03;
    c.enable = 0x06;
    c.sensor[1] = 9;
    sim_.SetMemory(Type10Logger::MakeMemory(c));
    sim_.SetLineRate(0);
    sim_.SetClockRunning(false);
  }
  void NewTrip() override {
    sim_.SetClock(kStartSince2000);
    sim_.NewTrip(kStartSince2000);
  }
  void LogOn(const std::vector<LoggedSet>& sets) override {
    std::vector<std::vector<uint16_t>> samples;
    for (const LoggedSet& s : sets) samples.emplace_back(s.codes.begin(), s.codes.end());
    sim_.LogOn(samples);
  }
  Bytes State() override {
    Bytes state = sim_.Memory();
    // Adds the wrapped state to the compared bytes, so two loggers with equal memories but
    // different wrapped states do not pass as equal.
    state.push_back(sim_.Wrapped() ? 1 : 0);
    return state;
  }
  bool Wrapped() override { return sim_.Wrapped(); }
  int64_t Clock() override { return sim_.Clock() + (kStart - kStartSince2000); }
  size_t Channels() const override { return 2; }
  int64_t Interval() const override { return 600; }
  // Each code takes one word of the ring, so two channels leave room for 8,000 sets.
  size_t Capacity() const override { return 16000 / 2; }

 private:
  Type10Logger sim_;
};

// Types 13 and 14: every 15 minutes, a ring of 1,868 readings.
class Type13Subject : public Logger {
 public:
  explicit Type13Subject(uint8_t variant) : Logger(sim_) {
    Type13Config c;
    c.variant = variant;
    c.intervalMinutes = 15;
    sim_.SetMemory(Type13Logger::MakeMemory(c));
    sim_.SetLineRate(0);
    sim_.SetClockRunning(false);
  }
  void NewTrip() override {
    sim_.SetClock(kStartSince2000);
    // The clock is set in seconds but the trip start is given in minutes: 767,865,600 seconds
    // become 12,797,760 minutes.
    sim_.NewTrip(static_cast<uint32_t>(kStartSince2000 / 60), 4);
  }
  void LogOn(const std::vector<LoggedSet>& sets) override {
    Bytes codes;
    // One channel, so the first code is the whole set. A set without codes makes at() throw, and a
    // code above 255 would be cut to its low byte.
    for (const LoggedSet& s : sets) codes.push_back(static_cast<uint8_t>(s.codes.at(0)));
    sim_.LogOn(codes);
  }
  Bytes State() override { return sim_.Memory(); }
  bool Wrapped() override {
    return (sim_.Memory()[Type13Logger::kStatusOffset] & Type13Logger::kStatusWrapped) != 0;
  }
  int64_t Clock() override { return sim_.Clock() + (kStart - kStartSince2000); }
  size_t Channels() const override { return 1; }
  int64_t Interval() const override { return 900; }
  size_t Capacity() const override { return Type13Logger::kReadingCapacity; }

 private:
  Type13Logger sim_;
};

// One logger type under test. It holds a factory instead of a logger because each test needs two
// separate ones set up alike, the logger and its twin.
struct Row {
  const char* name;
  std::function<std::unique_ptr<Logger>()> make;
};

// Changes its own copy of the layout. The area stays the same size, so the ring holds half as many
// sets as it would with one channel.
A5Layout TwoChannels(A5Layout layout) {
  layout.channels = 2;
  return layout;
}

// The offsets given to A5TripFields are positions in that type's memory. A5Subject writes the
// interval and the year through them, so they must belong to the layout in the same row.
const Row kRows[] = {
    {"type1", [] {
       return std::make_unique<A5Subject>(A5Type1Layout(1, 2),
                                          A5TripFields{.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20});
     }},
    {"type1_two_channels", [] {
       return std::make_unique<A5Subject>(TwoChannels(A5Type1Layout(1, 2)),
                                          A5TripFields{.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20});
     }},
    {"type3", [] {
       return std::make_unique<A5Subject>(A5Type3Layout(2),
                                          A5TripFields{.latest = 25, .start = 29, .trip = 39, .interval = 20, .yearOffset = 38});
     }},
    {"type4", [] {
       return std::make_unique<A5Subject>(A5Type4Layout(2, 0, 2000),
                                          A5TripFields{.latest = 41, .start = 45, .trip = 60, .interval = 36, .yearOffset = 59});
     }},
    {"type2", [] { return std::make_unique<Type2Subject>(); }},
    {"type10", [] { return std::make_unique<Type10Subject>(); }},
    {"type13", [] { return std::make_unique<Type13Subject>(0); }},
    {"type14", [] { return std::make_unique<Type13Subject>(1); }},
};

class Logging : public ::testing::TestWithParam<Row> {};

// The logger writes its readings as its clock advances, then the twin gets the same codes through
// LogOn, and both must end in the same state.
TEST_P(Logging, ARunningClockLogsEachIntervalItPassesAsLogOnWould) {
  std::unique_ptr<Logger> logger = GetParam().make();
  std::unique_ptr<Logger> twin = GetParam().make();
  logger->NewTrip();
  twin->NewTrip();
  const int64_t interval = logger->Interval();

  // Off, the clock moves on and nothing is logged.
  logger->Trip().AdvanceClock(5 * interval);
  EXPECT_TRUE(logger->Trip().Logged().sets.empty());
  // Puts the clock back to kStart. Without this the logger would stand five intervals into the
  // trip when logging is turned on.
  logger->NewTrip();

  // On, the first reading is due at the start, where the clock stands.
  logger->Trip().SetLogging(true);
  EXPECT_EQ(logger->Trip().Logged().sets.size(), 1u);
  // The fourth comes only when the clock reaches it.
  logger->Trip().AdvanceClock(3 * interval - 1);
  // With an interval of 600 the clock is at 1799 seconds: the readings at 0, 600 and 1200 are in,
  // and the one at 1800 comes with the next second.
  EXPECT_EQ(logger->Trip().Logged().sets.size(), 3u);
  logger->Trip().AdvanceClock(1);
  const LoggedTrip trip = logger->Trip().Logged();

  EXPECT_EQ(trip.start, kStart);
  EXPECT_EQ(trip.interval, interval);
  EXPECT_EQ(trip.earlier, 0u);
  EXPECT_EQ(trip.held, 4u);
  ASSERT_EQ(trip.sets.size(), 4u);
  for (size_t i = 0; i < trip.sets.size(); ++i) {
    EXPECT_EQ(trip.sets[i].time, kStart + static_cast<int64_t>(i) * interval) << i;
    EXPECT_EQ(trip.sets[i].codes.size(), logger->Channels()) << i;
  }
  // If neighbouring sets were alike, the comparison with the twin could not show a set written
  // twice or in the wrong place.
  EXPECT_NE(trip.sets[0].codes, trip.sets[1].codes);

  // LogOn passes on the codes and leaves out the times. The equal times below therefore show that
  // the twin works them out from its trip start and interval.
  twin->LogOn(trip.sets);
  EXPECT_EQ(logger->State(), twin->State());
  const LoggedTrip told = twin->Trip().Logged();
  ASSERT_EQ(told.sets.size(), trip.sets.size());
  for (size_t i = 0; i < told.sets.size(); ++i) {
    EXPECT_EQ(told.sets[i].codes, trip.sets[i].codes) << i;
    EXPECT_EQ(told.sets[i].time, trip.sets[i].time) << i;
  }
}

TEST_P(Logging, LoggingPastTheRingWrapsItAsLogOnWould) {
  std::unique_ptr<Logger> logger = GetParam().make();
  std::unique_ptr<Logger> twin = GetParam().make();
  logger->NewTrip();
  twin->NewTrip();
  const size_t channels = logger->Channels();
  // Codes run from 30 to 179, so they fit in a byte for the types that store one. Set 1 has 37 in
  // channel 0 and 87 in channel 1; the offset of 50 keeps two channels apart, and the step of 7
  // keeps neighbouring sets apart.
  const auto codes = [channels](size_t index) {
    std::vector<uint32_t> c;
    for (size_t k = 0; k < channels; ++k) c.push_back(static_cast<uint32_t>(30 + (index * 7 + k * 50) % 150));
    return c;
  };
  logger->Trip().SetCodes(codes);

  // The two calls below log this many together: capacity - 1, then 6.
  const size_t n = logger->Capacity() + 5;
  logger->Trip().LogMore(logger->Capacity() - 1);
  // One set short of full, so the wrapped flag must still be clear.
  EXPECT_FALSE(logger->Wrapped());
  // The first of the six fills the ring and the other five overwrite the oldest sets. With 1,868
  // readings that makes 1,873 logged and 1,868 held.
  logger->Trip().LogMore(6);
  const LoggedTrip trip = logger->Trip().Logged();

  EXPECT_TRUE(logger->Wrapped());
  // The trip record keeps the sets the ring has overwritten, while held stops at the capacity.
  ASSERT_EQ(trip.sets.size(), n);
  EXPECT_EQ(trip.held, logger->Capacity());
  for (size_t i : {size_t{0}, n / 2, n - 1}) {
    EXPECT_EQ(trip.sets[i].codes, codes(i)) << i;
    EXPECT_EQ(trip.sets[i].time, kStart + static_cast<int64_t>(i) * logger->Interval()) << i;
  }
  // The clock stood at the start: it moved on to the newest reading.
  EXPECT_EQ(logger->Clock(), trip.sets.back().time);

  // The twin takes all the sets in one call, so this also compares a wrap reached in two steps
  // with one reached in a single step.
  twin->LogOn(trip.sets);
  EXPECT_EQ(logger->State(), twin->State());
}

// The row's name becomes the end of the test's name, so names in kRows must be unique and fit for
// a gtest name.
INSTANTIATE_TEST_SUITE_P(Types, Logging, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(PreparedMemory, TheRecordBeginsAtTheFirstSetTheLoggerLogsItself) {
  // A ring of 100 readings written straight into the memory, every 10 minutes from kStart.
  Type10Config config;
  config.startTime = Type10Logger::PackedOf(kStartSince2000);
  // The first of the 100 readings is at the start itself, so the newest is 99 intervals on, at
  // 59,400 seconds.
  config.newestTime = Type10Logger::PackedOf(kStartSince2000 + 99 * 600);
  Bytes memory = Type10Logger::MakeMemory(config);
  Type10Logger::LogWords(memory, std::vector<uint16_t>(100, 500));
  Type10Logger logger;
  logger.SetMemory(memory);
  logger.SetClockRunning(false);
  // The clock stands on the newest stored reading, so the next one falls due one interval later,
  // at 60,000 seconds.
  logger.SetClock(kStartSince2000 + 99 * 600);

  logger.LogMore(2);
  const LoggedTrip trip = logger.Logged();
  EXPECT_EQ(trip.start, kStart);
  // Readings that were already in the memory are counted but get no sets of their own; held adds
  // the two new ones to them.
  EXPECT_EQ(trip.earlier, 100u);
  EXPECT_EQ(trip.held, 102u);
  ASSERT_EQ(trip.sets.size(), 2u);
  EXPECT_EQ(trip.sets[0].time, kStart + 100 * 600);
  EXPECT_EQ(trip.sets[1].time, kStart + 101 * 600);
  EXPECT_EQ(logger.Clock(), kStartSince2000 + 101 * 600);
}

// ---- between two frames, on the line ----

// The client's side of the type-13 line, written apart from the logger's: a read of n
// bytes of memory, and the data of its reply (empty when none came).
Bytes Type13Read(SerialPort& port, size_t address, uint8_t n) {
  // The address goes low byte first. The last byte is the sum of the five before it, cut to 8
  // bits.
  Bytes request = {0xA3, 0x86, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), n};
  uint8_t sum = 0;
  for (uint8_t b : request) sum = static_cast<uint8_t>(sum + b);
  request.push_back(sum);
  if (port.Write(request.data(), request.size(), 1000).status != SerialStatus::Ok) return {};
  Bytes reply(size_t{n} + 3);
  if (port.Read(reply.data(), reply.size(), 3000).status != SerialStatus::Ok) return {};
  // Takes the n data bytes out from between the two bytes ahead of them and the one behind. Those
  // three are not checked, so a test sees a fault in them just as data that does not match.
  return Bytes(reply.begin() + 2, reply.end() - 1);
}

// Low byte first: {18, 1} gives 274. A missing reply gives 0, which differs from each count these
// tests expect.
size_t Count(const Bytes& two) { return two.size() == 2 ? two[0] | two[1] << 8 : 0; }

class BetweenFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_.SetLineRate(0);
    logger_.SetClockRunning(false);
    logger_.SetClock(kStartSince2000);
    logger_.NewTrip(static_cast<uint32_t>(kStartSince2000 / 60), 1);
    // Logged before Start, so the first request on the line already finds 12 readings.
    logger_.LogMore(12);
    logger_.Start();
    ASSERT_EQ(port_.Open(logger_.PortPath()), SerialStatus::Ok);
  }
  // Each call puts one request on the line, so the calls in a test can be matched with the frame
  // numbers given to AfterFrames.
  size_t StoredCount() { return Count(Type13Read(port_, Type13Logger::kCountOffset, 2)); }

  Type13Logger logger_;
  SerialPort port_;
};

TEST_F(BetweenFrames, AnActionAfterAFrameShowsFromTheNextOneOn) {
  // Set up in reverse order to show that the frame number decides when an action runs. The first
  // reply still says 12, the second 13 after one more reading, and the third 18 after five more.
  logger_.AfterFrames(2, [this] { logger_.LogMore(5); });
  logger_.AfterFrames(1, [this] { logger_.LogMore(1); });
  EXPECT_EQ(StoredCount(), 12u);
  EXPECT_EQ(StoredCount(), 13u);
  EXPECT_EQ(StoredCount(), 18u);
  EXPECT_TRUE(logger_.WaitActionsDone(5s));
  EXPECT_EQ(logger_.ActionsRun(), 2);
  // A fourth read finds the same count, so neither action has run again.
  EXPECT_EQ(StoredCount(), 18u);
  EXPECT_EQ(logger_.Logged().sets.size(), 18u);
}

TEST_F(BetweenFrames, AnActionBeforeAFrameShowsInItsReply) {
  // The logger logs 5 more as the first read of the ring beyond its readings arrives.
  const size_t next = Type13Logger::kReadingsAddress + 12;
  logger_.BeforeFrame(
      [next](const Bytes& frame) {
        // Matches the six-byte request that Type13Read builds for this address. The count requests
        // have the same length and command, so the address is what tells them apart.
        return frame.size() == 6 && frame[1] == 0x86 && (frame[2] | frame[3] << 8) == next;
      },
      [this] { logger_.LogMore(5); });
  EXPECT_EQ(StoredCount(), 12u);
  const Bytes ring = Type13Read(port_, next, 5);
  EXPECT_TRUE(logger_.WaitActionsDone(5s));

  const LoggedTrip trip = logger_.Logged();
  ASSERT_EQ(trip.sets.size(), 17u);
  Bytes logged;
  // Sets 12 to 16 are the five the action logged; their codes must be the bytes that came back in
  // the very reply the action ran ahead of.
  for (size_t i = 12; i < 17; ++i) logged.push_back(static_cast<uint8_t>(trip.sets[i].codes.at(0)));
  EXPECT_EQ(ring, logged);
  // It ran once: the same read again changes nothing.
  EXPECT_EQ(Type13Read(port_, next, 5), logged);
  EXPECT_EQ(StoredCount(), 17u);
  EXPECT_EQ(logger_.ActionsRun(), 1);
}

TEST_F(BetweenFrames, AnActionMayPullItsOwnDeviceOut) {
  logger_.AfterFrames(1, [this] { logger_.PullOut(); });
  // The action comes after the first frame, so that reply still arrives whole; the port shows the
  // loss on the next read.
  EXPECT_EQ(StoredCount(), 12u);
  EXPECT_TRUE(logger_.WaitActionsDone(5s));
  EXPECT_TRUE(logger_.Vanished());
  uint8_t b = 0;
  EXPECT_EQ(port_.Read(&b, 1, 3000).status, SerialStatus::Disconnected);
}

TEST_F(BetweenFrames, APulledOutLoggerLogsOnAndAnswersOncePluggedBack) {
  logger_.PullOut();
  logger_.LogMore(4);
  logger_.PlugBack();
  EXPECT_FALSE(logger_.Vanished());
  // Pulling the device out ended the old connection, so the client must close its port and open
  // the path the logger gives now.
  port_.Close();
  ASSERT_EQ(port_.Open(logger_.PortPath()), SerialStatus::Ok);
  // The 12 readings of SetUp and the 4 taken while unplugged.
  EXPECT_EQ(StoredCount(), 16u);
  EXPECT_EQ(logger_.Logged().sets.size(), 16u);
}

// The client's side of a reader's line: n bytes of its data area (command DD of newer
// firmware), empty when no reply came.
Bytes ReaderData(SerialPort& port, uint8_t lead, size_t address, size_t n) {
  // Starts at 0 and is not inverted at the end. It is worked out before its own two bytes are
  // added, which go on the line high byte first.
  const auto kermit = [](const Bytes& bytes) {
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
      crc ^= b;
      for (int i = 0; i < 8; ++i) crc = (crc & 1) != 0 ? static_cast<uint16_t>(crc >> 1 ^ 0x8408) : crc >> 1;
    }
    return crc;
  };
  // The address takes three bytes, high byte first. The length is sent less one, so n must be 1 to
  // 256; a read of 4 bytes sends 3.
  Bytes request = {lead, 0xDD, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                   static_cast<uint8_t>(address), static_cast<uint8_t>(n - 1)};
  const uint16_t crc = kermit(request);
  request.push_back(static_cast<uint8_t>(crc >> 8));
  request.push_back(static_cast<uint8_t>(crc));
  if (port.Write(request.data(), request.size(), 1000).status != SerialStatus::Ok) return {};
  Bytes reply(n + 8);
  if (port.Read(reply.data(), reply.size(), 3000).status != SerialStatus::Ok) return {};
  // Six bytes come before the data and two after it; they are dropped without a check.
  return Bytes(reply.begin() + 6, reply.end() - 2);
}

TEST(ReaderBetweenFrames, AStoredLoggerGrownByAnActionShowsFromTheNextReadOn) {
  // Declared before the reader, so it is destroyed after the reader whose action refers to it.
  Type13Logger held;
  held.SetClockRunning(false);
  held.SetClock(kStartSince2000);
  held.NewTrip(static_cast<uint32_t>(kStartSince2000 / 60), 1);
  held.LogMore(20);
  SimulatedReader reader(0, ReaderLayoutOf(11, 4, 0));
  reader.SetLineRate(0);
  reader.SetDataArea(Type13LoggerRecord(held));
  reader.Start();
  SerialPort port;
  ASSERT_EQ(port.Open(reader.PortPath()), SerialStatus::Ok);

  // The reader collects its logger again once it has logged 5 more.
  reader.AfterFrames(1, [&] {
    held.LogMore(5);
    // The data area is a record made from the logger at one moment, so it has to be built and set
    // again for the new readings to show.
    reader.SetDataArea(Type13LoggerRecord(held));
  });
  const auto recordLength = [&] {
    const Bytes head = ReaderData(port, 0xAB, 0, 4);
    // The length is in bytes 1 to 3, low byte first: 32, 1, 0 gives 288. No reply gives 0.
    return head.size() == 4 ? head[1] | head[2] << 8 | head[3] << 16 : 0;
  };
  const int before = recordLength();
  // Each reading adds one byte to the record. Two missing replies cannot pass, since that would
  // compare 0 with 5.
  EXPECT_EQ(recordLength(), before + 5);
  EXPECT_TRUE(reader.WaitActionsDone(5s));
  EXPECT_EQ(reader.DataArea(), Type13LoggerRecord(held));
}

// The client's side of the type-10 line: the configuration's next write index, read over
// the line (0 when no reply came).
size_t Type10NextIndex(SerialPort& port) {
  Bytes request = {0x82, 0, 0xE8, 0, 6, 0x01, 0xA0, 0, Type10Logger::kNextOffset, 0, 2};
  unsigned a = 0, b = 0;
  for (uint8_t x : request) {
    a = (a + x) % 255;
    b = (b + a) % 255;
  }
  // The two check bytes bring both running sums to 0 modulo 255. With a = 3 and b = 5 they are 247
  // and 5: after the first the sums are 250 and 0, after the second both are 0.
  const unsigned c0 = 255 - (a + b) % 255;
  request.push_back(static_cast<uint8_t>(c0));
  request.push_back(static_cast<uint8_t>(255 - (a + c0) % 255));
  if (port.Write(request.data(), request.size(), 1000).status != SerialStatus::Ok) return 0;
  Bytes reply(5 + 6 + 2 + 2);
  if (port.Read(reply.data(), reply.size(), 3000).status != SerialStatus::Ok) return 0;
  // Eleven bytes come before the index, which is sent high byte first, and two check bytes follow
  // it.
  return reply[11] << 8 | reply[12];
}

TEST(RealTimeLogging, ALoggerOnARunningClockLogsWhileItAnswers) {
  // One channel every second.
  Type10Config config;
  config.intervalUnit = 1;
  config.intervalCount = 1;
  Type10Logger logger;
  logger.SetLineRate(0);
  logger.SetMemory(Type10Logger::MakeMemory(config));
  logger.SetClockRunning(false);
  logger.SetClock(kStartSince2000);
  // The trip starts while the clock is held, so its start is exactly kStartSince2000. Logging is
  // turned on before the clock runs, which puts the first reading at the start.
  logger.NewTrip(kStartSince2000);
  logger.SetLogging(true);
  logger.SetClockRunning(true);
  logger.Start();
  SerialPort port;
  ASSERT_EQ(port.Open(logger.PortPath()), SerialStatus::Ok);

  // Nothing but the frames brings the logger up to its clock.
  size_t next = 0;
  // The third reading is due two seconds in. The 200 tries with 50 ms between them allow about ten
  // seconds, and a missing reply counts as 0 and is tried again.
  for (int i = 0; i < 200 && next < 3; ++i) {
    next = Type10NextIndex(port);
    if (next < 3) std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(next, 3u);
  // The clock stops before the trip and the memory are copied, so no reading can fall due between
  // the two copies.
  logger.SetClockRunning(false);
  const LoggedTrip trip = logger.Logged();
  // More readings may have been logged since the last index was read.
  ASSERT_GE(trip.sets.size(), next);
  const Bytes memory = logger.Memory();
  for (size_t i = 0; i < trip.sets.size(); ++i) {
    EXPECT_EQ(trip.sets[i].time, kStart + static_cast<int64_t>(i)) << i;
    EXPECT_EQ(Type10Logger::Get16(memory, Type10Logger::kRingAddress + 2 * i), trip.sets[i].codes.at(0)) << i;
  }
  // The ring has not wrapped in so short a run, so the next index is also the number of readings.
  EXPECT_EQ(Type10Logger::Get16(memory, Type10Logger::kNextOffset), trip.sets.size());
}

// ---- the readings of a probe instrument ----

TEST(Type7Readings, ReadingsTakenJoinTheStoredOnesWhileThereIsRoom) {
  Type7Instrument instrument;
  const int64_t now = Type10Logger::SecondsSince2000(2024, 5, 1, 8, 30);
  // Gives the instrument a fixed time, so its clock can move on just by the offset checked below.
  instrument.UtcSecondsSince2000 = [now] { return now; };
  Type7Reading first;
  first.tenthsF = -125;
  first.year = 2024;
  // Ten minutes before now, counted from the start of the year: 10,485,000 - 600 = 10,484,400.
  first.secondsOfYear = static_cast<uint32_t>(now - Type10Logger::SecondsSince2000(2024, 1, 1) - 600);
  instrument.SetStoredReadings({first, first}, 4);

  instrument.LogMore(3);
  // Two readings are stored and there is room for four, so the third of these three is not taken.
  EXPECT_EQ(instrument.StoredCount(), 4u);
  const LoggedTrip trip = instrument.Logged();
  ASSERT_EQ(trip.sets.size(), 4u);
  EXPECT_EQ(trip.held, 4u);
  // Codes are unsigned, so -125 is held as 0xFFFFFF83 and has to be cast back to a signed type.
  EXPECT_EQ(static_cast<int32_t>(trip.sets[0].codes.at(0)), -125);
  // Taken now, and a second later: the instrument's clock moved on with them.
  EXPECT_EQ(trip.sets[2].time, now + (kStart - kStartSince2000));
  EXPECT_EQ(trip.sets[3].time, trip.sets[2].time + 1);
  // Two readings were taken one second apart, so the offset is 1; the refused third must not move
  // the clock.
  EXPECT_EQ(instrument.ClockOffset(), 1);

  std::vector<Type7Reading> stored = {first, first};
  for (size_t i = 2; i < 4; ++i) {
    Type7Reading r;
    r.tenthsF = static_cast<int16_t>(trip.sets[i].codes.at(0));
    // Turns the time since 1970 back into seconds of the year 2024, the form in which a reading
    // stores it.
    r.secondsOfYear = static_cast<uint32_t>(trip.sets[i].time - A5Logger::SecondsSince(1970, 2024, 1, 1));
    stored.push_back(r);
  }
  EXPECT_EQ(instrument.Area(2), Type7Instrument::EncodeReadings(stored, true));
}

// ---- the stored loggers of a base station ----

Bytes RadioLogger(size_t readings, uint16_t trip) {
  Type13Config c;
  c.variant = 1;
  c.startMinutes = static_cast<uint32_t>(kStartSince2000 / 60);
  c.tripNumber = trip;
  Bytes memory = Type13Logger::MakeMemory(c);
  Bytes codes;
  // Codes run from 60 to 149 and then start again, so they fit in a byte for a logger of any
  // length.
  for (size_t i = 0; i < readings; ++i) codes.push_back(static_cast<uint8_t>(60 + i % 90));
  Type13Logger::LogReadings(memory, codes);
  return memory;
}

TEST(StationRecords, StoredLoggersGrowAreReplacedRemovedAndAdded) {
  Type15Station station;
  Type15Station::LoggerState state;
  state.clockSeconds = kStartSince2000 + 3600;
  // Kept as plain memory, because the test logs the same 50 readings into it later to work out the
  // expected record.
  Bytes one = RadioLogger(40, 1);
  // 2,000 readings are more than the 1,868 the ring holds.
  const Bytes two = Type15Station::LoggerRecord(RadioLogger(2000, 2), state);  // wrapped
  const Bytes three = Type15Station::LoggerRecord(RadioLogger(7, 3), state);
  station.AddRecord(Type15Station::LoggerRecord(one, state));
  station.AddRecord(two, true);
  station.AddRecord(three);

  // The first logger logged 50 more: its record is the one its memory gives now, and the
  // records behind it moved along.
  const Bytes more(50, 99);
  station.GrowRecord(1, more);
  Type13Logger::LogReadings(one, more);
  Type15Station::LoggerState later = state;
  // Fifty readings 15 minutes apart take 45,000 seconds, and the grown record must show the clock
  // moved on by that much.
  later.clockSeconds += 50 * 15 * 60;
  EXPECT_EQ(station.Record(1), Type15Station::LoggerRecord(one, later));
  EXPECT_EQ(station.Record(2), two);
  EXPECT_EQ(station.Record(3), three);

  const Bytes renewed = Type15Station::LoggerRecord(RadioLogger(3, 9), state);
  // Three readings take the place of a wrapped ring, and the record behind must still read back
  // unchanged.
  station.ReplaceRecord(2, renewed);
  EXPECT_EQ(station.Record(2), renewed);
  EXPECT_EQ(station.Record(3), three);

  station.RemoveRecord(1);
  ASSERT_EQ(station.RecordCount(), 2u);
  // The records behind a removed one move up by one number, counted from 1: the second becomes the
  // first and the third the second.
  EXPECT_EQ(station.Record(1), renewed);
  EXPECT_EQ(station.Record(2), three);
  // AddRecord returns the number of the new record, which follows the two that are left.
  EXPECT_EQ(station.AddRecord(two), 3u);
  EXPECT_EQ(station.Record(3), two);
  // A group the directory does not hold changes nothing.
  station.RemoveRecord(4);
  EXPECT_EQ(station.RecordCount(), 3u);
}

}  // namespace
}  // namespace simdev
