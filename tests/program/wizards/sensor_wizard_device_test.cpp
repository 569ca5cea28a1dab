// The sensor configuration wizard against simulated loggers of types 1, 2 and 10 over
// pseudo-terminals: the channel records read through the library, the wizard run on
// them offscreen as the sensors page runs it, the result programmed through the library
// and read back through a fresh connection. Cancel changes nothing.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/wizards/sensor_info_page.h"
#include "program/wizards/sensor_range_pages.h"
#include "program/controls/tree_ctrl.h"
#include "program/tasks/device_list.h"
#include "program/wizards/prog_logger_sensors_page.h"
#include "program/wizards/sensor_wizard.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/program/wizards/sensor_wizard_driver.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

// The three simulators are all created on this port number and Read searches the same one, so only
// one of them may exist at a time. The tests that loop over logger types destroy one simulator
// before they start the next.
constexpr unsigned kCom = 81;

class SensorWizardDevice : public wiztest::WizardFixture {
 protected:
  // The base fixture is torn down while the simulator still exists, and the simulator goes
  // afterwards. This also covers a test that an assertion ended early. Resetting a pointer that
  // was never set does nothing.
  void TearDown() override {
    WizardFixture::TearDown();
    a5_.reset();
    type2_.reset();
    type10_.reset();
  }

 public:
  // An ASSERT in a start method returns from that method only and the test body carries on, which
  // is why the tests check the result of Read before they use it.
  void StartType1() {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    a5_ = std::make_unique<simdev::A5Logger>(kCom, simdev::A5Type1Layout(2, 2, 0, 8192, 0x1F00));
    a5_->SetLineRate(0);
    // The image has the size given to the layout, 8192 bytes, and starts as zeros, so only the
    // offsets written below differ from zero. It is handed over before Start, so that the first
    // read already finds it.
    a5test::Bytes m(8192, 0);
    const uint8_t serial[4] = {0x07, 0x21, 0x04, 0x56};
    std::memcpy(m.data(), serial, 4);
    m[4] = 5;
    m[12] = 0x83;
    m[16] = 0x99;
    m[20] = 30;
    a5test::PutBE(m, 9, 3, a5test::Minutes(2020, 2024, 7, 1, 6, 0));
    // This repeats the last argument of the layout above; the two are kept equal.
    a5test::PutBE(m, 61, 2, 0x1F00);
    m[64] = 0xFF;
    a5_->SetMemory(m);
    a5_->Start();
  }
  void StartType2() { StartType2With({type2test::Linear("Flow", "l/m"), type2test::Linear("Level", "cm", 19)}); }
  // Two humidity sensors whose specifications and increments differ.
  void StartType2Differing() {
    // PagesLeftUntouchedRefuseNothing needs these values to differ from the first channel's. With
    // equal increments the specification page would have one value to show, and the empty edit
    // expected there would not appear.
    type2test::Channel other = type2test::Humidity(true);
    other.limitA = 800;
    other.limitB = 200;
    other.valueC = 30;
    StartType2With({type2test::Humidity(), other});
  }
  void StartType2With(const std::vector<type2test::Channel>& channels) {
    ASSERT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    type2_ = std::make_unique<simdev::Type2Logger>(kCom);
    type2_->SetLineRate(0);
    // Reset chooses the model first, then the channels, the resolution and the two clock records
    // are laid over it. Keep this order and finish before Start, so that a search finds the
    // complete logger.
    type2_->Reset(simdev::Type2Logger::kF302L301);
    type2_->SetChannels(channels);
    type2_->SetResolution(12);
    type2_->SetRecord(11, type2test::ClockBytes(2024, 3, 1, 11, 0, 0));
    type2_->SetRecord(10, type2test::ClockBytes(2024, 1, 1, 0, 0, 0));
    type2_->Start();
  }
  void StartType10() {
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    type10_ = std::make_unique<simdev::Type10Logger>(kCom);
    type10_->SetLineRate(0);
    // Apart from the newest time the configuration keeps its defaults. The type 10 tests depend on
    // them: one sensor on the sensors page, whose increment reads back as zero.
    simdev::Type10Config c;
    c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    type10_->SetMemory(simdev::Type10Logger::MakeMemory(c));
    type10_->Start();
  }
  // The logger as a search reads it, with the full access the sensors page asks for.
  Held Read(uint32_t type) {
    // The search order is cut down to the type under test, and it stays that way until the next
    // Read replaces it.
    settings_->m_identifyOrder = {type};
    return Find(kCom, 0xFFFF);
  }

