#include "window/TerminalFrontEnd.h"

#include "Units/DownloaderThread.h"
#include "platform/core/MainQueue.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/resources/ResourceBundle.h"
#include "window/ControlsRunView.h"
#include "window/LanguageTexts.h"
#include "window/Settings.h"
#include "window/StopSignals.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace terminal {
namespace {

// The amounts and speed line: redrawn in place on a terminal, one line a second otherwise
// (a log file then holds a readable history instead of thousands of carriage returns).
class ProgressLine {
public:
    ProgressLine() : tty_(::isatty(STDERR_FILENO) == 1) {}

    void Update(const std::string& text)
    {
        if (text.empty() || text == last_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (tty_) {
            std::fprintf(stderr, "\r%s\033[K", platform::PrintableText(text).c_str());
            open_ = true;
        } else if (now - printedAt_ >= std::chrono::seconds(1)) {
            std::fprintf(stderr, "%s\n", platform::PrintableText(text).c_str());
            printedAt_ = now;
        } else {
            return;
        }
        std::fflush(stderr);
        last_ = text;
    }

    // Ends a line redrawn in place before other output starts on its own line.
    void Break()
    {
        if (open_) {
            std::fputs("\n", stderr);
            std::fflush(stderr);
            open_ = false;
        }
    }

private:
    bool tty_;
    bool open_ = false;
    std::string last_;
    std::chrono::steady_clock::time_point printedAt_{};
};

} // namespace

int RunUpdate()
{
    platform::MainQueue::BindToCurrentThread();
    installStopSignalCleanup();

    platform::TLabel lblStatus, downloadStatus, speedStatus;
    TALProgressBar file_progress, total_progress;
    TImgBtn StartBtn, FullCheckBtn;
    platform::TTaskbarProgress* taskbar = nullptr;

    ProgressLine progress;
    std::string lastStatus;
    lblStatus.OnInvalidate = [&](platform::TControl&) {
        const std::string& text = lblStatus.Caption();
        if (text.empty() || text == lastStatus)
            return;
        progress.Break();
        std::printf("%s\n", platform::PrintableText(text).c_str());
        std::fflush(stdout);
        lastStatus = text;
    };
    auto showAmounts = [&](platform::TControl&) {
        if (!downloadStatus.Visible())
            return;
        std::string line = downloadStatus.Caption();
        if (!speedStatus.Caption().empty())
            line += (line.empty() ? "" : "  ") + speedStatus.Caption();
        progress.Update(line);
    };
    downloadStatus.OnInvalidate = showAmounts;
    speedStatus.OnInvalidate = showAmounts;

    std::atomic<bool> handedOver{false};
    platform::SetTerminateHandler([&] { handedOver = true; });

    DownloadSettings settings;
    settings.address = launcherSettings.address;
    settings.runTarget = launcherSettings.runTarget;
    ControlsRunView view({lblStatus, downloadStatus, speedStatus, file_progress, total_progress, StartBtn,
                          FullCheckBtn},
                         taskbar);
    settings.view = &view;
    settings.strings = LoadLanguageTexts(0);
    // A failed download pass ends the program, as the window's close button would.
    settings.closeProgram = [] { platform::ExitProcess(2); };

    TDownloaderThread run(true, settings, launcherSettings.savedTimestamp);
    run.Start();
    platform::headless::RunUntil([&] { return run.Finished(); });
    run.WaitFor();
    progress.Break();

    if (handedOver)
        return 0;
    const auto code = lblStatus.Tag;
    return code == kStatusReady || code == kStatusUpToDate ? 0 : 2;
}

} // namespace terminal
