// The reader and base-station configuration pages against simulated devices over
// pseudo-terminals: a device is found, configured on the pages, written with the
// library's information call as the upload writes it, and read back through a fresh
// handle; passwords set in the dialogs are in the device at once and asked for on the
// next connection.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/binding/resource_module.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/wizards/device_password_dialogs.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/program_wizard.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/program/wizards/program_wizard_driver.h"
#include "tests/program/wizards/reader_test_wizard.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

constexpr unsigned kCom = 83;
constexpr unsigned kSecondCom = 84;

template <typename T>
T* Item(CTaskWizard& wizard, int id) {
  return qobject_cast<T*>(wizard.CurrentPage()->GetDlgItem(id));
}

// What a fresh handle reads of a device: its records as bytes.
struct ReadBack {
  GENERAL_INFO general{};
  DISPLAY_INFO display{};
  std::vector<uint8_t> extended;
  uint16_t U16(size_t at) const { uint16_t v; std::memcpy(&v, &extended[at], 2); return v; }
  uint32_t U32(size_t at) const { uint32_t v; std::memcpy(&v, &extended[at], 4); return v; }
  double F64(size_t at) const { double v; std::memcpy(&v, &extended[at], 8); return v; }
  std::string Text(size_t at) const { return std::string(reinterpret_cast<const char*>(&extended[at])); }
};

ReadBack Read(unsigned com, uint32_t type, size_t extendedSize) {
  ReadBack r;
  DEVICE_HANDLE* h = readertest::OpenHandle(com, {type});
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return r;
  r.general.size = GENERAL_INFO_SIZE;
  r.display.size = DISPLAY_INFO_SIZE;
  r.extended.assign(extendedSize, 0);
  const auto size = static_cast<uint32_t>(extendedSize);
  std::memcpy(r.extended.data(), &size, 4);
  std::memcpy(r.extended.data() + 4, &type, 4);
  EXPECT_EQ(Velmora_GetInfo(h, &r.general, nullptr, nullptr, 0, nullptr, &r.display,
                            reinterpret_cast<EXTENDED_INFO*>(r.extended.data()), 0),
            1)
      << std::hex << Velmora_GetLastError(h);
  Velmora_CloseDevice(h);
  return r;
}

// The upload's write of a configured device: its information, trip and settings records
// and its extended record.
bool Upload(CLogger* device) {
  GENERAL_INFO general = device->Info();
  LOGGING_INFO trip = device->Trip();
  DISPLAY_INFO display = device->Display();
  std::vector<uint8_t> extended(device->Extended()->size);
  std::memcpy(extended.data(), device->Extended(), extended.size());
  return device->SetInfo(&general, &trip, nullptr, 0, nullptr, &display, reinterpret_cast<EXTENDED_INFO*>(extended.data()), 1) == 1 &&
         device->GetLastError() == 0;
}

// Check boxes of the page shown set as listed; a combo box's entry by its item data.
void Check(CTaskWizard& wizard, std::initializer_list<std::pair<int, bool>> boxes) {
  for (const auto& [id, on] : boxes) Item<QCheckBox>(wizard, id)->setChecked(on);
}
void Choose(CTaskWizard& wizard, int id, int data) {
  auto* combo = Item<QComboBox>(wizard, id);
  combo->setCurrentIndex(combo->findData(data));
}

// What the user sets on each reader page (the page shown, by its template), and what the
// reader holds afterwards.
struct ReaderEdits {
  bool onlyOut = false;  // whether the reader offers "only out of specification readings"

