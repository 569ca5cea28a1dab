// The download of a type-10 logger through the program's own download path: the download
// task the download wizard runs, on its worker thread, over a pseudo-terminal with the
// simulated logger paced at 9,600 baud and the library on the default comm profile of the
// type. The logger holds 3,000 readings on one, two or three sensors, found beforehand as
// the wizard's search finds it. Besides the time, the benchmark reports what the download
// must cost at least: the time every byte of it needs on the wire (both ways, ten bits a
// byte) plus the waits the comm profile prescribes (before and after each message, and
// the wake-up byte's delay and the start-up delay of each opening of the port). "ratio"
// is the measured time over that sum; "received" the bytes the logger sent.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <vector>

#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "program/document/logger.h"
#include "program/tasks/download_task.h"
#include "program/tasks/wizard_threads.h"
#include "tests/devices/type10_logger.h"
#include "tests/program/document/bound_library.h"

namespace {

constexpr unsigned kCom = 63;
constexpr uint16_t kProductType = 10;
constexpr size_t kReadings = 3000;
// The levels the search opens to read a logger, and those a download needs.
constexpr uint16_t kSearchLevels = 3;
constexpr uint16_t kDownloadAccess = 2;

using benchcost::MeasureCall;
using benchcost::WireCost;

// A logger with sensor code 9 on `sensors` channels, each reading a word of every one.
std::vector<uint8_t> LoggerMemory(int sensors) {
  constexpr uint8_t kFitted[] = {0x01, 0x03, 0x07};
  constexpr uint8_t kEnabled[] = {0x04, 0x06, 0x0E};
  simdev::Type10Config c;
  c.fitted = kFitted[sensors - 1];
  c.enable = kEnabled[sensors - 1];
  for (int n = 0; n < sensors; ++n) c.sensor[n] = 9;
  c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
  std::vector<uint8_t> memory = simdev::Type10Logger::MakeMemory(c);
  std::vector<uint16_t> words;
  for (size_t i = 0; i < kReadings * static_cast<size_t>(sensors); ++i) words.push_back(static_cast<uint16_t>(200 + i % 700));
  simdev::Type10Logger::LogWords(memory, words);
  return memory;
}

// The task hands what it read to the logger on the application's thread.
void UseApplication() {
  static int argc = 1;
  static char name[] = "type10_program_download_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

void BM_ProgramDownload(benchmark::State& state) {
  benchcost::UseOwnSettingsFolder();
  UseApplication();
  doctest::BoundLibrary library;
  const int sensors = static_cast<int>(state.range(0));
  const uint32_t baud = simdev::Type10Logger::kBaudRate;
  COMM_PROFILE profile{};
  if (!GetStoredProfile(profile, kProductType, COMM_KIND_SERIAL)) {
    state.SkipWithError("no comm profile");
    return;
  }
  simdev::Type10Logger sim(kCom);
  sim.SetLineRate(baud);
  sim.SetMemory(LoggerMemory(sensors));
  sim.Start();

  // The logger as the search leaves it: identified, its configuration read.
  auto* logger = new CLogger();
  logger->AddRef();
  uint32_t order[] = {kProductType};
  if (logger->InitSerialConnection(kCom, nullptr, 0) != 1 || logger->SetIdentifyOrder(order, 1) != 1 ||
      logger->ConfirmPassword("", 0, kSearchLevels) != 1 || logger->ReadConfiguration() != 1 ||
      logger->ReadingCount() != kReadings) {
    state.SkipWithError("the logger was not found");
  } else {
    double measuredMs = 0;
    WireCost cost;
    for (auto _ : state) {
      const auto download = [&] {
        QObject observer;
        auto task = std::make_shared<CDownloadTask>(&observer);
        task->SetDevice(logger, false);
        task->m_access = kDownloadAccess;
        if (!task->Start()) return false;
        CWizardThreads::Instance().JoinAll();
        if (task->Code() != 0) return false;
        for (int n = 0; n < sensors; ++n) {
          const CHANNEL_DATA* data = logger->ChannelData(n);
          if (data == nullptr || data->count != kReadings) return false;
        }
        return true;
      };
      if (!MeasureCall(state, sim.Log(), profile, benchcost::CostRules{baud, false, true, nullptr},
                       "the download failed", download, measuredMs, cost)) {
        break;
      }
    }
    benchcost::ReportCost(state, measuredMs, cost);
    // What the logger sent, to set beside the bytes its reading memory holds.
    size_t received = 0;
    for (const simdev::LoggedFrame& f : sim.Log().Frames(simdev::Direction::FromDevice)) received += f.bytes.size();
    state.counters["received"] = static_cast<double>(received);
  }
  logger->CloseWhenUnused();
  logger->Release();
  CWizardThreads::Instance().JoinAll();
  sim.Stop();
}

BENCHMARK(BM_ProgramDownload)
    ->ArgName("sensors")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
