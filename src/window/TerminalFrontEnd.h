#pragma once
// The launcher without a window: the same run on the same engine, its status lines on standard
// output and its amounts and speed on standard error.

namespace terminal {

// Runs one update of the launcher's folder (whatever the working folder is) with the settings
// already loaded. Returns the
// process exit code: 0 when the run ended with "You may start the game" or "All files are up
// to date" (or handed over to a new build of the launcher), 2 for any other end.
int run_update();

}  // namespace terminal
