// The multiple trip synchronisation wizard: when a logger joins a document that shows
// loggers already, the user chooses how its trip lines up with theirs: by the real date
// and time of each reading, by the time since each trip began, or by an offset of their
// own. Finish adds the logger to the document's selection with that offset; Cancel adds
// nothing. The wizard never talks to a device.
//
// Also the remembered choices (SYNCTRIP_SETTINGS, under "SyncTrip"). The offset is signed:
// a trip moved earlier has a negative one, kept in the registry's DWORD by its bits.
#pragma once

#include <cstdint>

#include "program/wizards/task_wizard.h"

class CLogger;
class CLoggerSelection;
class QWidget;

struct SYNCTRIP_SETTINGS {
  static constexpr uint16_t kChanged = 0x0001;
  static constexpr uint16_t kPrompt = 0x0002;
  static constexpr uint16_t kTypeShift = 2;
  static constexpr uint16_t kTypeMask = 0x003C;
  static constexpr uint16_t kColumnWidths = 0x0040;
  // Types: the real date and time, a given offset, the start times lined up.
  static constexpr int kActualTime = 0;
  static constexpr int kCustom = 1;
  static constexpr int kElapsed = 2;

  uint16_t flags = kPrompt;
  int32_t align = 0;  // seconds added to the trip's times
  int32_t widths[4] = {};

  int Type() const { return (flags & kTypeMask) >> kTypeShift; }
  void SetType(int type) {
    flags = static_cast<uint16_t>((flags & ~kTypeMask) | ((type & 0xF) << kTypeShift));
  }
};

// Reads Prompt, Type, Align and Custom.ColWidth; the changed bit is cleared first.
void LoadSyncTripSettings(SYNCTRIP_SETTINGS& record);
// Writes them when the changed bit is set (the widths only while known), then clears it.
void SaveSyncTripSettings(SYNCTRIP_SETTINGS& record);
// The program's remembered record, read on first use.
SYNCTRIP_SETTINGS& RememberedSyncTripSettings();
void ForgetSyncTripSettings();

class CSyncTripWiz : public CTaskWizard {
  Q_OBJECT

 public:
  static constexpr uint32_t kCaption = 7880;

  CSyncTripWiz(CLogger* logger, CLoggerSelection* selection, QWidget* parent = nullptr);
  ~CSyncTripWiz() override;

  void OnLeavePage(CWizardPage* page, int16_t from) override;
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override;
  int16_t GetLastPageIndex() const override;
  void InitTabs() override;
  void UpdateTabs() override;

  SYNCTRIP_SETTINGS& Settings() { return settings_; }

 private:
  void Finish();

  CLogger* logger_;
  CLoggerSelection* selection_;
  SYNCTRIP_SETTINGS settings_;
};

// Gives the document its way of lining up a joining trip: this wizard, modal.
void InstallSyncTripWizard();
