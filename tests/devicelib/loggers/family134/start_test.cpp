// The starts of the loggers of types 1, 3 and 4 over a pseudo-terminal, through the C API:
// every start the program's start-up page can ask of a logger (waiting for it, a delay
// before it, after a span, at a time; each where the logger offers it) leaves the logger
// armed, as its status byte says, and reads back as asked; an armed logger's record written
// back as read leaves its start as it was, and a start in a mode the logger does not offer is
// refused with nothing sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"

namespace {

using namespace type4test;

constexpr unsigned kCom = 46;
constexpr uint8_t kStartSet = 0x20;    // status bit 5: a start is programmed
constexpr uint8_t kNoStartTime = 0x40; // status bit 6: it starts without a start time
constexpr size_t kStatusOfVersion = 7;  // the status byte among the version reply's bytes

// A logger as its memory lays it out.
struct Logger {
  const char* name;
  uint32_t type;
  simdev::A5Layout layout;
  std::function<Bytes()> memory;
};

std::vector<Logger> Loggers() {
  std::vector<Logger> out;
  out.push_back({"type 1, firmware 1.0", 1, simdev::A5Type1Layout(1, 0),
                 [] { return Type1SmallMemory(Type1SmallHeader{}); }});
  for (uint8_t minor : {0, 2}) {
    Type3Header h;
    h.longHeader = minor != 0;
    out.push_back({minor == 0 ? "type 3, short header" : "type 3, long header", 3,
                   simdev::A5Type3Layout(minor), [h] { return Type3Memory(h); }});
  }
  for (size_t m : {size_t{0}, size_t{2}, size_t{5}}) {
    const Map& map = kMaps[m];
    const simdev::A5Layout layout = LayoutOf(map);
    out.push_back({map.name, 4, layout, [map, layout] { return MemoryOf(map, Header{}, layout.memorySize); }});
  }
  return out;
}

// A start as the page asks it: its code (0x07 waiting, 0x20 a delay before it, 0x10 after a
// span, 0x08 at a time), and whether the logger then holds a start time.
struct PageStart {
  const char* name;
  uint16_t code;
  bool timed;
};
constexpr PageStart kPageStarts[] = {
    {"waiting", 0x07, false},
    {"after a delay", 0x20, false},
    {"after a span", 0x10, true},
    {"at a time", 0x08, true},
};

// The page offers a start when the loggers offer a mode of it.
bool Offered(const PageStart& s, uint16_t modes) { return (modes & s.code) != 0; }

class LoggerStarts : public LoggerFixture {
 protected:
  LoggerStarts() : LoggerFixture(kCom) {}
  // A ready logger holding its memory, its clock on 2 May 2024, opened as its type.
  void Use(const Logger& logger) {
    sim_.SetLayout(logger.layout);
    sim_.SetMemory(logger.memory());
    sim_.SetClock(Minutes(2020, 2024, 5, 2, 9, 0), 12);
    sim_.SetStart(0);
    sim_.SetReady(true);
    Reopen(logger.type);
  }
  int32_t ReadLogging(LOGGING_INFO& logging) {
    logging = LOGGING_INFO{};
    logging.size = LOGGING_INFO_SIZE;
    return Velmora_GetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 0);
  }
};

TEST_F(LoggerStarts, EveryStartThePageOffersArmsTheLogger) {
  for (const Logger& logger : Loggers()) {
    for (const PageStart& start : kPageStarts) {
      SCOPED_TRACE(std::string(logger.name) + ", " + start.name);
      Use(logger);
      if (HasFatalFailure()) return;
      LOGGING_INFO logging;
      ASSERT_EQ(ReadLogging(logging), 1) << std::hex << Error();
      const uint16_t modes = logging.startModesSupported;
      if (!Offered(start, modes)) continue;

      // The record as the page writes it: a start condition, the mode of the code the
      // logger has, a delay or span in the time's fields, or the local time to start at.
      logging.flags |= LOGGING_FLAG_START_CONDITION;
      logging.startMode = static_cast<uint16_t>(start.code & modes);
      logging.startTime = {};
      if (start.code == 0x20 || start.code == 0x10) {
        logging.startTime.wHour = 1;
        logging.startTime.wMinute = 30;
      } else if (start.code == 0x08) {
        logging.startTime = plat::GetClock().UtcNow();
        AddSecondsTo(logging.startTime, 86400);
      }
      ASSERT_EQ(Velmora_SetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
          << std::hex << Error();

      const uint8_t status = sim_.VersionPayload().at(kStatusOfVersion);
      EXPECT_EQ(status & kStartSet, kStartSet) << std::hex << int{status};
      EXPECT_EQ(status & kNoStartTime, start.timed ? 0 : kNoStartTime) << std::hex << int{status};
      EXPECT_EQ(sim_.StartMinutes() != 0, start.timed);

      LOGGING_INFO back;
      ASSERT_EQ(ReadLogging(back), 1) << std::hex << Error();
      EXPECT_NE(back.flags & LOGGING_FLAG_START_CONDITION, 0);
      // A start after a span is kept as the time it comes to.
      EXPECT_EQ(V(back.startMode), start.code == 0x10 ? 8 : logging.startMode);
    }
  }
}

}  // namespace

