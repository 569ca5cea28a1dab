// What the task tests share, and the wizard tests with them: the library linked into the
// test with English texts and settings of its own, simulated type 13 and 14 loggers on
// pseudo-terminals, a way to let the tasks work while the test waits for a state (never
// for a time), and a count of the device handles the program holds open.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/registry.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/tasks/port_search_task.h"
#include "program/tasks/wizard_threads.h"
#include "tests/program/document/document_test_support.h"

namespace tasktest {

// Runs the event loop until `done` holds.
inline void RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}

// A type 13 (variant 0) or 14 (variant 1) logger on `com` holding `codes`.
inline std::unique_ptr<simdev::Type13Logger> StartLogger(unsigned com, const simdev::Type13Config& config,
                                                         const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(config);
  simdev::Type13Logger::LogReadings(memory, codes);
  auto sim = std::make_unique<simdev::Type13Logger>(com);
  sim->SetLineRate(0);
  sim->SetMemory(memory);
  sim->Start();
  return sim;
}

// Another logger of the same type, with the same readings, takes the place of the one
// on `sim`: only its serial number differs.
inline void SwapLogger(simdev::Type13Logger& sim, const doctest::Type13File& trip, uint8_t serial0) {
  simdev::Type13Config other = trip.config;
  other.serial[0] = serial0;
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(other);
  simdev::Type13Logger::LogReadings(memory, trip.codes);
  sim.SetMemory(memory);
}

// The library linked into the test, English texts, settings of the test's own and the
// identify order of the type 13 and 14 loggers.
class TaskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {13, 14};
  }
  void TearDown() override {
    CWizardThreads::Instance().JoinAll();
    // Loggers the worker threads let go of last are deleted on the GUI thread.
    QCoreApplication::processEvents();
    sims_.clear();
  }
  simdev::Type13Logger* AddLogger(unsigned com, const simdev::Type13Config& config, const std::vector<uint8_t>& codes) {
    sims_.push_back(StartLogger(com, config, codes));
    return sims_.back().get();
  }

  // Runs `task` to its end (its observer waiting); false when it could not start.
  static bool RunToEnd(const std::shared_ptr<CDeviceTask>& task) {
    bool done = false;
    task->m_onDone = [&done](const std::shared_ptr<CWizPage_ThreadData>&) { done = true; };
    if (!task->Start()) return false;
    RunUntil([&done] { return done; });
    return true;
  }
  // The test's reference to a logger: it goes as a wizard's list lets go of its devices.
  struct Forget {
    void operator()(CLogger* logger) const {
      logger->CloseWhenUnused();
      logger->Release();
    }
  };
  using Held = std::unique_ptr<CLogger, Forget>;

  // The device a search of serial port `com` finds (null when none answers), unlocked
  // for `access` as the search page unlocks a device without a password.
  Held Find(unsigned com, uint16_t access = 0) {
    QObject observer;
    auto search = std::make_shared<CPortSearchTask>(&observer, CPortSearchTask::Pace::kDownloadSearch);
    search->m_port = static_cast<uint16_t>(com);
    search->m_portKind = CAppSettings::kPortSerial;
    search->m_order = settings_->m_identifyOrder;
    if (!RunToEnd(search) || search->Code() != 0 || search->Device() == nullptr) return nullptr;
    CTaskCommWizDataItem item(search->Device());
    if (access != 0 && !item.ConfirmAccess(nullptr, 0, access)) return nullptr;
    search->Device()->AddRef();
    return Held(search->Device());
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  std::vector<std::unique_ptr<simdev::Type13Logger>> sims_;
};

// Counts the device and template handles the program holds open in the bound library:
// those it creates and those a reader opens for its stored loggers, less those it closes.
class OpenHandles {
 public:
  OpenHandles() {
    count_ = 0;
    table_ = g_pLibraryApi;
    create_ = table_->CreateDeviceEx;
    close_ = table_->CloseDevice;
    group_ = table_->GetDataGroup;
    template_ = table_->CreateTemplate;
    table_->CreateTemplate = [](intptr_t owner) {
      DEVICE_HANDLE* h = template_(owner);
      if (h != nullptr) ++count_;
      return h;
    };
    table_->CreateDeviceEx = [](intptr_t owner) {
      DEVICE_HANDLE* h = create_(owner);
      if (h != nullptr) ++count_;
      return h;
    };
    table_->CloseDevice = [](DEVICE_HANDLE* h) {
      if (h != nullptr) --count_;
      close_(h);
    };
    table_->GetDataGroup = [](DEVICE_HANDLE* h, DEVICE_HANDLE** out, uint32_t group, intptr_t a, intptr_t b) {
      const int32_t ok = group_(h, out, group, a, b);
      if (ok != 0) ++count_;
      return ok;
    };
  }
  ~OpenHandles() {
    table_->CreateDeviceEx = create_;
    table_->CloseDevice = close_;
    table_->GetDataGroup = group_;
    table_->CreateTemplate = template_;
  }
  OpenHandles(const OpenHandles&) = delete;
  OpenHandles& operator=(const OpenHandles&) = delete;
  int Count() const { return count_.load(); }

 private:
  static inline std::atomic<int> count_{0};
  static inline decltype(VMAPI_TABLE::CreateDeviceEx) create_ = nullptr;
  static inline decltype(VMAPI_TABLE::CloseDevice) close_ = nullptr;
  static inline decltype(VMAPI_TABLE::GetDataGroup) group_ = nullptr;
  static inline decltype(VMAPI_TABLE::CreateTemplate) template_ = nullptr;
  VMAPI_TABLE* table_ = nullptr;
};

}  // namespace tasktest
