/*
 * Keeps the process-wide title and terminate handler behind one mutex, with an atomic flag that
 * records that termination was requested.
 */
#include "platform/core/Process.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex processMutex;
std::string title = "Vantmoor";
std::function<void()> terminateHandler;
std::atomic<bool> terminateRequested{false};

}  // namespace

std::string ExecutableFolder()
{
    std::string path = ExecutablePath();
    auto slash = path.rfind('/');
    // A path without "/" (the empty result of a failed lookup included) gives "./"; "/opt/app/bin"
    // gives "/opt/app/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ApplicationTitle()
{
    std::lock_guard lock(processMutex);
    return title;
}

void SetApplicationTitle(const std::string& t)
{
    std::lock_guard lock(processMutex);
    title = t;
}

void Terminate()
{
    // The flag is set before the handler runs, and the handler runs from a copy with the lock
    // released.
    terminateRequested = true;
    std::function<void()> handler;
    {
        std::lock_guard lock(processMutex);
        handler = terminateHandler;
    }
    if (handler)
        handler();
}

void SetTerminateHandler(std::function<void()> handler)
{
    std::lock_guard lock(processMutex);
    terminateHandler = std::move(handler);
}

bool TerminateRequested()
{
    return terminateRequested;
}

}  // namespace platform
