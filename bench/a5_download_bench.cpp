// The download of a full 0xA5 logger over a pseudo-terminal, the simulated logger paced at
// 1,200 baud and the library on the default comm profile of its product type. Besides the
// time, the benchmark reports what the download must cost at least: every byte on the wire
// (both ways, ten bits a byte), the per-byte send delay of each request, and the waits the
// profile prescribes around each message. "ratio" is the measured time over that sum.
//
// Loggers: 0 a type-1 logger of firmware 1.2 (2,000 bytes of readings), 1 a type-1 logger
// of firmware 2.1 with 8 KB of memory and two channels, 2 a type-3 logger of firmware 5.2,
// 3 a type-4 logger of firmware 1.1 (2 KB) and 4 a type-4 logger of firmware 2.0 with 8,000
// bytes of readings (8 KB), the last two behind lead byte 0xB3.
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
#include "tests/devices/a5_logger.h"
#include "vmapi.h"

namespace {

constexpr unsigned kCom = 62;

using benchcost::ConfirmEmptyPassword;
using benchcost::MeasureCall;
using benchcost::OpenSimulated;
using benchcost::UseOwnSettingsFolder;
using benchcost::WireCost;

struct Logger {
  uint32_t productType;
  simdev::A5Layout layout;
  size_t channels;
};

Logger LoggerOf(int64_t which) {
  switch (which) {
    case 0: return {1, simdev::A5Type1Layout(1, 2), 1};
    case 1: return {1, simdev::A5Type1Layout(2, 1, 0, 8192, 0x1F00), 2};
    case 3: return {4, simdev::A5Type4Layout(1, 1), 1};
    case 4: return {4, simdev::A5Type4Layout(2, 0, 8000), 1};
    default: return {3, simdev::A5Type3Layout(2), 1};
  }
}

// A header the decoding takes, with the reading area filled up to one set short of full.
std::vector<uint8_t> FullMemory(simdev::A5Logger& sim, const Logger& l) {
  std::vector<uint8_t> m(l.layout.memorySize, 0);
  if (l.productType == 4 && l.layout.major == 1) {
    m[20] = 1;   // interval
    m[32] = 9;   // sensor code
    m[36] = 30;  // year offset
    m[39] = 1;   // hardware version 1
  } else if (l.productType == 4) {
    m[36] = 1;
    m[48] = 9;
    m[59] = 30;
    m[62] = 0x1F;  // 8,000 bytes of readings
    m[63] = 0x40;
  } else if (l.productType == 3) {
    m[20] = 1;   // interval
    m[32] = 9;   // sensor code
    m[38] = 30;  // year offset
  } else if (l.layout.major == 1) {
    m[4] = 1;
    m[12] = 0x81;
    m[16] = 9;
    m[20] = 30;
  } else {
    m[4] = 1;
    m[12] = 0x83;
    m[16] = 0x99;
    m[20] = 30;
    m[61] = 0x1F;  // capacity code 0x1F00: 7,936 bytes of readings in 8 KB
    m[64] = 0xFF;
  }
  m[l.layout.statusAddress] |= 0x80;
  const size_t sets = (l.layout.areaEnd - l.layout.areaStart) / l.channels - 1;
  std::vector<std::vector<uint8_t>> codes(sets, std::vector<uint8_t>(l.channels));
  for (size_t i = 0; i < sets; ++i) {
    for (size_t c = 0; c < l.channels; ++c) codes[i][c] = static_cast<uint8_t>(40 + (i + c) % 150);
  }
  sim.LogReadings(m, codes);
  return m;
}

void BM_DownloadFullA5Logger(benchmark::State& state) {
  UseOwnSettingsFolder();
  const Logger logger = LoggerOf(state.range(0));
  const uint32_t baud = simdev::A5Logger::kBaudRate;
  COMM_PROFILE profile{};
  if (!benchcost::UseShortProfile(logger.productType) ||
      !GetStoredProfile(profile, logger.productType, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  auto sim = std::make_unique<simdev::A5Logger>(kCom, logger.layout);
  sim->SetLineRate(benchform::LineRate(baud));
  sim->SetMemory(FullMemory(*sim, logger));
  sim->Start();

  DEVICE_HANDLE* handle = OpenSimulated(state, kCom, logger.productType, "the logger was not found",
                                        ConfirmEmptyPassword(0, 0x3));
  if (handle == nullptr) return;
  const size_t expected =
      (logger.layout.areaEnd - logger.layout.areaStart) / logger.channels - 1;
  std::vector<double> values(expected + 1);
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
    if (!MeasureCall(state, sim->Log(), profile, benchcost::CostRules{baud, true, false, nullptr},
                     "the download failed", download, measuredMs, cost)) {
      break;
    }
  }
  Velmora_CloseDevice(handle);
  sim->Stop();
  benchcost::ReportCost(state, measuredMs, cost);
}

BENCHMARK(BM_DownloadFullA5Logger)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
