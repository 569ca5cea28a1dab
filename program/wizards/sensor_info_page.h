// The Information page of the sensor configuration wizard: the sensors' name (shown only),
// type, the interface they are connected through and their description.
#pragma once

#include <cstdint>

#include "program/wizards/sensor_page_common.h"

struct SENSOR_INTERFACE_ROW;

class CWizPage_SensorInfo : public CSensorPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7110;
  static constexpr int kIdName = 7111;
  static constexpr int kIdType = 7112;
  static constexpr int kIdInterface = 7113;
  static constexpr int kIdDescription = 7114;
  static constexpr int kIdCalibration = 7115;

  CWizPage_SensorInfo(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

  // The AND of the listed loggers' product types.
  uint32_t ProductMask() const { return productMask_; }
  int DescriptionLimit() const { return descriptionLimit_; }
  void FillInterfaces();

 private:
  void Load();
  void OnInterfaceChange();
  bool Store();

  uint32_t productMask_ = 0;
  int descriptionLimit_ = 0;
  bool descriptionEdited_ = false;
};