namespace {

// How a logger is armed before its record is read: at a time two hours ahead (bit 5 and its
// start time), or after a delay of two hours (bits 5 and 6 and the header's delay byte, where
// the layout has one).
struct Arming {
  const char* name;
  uint8_t bits;
  bool timed;
  uint8_t delay;
};
constexpr Arming kArmings[] = {
    {"at a time two hours ahead", kStartSet, true, 0},
    {"after a delay of two hours", kStartSet | kNoStartTime, false, 120},
};

// What goes back with the start condition: the record as read (mode 0), or with another
// start mode and the read start fields, or a start of type 4's own chosen anew (at once, a
// delay of 30 minutes). A mode the logger offers is the user's choice and arms it anew
// (those of types 1 and 3 are the page's, above); the start as read, in the mode the logger
// reports it, leaves the start it holds; any other start is one the logger cannot take.
struct WriteBack {
  const char* name;
  uint16_t mode;
};
constexpr WriteBack kWriteBacks[] = {
    {"as read", 0},          {"mode 2", 0x02},  {"mode 8", 0x08}, {"mode 16", 0x10},
    {"at once (mode 4)", 0x04}, {"a delay (mode 32)", 0x20},
};

// The start a logger holds: its start bits, start time and start delay.
struct HeldStart {
  uint8_t bits;
  uint32_t start;
  uint32_t delay;
  bool operator==(const HeldStart&) const = default;
};
std::ostream& operator<<(std::ostream& os, const HeldStart& s) {
  return os << "bits " << std::hex << int{s.bits} << std::dec << ", start " << s.start
            << ", delay " << s.delay;
}

class ArmedLoggers : public LoggerStarts {
 protected:
  // The logger of Use, not logging, armed as a says.
  void Arm(const Logger& logger, const Arming& a) {
    Use(logger);
    if (HasFatalFailure()) return;
    const simdev::A5Layout layout = sim_.Layout();
    Bytes memory = sim_.Memory();
    uint8_t& status = memory[layout.statusAddress];
    status = static_cast<uint8_t>((status & 0x1F) | a.bits);
    if (layout.delayAddress >= 0) memory[static_cast<size_t>(layout.delayAddress)] = a.delay;
    sim_.SetMemory(memory);
    armedAt_ = sim_.ClockMinutes() + 120;
    sim_.SetStart(a.timed ? armedAt_ : 0);
    sim_.ArmStart();
  }
  HeldStart Held() const {
    const uint8_t status = sim_.Memory()[sim_.Layout().statusAddress];
    return {static_cast<uint8_t>(status & (kStartSet | kNoStartTime)), sim_.StartMinutes(),
            sim_.StartDelay()};
  }
  uint32_t armedAt_ = 0;
};

TEST_F(ArmedLoggers, AStartAsReadIsKeptAChosenOneArmsAndAnotherIsRefused) {
  for (const Logger& logger : Loggers()) {
    for (const Arming& arming : kArmings) {
      if (arming.delay != 0 && logger.layout.delayAddress < 0) continue;
      for (const WriteBack& back : kWriteBacks) {
        SCOPED_TRACE(std::string(logger.name) + ", armed " + arming.name + ", written " + back.name);
        Arm(logger, arming);
        if (HasFatalFailure()) return;
        LOGGING_INFO logging;
        ASSERT_EQ(ReadLogging(logging), 1) << std::hex << Error();
        ASSERT_NE(logging.flags & LOGGING_FLAG_START_CONDITION, 0);
        const bool chosen = (back.mode & logging.startModesSupported) != 0;
        const bool ownStart = back.mode == 0x04 || back.mode == 0x20;
        if (chosen && !ownStart) continue;
        const bool asRead = back.mode == 0 || (!ownStart && back.mode == logging.startMode);
        const HeldStart before = Held();
        const uint32_t beginBefore = sim_.BeginMinutes();
        if (back.mode != 0) logging.startMode = back.mode;
        if (ownStart) logging.startTime = {};
        if (back.mode == 0x20) logging.startTime.wMinute = 30;
        sim_.ClearWrites();
        const int32_t programmed =
            Velmora_SetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 1);

        if (!chosen && !asRead) {
          // Refused before anything is sent: the logger goes on as it was armed.
          EXPECT_EQ(programmed, 0);
          EXPECT_EQ(Error(), VMAPI_ERR_UNSUPPORTED);
          EXPECT_TRUE(sim_.Writes().empty()) << sim_.Writes().size() << " frames sent";
          EXPECT_EQ(Held(), before);
          EXPECT_EQ(sim_.BeginMinutes(), beginBefore);
          continue;
        }
        ASSERT_EQ(programmed, 1) << std::hex << Error();
        if (!chosen) {
          // The logger holds the start it held and begins when it would have.
          EXPECT_EQ(Held(), before);
          if (arming.timed) {
            EXPECT_EQ(sim_.BeginMinutes(), armedAt_);
          }
        } else {
          // Armed anew: at once, or after the delay the header counts.
          EXPECT_EQ(Held(), (HeldStart{kStartSet | kNoStartTime, 0, back.mode == 0x20 ? 30u : 0u}));
        }
      }
    }
  }
}

}  // namespace

