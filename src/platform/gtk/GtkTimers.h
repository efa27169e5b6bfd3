#pragma once
// TTimer's ticks on GLib time-outs of the main loop.

namespace platform::gtk {

// Makes GLib time-outs the timer backend; timers already running move over.
void InstallTimers();

}  // namespace platform::gtk
