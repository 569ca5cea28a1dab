// Not a test: puts a simulated type 14 logger on a COM port of the settings folder
// ($OMBRELO_CONFIG_DIR) for the running program to find, and keeps it there until it is
// interrupted. It also makes that port the program's active one and type 14 the only type
// it identifies, so that a search goes straight to the logger.
//
//   logger_on_port <COM number> <readings> [baud, 0 for no pacing]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/registry.h"
#include "program/binding/app_settings.h"
#include "tests/devices/type13_logger.h"

namespace {

constexpr uint32_t kType = 14;

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// The program's settings: the port active, type 14 the only type identified.
bool UseOnly(unsigned com) {
  plat::RegistryKey key;
  if (plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", key) !=
      plat::RegStatus::Ok)
    return false;
  key.SetDWord("Comm.Port", 1);
  key.SetDWord("Comm.Port1", 0x10000 | CAppSettings::kPortSerial << 8 | (com & 0xFF));
  int n = 0;
  key.SetDWord("Comm.Product" + std::to_string(++n), 0x10000 | kType);
  for (uint32_t type : CAppSettings::DefaultProductTypes()) {
    if (type != kType) key.SetDWord("Comm.Product" + std::to_string(++n), type);
  }
  key.SetDWord("Comm.Product", static_cast<uint32_t>(n));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::getenv("OMBRELO_CONFIG_DIR") == nullptr) {
    std::fprintf(stderr, "usage: OMBRELO_CONFIG_DIR=<folder> logger_on_port <COM number> <readings> [baud]\n");
    return 2;
  }
  const unsigned com = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const size_t readings = std::strtoul(argv[2], nullptr, 10);
  const uint32_t baud = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10))
                                 : simdev::Type13Logger::kBaudRate;
  if (com == 0 || com > 255 || !UseOnly(com)) return 1;

  simdev::Type13Config config;
  config.variant = 1;  // type 14
  config.description = "Cold room 3";
  config.intervalMinutes = 15;
  config.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  config.tripNumber = 7;
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  std::vector<uint8_t> codes(readings);
  for (size_t i = 0; i < readings; ++i) codes[i] = static_cast<uint8_t>(80 + (i * 7) % 60);
  simdev::Type13Logger::LogReadings(memory, codes);
  simdev::Type13Logger sim(com);
  sim.SetLineRate(baud);
  sim.SetMemory(memory);
  sim.Start();
  std::printf("COM%u %s\n", com, sim.PortPath().c_str());
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (g_stop == 0) ::pause();
  sim.Stop();
  return 0;
}
