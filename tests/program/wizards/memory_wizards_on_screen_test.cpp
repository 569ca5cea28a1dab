// The wizards that work on sensors and trips in memory (Configure Sensors, Adjust Multibit
// Settings, Synchronise Trips), tab by tab, on the small screens of laptops at scale 1 and
// 2: the wizard lies inside the screen, every text of the page can be read in full and F1
// opens the page's own help topic.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "program/document/logger_selection.h"
#include "program/wizards/multibit_wizard.h"
#include "program/wizards/sensor_wizard.h"
#include "program/wizards/sync_trip_wizard.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/wizards/pages_on_screen.h"
#include "tests/program/wizards/sensor_items.h"

namespace {

using progtest::SmallScreen;

class InMemoryWizards : public ::testing::TestWithParam<SmallScreen> {
 protected:
  void SetUp() override {
    bool passed = false;
    if (!progtest::OnSmallScreen(GetParam(), passed)) {
      if (!passed) GTEST_FAIL() << "failed in a process of its own";
      GTEST_SKIP() << "passed in a process of its own";
    }
    pages_ = std::make_unique<wiztest::PagesOnScreen>();
  }
  // A trip of a logger made in memory.
  static CLogger* TripLogger(const CSysTime& first, uint32_t interval, uint32_t count) {
    auto* logger = new CLogger();
    logger->AddRef();
    doctest::EditInfo(*logger, [](LOGGER_INFO& info) {
      info.productType = 13;
      info.flags = CLogger::kStatusTimesLocal;
    });
    doctest::EditReadings(*logger, [&](READINGS_INFO& readings) {
      readings.firstReadingTime = first;
      readings.interval = interval;
      readings.readingCount = count;
    });
    return logger;
  }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  std::unique_ptr<wiztest::PagesOnScreen> pages_;
};

// The sensors of three kinds of logger, as the sensors page hands them over.
TEST_P(InMemoryWizards, SensorPagesFitAndReadInFull) {
  settings_->m_wSensorConfigSettings = kSensorWizMultibitInline;
  {
    sensortest::Items items;
    CLogger* logger = items.Logger(2, 12, 32768, 0x03, 8);
    SENSOR_RECORD r = sensortest::Sensor(
        kSensorAnalogue, kBlockHasSpec | kBlockUnitsEditable | kBlockMultibit | kBlockRangeEditable | kBlockDisplaySymbol,
        kUnitCustom, 0, 100, "l/m");
    std::strcpy(r.Description, "Flow in");
    r.AlarmOptions = 0x04 | 0x08 | 0x02 | 0x21 | 0x10;
    r.AlarmDelayMax1 = 10;
    r.AlarmDelayMax2 = 100;
    r.DisplayFlags = 0x01;
    items.Add(logger, 0, r);
    {
      CSensorWiz wizard(&items.list);
      pages_->EveryTab(wizard, "Configure Sensors (analogue)");
    }
    CMultibitWiz multibit(&items.list);
    pages_->EveryTab(multibit, "Adjust Multibit Settings");
  }
  {
    sensortest::Items pulses;
    SENSOR_RECORD p = sensortest::Sensor(kSensorPulse, kBlockUnitsEditable | kBlockHasSpec, kUnitCustom, 0, 100, "l");
    p.Pulses = 100;
    p.PulseValue = 2.5;
    p.PulsePeriod = 60;
    p.PulsesMax = 1000;
    pulses.Add(pulses.Logger(2), 0, p);
    CSensorWiz wizard(&pulses.list);
    pages_->EveryTab(wizard, "Configure Sensors (pulses)");
  }
  {
    sensortest::Items temperatures;
    CLogger* logger = temperatures.Logger(10, 10, 32768, 0x03);
    SENSOR_RECORD t = sensortest::Sensor(kSensorTemperature, kBlockHasSpec | kBlockDisplaySymbol, kUnitCelsius, -40, 85);
    t.DisplayFlags = 0x81 | 0x10;
    temperatures.Add(logger, 0, t);
    CSensorWiz wizard(&temperatures.list);
    pages_->EveryTab(wizard, "Configure Sensors (temperature)");
  }
}

TEST_P(InMemoryWizards, TripSynchronisationFitsAndReadsInFull) {
  settings_->m_wSyncTripSettings = CAppSettings::kRecordPrompt;
  CLogger* shown = TripLogger(CSysTime(2024, 3, 5, 8, 0, 0), 900, 20);
  CLogger* joining = TripLogger(CSysTime(2024, 4, 20, 14, 30, 0), 60, 100);
  CLoggerSelection selection;
  SELECTION_ENTRY entry;
  entry.logger = shown;
  entry.channelMask = -1;
  selection.AddEntry(entry);
  {
    CSyncTripWiz wizard(joining, &selection);
    pages_->EveryTab(wizard, "Synchronise trips");
  }
  selection.ReleaseAll();
  for (CLogger* logger : {shown, joining}) {
    if (logger->Release() != 0) logger->CloseWhenUnused();
  }
}

INSTANTIATE_TEST_SUITE_P(Laptops, InMemoryWizards, ::testing::ValuesIn(progtest::kSmallScreens),
                         progtest::SmallScreenName);

}  // namespace
