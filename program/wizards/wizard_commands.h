// The task wizards' commands in the application: Program and Configure (821), Restart (822),
// Logger > Download (823), Show Current Readings (824); and the trip synchronisation wizard for
// the documents. The wizards' tasks are abandoned and joined
// when the event loop ends, before the communications library is unloaded.
#pragma once

class CAppServices;

void InstallWizardCommands(CAppServices& app);
