// The state an update run's steps share, and the notice that carries changes to its view.

#include "Units/RunState.h"
#include "Units/Decoder.h"
#include "Units/StatusCaption.h"
#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

namespace {

// Each notice stops the transfer until the window has applied it: a few a second are all a
// player can see.
constexpr std::int64_t kNoticesPerSecond = 20;

}  // namespace

RunState::RunState(const DownloadSettings& s, double& saved)
    : settings(s),
      view(*s.view),
      savedTimestamp(saved),
      transfer(TransferOptions{.caBundle = s.caBundle,
                               .skipPeerCheck = s.skipPeerCheck,
                               .skipHostCheck = s.skipHostCheck,
                               .connectTimeout = s.connectTimeout,
                               .stallTimeout = s.stallTimeout}),
      totalMax_(view.total_max())
{}

// --- Notices ---

void RunState::set_file_position(std::int64_t v)
{
    notice.filePosition = v;
}
void RunState::set_file_max(std::int64_t v)
{
    notice.fileMax = v;
}
void RunState::set_total_position(std::int64_t v)
{
    notice.totalPosition = v;
}
void RunState::set_total_max(std::int64_t v)
{
    notice.totalMax = v;
    totalMax_ = v;
}
void RunState::set_status_text(const std::string& v)
{
    notice.statusText = v;
}
void RunState::show_pass_started(const File& entry)
{
    set_status(kStatusDownloading, entry.path);
    show_labels(true);
    set_file_position(0);
    set_file_max(entry.size);
    set_speed_text("");
    push_notice();
    // The first speed is shown once a second of bytes has been measured.
    lastSpeed = platform::PerformanceCounter();
    meter.restart(lastSpeed);
}
void RunState::set_progress_text(const std::string& v)
{
    notice.progressText = v;
}
void RunState::set_speed_text(const std::string& v)
{
    notice.speedText = v;
}
void RunState::set_status(int code, const std::string& path)
{
    notice.statusCode = code;
    set_status_text(code < 0 ? status_caption(str(-code), shown_path(path)) : str(code));
}
void RunState::show_labels(bool visible)
{
    notice.labelsVisible = visible;
}

void RunState::push_notice()
{
    platform::TThread::Synchronize([this] { apply_notice(); });
}

namespace {

// Applies a pending value of the notice once, then clears it.
template <typename T, typename Apply>
void apply_pending(std::optional<T>& value, Apply apply)
{
    if (value) {
        apply(*value);
        value.reset();
    }
}

}  // namespace

void RunState::apply_notice()
{
    view.set_status_code(notice.statusCode);
    view.show_amounts(notice.labelsVisible);
    apply_pending(notice.filePosition, [&](std::int64_t v) { view.set_file_position(v); });
    apply_pending(notice.fileMax, [&](std::int64_t v) { view.set_file_max(v); });
    const bool totalMoved = notice.totalPosition.has_value();
    apply_pending(notice.totalPosition, [&](std::int64_t v) { view.set_total_position(v); });
    apply_pending(notice.totalMax, [&](std::int64_t v) { view.set_total_max(v); });
    // After both: a notice that sets a new maximum with the position (the end of the run
    // fills the bar as 1 of 1) must not show the position against the old maximum.
    if (totalMoved)
        view.set_taskbar_progress(static_cast<std::uint64_t>(view.total_position()),
                                  static_cast<std::uint64_t>(view.total_max()));
    apply_pending(notice.statusText, [&](const std::string& v) { view.set_status_text(v); });
    apply_pending(notice.progressText, [&](const std::string& v) { view.set_progress_text(v); });
    apply_pending(notice.speedText, [&](const std::string& v) { view.set_speed_text(v); });
}

void RunState::report_transfer_progress()
{
    set_total_position(meter.amount());
    set_progress_text(transfer_progress_text(meter.amount(), totalToFetch));
    const std::int64_t now = platform::PerformanceCounter();
    const std::int64_t second = platform::PerformanceFrequency();
    bool speedChanged = false;
    if (now - lastSpeed >= second) {
        // Nothing measurable yet keeps the text as it is.
        if (const std::optional<double> rate = meter.rate(now)) {
            set_speed_text(format_speed(*rate));
            lastSpeed = now;
            speedChanged = true;
        }
    }
    if (speedChanged || lastPush == 0 || now - lastPush >= second / kNoticesPerSecond) {
        push_notice();
        lastPush = now;
    }
}

void RunState::push_buttons()
{
    platform::TThread::Synchronize([this] { view.enable_buttons(buttonsEnabled); });
}

void RunState::push_taskbar_progress(bool shown)
{
    platform::TThread::Synchronize([this, shown] { view.show_taskbar_progress(shown); });
}

void RunState::report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon) const
{
    view.report_problem(text, caption, icon);
}

void RunState::report_transfer_failure()
{
    const File* entry = pass.current_entry();
    report_problem(with_failure_reason(entry ? shown_path(entry->path) : std::string()), "Unable to download...",
                   platform::BoxIcon::Error);
    set_status(kStatusFailed);
    push_notice();
}

void RunState::prepare_transfer(CURL* h, std::string url, curl_write_callback writer)
{
    transfer.prepare(h, std::move(url), writer, this);
}

bool RunState::perform_transfer(CURL* h)
{
    switch (transfer.perform(h)) {
    case Transfer::Result::ok:
        return true;
    case Transfer::Result::stoppedByBody:
        // The body's callback has shown why, or the decoder's verdict tells it.
        return false;
    case Transfer::Result::failed:
        break;
    }
    return false;
}

std::string RunState::with_failure_reason(const std::string& text) const
{
    if (transfer.failureReason.empty())
        return text;
    return (text.empty() ? std::string() : text + "\n") + transfer.failureReason + "\n" + transfer.url();
}

std::string RunState::launcher_folder() const
{
    return settings.launcherFolder;
}

std::string RunState::game_file(std::string_view manifestPath) const
{
    return settings.launcherFolder + to_native_path(manifestPath);
}

const File* PassCursor::current_entry() const
{
    if (!list || current >= list->size())
        return nullptr;
    return &(*list)[current];
}
