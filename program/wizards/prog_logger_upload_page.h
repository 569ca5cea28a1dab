// The upload page of the program wizard: an upload task per device writes the settings
// the earlier pages edited (or, when programming again, the first device's settings),
// the list shows each device's result, a reminder names the manual starts the programmed
// loggers wait for, and a check box offers to program further devices the same way.
#pragma once

#include <memory>
#include <vector>

#include "program/tasks/program_upload_task.h"
#include "program/wizards/task_wizard.h"

class CCheckListCtrl;
class CFlashStatic;
class CLogger;
class CMyProgressBar;
class CTaskCommWizData;
class QCheckBox;
class QLabel;
class QTimer;
struct PROGRAM_SETTINGS;

class CWizPage_ProgLoggerUpload : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5880;
  static constexpr int kIdList = 5881;
  static constexpr int kIdWarning = 5882;
  static constexpr int kIdProgress = 5884;
  static constexpr int kIdReminder = 5885;
  static constexpr int kIdAgain = 30196;
  static constexpr int kCmdShowReason = 1108;
  static constexpr int kShare = CProgramUploadTask::kShare;

  CWizPage_ProgLoggerUpload(CTaskCommWizData* list, PROGRAM_SETTINGS* settings, QWidget* parent, CLogger* source);
  ~CWizPage_ProgLoggerUpload() override;

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;
  intptr_t OnNotify(NotifyRecord& record) override;

  // Until the uploads have started and while any runs.
  bool Running() const { return !started_ || !uploads_.empty(); }
  CCheckListCtrl* List() const { return rows_; }
  CMyProgressBar* Bar() const { return bar_; }
  QCheckBox* AgainBox() const { return again_; }
  QLabel* Reminder() const { return reminder_; }
  CFlashStatic* Warning() const { return warning_; }
  uint16_t StartedModes() const { return startedModes_; }

 private:
  struct Upload {
    std::shared_ptr<CProgramUploadTask> task;
    int row;
  };
  void StartUploads();
  void OnTaskDone(const std::shared_ptr<CWizPage_ThreadData>& task);
  void OnProgressTimer();
  void RefreshReminder();
  void OnAgainClicked();
  void AbandonTasks();
  CLogger* DeviceOfRow(int row) const;

  CTaskCommWizData* list_;
  PROGRAM_SETTINGS* settings_;
  CLogger* source_;
  CCheckListCtrl* rows_;
  CFlashStatic* warning_;
  QCheckBox* again_;
  CMyProgressBar* bar_;
  QLabel* reminder_;
  QTimer* progressTimer_;
  QString reminderTemplate_;
  std::vector<Upload> uploads_;
  int32_t finishedBase_ = 0;
  uint16_t startedModes_ = 0;
  int menuRow_ = -1;
  bool started_ = false;
};
