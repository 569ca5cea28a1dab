// The download of a type-10 logger's whole ring over a pseudo-terminal, the simulated logger
// paced at 9,600 baud, the library on the default comm profile of the type. The ring is the
// largest the logger's reading memory holds (32 KiB: the configuration and 16,000 words),
// once full and not wrapped, once wrapped (read from its next write index on, then from its
// start). Besides the time, the benchmark reports what the download must cost at least: the
// time every byte of it needs on the wire (both ways, ten bits a byte) plus the waits the
// comm profile prescribes (before and after each message, and the wake-up byte's delay and
// the start-up delay of each opening of the port). "ratio" is the measured time over that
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
#include "tests/devices/type10_logger.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 62;
constexpr uint16_t kProductType = 10;
// 768 configuration bytes and the ring fill the 32 KiB of reading memory; the short form's
// ring is a small one.
const uint16_t kCapacity = benchform::Pick<uint16_t>((32768 - simdev::Type10Logger::kConfigSize) / 2, 400);
// Where the wrapped ring's next word goes.
const uint16_t kWrappedNext = benchform::Pick<uint16_t>(7001, 175);

using benchcost::ConfirmEmptyPassword;
using benchcost::MeasureCall;
using benchcost::OpenSimulated;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;

// The logger's memory with every word of the ring logged; wrapped: the ring went round and
// its next word goes to kWrappedNext.
std::vector<uint8_t> FullRing(bool wrapped) {
  simdev::Type10Config config;
  config.capacity = kCapacity;
  config.samplesToLog = kCapacity;
  std::vector<uint8_t> memory = simdev::Type10Logger::MakeMemory(config);
  std::vector<uint16_t> words(kCapacity);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(200 + i % 700);
  simdev::Type10Logger::LogWords(memory, words);
  if (wrapped) {
    words.resize(kWrappedNext);
    simdev::Type10Logger::LogWords(memory, words);
  } else {
    // A logger that does not overwrite stops with its index at the end of the ring.
    simdev::Type10Logger::Put16(memory, simdev::Type10Logger::kNextOffset, kCapacity);
  }
  return memory;
}

void BM_DownloadFullRing(benchmark::State& state) {
  UseOwnSettingsFolder();
  const bool wrapped = state.range(0) != 0;
  const uint32_t baud = simdev::Type10Logger::kBaudRate;
  COMM_PROFILE profile{};
  if (!benchcost::UseShortProfile(kProductType) || !GetStoredProfile(profile, kProductType, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  auto sim = std::make_unique<simdev::Type10Logger>(kCom);
  sim->SetLineRate(benchform::LineRate(baud));
  sim->SetMemory(FullRing(wrapped));
  sim->SetWrapped(wrapped);
  sim->Start();

  DEVICE_HANDLE* handle = OpenSimulated(state, kCom, kProductType, "the logger was not found",
                                        ConfirmEmptyPassword(0, 0x3));
  if (handle == nullptr) return;
  // A wrapped ring holds a ring's worth less the sample being overwritten.
  const uint32_t expected = wrapped ? kCapacity - 1u : kCapacity;
  std::vector<double> values(kCapacity);
  double measuredMs = 0;
  WireCost cost;
  for (auto _ : state) {
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.unit = 1;
    request.entries = values.data();
    const auto download = [&] {
      return Velmora_GetReadingsEx(handle, READING_KIND_VALUES, &request, 0, 0, 0xFFFFFFFFu,
                                   0) == 1 &&
             request.count == expected;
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

BENCHMARK(BM_DownloadFullRing)
    ->ArgName("wrapped")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
