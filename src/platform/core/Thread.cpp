/*
 * Runs Execute on a std::thread that is started at most once. MainQueue carries the work of
 * Synchronize and Queue to the main thread, and also wakes a main thread that is waiting in
 * WaitFor. Synchronize blocks the worker on a condition variable until its posted call has
 * finished.
 */
#include "platform/core/Thread.h"

#include "platform/core/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <exception>

namespace platform {

TThread::TThread(bool createSuspended)
{
    if (!createSuspended)
        Start();
}

TThread::~TThread()
{
    if (thread_.joinable())
        thread_.join();
}

void TThread::Start()
{
    std::call_once(startOnce_, [this] {
        started_ = true;
        thread_ = std::thread([this] { Run(); });
    });
}

void TThread::Run()
{
    Execute();
    // The empty post after finished_ is set wakes WaitAndDrain so it sees the flag promptly.
    finished_ = true;
    // Wake a main thread waiting in WaitFor.
    MainQueue::Post([] {});
}

void TThread::WaitFor()
{
    if (!started_)
        return;
    if (MainQueue::IsMainThread()) {
        while (!finished_)
            MainQueue::WaitAndDrain(std::chrono::milliseconds(50));
        // A final drain runs work that was posted just before Execute returned.
        MainQueue::Drain();
    }
    // The thread cannot join itself (std::thread would throw), so WaitFor called from Execute
    // returns without joining.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TThread::Synchronize(const std::function<void()>& fn)
{
    if (MainQueue::IsMainThread()) {
        fn();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    MainQueue::Post([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

void TThread::Queue(std::function<void()> fn)
{
    MainQueue::Post(std::move(fn));
}

unsigned TThread::CPUCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace platform
