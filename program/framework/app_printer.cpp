#include "program/framework/app_printer.h"

#include <QPrinter>

namespace fw {

QPrinter& AppPrinter() {
  // Made on first use, after the QApplication, and never destroyed: the choice outlives
  // every window, and a printer torn down after the application has gone would reach for
  // a print system that is gone too.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

}  // namespace fw
