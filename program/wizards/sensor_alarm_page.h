// The alarm page of the sensor configuration wizard: which out-of-specification readings
// raise the alarm, after how many consecutive or how many in all, and how it behaves.
#pragma once

#include <cstdint>

#include "program/wizards/sensor_page_common.h"

class CWizPage_SensorAlarm : public CSensorPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7150;
  static constexpr int kIdBelow = 7151;
  static constexpr int kIdAbove = 7152;
  static constexpr int kIdConsecutive = 7153;
  static constexpr int kIdConsecutiveEdit = 7154;
  static constexpr int kIdConsecutiveSpin = 7155;
  static constexpr int kIdLatch = 7156;
  static constexpr int kIdAudible = 7157;
  static constexpr int kIdTotal = 7158;
  static constexpr int kIdTotalEdit = 7159;
  static constexpr int kIdTotalSpin = 7160;
  static constexpr int kIdMagnet = 7161;

  CWizPage_SensorAlarm(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  void UpdateEnabling();

 private:
  void Load();
  bool Store();
  // The count of a box and its edit: 0 unticked, -1 unknown (empty edit or third state).
  int CountOf(int box, int edit) const;
  void Step(int edit, int delta, int limit);

  uint16_t available_ = 0;  // AlarmOptions bits of any sensor
  int maxConsecutive_ = 0;
  int maxTotal_ = 0;
};
