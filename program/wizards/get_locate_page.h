// The download wizard's search page: a search task per active port identifies the
// device on it and reads its configuration; a found reader gets a further task that
// opens each logger it holds. Found devices become items of the wizard's device list and
// entries of a check tree (readers with their loggers beneath them), where the user
// checks what to download.
#pragma once

#include <memory>
#include <vector>

#include "program/wizards/search_page.h"

class CCheckTreeCtrl;
class QTreeWidgetItem;
struct REARM_SETTINGS;

class CWizPage_GetLocate : public CSearchPage {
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

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;
  intptr_t OnNotify(NotifyRecord& record) override;

  // Check state of a new item; the access mask its device needs.
  static int InitialState(const CLogger* device, bool held);
  static uint16_t AccessMask(uint32_t productType);

  void StartSearch() override;
  bool HasFinds() const override;
  CCheckTreeCtrl* Tree() const { return tree_; }

 protected:
  bool OnInitDialog() override;

 private:
  void OnSearchDone(const std::shared_ptr<CWizPage_ThreadData>& task);
  void OnWalkDone(const std::shared_ptr<CWizPage_ThreadData>& task, QTreeWidgetItem* node);
  // A logger a reader's walk has read: an item and an entry beneath the reader.
  void AddHeldLogger(const CWizPage_ThreadData& walk, QTreeWidgetItem* node, CLogger* logger, uint16_t position);
  // The end of a search or walk task.
  void TakeTask(const std::shared_ptr<CWizPage_ThreadData>& task);
  QTreeWidgetItem* AddEntry(CTaskCommWizDataItem& item, QTreeWidgetItem* parent);
  CTaskCommWizDataItem* ItemOf(const QTreeWidgetItem* entry) const;
  void UpdateCheckStates();
  void RecomputeParent(QTreeWidgetItem* parent);
  void RebuildFromList();
  void OnProperties(QTreeWidgetItem* entry);

  CCheckTreeCtrl* tree_;
  CTaskCommWizData* list_;
  REARM_SETTINGS* rearm_;
  uint32_t firstType_ = 0;
  uint16_t savedRestart_ = 0;
  int32_t unit_ = 0;
  QTreeWidgetItem* menuEntry_ = nullptr;
};
