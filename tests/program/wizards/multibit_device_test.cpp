// The multibit pages on the README's type-2 logger (logger_on_port 2) over a
// pseudo-terminal, reached as a user reaches them: Program and Configure, Next to the
// sensors, one sensor selected, Configure Sensor(s)..., then the Specification page's
// "Optimise Multibit Settings" (the program's own settings) or the Working Range and
// Resolution tabs (the option that makes them part of the sensor wizard). Both pages are
// filled, for the oven's thermistor along its curve and for the flow input on its
// straight scale, and the user trades range for resolution and resolution for readings.
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "program/controls/list_ctrl.h"
#include "program/controls/tree_ctrl.h"
#include "program/controls/up_down_ctrl.h"
#include "program/wizards/multibit_pages.h"
#include "program/wizards/multibit_wizard.h"
#include "program/wizards/prog_logger_info_page.h"
#include "program/wizards/prog_logger_sensors_page.h"
#include "program/wizards/program_wizard.h"
#include "program/wizards/sensor_range_pages.h"
#include "program/wizards/sensor_wizard.h"
#include "tests/program/wizards/program_wizard_driver.h"
#include "tests/program/wizards/type2_inputs.h"

namespace {

using wiztest::Next;

constexpr unsigned kCom = 83;

// What the pages show for one sensor of the logger.
struct SensorCase {
  const char* name;          // its row on the sensors page
  const char* range;         // the sensor range text
  const char* minimum;       // the working range shown first
  const char* maximum;
  const char* narrower[2];   // a working range the user types, inside the specification
  const char* finest;        // the resolution at the logger's 12 bits
  const char* eightBits;     // the resolution at 8 bits over the narrower range
};

const SensorCase kSensors[] = {
    // Curve G: 9.6 to 90.7 °C, its specification 10.0 to 90.0.
    {"Internal", "9.6 to 90.7 \u00B0C", "9.6", "90.7", {"10.0", "90.0"}, "0.020 \u00B0C", "0.314 \u00B0C"},
    // 0 to 100 l/m shown without decimals: a step of 100 / 4,079 l/m.
    {"Ext. Red", "0 to 100 l/m", "0", "100", {"10", "90"}, "0.025 l/m", "0.314 l/m"},
};

class MultibitOnTheReadmeLogger : public wiztest::ProgramSettingsFixture {
 protected:
  void TearDown() override {
    ProgramSettingsFixture::TearDown();
    sim_.reset();
  }
  void Start() {
    ASSERT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    sim_ = std::make_unique<simdev::Type2Logger>(kCom);
    sim_->SetLineRate(0);
    sim_->Reset(simdev::Type2Logger::kF302L301);
    sim_->SetChannels(wiztest::ReadmeType2Channels());
    sim_->SetResolution(12);
    sim_->SetRecord(11, type2test::ClockBytes(2024, 3, 1, 11, 0, 0));
    sim_->SetRecord(10, type2test::ClockBytes(2024, 1, 1, 0, 0, 0));
    sim_->Start();
    settings_->m_identifyOrder = {2};
    SetPorts({kCom});
  }

