// The download of a full area 2 (2,500 stored readings) from the type-7 instrument over a
// pseudo-terminal, with the simulated instrument paced both ways at the rate it talks at (9,600
// baud, and 115,200 once the line has been switched). Besides the time, the benchmark reports
// what the download must cost at least: every byte of it on the wire at the rate it went at
// (both ways, ten bits a byte) plus the waits the comm profile prescribes (before and after
// each message, and the extra waits of single requests). "ratio" is the measured time over that
// sum.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_form.h"
#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devices/type7_instrument.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 62;
constexpr uint32_t kReadings = 2500;

using benchcost::MeasureCall;
using benchcost::OpenSimulated;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;

void BM_DownloadStoredReadings(benchmark::State& state) {
  UseOwnSettingsFolder();
  COMM_PROFILE profile{};
  if (!GetStoredProfile(profile, 7, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  auto sim = std::make_unique<simdev::Type7Instrument>(kCom);
  sim->SetPacing(!benchform::Short());
  sim->SetRequestPacing(!benchform::Short());
  sim->SetCommSettings(0x88, static_cast<uint16_t>(state.range(0)));
  std::vector<simdev::Type7Reading> readings(kReadings);
  for (uint32_t i = 0; i < kReadings; ++i) {
    readings[i] = {1, 1, 0, static_cast<int16_t>(300 + i % 200), 2024, 60 * i, 0};
  }
  sim->SetStoredReadings(readings, kReadings);
  sim->Start();

  DEVICE_HANDLE* handle =
      OpenSimulated(state, kCom, 7, "the instrument was not found", [](DEVICE_HANDLE* h) {
        return Velmora_LogOn(h, reinterpret_cast<intptr_t>(""), reinterpret_cast<intptr_t>("")) == 1;
      });
  if (handle == nullptr) return;
  double measuredMs = 0;
  WireCost cost;
  std::vector<uint8_t> buffer(kReadings * 64 + 4096);
  for (auto _ : state) {
    uint32_t needed = 0;
    uint32_t count = 0;
    // From the instrument: identity, levels, the checklist and the whole of area 2.
    const auto download = [&] {
      return Velmora_GetExtendedInfo(handle, 7, 2, 1, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()), &needed, &count,
                                     1) == 1 &&
             count == kReadings;
    };
    if (!MeasureCall(state, sim->Log(), profile, benchcost::FastLinkRules(), "the download failed",
                     download, measuredMs, cost)) {
      break;
    }
  }
  Velmora_CloseDevice(handle);
  sim->Stop();
  benchcost::ReportCost(state, measuredMs, cost);
}

// The block limit of the instrument: the largest transfer, its eight parameter bytes included.
BENCHMARK(BM_DownloadStoredReadings)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
