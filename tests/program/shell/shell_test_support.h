// Helpers of the shell tests: those of the binding tests (a clean registry for the
// program's key, a program folder assembled from the fake and real libraries, captured
// message boxes), the start of the application after its first run, and answers to
// modal dialogs.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "tests/program/binding/binding_test_support.h"

namespace shelltest {

using bindtest::CapturedMessages;
using bindtest::EnglishTexts;
using bindtest::ProgramFolder;
using bindtest::ResetProgramRegistry;
using bindtest::SettingsKey;
using bindtest::StoredNames;

// What the user does once a modal dialog of type T is up.
template <typename T>
void WhenModal(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start();
}

// A start as after the first run on a machine with serial ports `ports`: no product
// question and no port message (the usual port is there).
inline void AfterTheFirstRun(CBrenicApp& app, std::vector<uint16_t> ports = {1}) {
  SettingsKey().SetDWord("FirstTime", 1);
  app.m_configureSettings = [ports](CAppSettings& settings) { settings.m_probePorts = [ports] { return ports; }; };
}

// The settings of a program started from `folder`: nothing stored but English (US) as
// the display language and a data folder inside it, whose home folders are there too
// (so that no serial port or folder of the test machine is looked at).
inline void SettingsForProgramIn(const ProgramFolder& folder) {
  ResetProgramRegistry();
  ::setenv("HOME", folder.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  SettingsKey().SetDWord("DisplayLanguage", 0x0409);
  SettingsKey().SetString("FileLocation", folder.Path() + "/data");
}

}  // namespace shelltest
