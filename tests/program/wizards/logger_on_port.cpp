// Not a test: puts a simulated logger on a COM port for the running program to find, and
// keeps it there until it is interrupted (Ctrl+C), so that the program can be tried
// without a logger (see the README).
//
//   logger_on_port [type] [--com N] [--readings N] [--baud B] [--settings FOLDER]
//
//   type        14 (the default), 4, 1, 2, 10 or 11
//   --com       the COM number it answers on (9)
//   --readings  the readings it holds (200)
//   --baud      the line rate its replies are paced at, 0 for no pacing (the rate of its
//               type, which the program's search expects of it)
//   --settings  the settings folder to work in (a folder of its own beside the tool)
//
// The tool works only in its settings folder, never in the user's own settings: there it
// puts the pseudo-terminal behind the COM number, ticks that port, makes the searches try
// the product families of every logger it simulates, and answers the first start's
// question about them, so that a program started on that folder (OMBRELO_CONFIG_DIR) finds
// whichever logger the tool runs, one after another in one session of the program.
//
// A type-14 logger can be pulled out and plugged in again: SIGUSR1 takes it away at its
// next reply (its port goes with it) and, two seconds later, brings it back on the same
// COM number, restarted since: a new trip of a tenth of the readings, begun a day later.
// A type-4 logger holds readings of its own number, and limits to its activation delay.
// A type-1 logger logs on: SIGUSR2 makes it log three more readings of its trip, as three
// intervals of its own would, its clock standing just after the newest.
// A type-2 logger has a thermistor whose unit it spells "C", a 0 to 5 V input (limits of
// whole volts) measuring 0.45 V and a flow input; it holds the password "Key 42", its protection off (SIGUSR2
// turns it on and off).
// A type-10 logger logs every 2 seconds on a clock that runs in real time, `readings`
// readings logged before it was put on the port.
// A type-11 reader stores three type-14 loggers of `readings` readings each; SIGUSR1 puts
// another logger in the place of the second, and back again.
#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/registry.h"
#include "program/binding/app_settings.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/reader_records.h"
#include "tests/devices/type10_logger.h"
#include "tests/devices/type13_logger.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/stored_trip.h"

namespace {

using simdev::A5Logger;

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_pull = 0;

volatile std::sig_atomic_t g_logOn = 0;

void OnSignal(int) { g_stop = 1; }
void OnPull(int) { g_pull = 1; }
void OnLogOn(int) { g_logOn = 1; }

// The product types the tool simulates.
constexpr uint32_t kTypes[] = {14, 4, 1, 2, 10, 11};

bool IsSimulated(uint32_t type) { return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes); }

// Stored entries: a product's type in the low bits, 0x10000 when the searches try it; a
// port's number in the low byte, its kind in the next, 0x10000 when it is ticked.
constexpr uint32_t kProductTried = 0x10000;
constexpr uint32_t kPortTicked = 0x10000;

// Makes the settings folder (OMBRELO_CONFIG_DIR) ready for the program to find the
// logger on `com`: that port ticked, every type the tool simulates tried by the searches
// (the order and the other families as they stand, or as the program has them without
// settings), and the first start's question about the families answered.
bool PrepareSettings(unsigned com) {
  plat::RegistryKey key;
  if (plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", key) !=
      plat::RegStatus::Ok)
    return false;
  key.SetDWord("Comm.Port", 1);
  key.SetDWord("Comm.Port1", kPortTicked | CAppSettings::kPortSerial << 8 | (com & 0xFF));

  std::vector<uint32_t> products;
  uint32_t count = 0;
  key.QueryDWord("Comm.Product", count);
  for (uint32_t n = 1; n <= count; ++n) {
    uint32_t value = 0;
    if (key.QueryDWord("Comm.Product" + std::to_string(n), value) == plat::RegStatus::Ok && (value & 0x3FFF) != 0)
      products.push_back(value);
  }
  if (products.empty()) {
    const std::vector<uint32_t>& byDefault = CAppSettings::DefaultProductTypes();
    for (uint32_t type : CAppSettings::OfferedProductTypes()) {
      const bool tried = std::find(byDefault.begin(), byDefault.end(), type) != byDefault.end();
      products.push_back(type | (tried ? kProductTried : 0));
    }
  }
  for (uint32_t type : kTypes) {
    auto entry = std::find_if(products.begin(), products.end(), [type](uint32_t v) { return (v & 0x3FFF) == type; });
    if (entry == products.end()) {
      products.push_back(type | kProductTried);
    } else {
      *entry |= kProductTried;
    }
  }
  for (size_t n = 0; n < products.size(); ++n) key.SetDWord("Comm.Product" + std::to_string(n + 1), products[n]);
  key.SetDWord("Comm.Product", static_cast<uint32_t>(products.size()));
  key.SetDWord("FirstTime", 1);
  return true;
}

