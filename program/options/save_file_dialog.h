// The program's file dialogs over Qt's own (non-native) file dialog.
//
// CSaveFileDialog is the save dialog of the document's Save As and export: below the
// usual controls it offers the report language of an export, its two time columns and
// UTF-16 text, each enabled only for the types that use it, and it keeps the file
// name's extension in step with the chosen type. CPathDialog picks a folder.
#pragma once

#include <QFileDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "program/document_ui/save_as_prompt.h"

class QCheckBox;
class QLabel;
class CMyComboBox;

class CSaveFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // The added controls' template, and the dialog's help topic.
  static constexpr uint32_t kTemplate = 370;
  // Control ids of the added controls.
  static constexpr int kLanguageLabel = 371;
  static constexpr int kLanguageCombo = 372;
  static constexpr int kElapsedTimeBox = 373;
  static constexpr int kDateTimeBox = 374;
  static constexpr int kUnicodeBox = 30167;
  // Filter indexes of the document's types.
  static constexpr int kCompactFile = 1;
  static constexpr int kCommaDelimited = 2;
  static constexpr int kFormattedText = 3;
  static constexpr int kSylk = 4;
  static constexpr int kTabDelimited = 5;

  // Whether the communications library writes reports in a primary language; null when
  // the library has no such export.
  using LanguageQuery = std::function<int32_t(uint32_t primaryLanguage)>;

  CSaveFileDialog(const QString& fileName, const std::vector<SaveAsFilter>& filters, QWidget* parent = nullptr);

  // The communications library's question (the program's library unless set).
  void SetLanguageQuery(LanguageQuery query) { languageQuery_ = std::move(query); }
  // Fills the language list and shows the members in the added controls; runs once
  // before the dialog is first shown.
  void InitControls();
  // A new type was chosen (filter index from 1): the added controls and the file name's
  // extension follow it.
  void OnTypeChange(int filterIndex);
  int FilterIndex() const { return filterIndex_; }

  // What the caller reads after OK.
  uint32_t m_reportLanguage = 9;
  bool m_elapsedTime = true;
  bool m_dateAndTime = true;
  bool m_unicode = false;

  // The question of the program's communications library; null when it lacks the export.
  static LanguageQuery ProgramLanguageQuery();

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString CurrentFileName() const;

  std::vector<SaveAsFilter> filters_;
  LanguageQuery languageQuery_;
  QLabel* languageLabel_;
  CMyComboBox* languages_;
  QCheckBox* elapsed_;
  QCheckBox* dateTime_;
  QCheckBox* unicode_;
  int filterIndex_ = 1;
  bool initialised_ = false;
};

// The save dialog as the document's Save As question.
class CSaveFileDialogPrompt : public CSaveAsPrompt {
 public:
  bool Ask(const SaveAsRequest& request, SaveAsChoice& choice, QWidget* parent) override;
};

class CPathDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit CPathDialog(QWidget* parent = nullptr);
  // The folder the user opened; empty after Cancel. Starts in `initialFolder` when that
  // is an existing folder.
  QString Run(const QString& initialFolder);
};