  std::unique_ptr<simdev::Type2Logger> sim_;
};

void Type(QWidget* page, int id, const char* text) {
  auto* edit = qobject_cast<QLineEdit*>(page->findChild<QWidget*>(QString::number(id)));
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(QString::fromUtf8(text));
}

QString TextOf(QWidget* page, int id) {
  QWidget* w = page->findChild<QWidget*>(QString::number(id));
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return QStringLiteral("(no control %1)").arg(id);
}

// The working range page as it opens: the sensor's range and its whole working range,
// the spin buttons and edits at the user's hand, the resolution at 12 bits. The user
// steps the maximum down a code and back, then types a narrower range.
void OnRangePage(CWizPage_MultibitRange* page, const SensorCase& c) {
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->findChild<QLabel*>(QString::number(CWizPage_MultibitRange::kIdWhy))->isVisibleTo(page));
  EXPECT_EQ(TextOf(page, CWizPage_MultibitRange::kIdRangeText).toStdString(), c.range);
  EXPECT_EQ(TextOf(page, CWizPage_MultibitRange::kIdMinimum).toStdString(), c.minimum);
  EXPECT_EQ(TextOf(page, CWizPage_MultibitRange::kIdMaximum).toStdString(), c.maximum);
  EXPECT_EQ(TextOf(page, CWizPage_MultibitRange::kIdResolution).toStdString(), c.finest);
  for (int id : {CWizPage_MultibitRange::kIdMinimum, CWizPage_MultibitRange::kIdMaximum,
                 CWizPage_MultibitRange::kIdMinSpin, CWizPage_MultibitRange::kIdMaxSpin}) {
    EXPECT_TRUE(page->GetDlgItem(id)->isEnabled()) << id;
  }
  EXPECT_EQ(page->MinPosition(), 0u);
  EXPECT_EQ(page->MaxPosition(), 4079u);
  auto* spin = qobject_cast<CUpDownCtrl*>(page->GetDlgItem(CWizPage_MultibitRange::kIdMaxSpin));
  spin->Step(-1);
  EXPECT_EQ(page->MaxPosition(), 4078u);
  spin->Step(1);
  EXPECT_EQ(page->MaxPosition(), 4079u);
  EXPECT_EQ(TextOf(page, CWizPage_MultibitRange::kIdMaximum).toStdString(), c.maximum);
  Type(page, CWizPage_MultibitRange::kIdMinimum, c.narrower[0]);
  Type(page, CWizPage_MultibitRange::kIdMaximum, c.narrower[1]);
  // At the logger's 12 bits the narrower range records no finer than the scale allows.
  EXPECT_EQ(TextOf(page, CWizPage_MultibitRange::kIdResolution).toStdString(), c.finest);
}

// The resolution page: the resolutions of 12 bits down to 1 over the narrower range,
// 12 bits chosen; choosing the entry of 8 bits stores 8 bits for more readings.
void OnResolutionPage(CWizPage_MultibitResolution* page, const SensorCase& c) {
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->findChild<QLabel*>(QString::number(CWizPage_MultibitResolution::kIdWhy))->isVisibleTo(page));
  EXPECT_EQ(TextOf(page, CWizPage_MultibitResolution::kIdRangeText).toStdString(), c.range);
  auto* combo = qobject_cast<QComboBox*>(page->GetDlgItem(CWizPage_MultibitResolution::kIdResolution));
  ASSERT_TRUE(combo->isEnabled());
  EXPECT_EQ(combo->currentText().toStdString(), c.finest);
  EXPECT_EQ(TextOf(page, CWizPage_MultibitResolution::kIdBits).toStdString(), "12");
  const int eight = combo->findData(8);
  ASSERT_GE(eight, 0);
  EXPECT_EQ(combo->itemText(eight).toStdString(), c.eightBits);
  for (int i = 0; i < combo->count(); ++i) {
    EXPECT_GT(combo->itemText(i).section(' ', 0, 0).toDouble(), 0) << combo->itemText(i).toStdString();
  }
  const long before = TextOf(page, CWizPage_MultibitResolution::kIdReadings).toLong();
  combo->setCurrentIndex(eight);
  emit combo->activated(eight);
  EXPECT_EQ(TextOf(page, CWizPage_MultibitResolution::kIdBits).toStdString(), "8");
  EXPECT_GT(TextOf(page, CWizPage_MultibitResolution::kIdReadings).toLong(), before);
}

