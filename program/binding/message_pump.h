// Keeps the windows of the user-interface thread alive during long work on it.
#pragma once

// Gives up the rest of the time slice, then, on the user-interface thread, handles every
// event that is waiting (a quit that arrives is kept for the main loop). Other threads
// have no windows to keep alive: for them it only yields.
void PumpMessages();