  void Edit(CTaskWizard& wizard) {
    switch (wizard.CurrentPage()->GetTemplateId()) {
      case CWizPage_ProgReaderInfo::kTemplate:
        Item<QLineEdit>(wizard, 5561)->setText("Freezer 7 reader");
        Item<QLineEdit>(wizard, 5562)->setText("AST-77");
        Item<QLineEdit>(wizard, 5563)->setText("Velmora Foods");
        Item<QLineEdit>(wizard, 5566)->setText("Keep below -18");
        break;
      case CWizPage_ProgReaderGeneral::kTemplate:
        Check(wizard, {{5581, false}, {5582, true}, {5583, true}});
        Item<QLineEdit>(wizard, 5584)->setText("25");
        Choose(wizard, 5686, 2);
        Choose(wizard, 5687, 2);
        break;
      case CWizPage_ProgReaderPrint::kTemplate:
        onlyOut = Item<QCheckBox>(wizard, 5601)->isEnabled();
        Check(wizard, {{5601, true}, {5602, false}, {5603, false}, {5604, true}, {5605, true}, {5606, false}, {5607, true}});
        break;
      case CWizPage_ProgReaderGraph::kTemplate: {
        Item<QRadioButton>(wizard, 5622)->setChecked(true);
        Item<QLineEdit>(wizard, 5623)->setText("6");
        Choose(wizard, 5626, 10);
        Choose(wizard, 5627, 128);
        auto* rows = Item<QComboBox>(wizard, 5628);
        rows->setCurrentIndex(3);
        emit rows->activated(3);
        Item<QLineEdit>(wizard, 5629)->setText("100");
        break;
      }
      default: break;
    }
  }

  // `description`: the reader's own when it was programmed from another's settings.
  void Expect(const ReadBack& r, const char* description = "Freezer 7 reader") const {
    EXPECT_STREQ(r.general.description, description);
    EXPECT_EQ(r.Text(88), "AST-77");
    EXPECT_EQ(r.Text(126), "Velmora Foods");
    EXPECT_EQ(r.Text(126 + 132 * 3), "Keep below -18");
    EXPECT_EQ(r.U16(10) & 0x07, 0x06);
    EXPECT_EQ(r.U16(14), 25);
    EXPECT_EQ((r.U16(8) >> 2) & 3, 2);
    EXPECT_EQ(r.U16(50), 2);
    EXPECT_EQ(r.U16(34), onlyOut ? 0x02 : 0x00);
    EXPECT_EQ(r.U16(30), 0x20 | 0x10 | 0x08 | 0x80 | 0x40);
    EXPECT_EQ(r.U32(38), 2u);
    EXPECT_EQ(r.U16(46), 6);
    EXPECT_EQ(r.F64(68), 10.0);
    EXPECT_EQ(r.U32(18), 100u);
  }
};

// What the user sets on the station's page, and what the station holds afterwards.
struct StationEdits {
  double contrast = 0;  // the station's own, kept

  void Edit(CTaskWizard& wizard) {
    if (wizard.CurrentPage()->GetTemplateId() == CWizPage_ProgReaderSummary::kTemplate) {
      // A station that holds data blocks offers to delete them with the upload.
      auto* box = Item<QCheckBox>(wizard, CWizPage_ProgReaderSummary::kIdDeleteBlocks);
      EXPECT_TRUE(box->isVisibleTo(wizard.CurrentPage()));
      box->setChecked(true);
      return;
    }
    if (wizard.CurrentPage()->GetTemplateId() != CWizPage_ProgTeskGeneral::kTemplate) return;
    Item<QLineEdit>(wizard, 5561)->setText("Blast chiller 2");
    Choose(wizard, 5686, 2);
    Choose(wizard, 5687, 2);
    // The station cannot be sent a display with seconds, so none is offered.
    auto* time = Item<QComboBox>(wizard, 5721);
    EXPECT_EQ(time->count(), 2);
    EXPECT_EQ(time->findData(1), -1);
    EXPECT_EQ(time->findData(3), -1);
    Choose(wizard, 5721, 2);
    Item<QSlider>(wizard, 5723)->setValue(12);
    Item<QSlider>(wizard, 5725)->setValue(9);
  }

  void Expect(const ReadBack& r, const simdev::Type15Station& sim) const {
    EXPECT_STREQ(r.general.description, "Blast chiller 2");
    const double autoOff = r.display.value1, backlight = r.display.value2, kept = r.display.value3;
    EXPECT_EQ(autoOff, 12.0);
    EXPECT_EQ(backlight, 45.0);
    EXPECT_EQ(kept, contrast);
    EXPECT_EQ(r.U32(8) & 0x0F, 0x08u | 0x02u);
    EXPECT_EQ(r.U16(20), 2);
    EXPECT_EQ(sim.Settings()[0] & 0x80, 0x80);  // Fahrenheit
  }
};

