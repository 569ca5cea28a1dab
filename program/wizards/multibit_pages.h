// The two multibit pages: the working range a multibit sensor records over, and the bits
// per reading (its resolution) against the readings the logger's memory then holds. They
// run inside the sensor configuration wizard or in the multibit wizard of their own. With
// no valid multibit information their controls are disabled, they say why, and they store
// nothing.
#pragma once

#include <cstdint>

#include "program/wizards/multibit_calc_info.h"
#include "program/wizards/sensor_page_common.h"

class CWizPage_MultibitRange : public CSensorPage, public CMultibitCalcInfo {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9500;
  static constexpr int kIdRangeText = 9501;
  static constexpr int kIdWhy = 9510;
  static constexpr int kIdMinimum = 9502;
  static constexpr int kIdMaximum = 9504;
  static constexpr int kIdSpecText = 9505;
  static constexpr int kIdMinSpin = 9506;
  static constexpr int kIdMaxSpin = 9507;
  static constexpr int kIdResolution = 7192;
  static constexpr int kIdReadings = 7190;

  CWizPage_MultibitRange(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  void StepMaximum(int delta);
  void StepMinimum(int delta);
  uint32_t MinPosition() const { return minCode_; }
  uint32_t MaxPosition() const { return maxCode_; }

 private:
  void Refresh();
  void OnTyped(int id);

  uint32_t minCode_ = 0, maxCode_ = 0;
  bool stepping_ = false;
};

class CWizPage_MultibitResolution : public CSensorPage, public CMultibitCalcInfo {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9520;
  static constexpr int kIdSpin = 9508;
  static constexpr int kIdBits = 9509;
  static constexpr int kIdWhy = 9510;
  static constexpr int kIdRangeText = 9501;
  static constexpr int kIdWorkingText = 9503;
  static constexpr int kIdSpecText = 9505;
  static constexpr int kIdResolution = 7192;
  static constexpr int kIdReadings = 7190;

  CWizPage_MultibitResolution(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  void OnBits();
  void Step(int delta);
};
