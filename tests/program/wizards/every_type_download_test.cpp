// The download wizard with every simulated logger type the library serves besides types
// 13 and 14 (their own test): two units of a type on two ports are found, downloaded
// and kept with every value the simulator holds, in Celsius and in Fahrenheit; a type
// that takes start conditions is restarted and its new trip read back.
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/tree_ctrl.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;
using wiztest::MakeRig;
using wiztest::Rig;
using wiztest::Type10Rig;
using wiztest::Type1Rig;
using wiztest::Type2Rig;
using wiztest::Type3Rig;
using wiztest::Type4Rig;
using wiztest::TestTypeRig;

// One parameterized test works the whole wizard through its pages and buttons, while a rig
// supplies two simulated units and the values they should yield. Search fills the wizard's list,
// Download reads the loggers in it, and the restart page is used only where the wizard has one.
// After the last click the kept loggers are compared with the rig, value by value. The start mode
// picked on the restart page is carried to the end, where new loggers on the same ports must read
// it back.
constexpr unsigned kComA = 75;
constexpr unsigned kComB = 76;

struct TypeCase {
  const char* name;
  // A factory, because a unique_ptr cannot be copied as the test parameters are; each test so
  // builds a rig of its own.
  std::function<std::unique_ptr<Rig>()> make;
  // 1 is Celsius, 2 is Fahrenheit.
  uint16_t scale;
};

class EveryType : public wiztest::WizardFixture, public ::testing::WithParamInterface<TypeCase> {
 protected:
  // The base class is torn down while the simulated units still exist; the rig goes last.
  void TearDown() override {
    WizardFixture::TearDown();
    rig_.reset();
  }
  std::unique_ptr<Rig> rig_;
};