class ReaderConfiguration : public wiztest::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    ForgetProgramSettings();
    ASSERT_TRUE(readertest::UseQuickProfiles());
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
  }
  void TearDown() override {
    WizardFixture::TearDown();
    ForgetProgramSettings();
    readers_.clear();
    station_.reset();
  }
  simdev::SimulatedReader& StartReader(unsigned com, uint8_t type, uint8_t major, const simdev::ReaderSettings& s = {}) {
    readers_.push_back(std::make_unique<simdev::SimulatedReader>(com, simdev::ReaderLayoutOf(type, major, 0)));
    readers_.back()->SetLineRate(0);
    readers_.back()->SetSettings(s);
    readers_.back()->Start();
    return *readers_.back();
  }
  simdev::Type15Station& StartStation(unsigned com) {
    station_ = std::make_unique<simdev::Type15Station>(com);
    station_->SetPacing(false);
    station_->SetCommSettings(0x88, 256);
    station_->Start();
    return *station_;
  }
  // The device found on `com`, checked in the wizard's list.
  CLogger* Join(wiztest::CReaderTestWiz& wizard, unsigned com, uint32_t type) {
    settings_->m_identifyOrder = {type};
    Held found = Find(com, 0x1107);
    EXPECT_NE(found, nullptr);
    if (found == nullptr) return nullptr;
    wizard.List().Append(CTaskCommWizDataItem(found.get(), 1));
    return found.get();
  }

  std::vector<std::unique_ptr<simdev::SimulatedReader>> readers_;
  std::unique_ptr<simdev::Type15Station> station_;
};

struct ReaderCase {
  uint8_t type;
  uint8_t major;
};
const ReaderCase kReaderCases[] = {{5, 3}, {9, 2}, {11, 4}};
std::string ReaderCaseName(const ::testing::TestParamInfo<ReaderCase>& info) { return "Type" + std::to_string(info.param.type); }

class EveryReader : public ReaderConfiguration, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(EveryReader, WhatThePagesSetIsWhatTheReaderHoldsAfterwards) {
  const ReaderCase c = GetParam();
  StartReader(kCom, c.type, c.major);
  wiztest::CReaderTestWiz wizard(false);
  CLogger* reader = Join(wizard, kCom, c.type);
  ASSERT_NE(reader, nullptr);
  wizard.show();

  ReaderEdits edits;
  for (int16_t page = 1; page <= 4; ++page) {
    edits.Edit(wizard);
    ASSERT_TRUE(wizard.GoTo(page));
  }
  wizard.GoTo(5);
  ASSERT_TRUE(wizard.Finished());
  ASSERT_TRUE(Upload(reader)) << std::hex << reader->GetLastError();
  edits.Expect(Read(kCom, c.type, 1178));
}

INSTANTIATE_TEST_SUITE_P(Types, EveryReader, ::testing::ValuesIn(kReaderCases), ReaderCaseName);

TEST_F(ReaderConfiguration, TwoReadersEachTakeTheirOwnCutOfTheTexts) {
  StartReader(kCom, 5, 3);
  StartReader(kSecondCom, 11, 4);
  wiztest::CReaderTestWiz wizard(false);
  CLogger* first = Join(wizard, kCom, 5);
  CLogger* second = Join(wizard, kSecondCom, 11);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  wizard.show();
  const std::string text(60, 'q');
  Item<QLineEdit>(wizard, 5561)->setText(QString::fromStdString(text));
  Item<QLineEdit>(wizard, 5562)->setText(QString::fromStdString(text));
  Item<QLineEdit>(wizard, 5564)->setText(QString::fromStdString(text));
  ASSERT_TRUE(wizard.GoTo(1));
  for (CLogger* reader : {first, second}) ASSERT_TRUE(Upload(reader));
  for (auto [com, type] : {std::pair<unsigned, uint32_t>{kCom, 5}, {kSecondCom, 11}}) {
    const ReadBack r = Read(com, type, 1178);
    // What each reader states it keeps: a 32-character description, a 16-character
    // text and message lines of 25.
    EXPECT_EQ(std::string(r.general.description), text.substr(0, r.general.maxDescriptionLength)) << type;
    EXPECT_EQ(r.Text(88), text.substr(0, r.U16(84))) << type;
    EXPECT_EQ(r.Text(126 + 132), text.substr(0, r.U16(122 + 132))) << type;
    EXPECT_EQ(r.Text(126), "Line one") << type;
  }
}

