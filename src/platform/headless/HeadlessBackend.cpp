#include "platform/headless/HeadlessBackend.h"

#include "platform/core/MainQueue.h"

namespace platform::headless {

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    MainQueue::Drain();
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        MainQueue::WaitAndDrain(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

} // namespace platform::headless
