// Opening a stored logger of the base station (product type 15) as a data group over a
// pseudo-terminal, with the simulated station paced at the rate it talks at (9,600 baud,
// and 115,200 once the line has been switched). The logger's record holds a full ring of
// readings (2,008 bytes). Besides the time, the benchmark reports what the opening must
// cost at least: every byte of it on the wire at the rate it went at (both ways, ten bits
// a byte) plus the waits the comm profile prescribes (before and after each message, and
// the wait before a switch back to the default rate). "ratio" is the measured time over
// that sum.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devices/type13_logger.h"
#include "tests/devices/type15_station.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 63;

using benchcost::CostOf;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;
using simdev::Type13Logger;
using simdev::Type15Station;

// A type-14 logger whose ring of 1,868 readings has wrapped.
std::vector<uint8_t> FullRecord() {
  simdev::Type13Config config;
  config.variant = 1;
  config.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 1, 1) / 60);
  std::vector<uint8_t> memory = Type13Logger::MakeMemory(config);
  std::vector<uint8_t> codes(2000);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(60 + i % 100);
  Type13Logger::LogReadings(memory, codes);
  Type15Station::LoggerState state;
  state.clockSeconds = Type13Logger::SecondsSince2000(2024, 1, 22);
  return Type15Station::LoggerRecord(memory, state);
}

void BM_OpenDataGroup(benchmark::State& state) {
  UseOwnSettingsFolder();
  COMM_PROFILE profile{};
  if (!GetStoredProfile(profile, 15, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  auto sim = std::make_unique<Type15Station>(kCom);
  sim->SetPacing(true);
  sim->SetCommSettings(0x88, static_cast<uint16_t>(state.range(0)));
  sim->AddRecord(FullRecord());
  sim->Start();

  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  uint32_t order[] = {15};
  if (handle == nullptr || Velmora_InitSerialConnection(handle, kCom, nullptr, 0) != 1 ||
      Velmora_SetIdentifyOrder(handle, order, 1) != 1 ||
      Velmora_ConfirmPassword(handle, "", 0xFFFF, 0x1107) != 1) {
    state.SkipWithError("the station was not found");
    if (handle != nullptr) Velmora_CloseDevice(handle);
    return;
  }
  double measuredMs = 0;
  WireCost cost;
  for (auto _ : state) {
    sim->Log().Clear();
    DEVICE_HANDLE* group = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    // From the station: its identity, settings, clock and directory, then the record.
    const int32_t ok = Velmora_GetDataGroup(handle, &group, 0, 1, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (ok != 1) {
      state.SkipWithError("the data group did not open");
      break;
    }
    Velmora_CloseDevice(group);
    measuredMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    cost = CostOf(sim->Log().Frames(), profile, benchcost::FastLinkRules());
    state.SetIterationTime(measuredMs / 1000.0);
  }
  Velmora_CloseDevice(handle);
  sim->Stop();
  benchcost::ReportCost(state, measuredMs, cost);
}

// The block limit of the station: the largest read, its eight parameter bytes included.
BENCHMARK(BM_OpenDataGroup)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
