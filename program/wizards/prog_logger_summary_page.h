// The summary page of the program wizard: the checked loggers with their battery and next
// trip number, one sentence on how the new trip will start, record and finish, and the
// sensors of the logger selected in the list. It changes nothing.
#pragma once

#include <QString>

#include <vector>

#include "program/binding/sys_time.h"
#include "program/wizards/task_wizard.h"

class CCheckListCtrl;
class CLogger;
class CMyListCtrl;
class CTaskCommWizData;
class QLabel;

// The sentence about the loggers' next trip, with the local time `now`.
QString TripSentence(const std::vector<const CLogger*>& loggers, const CSysTime& now);

class CWizPage_ProgLoggerSummary : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5260;
  static constexpr int kIdLoggers = 5261;
  static constexpr int kIdSensors = 5262;
  static constexpr int kIdSentence = 5263;

  CWizPage_ProgLoggerSummary(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  intptr_t OnNotify(NotifyRecord& record) override;
  CMyListCtrl* Loggers() const { return loggers_; }
  CCheckListCtrl* Sensors() const { return sensors_; }
  QString Sentence() const;

 private:
  void FillSensors(int row);

  CTaskCommWizData* list_;
  CMyListCtrl* loggers_;
  CCheckListCtrl* sensors_;
  QLabel* sentence_;
};
