// The download of a full type-2 readings memory over a pseudo-terminal, with the simulated
// logger paced at 4,800 baud and the library on the default comm profile of type 2.
// Besides the time, the benchmark reports what the download must cost at least: the time
// every byte of it needs on the wire (both ways, ten bits a byte) plus the waits the comm
// profile prescribes (before and after each message, and the wake-up byte's delay and the
// start-up delay of each opening of the port). "ratio" is the measured time over that sum.
// The argument is the firmware: 206 (readings addressed in bytes) or 302 (in bits).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_form.h"
#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devices/type2_logger.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 62;

using benchcost::ConfirmEmptyPassword;
using benchcost::MeasureCall;
using benchcost::OpenSimulated;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;

void BM_DownloadFullMemory(benchmark::State& state) {
  UseOwnSettingsFolder();
  const uint32_t baud = simdev::Type2Logger::kBaudRate;
  COMM_PROFILE profile{};
  if (!benchcost::UseShortProfile(2) || !GetStoredProfile(profile, 2, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  const bool three = state.range(0) >= 300;
  auto sim = std::make_unique<simdev::Type2Logger>(
      kCom, three ? simdev::Type2Logger::kF302L301 : simdev::Type2Logger::kF206L300);
  simdev::Type2Logger::Channel c;
  c.kind = 17;
  c.inputMode = 1;
  c.low = 0;
  c.high = 1000;
  c.resolution = 8;
  c.name = "Flow";
  c.unit = "l/m";
  sim->SetChannels({c});
  // The memory full and wrapped: every byte of it holds readings.
  const size_t logged = simdev::Type2Logger::kReadingBytes + 10;
  std::vector<std::vector<uint32_t>> samples(logged);
  for (size_t i = 0; i < logged; ++i) samples[i] = {static_cast<uint32_t>(i % 251)};
  sim->LogSamples(samples);
  sim->SetLineRate(benchform::LineRate(baud));
  sim->Start();

  DEVICE_HANDLE* handle = OpenSimulated(state, kCom, 2, "the logger was not found",
                                        ConfirmEmptyPassword(0, 0x3));
  if (handle == nullptr) return;
  const size_t held = simdev::Type2Logger::kReadingBytes - 1;
  std::vector<double> values(held + 1);
  double measuredMs = 0;
  WireCost cost;
  for (auto _ : state) {
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.entries = values.data();
    const auto download = [&] {
      return Velmora_GetReadingsEx(handle, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu,
                                   0) == 1 &&
             request.count == held;
    };
    if (!MeasureCall(state, sim->Log(), profile, benchcost::CostRules{baud, false, true, nullptr},
                     "the download failed", download, measuredMs, cost)) {
      break;
    }
  }
  Velmora_CloseDevice(handle);
  sim->Stop();
  benchcost::ReportCost(state, measuredMs, cost);
}

BENCHMARK(BM_DownloadFullMemory)
    ->Arg(206)
    ->Arg(302)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
