#pragma once
// Ending the application the way the wizard's Cancel, Quit and Finish buttons do: at once,
// with nothing asked or saved.

namespace platform {

// Ends the application's event loop with exit status 0; the program's main() then returns.
void terminateApplication();

// For main(), after the event loop has returned: a USB probe cannot be interrupted and may
// still be running on the thread pool, which Qt would otherwise wait for on the way out (up to
// one whole query exchange). Returns true when the process should end without waiting.
bool backgroundWorkStillRunning();

} // namespace platform
