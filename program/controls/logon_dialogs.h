// The logon and password dialogs: CLogonDlg logs a user on against the user database,
// CUserPasswordDlg changes the logged-on user's password, and CConfirmPassword asks for
// the password of a protected logger. Typed passwords are taken out of their edits,
// handed on and wiped; the edits are emptied.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "program/controls/dialog_ex.h"

class CBrenic;
class CUserSession;
class QLineEdit;

// The name of the user running the program, from the system's user database (not from
// the environment, which anybody can set); empty when it has none.
QString OsUserName();
// The edit's text as UTF-16, the copies made on the way wiped; the caller wipes the
// result (WipeText) once it is used.
std::u16string SecretText(const QLineEdit* edit);
// The same, and the edit is emptied (ClearSecretEdit).
std::u16string TakeSecretText(QLineEdit* edit);

class CLogonDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 770;
  static constexpr int kIdUserName = 771;
  static constexpr int kIdPassword = 772;
  static constexpr int kMaxNameChars = 63;
  static constexpr int kMaxPasswordChars = 31;
  // Attempts when the user policy sets no limit.
  static constexpr int kDefaultAttempts = 3;

  explicit CLogonDlg(CUserSession& session, QWidget* parent = nullptr);

  int Attempts() const { return attempts_; }
  int AttemptLimit() const { return limit_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CUserSession& session_;
  QLineEdit* name_;
  QLineEdit* password_;
  int attempts_ = 0;
  int limit_;
};

class CUserPasswordDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 780;
  static constexpr int kIdUserName = 781;
  static constexpr int kIdCurrent = 782;
  static constexpr int kIdNew = 783;
  static constexpr int kIdConfirm = 784;

  explicit CUserPasswordDlg(CUserSession& session, QWidget* parent = nullptr);

 protected:
  void OnOK() override;

 private:
  CUserSession& session_;
  QLineEdit* current_;
  QLineEdit* new_;
  QLineEdit* confirm_;
};

// What the password dialog shows of the logger it asks for.
struct LoggerIdentity {
  QString description;
  QString serialNumber;
  QString productCode;
};

class CConfirmPassword : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 7900;
  static constexpr int kIdDescription = 7901;
  static constexpr int kIdSerialNumber = 7902;
  static constexpr int kIdProductCode = 7903;
  static constexpr int kIdPassword = 7904;
  static constexpr int kIdUserName = 7905;

  // `buffer` of `bufferSize` bytes receives the typed password (in the system code
  // page) on OK: at most the longer length limit of the device's password `index`, and
  // never more than the buffer holds with its terminator. With `userName`, the dialog
  // logs a user on at an instrument that keeps its own users: it asks for the user's
  // name too, which `userName` (`userNameSize` bytes) receives the same way.
  CConfirmPassword(CBrenic* device, const LoggerIdentity& identity, char* buffer, size_t bufferSize,
                   uint32_t index, QWidget* parent = nullptr, char* userName = nullptr, size_t userNameSize = 0);

  // The characters the password may have (the device's longer limit).
  int PasswordLimit() const { return limit_; }

 protected:
  void OnOK() override;

 private:
  char* buffer_;
  size_t bufferSize_;
  int limit_ = 0;
  QLineEdit* password_;
  char* userName_;
  size_t userNameSize_;
  QLineEdit* name_ = nullptr;
};
