// "Restricted File Access": asks for the password of a protected data file while a
// document opens it. It checks nothing itself; the document tries the password.
#pragma once

#include <QString>

#include <cstddef>

#include "program/framework/dialog_base.h"

class QLabel;
class QLineEdit;

class CFileAccessDialog : public fw::CDialogBase {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 350;
  static constexpr int kTextId = 351;
  static constexpr int kPasswordId = 352;

  // `buffer` holds passwordLength + 1 bytes; OK copies the typed text into it, cut to
  // the password length and terminated.
  CFileAccessDialog(const QString& path, char* buffer, size_t passwordLength, QWidget* parent);
  ~CFileAccessDialog() override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QString path_;
  char* buffer_;
  size_t length_;
  QLabel* text_;
  QLineEdit* password_;
};
