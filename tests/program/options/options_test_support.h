// What the option tests and the gallery share: a small time-zone list with and without
// daylight time, settings of a machine with chosen ports, answered message boxes, a page
// shown in a sheet of its own, and a one-day trip of two sensors for a graph.
#pragma once

#include <QApplication>
#include <QLocale>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/document/lang_text.h"
#include "program/document/time_zone_list.h"
#include "program/framework/message_box.h"
#include "program/framework/profile.h"
#include "program/controls/property_sheet_ex.h"
#include "program/binding/app_settings.h"
#include "program/binding/time_zone_array.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"
#include "tests/program/graph/graph_trip_builder.h"
#include "tests/program/offscreen_app.h"
#include "tests/program/registry_test_support.h"

namespace opttest {

inline QApplication& App() { return progtest::OffscreenApp(); }

struct Zone {
  int32_t bias;
  std::string text;
  bool daylight;
};

class ZoneList : public CTimeZoneList {
 public:
  explicit ZoneList(std::vector<Zone> zones) : zones_(std::move(zones)) {}
  int Count() const override { return static_cast<int>(zones_.size()); }
  int32_t BiasMinutes(int index) const override { return Valid(index) ? zones_[index].bias : 0; }
  int FindByBias(int32_t seconds) const override {
    for (int i = 0; i < Count(); ++i) {
      if (zones_[i].bias == seconds / 60) return i;
    }
    return -1;
  }
  void GetOffsetText(CLangTextPair& out, int index, int /*daylight*/) const override {
    out.Set(Valid(index) ? zones_[index].text : std::string(), Valid(index) ? zones_[index].text : std::string());
  }
  std::string DisplayText(int index) const override { return Valid(index) ? zones_[index].text : std::string(); }
  bool HasDaylightTime(int index) const override { return Valid(index) && zones_[index].daylight; }

 private:
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  std::vector<Zone> zones_;
};

// Zones from west to east, as the machine's list runs; two share the bias 0.
inline std::vector<Zone> SampleZones() {
  return {
      {300, "(GMT-5:00) Eastern Time (US & Canada)", true},
      {0, "(GMT) Greenwich Mean Time : Dublin, Edinburgh, Lisbon, London", true},
      {0, "(GMT) Casablanca, Monrovia", false},
      {-60, "(GMT+1:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", true},
      {-330, "(GMT+5:30) Chennai, Kolkata, Mumbai, New Delhi", false},
      {-600, "(GMT+10:00) Canberra, Melbourne, Sydney", true},
  };
}

// The sample zones as the machine's zones the settings load (daylight time from the last
// Sunday of March to the last Sunday of October where a zone keeps it).
inline TimeZoneSource SampleZoneSource() {
  return [] {
    std::vector<SourceTimeZone> source;
    for (const Zone& zone : SampleZones()) {
      SourceTimeZone entry;
      entry.data.bias = zone.bias;
      if (zone.daylight) {
        entry.data.daylightBias = -60;
        entry.data.daylightDate = {0, 3, 0, 5, 2, 0, 0, 0};
        entry.data.standardDate = {0, 10, 0, 5, 3, 0, 0, 0};
      }
      entry.display = zone.text;
      source.push_back(entry);
    }
    return source;
  };
}

// Makes the settings' own list the list in use while it lives, as the program does.
class SettingsZonesInUse {
 public:
  SettingsZonesInUse() { InstallSettingsTimeZones(); }
  ~SettingsZonesInUse() { SetTimeZoneList(nullptr); }
};

// Installs a zone list while it lives.
class InstalledZones {
 public:
  explicit InstalledZones(std::vector<Zone> zones = SampleZones()) : list_(std::move(zones)) { SetTimeZoneList(&list_); }
  ~InstalledZones() { SetTimeZoneList(nullptr); }
  ZoneList& List() { return list_; }

