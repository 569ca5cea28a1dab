// The download wizard's download page: one worker thread per checked top-level device
// reads the readings of every enabled sensor (a reader's thread reads each checked
// logger it holds, one after the other); the page shows each device's result and one
// progress bar for the whole run.
#pragma once

#include <memory>
#include <vector>

#include "program/wizards/task_wizard.h"
#include "program/wizards/wizard_threads.h"

class CCheckTreeCtrl;
class CMyProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

class CWizPage_GetProgress_Data : public CWizPage_ThreadData {
 public:
  using CWizPage_ThreadData::CWizPage_ThreadData;
  ~CWizPage_GetProgress_Data() override;
  // Readers: a held logger to download, with its position; the record keeps it alive
  // (a wizard that starts over may let go of its items while an abandoned thread still
  // reads).
  void AddHeld(CLogger* logger, uint16_t position);

  QTreeWidgetItem* m_entry = nullptr;
  // Readers: the held loggers to download, in tree order, with their positions.
  std::vector<std::pair<CLogger*, uint16_t>> m_held;
  uint16_t m_unit = 1;          // the display's temperature unit
  uint32_t m_auditBits = 0;     // the user's audit options
  uint32_t m_stored = 0;        // readers: the loggers the reader stores
  // Readers: positions of held loggers read so far (the page's timer marks them).
  std::mutex m_heldMutex;
  std::vector<uint16_t> m_heldDone;
};

class CWizPage_GetProgress : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6140;
  static constexpr int kIdTree = 6141;
  static constexpr int kIdProgress = 6142;
  static constexpr int kIdAgain = 6143;
  static constexpr int kShare = 10000;

  explicit CWizPage_GetProgress(CTaskCommWizData* list, QWidget* parent = nullptr);
  ~CWizPage_GetProgress() override;

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;
  intptr_t OnNotify(NotifyRecord& record) override;

  void StartDownloads();
  bool Running() const { return !threads_.empty(); }
  CCheckTreeCtrl* Tree() const { return tree_; }
  CMyProgressBar* Bar() const { return bar_; }
  QPushButton* AgainButton() const { return again_; }

 protected:
  bool OnInitDialog() override;

 private:
  void AbandonThreads();
  void BuildTree();
  void OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& record);
  void OnProgressTimer();
  CTaskCommWizDataItem* ItemOf(const QTreeWidgetItem* entry) const;
  void TakeDoneBits();

  CMyProgressBar* bar_;
  CCheckTreeCtrl* tree_;
  QPushButton* again_;
  QTimer* progressTimer_;
  std::vector<std::shared_ptr<CWizPage_ThreadData>> threads_;
  CTaskCommWizData* list_;
  int32_t finishedBase_ = 0;
  int32_t noticesSeen_ = 0;
  QTreeWidgetItem* menuEntry_ = nullptr;
};

void DownloadThreadProc(const std::shared_ptr<CWizPage_ThreadData>& record);
