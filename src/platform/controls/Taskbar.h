#pragma once
// Progress on the window's task button. The window obtains an implementation (the desktop's
// launcher-entry signal) when the desktop offers one; the update run only calls it.

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

enum class TaskbarState { NoProgress, Normal };

class TTaskbarProgress {
public:
    virtual ~TTaskbarProgress() = default;
    virtual void SetProgressState(TaskbarState state) = 0;
    virtual void SetProgressValue(std::uint64_t completed, std::uint64_t total) = 0;
};

// Remembers every call, for tests and for front ends that show progress themselves.
class TRecordingTaskbar : public TTaskbarProgress {
public:
    struct Call {
        bool isState;
        TaskbarState state;
        std::uint64_t completed, total;
    };
    void SetProgressState(TaskbarState state) override;
    void SetProgressValue(std::uint64_t completed, std::uint64_t total) override;
    std::vector<Call> Calls() const;

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace platform