TEST_F(ReaderConfiguration, TheStationHoldsWhatItsPageSet) {
  simdev::Type15Station& sim = StartStation(kCom);
  wiztest::CReaderTestWiz wizard(true);
  CLogger* station = Join(wizard, kCom, 15);
  ASSERT_NE(station, nullptr);
  StationEdits edits;
  edits.contrast = station->Display().value3;
  wizard.show();
  edits.Edit(wizard);
  ASSERT_TRUE(wizard.GoTo(1));
  wizard.GoTo(2);
  ASSERT_TRUE(wizard.Finished());
  ASSERT_TRUE(Upload(station)) << std::hex << station->GetLastError();
  edits.Expect(Read(kCom, 15, 32), sim);
}

// ---- the chains of the program wizard ----

// A chain of the program wizard: its pages from the details on, by template, the upload
// last; the tabs it shows once a device is checked; the upload's title.
struct Chain {
  std::vector<uint32_t> templates;
  QStringList tabs;
  uint32_t uploadTitle;
};

const Chain kReaderChain = {{5560, 5580, 5600, 5620, 5640, 5880},
                            {"Ready", "Search", "Details", "General", "Options", "Graphs", "Summary", "Program"},
                            1598};
const Chain kStationChain = {{5720, 5640, 5880}, {"Ready", "Search", "General", "Summary", "Program"}, 1594};

QStringList TabTexts(const CTaskWizard& wizard) {
  QStringList texts;
  for (int i = 0; i < wizard.TabCount(); ++i) texts << wizard.Tabs()->tabText(i);
  return texts;
}

// The user's way through `chain`: the one device found checked, Next to each page in
// turn with `edit` on it, and the upload to its end; then Finish unless `finish` is false.
void RunChain(CProgramWiz& wizard, const Chain& chain, const std::function<void(CTaskWizard&)>& edit,
              const std::string& shot, bool finish = true, const std::string& password = {}) {
  ASSERT_TRUE(wiztest::SearchOne(wizard, password));
  QCoreApplication::processEvents();
  EXPECT_EQ(TabTexts(wizard), chain.tabs);
  EXPECT_EQ(wizard.GetLastPageIndex(), static_cast<int16_t>(chain.templates.size() + 1));
  for (size_t i = 0; i < chain.templates.size(); ++i) {
    CWizardPage* page = wiztest::Next<CWizardPage>(wizard);
    ASSERT_NE(page, nullptr) << i;
    ASSERT_EQ(page->GetTemplateId(), chain.templates[i]);
    EXPECT_EQ(wizard.CurrentIndex(), static_cast<int16_t>(i + 2));
    const bool upload = i + 1 == chain.templates.size();
    const uint32_t title = upload ? chain.uploadTitle : chain.templates[i] / 10 + 1000;
    EXPECT_TRUE(wizard.GetDlgItem(CTaskWizard::kIdTitle)->property("plainTitle").toString().startsWith(DisplayText(title)))
        << chain.templates[i];
    if (!upload) edit(wizard);
    wiztest::Shot(wizard, shot + "-" + std::to_string(i + 2));
  }
  auto* upload = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
  ASSERT_NE(upload, nullptr);
  wiztest::RunUntil([upload] { return !upload->Running(); });
  QCoreApplication::processEvents();
  wiztest::Shot(wizard, shot + "-uploaded");
  ASSERT_EQ(upload->List()->GetItemCount(), 1);
  CLogger* device = wizard.List().Items()[0].Device();
  EXPECT_EQ(upload->List()->GetItemText(0, 3), QStringLiteral("Success")) << std::hex << device->RecordedError();
  EXPECT_EQ(TabTexts(wizard), chain.tabs);
  if (!finish) return;
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
}

