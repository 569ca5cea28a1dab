// Not a test: puts a simulated logger on a COM port of the settings folder
// ($OMBRELO_CONFIG_DIR) for the running program to find, and keeps it there until it is
// interrupted. It also makes that port the program's active one and the logger's product
// type the first one it identifies, so that a search goes straight to the logger.
//
//   logger_on_port <COM number> <readings> [baud, 0 for no pacing] [product type: 14, 4, 1, 2, 10 or 11]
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
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// The program's settings: the port active, `type` the first type identified.
bool UseFirst(unsigned com, uint32_t type) {
  plat::RegistryKey key;
  if (plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", key) !=
      plat::RegStatus::Ok)
    return false;
  key.SetDWord("Comm.Port", 1);
  key.SetDWord("Comm.Port1", 0x10000 | CAppSettings::kPortSerial << 8 | (com & 0xFF));
  int n = 0;
  key.SetDWord("Comm.Product" + std::to_string(++n), 0x10000 | type);
  for (uint32_t other : CAppSettings::DefaultProductTypes()) {
    if (other != type) key.SetDWord("Comm.Product" + std::to_string(++n), other);
  }
  key.SetDWord("Comm.Product", static_cast<uint32_t>(n));
  return true;
}

// A type-14 logger holding `readings` readings of a trip begun `day` days after the first.
std::unique_ptr<simdev::Type13Logger> Type14(unsigned com, size_t readings, uint32_t baud, int day) {
  simdev::Type13Config config;
  config.variant = 1;  // type 14
  config.description = "Cold room 3";
  config.intervalMinutes = 15;
  config.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1 + day, 8, 0) / 60);
  config.tripNumber = static_cast<uint16_t>(7 + day);
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  std::vector<uint8_t> codes(readings);
  for (size_t i = 0; i < readings; ++i) codes[i] = static_cast<uint8_t>(80 + (i * (7 + day)) % 60);
  simdev::Type13Logger::LogReadings(memory, codes);
  auto sim = std::make_unique<simdev::Type13Logger>(com);
  sim->SetLineRate(baud);
  sim->SetMemory(memory);
  sim->Start();
  return sim;
}

// A type-4 logger of firmware 1.3 holding `readings` readings of one channel.
std::unique_ptr<simdev::A5Logger> Type4(unsigned com, size_t readings, uint32_t baud) {
  const type4test::Map& map = type4test::kMaps[3];
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  type4test::Header h;
  h.serial[3] = 0x2C;
  h.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
  std::vector<uint8_t> memory = type4test::MemoryOf(map, h, layout.memorySize);
  auto sim = std::make_unique<simdev::A5Logger>(com, layout);
  sim->SetLineRate(baud);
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
std::unique_ptr<simdev::A5Logger> Type1(unsigned com, size_t readings, uint32_t baud) {
  a5test::Type1SmallHeader h;
  h.startMinutes = a5test::Minutes(2020, 2024, 5, 1, 8, 0);
  h.endMinutes = h.startMinutes;
  auto sim = std::make_unique<simdev::A5Logger>(com, simdev::A5Type1Layout(1, 2));
  sim->SetLineRate(baud);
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

std::unique_ptr<simdev::Type2Logger> Type2(unsigned com, uint32_t baud) {
  auto sim = std::make_unique<simdev::Type2Logger>(com);
  sim->SetLineRate(baud);
  sim->Reset(simdev::Type2Logger::kF302L301);
  type2test::Channel thermistor = type2test::Linear("Oven", "C", 16);
  thermistor.resolution = 12;
  thermistor.current = 1200;
  // 0.45 V now.
  const type2test::Channel volts = wiztest::WholeVoltsInput(static_cast<uint16_t>(std::lround(0.45 / 5.0 * 4079)));
  type2test::Channel flow = type2test::Linear("Flow", "l/m");
  flow.resolution = 12;
  flow.current = 1000;
  sim->SetChannels({thermistor, volts, flow});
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
std::unique_ptr<simdev::Type10Logger> Type10(unsigned com, size_t readings, uint32_t baud) {
  simdev::Type10Config c;
  c.description = "Freezer 2";
  c.intervalUnit = 1;  // seconds
  c.intervalCount = 2;
  auto sim = std::make_unique<simdev::Type10Logger>(com);
  sim->SetLineRate(baud);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::getenv("OMBRELO_CONFIG_DIR") == nullptr) {
    std::fprintf(stderr,
                 "usage: OMBRELO_CONFIG_DIR=<folder> logger_on_port <COM number> <readings> [baud] [type 14|4|1|2|10|11]\n");
    return 2;
  }
  const unsigned com = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const size_t readings = std::strtoul(argv[2], nullptr, 10);
  const uint32_t baud = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10))
                                 : simdev::Type13Logger::kBaudRate;
  const uint32_t type = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 14;
  if (com == 0 || com > 255 || (type != 14 && type != 4 && type != 1 && type != 2 && type != 10 && type != 11) ||
      !UseFirst(com, type))
    return 1;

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
    reader->SetLineRate(baud);
    reader->SetDataArea(ReaderArea(readings, false));
    reader->Start();
    sim = std::move(reader);
  } else {
    sim = Type14(com, readings, baud, 0);
  }
  std::printf("COM%u %s\n", com, sim->PortPath().c_str());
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
