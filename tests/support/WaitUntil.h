#pragma once
// Waiting for something another process or thread brings about: the condition is polled until
// it holds or the time limit has passed.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// True as soon as `done()` holds; false when it still does not after `limit`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace testsupport
