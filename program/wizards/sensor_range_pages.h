// The range page (or, for pulse counters, the calibration page) and the specification page
// of the sensor configuration wizard. Each checks every listed sensor before it writes any,
// so a refusal leaves all of them as they were.
#pragma once

#include <QString>

#include <cstdint>

#include "program/wizards/sensor_page_common.h"

class QLabel;

class CUpDownCtrl;

// Significant digits of a typed number: from its first to its last non-zero digit.
int SignificantDigits(const QString& text);
// The decimal place of its first significant digit: k for the k-th decimal, -n for a
// number with n integer digits (0 for a number without one).
int SignificantPosition(const QString& text);

class CWizPage_SensorRange : public CSensorPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7120;
  static constexpr int kIdMinimum = 7121;
  static constexpr int kIdMaximum = 7122;
  static constexpr int kIdUnits = 7123;
  static constexpr int kIdUnitCombo = 7124;
  static constexpr int kIdLoop = 7125;
  static constexpr int kIdOutputHigh = 7127;
  static constexpr int kIdOutputLow = 7128;

  CWizPage_SensorRange(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  // The user chose the unit selected in the combo: the values are shown in it, and the
  // sensors take it when the page is left.
  void OnUnitChange();

 private:
  void Load();
  bool Store();
  void ShowLoopOutput();
  // Shows Minimum and Maximum in the unit selected in the combo.
  void ShowInSelectedUnit();

  // The temperature unit Minimum and Maximum are shown in.
  uint16_t lastUnit_ = 0;
  QLabel* unitsLabel_ = nullptr;
  QString outputUnit_;
  int decimals_ = 0;
  // What the user changed; nothing else is written into the sensors.
  bool minEdited_ = false, maxEdited_ = false, unitsEdited_ = false, unitChosen_ = false;
};

class CWizPage_SensorPulse : public CSensorPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7130;
  static constexpr int kIdPulses = 7131;
  static constexpr int kIdPeriod = 7132;
  static constexpr int kIdValue = 7133;
  static constexpr int kIdUnits = 7134;
  static constexpr int kIdMaximum = 7135;
  static constexpr int kIdUnitsLabel = 7136;
  static constexpr int kIdPeriodSet = 7138;
  static constexpr int kIdPulsesLabel = 7140;

  CWizPage_SensorPulse(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  void Load();
  bool Store();
  void ShowUnitsLabel();

  bool rateMode_ = false;
  int decimals_ = 0;
};

class CWizPage_SensorSpec : public CSensorPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 7140;
  static constexpr int kIdRange = 7141;
  static constexpr int kIdMinimum = 7142;
  static constexpr int kIdMaximum = 7144;
  static constexpr int kIdIncrement = 7146;
  static constexpr int kIdMultibit = 7148;

  CWizPage_SensorSpec(const SENSOR_WIZ_DATA& data, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  // Optimise Multibit Settings: the multibit wizard on copies of the listed multibit
  // sensors; OK writes its records back into them.
  void OnMultibit();

 private:
  void Load();
  bool Store();
  void Step(int id, int delta);
  // Shows `value` in edit `id`, held within the values that edit accepts.
  void ShowHeld(int id, double value);
  bool& EditedFlag(int id);

  int decimals_ = 0;
  // What the Minimum and Maximum edits accept (the first sensor's scale); the increment
  // goes from one step of the shown decimals to the scale's span.
  double lowest_ = 0, highest_ = 0;
  bool held_ = false;
  bool minEdited_ = false, maxEdited_ = false, stepEdited_ = false;
};
