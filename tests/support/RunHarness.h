#pragma once
// A stand-in window for update runs: a view that records what the run shows (taskbar
// included), the English texts, and a loop that serves the run's notices until it has finished.

#include "Units/DownloaderThread.h"
#include "Units/UpdateRun.h"
#include "support/RecordingView.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

platform::TStringList EnglishTexts();

class RunHarness : public RecordingView {
public:
    RunHarness();

    double savedTimestamp = 0.0;
    bool closeRequested = false;

    // Settings for a run against `address`, with this harness as its view and its texts; the
    // launcher's folder is `launcherFolder` (data.dat goes there).
    DownloadSettings Settings(const std::string& address, const std::filesystem::path& launcherFolder,
                              const std::string& caBundle = {});
    // Runs one update to its end on a worker thread while serving its notices here.
    void Run(const DownloadSettings& settings);
    // One run of a series against the game in `launcherFolder`, on a fresh harness: the timestamp
    // the launcher keeps between runs goes in from `saved` and comes back into it, and `adjust`
    // may change the settings first. Returns the harness as the run left it.
    static std::unique_ptr<RunHarness> Update(const std::string& address, const std::filesystem::path& launcherFolder,
                                              double& saved, const std::function<void(DownloadSettings&)>& adjust = {});
};

// Changes the working directory for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();

private:
    std::filesystem::path previous_;
};

}  // namespace testsupport
