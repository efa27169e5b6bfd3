#pragma once
// TTimer: calls OnTimer on the main thread every Interval milliseconds while it is enabled.
// The ticks come from the front end's loop through a TimerBackend: GLib timeouts in the GTK
// front end, the headless loop (platform::headless::RunUntil) otherwise.

#include "platform/controls/Control.h"

#include <cstdint>
#include <functional>

namespace platform {

// What a front end provides to drive timers. Everything happens on the main thread.
class TimerBackend {
public:
    using Handle = std::uint64_t;  // never 0

    virtual ~TimerBackend() = default;
    // Calls `tick` every `intervalMs` (at least 1) milliseconds until Stop(handle). A tick may
    // stop or destroy its own timer or others, and start new ones; the backend must keep the
    // function it is calling alive until that call returns.
    virtual Handle Start(unsigned intervalMs, std::function<void()> tick) = 0;
    virtual void Stop(Handle handle) = 0;
};

// Installs the backend that drives timers from now on; null goes back to the headless one.
// Timers already running move over to the new backend. The backend must outlive its use.
void SetTimerBackend(TimerBackend* backend);
TimerBackend& CurrentTimerBackend();

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Milliseconds between ticks; 0 stops the timer.
    unsigned Interval() const { return interval_; }
    // Restarts the period when the timer runs.
    void SetInterval(unsigned interval);
    // Enabled with a nonzero interval.
    bool Running() const { return handle_ != 0; }

    TNotifyEvent OnTimer;

private:
    friend void SetTimerBackend(TimerBackend* backend);
    void Update();
    void Arm();
    void Disarm();

    bool enabled_ = true;
    unsigned interval_ = 1000;
    TimerBackend::Handle handle_ = 0;
};

}  // namespace platform
