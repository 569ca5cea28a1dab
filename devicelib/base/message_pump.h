// Keeps the host's windows alive while the library works on the host's thread: the
// host registers a pump once for the process, and every wait and every progress
// report without a callback runs it.
#pragma once

#include "vmapi.h"

void SetMessagePumpHook(VMAPI_MESSAGE_PUMP pump);

// Registers the host's pump for the calling thread; null removes it.
// Gives up the rest of the time slice, then runs the host's pump when one is set and this
// is the thread that registered it.
void PumpMessages();
