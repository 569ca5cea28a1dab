// Shows every page of the sensor configuration wizard on sensors made in memory and saves
// a picture of each, so that people can look at them (run under Xvfb at QT_SCALE_FACTOR=1
// and 2, see take_screenshots.sh).
//
//   sensor_wizard_gallery <output folder> <program folder>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabBar>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/module.h"
#include "program/binding/app_settings.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"
#include "program/framework/message_box.h"
#include "program/framework/profile.h"
#include "program/wizards/sensor_wizard.h"
#include "tests/program/wizards/sensor_items.h"

namespace {

void Save(QWidget& window, const QString& folder, const QString& name) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QString path = QDir(folder).filePath(name + ".png");
  if (!window.grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// Every tab of a wizard on `items`, one picture each.
void Pictures(SENSOR_CONFIG_LIST& items, const QString& out, const QString& prefix) {
  CSensorWiz wizard(&items);
  wizard.resize(640, 480);
  wizard.show();
  for (int tab = 0; tab < wizard.TabCount(); ++tab) {
    wizard.SetActivePage(wizard.GetTabPageIndex(tab), wizard.CurrentIndex());
    Save(wizard, out, prefix + QString::number(tab + 1) + "-" + wizard.Tabs()->tabText(tab).remove('&').replace(' ', '-').toLower());
  }
  wizard.Button(CTaskWizard::kIdCancel)->click();
}

DISPLAY_INFO DisplayRecord(uint16_t state, uint16_t caps, uint16_t units) {
  DISPLAY_INFO d{};
  d.size = DISPLAY_INFO_SIZE;
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 4, &state, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 6, &caps, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 8, &units, 2);
  const uint16_t times[3] = {4, 2, 10};
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 100, times, sizeof times);
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sensor_wizard_gallery <output folder> <program folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  plat::Module library;
  if (library.LoadFile(std::string(argv[2]) + "/libVelmora0409.so") != plat::ModuleStatus::kOk) return 1;
  CResourceModule texts(std::move(library));
  SetDisplayModule(&texts);
  SetPrintModule(&texts);
  fw::SetProfileCompanyName("Ombrelo");
  CAppSettings settings;
  settings.m_localeInfo = LocaleInfoFromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  settings.m_localeFormats = ReadLocaleFormats(settings.m_localeInfo);
  settings.m_wTempScale = 1;
  settings.m_wSensorConfigSettings = kSensorWizMultibitInline;
  SetAppSettings(&settings);
  // A page that refuses to be left says why on stderr instead of waiting for a click.
  fw::SetMessageHandler([](const fw::MessageRequest& r) {
    std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
    return static_cast<int>(fw::kIdOk);
  });
  {
    // A multibit analogue sensor of a type 2 logger with alarms and a display of the first kind.
    sensortest::Items items;
    CLogger* logger = items.Logger(2, 12, 32768, 0x03, 8);
    logger->TakeDisplay(DisplayRecord(1, 0x05, 3));
    SENSOR_RECORD r = sensortest::Sensor(kSensorAnalogue,
                                         kBlockHasSpec | kBlockUnitsEditable | kBlockMultibit | kBlockRangeEditable | kBlockDisplaySymbol,
                                         kUnitCustom, 0, 100, "l/m");
    r.SupportedTypes = kSensorAnalogue | kSensorHumidity | kSensorPulse;
    std::strcpy(r.Description, "Flow in");
    r.Units[0].SpecLow = r.Units[0].AlarmLow = 10;
    r.Units[0].SpecHigh = r.Units[0].AlarmHigh = 90;
    r.AlarmOptions = 0x04 | 0x08 | 0x02 | 0x21 | 0x10;
    r.AlarmFlags = 0x08;
    r.AlarmDelayMax1 = 10;
    r.AlarmDelay1 = 3;
    r.AlarmDelayMax2 = 100;
    r.DisplayFlags = 0x01;
    r.DisplayUnit = kUnitCelsius;
    items.Add(logger, 0, r);
    Pictures(items.list, out, "a");
  }
  {
    // A pulse counter and two temperature sensors on a logger with the second kind of display.
    sensortest::Items pulses;
    SENSOR_RECORD p = sensortest::Sensor(kSensorPulse, kBlockUnitsEditable | kBlockHasSpec, kUnitCustom, 0, 100, "l");
    p.Pulses = 100;
    p.PulseValue = 2.5;
    p.PulsePeriod = 60;
    p.PulsesMax = 1000;
    pulses.Add(pulses.Logger(2), 0, p);
    Pictures(pulses.list, out, "b");
    sensortest::Items temperatures;
    CLogger* logger = temperatures.Logger(10, 10, 32768, 0x03);
    logger->TakeDisplay(DisplayRecord(0x11, 0x6F3, 3));
    SENSOR_RECORD t = sensortest::Sensor(kSensorTemperature, kBlockHasSpec | kBlockDisplaySymbol, kUnitCelsius, -40, 85);
    t.DisplayFlags = 0x81 | 0x10;
    t.DisplayUnit = kUnitCelsius;
    temperatures.Add(logger, 0, t);
    t.DisplayFlags = 0;
    temperatures.Add(logger, 1, t);
    Pictures(temperatures.list, out, "c");
  }
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  return 0;
}