  std::unique_ptr<simdev::A5Logger> a5_;
  std::unique_ptr<simdev::Type2Logger> type2_;
  std::unique_ptr<simdev::Type10Logger> type10_;
};

// The sensors page's list: a copy of each enabled sensor, up to `most`.
struct Listed {
  // The items live on the heap, so the plain pointers in `list` stay valid while this vector
  // grows. They are good for as long as the Listed object is.
  std::vector<std::unique_ptr<SENSOR_CONFIG_ITEM>> owned;
  SENSOR_CONFIG_LIST list;
  explicit Listed(CLogger* logger, size_t most = 16) {
    for (int i = 0; i < logger->SensorCount() && list.size() < most; ++i) {
      // Sensors skipped here leave gaps, so a position in the list is not a sensor number. With
      // sensor 0 disabled and `most` 1, the single item has `sensor` 1, and that field is what the
      // tests use to find the sensor again.
      if (!logger->Sensor(i).IsEnabled() || logger->Sensor(i).UnitBlock() == nullptr) continue;
      owned.push_back(std::make_unique<SENSOR_CONFIG_ITEM>());
      owned.back()->logger = logger;
      owned.back()->sensor = static_cast<uint16_t>(i);
      // The record is copied, so what the wizard writes stays out of the logger until Upload.
      // CancelChangesNothing compares the copy with the logger's record for that reason.
      owned.back()->record = logger->Sensor(i);
      list.push_back(owned.back().get());
    }
  }
};


// The channel records of the logger with the listed sensors' over them, programmed.
int Upload(CLogger& logger, const SENSOR_CONFIG_LIST& items) {
  // The order of the two loops matters. The logger's own records fill the table first, then the
  // listed ones replace theirs; the other way round the old values would be programmed. The caller
  // expects SetInfo to return 1.
  std::vector<CHANNEL_RECORD> channels(16);
  for (int i = 0; i < 16; ++i) StoreChannel(logger.Sensor(i), channels.data(), i);
  for (const SENSOR_CONFIG_ITEM* item : items) StoreChannel(item->record, channels.data(), item->sensor);
  return logger.SetInfo(nullptr, nullptr, nullptr, logger.SensorCount(), channels.data(), nullptr, nullptr, 1);
}

// A description may fill its array to the last byte and then has no terminator, so the length is
// bounded by the array.
std::string DescriptionOf(const SENSOR_RECORD& r) { return std::string(r.Description, strnlen(r.Description, sizeof r.Description)); }

// One logger type with what its sensor is expected to bring back. `description` and `range` say
// whether the typed name and range are compared after the upload: type 1 checks neither, type 10
// the description only, type 2 both.
struct TypeCase {
  uint32_t type;
  void (SensorWizardDevice::*start)();
  bool description;
  bool range;
  bool upload;
};

