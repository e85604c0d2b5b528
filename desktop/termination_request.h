#pragma once
// The program's own "end now" (SIGTERM, the session ending): set from a signal
// handler, read by every start-up step, wait loop and request of the desktop program.

namespace kalvex {

// Async-signal-safe.
void RequestTermination();
bool TerminationRequested();
// Clears the request (tests only).
void ResetTerminationForTesting();

}  // namespace kalvex
