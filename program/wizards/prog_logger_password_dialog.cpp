/*
 * Fills a password dialog with two protection checks, one for programming and one for reading out,
 * and answers the questions its base class asks through overrides. EntryOf chooses the password
 * entry that stands for a logger, TakeEntry feeds that entry to both checks, and ShowEntries
 * displays the result or greys the checks when there is nothing to show. The state of the checks
 * then decides whether the edits are enabled and which access bits NewLevels returns for an entry.
 */
#include "program/wizards/prog_logger_password_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "program/binding/resource_module.h"
#include "program/controls/dialog_string_ids.h"
#include "program/document/logger.h"
#include "program/framework/win_app.h"
#include "program/tasks/device_list.h"
#include "program/wizards/wizard_text_ids.h"

CWizPage_ProgLoggerPassword::CWizPage_ProgLoggerPassword(CTaskCommWizData* list, QWidget* parent)
    : CDevicePasswordDialog(kTemplate, {kIdPasswordLabel, kIdPassword, kIdConfirmLabel, kIdConfirm, kLongest, false},
                            kProgramBit | kReadingsBit, list, parent) {
  // Both checks are children of the dialog, so Qt deletes them with it.
  program_ = new CProtectionCheck(DisplayText(wiztext::kProgProtectProgram), this);
  readings_ = new CProtectionCheck(DisplayText(wiztext::kProgProtectReadings), this);
  SetControlId(program_, kIdProtectProgram);
  SetControlId(readings_, kIdProtectReadings);
  for (CProtectionCheck* check : {program_, readings_}) {
    // Either check can change whether a password is needed, so both report their moves to the same
    // handler.
    check->m_moved = [this] { OnMoved(); };
    CheckArea()->addWidget(check);
  }
  auto* help = new QPushButton(DisplayText(dlgstr::kHelp), this);
  SetControlId(help, kIdHelp);
  connect(help, &QPushButton::clicked, this, [this] {
    if (fw::CWinApp* app = fw::AfxGetApp()) app->WinHelp(GetHelpId());
  });
  ButtonRow()->addWidget(help);
}

// Gives null for items not checked, without a device or whose device is not of the logger class.
// The level guarding programming is preferred; the one guarding readings is used only if
// FindPasswordLevel gives a negative result for the first.
const PASSWORD_ENTRY* CWizPage_ProgLoggerPassword::EntryOf(const CTaskCommWizDataItem& item) const {
  CLogger* logger = item.Device();
  if (item.CheckState() != 1 || logger == nullptr || !logger->IsLoggerClass()) return nullptr;
  int level = logger->FindPasswordLevel(kProgramBit);
  if (level < 0) level = logger->FindPasswordLevel(kReadingsBit);
  return level >= 0 ? &logger->PasswordEntry(level) : nullptr;
}

void CWizPage_ProgLoggerPassword::TakeEntry(const PASSWORD_ENTRY& entry) {
  program_->Add(entry, kProgramBit);
  readings_->Add(entry, kReadingsBit);
}

void CWizPage_ProgLoggerPassword::ShowEntries(int count) {
  for (CProtectionCheck* check : {program_, readings_}) {
    if (count > 0) {
      check->Show();
    } else {
      // With no entry to describe, neither on nor off would be true, so the checks show the mixed
      // state and cannot be moved.
      check->SetState(CProtectionCheck::kMixed);
      check->setEnabled(false);
    }
  }
}

// Mixed counts as protecting, because NewLevels leaves the bits already set in place for that
// state.
bool CWizPage_ProgLoggerPassword::Protects() const {
  return program_->State() != CProtectionCheck::kOff || readings_->State() != CProtectionCheck::kOff;
}

uint16_t CWizPage_ProgLoggerPassword::NewLevels(const PASSWORD_ENTRY& entry) const {
  // What the user may not change keeps its value from the access mask.
  auto levels = static_cast<uint16_t>(entry.levelsCovered & ~entry.capability);
  // Only bits in the capability follow the checks. With levelsCovered 0x0003 and capability
  // 0x0001, the start value is 0x0002; program on gives 0x0003, off leaves 0x0002, and mixed adds
  // the program bit only if levelsSet has it.
  for (const auto& [check, bit] : {std::pair{program_, kProgramBit}, std::pair{readings_, kReadingsBit}}) {
    if ((entry.capability & bit) == 0) continue;
    if (check->State() == CProtectionCheck::kOn) levels = static_cast<uint16_t>(levels | bit);
    if (check->State() == CProtectionCheck::kMixed) levels = static_cast<uint16_t>(levels | (entry.levelsSet & bit));
  }
  return levels;
}

void CWizPage_ProgLoggerPassword::OnMoved() { EnableEdits(Protects()); }

void RunLoggerPasswordDialog(CTaskCommWizData* list, QWidget* parent) {
  CWizPage_ProgLoggerPassword dialog(list, parent);
  dialog.DoModal();
}
