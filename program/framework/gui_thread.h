// Work handed to the GUI thread from any thread. The work waits in a queue of ours,
// guarded by a mutex of ours, and a bare wake-up goes through Qt's event queue: so the
// hand-over is one that ThreadSanitizer can see (Qt is not built for it, and its own
// locks are invisible to it).
#pragma once

#include <functional>

namespace fw {

// Runs `work` on the GUI thread when its event loop next turns, after the work posted
// before it. False, and the work dropped unrun, while no application exists.
bool PostToGuiThread(std::function<void()> work);
// Runs, on the GUI thread, the work posted so far without waiting for the event loop:
// whoever ends the workers runs what they handed over (the loggers they let go of last
// among it) before what that work needs goes away. Nothing elsewhere.
void RunPostedWork();
// Whether the caller runs on the GUI thread (also while no application exists: then the
// caller is the only thread that may make widgets).
bool IsGuiThread();

}  // namespace fw
