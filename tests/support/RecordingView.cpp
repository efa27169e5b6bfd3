/*
 * Implements RunView by putting each value into recorded controls named after the window's, and by
 * adding to history lists for statuses, speeds and total-bar positions. Only problems_ sits behind
 * problemsMutex_; the controls and the history lists are written without a lock.
 */
#include "support/RecordingView.h"

#include <utility>

namespace testsupport {

std::vector<platform::BoxRecord> RecordingView::Problems() const
{
    std::lock_guard lock(problemsMutex_);
    return problems_;
}

std::vector<platform::BoxRecord> RecordingView::TakeProblems()
{
    std::lock_guard lock(problemsMutex_);
    // The list is taken and left empty in one locked step, so a problem reported at the same time
    // goes into either this result or a later one.
    return std::exchange(problems_, {});
}

void RecordingView::report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon)
{
    {
        std::lock_guard lock(problemsMutex_);
        // The lock is released before the base class shows the box, so other threads can report or
        // read problems while it is shown.
        problems_.push_back({text, caption, icon});
    }
    RunView::report_problem(text, caption, icon);
}

void RecordingView::set_status_code(int code)
{
    // The code waits in Tag until the next status text, which records it alongside that text; set
    // the code before the text.
    lblStatus.Tag = code;
}

void RecordingView::set_status_text(const std::string& text)
{
    lblStatus.SetCaption(text);
    // The caption always changes, but only new non-empty texts are recorded. Example: "A", "A",
    // "", "A" records just "A", because the empty text is never recorded and so does not break the
    // fold.
    if (!text.empty() && (statuses.empty() || statuses.back() != text)) {
        statuses.push_back(text);
        codes.push_back(lblStatus.Tag);
    }
}

void RecordingView::set_progress_text(const std::string& text)
{
    downloadStatus.SetCaption(text);
}
void RecordingView::set_speed_text(const std::string& text)
{
    speedStatus.SetCaption(text);
    // Pairs the text with the total bar's maximum at this moment, so set_total_max must come first
    // to be seen here.
    if (!text.empty())
        speeds.emplace_back(total_progress.Max(), text);
}

void RecordingView::show_amounts(bool visible)
{
    downloadStatus.visible = visible;
    speedStatus.visible = visible;
}

void RecordingView::set_file_position(std::int64_t position)
{
    file_progress.SetPosition(position);
}
void RecordingView::set_file_max(std::int64_t max)
{
    file_progress.SetMax(max);
}
void RecordingView::set_total_position(std::int64_t position)
{
    total_progress.SetPosition(position);
    // Each position is stored with the current maximum; changing only the maximum adds no entry.
    totalSteps.push_back(total_progress.values);
}
void RecordingView::set_total_max(std::int64_t max)
{
    total_progress.SetMax(max);
}
std::int64_t RecordingView::total_position() const
{
    return total_progress.Position();
}
std::int64_t RecordingView::total_max() const
{
    return total_progress.Max();
}

void RecordingView::enable_buttons(bool enabled)
{
    StartBtn.enabled = enabled;
    FullCheckBtn.enabled = enabled;
}

void RecordingView::show_taskbar_progress(bool shown)
{
    taskbarImpl.SetProgressState(shown ? platform::TaskbarState::Normal : platform::TaskbarState::NoProgress);
}

void RecordingView::set_taskbar_progress(std::uint64_t completed, std::uint64_t total)
{
    taskbarImpl.SetProgressValue(completed, total);
}

}  // namespace testsupport
