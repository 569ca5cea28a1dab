// What the document asks of the user: the password of a protected file, whether to save
// a changed logger, a Save As name and type, and the File Properties, Digital Signatures
// and Send Mail commands, which show windows of their own. The document's dialogs answer
// once the application has installed them at start-up; until then nobody is asked and
// every question gets the answer that changes nothing: a protected file stays closed, a
// changed logger is neither saved nor given up, Save As is cancelled, the commands show
// nothing, mail cannot be sent, no trip is linked to others and no offset changes.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class CBrenicDoc;
class CLogger;
class CLoggerSelection;

struct SaveAsFilter {
  QString text;     // "Logger Compact Files"
  QString pattern;  // "*.lcf"
};

struct SaveAsRequest {
  std::vector<SaveAsFilter> filters;  // filter n is filters[n - 1]
  int filterIndex = 1;
  QString initialName;    // a file name, or a path in an existing folder
  QString initialFolder;  // empty: the dialog's own choice
};

struct SaveAsChoice {
  QString path;
  int filterIndex = 1;
  uint16_t language = 9;  // primary language id of the report texts
  bool elapsedTime = true;
  bool dateAndTime = true;
  bool unicode = false;
};

class CDocumentPrompts {
 public:
  virtual ~CDocumentPrompts() = default;
  // The password of the protected data file `path`: `buffer` holds `length` + 1 bytes
  // and receives the typed text, cut to `length` and terminated. False when the user
  // cancelled.
  virtual bool AskFilePassword(const QString& path, char* buffer, size_t length) = 0;
  // The question whether to save a changed logger: fw::kIdYes, fw::kIdNo or fw::kIdCancel.
  virtual int AskSaveChanges(const QString& question) = 0;
  // A file name and type for Save As; false when the user cancelled.
  virtual bool AskSaveAs(const SaveAsRequest& request, SaveAsChoice& choice) = 0;
  // File Properties and Digital Signatures: the sheet of the document's loggers.
  virtual void ShowProperties(CBrenicDoc& document) = 0;
  virtual void ShowSignatures(CBrenicDoc& document) = 0;
  // Send Mail: whether mail can be sent at all, and the sending of the loggers.
  virtual bool CanSendMail() = 0;
  virtual void SendMail(CBrenicDoc& document) = 0;
  // How the trip of `logger` lines up with those of the loggers `selection` holds: the
  // user chooses, and the logger is added to the selection (showing no sensor yet) with
  // the offset that follows. False when the user cancelled: nothing was added.
  virtual bool SynchroniseTrip(CLogger& logger, CLoggerSelection& selection) = 0;
  // The offsets of the selection's loggers, reviewed and changed by the user; true when
  // the user confirmed (the offsets may have changed), false when nothing changed.
  virtual bool EditSynchronisation(CLoggerSelection& selection) = 0;
};

// The prompts in use: the installed ones, else those that ask nobody.
CDocumentPrompts& GetDocumentPrompts();
// Installs prompts (null: none again); the caller keeps them alive while installed.
void SetDocumentPrompts(CDocumentPrompts* prompts);
