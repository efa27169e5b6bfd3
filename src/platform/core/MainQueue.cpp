/*
 * Keeps one process-wide queue of tasks behind a mutex. Post appends a task, then wakes both the
 * condition-variable waiters and the optional wake handler. Drain takes every pending task under
 * the lock but runs them outside it, so a running task may post again, and that new task waits for
 * the next Drain. A main thread is either bound explicitly or taken from the first thread that
 * drains.
 */
#include "platform/core/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {
namespace {

struct QueueState {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<MainQueue::Task> tasks;
    std::function<void()> wake;
    std::thread::id mainThread;
    bool bound = false;
};

QueueState& State()
{
    // A function-local static is built on first use, with thread-safe construction.
    static QueueState s;
    return s;
}

}  // namespace

void MainQueue::BindToCurrentThread()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
    s.bound = true;
}

bool MainQueue::IsMainThread()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.bound && s.mainThread == std::this_thread::get_id();
}

void MainQueue::Post(Task task)
{
    auto& s = State();
    std::function<void()> wake;
    {
        std::lock_guard lock(s.mutex);
        s.tasks.push_back(std::move(task));
        // The handler is copied under the lock and called after it is released, so the handler may
        // itself call into the queue without deadlocking.
        wake = s.wake;
    }
    s.posted.notify_all();
    if (wake)
        wake();
}

int MainQueue::Drain()
{
    auto& s = State();
    std::deque<Task> batch;
    {
        std::lock_guard lock(s.mutex);
        // Binds only when nothing is bound yet; BindToCurrentThread, in contrast, always
        // overrides.
        if (!s.bound) {
            s.mainThread = std::this_thread::get_id();
            s.bound = true;
        }
        batch.swap(s.tasks);
    }
    for (auto& task : batch)
        task();
    return static_cast<int>(batch.size());
}

int MainQueue::WaitAndDrain(std::chrono::milliseconds timeout)
{
    auto& s = State();
    {
        std::unique_lock lock(s.mutex);
        // The predicate also covers tasks posted before the wait and spurious wake-ups. After a
        // timeout, Drain still runs and may return 0.
        s.posted.wait_for(lock, timeout, [&] { return !s.tasks.empty(); });
    }
    return Drain();
}

void MainQueue::SetWakeHandler(std::function<void()> wake)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.wake = std::move(wake);
}

}  // namespace platform
