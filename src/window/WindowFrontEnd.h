#pragma once
// The launcher with its window: MainForm, then MainFormFG, and the GTK loop until the
// application quits. GTK must have been opened (platform::gtk::Open).

namespace window {

// Returns the process exit code.
int Run();

} // namespace window
