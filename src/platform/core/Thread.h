#pragma once
// TThread: a worker thread in the component library's manner. Created suspended or running;
// `Execute` is the thread's body; `Synchronize` runs code on the main thread and waits for it;
// `Queue` posts code to the main thread without waiting; `WaitFor` on the main thread keeps
// serving the main-thread queue, so a worker blocked in `Synchronize` can always finish.
//
// A derived class must call `WaitFor` in its own destructor (or otherwise make sure `Execute`
// has returned) before its members go away; the base destructor only joins.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class TThread {
public:
    explicit TThread(bool createSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread created suspended; does nothing when it already runs.
    void Start();
    // Raises the termination flag; `Execute` looks at it where it chooses to.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }
    bool Started() const { return started_; }
    // Waits until `Execute` has returned. On the main thread, posted work keeps running meanwhile.
    void WaitFor();

    // Runs `fn` on the main thread and waits for it to return; on the main thread it runs at once.
    // An exception thrown by `fn` is raised again in the caller.
    static void Synchronize(const std::function<void()>& fn);
    // Runs `fn` on the main thread later, without waiting.
    static void Queue(std::function<void()> fn);
    // Number of logical processors (at least 1).
    static unsigned CPUCount();

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread thread_;
    std::once_flag startOnce_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
};

// The operating system's unnamed mutex, created not owned.
class TMutex {
public:
    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

}  // namespace platform