// The values come from SensorWalk::kFill: description "Tank 7", range 0 to 50, specification 2 to
// 8. They are checked twice, in the listed copies after the wizard and in a logger read anew after
// the upload, so a failure shows which half lost them.
TEST_F(SensorWizardDevice, ConfiguredSensorsReadBackAsSet) {
  const TypeCase cases[] = {{1, &SensorWizardDevice::StartType1, false, false, true},
                            {2, &SensorWizardDevice::StartType2, true, true, true},
                            {10, &SensorWizardDevice::StartType10, true, false, true}};
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type);
    (this->*c.start)();
    Held logger = Read(c.type);
    ASSERT_NE(logger, nullptr);
    // The first sensor, ticked alone on the sensors page.
    Listed listed(logger.get(), 1);
    ASSERT_FALSE(listed.list.empty());
    doctest::CapturedMessages messages;
    {
      // The answer has to be in place before RunSensorWizard opens its modal window, because that
      // call does not return until the window closes.
      doctest::ModalAnswers answers([](QWidget* modal) { DriveSensorWizard(modal, SensorWalk::kFill); });
      ASSERT_TRUE(RunSensorWizard(listed.list, nullptr));
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text.toStdString();
    for (const SENSOR_CONFIG_ITEM* item : listed.list) {
      // The unary plus passes EXPECT_EQ a temporary value instead of a reference into the record,
      // which also works for a member of a packed structure.
      EXPECT_EQ(+item->record.UnitBlock()->SpecLow, 2);
      EXPECT_EQ(+item->record.UnitBlock()->SpecHigh, 8);
    }
    if (!c.upload) {
      logger.reset();
      a5_.reset();
      continue;
    }
    ASSERT_EQ(Upload(*logger, listed.list), 1) << std::hex << logger->GetLastError();
    // The first handle is given up before the second search, so that the values below come from
    // the device and not from the object the upload was made with.
    logger.reset();

    Held fresh = Read(c.type);
    ASSERT_NE(fresh, nullptr);
    for (const SENSOR_CONFIG_ITEM* item : listed.list) {
      const SENSOR_RECORD& back = fresh->Sensor(item->sensor);
      const SENSOR_UNIT_BLOCK* b = back.UnitBlock();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(+b->SpecLow, 2) << item->sensor;
      EXPECT_EQ(+b->SpecHigh, 8) << item->sensor;
      EXPECT_EQ(+b->SpecLow, +item->record.UnitBlock()->SpecLow);
      if (c.description) {
        EXPECT_EQ(DescriptionOf(back), "Tank 7");
      }
      if (c.range) {
        EXPECT_EQ(+b->RangeLow, 0);
        EXPECT_EQ(+b->RangeHigh, 50);
        // The number of decimals is derived by the range page and not typed, so it is compared
        // with the listed record instead of a constant.
        EXPECT_EQ(back.Decimals, item->record.Decimals);
      }
    }
    // The connection is closed before its simulator goes away, and the port is then free for the
    // next type.
    fresh.reset();
    a5_.reset();
    type2_.reset();
    type10_.reset();
  }
}

// With kCancel the driver types a description on the first page, goes on, fills in the second page
// and then cancels. There are edits to throw away, so unchanged records prove something.
TEST_F(SensorWizardDevice, CancelChangesNothing) {
  StartType2();
  Held logger = Read(2);
  ASSERT_NE(logger, nullptr);
  Listed listed(logger.get());
  ASSERT_FALSE(listed.list.empty());
  doctest::ModalAnswers answers([](QWidget* modal) { DriveSensorWizard(modal, SensorWalk::kCancel); });
  EXPECT_FALSE(RunSensorWizard(listed.list, nullptr));
  for (const SENSOR_CONFIG_ITEM* item : listed.list) {
    // The casts select the SENSOR_CHANNEL part of both records; members that SENSOR_RECORD adds to
    // it are not compared.
    EXPECT_EQ(std::memcmp(static_cast<const SENSOR_CHANNEL*>(&item->record),
                          static_cast<const SENSOR_CHANNEL*>(&logger->Sensor(item->sensor)), CHANNEL_RECORD_SIZE),
              0);
  }
}

// The program wizard's sensors page runs the wizard on the selected sensor and takes its
// result on OK only.
TEST_F(SensorWizardDevice, TheSensorsPageConfiguresTheSelectedSensor) {
  StartType10();
  Held logger = Read(10);
  ASSERT_NE(logger, nullptr);
  CTaskCommWizData list;
  list.Items().emplace_back(logger.get(), 1);
  ASSERT_EQ(list.Items().front().CheckState(), 1);
  CWizPage_ProgLoggerSensors page(&list, nullptr);
  auto* configure = qobject_cast<QPushButton*>(page.GetDlgItem(CWizPage_ProgLoggerSensors::kIdConfigure));
  ASSERT_NE(configure, nullptr);
  // The selection is cleared first, so that the test sees the button follow the selection whatever
  // the page selected when it was built.
  page.Tree()->clearSelection();
  EXPECT_FALSE(configure->isEnabled());
  QTreeWidgetItem* first = page.Tree()->topLevelItem(0);
  ASSERT_NE(first, nullptr);
  first->setSelected(true);
  ASSERT_TRUE(configure->isEnabled());
  // This is a copy, since the page writes its result into the very block the pointer leads to.
  const SENSOR_UNIT_BLOCK before = *logger->Sensor(0).UnitBlock();
  {
    doctest::ModalAnswers answers([](QWidget* modal) { DriveSensorWizard(modal, SensorWalk::kCancel); });
    configure->click();
  }
  EXPECT_EQ(std::memcmp(logger->Sensor(0).UnitBlock(), &before, sizeof before), 0);
  // The row is fetched and selected again, so that the second run does not depend on the tree
  // keeping its items or its selection through the first.
  page.Tree()->topLevelItem(0)->setSelected(true);
  {
    doctest::ModalAnswers answers([](QWidget* modal) { DriveSensorWizard(modal, SensorWalk::kFill); });
    configure->click();
  }
  EXPECT_EQ(+logger->Sensor(0).UnitBlock()->SpecLow, 2);
  EXPECT_EQ(+logger->Sensor(0).UnitBlock()->SpecHigh, 8);
  EXPECT_EQ(DescriptionOf(logger->Sensor(0)), "Tank 7");
}

