/*
 * Answers the questions a document raises by opening modal dialogs and sheets, and hands back the
 * user's choice as a bool or a button code. One static object is registered as the prompts, and
 * calls reach it through the CDocumentPrompts base. Trip synchronisation goes through a stored
 * function instead, which SetTripSynchronisation sets and SynchroniseTrip calls.
 */
#include "program/document_ui/document_dialogs.h"

#include <QDialog>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document_ui/digital_signatures.h"
#include "program/document_ui/document_sheet.h"
#include "program/document_ui/edit_sync_dlg.h"
#include "program/document_ui/file_access_dialog.h"
#include "program/document_ui/file_summary_pages.h"
#include "program/document_ui/mail_sender.h"
#include "program/document_ui/save_as_prompt.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/message_box.h"
#include "program/framework/win_app.h"
#include "program/binding/resource_module.h"

namespace {

// Null while there is no application object; the dialogs are then given no parent.
fw::CMDIFrameWnd* MainWindow() { return fw::AfxGetApp() != nullptr ? fw::AfxGetApp()->m_pMainWnd : nullptr; }

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// A function static is built on first use, so the setter works whatever the order in which globals
// are initialised.
TripSynchronisation& InstalledTripSynchronisation() {
  static TripSynchronisation run;
  return run;
}

}  // namespace

bool CDocumentDialogs::AskFilePassword(const QString& path, char* buffer, size_t length) {
  CFileAccessDialog dialog(path, buffer, length, MainWindow());
  return dialog.DoModal() == QDialog::Accepted;
}

int CDocumentDialogs::AskSaveChanges(const QString& question) {
  return fw::ShowMessage(question, fw::MsgIcon::Question, fw::kMbYesNoCancel);
}

bool CDocumentDialogs::AskSaveAs(const SaveAsRequest& request, SaveAsChoice& choice) {
  return GetSaveAsPrompt().Ask(request, choice, MainWindow());
}

void CDocumentDialogs::ShowProperties(CBrenicDoc& document) {
  CDocumentSheet sheet(DisplayText(231), CDocumentSheet::kHelpIdFileProperties, MainWindow());
  for (int i = 0; i < document.LoggerCount(); ++i) {
    CLogger* logger = document.Logger(i);
    if (QWidget* page = MakeFileSummaryPage(logger, &document)) sheet.AddPage(page, Qs(logger->GetSerialNumberText()));
  }
  sheet.DoModal();
}

void CDocumentDialogs::ShowSignatures(CBrenicDoc& document) {
  CDocumentSheet sheet(DisplayText(232), CDigitalSignDlg::kTemplateId, MainWindow());
  for (int i = 0; i < document.LoggerCount(); ++i) {
    CLogger* logger = document.Logger(i);
    // The serial number below is read through this pointer, so an entry without a logger has to be
    // skipped first.
    if (logger == nullptr) continue;
    sheet.AddPage(new CFileDigiSignPropPage(logger, &document), Qs(logger->GetSerialNumberText()));
  }
  sheet.DoModal();
}

bool CDocumentDialogs::CanSendMail() { return IsMailAvailable(); }

void CDocumentDialogs::SendMail(CBrenicDoc& document) { SendDocumentByMail(document); }

bool CDocumentDialogs::SynchroniseTrip(CLogger& logger, CLoggerSelection& selection) {
  const TripSynchronisation& run = InstalledTripSynchronisation();
  // Calling an empty std::function would throw, so the test comes first and the answer without one
  // is false.
  return run && run(logger, selection, MainWindow());
}

bool CDocumentDialogs::EditSynchronisation(CLoggerSelection& selection) {
  CEditSyncDlg dialog(selection, MainWindow());
  return dialog.DoModal() == QDialog::Accepted;
}

void SetTripSynchronisation(TripSynchronisation run) { InstalledTripSynchronisation() = std::move(run); }

void InstallDocumentDialogs() {
  // Static, because its address is handed out and must stay valid after this function returns.
  static CDocumentDialogs dialogs;
  SetDocumentPrompts(&dialogs);
}
