// What a download against a simulated device costs on the wire, worked out from the
// simulator's frame log and the comm profile, for the download benchmarks to compare the
// measured time with; a settings folder of the benchmark's own; the opening of the
// simulated device and the timing of one call that the download benchmarks share; the
// comm profile of their short form; and the data area of a reader that stores type-14
// loggers.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_form.h"
#include "devicelib/context/comm_profile.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/frame_log.h"
#include "tests/devices/reader_records.h"
#include "tests/devices/simulated_device.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"

namespace benchcost {

// The benchmark's settings (comm profiles) live in a folder of its own, removed at exit.
inline void UseOwnSettingsFolder() {
  static const bool ready = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    ::setenv("OMBRELO_CONFIG_DIR", templ.c_str(), 1);
    static std::string dir = templ;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)ready;
}

// What the frame log says the line carried, in milliseconds, and the waits the profile
// prescribes around those frames.
struct WireCost {
  double wireMs = 0;
  double delayMs = 0;
  size_t requests = 0;
  size_t bytes = 0;     // both ways
  size_t received = 0;  // what the device sent
};

// How a product type's port spends its time besides the bytes themselves.
struct CostRules {
  uint32_t baud = 0;        // 0: each frame at the rate it was logged at (9,600 when none)
  bool pacedSend = false;   // requests go out byte by byte: max(TxDelay, TxMultiplier) each,
                            // then TxMsgConstant
  bool wakeUps = true;      // each zero byte discarded before a request is a wake-up byte
  std::function<double(const simdev::LoggedFrame&)> extraMs;  // the type's own waits
};

inline WireCost CostOf(const std::vector<simdev::LoggedFrame>& frames, const COMM_PROFILE& p,
                       const CostRules& rules) {
  WireCost cost;
  const double sendMs = std::max(p.TxDelay, p.TxMultiplier);
  for (const simdev::LoggedFrame& f : frames) {
    const uint32_t rate = rules.baud != 0 ? rules.baud : (f.lineRate != 0 ? f.lineRate : 9600);
    cost.bytes += f.bytes.size();
    cost.wireMs += static_cast<double>(f.bytes.size()) * 10'000.0 / rate;
    if (f.direction == simdev::Direction::ToDevice) {
      ++cost.requests;
      cost.delayMs += p.PreMessageDelay + p.PostMessageDelay;
      if (rules.pacedSend) cost.delayMs += static_cast<double>(f.bytes.size()) * sendMs + p.TxMsgConstant;
      if (rules.extraMs) cost.delayMs += rules.extraMs(f);
    } else if (f.direction == simdev::Direction::FromDevice) {
      cost.received += f.bytes.size();
    } else if (f.direction == simdev::Direction::Discarded && rules.wakeUps) {
      for (uint8_t b : f.bytes) {
        if (b == 0x00) cost.delayMs += p.WakeupDelay + p.StartupDelay;
      }
    }
  }
  return cost;
}

// The waits of the fast link (product types 7 and 15): a switch back to the default rate
// waits a tenth of a second before it goes out.
inline CostRules FastLinkRules() {
  return CostRules{0, false, false, [](const simdev::LoggedFrame& f) {
                     return f.bytes.size() > 6 && f.bytes[3] == 0xBA && f.bytes[6] == 0x08 ? 100.0
                                                                                           : 0.0;
                   }};
}

// The waits of product types 12 to 14 at the line rate baud: the information read's
// control-register write asks the port for a second more before the next message.
inline CostRules Type12FamilyRules(uint32_t baud) {
  return CostRules{baud, false, true, [](const simdev::LoggedFrame& f) {
                     return f.bytes.size() == 7 && f.bytes[2] == 164 && (f.bytes[3] & 0x80) != 0
                                ? 1000.0
                                : 0.0;
                   }};
}

