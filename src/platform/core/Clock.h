#pragma once
// The performance counter: steady-clock ticks and their frequency.

#include <chrono>
#include <cstdint>

namespace platform {

inline std::int64_t PerformanceCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline std::int64_t PerformanceFrequency()
{
    return 1000000000;
}

}  // namespace platform
