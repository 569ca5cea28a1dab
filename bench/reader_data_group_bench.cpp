// Opening the last of several loggers a reader keeps, over a pseudo-terminal, the simulated
// reader paced at 9,600 baud, the library on the default comm profile of the type. The
// records are those of type-14 loggers of different fill; opening the last one reads the
// reader's whole data area. Besides the time, the benchmark reports what the call must cost
// at least: the time every byte of it needs on the wire (both ways, ten bits a byte) plus
// the waits the comm profile prescribes (before and after each message, and the wake-up
// byte's delay and the start-up delay of each opening of the port). "ratio" is the
// measured time over that sum.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_form.h"
#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devices/reader_device.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 63;
constexpr uint16_t kProductType = 11;

using benchcost::ConfirmEmptyPassword;
using benchcost::MeasureCall;
using benchcost::OpenSimulated;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;

// The records of `count` type-14 loggers, each with a few hundred readings more than the
// one before.
std::vector<uint8_t> DataArea(size_t count) {
  std::vector<size_t> readings;
  for (size_t k = 0; k < count; ++k) readings.push_back(300 + 250 * k);
  return benchcost::StoredType14Area(readings);
}

void BM_OpenTheLastDataGroup(benchmark::State& state) {
  UseOwnSettingsFolder();
  const auto count = static_cast<size_t>(state.range(0));
  const uint32_t baud = simdev::SimulatedReader::kBaudRate;
  COMM_PROFILE profile{};
  if (!GetStoredProfile(profile, kProductType, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  auto sim = std::make_unique<simdev::SimulatedReader>(kCom, simdev::ReaderLayoutOf(11, 4, 0));
  sim->SetLineRate(benchform::LineRate(baud));
  const std::vector<uint8_t> area = DataArea(count);
  sim->SetDataArea(area);
  sim->Start();

  DEVICE_HANDLE* reader = OpenSimulated(state, kCom, kProductType, "the reader was not found",
                                        ConfirmEmptyPassword(0, 0x1107));
  if (reader == nullptr) return;
  double measuredMs = 0;
  WireCost cost;
  for (auto _ : state) {
    DEVICE_HANDLE* group = nullptr;
    const auto open = [&] {
      return Velmora_GetDataGroup(reader, &group, static_cast<uint32_t>(count - 1), 1, 0) == 1;
    };
    if (!MeasureCall(state, sim->Log(), profile, benchcost::CostRules{baud, false, true, nullptr},
                     "the data group did not open", open, measuredMs, cost)) {
      break;
    }
    Velmora_CloseDevice(group);
  }
  Velmora_CloseDevice(reader);
  sim->Stop();
  benchcost::ReportCost(state, measuredMs, cost);
  state.counters["data_area_bytes"] = static_cast<double>(area.size());
}

BENCHMARK(BM_OpenTheLastDataGroup)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
