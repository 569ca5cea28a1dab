// What the tests of the document's dialogs share: the dialogs installed as the document's
// prompts, with Save As answered by the test.
#pragma once

#include "program/document/document_prompts.h"
#include "program/document_ui/document_dialogs.h"
#include "program/document_ui/save_as_prompt.h"

namespace uitest {

// While it lives, the document asks the user through its dialogs, and Save As through
// `saveAs`.
class DialogsAsPrompts {
 public:
  explicit DialogsAsPrompts(CSaveAsPrompt& saveAs) {
    InstallDocumentDialogs();
    SetSaveAsPrompt(&saveAs);
  }
  ~DialogsAsPrompts() {
    SetSaveAsPrompt(nullptr);
    SetDocumentPrompts(nullptr);
  }
  DialogsAsPrompts(const DialogsAsPrompts&) = delete;
  DialogsAsPrompts& operator=(const DialogsAsPrompts&) = delete;
};

}  // namespace uitest
