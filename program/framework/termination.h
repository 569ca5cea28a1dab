// A request to end the program from outside (SIGTERM from the session manager or `kill`,
// SIGINT from the terminal) ends it as File > Exit does: the main window closes, which
// offers modified documents for saving, and the run ends through ExitInstance, which
// writes the settings. Without a main window the event loop just ends.
#pragma once

namespace fw {

// Installs the handlers once for the process; later calls do nothing. Needs the
// QApplication to exist. False when the signal pipe could not be made.
bool InstallTerminationHandler();

}  // namespace fw
