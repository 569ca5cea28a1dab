// CMultibitWiz: the working range and resolution pages as a wizard of their own, opened
// from the specification page. It edits the list it is given; the caller decides what an
// OK does with it.
#pragma once

#include <cstdint>

#include "program/wizards/sensor_config_item.h"
#include "program/wizards/task_wizard.h"

class CMultibitWiz : public CTaskWizard {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5001;
  static constexpr uint32_t kCaption = 7111;

  CMultibitWiz(SENSOR_CONFIG_LIST* items, QWidget* parent = nullptr);
  ~CMultibitWiz() override;
  void InitTabs() override;
  int16_t GetLastPageIndex() const override { return 1; }
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;

 private:
  uint16_t settings_ = 0;
  SENSOR_WIZ_DATA data_;
};