// A type-14 logger holding `readings` readings of a trip begun `day` days after the first.
std::unique_ptr<simdev::Type13Logger> Type14(unsigned com, size_t readings, std::optional<uint32_t> baud, int day) {
  simdev::Type13Config config;
  config.variant = 1;  // type 14
  config.description = "Cold room 3";
  config.intervalMinutes = 15;
  config.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1 + day, 8, 0) / 60);
  config.tripNumber = static_cast<uint16_t>(7 + day);
  // A cold room's 2 to 8 degrees (raw codes): the readings are judged against a
  // specification a reading can lie inside, as a programmed logger's are.
  config.upperAlarm = 104;
  config.lowerAlarm = 92;
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  std::vector<uint8_t> codes(readings);
  for (size_t i = 0; i < readings; ++i) codes[i] = static_cast<uint8_t>(80 + (i * (7 + day)) % 60);
  simdev::Type13Logger::LogReadings(memory, codes);
  auto sim = std::make_unique<simdev::Type13Logger>(com);
  if (baud) sim->SetLineRate(*baud);
  sim->SetMemory(memory);
  sim->Start();
  return sim;
}

// A type-4 logger of firmware 1.3 holding `readings` readings of one channel.
std::unique_ptr<simdev::A5Logger> Type4(unsigned com, size_t readings, std::optional<uint32_t> baud) {
  const type4test::Map& map = type4test::kMaps[3];
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  type4test::Header h;
  h.serial[3] = 0x2C;
  h.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
  std::vector<uint8_t> memory = type4test::MemoryOf(map, h, layout.memorySize);
  auto sim = std::make_unique<simdev::A5Logger>(com, layout);
  if (baud) sim->SetLineRate(*baud);
  std::vector<std::vector<uint8_t>> sets;
  for (size_t i = 0; i < readings; ++i) sets.push_back({static_cast<uint8_t>(30 + (i * 11) % 190)});
  sim->LogReadings(memory, sets);
  sim->SetMemory(memory);
  sim->SetClock(a5test::Minutes(2020, 2024, 5, 2, 9, 0), 12);
  sim->SetStart(h.startMinutes);
  sim->Start();
  return sim;
}

// Where a type-1 logger of the small header keeps what changes as it logs on.
constexpr simdev::A5TripFields kType1Fields{.latest = 9, .start = 13, .trip = 21, .interval = 4};

// The code a type-1 logger logs as its reading number n.
uint8_t Type1Code(size_t n) { return static_cast<uint8_t>(40 + (n * 13) % 150); }

// A type-1 logger (firmware 1.2, table D, 15 minutes) holding `readings` readings of a trip
// begun on 1 May 2024 at 08:00, its clock just after the newest.
std::unique_ptr<simdev::A5Logger> Type1(unsigned com, size_t readings, std::optional<uint32_t> baud) {
  a5test::Type1SmallHeader h;
  h.startMinutes = a5test::Minutes(2020, 2024, 5, 1, 8, 0);
  h.endMinutes = h.startMinutes;
  auto sim = std::make_unique<simdev::A5Logger>(com, simdev::A5Type1Layout(1, 2));
  if (baud) sim->SetLineRate(*baud);
  sim->SetMemory(a5test::Type1SmallMemory(h));
  std::vector<std::vector<uint8_t>> sets;
  for (size_t i = 0; i < readings; ++i) sets.push_back({Type1Code(i)});
  sim->LogOn(kType1Fields, sets);
  sim->SetStart(h.startMinutes);
  sim->SetClock(A5Logger::GetBE(sim->Memory(), kType1Fields.latest, 3) + 1, 0);
  sim->SetClockRunning(false);
  sim->Start();
  return sim;
}

