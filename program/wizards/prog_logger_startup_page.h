// The start-up page of the program wizard: the interval between readings, how the new
// trip starts (on a trigger, after a delay, at a time) and finishes (after a number of
// readings, after a duration, at a time, or never), the beeper and the new-battery
// confirmation, for every checked logger at once. The numbers that follow from each other
// are computed by startup_rules; the page keeps its controls in step and, when it is
// left, checks the choice and writes each logger's trip record.
#pragma once

#include <vector>

#include "program/wizards/startup_rules.h"
#include "program/wizards/task_wizard.h"

class CLogger;
class CTaskCommWizData;
class CTimeSpanEdit;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class SECDateTimeCtrlEx;
class CMyComboBox;
struct PROGRAM_SETTINGS;

class CWizPage_ProgLoggerStartup : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5220;
  static constexpr int kIdIntervalDays = 5221;
  static constexpr int kIdInterval = 5223;
  static constexpr int kIdWait = 5224;
  static constexpr int kIdIn = 5225;
  static constexpr int kIdAt = 5226;
  static constexpr int kIdActivation = 5227;
  static constexpr int kIdAfterText = 5228;
  static constexpr int kIdDelayDays = 5229;
  static constexpr int kIdDelay = 5231;
  static constexpr int kIdStartTime = 5232;
  static constexpr int kIdFinishReadings = 5233;
  static constexpr int kIdFinishDuration = 5234;
  static constexpr int kIdFinishAt = 5235;
  static constexpr int kIdContinuous = 5236;
  static constexpr int kIdReadings = 5237;
  static constexpr int kIdDurationDays = 5239;
  static constexpr int kIdDuration = 5241;
  static constexpr int kIdFinishTime = 5242;
  static constexpr int kIdBeeper = 5243;
  static constexpr int kIdTripDuration = 5244;
  static constexpr int kIdNewBattery = 5245;
  static constexpr int kIdBattery = 30117;

  CWizPage_ProgLoggerStartup(CTaskCommWizData* list, PROGRAM_SETTINGS* settings, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

  const StartupLimits& Limits() const { return limits_; }
  uint32_t Interval() const;
  void SetInterval(uint32_t seconds);

 private:
  std::vector<CLogger*> Checked() const;
  CSysTime StartReference() const;
  StartChoice Start() const;
  FinishChoice Finish() const;
  // The recomputations of the finish controls from one of them.
  void FromReadings();
  void FromDuration();
  void FromFinishTime();
  void FromTripDuration();
  // Names the offered trip duration that `readings` at the page's interval are, if any.
  void SelectTripDuration(uint32_t readings);
  void FromInterval();
  void RadioChanged();
  void SetDuration(uint32_t seconds);
  uint32_t Duration() const;
  void Fail(uint32_t message, QWidget* focus, const QString& a = {}, const QString& b = {});
  void Write(const StartChoice& start, const FinishChoice& finish, uint32_t readings);

  CTaskCommWizData* list_;
  PROGRAM_SETTINGS* settings_;
  StartupLimits limits_;
  bool initialised_ = false;

  CMyComboBox* tripDuration_;
  QSpinBox* intervalDays_;
  CTimeSpanEdit* interval_;
  QRadioButton* wait_;
  QRadioButton* in_;
  QRadioButton* at_;
  CTimeSpanEdit* activation_;
  QLabel* afterText_;
  QSpinBox* delayDays_;
  CTimeSpanEdit* delay_;
  SECDateTimeCtrlEx* startTime_;
  QRadioButton* finishReadings_;
  QRadioButton* finishDuration_;
  QRadioButton* finishAt_;
  QRadioButton* continuous_;
  QSpinBox* readings_;
  QSpinBox* durationDays_;
  CTimeSpanEdit* duration_;
  SECDateTimeCtrlEx* finishTime_;
  QCheckBox* beeper_;
  QLabel* battery_;
  QCheckBox* newBattery_;
};
