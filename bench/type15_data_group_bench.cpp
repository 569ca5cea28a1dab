// Opening a stored logger of the base station (product type 15) as a data group over a pseudo-
// terminal, with the simulated station paced both ways at the rate it talks at (9,600 baud, and
// 115,200 once the line has been switched). The logger's record holds a full ring of readings
// (2,008 bytes). Besides the time, the benchmark reports what the opening must cost at least:
// every byte of it on the wire at the rate it went at (both ways, ten bits a byte) plus the
// waits the comm profile prescribes (before and after each message, and the wait before a
// switch back to the default rate). "ratio" is the measured time over that sum.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_form.h"
#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devices/type13_logger.h"
#include "tests/devices/type15_station.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 63;

using benchcost::ConfirmEmptyPassword;
using benchcost::MeasureCall;
using benchcost::OpenSimulated;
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
  sim->SetPacing(!benchform::Short());
  sim->SetRequestPacing(!benchform::Short());
  sim->SetCommSettings(0x88, static_cast<uint16_t>(state.range(0)));
  sim->AddRecord(FullRecord());
  sim->Start();

  DEVICE_HANDLE* handle = OpenSimulated(state, kCom, 15, "the station was not found",
                                        ConfirmEmptyPassword(0xFFFF, 0x1107));
  if (handle == nullptr) return;
  double measuredMs = 0;
  WireCost cost;
  for (auto _ : state) {
    DEVICE_HANDLE* group = nullptr;
    // From the station: its identity, settings, clock and directory, then the record.
    const auto open = [&] { return Velmora_GetDataGroup(handle, &group, 0, 1, 0) == 1; };
    if (!MeasureCall(state, sim->Log(), profile, benchcost::FastLinkRules(),
                     "the data group did not open", open, measuredMs, cost)) {
      break;
    }
    Velmora_CloseDevice(group);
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
