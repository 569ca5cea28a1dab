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
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/support/test_type_product.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::Rig;
using wiztest::RunUntil;
using wiztest::Type10Rig;
using wiztest::Type2Rig;

constexpr unsigned kComA = 75;
constexpr unsigned kComB = 76;

// Types 1 and 3: thermistor table D on every channel.
class Type1Rig : public Rig {
 public:
  uint32_t Type() const override { return 1; }
  void Start(unsigned com, int n) override {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    auto sim = std::make_unique<simdev::A5Logger>(com, simdev::A5Type1Layout(2, 2, 0, 8192, 0x1F00));
    sim->SetLineRate(0);
    a5test::Bytes m(8192, 0);
    const uint8_t serial[4] = {0x07, 0x21, 0x04, static_cast<uint8_t>(0x56 + n)};
    std::memcpy(m.data(), serial, 4);
    m[4] = 5;      // minutes
    m[12] = 0x83;  // logging, both channels
    m[16] = 0x99;  // thermistor D on both
    m[20] = 30;
    a5test::PutBE(m, 9, 3, a5test::Minutes(2020, 2024, 7, 1, 6, 0));
    a5test::PutBE(m, 61, 2, 0x1F00);
    m[64] = 0xFF;
    sim->LogReadings(m, Codes(n));
    sim->SetMemory(m);
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(2);
    for (const auto& set : Codes(n))
      for (int c = 0; c < 2; ++c) out[static_cast<size_t>(c)].push_back(a5test::TableDCelsius(set[static_cast<size_t>(c)]));
    return out;
  }
  bool IsTemperature(int) const override { return true; }

 private:
  std::vector<std::vector<uint8_t>> Codes(int n) const {
    std::vector<std::vector<uint8_t>> codes(Count(n));
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = {static_cast<uint8_t>(30 + (i * 7 + static_cast<size_t>(n)) % 100), static_cast<uint8_t>(200 - i % 90)};
    return codes;
  }
  std::vector<std::unique_ptr<simdev::A5Logger>> sims_;
};

// A one-channel logger of the 0xA5 family or its sibling (types 3 and 4) with table D codes,
// its clock on the morning after its latest reading.
class OneChannelA5Rig : public Rig {
 public:
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(1);
    for (uint8_t c : Codes(n)) out[0].push_back(a5test::TableDCelsius(c));
    return out;
  }
  bool IsTemperature(int) const override { return true; }

 protected:
  // Logs unit n's codes into the memory and starts the logger on com.
  void Launch(unsigned com, const simdev::A5Layout& layout, a5test::Bytes memory, uint32_t startMinutes, int n) {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    auto sim = std::make_unique<simdev::A5Logger>(com, layout);
    sim->SetLineRate(0);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t c : Codes(n)) sets.push_back({c});
    sim->LogReadings(memory, sets);
    sim->SetMemory(memory);
    sim->SetClock(a5test::Minutes(2020, 2024, 5, 2, 9, 0), 12);
    sim->SetStart(startMinutes);
    sim->Start();
    sims_.push_back(std::move(sim));
  }

 private:
  std::vector<uint8_t> Codes(int n) const {
    std::vector<uint8_t> codes(Count(n));
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(30 + (i * 11 + static_cast<size_t>(n)) % 190);
    return codes;
  }
  std::vector<std::unique_ptr<simdev::A5Logger>> sims_;
};

class Type3Rig : public OneChannelA5Rig {
 public:
  uint32_t Type() const override { return 3; }
  void Start(unsigned com, int n) override {
    a5test::Type3Header h;
    h.serial[3] = static_cast<uint8_t>(0xD7 + n);
    h.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
    h.startMinutes = a5test::Minutes(2020, 2024, 4, 1, 0, 0);
    Launch(com, simdev::A5Type3Layout(2), a5test::Type3Memory(h), h.startMinutes, n);
  }
};

// Type 4: unit 0 of firmware 1.3, unit 1 of firmware 2.1 (another header layout and a
// larger readings area).
class Type4Rig : public OneChannelA5Rig {
 public:
  uint32_t Type() const override { return 4; }
  void Start(unsigned com, int n) override {
    const type4test::Map& map = type4test::kMaps[n == 0 ? 3 : 5];
    const simdev::A5Layout layout = type4test::LayoutOf(map);
    type4test::Header h;
    h.serial[3] = static_cast<uint8_t>(0x2C + n);
    h.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
    Launch(com, layout, type4test::MemoryOf(map, h, layout.memorySize), h.startMinutes, n);
  }
};

// The test-only product type: one linear channel, reading n holds the value n.
class TestTypeRig : public Rig {
 public:
  uint32_t Type() const override { return testtype::kTypeA; }
  void Start(unsigned com, int n) override {
    if (!types_) types_ = std::make_unique<testtype::RegisterTestTypes>();
    auto sim = std::make_unique<testtype::Sim>(testtype::kLeadA, com);
    sim->SetMemory(testtype::Sim::MakeMemory("TT00012" + std::to_string(n), "", Count(n)));
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(1);
    for (size_t i = 0; i < Count(n); ++i) out[0].push_back(static_cast<double>(i % 256));
    return out;
  }
  bool IsTemperature(int) const override { return false; }

