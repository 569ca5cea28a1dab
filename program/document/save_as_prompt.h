// The question Save As asks: a file name and type, and for the exports the report
// language, the two time columns and UTF-16 text. The program's save-file dialog answers
// it; until that dialog is installed a plain file dialog does, with the export choices at
// their defaults (both time columns, 8-bit text, the display language when the library
// reports in it, else English).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QWidget;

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
