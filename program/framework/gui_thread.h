// Work handed to the GUI thread from any thread. The work waits in a queue of ours,
// guarded by a mutex of ours, and a bare wake-up goes through Qt's event queue: so the
// hand-over is one that ThreadSanitizer can see (Qt is not built for it, and its own
// locks are invisible to it).
#pragma once

#include <functional>

namespace fw {

// What posted work is to whoever ends the workers.
enum class GuiWork {
  // Something handed over (a finished task and what it read, a logger to delete): it
  // must be done before what it needs goes away, so ending the workers does it.
  kHandOver,
  // Word for the user or a window (a message box, a question, fresh values): only the
  // event loop runs it. It must hold nothing that has to go before the workers end.
  kNotice,
};

// Runs `work` on the GUI thread when its event loop next turns, after the work posted
// before it. False, and the work dropped unrun, while no application exists.
bool PostToGuiThread(std::function<void()> work, GuiWork kind = GuiWork::kHandOver);
// Runs, on the GUI thread, the hand-overs posted so far without waiting for the event
// loop: whoever ends the workers completes what they handed over (the loggers they let go
// of last among it) before what that needs goes away. The notices wait for the event
// loop, so that no box opens inside the end of the workers. Nothing elsewhere.
void RunHandOvers();
// Whether the caller runs on the GUI thread (also while no application exists: then the
// caller is the only thread that may make widgets).
bool IsGuiThread();

}  // namespace fw
