// The live scan wizard (command 824, Show Current Readings): searches the ports, then
// shows the current readings of the checked loggers, one scan task per logger, at the
// chosen interval until the user leaves the page. Its remembered choices (SCAN_SETTINGS,
// under "Scan") are the prompt, the grouping of the display and the interval. Access to
// a device goes through the download wizard's exchange, the current readings added to
// what the search page asks for.
#pragma once

#include <cstdint>

#include "program/wizards/download_wizard.h"

struct SCAN_SETTINGS {
  static constexpr uint16_t kChanged = 0x0001;
  static constexpr uint16_t kPrompt = 0x0002;
  static constexpr uint16_t kGroupShift = 2;
  static constexpr uint16_t kGroupMask = 0x001C;

  uint16_t flags = kPrompt | (4 << kGroupShift);
  uint32_t interval = 1000;  // milliseconds

  int GroupBy() const { return (flags & kGroupMask) >> kGroupShift; }
  void SetGroupBy(int mode) {
    flags = static_cast<uint16_t>((flags & ~kGroupMask) | ((mode & 7) << kGroupShift));
  }
};

// Reads the record from the registry ("Scan"): Prompt, GroupBy (above 7 read as 7), Delay.
void LoadScanSettings(SCAN_SETTINGS& record);
// Writes it when its changed bit is set, then clears the bit.
void SaveScanSettings(SCAN_SETTINGS& record);
// The program's remembered record, read from the registry on first use.
SCAN_SETTINGS& RememberedScanSettings();
void ForgetScanSettings();

class CScanWiz : public CDownloadWiz {
  Q_OBJECT

 public:
  static constexpr uint32_t kCaption = 8383;

  explicit CScanWiz(QWidget* parent = nullptr);
  ~CScanWiz() override;

  void OnLeavePage(CWizardPage* page, int16_t from) override;
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;
  int16_t GetLastPageIndex() const override { return 2; }
  QString GetNextButtonText(int16_t index) const override;
  void InitTabs() override;
  void UpdateTabs() override;
  void ResetTask() override;
  int OnRequestAccess(uint16_t mask, CTaskCommWizDataItem* item) override;

  SCAN_SETTINGS& Scan() { return scan_; }

 private:
  SCAN_SETTINGS scan_;
  QString displayText_;
};

class CWizPage_ScanPrompt : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6520;
  static constexpr int kIdDontRemind = 6521;

  CWizPage_ScanPrompt(uint16_t* flags, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  uint16_t* flags_;
};

// Command 824: runs the live scan wizard.
void RunScanWizard(QWidget* parent);