// The counters of a download benchmark: the measured time, what the wire and the profile
// make it cost at least, and their ratio.
inline void ReportCost(benchmark::State& state, double measuredMs, const WireCost& cost) {
  state.counters["measured_s"] = measuredMs / 1000.0;
  state.counters["wire_s"] = cost.wireMs / 1000.0;
  state.counters["profile_delays_s"] = cost.delayMs / 1000.0;
  state.counters["requests"] = static_cast<double>(cost.requests);
  state.counters["bytes"] = static_cast<double>(cost.bytes);
  state.counters["received"] = static_cast<double>(cost.received);
  state.counters["ratio"] = measuredMs / (cost.wireMs + cost.delayMs);
}

// A handle on the simulated device at COM com that tries product type productType only,
// once logOn has let the benchmark in; null when that fails, the benchmark skipped with
// notFound.
inline DEVICE_HANDLE* OpenSimulated(benchmark::State& state, unsigned com, uint32_t productType,
                                    const char* notFound,
                                    const std::function<bool(DEVICE_HANDLE*)>& logOn) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  uint32_t order[] = {productType};
  if (handle == nullptr || Velmora_InitSerialConnection(handle, com, nullptr, 0) != 1 ||
      Velmora_SetIdentifyOrder(handle, order, 1) != 1 || !logOn(handle)) {
    state.SkipWithError(notFound);
    if (handle != nullptr) Velmora_CloseDevice(handle);
    return nullptr;
  }
  return handle;
}

// The log-on of a device with a password: the empty text (of the length given) confirmed
// for levels.
inline std::function<bool(DEVICE_HANDLE*)> ConfirmEmptyPassword(int32_t length, uint16_t levels) {
  return [length, levels](DEVICE_HANDLE* h) {
    return Velmora_ConfirmPassword(h, "", length, levels) == 1;
  };
}

// One measured iteration: the simulator's frame log cleared, then call (true: it did what
// was asked) timed. When it succeeded, its time and what its frames cost on the wire go
// to measuredMs and cost and become the iteration's time; when it failed the benchmark is
// skipped with failure and the answer is false.
inline bool MeasureCall(benchmark::State& state, simdev::FrameLog& log, const COMM_PROFILE& profile,
                        const CostRules& rules, const char* failure,
                        const std::function<bool()>& call, double& measuredMs, WireCost& cost) {
  log.Clear();
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = call();
  const auto t1 = std::chrono::steady_clock::now();
  if (!ok) {
    state.SkipWithError(failure);
    return false;
  }
  measuredMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  cost = CostOf(log.Frames(), profile, rules);
  state.SetIterationTime(measuredMs / 1000.0);
  return true;
}

// The data area of a reader that stores a type-14 logger for each entry of readings, that
// many readings in it; the loggers differ in serial number and codes.
inline std::vector<uint8_t> StoredType14Area(const std::vector<size_t>& readings) {
  std::vector<std::vector<uint8_t>> records;
  simdev::Type13Logger logger(0);
  for (size_t k = 0; k < readings.size(); ++k) {
    simdev::Type13Config config;
    config.variant = 1;
    config.serial[0] = static_cast<uint8_t>(0x40 + k);
    std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
    std::vector<uint8_t> codes(readings[k]);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + (i * 3 + k * 7) % 150);
    simdev::Type13Logger::LogReadings(memory, codes);
    logger.SetMemory(memory);
    records.push_back(simdev::Type13LoggerRecord(logger));
  }
  return simdev::JoinRecords(records);
}

// Before a benchmark reads the comm profile of product type `type` that it measures with:
// the short form stores a quick one (no delays before, between or after messages; reply
// windows wide enough for a loaded machine), which changes how long the frames take, not
// which go. False when it could not be stored.
inline bool UseShortProfile(uint32_t type) {
  return !benchform::Short() ||
         SetStoredProfile(testsupport::QuickProfile(type, 3, 800, 400), static_cast<uint16_t>(type), COMM_KIND_SERIAL) == 1;
}

}  // namespace benchcost
