// The application's printer: one printer for the whole run, chosen with Print Setup and
// used as the starting point of every printout (reports, graphs, the signature list), so
// that the printer, paper and orientation a user chose hold until they choose again. A
// printout's own print dialog starts from it and what the user chooses there stays too.
#pragma once

class QPrinter;

namespace fw {

// The printer every printout starts from; made (the system's default printer, at the
// printer's own resolution) on first use.
QPrinter& AppPrinter();

}  // namespace fw