// Where a type-2 logger of initialisation 3 keeps its protection bit.
constexpr uint32_t kType2Protection = 30081;

std::unique_ptr<simdev::Type2Logger> Type2(unsigned com, std::optional<uint32_t> baud) {
  auto sim = std::make_unique<simdev::Type2Logger>(com);
  if (baud) sim->SetLineRate(*baud);
  sim->Reset(simdev::Type2Logger::kF302L301);
  sim->SetChannels(wiztest::ReadmeType2Channels());
  sim->SetResolution(12);
  sim->SetRecord(11, type2test::ClockBytes(2024, 3, 1, 11, 0, 0));
  sim->SetRecord(10, type2test::ClockBytes(2024, 1, 1, 0, 0, 0));
  sim->SetPassword("Key 42");
  sim->Write(kType2Protection, {0});
  sim->Start();
  return sim;
}

// A type-10 logger whose trip began `readings` readings of 2 seconds ago and that logs on
// every 2 seconds of real time.
std::unique_ptr<simdev::Type10Logger> Type10(unsigned com, size_t readings, std::optional<uint32_t> baud) {
  simdev::Type10Config c;
  c.description = "Freezer 2";
  c.intervalUnit = 1;  // seconds
  c.intervalCount = 2;
  auto sim = std::make_unique<simdev::Type10Logger>(com);
  if (baud) sim->SetLineRate(*baud);
  sim->SetMemory(simdev::Type10Logger::MakeMemory(c));
  sim->SetClockRunning(false);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int64_t clock = simdev::Type10Logger::SecondsSince2000(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                               local.tm_hour, local.tm_min, local.tm_sec);
  sim->NewTrip(clock - 2 * static_cast<int64_t>(readings));
  std::vector<std::vector<uint16_t>> samples;
  for (size_t i = 0; i < readings; ++i) samples.push_back({static_cast<uint16_t>(300 + (i * 11) % 500)});
  sim->LogOn(samples);
  sim->SetClock(clock);
  sim->SetClockRunning(true);
  sim->SetLogging(true);
  sim->Start();
  return sim;
}

// The data area of the type-11 reader: three stored loggers, the second swapped or not.
std::vector<uint8_t> ReaderArea(size_t readings, bool swapped) {
  return simdev::JoinRecords({wiztest::StoredType13(1, readings, 20, 0x05).record,
                              wiztest::StoredType13(1, readings, 70, swapped ? 0x66 : 0x06).record,
                              wiztest::StoredType13(1, readings, 40, 0x07).record});
}

