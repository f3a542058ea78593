// The termination hook's shared half (private to the platform layer): the hook
// runs at most once, from whichever end comes first. Each backend adds its
// own ways a process is asked to stop.
#pragma once

namespace tsp::termination {

// Runs the installed hook unless it has run already (safe in a signal
// handler: two atomics and the hook).
void RunHookOnce();

// The backend's part, called once at the first InstallTerminationHook: makes
// the system's stop requests (signals, console events) call RunHookOnce and
// then end the process as they would have.
void InstallStopHandlers();

}  // namespace tsp::termination
