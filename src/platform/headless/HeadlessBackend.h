#pragma once
// The headless backend: the main-thread loop for tests and for the terminal front end.

#include <chrono>
#include <functional>

namespace platform::headless {

// Serves the main-thread queue until `done` returns true or the timeout passes. Returns
// whether `done` became true.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::hours(24));

} // namespace platform::headless