// Configure Sensor(s) on the sensors page, the user pressing Next on every page without
// typing anything: no page refuses what it showed itself, and the specification changes
// in no sensor. A type-10 thermistor that keeps no increment opens on the smallest step
// and keeps none; two humidity sensors whose specifications and increments differ show
// empty edits and keep their own values.
struct UntouchedCase {
  const char* name;
  uint32_t type;
  void (SensorWizardDevice::*start)();
  // The number of rows the page must list; a sensor too many or too few ends the test before the
  // wizard runs.
  size_t sensors;
  const char* increment;  // what the specification page shows
};

TEST_F(SensorWizardDevice, PagesLeftUntouchedRefuseNothing) {
  const UntouchedCase cases[] = {{"type 10 without an increment", 10, &SensorWizardDevice::StartType10, 1, "0.1"},
                                 {"type 2 sensors that differ", 2, &SensorWizardDevice::StartType2Differing, 2, ""}};
  for (const UntouchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    (this->*c.start)();
    Held logger = Read(c.type);
    ASSERT_NE(logger, nullptr);
    // The page works on the logger's own records, so copies of them are taken before it is built.
    std::vector<SENSOR_RECORD> before;
    for (int i = 0; i < logger->SensorCount(); ++i) before.push_back(logger->Sensor(i));
    CTaskCommWizData list;
    list.Items().emplace_back(logger.get(), 1);
    CWizPage_ProgLoggerSensors page(&list, nullptr);
    auto* configure = qobject_cast<QPushButton*>(page.GetDlgItem(CWizPage_ProgLoggerSensors::kIdConfigure));
    ASSERT_NE(configure, nullptr);
    std::vector<int> selected;
    for (int i = 0; i < page.Tree()->topLevelItemCount(); ++i) {
      page.Tree()->topLevelItem(i)->setSelected(true);
      // The row number serves as the sensor number in the comparison below, which holds because
      // these loggers list their sensors from 0 without gaps.
      selected.push_back(i);
    }
    ASSERT_EQ(selected.size(), c.sensors);
    ASSERT_TRUE(configure->isEnabled());
    doctest::CapturedMessages messages;
    // If the specification page never opens, this text stays and makes the comparison with the
    // expected increment fail with a readable reason.
    QString shown = "no specification page";
    bool finished = false;
    {
      // The callback reads the increment before Next is pressed, so it is the text the page opened
      // with. The driver cancels when a page will not be left, so an accepted dialog means that no
      // page refused.
      doctest::ModalAnswers answers([&](QWidget* modal) {
        DriveSensorWizard(modal, SensorWalk::kNextOnly, [&](CWizardPage* p) {
          if (qobject_cast<CWizPage_SensorSpec*>(p) != nullptr) shown = p->GetItemText(CWizPage_SensorSpec::kIdIncrement);
        });
        finished = qobject_cast<QDialog*>(modal)->result() == QDialog::Accepted;
      });
      configure->click();
    }
    for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
    EXPECT_TRUE(finished);
    EXPECT_EQ(shown.toStdString(), c.increment);
    for (int i : selected) {
      const SENSOR_UNIT_BLOCK* now = logger->Sensor(i).UnitBlock();
      const SENSOR_UNIT_BLOCK* was = before[static_cast<size_t>(i)].UnitBlock();
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(+now->SpecLow, +was->SpecLow) << i;
      EXPECT_EQ(+now->SpecHigh, +was->SpecHigh) << i;
      EXPECT_EQ(+now->Increment, +was->Increment) << i;
    }
    logger.reset();
    type2_.reset();
    type10_.reset();
  }
}

}  // namespace
