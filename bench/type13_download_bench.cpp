// The download of a full type-13 logger over a pseudo-terminal, with the simulated logger
// paced at the line rate of its comm profile. Besides the time, the benchmark reports what
// the download must cost at least: the time every byte of it needs on the wire (both ways,
// ten bits a byte) plus the waits the comm profile prescribes (before and after each
// message, the extra waits of single requests, the wake-up byte's delay and the start-up
// delay of each opening of the port). "ratio" is the measured time over that sum.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_form.h"
#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 61;

using benchcost::ConfirmEmptyPassword;
using benchcost::MeasureCall;
using benchcost::OpenSimulated;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;

void BM_DownloadFullLogger(benchmark::State& state) {
  UseOwnSettingsFolder();
  const uint32_t baud = simdev::Type13Logger::kBaudRate;
  COMM_PROFILE profile{};
  if (!benchcost::UseShortProfile(12) || !GetStoredProfile(profile, 12, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  auto sim = std::make_unique<simdev::Type13Logger>(kCom);
  sim->SetLineRate(benchform::LineRate(baud));
  simdev::Type13Config config;
  config.startMinutes = 12'000'000;
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  std::vector<uint8_t> codes(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + i % 150);
  simdev::Type13Logger::LogReadings(memory, codes);
  sim->SetMemory(memory);
  sim->Start();

  DEVICE_HANDLE* handle = OpenSimulated(state, kCom, 13, "the logger was not found",
                                        ConfirmEmptyPassword(0, 0x3));
  if (handle == nullptr) return;
  std::vector<double> values(simdev::Type13Logger::kReadingCapacity);
  double measuredMs = 0;
  WireCost cost;
  const benchcost::CostRules rules = benchcost::Type12FamilyRules(baud);
  for (auto _ : state) {
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = 1;
    request.entries = values.data();
    const auto download = [&] {
      return Velmora_GetReadingsEx(handle, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu,
                                   0) == 1 &&
             request.count == std::min<size_t>(codes.size(), values.size());
    };
    if (!MeasureCall(state, sim->Log(), profile, rules, "the download failed", download,
                     measuredMs, cost)) {
      break;
    }
  }
  Velmora_CloseDevice(handle);
  sim->Stop();
  benchcost::ReportCost(state, measuredMs, cost);
}

BENCHMARK(BM_DownloadFullLogger)
    ->Arg(1868)
    ->Arg(2500)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