TEST_P(EveryType, TwoUnitsAreFoundDownloadedAndRestarted) {
  const TypeCase& c = GetParam();
  settings_->m_wTempScale = c.scale;
  rig_ = c.make();
  rig_->Start(kComA, 0);
  rig_->Start(kComB, 1);
  // A fatal assertion in a called function returns from that function alone, so a unit that failed
  // to start has to stop the test here.
  if (HasFatalFailure()) return;
  settings_->m_identifyOrder = {rig_->Type()};
  SetPorts({kComA, kComB});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  // A logger whose restart level is protected is unlocked with its (empty) password.
  int asked = 0;
  // The zeroed buffer is the empty password. The count goes up before it is compared, so questions
  // one and two are answered and a third gets false: one answer for each unit, not the same answer
  // without end.
  wizard.m_askPassword = [&asked](CLogger*, int, char* buffer, size_t size, QWidget*) {
    ++asked;
    std::memset(buffer, 0, size);
    return asked <= 2;
  };
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 2u);
  for (const CTaskCommWizDataItem& item : wizard.List().Items()) {
    EXPECT_EQ(item.GetProductType(), rig_->Type());
    // State 1 is checked. The test ticks nothing itself, so the search must leave both units ready
    // to download.
    EXPECT_EQ(item.CheckState(), 1);
  }
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* entry = progress->Tree()->topLevelItem(i);
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 9) << i;
    EXPECT_EQ(entry->text(3), QString("Success")) << i;
  }

  // A type that takes start conditions gets a new trip: after a delay when it can, else
  // on its trigger, else at a time.
  uint16_t startMode = 0;
  // Page 2 is the download, so a higher last index means that restart pages follow. Without them
  // the wizard ends from the download page.
  if (wizard.GetLastPageIndex() > 2) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
    ASSERT_NE(reset, nullptr);
    auto radio = [reset](int id) { return qobject_cast<QRadioButton*>(reset->GetDlgItem(id)); };
    // Read from the first unit alone, as both are of one type.
    const uint16_t supported = wizard.List().Items()[0].Device()->Trip().startModesSupported;
    if (radio(CWizPage_GetReset::kIdStartIn)->isEnabled() && (supported & 0x10) != 0) {
      qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdStartDelay))->SetSeconds(3600);
      radio(CWizPage_GetReset::kIdStartIn)->setChecked(true);
      startMode = 0x10;
    } else if (radio(CWizPage_GetReset::kIdWait)->isEnabled()) {
      radio(CWizPage_GetReset::kIdWait)->setChecked(true);
      // The read back compares for equality, so this relies on a single bit among the lowest
      // three: 0x21 gives 0x01.
      startMode = supported & 0x07;
      auto* activation = qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdActivation));
      if (activation->isEnabled() && (supported & 0x20) != 0) {
        // The trigger followed by an activation delay: an hour, within what every unit takes.
        uint32_t least = 0, most = 0xFFFFFFFF;
        // Narrows to the range both units share: the larger minimum and the smaller maximum. Units
        // taking 0 to 1800 and 60 to 7200 seconds leave 60 to 1800, and the hour is cut to 1800.
        for (const CTaskCommWizDataItem& item : wizard.List().Items()) {
          least = std::max(least, item.Device()->Trip().productValue1);
          most = std::min(most, item.Device()->Trip().productValue2);
        }
        activation->SetSeconds(std::clamp<uint32_t>(3600, least, most));
        startMode = 0x20;
      }
    }
    // Lets the page take in the changed controls before the restart is pressed.
    QCoreApplication::processEvents();
    // With 0 no start condition was picked, and both the restart and the read back are left out.
    if (startMode != 0) {
      CWizPage_GetFinish* finish = Restart(wizard);
      ASSERT_NE(finish, nullptr);
      ASSERT_EQ(finish->List()->GetItemCount(), 2);
      for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(finish->List()->GetItemText(row, 2), QString("Success"))
            << row << " " << std::hex << wizard.List().Items()[static_cast<size_t>(row)].Device()->RecordedError();
      }
    }
  }
  // Pressed on whichever page is the last: the results of the restart, the restart options when no
  // mode was set, or the download.
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  // Every value of both units, in the display unit.
  ASSERT_EQ(kept.loggers.size(), 2u);
  std::vector<bool> seen(2, false);
  for (CLogger* logger : kept.loggers) {
    // The units are told apart by their number of readings, not by their order, so a rig must give
    // its two units different counts.
    const int n = logger->ReadingCount() == rig_->Count(0) ? 0 : 1;
    ASSERT_EQ(logger->ReadingCount(), rig_->Count(n));
    seen[static_cast<size_t>(n)] = true;
    const std::vector<std::vector<double>> expected = rig_->Expected(n);
    for (size_t channel = 0; channel < expected.size(); ++channel) {
      const CHANNEL_DATA* data = logger->ChannelData(static_cast<int>(channel));
      ASSERT_NE(data, nullptr) << channel;
      ASSERT_EQ(data->count, expected[channel].size()) << channel;
      const auto* readings = static_cast<const READING_RECORD*>(data->entries);
      for (size_t i = 0; i < expected[channel].size(); ++i) {
        double want = expected[channel][i];
        // The rig's temperatures are in Celsius; channels that are not temperatures are compared
        // unconverted in either scale.
        if (c.scale == 2 && rig_->IsTemperature(static_cast<int>(channel))) want = wiztest::FahrenheitTenths(want);
        const double value = readings[i].value;
        ASSERT_NEAR(value, want, 1e-9) << "unit " << n << " channel " << channel << " reading " << i;
      }
    }
  }
  // Fails if both kept loggers matched the same unit.
  EXPECT_TRUE(seen[0] && seen[1]);

  // The new trip reads back from the logger itself.
  if (startMode != 0) {
    for (unsigned com : {kComA, kComB}) {
      CLogger check;
      // A new logger object opens the port while the wizard object still exists, so the finished
      // wizard must have let go of the port.
      ASSERT_EQ(check.InitSerialConnection(com, nullptr, 0), 1);
      uint32_t order[] = {rig_->Type()};
      check.SetIdentifyOrder(order, 1);
      check.ConfirmPassword("", 0, 3);
      ASSERT_EQ(check.ReadConfiguration(), 1) << std::hex << check.RecordedError();
      if (startMode == 0x10 && check.Trip().startMode == 0x08) {
        // A logger that keeps only a start time has the end of the delay as its start.
        CSysTime due(plat::LocalNow());
        // Counted from now, not from the moment of the restart, so it falls later by the time the
        // test has taken since; the 300 seconds allowed below absorb that.
        due.AddSeconds(3600);
        EXPECT_LE(std::abs(check.GetProgrammedStartTime().DiffSeconds64(due)), 300) << com;
      } else {
        EXPECT_EQ(check.Trip().startMode, startMode) << com;
      }
    }
  }
}

// Each rig appears once per scale. The names become part of the test names, so they must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(Types, EveryType,
                         ::testing::Values(TypeCase{"Type1Celsius", MakeRig<Type1Rig>(), 1},
                                           TypeCase{"Type1Fahrenheit", MakeRig<Type1Rig>(), 2},
                                           TypeCase{"Type2Celsius", MakeRig<Type2Rig>(), 1},
                                           TypeCase{"Type2Fahrenheit", MakeRig<Type2Rig>(), 2},
                                           TypeCase{"Type3Celsius", MakeRig<Type3Rig>(), 1},
                                           TypeCase{"Type3Fahrenheit", MakeRig<Type3Rig>(), 2},
                                           TypeCase{"Type4Celsius", MakeRig<Type4Rig>(), 1},
                                           TypeCase{"Type4Fahrenheit", MakeRig<Type4Rig>(), 2},
                                           TypeCase{"Type10Celsius", MakeRig<Type10Rig>(), 1},
                                           TypeCase{"Type10Fahrenheit", MakeRig<Type10Rig>(), 2},
                                           TypeCase{"TestTypeCelsius", MakeRig<TestTypeRig>(), 1},
                                           TypeCase{"TestTypeFahrenheit", MakeRig<TestTypeRig>(), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
