// The restart wizard (command 822): gives loggers that were programmed before new start
// conditions and, on request, the computer's clock, one task per logger; the same run
// can empty the readers found. The pages are the download wizard's restart pages in
// their restart-only form.
#pragma once

#include "program/tasks/device_list.h"
#include "program/wizards/download_wizard.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/task_wizard.h"

class CWizPage_RearmReset : public CWizPage_GetReset {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 8420;
  CWizPage_RearmReset(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent = nullptr)
      : CWizPage_GetReset(kTemplate, list, rearm, &RememberedRearmSettings(), parent) {}
};

class CWizPage_RearmUpload : public CWizPage_GetFinish {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 8440;
  static constexpr uint32_t kAgainText = 8443;
  CWizPage_RearmUpload(CTaskCommWizData* list, REARM_SETTINGS* rearm, QWidget* parent = nullptr);
};

class CRearmWiz : public CTaskWizard {
  Q_OBJECT

 public:
  static constexpr uint32_t kCaption = 8382;
  // The prompt page's own template (and so its help topic).
  static constexpr uint32_t kTemplatePrompt = 8380;

  explicit CRearmWiz(QWidget* parent = nullptr);
  ~CRearmWiz() override;

  void OnLeavePage(CWizardPage* page, int16_t from) override;
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;
  int16_t GetLastPageIndex() const override;
  QString GetNextButtonText(int16_t index) const override;
  void InitTabs() override;
  void UpdateTabs() override;
  void ResetTask() override;
  void OnLocated() override { UpdateTabs(); }
  // Access to an item's device, with the right to program it: 0 granted.
  int OnRequestAccess(uint16_t mask, CTaskCommWizDataItem* item) override;

  CTaskCommWizData& List() { return list_; }
  REARM_SETTINGS& Rearm() { return rearm_; }
  bool Restartable() const { return list_.m_taskFlag != 0; }

 private:
  CTaskCommWizData list_;
  REARM_SETTINGS rearm_;
  QString rearmText_;
};

// Command 822: runs the restart wizard, again as long as its last page asks for it.
void RunRearmWizard(QWidget* parent);
