#pragma once
// Ending the application the way the wizard's Cancel, Quit and Finish buttons do: at once,
// with nothing asked or saved.

namespace installer::platform {

// Ends the application's event loop with exit status 0; the program's main() then returns.
void terminateApplication();

} // namespace installer::platform