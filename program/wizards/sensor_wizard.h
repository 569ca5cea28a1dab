// CSensorWiz: configures one or more sensors of one or more loggers at once: type and
// interface, description, range or pulse calibration, specification, multibit working
// range and resolution, alarms and what the logger's display shows.
//
// The pages edit the wizard's own copies of the listed sensors (and of the loggers'
// display records). Only Finish (OK) writes them back: each item's record, and the display
// records into their loggers. Cancel leaves the items and the loggers as they were.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

#include "program/wizards/sensor_config_item.h"
#include "program/wizards/task_wizard.h"

class CSensorWiz : public CTaskWizard {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5002;
  static constexpr uint32_t kCaption = 7101;
  // Tab flags.
  static constexpr uint16_t kTabRange = 0x01;
  static constexpr uint16_t kTabSpec = 0x02;
  static constexpr uint16_t kTabAlarm = 0x04;
  static constexpr uint16_t kTabDisplay1 = 0x08;
  static constexpr uint16_t kTabDisplay2 = 0x10;
  static constexpr uint16_t kTabPulse = 0x20;
  static constexpr uint16_t kTabMultibit = 0x40;
  // Page indexes.
  enum : int16_t { kPageInfo, kPageRange, kPageSpec, kPageWorkingRange, kPageResolution, kPageAlarm, kPageDisplay };

  explicit CSensorWiz(SENSOR_CONFIG_LIST* items, QWidget* parent = nullptr);
  ~CSensorWiz() override;

  void InitTabs() override;
  void UpdateTabs() override;
  int16_t GetLastPageIndex() const override { return lastPage_; }
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;

  // The tab flags of a list under a settings word (with displays from `data`).
  static uint16_t ComputeTabFlags(const SENSOR_WIZ_DATA& data);
  uint16_t TabFlags() const { return tabFlags_; }
  uint16_t SettingsWord() const { return settings_; }
  SENSOR_WIZ_DATA& PageData() { return data_; }
  // The copies the pages edit.
  const SENSOR_CONFIG_LIST& Working() const { return working_; }

 private:
  void Finish();
  int FindTabOfPage(int16_t page) const;

  SENSOR_CONFIG_LIST* items_;
  std::vector<std::unique_ptr<SENSOR_CONFIG_ITEM>> copies_;
  SENSOR_CONFIG_LIST working_;
  std::vector<SENSOR_DISPLAY_COPY> displays_;
  uint16_t settings_ = 0;
  uint16_t tabFlags_ = 0;
  int16_t lastPage_ = 0;
  SENSOR_WIZ_DATA data_;
};

// What the sensors page calls: runs the wizard modally on `items`; true when it ended
// with OK, and then each item's record holds the edited configuration.
bool RunSensorWizard(SENSOR_CONFIG_LIST& items, QWidget* parent);
