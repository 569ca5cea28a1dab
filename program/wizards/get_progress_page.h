// The download wizard's download page: a download task per checked top-level device
// reads the readings of every enabled sensor (a reader's task reads each checked logger
// it holds, one after the other); the page shows each device's result and one progress
// bar for the whole run.
#pragma once

#include <memory>
#include <vector>

#include "program/tasks/device_list.h"
#include "program/tasks/download_task.h"
#include "program/wizards/task_wizard.h"

class CCheckTreeCtrl;
class CMyProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

class CWizPage_GetProgress : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6140;
  static constexpr int kIdTree = 6141;
  static constexpr int kIdProgress = 6142;
  static constexpr int kIdAgain = 6143;
  // The context menu's command that shows why a device failed.
  static constexpr int kIdShowReason = 1109;
  static constexpr int kShare = CDownloadTask::kShare;

  explicit CWizPage_GetProgress(CTaskCommWizData* list, QWidget* parent = nullptr);
  ~CWizPage_GetProgress() override;

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;
  intptr_t OnNotify(NotifyRecord& record) override;

  void StartDownloads();
  bool Running() const { return !downloads_.empty(); }
  CCheckTreeCtrl* Tree() const { return tree_; }
  CMyProgressBar* Bar() const { return bar_; }
  QPushButton* AgainButton() const { return again_; }
  // The timer that brings the tasks' progress to the bar and the rows.
  QTimer* ProgressTimer() const { return progressTimer_; }

 protected:
  bool OnInitDialog() override;

 private:
  // A running download and the tree entry of its device; a reader's download also
  // carries the stored loggers handed to it, and counts those read.
  struct Download {
    std::shared_ptr<CDownloadTask> task;
    QTreeWidgetItem* entry;
    int held = 0;
    int read = 0;
  };

  void AbandonTasks();
  void BuildTree();
  void OnTaskDone(const std::shared_ptr<CWizPage_ThreadData>& task);
  void OnProgressTimer();
  // How far a download has got, in steps of the bar: a device's share, and a reader's
  // share for itself and each stored logger handed to it.
  static int32_t Progress(const Download& download);
  // A reader's stored loggers that its failed download left unread: failed too.
  void FailUnread(const Download& download);
  CTaskCommWizDataItem* ItemOf(const QTreeWidgetItem* entry) const;
  void TakeDoneBits();

  CMyProgressBar* bar_;
  CCheckTreeCtrl* tree_;
  QPushButton* again_;
  QTimer* progressTimer_;
  std::vector<Download> downloads_;
  CTaskCommWizData* list_;
  int32_t finishedBase_ = 0;
  int32_t noticesSeen_ = 0;
  QTreeWidgetItem* menuEntry_ = nullptr;
};