 private:
  std::unique_ptr<testtype::RegisterTestTypes> types_;
  std::vector<std::unique_ptr<testtype::Sim>> sims_;
};

struct TypeCase {
  const char* name;
  std::function<std::unique_ptr<Rig>()> make;
  uint16_t scale;
};

template <typename R>
std::function<std::unique_ptr<Rig>()> Make() {
  return [] { return std::make_unique<R>(); };
}

class EveryType : public wiztest::WizardFixture, public ::testing::WithParamInterface<TypeCase> {
 protected:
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
  if (HasFatalFailure()) return;
  settings_->m_identifyOrder = {rig_->Type()};
  SetPorts({kComA, kComB});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  // A logger whose restart level is protected is unlocked with its (empty) password.
  int asked = 0;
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
  if (wizard.GetLastPageIndex() > 2) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
    ASSERT_NE(reset, nullptr);
    auto radio = [reset](int id) { return qobject_cast<QRadioButton*>(reset->GetDlgItem(id)); };
    const uint16_t supported = wizard.List().Items()[0].Device()->Trip().startModesSupported;
    if (radio(CWizPage_GetReset::kIdStartIn)->isEnabled() && (supported & 0x10) != 0) {
      qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdStartDelay))->SetSeconds(3600);
      radio(CWizPage_GetReset::kIdStartIn)->setChecked(true);
      startMode = 0x10;
    } else if (radio(CWizPage_GetReset::kIdWait)->isEnabled()) {
      radio(CWizPage_GetReset::kIdWait)->setChecked(true);
      startMode = supported & 0x07;
      auto* activation = qobject_cast<CTimeSpanEdit*>(reset->GetDlgItem(CWizPage_GetReset::kIdActivation));
      if (activation->isEnabled() && (supported & 0x20) != 0) {
        // The trigger followed by an activation delay: an hour, within what every unit takes.
        uint32_t least = 0, most = 0xFFFFFFFF;
        for (const CTaskCommWizDataItem& item : wizard.List().Items()) {
          least = std::max(least, item.Device()->Trip().productValue1);
          most = std::min(most, item.Device()->Trip().productValue2);
        }
        activation->SetSeconds(std::clamp<uint32_t>(3600, least, most));
        startMode = 0x20;
      }
    }
    QCoreApplication::processEvents();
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
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  // Every value of both units, in the display unit.
  ASSERT_EQ(kept.loggers.size(), 2u);
  std::vector<bool> seen(2, false);
  for (CLogger* logger : kept.loggers) {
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
        if (c.scale == 2 && rig_->IsTemperature(static_cast<int>(channel))) want = wiztest::FahrenheitTenths(want);
        const double value = readings[i].value;
        ASSERT_NEAR(value, want, 1e-9) << "unit " << n << " channel " << channel << " reading " << i;
      }
    }
  }
  EXPECT_TRUE(seen[0] && seen[1]);

  // The new trip reads back from the logger itself.
  if (startMode != 0) {
    for (unsigned com : {kComA, kComB}) {
      CLogger check;
      ASSERT_EQ(check.InitSerialConnection(com, nullptr, 0), 1);
      uint32_t order[] = {rig_->Type()};
      check.SetIdentifyOrder(order, 1);
      check.ConfirmPassword("", 0, 3);
      ASSERT_EQ(check.ReadConfiguration(), 1) << std::hex << check.RecordedError();
      if (startMode == 0x10 && check.Trip().startMode == 0x08) {
        // A logger that keeps only a start time has the end of the delay as its start.
        CSysTime due(plat::LocalNow());
        due.AddSeconds(3600);
        EXPECT_LE(std::abs(check.GetProgrammedStartTime().DiffSeconds64(due)), 300) << com;
      } else {
        EXPECT_EQ(check.Trip().startMode, startMode) << com;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, EveryType,
                         ::testing::Values(TypeCase{"Type1Celsius", Make<Type1Rig>(), 1},
                                           TypeCase{"Type1Fahrenheit", Make<Type1Rig>(), 2},
                                           TypeCase{"Type2Celsius", Make<Type2Rig>(), 1},
                                           TypeCase{"Type2Fahrenheit", Make<Type2Rig>(), 2},
                                           TypeCase{"Type3Celsius", Make<Type3Rig>(), 1},
                                           TypeCase{"Type3Fahrenheit", Make<Type3Rig>(), 2},
                                           TypeCase{"Type4Celsius", Make<Type4Rig>(), 1},
                                           TypeCase{"Type4Fahrenheit", Make<Type4Rig>(), 2},
                                           TypeCase{"Type10Celsius", Make<Type10Rig>(), 1},
                                           TypeCase{"Type10Fahrenheit", Make<Type10Rig>(), 2},
                                           TypeCase{"TestTypeCelsius", Make<TestTypeRig>(), 1},
                                           TypeCase{"TestTypeFahrenheit", Make<TestTypeRig>(), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