 private:
  ZoneList list_;
};

// Settings of an English (United States) user on a machine with `ports`, loaded from the
// registry of the test (empty unless the test wrote to it), in place of the program's
// while they live.
class Settings {
 public:
  explicit Settings(std::vector<uint16_t> ports = {1, 3, 4}) {
    s_.m_localeInfo = LocaleInfoFromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    s_.m_localeFormats = ReadLocaleFormats(s_.m_localeInfo);
    s_.m_status |= CAppSettings::kLocaleFormatsRead | CAppSettings::kLanguagesRead;
    s_.m_wDisplayLanguage = s_.m_wPrintLanguage = 0x0409;
    s_.m_probePorts = [ports] { return ports; };
    s_.m_localeTemperatureScale = [] { return uint16_t{1}; };
    s_.m_userLanguage = [] { return uint16_t{0x0409}; };
    s_.m_timeZoneSource = SampleZoneSource();
    s_.m_personalFolder = [] {
      const char* tmp = std::getenv("TMPDIR");
      return std::string(tmp != nullptr ? tmp : "/tmp");
    };
    fw::SetProfileCompanyName("Ombrelo");
    s_.Load();
    SetAppSettings(&s_);
  }
  ~Settings() { SetAppSettings(nullptr); }
  CAppSettings* operator->() { return &s_; }
  CAppSettings& Get() { return s_; }

 private:
  CAppSettings s_;
};

using progtest::StoredNames;

// Answers every message box while it lives, with the given answers in turn and then
// with `fallback`, and keeps what each said.
class Messages {
 public:
  explicit Messages(std::vector<int> answers = {}, int fallback = fw::kIdOk) : answers_(std::move(answers)) {
    previous_ = fw::SetMessageHandler([this, fallback](const fw::MessageRequest& r) {
      shown.push_back(r);
      if (answers_.empty()) return fallback;
      const int answer = answers_.front();
      answers_.erase(answers_.begin());
      return answer;
    });
  }
  ~Messages() { fw::SetMessageHandler(previous_); }
  std::vector<fw::MessageRequest> shown;

 private:
  std::vector<int> answers_;
  fw::MessageHandler previous_;
};

// One page in a sheet of its own, shown (the page is made when it is first shown).
template <typename Page>
class OnePageSheet {
 public:
  template <typename... Args>
  explicit OnePageSheet(Args&&... args) : sheet_(9001), page_(new Page(std::forward<Args>(args)...)) {
    sheet_.AddPage(page_);
  }
  Page* operator->() { return page_; }
  Page& page() { return *page_; }
  CMyPropertySheet& sheet() { return sheet_; }
  // Shows the sheet, which makes the page.
  Page& Show() {
    sheet_.show();
    return *page_;
  }
  template <typename W>
  W* Item(int id) {
    return page_->template findChild<W*>(QString::number(id));
  }

 private:
  CMyPropertySheet sheet_;
  Page* page_;
};

// A logger of one day, 06:00 to 22:30 on 4 February 2024, every ten minutes: air
// temperature rising from 2.0 to 11.9 (one decimal, sensor range -20 to 80) and humidity
// from 40 to 49.9 (no decimals, 0 to 100).
inline graphtest::LoggerSpec OneDayTrip() {
  graphtest::LoggerSpec spec;
  spec.interval = 600;
  spec.first = plat::SYSTEMTIME{2024, 2, 0, 4, 6, 0, 0, 0};
  graphtest::SensorSpec air;
  air.name = "Air";
  air.scaleLow = -20.0;
  air.scaleHigh = 80.0;
  air.values = graphtest::Ramp(100, 2.0, 0.1);
  graphtest::SensorSpec humidity;
  humidity.type = kSensorHumidity;
  humidity.unitCode = 4;  // relative humidity
  humidity.name = "Humidity";
  humidity.scaleLow = 0.0;
  humidity.scaleHigh = 100.0;
  humidity.decimals = 0;
  humidity.values = graphtest::Ramp(100, 40.0, 0.1);
  spec.sensors = {air, humidity};
  return spec;
}

}  // namespace opttest
