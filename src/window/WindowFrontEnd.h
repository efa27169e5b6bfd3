#pragma once
// The launcher with its window: MainForm, then MainFormFG, and the GTK loop until the
// application quits. Where the platform has no window yet, Open always fails and the launcher
// runs in the terminal.

namespace window {

// Opens the desktop for the window (GTK on its display); false when there is none.
bool open(int& argc, char**& argv);
// Returns the process exit code. Open must have succeeded.
int run();

}  // namespace window
