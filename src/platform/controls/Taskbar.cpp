/*
 * Keeps each progress call as a Call in order, guarded by a mutex so that any thread may report
 * progress.
 */
#include "platform/controls/Taskbar.h"

namespace platform {

void TRecordingTaskbar::SetProgressState(TaskbarState state)
{
    std::lock_guard lock(mutex_);
    // A state call stores zero values; a value call stores Normal with isState false.
    calls_.push_back({true, state, 0, 0});
}

void TRecordingTaskbar::SetProgressValue(std::uint64_t completed, std::uint64_t total)
{
    std::lock_guard lock(mutex_);
    calls_.push_back({false, TaskbarState::Normal, completed, total});
}

std::vector<TRecordingTaskbar::Call> TRecordingTaskbar::Calls() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller reads it without holding the lock.
    return calls_;
}

}  // namespace platform
