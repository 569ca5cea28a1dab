// The program-and-configure wizard (command 821): searches the ports, lets the user give
// the checked loggers of one kind their description, sensors, clock and trip settings at
// once, shows a summary and uploads the settings on one worker thread per device. After
// an upload the same settings can go into further devices, each going straight from the
// search to the upload (program again).
//
// Also the remembered options (PROGRAM_SETTINGS, under "Program").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/tasks/device_list.h"
#include "program/wizards/start_finish_settings.h"
#include "program/wizards/task_wizard.h"
#include "program/wizards/wizard_access.h"

struct PROGRAM_SETTINGS {
  static constexpr uint8_t kChanged = 0x01;
  static constexpr uint8_t kPrompt = 0x02;
  static constexpr uint8_t kUpgradeData = 0x04;
  static constexpr uint8_t kAutoExpand = 0x08;
  static constexpr uint8_t kDefined = 0x10;  // a start/finish record was defined in this run
  static constexpr uint8_t kAgain = 0x20;    // program further devices with the same settings

  uint8_t flags = kPrompt | kUpgradeData;
  uint8_t spare = 0;
  uint8_t groupBy = 0;
  uint8_t descriptionFormat = 0;
  START_FINISH_SETTINGS startFinish[2];
};

void LoadProgramSettings(PROGRAM_SETTINGS& record);
// Writes the record when its changed bit is set, then clears the bit.
void SaveProgramSettings(PROGRAM_SETTINGS& record);
int ProgramSettingsDiffer(const PROGRAM_SETTINGS& a, const PROGRAM_SETTINGS& b);
// The program's remembered "Program" record, read from the registry on first use.
PROGRAM_SETTINGS& RememberedProgramSettings();
void ForgetProgramSettings();

// The page chains, by the product type of the devices worked on.
enum class ProgramChain : uint8_t { kNone, kStandard, kDravik, kFennick, kKestrel, kReader, kStation };
ProgramChain ChainOf(uint32_t productType);
// Whether the chain's pages exist in this build (the others are offered once they do).
bool ChainOffered(ProgramChain chain);

class CProgramWiz : public CTaskWizard {
  Q_OBJECT

 public:
  static constexpr uint32_t kCaption = 5901;
  // Page indexes of the chain of types 1, 2 and 10 (the others are tabled with it).
  static constexpr int16_t kPageDetails = 2;
  static constexpr int16_t kPageSensors = 3;
  static constexpr int16_t kPageClock = 4;
  static constexpr int16_t kPageStartup = 5;
  static constexpr int16_t kPageSummary = 6;
  static constexpr int16_t kPageUpload = 7;

  explicit CProgramWiz(QWidget* parent = nullptr);
  ~CProgramWiz() override;

  void OnLeavePage(CWizardPage* page, int16_t from) override;
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;
  int16_t GetLastPageIndex() const override;
  QString GetNextButtonText(int16_t index) const override;
  void InitTabs() override;
  void UpdateTabs() override;
  void ResetTask() override;
  void SetActivePage(int16_t index, int16_t from) override;
  bool SelectTab(int16_t index) override;
  int32_t FindTab(int16_t index, int direction) const override;
  int KindsDiffer(uint32_t firstType, uint32_t candidateType) override;
  int OnRequestAccess(uint16_t mask, CTaskCommWizDataItem* item) override;
  void OnLocated() override;

  // The upload page: busy while its threads write (Next, Back and Restart follow).
  void OnUploadBusy(bool nextBlocked, bool busy);
  // The start-up page's new-battery answer.
  void SetNewBatteryAnswer(uint32_t answer) { newBattery_ = answer; }
  uint32_t NewBatteryAnswer() const { return newBattery_; }
  // The upload page's "same settings" check: the device to copy from, or null.
  void OnReprogram(CLogger* device);

  CTaskCommWizData& List() { return list_; }
  PROGRAM_SETTINGS& Settings() { return settings_; }
  CLogger* Source() const { return source_; }
  bool InAgainMode() const { return againMode_ != 0; }
  bool Programmable() const { return list_.m_taskFlag != 0; }
  // The product type that decides the page chain.
  uint32_t ChainType() const;

 private:
  void AddChainTabs(int16_t reach);
  void VisitSensorLoggers(int16_t& reach);
  bool AskYesNo(uint32_t stringId);

  CTaskCommWizData list_;
  PROGRAM_SETTINGS settings_;
  QString programText_;
  CLogger* source_ = nullptr;
  uint32_t againMode_ = 0;
  uint32_t notBusy_ = 1;
  uint32_t againOff_ = 0;
  uint32_t newBattery_ = 0;
  uint8_t allDone_ = 1;
};

class CWizPage_ProgPrompt : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5100;
  static constexpr int kIdDontRemind = 5101;

  explicit CWizPage_ProgPrompt(PROGRAM_SETTINGS* settings, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 private:
  PROGRAM_SETTINGS* settings_;
};

// Command 821.
void RunProgramWizard(QWidget* parent);
