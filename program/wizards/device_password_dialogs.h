// The password dialogs of the reader and base-station configuration pages: they set or
// remove the password that guards the reader-level access (mask 0x1107) of every checked
// device at once, and write it to the devices as soon as the user presses OK.
//
// "Restrict Access" has three states: checked (protect), unchecked (no protection) and
// undetermined (each device keeps its protection). A device whose protection cannot be
// switched makes the box alternate between that device's fixed state and undetermined.
#pragma once

#include <string>

#include "program/controls/dialog_ex.h"

class CMaskEdit;
class CTaskCommWizData;
class QCheckBox;
class QLabel;

class CWizPage_ProgReaderPassword : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5540;
  static constexpr uint16_t kAccessMask = 0x1107;

  CWizPage_ProgReaderPassword(CTaskCommWizData* list, QWidget* parent = nullptr);
  ~CWizPage_ProgReaderPassword() override;

  // The controls, for the pages' tests.
  QCheckBox* RestrictBox() const { return restrict_; }
  CMaskEdit* PasswordEdit() const { return password_; }
  CMaskEdit* ConfirmEdit() const { return confirm_; }
  int16_t FixedState() const { return fixed_; }
  int16_t AlternateState() const { return alternate_; }

 protected:
  // The control ids and the longest password read from an edit.
  struct Ids {
    int passwordLabel, password, confirmLabel, confirm, restrict;
    int longest;
  };
  CWizPage_ProgReaderPassword(uint32_t templateId, const Ids& ids, CTaskCommWizData* list, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  // A password refused before the confirmation is compared (the station's rule).
  virtual bool Refuses(const std::string& /*password*/) { return false; }
  // Back to the initial text, the focus on the password edit.
  void ResetEdits();

 private:
  void Load();
  void OnRestrictClicked();
  int State() const;
  void ShowState(int state);
  void EnableEdits(bool enable);

  CTaskCommWizData* list_;
  Ids ids_;
  QLabel* passwordLabel_;
  QLabel* confirmLabel_;
  CMaskEdit* password_;
  CMaskEdit* confirm_;
  QCheckBox* restrict_;
  int16_t fixed_ = 0;
  int16_t alternate_ = 1;
  uint16_t caseSensitive_ = 0;
  std::string initial_;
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
