// A request to end the program from outside (SIGTERM from the session manager or `kill`,
// SIGHUP when the session or terminal goes, SIGINT from the terminal) ends it as File >
// Exit does: the main window closes, which offers modified documents for saving, and the
// run ends through ExitInstance, which writes the settings. Without a main window the
// event loop just ends. Open modal dialogs are closed first, one that insists on an
// answer too: the request is not a question the user may refuse. Start-up asks
// TerminationRequested between its steps and goes no further once it holds.
#pragma once

namespace fw {

// Installs the handlers once for the process; later calls do nothing. Needs the
// QApplication to exist. False when the signal pipe could not be made.
bool InstallTerminationHandler();

// True once a request to end arrived; it stays so for the rest of the run.
bool TerminationRequested();

// Goes on with the end of a request that arrived while no event loop could finish it (during
// start-up): from the next turn of the event loop.
void ContinueTermination();

}  // namespace fw
