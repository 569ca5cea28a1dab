// Helpers of the control tests: Qt on the offscreen platform, settings with a chosen
// locale, and a dialog that records what its controls tell it and answers as told.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QWidget>

#include <functional>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/controls/control_notify.h"
#include "program/binding/locale_formats.h"
#include "tests/program/offscreen_app.h"

namespace ctltest {

// A base that starts Qt before the widgets of the class that derives from it.
struct UsesQt {
  UsesQt() { progtest::OffscreenApp(); }
};

// The settings object with the formats of `locale` ("de_DE", "en_US"), installed for the
// fixture's life.
class LocaleSettings : private UsesQt {
 public:
  explicit LocaleSettings(const char* locale) {
    settings_.m_localeInfo = LocaleInfoFromQLocale(QLocale(QString::fromLatin1(locale)));
    settings_.m_localeFormats = ReadLocaleFormats(settings_.m_localeInfo);
    SetAppSettings(&settings_);
  }
  ~LocaleSettings() { SetAppSettings(nullptr); }
  CAppSettings& Get() { return settings_; }

 private:
  CAppSettings settings_;
};

// A dialog stand-in: every notification is recorded and answered by `answer` (0 when
// it is empty).
class RecordingParent : private UsesQt, public QWidget, public INotifyTarget {
 public:
  intptr_t OnNotify(NotifyRecord& record) override {
    seen.push_back(record);
    return answer ? answer(record) : 0;
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const NotifyRecord& r : seen) codes.push_back(r.code);
    return codes;
  }

  std::vector<NotifyRecord> seen;
  std::function<intptr_t(NotifyRecord&)> answer;
};

}  // namespace ctltest
