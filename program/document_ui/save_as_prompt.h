// The dialog in which Save As asks for a file name and type, and for the exports the
// report language, the two time columns and UTF-16 text (see CDocumentPrompts::AskSaveAs).
// The program's save-file dialog answers it; until that dialog is installed a plain file
// dialog does, with the export choices at their defaults (both time columns, 8-bit text,
// the display language when the library reports in it, else English).
#pragma once

#include <cstdint>

#include "program/document/document_prompts.h"

class QWidget;

class CSaveAsPrompt {
 public:
  virtual ~CSaveAsPrompt() = default;
  // False when the user cancelled.
  virtual bool Ask(const SaveAsRequest& request, SaveAsChoice& choice, QWidget* parent) = 0;
};

// The prompt in use (the plain one unless another was installed).
CSaveAsPrompt& GetSaveAsPrompt();
// Installs a prompt (null: the plain one again); the caller keeps it alive.
void SetSaveAsPrompt(CSaveAsPrompt* prompt);

// The report language the plain prompt chooses: the display language's primary id when
// it is one of the library's nine report languages, else English (9).
uint16_t DefaultReportLanguage();
