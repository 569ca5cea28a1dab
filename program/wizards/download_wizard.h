// The download wizard (command 823): searches the ports, downloads the checked loggers
// and readers on worker threads, optionally restarts them, and on Finish opens one
// document per downloaded logger and offers the digital signature.
//
// Also the remembered restart options (REARM_SETTINGS, under "Download" and, for the
// restart wizard, "Rearm"), which both wizards share.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <QDialog>

#include "program/binding/sys_time.h"
#include "program/tasks/device_list.h"
#include "program/wizards/task_wizard.h"
#include "program/wizards/wizard_access.h"

class CBrenicDoc;

struct REARM_SETTINGS {
  static constexpr uint16_t kChanged = 0x0001;
  static constexpr uint16_t kPrompt = 0x0002;
  static constexpr uint16_t kModeShift = 2;
  static constexpr uint16_t kModeMask = 0x001C;
  static constexpr uint16_t kDeleteBlock = 0x0020;
  static constexpr uint16_t kAgain = 0x0040;

  uint16_t flags = kPrompt;
  uint32_t activateDelay = 0;  // seconds, mode 1
  uint32_t startDelay = 120;   // seconds, mode 2
  CSysTime time;               // mode 3
  uint32_t setClock = 1;

  int Mode() const { return (flags & kModeMask) >> kModeShift; }
  void SetMode(int mode) {
    flags = static_cast<uint16_t>((flags & ~kModeMask) | ((mode & 7) << kModeShift));
  }
  // A restart mode or DeleteBlock is chosen.
  bool RestartChosen() const { return (flags & (kModeMask | kDeleteBlock)) != 0; }
};

// Reads the record from the registry section (value names of the download wizard).
void LoadDownloadSettings(REARM_SETTINGS& record, const char* section = "Download");
// Writes it when its changed bit is set, then clears the bit.
void SaveDownloadSettings(REARM_SETTINGS& record, const char* section = "Download");
int RearmSettingsDiffer(const REARM_SETTINGS& a, const REARM_SETTINGS& b);
// The program's remembered "Download" record, read from the registry on first use.
REARM_SETTINGS& RememberedDownloadSettings();
// The restart wizard's remembered record ("Rearm"), read on first use.
REARM_SETTINGS& RememberedRearmSettings();
// A wizard's end: its working copy becomes the remembered record when they differ, and
// the record is written to the registry section.
void KeepRearmChoices(const REARM_SETTINGS& copy, REARM_SETTINGS& remembered, const char* section);
// Forgets the remembered records (tests, and a change of the settings folder).
void ForgetDownloadSettings();

class CDownloadWiz : public CTaskWizard {
  Q_OBJECT

 public:
  static constexpr uint32_t kCaption = 6901;

  explicit CDownloadWiz(QWidget* parent = nullptr);
  ~CDownloadWiz() override;

  void OnLeavePage(CWizardPage* page, int16_t from) override;
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;
  int16_t GetLastPageIndex() const override;
  QString GetNextButtonText(int16_t index) const override;
  void InitTabs() override;
  void UpdateTabs() override;
  void ResetTask() override;

  // Does a product type suit the task? 0: yes (every device can be downloaded).
  int KindsDiffer(uint32_t firstType, uint32_t candidateType) override;
  // Access to an item's device: 0 granted, 1 refused or cancelled.
  int OnRequestAccess(uint16_t mask, CTaskCommWizDataItem* item) override;

  CTaskCommWizData& List() { return list_; }
  const CTaskCommWizData& List() const { return list_; }
  REARM_SETTINGS& Rearm() { return rearm_; }
  bool Restartable() const { return list_.m_taskFlag != 0; }
  // Opens the document of a downloaded logger (OpenLoggerDocument unless replaced).
  std::function<CBrenicDoc*(CLogger* logger)> m_openDocument;
  // The documents Finish opened, in order.
  std::vector<CBrenicDoc*> m_opened;

 private:
  void Finish();
  void OpenDocumentFor(CTaskCommWizDataItem& item);

  CTaskCommWizData list_;
  REARM_SETTINGS rearm_;
  QString downloadText_;
  QString rearmText_;
};

// After a download became a document: the digital signature the user policy asks for.
void OfferAutoSignature(CBrenicDoc* document, QWidget* parent);

class CWizPage_GetPrompt : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6100;
  static constexpr int kIdDontRemind = 6101;

  CWizPage_GetPrompt(uint16_t* flags, QWidget* parent = nullptr);
  // Another wizard's prompt: its template and the ids of its paragraphs.
  CWizPage_GetPrompt(uint16_t* flags, uint32_t templateId, std::initializer_list<int> paragraphs,
                     QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  uint16_t* flags_;
};

// Runs a wizard with a restart record modally, again as long as its last page asks for
// it: one wizard at a time, never one inside another.
template <typename Wizard>
void RunWhileAgain(QWidget* parent) {
  for (;;) {
    bool again = false;
    {
      Wizard wizard(parent);
      const int result = wizard.DoModal();
      again = result == QDialog::Accepted && (wizard.Rearm().flags & REARM_SETTINGS::kAgain) != 0;
    }
    if (!again) return;
  }
}

// Command 823: runs the download wizard, again as long as its finish page asks for it.
void RunDownloadWizard(QWidget* parent);