// What the command line asks for.
struct Options {
  uint32_t type = 14;
  unsigned com = 9;
  size_t readings = 200;
  std::optional<uint32_t> baud;  // none: the line rate of the logger's type
  std::string settings = VELMORA_SIMULATED_SETTINGS;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--settings" && hasValue) {
      options.settings = argv[++i];
    } else if ((arg == "--com" || arg == "--readings" || arg == "--baud") && hasValue) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0') return false;
      if (arg == "--com") options.com = static_cast<unsigned>(value);
      if (arg == "--readings") options.readings = value;
      if (arg == "--baud") options.baud = static_cast<uint32_t>(value);
    } else if (!arg.empty() && arg[0] != '-') {
      char* end = nullptr;
      options.type = static_cast<uint32_t>(std::strtoul(arg.c_str(), &end, 10));
      if (*end != '\0') return false;
    } else {
      return false;
    }
  }
  return IsSimulated(options.type) && options.com >= 1 && options.com <= 255 && !options.settings.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: logger_on_port [type: 14, 4, 1, 2, 10 or 11] [--com N] [--readings N] [--baud B, 0 for no pacing] "
      "[--settings FOLDER]\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(usage, stderr);
    return 2;
  }
  // Whatever settings folder the user's environment names, the tool works in its own.
  std::error_code error;
  std::filesystem::create_directories(options.settings, error);
  const std::string folder = std::filesystem::absolute(options.settings, error).lexically_normal().string();
  ::setenv("OMBRELO_CONFIG_DIR", folder.c_str(), 1);
  const unsigned com = options.com;
  const size_t readings = options.readings;
  const std::optional<uint32_t> baud = options.baud;
  const uint32_t type = options.type;
  if (!PrepareSettings(com)) {
    std::fprintf(stderr, "logger_on_port: cannot write the settings in %s\n", folder.c_str());
    return 1;
  }

  std::unique_ptr<simdev::SimulatedDevice> sim;
  if (type == 4) {
    sim = Type4(com, readings, baud);
  } else if (type == 1) {
    sim = Type1(com, readings, baud);
  } else if (type == 2) {
    sim = Type2(com, baud);
  } else if (type == 10) {
    sim = Type10(com, readings, baud);
  } else if (type == 11) {
    auto reader = std::make_unique<simdev::SimulatedReader>(com, simdev::ReaderLayoutOf(11, 4, 0));
    if (baud) reader->SetLineRate(*baud);
    reader->SetDataArea(ReaderArea(readings, false));
    reader->Start();
    sim = std::move(reader);
  } else {
    sim = Type14(com, readings, baud, 0);
  }
  std::printf("A simulated type-%u %s answers on COM%u (%s).\n", type, type == 11 ? "reader" : "logger", com,
              sim->PortPath().c_str());
  std::printf("Its settings folder: %s\n", folder.c_str());
  std::printf("Start the program on it (it searches COM%u there), from the project's folder:\n", com);
  std::printf("    OMBRELO_CONFIG_DIR=%s scripts/run.sh\n", folder.c_str());
  std::printf("Ctrl+C takes the %s away; started again, with this type or another, the tool puts it back on COM%u.\n",
              type == 11 ? "reader" : "logger", com);
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGUSR1, OnPull);
  std::signal(SIGUSR2, OnLogOn);
  int trips = 0;
  size_t logged = readings;
  bool swapped = false, protection = false;
  while (g_stop == 0) {
    ::pause();
    if (g_pull != 0 && type == 11) {
      g_pull = 0;
      swapped = !swapped;
      static_cast<simdev::SimulatedReader&>(*sim).SetDataArea(ReaderArea(readings, swapped));
      std::printf("second stored logger %s\n", swapped ? "swapped for another" : "back");
      std::fflush(stdout);
    }
    if (g_logOn != 0 && type == 2) {
      g_logOn = 0;
      protection = !protection;
      static_cast<simdev::Type2Logger&>(*sim).Write(kType2Protection, {static_cast<uint8_t>(protection ? 1 : 0)});
      std::printf("protection %s\n", protection ? "on" : "off");
      std::fflush(stdout);
    }
    if (g_logOn != 0 && type == 1) {
      g_logOn = 0;
      auto& logger = static_cast<simdev::A5Logger&>(*sim);
      std::vector<std::vector<uint8_t>> sets;
      for (size_t i = 0; i < 3; ++i) sets.push_back({Type1Code(logged++)});
      logger.LogOn(kType1Fields, sets);
      logger.SetClock(A5Logger::GetBE(logger.Memory(), kType1Fields.latest, 3) + 1, 0);
      std::printf("logged on: %zu readings, the newest code %u\n", logged, Type1Code(logged - 1));
      std::fflush(stdout);
    }
    if (g_pull == 0 || type != 14) continue;
    g_pull = 0;
    sim->SetVanish(simdev::Arm::Next, 8);
    while (!sim->Vanished() && g_stop == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::printf("pulled out\n");
    std::fflush(stdout);
    sim.reset();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sim = Type14(com, readings / 10 + 1, baud, ++trips);
    std::printf("plugged in again with a new trip: COM%u %s\n", com, sim->PortPath().c_str());
    std::fflush(stdout);
  }
  sim->Stop();
  return 0;
}
