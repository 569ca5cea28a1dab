// CDialogEx: the base of nearly every dialog of the program. Over the framework's dialog
// it adds the background texture of the options, small functions for dialog items and
// combo boxes, the routing of the task wizard's keys, and the user-session questions a
// wizard page asks (is the user still active; log the idle user off).
//
// The automatic logoff of an idle user does not depend on which window runs: the
// application watches the user's input everywhere, also while a modal dialog runs its
// own loop (see CBrenicApp::CheckIdleLogoff).
#pragma once

#include <QEvent>
#include <QString>

#include <cstdint>
#include <initializer_list>

#include "program/framework/context_help.h"
#include "program/framework/dialog_base.h"
#include "program/framework/message_box.h"
#include "program/controls/control_notify.h"
#include "program/controls/dialog_texture.h"

class QHBoxLayout;
class QLineEdit;

class CDialogEx : public fw::CDialogBase, public INotifyTarget {
  Q_OBJECT

 public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;

  // Wizard keys: Back, Next, and the wizard's commands 1008 and 1009.
  static constexpr int kWizardKeyBack = 0x429;
  static constexpr int kWizardKeyNext = 0x42A;
  static constexpr int kWizardKey1008 = 0x42B;
  static constexpr int kWizardKey1009 = 0x42C;
  // Commands a page sends its wizard: read the Next button's text again; the task is done.
  static constexpr int kCmdUpdateNextText = 1045;
  static constexpr int kCmdTaskComplete = 1047;
  // Posted to a dialog: take the options' texture again.
  static const QEvent::Type kResetBackgroundEvent;

  explicit CDialogEx(uint32_t templateId, QWidget* parent = nullptr);

  virtual uint32_t GetHelpId() const { return helpId_; }
  virtual uint32_t GetTemplateId() const { return TemplateId(); }
  void SetHelpId(uint32_t id) {
    helpId_ = id;
    fw::SetHelpId(this, id);
  }
  void EnableWizardKeys(bool enable) { wizardKeys_ = enable; }
  const CDialogTexture& Texture() const { return texture_; }

  // The texture of the options again (none when it is 0); repaints.
  void OnResetBackground();
  // Applies a wizard key to this dialog, its parent window and every CDialogEx inside it,
  // until this dialog is gone; only while wizard keys are enabled.
  void RouteWizardKey(int message);

  // A message box with the application's title, after a beep when `beep` is set.
  int ShowMessage(const QString& text, fw::MsgIcon icon, int buttons = fw::kMbOk, bool beep = false);

  void EnableItem(int id, bool enable);
  void LimitItemText(int id, int characters);
  // The item data of the selected entry of combo box `id`: -1 when none is selected, 0
  // when there is no such combo box.
  intptr_t GetComboSelData(int id) const;
  // Selects the first entry of combo box `id` whose item data is `value`; clears the
  // selection when none is.
  void SelectComboData(int id, intptr_t value);
  // The value in the user's number format, zero decimals at the end dropped.
  void SetItemNumber(int id, double value, int decimals);
  // The item's text (or "%s" when it is empty) with its "%s" replaced by `text`.
  void FormatItemText(const QString& text, int id);
  void FormatItemTextById(uint32_t stringId, int id);
  // The text of an item of any kind (label, edit, button, combo box); empty when none.
  QString GetItemText(int id) const;
  void SetItemText(int id, const QString& text);

  // The window this dialog belongs to: the wizard of a page, the owner of a dialog.
  QWidget* ParentWindow() const;
  // Commands to the wizard this dialog is a page of.
  void PostUpdateNextText();
  void PostTaskComplete();

  // Whether the logged-on user is still active (the idle limit has not run out).
  static bool IsUserActive();
  // Logs the user off when one is logged on and the user policy has an idle limit.
  static void AutoLogOff();

  // Notifications of the dialog's controls; the base answers 0.
  intptr_t OnNotify(NotifyRecord& /*record*/) override { return 0; }
  // A command sent to this dialog: clicks its button of that id when there is an
  // enabled one.
  Q_INVOKABLE virtual bool OnCommand(int id);

 protected:
  bool OnInitDialog() override;
  // A row of the dialog's buttons (kIdOk, kIdCancel) at the right, with the program's
  // texts; OK is the default button.
  QHBoxLayout* MakeButtonRow(std::initializer_list<int> ids);
  bool event(QEvent* event) override;
  // Empties the password edits when the dialog ends, so that no typed password stays
  // behind in them.
  void done(int result) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyWizardKey(QWidget* window, int message);

  uint32_t helpId_;
  bool wizardKeys_ = true;
  CDialogTexture texture_;
};

// Empties an edit together with its undo history and wipes the text it held.
void ClearSecretEdit(QLineEdit* edit);
// The direct child of `window` with control id `id`, or null.
QWidget* DirectItem(const QWidget* window, int id);
// The text of an item of any kind; empty when none.
QString ItemText(const QWidget* item);
void SetItemTextOf(QWidget* item, const QString& text);
