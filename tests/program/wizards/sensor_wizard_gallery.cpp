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
    sensortest::Items items;
    sensortest::AnalogueExample(items);
    Pictures(items.list, out, "a");
  }
  {
    sensortest::Items pulses;
    sensortest::PulseExample(pulses);
    Pictures(pulses.list, out, "b");
    sensortest::Items temperatures;
    sensortest::TemperatureExample(temperatures);
    Pictures(temperatures.list, out, "c");
  }
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  return 0;
}
