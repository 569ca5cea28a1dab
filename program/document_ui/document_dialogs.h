// The document's questions answered by its dialogs: the restricted file access dialog, the
// save question as a message box, the Save As prompt, the sheets of File Properties and
// Digital Signatures, and the desktop's mail program. Each opens over the main window.
#pragma once

#include "program/document/document_prompts.h"

class CDocumentDialogs : public CDocumentPrompts {
 public:
  bool AskFilePassword(const QString& path, char* buffer, size_t length) override;
  int AskSaveChanges(const QString& question) override;
  bool AskSaveAs(const SaveAsRequest& request, SaveAsChoice& choice) override;
  void ShowProperties(CBrenicDoc& document) override;
  void ShowSignatures(CBrenicDoc& document) override;
  bool CanSendMail() override;
  void SendMail(CBrenicDoc& document) override;
};

// Makes the dialogs the document's prompts for the rest of the run.
void InstallDocumentDialogs();