class ReaderChain : public ReaderConfiguration, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderChain, EveryPageOfTheWizardEditedUploadedAndReadBack) {
  const ReaderCase c = GetParam();
  StartReader(kCom, c.type, c.major);
  settings_->m_identifyOrder = {c.type};
  SetPorts({kCom});
  CProgramWiz wizard;
  ReaderEdits edits;
  RunChain(wizard, kReaderChain, [&edits](CTaskWizard& w) { edits.Edit(w); }, "reader-" + std::to_string(c.type));
  if (HasFatalFailure()) return;
  edits.Expect(Read(kCom, c.type, 1178));
}

INSTANTIATE_TEST_SUITE_P(Types, ReaderChain, ::testing::ValuesIn(kReaderCases), ReaderCaseName);

// Program again: a second reader swapped in on the port takes the first one's settings
// straight from the search to the upload, and keeps its own serial number and description.
TEST_F(ReaderConfiguration, AgainGivesASecondReaderTheSameSettings) {
  StartReader(kCom, 11, 4);
  settings_->m_identifyOrder = {11};
  SetPorts({kCom});
  doctest::CapturedMessages messages(fw::kIdYes);
  CProgramWiz wizard;
  ReaderEdits edits;
  RunChain(wizard, kReaderChain, [&edits](CTaskWizard& w) { edits.Edit(w); }, "reader-again", false);
  if (HasFatalFailure()) return;
  auto* upload = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
  upload->AgainBox()->click();
  QCoreApplication::processEvents();
  ASSERT_NE(wizard.Source(), nullptr);

  simdev::ReaderSettings second;
  second.serial[3] = 0x94;
  second.description = "Dock 5 reader";
  readers_.clear();
  StartReader(kCom, 11, 4, second);
  wizard.Button(CTaskWizard::kIdNext)->click();
  wiztest::RunUntil([&wizard] {
    auto* page = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
    return page != nullptr && !page->Running() && page->List()->GetItemCount() == 1 &&
           !page->List()->GetItemText(0, 3).isEmpty();
  });
  auto* again = qobject_cast<CWizPage_ProgLoggerUpload*>(wizard.CurrentPage());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->List()->GetItemText(0, 3), QStringLiteral("Success"));
  EXPECT_EQ(again->List()->GetItemText(0, 1), QStringLiteral("2581-694"));
  wizard.Button(CTaskWizard::kIdCancel)->click();
  CWizardThreads::Instance().JoinAll();
  QCoreApplication::processEvents();
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  edits.Expect(Read(kCom, 11, 1178), "Dock 5 reader");
}

// A protected reader: the wizard asks for its password and, given the one it keeps,
// configures it; a wrong one leaves Next disabled on the search page.
TEST_F(ReaderConfiguration, TheWizardAsksForAProtectedReadersPassword) {
  simdev::ReaderSettings locked;
  locked.protectedOn = true;
  locked.password = "Cold42";
  StartReader(kCom, 9, 2, locked);
  settings_->m_identifyOrder = {9};
  SetPorts({kCom});
  {
    CProgramWiz refused;
    // The reader is found but cannot be chosen.
    EXPECT_FALSE(wiztest::SearchOne(refused, "Cold41"));
    EXPECT_EQ(refused.List().Items().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_FALSE(refused.Button(CTaskWizard::kIdNext)->isEnabled());
  }
  CProgramWiz wizard;
  ReaderEdits edits;
  RunChain(wizard, kReaderChain, [&edits](CTaskWizard& w) { edits.Edit(w); }, "reader-protected", true, "Cold42");
  if (HasFatalFailure()) return;
  edits.Expect(Read(kCom, 9, 1178));
}

TEST_F(ReaderConfiguration, TheWizardsStationChainProgramsTheStation) {
  simdev::Type15Station& sim = StartStation(kCom);
  for (int i = 0; i < 2; ++i) sim.AddRecord(simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(type15test::Codes(6)), {}));
  settings_->m_identifyOrder = {15};
  SetPorts({kCom});
  CProgramWiz wizard;
  StationEdits edits;
  RunChain(
      wizard, kStationChain,
      [&edits, &wizard](CTaskWizard& w) {
        // The station's own contrast, as found, before the page stores.
        edits.contrast = wizard.List().Items()[0].Device()->Display().value3;
        edits.Edit(w);
      },
      "station");
  if (HasFatalFailure()) return;
  const ReadBack r = Read(kCom, 15, 32);
  edits.Expect(r, sim);
  // The summary's request deleted the stored loggers.
  EXPECT_EQ(sim.RecordCount(), 0u);
  EXPECT_EQ(r.general.limit, 0u);
}

