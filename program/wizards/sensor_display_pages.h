// The display pages of the sensor configuration wizard: what the logger's own display
// shows of each listed sensor. The first kind of display shows a sensor's reading, an
// out-of-specification mark and the unit symbol; the second kind also its average,
// highest and lowest readings and the time spent outside the specification, each for
// an information time the logger takes.
#pragma once

#include <cstdint>

#include "program/wizards/sensor_page_common.h"

class CSensorDisplayPage : public CSensorPage {
  Q_OBJECT

 public:
  static constexpr int kIdShow = 7161;
  static constexpr int kIdUnitLabel = 7164;
  static constexpr int kIdUnit = 7165;

  CSensorDisplayPage(uint32_t templateId, bool secondKind, const SENSOR_WIZ_DATA& data, QWidget* parent);
  bool UpdateData(bool save) override;
  void UpdateEnabling();

  struct Box {
    int id;
    uint32_t text;
    uint16_t bit;         // DisplayFlags bit
    uint16_t capability;  // the display capability that offers it
  };

 protected:
  void Build(const Box* boxes, int count);
  void Load();
  void Store();
  uint16_t ShowBits() const { return secondKind_ ? 0x81 : 0x01; }
  uint16_t ShownMask() const { return secondKind_ ? 0x81 : 0x01; }

  bool secondKind_;
  const Box* boxes_ = nullptr;
  int boxCount_ = 0;
  bool available_[8] = {};
  bool showAvailable_ = false;
};

class CWizPage_SensorDisplay1 : public CSensorDisplayPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7160;
  static constexpr int kIdOutOfSpec = 7162;
  static constexpr int kIdSymbol = 7163;
  CWizPage_SensorDisplay1(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
};

class CWizPage_SensorDisplay2 : public CSensorDisplayPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7200;
  static constexpr int kIdAverage = 7201;
  static constexpr int kIdHighest = 7202;
  static constexpr int kIdLowest = 7203;
  static constexpr int kIdTimeAbove = 7204;
  static constexpr int kIdTimeBelow = 7205;
  static constexpr int kIdTimeLabel = 7206;
  static constexpr int kIdTime = 7207;
  CWizPage_SensorDisplay2(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
};
