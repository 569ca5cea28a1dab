// The modeless dialog a print job shows while it runs: the document, printer, port and
// page, with Cancel. Cancel sets the process-wide abort flag the job checks between pages.
#pragma once

#include <QString>

#include <atomic>

#include "program/framework/dialog_base.h"

class QLabel;

class CPrintStatusDialog : public fw::CDialogBase {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 30722;

  // Clears the abort flag.
  explicit CPrintStatusDialog(QWidget* parent);

  void SetDocumentName(const QString& name);
  void SetPrinter(const QString& printer, const QString& port);
  void SetPage(unsigned page);

  // The abort procedure of a print job: handles waiting events until the flag is set or
  // none waits; true once the job is to stop.
  static bool AbortRequested();
  static void RequestAbort() { s_abort.store(true); }

 protected:
  void OnCancel() override;

 private:
  static std::atomic<bool> s_abort;
  QLabel* document_;
  QLabel* printer_;
  QLabel* port_;
  QLabel* page_;
};
