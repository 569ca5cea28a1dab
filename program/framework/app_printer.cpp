#include "program/framework/app_printer.h"

#include <QPageSetupDialog>
#include <QPrinter>

namespace fw {

QPrinter& AppPrinter() {
  // Made on first use, after the QApplication, and never destroyed: the choice outlives
  // every window, and a printer torn down after the application has gone would reach for
  // a print system that is gone too.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

bool DoPrintSetup(QWidget* parent) {
  QPageSetupDialog dialog(&AppPrinter(), parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace fw