TEST_F(MultibitOnTheReadmeLogger, BothPagesFillAndTradeRangeForResolution) {
  for (bool inline_ : {false, true}) {
    for (const SensorCase& c : kSensors) {
      SCOPED_TRACE(std::string(c.name) + (inline_ ? ", pages in the sensor wizard" : ", Optimise Multibit Settings"));
      settings_->m_wSensorConfigSettings = inline_ ? kSensorWizMultibitInline : 0;
      Start();
      if (HasFatalFailure()) return;
      doctest::CapturedMessages messages;
      CProgramWiz wizard;
      ASSERT_TRUE(wiztest::SearchOne(wizard));
      ASSERT_NE(Next<CWizPage_ProgLoggerInfo>(wizard), nullptr);
      auto* sensors = Next<CWizPage_ProgLoggerSensors>(wizard);
      ASSERT_NE(sensors, nullptr);
      QTreeWidgetItem* row = nullptr;
      for (int i = 0; i < sensors->Tree()->topLevelItemCount(); ++i) {
        if (sensors->Tree()->topLevelItem(i)->text(0) == QString::fromUtf8(c.name)) row = sensors->Tree()->topLevelItem(i);
      }
      ASSERT_NE(row, nullptr);
      sensors->Tree()->clearSelection();
      row->setSelected(true);
      auto* configure = qobject_cast<QPushButton*>(sensors->GetDlgItem(CWizPage_ProgLoggerSensors::kIdConfigure));
      ASSERT_TRUE(configure != nullptr && configure->isEnabled());

      bool rangeSeen = false, resolutionSeen = false, finished = false;
      // The multibit pages in whichever wizard shows them; Next on each.
      auto onMultibitPage = [&](CTaskWizard* w) {
        if (auto* range = qobject_cast<CWizPage_MultibitRange*>(w->CurrentPage())) {
          OnRangePage(range, c);
          rangeSeen = true;
        } else if (auto* resolution = qobject_cast<CWizPage_MultibitResolution*>(w->CurrentPage())) {
          OnResolutionPage(resolution, c);
          resolutionSeen = true;
        }
      };
      doctest::ModalAnswers answers([&](QWidget* modal) {
        auto* sensorWizard = qobject_cast<CSensorWiz*>(modal);
        if (sensorWizard == nullptr) return;
        for (int guard = 0; guard < 10 && sensorWizard->isVisible(); ++guard) {
          CWizardPage* page = sensorWizard->CurrentPage();
          if (auto* spec = qobject_cast<CWizPage_SensorSpec*>(page)) {
            auto* optimise = qobject_cast<QPushButton*>(spec->GetDlgItem(CWizPage_SensorSpec::kIdMultibit));
            EXPECT_EQ(optimise->isVisibleTo(spec), !inline_);
            if (!inline_) {
              doctest::ModalAnswers nested([&](QWidget* inner) {
                auto* multibit = qobject_cast<CMultibitWiz*>(inner);
                if (multibit == nullptr) return;
                for (int step = 0; step < 3 && multibit->isVisible(); ++step) {
                  onMultibitPage(multibit);
                  multibit->Button(CTaskWizard::kIdNext)->click();
                }
              });
              optimise->click();
            }
          }
          onMultibitPage(sensorWizard);
          const int16_t before = sensorWizard->CurrentIndex();
          sensorWizard->Button(CTaskWizard::kIdNext)->click();
          if (sensorWizard->isVisible() && sensorWizard->CurrentIndex() == before) break;
        }
        finished = sensorWizard->result() == QDialog::Accepted;
        if (sensorWizard->isVisible()) sensorWizard->Button(CTaskWizard::kIdCancel)->click();
      });
      configure->click();
      EXPECT_TRUE(rangeSeen);
      EXPECT_TRUE(resolutionSeen);
      EXPECT_TRUE(finished);
      for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
      // The sensor of the logger to be programmed: the narrower range at 8 bits.
      const CLogger* logger = wizard.List().Items().front().Device();
      bool stored = false;
      for (int i = 0; i < logger->SensorCount(); ++i) {
        const SENSOR_RECORD& s = logger->Sensor(i);
        const SENSOR_UNIT_BLOCK* b = s.UnitBlock();
        if (b == nullptr || (b->Flags & kBlockMultibit) == 0 || s.BitsPerSample != 8) continue;
        EXPECT_DOUBLE_EQ(+b->WorkingLow, std::stod(c.narrower[0]));
        EXPECT_DOUBLE_EQ(+b->WorkingHigh, std::stod(c.narrower[1]));
        stored = true;
      }
      EXPECT_TRUE(stored);
      wizard.Button(CTaskWizard::kIdCancel)->click();
      CWizardThreads::Instance().JoinAll();
      QCoreApplication::processEvents();
      sim_.reset();
    }
  }
}

}  // namespace
