// The download wizard (command 823): searches the ports, downloads the checked loggers
// and readers on worker threads, optionally restarts them, and on Finish opens one
// document per downloaded logger and offers the digital signature.
//
// Also the remembered restart options (REARM_SETTINGS, under "Download") and the access
// exchange every device wizard answers: a device's password is asked at most three
// times, and a password typed once is tried on the next devices of the same run unless
// individual passwords are on. An instrument that keeps its own users asks for a user's
// name and password instead and logs that user on, under the same rules. Typed passwords
// live in memory only and are wiped when the wizard ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "program/binding/sys_time.h"
#include "program/tasks/device_list.h"
#include "program/wizards/task_wizard.h"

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
// Forgets the remembered record (tests, and a change of the settings folder).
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
  int PasswordCount() const { return static_cast<int>(passwords_.size()); }

  // Asks the user for the password of `device`'s protection entry `level` into `buffer`
  // (`size` bytes); false on Cancel. The password dialog unless a test replaces it.
  std::function<bool(CLogger* device, int level, char* buffer, size_t size, QWidget* parent)> m_askPassword;
  // Asks the user for the name and password of one of `device`'s own users into the two
  // buffers; false on Cancel. The password dialog unless a test replaces it.
  std::function<bool(CLogger* device, char* name, size_t nameSize, char* password, size_t passwordSize,
                     QWidget* parent)>
      m_askLogOn;
  // Opens the document of a downloaded logger (OpenLoggerDocument unless replaced).
  std::function<CBrenicDoc*(CLogger* logger)> m_openDocument;
  // The documents Finish opened, in order.
  std::vector<CBrenicDoc*> m_opened;

 private:
  void Finish();
  void OpenDocumentFor(CTaskCommWizDataItem& item);
  int LogOn(uint16_t mask, CTaskCommWizDataItem& item, bool individual);

  CTaskCommWizData list_;
  REARM_SETTINGS rearm_;
  std::vector<std::string> passwords_;
  // The users logged on in this run: name, then password.
  std::vector<std::pair<std::string, std::string>> logOns_;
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
  bool UpdateData(bool save) override;

 private:
  uint16_t* flags_;
};

// Command 823: runs the download wizard, again as long as its finish page asks for it.
void RunDownloadWizard(QWidget* parent);
