/*
 * Each timer starts and stops its ticks on the current backend. Running timers are listed so that
 * SetTimerBackend can stop them all on the old backend, switch, and start them on the new one. Arm
 * and Disarm do nothing when already in that state, because handle_ is 0 exactly when the timer is
 * not armed.
 */
#include "platform/controls/Timer.h"

#include "platform/headless/HeadlessBackend.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

TimerBackend* installed = nullptr;
// Running timers, so that a backend installed later takes them over. Main thread only.
std::vector<TTimer*>& RunningTimers()
{
    static std::vector<TTimer*> timers;
    return timers;
}

}  // namespace

TimerBackend& CurrentTimerBackend()
{
    return installed ? *installed : headless::Timers();
}

void SetTimerBackend(TimerBackend* backend)
{
    // A copy, because Disarm and Arm edit the list while these loops run.
    const std::vector<TTimer*> running = RunningTimers();
    for (TTimer* timer : running)
        timer->Disarm();
    installed = backend;
    for (TTimer* timer : running)
        timer->Arm();
}

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    // Arms at once, since a new timer is enabled with a 1000 ms interval.
    Update();
}

TTimer::~TTimer()
{
    Disarm();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(unsigned interval)
{
    if (interval_ == interval)
        return;
    interval_ = interval;
    // Disarming first makes Arm, which returns early while a handle exists, start a new period
    // with the new interval.
    Disarm();
    Update();
}

void TTimer::Update()
{
    if (enabled_ && interval_ > 0)
        Arm();
    else
        Disarm();
}

void TTimer::Arm()
{
    if (handle_ != 0)
        return;
    // Only `this` is captured: the timer stops its backend entry before it goes away.
    handle_ = CurrentTimerBackend().Start(interval_, [this] { OnTimer(this); });
    RunningTimers().push_back(this);
}

void TTimer::Disarm()
{
    if (handle_ == 0)
        return;
    // Must be the backend that started the handle; SetTimerBackend disarms every timer before
    // switching to keep this true.
    CurrentTimerBackend().Stop(handle_);
    handle_ = 0;
    auto& running = RunningTimers();
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

}  // namespace platform
