// The document's questions answered by its dialogs: the restricted file access dialog, the
// save question as a message box, the Save As prompt, the sheets of File Properties and
// Digital Signatures, and the desktop's mail program. Each opens over the main window.
#pragma once

#include <functional>

#include "program/document/document_prompts.h"

class QWidget;

class CDocumentDialogs : public CDocumentPrompts {
 public:
  bool AskFilePassword(const QString& path, char* buffer, size_t length) override;
  int AskSaveChanges(const QString& question) override;
  bool AskSaveAs(const SaveAsRequest& request, SaveAsChoice& choice) override;
  void ShowProperties(CBrenicDoc& document) override;
  void ShowSignatures(CBrenicDoc& document) override;
  bool CanSendMail() override;
  void SendMail(CBrenicDoc& document) override;
  // The trip synchronisation of the layer that gives it (SetTripSynchronisation).
  bool SynchroniseTrip(CLogger& logger, CLoggerSelection& selection) override;
  // Synchronisation Settings (CEditSyncDlg).
  bool EditSynchronisation(CLoggerSelection& selection) override;
};

// Makes the dialogs the document's prompts for the rest of the run.
void InstallDocumentDialogs();

// How a trip is lined up with the others when it joins a document that shows loggers
// already: the wizard of the layer above, given before start-up. True when the logger was
// added to the selection. Without one no trip joins another.
using TripSynchronisation = std::function<bool(CLogger& logger, CLoggerSelection& selection, QWidget* parent)>;
void SetTripSynchronisation(TripSynchronisation run);
