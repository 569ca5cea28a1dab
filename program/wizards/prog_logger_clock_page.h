// The clock page of the program wizard: whether the upload leaves the checked loggers'
// clocks alone, sets them to the computer's time, or to a chosen date and time. A chosen
// time is kept as an offset from the computer's clock, so that what is written follows
// the time that passes while the user works; the list shows each logger's time to come.
#pragma once

#include <cstdint>

#include "program/binding/sys_time.h"
#include "program/wizards/task_wizard.h"

class CMyListCtrl;
class CTaskCommWizData;
class QTimer;
class SECDateTimeCtrlEx;

// The clock instruction of the information record's status flags.
inline constexpr uint16_t kClockToComputer = 0x0010;
inline constexpr uint16_t kClockToChosen = 0x0030;

// The offset of a chosen time from `now`, in seconds, held within what the logger's clock
// record and a 32-bit count can carry.
int32_t ChosenClockOffset(const CSysTime& chosen, const CSysTime& now);

class CWizPage_ProgLoggerClock : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5200;
  static constexpr int kIdList = 5201;
  static constexpr int kIdKeep = 5202;
  static constexpr int kIdComputer = 5203;
  static constexpr int kIdSetTo = 5204;
  static constexpr int kIdTime = 5205;

  CWizPage_ProgLoggerClock(CTaskCommWizData* list, QWidget* parent = nullptr);
  ~CWizPage_ProgLoggerClock() override;
  bool UpdateData(bool save) override;
  CMyListCtrl* List() const { return rows_; }
  SECDateTimeCtrlEx* TimeControl() const { return time_; }
  // Refreshes the "Date/Time" column.
  void Tick();

 private:
  CTaskCommWizData* list_;
  CMyListCtrl* rows_;
  SECDateTimeCtrlEx* time_;
  QTimer* timer_;
  bool initialised_ = false;
};
