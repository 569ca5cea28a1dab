// The download wizard's search page: one worker thread per active port identifies the
// device on it and reads its configuration; a found reader gets a further thread that
// opens each logger it holds. Found devices become items of the wizard's device list and
// entries of a check tree (readers with their loggers beneath them), where the user
// checks what to download.
#pragma once

#include <memory>
#include <vector>

#include "program/wizards/task_wizard.h"
#include "program/wizards/wizard_threads.h"

class CCheckTreeCtrl;
class CFlashStatic;
class CLocateMessageBtn;
class CMyProgressBar;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
struct REARM_SETTINGS;

// The record of a port search or of a reader's walk through its loggers.
class CWizPage_GetLocate_Data : public CWizPage_ThreadData {
 public:
  using CWizPage_ThreadData::CWizPage_ThreadData;
  QTreeWidgetItem* m_node = nullptr;  // the reader's entry (walks only)
  int32_t m_portIndex = 0;
  uint16_t m_port = 0;
  uint32_t m_portKind = 0;
  int32_t m_share = 0;  // the part of the bar this record fills
  std::vector<uint32_t> m_order;
  int32_t m_processed = 0;  // walks: held loggers processed

  // A port search steps by the class of the device it has identified so far (an estimate
  // of the notices a class sends); a walk keeps the step it set for its reader.
  int32_t NoticeStep() override;
};

class CWizPage_GetLocate : public CWizardPage {

  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6120;
  static constexpr int kIdMessage = 5021;
  static constexpr int kIdTree = 6121;
  static constexpr int kIdProgress = 6122;
  static constexpr int kIdSearch = 6123;
  static constexpr int kIdSearching = 30119;
  static constexpr int kCmdProperties = 1108;

  CWizPage_GetLocate(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent = nullptr);
  ~CWizPage_GetLocate() override;

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;
  intptr_t OnNotify(NotifyRecord& record) override;

  // Check state of a new item; the access mask its device needs.
  static int InitialState(const CLogger* device, bool held);
  static uint16_t AccessMask(uint32_t productType);

  void StartSearch();
  void StopSearch();
  // A logger a reader's walk has read: an item and an entry beneath the reader.
  void AddHeldLogger(const std::shared_ptr<CWizPage_ThreadData>& record, CLogger* logger, uint16_t position);
  bool Searching() const { return !threads_.empty(); }
  // A search has ended (or was stopped) and none runs.
  bool SearchDone() const { return (state_ & 1) != 0; }
  CCheckTreeCtrl* Tree() const { return tree_; }
  CMyProgressBar* Bar() const { return bar_; }

 protected:
  bool OnInitDialog() override;

 private:
  void AbandonThreads();
  void OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& record);

  void OnProgressTimer();
  QTreeWidgetItem* AddEntry(CTaskCommWizDataItem& item, QTreeWidgetItem* parent);
  CTaskCommWizDataItem* ItemOf(const QTreeWidgetItem* entry) const;
  void UpdateCheckStates();
  void RecomputeParent(QTreeWidgetItem* parent);
  void ShowResult();
  void RebuildFromList();
  void OnProperties(QTreeWidgetItem* entry);

  CMyProgressBar* bar_;
  QPushButton* search_;
  CFlashStatic* searching_;
  CCheckTreeCtrl* tree_;
  CLocateMessageBtn* message_;
  QTimer* progressTimer_;
  std::vector<std::shared_ptr<CWizPage_ThreadData>> threads_;
  CTaskCommWizData* list_;
  REARM_SETTINGS* rearm_;
  uint16_t state_ = 0;
  uint32_t firstType_ = 0;
  uint16_t savedRestart_ = 0;
  int32_t unit_ = 0;
  int32_t finishedBase_ = 0;
  QTreeWidgetItem* menuEntry_ = nullptr;
};

// The thread entries.
void SearchPortThreadProc(const std::shared_ptr<CWizPage_ThreadData>& record);
void ReadHeldLoggersThreadProc(const std::shared_ptr<CWizPage_ThreadData>& record);
