// The hand-testing tool as the README has a newcomer use it: started again and again, one
// type after another on the same COM number, it puts a logger there that one session of
// the program finds (one settings object, loaded once from the folder the tool works in,
// searching as the program does with the comm profiles it has by default), each at the
// line rate of its own type. The settings folder that the tool's environment names is
// left as it was: the tool works only in the folder it is given.
#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program/binding/app_settings.h"
#include "program/document/logger.h"
#include "program/framework/profile.h"
#include "program/tasks/port_search_task.h"
#include "program/tasks/wizard_threads.h"
#include "tests/program/document/bound_library.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/tasks/task_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kCom = 61;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool running with `args`, its environment naming `configDir` as the settings folder.
class Tool {
 public:
  Tool(const std::vector<std::string>& args, const std::string& configDir) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("OMBRELO_CONFIG_DIR=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("OMBRELO_CONFIG_DIR=" + configDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{VELMORA_LOGGER_ON_PORT};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    if (posix_spawn(&pid_, VELMORA_LOGGER_ON_PORT, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
    // Its first line says where its logger answers: the logger is there. (The pipe stays
    // open while it runs, so that what it says later has somewhere to go.)
    char c = 0;
    while (pid_ > 0 && ::read(output_, &c, 1) == 1 && c != '\n') said_ += c;
  }
  ~Tool() {
    if (pid_ > 0) {
      ::kill(pid_, SIGINT);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  // What it said first; empty when it ended without a word.
  const std::string& Said() const { return said_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string said_;
};

class LoggerOnPort : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    fw::SetProfileCompanyName("Ombrelo");
    folder_ = std::getenv("OMBRELO_CONFIG_DIR");
    // Someone's own settings: a product list and a port of their choosing.
    own_ = fs::path(folder_).parent_path() / "own-settings";
    fs::create_directories(own_);
    std::ofstream(own_ / "user.reg") << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ombrelo\\Velmora\\Settings]\n"
                                        "\"Comm.Product\"=dword:00000001\n\"Comm.Product1\"=dword:0001000a\n"
                                        "\"Comm.Port\"=dword:00000001\n\"Comm.Port1\"=dword:00010103\n";
    ownBefore_ = FileText(own_ / "user.reg");
  }
  void TearDown() override {
    CWizardThreads::Instance().JoinAll();
    QCoreApplication::processEvents();
  }

  std::unique_ptr<Tool> Start(uint32_t type) {
    return std::make_unique<Tool>(std::vector<std::string>{std::to_string(type), "--settings", folder_, "--com",
                                                           std::to_string(kCom), "--readings", "20"},
                                  own_.string());
  }

  // The product type of the device a search of the port finds with the settings' identify
  // order; 0 for none. Every sensor of it describes the range it measures: a user reads
  // it on the pages of the wizards. With `specified`, every sensor also holds a
  // specification within that range that a reading can lie inside, against which the
  // readings of a download are judged (not all in red).
  static uint32_t Found(const CAppSettings& settings, bool specified) {
    QObject observer;
    auto search = std::make_shared<CPortSearchTask>(&observer, CPortSearchTask::Pace::kDownloadSearch);
    search->m_port = static_cast<uint16_t>(kCom);
    search->m_portKind = CAppSettings::kPortSerial;
    search->m_order = settings.m_identifyOrder;
    bool done = false;
    search->m_onDone = [&done](const std::shared_ptr<CWizPage_ThreadData>&) { done = true; };
    if (!search->Start()) return 0;
    tasktest::RunUntil([&done] { return done; });
    const CLogger* device = search->Device();
    if (search->Code() != 0 || device == nullptr) return 0;
    for (int i = 0; i < device->SensorCount(); ++i) {
      const SENSOR_UNIT_BLOCK* block = device->Sensor(i).UnitBlock();
      if (block == nullptr) continue;
      // (Copies: the record is packed.)
      const double low = block->RangeLow;
      const double high = block->RangeHigh;
      EXPECT_LT(low, high) << "the range of sensor " << i;
      if (!specified) continue;
      const double specLow = block->SpecLow;
      const double specHigh = block->SpecHigh;
      EXPECT_LT(specLow, specHigh) << "the specification of sensor " << i;
      EXPECT_LE(low, specLow) << "the specification of sensor " << i;
      EXPECT_GE(high, specHigh) << "the specification of sensor " << i;
    }
    return device->ProductType();
  }

  std::string folder_;
  fs::path own_;
  std::string ownBefore_;
  doctest::BoundLibrary library_;
};

TEST_F(LoggerOnPort, OneSessionFindsALoggerOfEachTypeInTurnAndOwnSettingsStayAsTheyWere) {
  // The program starts once the first logger is there: its settings come from the folder
  // the tool made ready, and stay as they were loaded for the rest of the session.
  std::unique_ptr<Tool> tool = Start(14);
  ASSERT_NE(tool->Said().find("COM" + std::to_string(kCom)), std::string::npos) << tool->Said();
  CAppSettings settings;
  settings.m_personalFolder = [this] { return folder_; };
  settings.m_userLanguage = [] { return uint16_t{0x0409}; };
  settings.Load();
  const auto ticked = std::find_if(settings.m_ports.begin(), settings.m_ports.end(), CAppSettings::IsPreferredPort);
  ASSERT_NE(ticked, settings.m_ports.end());
  EXPECT_EQ(CAppSettings::PortNumberOf(*ticked), kCom);

  for (uint32_t type : {14u, 2u, 11u, 10u, 4u, 1u}) {
    SCOPED_TRACE(type);
    if (type != 14) {
      tool.reset();
      tool = Start(type);
      ASSERT_FALSE(tool->Said().empty());
    }
    // The type-10 logger comes with no alarm levels set.
    EXPECT_EQ(Found(settings, type != 10), type);
  }
  tool.reset();
  EXPECT_EQ(FileText(own_ / "user.reg"), ownBefore_);
  EXPECT_FALSE(fs::exists(own_ / "machine.reg")) << "the tool mapped a port in the settings it was not given";
}

}  // namespace
