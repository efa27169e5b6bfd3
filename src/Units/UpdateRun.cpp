/*
 * Forwards each call to the TDownloaderThread made in the constructor.
 */
#include "Units/UpdateRun.h"

#include "Units/DownloaderThread.h"

UpdateRun::UpdateRun(const DownloadSettings& settings, double& savedTimestamp)
    : thread_(std::make_unique<TDownloaderThread>(true, settings, savedTimestamp))
{}

// Defaulted here, where TDownloaderThread is a complete type, so the unique_ptr can destroy it.
UpdateRun::~UpdateRun() = default;

void UpdateRun::start()
{
    thread_->Start();
}

void UpdateRun::stop()
{
    thread_->stop();
}

void UpdateRun::wait()
{
    thread_->WaitFor();
}

bool UpdateRun::finished() const
{
    return thread_->Finished();
}
