// Digital signatures of a saved data file on screen and paper: the signature list of one
// logger's file with Add and Print, the two dialogs in which the logged-on user signs (from
// the list, and offered after a download), and the printed list.
//
// The signer is always the logged-on user of the session, the meanings offered are the
// user's group names, and when the policy asks for it the user's password is checked
// again through the library. Wrong passwords are counted by the session, so closing and
// reopening a dialog gives no fresh guesses.
#pragma once

#include <QString>
#include <QWidget>

#include "program/document/file_signatures.h"
#include "program/framework/dialog_base.h"

class CBrenicDoc;
class CLogger;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTreeWidget;

// Lines of the printed list on one page: (page height - h x header lines + 1) / h, at
// least 1.
int SignatureLinesPerPage(int pageHeight, int lineHeight, bool instrumentLine);
// Prints pages `from` to `to` (clamped to the pages there are; 0, 0 for all) of the
// logger's signatures on `printer`. False when the job could not start or was aborted.
bool PrintSignatures(CLogger* logger, QPrinter& printer, int from = 0, int to = 0);

class CFileDigiSignPropPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kListId = 11001;
  static constexpr int kReasonId = 30118;
  static constexpr int kAddId = 11002;
  static constexpr int kPrintId = 11003;

  CFileDigiSignPropPage(CLogger* logger, CBrenicDoc* document);

  QTreeWidget* List() const { return list_; }
  void OnAdd();
  void OnPrint();

 private:
  void FillList();
  void AddRow(const QString& user, const QString& meaning, const QString& time);

  CLogger* logger_;
  CBrenicDoc* document_;
  QTreeWidget* list_;
  QLabel* reason_;
  QPushButton* add_;
  QPushButton* print_;
};

// The two signing dialogs share their checks.
class CSignatureDialog : public fw::CDialogBase {
  Q_OBJECT

 public:
  // The meaning chosen; empty when no signature is to be added.
  const QString& Meaning() const { return meaning_; }

 protected:
  // `allowedWrong`: wrong passwords after which the dialog gives up.
  CSignatureDialog(uint32_t templateId, CBrenicDoc* document, QWidget* parent, int userId, int passwordId,
                   int meaningId, int extraWrong, bool automatic);
  bool OnInitDialog() override;
  void OnOK() override;

  QLineEdit* user_;
  QLineEdit* password_;
  QComboBox* meanings_;

 private:
  CBrenicDoc* document_;
  int extraWrong_;
  bool automatic_;
  QString meaning_;
};

class CDigitalSignDlg : public CSignatureDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 11010;
  CDigitalSignDlg(CBrenicDoc* document, QWidget* parent);
};

class CAutoDigitalSignatureDlg : public CSignatureDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 30009;
  CAutoDigitalSignatureDlg(CBrenicDoc* document, QWidget* parent);
};
