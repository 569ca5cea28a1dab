// The password dialogs of the program-and-configure wizard. Each sets or removes the
// password that guards some levels of every checked device at once, and writes it to the
// devices as soon as the user presses OK: the reader and base-station dialogs (one
// "Restrict Access" check over the reader-level access 0x1107) and the logger dialog
// (prog_logger_password_dialog.h, a check for each of two levels).
//
// A protection check has three states: checked (protect), unchecked (no protection) and
// undetermined (each device keeps its protection). A device whose protection cannot be
// switched makes the check alternate between that device's fixed state and undetermined.
#pragma once

#include <QCheckBox>

#include <functional>
#include <string>

#include "program/controls/dialog_ex.h"
#include "program/document/logger.h"

class CMaskEdit;
class CTaskCommWizData;
class CTaskCommWizDataItem;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A three-state protection check that a click moves to the other state of its pair.
class CProtectionCheck : public QCheckBox {
  Q_OBJECT

 public:
  enum State { kOff = 0, kOn = 1, kMixed = 2 };

  CProtectionCheck(const QString& text, QWidget* parent);

  // Gathering the devices' protection of `bits` as the dialog opens: Add each device's
  // entry, then Show. With no entry added the check is clear and enabled.
  void Add(const PASSWORD_ENTRY& entry, uint16_t bits);
  void Show();

  int State() const;
  void SetState(int state);
  // The pair a click moves between.
  int First() const { return first_; }
  int Second() const { return second_; }

  // After a click has moved the state.
  std::function<void()> m_moved;

 protected:
  void nextCheckState() override;

 private:
  int gathered_ = kOff;
  int first_ = kOff;
  int second_ = kOn;
  int entries_ = 0;
  bool anySettable_ = false;
};

// What the password dialogs share: the password and confirmation edits with their
// character filter, the confirmation compare, and the writing to every device.
class CDevicePasswordDialog : public CDialogEx {
  Q_OBJECT

 public:
  ~CDevicePasswordDialog() override;

  CMaskEdit* PasswordEdit() const { return password_; }
  CMaskEdit* ConfirmEdit() const { return confirm_; }

 protected:
  // The control ids and the longest password read from an edit; whether the edits start
  // with the devices' common current password (else empty: "unchanged").
  struct Ids {
    int passwordLabel, password, confirmLabel, confirm;
    int longest;
    bool showCurrent;
  };
  // `mask`: the levels whose current password the devices are asked for.
  CDevicePasswordDialog(uint32_t templateId, const Ids& ids, uint16_t mask, CTaskCommWizData* list, QWidget* parent);

  // Where the checks go (above the edits), and the row of buttons.
  QVBoxLayout* CheckArea() const { return checks_; }
  QHBoxLayout* ButtonRow() const { return buttons_; }
  CTaskCommWizData* List() const { return list_; }

  // The entry of a device item that the dialog works on; null when it has none.
  virtual const PASSWORD_ENTRY* EntryOf(const CTaskCommWizDataItem& item) const = 0;
  // Opening: every entry in turn, then the number taken (-1: the dialog has no list).
  virtual void TakeEntry(const PASSWORD_ENTRY& entry) = 0;
  virtual void ShowEntries(int count) = 0;
  // Whether some check asks for protection (the password then must be confirmed).
  virtual bool Protects() const = 0;
  // The levels that the password of `entry` guards after OK.
  virtual uint16_t NewLevels(const PASSWORD_ENTRY& entry) const = 0;
  // A password refused before the confirmation is compared (the station's rule).
  virtual bool Refuses(const std::string& /*password*/) { return false; }

  bool OnInitDialog() override;
  void OnOK() override;
  // Fills the dialog from the devices.
  void Load();
  void EnableEdits(bool enable);
  // Back to the initial text, unmodified, the focus on the password edit.
  void ResetEdits();

 private:
  CTaskCommWizData* list_;
  Ids ids_;
  uint16_t mask_;
  QVBoxLayout* checks_;
  QHBoxLayout* buttons_;
  QLabel* passwordLabel_;
  QLabel* confirmLabel_;
  CMaskEdit* password_;
  CMaskEdit* confirm_;
  bool caseSensitive_ = false;
  std::string initial_;
};

class CWizPage_ProgReaderPassword : public CDevicePasswordDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5540;
  static constexpr uint16_t kAccessMask = 0x1107;

  CWizPage_ProgReaderPassword(CTaskCommWizData* list, QWidget* parent = nullptr);

  // The controls, for the pages' tests.
  CProtectionCheck* RestrictBox() const { return restrict_; }
  int16_t FixedState() const { return static_cast<int16_t>(restrict_->First()); }
  int16_t AlternateState() const { return static_cast<int16_t>(restrict_->Second()); }

 protected:
  CWizPage_ProgReaderPassword(uint32_t templateId, const Ids& ids, int restrictId, CTaskCommWizData* list,
                              QWidget* parent);
  const PASSWORD_ENTRY* EntryOf(const CTaskCommWizDataItem& item) const override;
  void TakeEntry(const PASSWORD_ENTRY& entry) override;
  void ShowEntries(int count) override;
  bool Protects() const override;
  uint16_t NewLevels(const PASSWORD_ENTRY& entry) const override;

 private:
  CProtectionCheck* restrict_;
};

// The base station's dialog: the same with its own controls, at most 8 characters read,
// and a password of exactly four digits.
class CWizPage_ProgTeskPassword : public CWizPage_ProgReaderPassword {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 30028;

  CWizPage_ProgTeskPassword(CTaskCommWizData* list, QWidget* parent = nullptr);

 protected:
  bool Refuses(const std::string& password) override;
};
