// Four simulated type 13 loggers on four pseudo-terminals downloaded at once by download
// tasks, each on its worker thread, against one logger alone. The loggers answer at their
// line rate (2,400 baud), so each download is bound by its own wire: four at once should
// take hardly longer than one (target: at most 1.15 times), nor carry more bytes a logger.
// Each task is given the access the download wizard gives it: the levels its search
// unlocked on the logger.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_form.h"
#include "devicelib/context/comm_profile.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/tasks/download_task.h"
#include "program/tasks/wizard_threads.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "tests/program/document/bound_library.h"

namespace {

constexpr unsigned kFirstCom = 81;
constexpr size_t kReadings = 240;

struct Rig {
  std::vector<std::unique_ptr<simdev::Type13Logger>> sims;
  std::vector<CLogger*> loggers;
  std::vector<uint16_t> granted;  // each logger's levels unlocked for its download

  explicit Rig(int count) {
    SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL);
    for (int i = 0; i < count; ++i) {
      simdev::Type13Config config;
      config.serial[0] = static_cast<uint8_t>(0x40 + i);
      std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
      std::vector<uint8_t> codes(kReadings);
      for (size_t n = 0; n < kReadings; ++n) codes[n] = static_cast<uint8_t>(80 + n % 40);
      simdev::Type13Logger::LogReadings(memory, codes);
      auto sim = std::make_unique<simdev::Type13Logger>(kFirstCom + static_cast<unsigned>(i));
      sim->SetLineRate(benchform::LineRate(simdev::Type13Logger::kBaudRate));
      sim->SetMemory(memory);
      sim->Start();
      sims.push_back(std::move(sim));
      auto* logger = new CLogger();
      logger->AddRef();
      logger->InitSerialConnection(kFirstCom + static_cast<unsigned>(i), nullptr, 0);
      uint32_t order[] = {13};
      logger->SetIdentifyOrder(order, 1);
      logger->ConfirmPassword("", 0, 3);
      logger->ReadConfiguration();
      // As the search page unlocks a logger found without a password.
      CTaskCommWizDataItem item(logger, 0);
      item.ConfirmAccess(nullptr, 0, BaseAccessMask(logger->ProductType()));
      granted.push_back(item.m_granted);
      loggers.push_back(logger);
    }
  }
  ~Rig() {
    for (CLogger* logger : loggers) {
      logger->CloseWhenUnused();
      logger->Release();
    }
  }
};

void Download(benchmark::State& state) {
  doctest::BoundLibrary library;
  Rig rig(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& sim : rig.sims) sim->Log().Clear();
    std::vector<std::shared_ptr<CDownloadTask>> tasks;
    for (size_t i = 0; i < rig.loggers.size(); ++i) {
      auto task = std::make_shared<CDownloadTask>(nullptr);
      task->SetDevice(rig.loggers[i], false);
      task->m_access = rig.granted[i];
      task->Start();
      tasks.push_back(task);
    }
    CWizardThreads::Instance().JoinAll();
    for (const auto& task : tasks) {
      if (task->Code() != 0) state.SkipWithError("a download failed");
    }
    bytes = 0;
    for (const auto& sim : rig.sims) {
      for (const simdev::LoggedFrame& frame : sim->Log().Frames()) bytes += frame.bytes.size();
    }
  }
  // What the line carried (both ways) in one iteration, and for each logger.
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_logger"] = static_cast<double>(bytes) / static_cast<double>(rig.sims.size());
}

BENCHMARK(Download)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(benchform::Iterations(3));

}  // namespace
