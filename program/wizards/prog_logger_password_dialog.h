// The "Password Settings" dialog of the loggers' description pages: for every checked
// logger at once it switches two protections on or off (programming, and retrieval of
// readings) and sets the password that guards them, writing to the loggers at once.
//
// The edits are password edits and open empty: an edit left untouched means "unchanged",
// so a logger that stays protected is sent its own current password again and no logger's
// password is ever put into a widget.
#pragma once

#include "program/wizards/device_password_dialogs.h"

class CWizPage_ProgLoggerPassword : public CDevicePasswordDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5140;
  static constexpr int kIdPasswordLabel = 5141;
  static constexpr int kIdPassword = 5142;
  static constexpr int kIdConfirmLabel = 5143;
  static constexpr int kIdConfirm = 5144;
  static constexpr int kIdProtectProgram = 5145;
  static constexpr int kIdProtectReadings = 5146;
  static constexpr int kIdHelp = 57670;
  static constexpr int kLongest = 64;
  // The access bits of the two checks.
  static constexpr uint16_t kProgramBit = 0x0001;
  static constexpr uint16_t kReadingsBit = 0x0002;

  CWizPage_ProgLoggerPassword(CTaskCommWizData* list, QWidget* parent = nullptr);

  CProtectionCheck* ProgramCheck() const { return program_; }
  CProtectionCheck* ReadingsCheck() const { return readings_; }

 protected:
  const PASSWORD_ENTRY* EntryOf(const CTaskCommWizDataItem& item) const override;
  void TakeEntry(const PASSWORD_ENTRY& entry) override;
  void ShowEntries(int count) override;
  bool Protects() const override;
  uint16_t NewLevels(const PASSWORD_ENTRY& entry) const override;

 private:
  void OnMoved();

  CProtectionCheck* program_;
  CProtectionCheck* readings_;
};

// Opens the dialog modally over `parent` for the checked loggers of `list`.
void RunLoggerPasswordDialog(CTaskCommWizData* list, QWidget* parent);
