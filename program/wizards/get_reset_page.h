// The download wizard's restart pages: the restart options (new start conditions, the
// logger clock, emptying the readers) and the restart itself, one task per device, with
// the results; and the dialog that shows why a device failed.
#pragma once

#include <memory>
#include <vector>

#include "platform/systemtime.h"
#include "program/tasks/device_list.h"
#include "program/tasks/finish_download_task.h"
#include "program/wizards/task_wizard.h"

class CCheckListCtrl;
class CFlashStatic;
class CMyProgressBar;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTimer;
class SECDateTimeCtrl;
class SECDateTimeCtrlEx;
struct REARM_SETTINGS;

// A span of time as hours, minutes and seconds.
class CTimeSpanEdit : public QWidget {
  Q_OBJECT

 public:
  explicit CTimeSpanEdit(QWidget* parent = nullptr);
  uint32_t Seconds() const;
  void SetSeconds(uint32_t seconds);

 signals:
  void changed();

 private:
  QSpinBox* hours_;
  QSpinBox* minutes_;
  QSpinBox* seconds_;
};

class CWizPage_GetReset : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6160;
  static constexpr int kIdNone = 6161;
  static constexpr int kIdWait = 6162;
  static constexpr int kIdStartIn = 6163;
  static constexpr int kIdStartAt = 6164;
  static constexpr int kIdActivation = 6165;
  static constexpr int kIdAfterText = 6166;
  static constexpr int kIdStartDelay = 6167;
  static constexpr int kIdStartTime = 6168;
  static constexpr int kIdDeleteBlocks = 6169;
  static constexpr int kIdClock = 30191;
  static constexpr int kIdSetClock = 30196;
  static constexpr uint32_t kShortestDelay = 120;
  static constexpr uint32_t kLongestDelay = 31536000;

  CWizPage_GetReset(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 protected:
  // The restart wizard's page: the checked loggers are restarted whether or not they
  // were downloaded, there is no "no new start conditions", the choices are remembered
  // in `remembered`, and emptying the readers starts unchecked in every run and shows
  // only when a reader that can delete its stored trips was found.
  CWizPage_GetReset(uint32_t templateId, CTaskCommWizData* list, REARM_SETTINGS* rearm, REARM_SETTINGS* remembered,
                    QWidget* parent);
  bool OnInitDialog() override;

 private:
  void Store();
  QRadioButton* Radio(int mode) const;

  CTaskCommWizData* list_;
  REARM_SETTINGS* rearm_;
  REARM_SETTINGS* remembered_ = nullptr;  // null: the download wizard's record
  bool restartOnly_ = false;
  QRadioButton* radios_[4];
  CTimeSpanEdit* activation_;
  CTimeSpanEdit* startDelay_;
  SECDateTimeCtrlEx* startTime_;
  QLabel* afterText_;
  QString afterTemplate_;
  QCheckBox* setClock_;
  SECDateTimeCtrl* clock_;
  QCheckBox* deleteBlocks_;
  QTimer* clockTimer_;
  uint32_t maxDelay_ = 0;
  uint32_t minDelay_ = 0xFFFFFFFF;
  uint16_t state_ = 0;
};

class CWizPage_GetFinish : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6180;
  static constexpr int kIdList = 6181;
  static constexpr int kIdNote = 6182;
  static constexpr int kIdAgain = 6183;
  static constexpr int kIdProgress = 6184;
  static constexpr int kIdWait = 30125;

  CWizPage_GetFinish(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent = nullptr);
  ~CWizPage_GetFinish() override;
  // Whether an item gets a restart task on this page.
  bool TakesPart(const CTaskCommWizDataItem& item) const;
  bool UpdateData(bool save) override;
  intptr_t OnNotify(NotifyRecord& record) override;
  bool OnCommand(int id) override;
  bool Running() const { return !restarts_.empty(); }
  CCheckListCtrl* List() const { return list_ctrl_; }
  CMyProgressBar* Bar() const { return bar_; }
  // The timer that brings the tasks' progress to the bar.
  QTimer* ProgressTimer() const { return progressTimer_; }

 protected:
  // The restart wizard's page: the checked loggers are restarted whether or not they
  // were downloaded; a crossed reader takes part only to delete its stored trips.
  CWizPage_GetFinish(uint32_t templateId, CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent);
  bool OnInitDialog() override;

 private:
  // A running restart and the list row of its device.
  struct Restart {
    std::shared_ptr<CFinishDownloadTask> task;
    int row;
  };

  void OnTaskDone(const std::shared_ptr<CWizPage_ThreadData>& task);
  void OnProgressTimer();
  void UpdateNote();

  CTaskCommWizData* list_;
  REARM_SETTINGS* rearm_;
  bool restartOnly_ = false;
  CCheckListCtrl* list_ctrl_;
  CMyProgressBar* bar_;
  QTimer* progressTimer_;
  // The bar's share of the restarts that ended (or never started).
  int32_t finishedBase_ = 0;
  CFlashStatic* wait_;
  QCheckBox* again_;
  QLabel* note_;
  QString noteTemplate_;
  std::vector<Restart> restarts_;
  std::vector<CLogger*> rows_;
  uint16_t triggers_ = 0;
  int menuRow_ = -1;
};

// Whether emptying a reader loses nothing: every logger it stores has an item and was
// downloaded (or holds no readings).
bool AllHeldDownloaded(const CTaskCommWizDataItem& reader);
// The message that refuses a start `seconds` from now (too soon, or more than a year
// ahead); 0 when the start is accepted.
uint32_t StartDelayRefusal(int64_t seconds);
// Whether a device is a reader that can delete its stored trips (the others would take
// the request as a new asset number).
bool DeletesStoredTrips(const CLogger& device);

class CUploadResultsDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5700;
  CUploadResultsDlg(CLogger* device, int kind, QWidget* parent = nullptr);
};
