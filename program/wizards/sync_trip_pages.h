// The pages of the trip synchronisation wizard: the prompt ("Ready"), the choice of how
// the trips line up ("Synchronise") and the user's own offset ("Custom").
#pragma once

#include <cstdint>
#include <vector>

#include "program/wizards/task_wizard.h"

class CLogger;
class CLoggerSelection;
class CMyListCtrl;
class CNumberEdit;
class CReadingTimeLink;
class CUpDownCtrl;
class QLabel;
class QRadioButton;
class SECDateTimeCtrl;
class SECDateTimeCtrlEx;
struct SYNCTRIP_SETTINGS;

class CSyncTrip_Prompt : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 8610;
  static constexpr int kIdText = 8611;
  static constexpr int kIdDontRemind = 8612;

  CSyncTrip_Prompt(SYNCTRIP_SETTINGS* settings, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  SYNCTRIP_SETTINGS* settings_;
};

class CSyncTrip_Type : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 8630;
  static constexpr int kIdActualTime = 8631;
  static constexpr int kIdElapsed = 8632;
  static constexpr int kIdCustom = 8633;
  static constexpr int kIdExplanation = 30115;

  CSyncTrip_Type(SYNCTRIP_SETTINGS* settings, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  // A radio was clicked: its type counts at once, the wizard's tabs follow.
  void OnType(int type);
  void ShowExplanation(int type);
  QRadioButton* Radio(int type) const;

  SYNCTRIP_SETTINGS* settings_;
  QLabel* explanation_;
};

// The offset of the trip being added: a reading of it and the date and time at which
// that reading is to be shown, plus an offset of days and a time of day. Align, the
// offset stored, is the reading's move plus that offset; it must fit a signed 32-bit
// count of seconds (about 68 years either way), else the page says so and keeps the user.
class CSyncTrip_Custom : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 8650;
  static constexpr int kIdSerial = 8651;
  static constexpr int kIdDescription = 8652;
  static constexpr int kIdReading = 8653;
  static constexpr int kIdReadingSpin = 8654;
  static constexpr int kIdReadingTime = 8655;
  static constexpr int kIdList = 8656;
  static constexpr int kIdDays = 8657;
  static constexpr int kIdDaysSpin = 8658;
  static constexpr int kIdTimeOfDay = 8659;
  static constexpr int kIdSuggest = 8660;
  static constexpr int kMaxDays = 32767;
  static constexpr int kMinDays = -32768;

  CSyncTrip_Custom(CLogger* logger, CLoggerSelection* selection, SYNCTRIP_SETTINGS* settings,
                   QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

  // The offset of the days and time controls in seconds; false when the days hold no
  // number.
  bool OffsetSeconds(int64_t& seconds) const;
  // "Suggest": the reading time the selection's alignment of start times proposes, and no
  // further offset.
  void OnSuggest();
  CReadingTimeLink* Link() const { return link_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SizeColumns();
  // The loggers of the selection, one a row of the list in its order.
  std::vector<const CLogger*> ListedLoggers() const;
  // The preview of the offset: each row's first reading moved by the days and time of day.
  void ShowFirstReadings();

  CLogger* logger_;
  CLoggerSelection* selection_;
  SYNCTRIP_SETTINGS* settings_;
  CNumberEdit* reading_;
  CUpDownCtrl* readingSpin_;
  SECDateTimeCtrlEx* readingTime_;
  CReadingTimeLink* link_;
  CMyListCtrl* list_;
  CNumberEdit* days_;
  CUpDownCtrl* daysSpin_;
  SECDateTimeCtrl* timeOfDay_;
  bool columnsSized_ = false;
};
