// The sheet of the document's File Properties and Digital Signatures: one tab per logger
// and OK and Cancel. The pages only show (or add signatures themselves), so the sheet has
// no Apply. Its one help topic covers every page.
#pragma once

#include <QString>

#include <QDialogButtonBox>

#include "program/framework/dialog_base.h"

class QTabWidget;

class CDocumentSheet : public fw::CDialogBase {
  Q_OBJECT

 public:
  // The help topic of the File Properties sheet (the signatures' is their dialog's).
  static constexpr uint32_t kHelpIdFileProperties = 11100;

  CDocumentSheet(const QString& caption, uint32_t helpId, QWidget* parent);
  // Takes the page.
  void AddPage(QWidget* page, const QString& title);
  QTabWidget* Tabs() const { return tabs_; }

 private:
  QTabWidget* tabs_;
};

// A dialog's OK and Cancel (and, when asked, Help) buttons with the texts of the string
// table; OK accepts and Cancel rejects the dialog.

QDialogButtonBox* MakeDialogButtons(fw::CDialogBase* dialog, bool withCancel, bool withHelp = false);
