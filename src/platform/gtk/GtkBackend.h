#pragma once
// The GTK front end's start and main loop. Open() brings GTK up on X11 and installs the
// backends every part of the platform layer asks for: the main-thread queue is drained by the
// GLib loop (a post from any thread wakes it), timers run on GLib time-outs, message boxes are
// GtkMessageDialogs, and the application's quit request ends the loop.

#include <string>
#include <vector>

namespace platform::gtk {

// The application id and the WM_CLASS of every window.
inline constexpr const char* kApplicationId = "vantmoor-launcher";

// Opens the display. False, with nothing installed, when there is none or GTK cannot open it:
// the caller then runs without a window. Uses the X11 backend unless the caller set
// GDK_BACKEND: two windows kept exactly over each other cannot be placed on Wayland.
bool Open(int& argc, char**& argv);

// The environment variables Open set for this process alone (GDK_BACKEND when the player had
// none): the programs the launcher starts leave them out and choose as the desktop would.
std::vector<std::string> VariablesNotPassedOn();

// Runs the main loop until the application's quit request (platform::Terminate) or Quit().
void RunLoop();
// Ends RunLoop; callable from any thread.
void Quit();

}  // namespace platform::gtk
