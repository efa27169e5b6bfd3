#include "window/TerminalFrontEnd.h"

#include "Units/UpdateRun.h"
#include "platform/core/MainQueue.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"
#include "platform/resources/ResourceBundle.h"
#include "launcher/LanguageTexts.h"
#include "launcher/Settings.h"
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

    void update(const std::string& text)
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
    void break_line()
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

// The run's view in a terminal: each new status line on standard output, the amounts and speed
// on one progress line on standard error while they are shown. Bars, buttons and the taskbar
// have nothing to show here; the bars' values are kept for the run to read back.
class TerminalView : public RunView {
public:
    int status_code() const { return statusCode_; }
    // Ends the progress line, when one is open.
    void finish() { progress_.break_line(); }

    void set_status_code(int code) override { statusCode_ = code; }

    void set_status_text(const std::string& text) override
    {
        if (text.empty() || text == lastStatus_)
            return;
        progress_.break_line();
        std::printf("%s\n", platform::PrintableText(text).c_str());
        std::fflush(stdout);
        lastStatus_ = text;
    }

    void set_progress_text(const std::string& text) override { change(amounts_, text); }
    void set_speed_text(const std::string& text) override { change(speed_, text); }
    void show_amounts(bool visible) override { change(amountsVisible_, visible); }

    void set_file_position(std::int64_t position) override { file_.position = position; }
    void set_file_max(std::int64_t max) override { file_.max = max; }
    void set_total_position(std::int64_t position) override { total_.position = position; }
    void set_total_max(std::int64_t max) override { total_.max = max; }
    std::int64_t total_position() const override { return total_.position; }
    std::int64_t total_max() const override { return total_.max; }
    void enable_buttons(bool) override {}
    void show_taskbar_progress(bool) override {}
    void set_taskbar_progress(std::uint64_t, std::uint64_t) override {}

private:
    // The progress line is drawn again only when what it shows has changed.
    template <typename T>
    void change(T& value, const T& to)
    {
        if (value == to)
            return;
        value = to;
        if (!amountsVisible_)
            return;
        std::string line = amounts_;
        if (!speed_.empty())
            line += (line.empty() ? "" : "  ") + speed_;
        progress_.update(line);
    }

    ProgressLine progress_;
    int statusCode_ = 0;
    std::string lastStatus_;
    std::string amounts_, speed_;
    bool amountsVisible_ = true;
    BarValues file_, total_;
};

}  // namespace

int run_update()
{
    platform::MainQueue::BindToCurrentThread();
    install_stop_signal_cleanup();

    TerminalView view;

    std::atomic<bool> handedOver{false};
    platform::SetTerminateHandler([&] { handedOver = true; });

    DownloadSettings settings;
    settings.address = launcherSettings.address;
    settings.runTarget = launcherSettings.runTarget;
    settings.view = &view;
    settings.strings = load_language_texts(0);
    // A failed download pass ends the program, as the window's close button would.
    settings.closeProgram = [] { platform::ExitProcess(kExitUpdateFailed); };

    UpdateRun run(settings, launcherSettings.savedTimestamp);
    run.start();
    // On the main thread the wait serves the run's notices until it has finished.
    run.wait();
    view.finish();

    if (handedOver)
        return 0;
    const int code = view.status_code();
    return code == kStatusReady || code == kStatusUpToDate ? 0 : kExitUpdateFailed;
}

}  // namespace terminal
