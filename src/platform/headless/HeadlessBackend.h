#pragma once
// The headless backend: the main-thread loop for tests and for the terminal front end, its
// timers, and painting of controls into pictures.

#include "platform/controls/Timer.h"
#include "platform/graphics/Bitmap.h"

#include <chrono>
#include <functional>
#include <string>

namespace platform {
class TControl;
}

namespace platform::headless {

// Serves the main-thread queue and fires due timers until `done` returns true or the timeout
// passes. Returns whether `done` became true.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::hours(24));

// The timers of the headless loop (the backend in use while no front end installed its own).
TimerBackend& Timers();
// Runs the tick of every headless timer that is due, once each (missed periods are not made
// up). Returns how long until the next one is due; hours when none runs.
std::chrono::milliseconds FireDueTimers();

// Paints the control and its visible children (PaintControl) into a new picture of the
// control's size: pf32bit, transparent where nothing was painted.
TBitmap PaintToBitmap(TControl& control);
// The same, written as a PNG file with alpha. Raises platform::Exception when the file cannot
// be written or the control has no area.
void PaintToPng(TControl& control, const std::string& path);

}  // namespace platform::headless