// Sets the password through a dialog as the user would: Restrict Access checked, the
// password typed twice, OK.
void SetThroughDialog(CWizPage_ProgReaderPassword& dialog, const QString& password, int restrict) {
  dialog.show();
  QCoreApplication::processEvents();
  if (restrict != -1 && dialog.RestrictBox()->isEnabled()) {
    while ((dialog.RestrictBox()->checkState() == Qt::Checked ? 1 : dialog.RestrictBox()->checkState() == Qt::Unchecked ? 0 : 2) != restrict)
      dialog.RestrictBox()->click();
  }
  for (CMaskEdit* edit : {dialog.PasswordEdit(), dialog.ConfirmEdit()}) {
    edit->setText(password);
    edit->setModified(true);
  }
  dialog.OnCommand(CDialogEx::kIdOk);
}

TEST_F(ReaderConfiguration, AReadersNewPasswordIsAskedForOnTheNextConnection) {
  StartReader(kCom, 9, 2);
  wiztest::CReaderTestWiz wizard(false);
  ASSERT_NE(Join(wizard, kCom, 9), nullptr);
  wizard.show();
  {
    CWizPage_ProgReaderPassword dialog(&wizard.List(), wizard.CurrentPage());
    doctest::CapturedMessages messages;
    SetThroughDialog(dialog, "Cold42", 1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // A new connection finds the reader protected, refuses another password and takes
  // the one set.
  Held again = Find(kCom);
  ASSERT_NE(again, nullptr);
  CTaskCommWizDataItem item(again.get(), 1);
  EXPECT_EQ(item.NeedsAccess(0x1107), 0x1107);
  EXPECT_FALSE(item.ConfirmAccess("Cold41", -1, 0x1107));
  EXPECT_TRUE(item.ConfirmAccess("Cold42", -1, 0x1107));

  // Unchecking Restrict Access removes the protection at once.
  wiztest::CReaderTestWiz next(false);
  next.List().Append(CTaskCommWizDataItem(again.get(), 1));
  {
    CWizPage_ProgReaderPassword dialog(&next.List(), nullptr);
    EXPECT_EQ(next.List().Items()[0].NeedsAccess(0x1107), 0x1107);
    SetThroughDialog(dialog, "", 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  Held open = Find(kCom);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(CTaskCommWizDataItem(open.get(), 1).NeedsAccess(0x1107), 0);
}

TEST_F(ReaderConfiguration, TheStationTakesFourDigitsAndRefusesLetters) {
  simdev::Type15Station& sim = StartStation(kCom);
  wiztest::CReaderTestWiz wizard(true);
  ASSERT_NE(Join(wizard, kCom, 15), nullptr);
  wizard.show();
  {
    CWizPage_ProgTeskPassword dialog(&wizard.List(), wizard.CurrentPage());
    doctest::CapturedMessages messages;
    // The edits take digits only; a pasted letter password is refused all the same.
    SetThroughDialog(dialog, "12ab", 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QString("TESk password has to be exactly 4 digits (numbers 0 to 9)."));
    EXPECT_FALSE(sim.Protected());
    messages.shown.clear();
    SetThroughDialog(dialog, "4711", 1);
    EXPECT_TRUE(messages.shown.empty());
  }
  EXPECT_TRUE(sim.Protected());
  EXPECT_EQ(sim.Password(), "4711");
  settings_->m_identifyOrder = {15};
  Held again = Find(kCom);
  ASSERT_NE(again, nullptr);
  CTaskCommWizDataItem item(again.get(), 1);
  EXPECT_EQ(item.NeedsAccess(0x1107), 0x1107);
  EXPECT_FALSE(item.ConfirmAccess("4712", -1, 0x1107));
  EXPECT_TRUE(item.ConfirmAccess("4711", -1, 0x1107));
}

}  // namespace
