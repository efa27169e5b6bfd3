#pragma once
// UpdateRun: an update run as a front end drives it. The run works on a thread of its own and
// shows everything through the settings' view, whose notices it applies on the thread that
// created it: that thread must keep serving its main queue (a GTK loop, or wait()) while the
// run goes on. Nothing of the transfers or the decoder shows through here.

#include "Units/DownloadSettings.h"
#include "Units/RunView.h"

#include <memory>

class TDownloaderThread;

// The launcher's exit code after a run that left the game not ready, in the window as in the
// terminal (0 when it is ready, 1 when the launcher could not start).
inline constexpr int kExitUpdateFailed = 2;

class UpdateRun {
public:
    // Checks the settings (an address that does not end with "/" shows its box and ends the
    // process with exit code 1); the run waits for start().
    UpdateRun(const DownloadSettings& settings, double& savedTimestamp);
    // Asks a run that is still going to stop and waits for it.
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    void start();
    // Asks the run to stop; it stops at the next step that looks (the local check).
    void stop();
    // Returns once the run has ended, serving its notices meanwhile on this thread.
    void wait();
    bool finished() const;

private:
    std::unique_ptr<TDownloaderThread> thread_;
};
