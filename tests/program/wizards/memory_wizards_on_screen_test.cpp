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
    VELMORA_ON_SMALL_SCREEN(GetParam());
    pages_ = std::make_unique<wiztest::PagesOnScreen>();
  }
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  std::unique_ptr<wiztest::PagesOnScreen> pages_;
};

// The sensors the pages differ by, as the sensors page hands them over; the multibit
// sensor with the program's own settings (the specification page opens its multibit
// settings) and with them as part of the wizard.
TEST_P(InMemoryWizards, SensorPagesFitAndReadInFull) {
  for (uint16_t word : {uint16_t{0}, kSensorWizMultibitInline}) {
    settings_->m_wSensorConfigSettings = word;
    sensortest::Items items;
    sensortest::AnalogueExample(items);
    CSensorWiz wizard(&items.list);
    pages_->EveryTab(wizard, word == 0 ? "Configure Sensors (analogue)" : "Configure Sensors (analogue, multibit inline)");
  }
  settings_->m_wSensorConfigSettings = kSensorWizMultibitInline;
  {
    sensortest::Items items;
    sensortest::AnalogueExample(items);
    CMultibitWiz multibit(&items.list);
    pages_->EveryTab(multibit, "Adjust Multibit Settings");
  }
  {
    // Thermistors of two curves: the pages say why they stay empty.
    sensortest::Items items;
    CLogger* logger = items.Logger(2, 12);
    for (uint16_t curve : {249, 245}) {
      SENSOR_RECORD r = sensortest::Sensor(kSensorTemperature, kBlockMultibit | kBlockHasSpec, kUnitCelsius, 9.6, 90.7);
      r.ProductValue50 = curve;
      items.Add(logger, static_cast<uint16_t>(items.list.size()), r);
    }
    CMultibitWiz multibit(&items.list);
    pages_->EveryTab(multibit, "Adjust Multibit Settings (two curves)");
  }
  {
    sensortest::Items pulses;
    sensortest::PulseExample(pulses);
    CSensorWiz wizard(&pulses.list);
    pages_->EveryTab(wizard, "Configure Sensors (pulses)");
  }
  {
    sensortest::Items temperatures;
    sensortest::TemperatureExample(temperatures);
    CSensorWiz wizard(&temperatures.list);
    pages_->EveryTab(wizard, "Configure Sensors (temperatures)");
  }
}

TEST_P(InMemoryWizards, TripSynchronisationFitsAndReadsInFull) {
  settings_->m_wSyncTripSettings = CAppSettings::kRecordPrompt;
  CLogger* shown = doctest::TripLogger(CSysTime(2024, 3, 5, 8, 0, 0), 900, 20);
  CLogger* joining = doctest::TripLogger(CSysTime(2024, 4, 20, 14, 30, 0), 60, 100);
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