namespace {

// A logger of the family, with where its header keeps the trip.
struct LoggerOnTrip {
  Logger logger;
  simdev::A5TripFields fields;
};

std::vector<LoggerOnTrip> TripLoggers() {
  const Map& map = kMaps[4];
  const simdev::A5Layout type4 = LayoutOf(map);
  return {
      {{"type 1, firmware 1.2", 1, simdev::A5Type1Layout(1, 2), [] { return Type1SmallMemory(Type1SmallHeader{}); }},
       {.latest = 9, .start = 13, .trip = 21, .interval = 4, .yearOffset = 20}},
      {{"type 3, long header", 3, simdev::A5Type3Layout(2), [] { return Type3Memory(Type3Header{}); }},
       {.latest = 25, .start = 29, .trip = 39, .interval = 20, .yearOffset = 38}},
      {{"type 4, firmware 2.0", 4, type4, [map, type4] { return MemoryOf(map, Header{}, type4.memorySize); }},
       {.latest = static_cast<size_t>(map.latest), .start = static_cast<size_t>(map.start),
        .trip = static_cast<size_t>(map.trip), .interval = static_cast<size_t>(map.interval),
        .yearOffset = map.yearOffset}},
  };
}

// How the line treats the clock-and-start command of a start at once: its reply garbled,
// cut short, one to another request or later than the library waits; or the command
// itself lost on the way in, the logger never getting it.
enum class Spoilt { kGarbled, kShort, kAnother, kLate, kLost };

struct Spoiling {
  const char* name;
  Spoilt how;
  // The logger begins the armed trip right after it took the command (its start minute
  // comes while the library still waits for the reply).
  bool startsAtOnce = false;
  // The logger no longer logs but waits for a start at a time two hours ahead.
  bool waitsForATime = false;
};

const Spoiling kSpoilings[] = {
    {"garbled", Spoilt::kGarbled},
    {"cut short", Spoilt::kShort},
    {"another's", Spoilt::kAnother},
    {"late", Spoilt::kLate},
    {"cut short, trip begun", Spoilt::kShort, true},
    {"late, trip begun", Spoilt::kLate, true},
    {"lost", Spoilt::kLost},
    {"lost, the logger waiting for a time", Spoilt::kLost, false, true},
};

bool IsClockCommand(const std::vector<uint8_t>& frame) { return frame.size() > 1 && frame[1] == 0xE0; }

class SpoiltStarts : public LoggerStarts {
 protected:
  // The logger logging trip 7 since a start at once that the library programmed, its clock
  // at the start of a minute so that the start it arms next waits a minute.
  void Logging(const LoggerOnTrip& logger) {
    Use(logger.logger);
    if (HasFatalFailure()) return;
    sim_.SetClockRunning(false);
    sim_.NewTrip(logger.fields, Minutes(2020, 2024, 5, 2, 8, 0), 7);
    sim_.SetClock(Minutes(2020, 2024, 5, 2, 9, 0), 0);
    ASSERT_EQ(StartAtOnce(), 1) << std::hex << Error();
    sim_.AdvanceClock(180);
    sim_.SetClockRunning(false);
    sim_.SetClock(sim_.ClockMinutes() + 1, 0);
    ASSERT_EQ(Trip(logger), 8u);
  }
  // The start the page calls waiting: at once, as soon as the logger is programmed.
  int32_t StartAtOnce() {
    LOGGING_INFO logging;
    if (ReadLogging(logging) != 1) return 0;
    logging.flags |= LOGGING_FLAG_START_CONDITION;
    logging.startMode = static_cast<uint16_t>(logging.startModesSupported & 0x07);
    logging.startTime = {};
    return Velmora_SetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 1);
  }
  uint32_t Trip(const LoggerOnTrip& logger) const {
    return simdev::A5Logger::GetBE(sim_.Memory(), logger.fields.trip, 2);
  }
  int ClockCommands() {
    int n = 0;
    for (const simdev::LoggedFrame& f : sim_.Log().Frames(simdev::Direction::ToDevice)) n += IsClockCommand(f.bytes);
    return n;
  }
};

