#pragma once
// The main thread's queue of work posted by other threads. Both front ends drain it: the
// GTK backend from a GLib source woken by `SetWakeHandler`, the headless backend from its
// own loop. `TThread::Synchronize` and `TThread::Queue` post here.

#include <chrono>
#include <functional>

namespace platform {

class MainQueue {
public:
    using Task = std::function<void()>;

    // Records the calling thread as the main thread. Called once by the entry point (and by
    // tests); until then the first thread to drain the queue counts as the main thread.
    static void BindToCurrentThread();
    static bool IsMainThread();

    static void Post(Task task);
    // Runs every task posted so far on the calling (main) thread. Returns how many ran.
    static int Drain();
    // Waits until a task is posted or the timeout passes, then drains.
    static int WaitAndDrain(std::chrono::milliseconds timeout);
    // Called (from any thread) after each post, so that a sleeping loop wakes up.
    static void SetWakeHandler(std::function<void()> wake);
};

}  // namespace platform
