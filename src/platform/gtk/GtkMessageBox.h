#pragma once
// Message boxes as GtkMessageDialogs: shown on the main thread whichever thread asks, the
// caller blocked until the box is closed.

namespace platform::gtk {

void InstallMessageBoxes();

}  // namespace platform::gtk