// A start at once begins a new trip each time its command arrives: whatever the line does
// to its reply, it goes to the logger once, and the trip number moves on by one. The call
// says success only when the logger shows the start it holds; a start the logger never got
// is no success.
TEST_F(SpoiltStarts, TheCommandGoesOnceAndTheTripMovesOnByOne) {
  for (const LoggerOnTrip& logger : TripLoggers()) {
    for (const Spoiling& k : kSpoilings) {
      SCOPED_TRACE(std::string(logger.logger.name) + ", " + k.name);
      Logging(logger);
      if (HasFatalFailure()) return;
      if (k.waitsForATime) {
        Bytes memory = sim_.Memory();
        uint8_t& status = memory[logger.logger.layout.statusAddress];
        status = static_cast<uint8_t>((status & 0x1F) | kStartSet);
        sim_.SetMemory(memory);
        sim_.SetStart(sim_.ClockMinutes() + 120);
        sim_.ArmStart();
      }
      sim_.Log().Clear();
      sim_.BeforeFrame(IsClockCommand, [this, &k] {
        switch (k.how) {
          case Spoilt::kGarbled: sim_.SetCorruptChecksum(simdev::Arm::Next); break;
          case Spoilt::kShort: sim_.SetCutShort(simdev::Arm::Next, 2); break;
          case Spoilt::kAnother: sim_.SetReplyToAnother(simdev::Arm::Next); break;
          case Spoilt::kLate: sim_.SetDelay(simdev::Arm::Next, 1500); break;
          case Spoilt::kLost: sim_.LoseNextFrames(1); break;
        }
        if (k.startsAtOnce) sim_.AfterFrames(1, [this] { sim_.AdvanceClock(180); });
      });
      const int32_t result = StartAtOnce();
      const int32_t error = Error();
      ASSERT_TRUE(sim_.WaitActionsDone(std::chrono::seconds(10)));
      sim_.ClearFaults();
      EXPECT_EQ(ClockCommands(), 1);
      // Whatever the logger armed has begun by now.
      sim_.AdvanceClock(180);
      EXPECT_EQ(Trip(logger), k.how == Spoilt::kLost ? 8u : 9u);
      if (k.how == Spoilt::kLost) {
        EXPECT_EQ(result, 0);
      } else if (!k.startsAtOnce && k.how != Spoilt::kLate) {
        EXPECT_EQ(result, 1) << std::hex << error;
      }
      if (result != 1) {
        EXPECT_NE(error, 0);
      }
    }
  }
}

}  // namespace
