// Keeps the host's windows alive while the library works on the host's thread: the
// host registers a pump from its GUI thread, and every wait and every progress report
// without a callback on that thread runs it.
#pragma once

#include "vmapi.h"

// Registers the host's pump for the calling thread; null removes it.
void SetMessagePumpHook(VMAPI_MESSAGE_PUMP pump);

// Gives up the rest of the time slice, then runs the host's pump when one is set and this
// is the thread that registered it.
void PumpMessages();
