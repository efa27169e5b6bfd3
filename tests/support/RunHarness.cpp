/*
 * Supplies the English texts and builds run settings that use the harness as the view, then runs
 * an UpdateRun to its end. The constructor binds MainQueue to the thread that creates the harness,
 * and Run starts the run and waits on the calling thread. The settings capture this harness, so it
 * must outlive the run.
 */
#include "support/RunHarness.h"

#include "platform/core/MainQueue.h"

namespace testsupport {

platform::TStringList EnglishTexts()
{
    // Named so that its two halves do not read as two list entries with a comma missing.
    static constexpr const char* kFileInUseText =
        "FILE IN USE!\n\nYour game is running or file is being used by a different application. Please close the "
        "game first and try again!";
    return {
        "NotoKufiArabic|Noto Kufi Arabic",
        "Checking files, please wait...",
        "Checking ",
        "Could not update files",
        "Downloading ",
        "Extracting ",
        "You may start the game",
        "All files are up to date",
        "Downloading updates list",
        "Update Failed",
        "Loading...",
        kFileInUseText,
        "Path is case-sensitive - try to correct it.",
    };
}

RunHarness::RunHarness()
{
    platform::MainQueue::BindToCurrentThread();
}

DownloadSettings RunHarness::Settings(const std::string& address, const std::filesystem::path& launcherFolder,
                                      const std::string& caBundle)
{
    DownloadSettings s;
    s.address = address;
    s.runTarget = "game.bin";
    // A separator is always appended, so a folder given with a trailing slash ends in two.
    s.launcherFolder = launcherFolder.string() + "/";
    s.view = this;
    s.strings = EnglishTexts();
    s.caBundle = caBundle;
    // Closing only sets a flag that tests read afterwards; nothing is closed.
    s.closeProgram = [this] { closeRequested = true; };
    return s;
}

void RunHarness::Run(const DownloadSettings& settings)
{
    // The run gets the harness's savedTimestamp; Update copies whatever the field holds after Run
    // back to its caller.
    UpdateRun run(settings, savedTimestamp);
    run.start();
    // start then wait: Run returns only once the run has finished.
    run.wait();
}

std::unique_ptr<RunHarness> RunHarness::Update(const std::string& address, const std::filesystem::path& launcherFolder,
                                               double& saved, const std::function<void(DownloadSettings&)>& adjust)
{
    // On the heap, because the settings point at this harness through view and the closeProgram
    // capture; the unique_ptr keeps its address fixed after it is returned.
    auto h = std::make_unique<RunHarness>();
    h->savedTimestamp = saved;
    DownloadSettings settings = h->Settings(address, launcherFolder);
    // adjust runs after the defaults are filled in, so it can override any field, view and texts
    // included.
    if (adjust)
        adjust(settings);
    h->Run(settings);
    saved = h->savedTimestamp;
    return h;
}

// The old directory is recorded before the change. If changing to dir throws, construction fails
// and no destructor restores anything.
ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd()
{
    // The error_code overload keeps the destructor from throwing when the old directory can no
    // longer be entered.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

}  // namespace testsupport
