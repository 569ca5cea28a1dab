// Every task wizard that talks to devices, page by page, as a user goes through it against
// simulated loggers, readers and a base station, on the small screens of laptops at scale
// 1 and 2: the wizard lies inside the screen, every text of the page can be read in full,
// F1 opens the page's own help topic, and once a page's work is done its heading no longer
// says to wait or that the work goes on. The dialogs the pages open (passwords, results)
// are looked at the same way.
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "program/wizards/device_password_dialogs.h"
#include "program/wizards/prog_logger_password_dialog.h"
#include "program/wizards/reader_info_page.h"
#include "program/wizards/rearm_wizard.h"
#include "program/wizards/scan_wizard.h"
#include "program/wizards/tesk_general_page.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/type15_station.h"
#include "tests/program/wizards/pages_on_screen.h"
#include "tests/program/wizards/program_wizard_fixture.h"

namespace {

using progtest::SmallScreen;
constexpr unsigned kCom = 66;

struct WizardCase {
  const char* name;
  // Starts the devices on kCom and says which product types the search looks for.
  std::function<void(class WizardPages&)> devices;
  std::function<std::unique_ptr<CTaskWizard>()> make;
};

void PrintTo(const WizardCase& c, std::ostream* out) { *out << c.name; }

class WizardPages : public wiztest::ProgramFixture,
                    public ::testing::WithParamInterface<std::tuple<SmallScreen, WizardCase>> {
 public:
  void SetUp() override {
    VELMORA_ON_SMALL_SCREEN(std::get<0>(GetParam()));
    ProgramFixture::SetUp();
    pages_ = std::make_unique<wiztest::PagesOnScreen>();
  }
  void TearDown() override {
    if (!pages_) return;
    ProgramFixture::TearDown();
    readers_.clear();
    station_.reset();
  }

  void Type13() {
    doctest::Type13File trip = doctest::ColdRoomTrip(0, 120);
    trip.config.description = "NEWCOMER FREEZER";  // as long as the logger keeps
    AddLogger(kCom, trip.config, trip.codes);
    settings_->m_identifyOrder = {13};
  }
  void RigOf(std::unique_ptr<wiztest::Rig> rig) {
    rig_ = std::move(rig);
    rig_->Start(kCom, 0);
    settings_->m_identifyOrder = {rig_->Type()};
  }
  void Reader() {
    ASSERT_TRUE(readertest::UseQuickProfiles());
    readers_.push_back(std::make_unique<simdev::SimulatedReader>(kCom, simdev::ReaderLayoutOf(11, 4, 0)));
    readers_.back()->SetLineRate(0);
    readers_.back()->SetSettings({});
    readers_.back()->Start();
    settings_->m_identifyOrder = {11};
  }
  void Station() {
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
    station_ = std::make_unique<simdev::Type15Station>(kCom);
    station_->SetPacing(false);
    station_->SetCommSettings(0x88, 256);
    station_->Start();
    settings_->m_identifyOrder = {15};
  }

  std::unique_ptr<wiztest::PagesOnScreen> pages_;
  std::vector<std::unique_ptr<simdev::SimulatedReader>> readers_;
  std::unique_ptr<simdev::Type15Station> station_;
};

TEST_P(WizardPages, EveryPageFitsReadsInFullAndSaysWhenItsWorkIsDone) {
  const WizardCase& c = std::get<1>(GetParam());
  SetPorts({kCom});
  c.devices(*this);
  if (HasFatalFailure()) return;
  std::unique_ptr<CTaskWizard> wizard = c.make();
  pages_->Walk(*wizard, c.name, messages_, [this](CTaskWizard& shown, const std::string& what) {
    CWizardPage* page = shown.CurrentPage();
    // A restart after the download, so that its page shows too.
    if (qobject_cast<CDownloadWiz*>(&shown) != nullptr && qobject_cast<CWizPage_GetReset*>(page) != nullptr) {
      auto* wait = qobject_cast<QRadioButton*>(page->GetDlgItem(CWizPage_GetReset::kIdWait));
      if (wait != nullptr && wait->isEnabled()) wait->setChecked(true);
    }
    // The dialogs a page of the program wizard opens.
    auto* program = qobject_cast<CProgramWiz*>(&shown);
    if (program == nullptr) return;
    std::unique_ptr<QWidget> dialog;
    if (qobject_cast<CWizPage_ProgLoggerInfo*>(page) != nullptr)
      dialog = std::make_unique<CWizPage_ProgLoggerPassword>(&program->List(), &shown);
    if (qobject_cast<CWizPage_ProgReaderInfo*>(page) != nullptr)
      dialog = std::make_unique<CWizPage_ProgReaderPassword>(&program->List(), &shown);
    if (qobject_cast<CWizPage_ProgTeskGeneral*>(page) != nullptr)
      dialog = std::make_unique<CWizPage_ProgTeskPassword>(&program->List(), &shown);
    if (qobject_cast<CWizPage_ProgLoggerUpload*>(page) != nullptr)
      dialog = std::make_unique<CUploadResultsDlg>(program->List().Items()[0].Device(), 1, &shown);
    if (dialog == nullptr) return;
    dialog->show();
    pages_->Check(*dialog, what + " > " + dialog->windowTitle().toStdString());
  });
}

template <typename W>
std::function<std::unique_ptr<CTaskWizard>()> Make() {
  return [] { return std::make_unique<W>(); };
}

const WizardCase kWizards[] = {
    {"Download", [](WizardPages& t) { t.Type13(); },
     [] {
       auto wizard = std::make_unique<CDownloadWiz>();
       wizard->m_openDocument = [](CLogger*) { return nullptr; };
       return std::unique_ptr<CTaskWizard>(std::move(wizard));
     }},
    {"ProgramStandard", [](WizardPages& t) { t.RigOf(std::make_unique<wiztest::Type1Rig>()); }, Make<CProgramWiz>()},
    {"ProgramDravik", [](WizardPages& t) { t.RigOf(std::make_unique<wiztest::Type2Rig>()); }, Make<CProgramWiz>()},
    {"ProgramOrbis", [](WizardPages& t) { t.RigOf(std::make_unique<wiztest::Type10Rig>()); }, Make<CProgramWiz>()},
    {"ProgramFennick", [](WizardPages& t) { t.RigOf(std::make_unique<wiztest::Type4Rig>()); }, Make<CProgramWiz>()},
    {"ProgramKestrel", [](WizardPages& t) { t.Type13(); }, Make<CProgramWiz>()},
    {"ProgramQuillor", [](WizardPages& t) { t.Reader(); }, Make<CProgramWiz>()},
    {"ProgramTesk", [](WizardPages& t) { t.Station(); }, Make<CProgramWiz>()},
    {"Restart", [](WizardPages& t) { t.Type13(); }, Make<CRearmWiz>()},
    {"CurrentReadings", [](WizardPages& t) { t.RigOf(std::make_unique<wiztest::Type10Rig>()); }, Make<CScanWiz>()},
};

INSTANTIATE_TEST_SUITE_P(Laptops, WizardPages,
                         ::testing::Combine(::testing::ValuesIn(progtest::kSmallScreens), ::testing::ValuesIn(kWizards)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
