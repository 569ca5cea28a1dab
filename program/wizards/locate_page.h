// The search page the program, restart and live-scan wizards share: the same search of
// every active port as the download wizard's page, its finds in a flat check list
// (description, serial number, product code). The wizard says which product types may
// be worked on together and whether the user may use a device; three small subclasses
// adapt the page to their task.
#pragma once

#include <memory>
#include <vector>

#include "program/wizards/search_page.h"

class CCheckListCtrl;

class CWizPage_Locate : public CSearchPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5020;
  static constexpr int kIdMessage = 5021;
  static constexpr int kIdList = 5022;
  static constexpr int kIdProgress = 5023;
  static constexpr int kIdSearch = 5024;
  static constexpr int kIdSearching = 30123;
  static constexpr int kCmdProperties = 1108;
  // A port's share of the progress bar.
  static constexpr int32_t kPortShare = 1000;

  explicit CWizPage_Locate(CTaskCommWizData* list, QWidget* parent = nullptr);

  // What a subclass adapts: the check state of a new item, the access its device needs,
  // what happens once a device is added or checked, and whether the user may check or
  // uncheck a device at all.
  virtual int InitialState(const CLogger* device, bool held) const;
  virtual uint16_t AccessMask(uint32_t productType) const;
  virtual void OnDeviceAdded(CTaskCommWizDataItem& /*item*/) {}
  virtual bool MayToggle(const CTaskCommWizDataItem& /*item*/) const { return true; }
  // After a search thread has finished, and after a check the user made.
  virtual void AfterSearchThread() {}
  virtual void AfterCheck() {}

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;
  intptr_t OnNotify(NotifyRecord& record) override;

  void StartSearch() override;
  bool HasFinds() const override;
  // The product type of the devices the task works on (of the first checked); 0: none.
  uint32_t TaskType() const { return taskType_; }
  CCheckListCtrl* List() const { return rows_; }

 protected:
  bool OnInitDialog() override;
  CTaskCommWizData* Devices() const { return list_; }

 private:
  void OnThreadDone(const std::shared_ptr<CWizPage_ThreadData>& record);
  int AddRow(const CTaskCommWizDataItem& item);
  CTaskCommWizDataItem* ItemOfRow(int row) const;
  // Rows of a type the task cannot take show state 2; with no task type, rows in state 2
  // are available again.
  void ShowKinds();
  void RebuildFromList();

  CCheckListCtrl* rows_;
  CTaskCommWizData* list_;
  uint32_t taskType_ = 0;
  int menuRow_ = -1;
};

// The program wizard's search: a device that cannot be programmed is named at once, and
// the wizard hears of the devices found and checked.
class CWizPage_ProgramLocate : public CWizPage_Locate {
  Q_OBJECT

 public:
  using CWizPage_Locate::CWizPage_Locate;
  void OnDeviceAdded(CTaskCommWizDataItem& item) override;
  void AfterSearchThread() override { TellWizard(); }
  void AfterCheck() override { TellWizard(); }

 protected:
  void TellWizard();
};

// The restart wizard's search: only loggers that can be programmed can be checked.
class CWizPage_RearmLocate : public CWizPage_ProgramLocate {
  Q_OBJECT

 public:
  using CWizPage_ProgramLocate::CWizPage_ProgramLocate;
  int InitialState(const CLogger* device, bool held) const override;
  bool MayToggle(const CTaskCommWizDataItem& item) const override;
  void AfterSearchThread() override {}
};

// The live scan's search: only loggers of classes 1 to 4 and 10 show current readings.
class CWizPage_ScanLocate : public CWizPage_Locate {
  Q_OBJECT

 public:
  using CWizPage_Locate::CWizPage_Locate;
  int InitialState(const CLogger* device, bool held) const override;
  uint16_t AccessMask(uint32_t /*productType*/) const override { return 1; }
  bool MayToggle(const CTaskCommWizDataItem& item) const override;
};
