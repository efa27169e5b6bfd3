#pragma once
// Message boxes as GtkMessageDialogs: plain dialogs without an owner, shown on the main thread
// whichever thread asks. Only the caller waits until the box is closed; the windows stay usable
// meanwhile.

namespace platform::gtk {

void InstallMessageBoxes();

}  // namespace platform::gtk
