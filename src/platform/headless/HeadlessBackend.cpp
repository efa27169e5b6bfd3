/*
 * Runs a headless main loop for code that has no windowing front end. RunUntil alternates between
 * serving MainQueue and firing due timers until a predicate holds or a deadline passes. All timers
 * live in one process-wide HeadlessTimers list, reached through both Timers() and FireDueTimers().
 * FireDue runs each due timer once, reschedules it from the current time, and reports how long
 * until the next is due, which bounds the loop's wait. PaintToBitmap and PaintToPng render a
 * control through PaintControl onto a Cairo-backed bitmap.
 */
#include "platform/headless/HeadlessBackend.h"

#include "platform/controls/CairoCanvas.h"
#include "platform/core/Exception.h"
#include "platform/core/MainQueue.h"

#include <algorithm>
#include <vector>

namespace platform::headless {
namespace {

using Clock = std::chrono::steady_clock;

class HeadlessTimers : public TimerBackend {
public:
    Handle Start(unsigned intervalMs, std::function<void()> tick) override
    {
        // An interval of 0 becomes 1 ms, so such a timer is due 1 ms later instead of on every
        // pass.
        const auto interval = std::chrono::milliseconds(std::max(1u, intervalMs));
        entries_.push_back({next_, interval, Clock::now() + interval, std::move(tick)});
        // Handles count up from 1, and the value before the increment is returned.
        return next_++;
    }

    void Stop(Handle handle) override
    {
        // A handle that is not in the list (already stopped, or never started) removes nothing.
        entries_.erase(
            std::remove_if(entries_.begin(), entries_.end(), [handle](const Entry& e) { return e.handle == handle; }),
            entries_.end());
    }

    std::chrono::milliseconds FireDue()
    {
        const auto now = Clock::now();
        // Due handles are collected first because a tick may start or stop timers, and changing
        // the vector while looping over it would invalidate the loop's iterators. Timers started
        // by a tick in this pass wait for the next call.
        std::vector<Handle> due;
        for (const Entry& e : entries_)
            if (e.due <= now)
                due.push_back(e.handle);
        for (Handle handle : due) {
            // Looked up again each time: an earlier tick may have stopped this timer.
            auto it =
                std::find_if(entries_.begin(), entries_.end(), [handle](const Entry& e) { return e.handle == handle; });
            if (it == entries_.end())
                continue;
            // The next time is counted from `now`, not from the old due time, so missed periods
            // are dropped. With interval 100, due at 0 and fired at 350, the next due time is 450.
            it->due = now + it->interval;
            // A copy, since the tick may stop its own timer and so erase the entry.
            std::function<void()> tick = it->tick;
            tick();
        }
        // With no timers the wait stays at one hour. Each timer lowers it to its time left,
        // clamped at 0 when already overdue.
        auto next = std::chrono::milliseconds(std::chrono::hours(1));
        // Measured after the ticks ran, so the time they took counts against the wait.
        const auto after = Clock::now();
        for (const Entry& e : entries_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(e.due - after);
            next = std::min(next, std::max(left, std::chrono::milliseconds(0)));
        }
        return next;
    }

private:
    struct Entry {
        Handle handle;
        std::chrono::milliseconds interval;
        Clock::time_point due;
        std::function<void()> tick;
    };
    std::vector<Entry> entries_;
    Handle next_ = 1;
};

HeadlessTimers& TimerList()
{
    // A function-local static, created on first use, so Timers() and FireDueTimers() always see
    // the same list.
    static HeadlessTimers timers;
    return timers;
}

}  // namespace

TimerBackend& Timers()
{
    return TimerList();
}

std::chrono::milliseconds FireDueTimers()
{
    return TimerList().FireDue();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Work posted before the call runs, and due timers fire, before `done` is checked for the
    // first time.
    MainQueue::Drain();
    auto nextTimer = FireDueTimers();
    while (!done()) {
        auto now = Clock::now();
        // `done` is checked before the deadline, so a predicate that turns true on the last pass
        // still returns true.
        if (now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The wait is the smallest of the time left, 20 ms and the next timer. For example, 500 ms
        // left with a timer due in 5 ms waits at most 5 ms; the 20 ms cap re-checks `done`
        // regularly.
        MainQueue::WaitAndDrain(std::min({left, std::chrono::milliseconds(20), nextTimer}));
        nextTimer = FireDueTimers();
    }
    return true;
}

TBitmap PaintToBitmap(TControl& control)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(control.Width(), control.Height());
    // When Canvas() gives null, the bitmap is returned unpainted.
    if (cairo_t* cr = bitmap.Canvas())
        PaintControl(control, cr);
    return bitmap;
}

void PaintToPng(TControl& control, const std::string& path)
{
    TBitmap bitmap = PaintToBitmap(control);
    bitmap.SaveToFile(path);
}

}  // namespace platform::headless
