#pragma once
// A run's view that remembers what it was told, under the names of the window's controls so
// that a test reads it as it would read the window: h.lblStatus.Caption(), h.total_progress.Max().

#include "Units/RunView.h"
#include "platform/controls/Taskbar.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedLabel {
    std::int64_t Tag = 0;
    const std::string& Caption() const { return caption; }
    void SetCaption(const std::string& text) { caption = text; }
    bool Visible() const { return visible; }

    std::string caption;
    bool visible = true;
};

struct RecordedBar {
    std::int64_t Position() const { return values.position; }
    std::int64_t Max() const { return values.max; }
    void SetPosition(std::int64_t position) { values.position = position; }
    void SetMax(std::int64_t max) { values.max = max; }

    BarValues values;
};

struct RecordedButton {
    bool Enabled() const { return enabled; }

    bool enabled = true;
};

class RecordingView : public RunView {
public:
    RecordedLabel lblStatus, downloadStatus, speedStatus;
    RecordedBar file_progress, total_progress;
    RecordedButton StartBtn, FullCheckBtn;
    platform::TRecordingTaskbar taskbarImpl;

    // Every status line shown, in order (consecutive repeats folded), and the codes with them.
    std::vector<std::string> statuses;
    std::vector<std::int64_t> codes;
    // Every speed text shown (empty ones left out) with the total bar's maximum at the time, and
    // every position the total bar took with its maximum then, in order.
    std::vector<std::pair<std::int64_t, std::string>> speeds;
    std::vector<BarValues> totalSteps;

    // The problems reported, oldest first; each is also shown as a box (the headless backend
    // records it, QuietBoxes keeps it off the terminal).
    std::vector<platform::BoxRecord> Problems() const;
    // Problems() emptied.
    std::vector<platform::BoxRecord> TakeProblems();
    void report_problem(const std::string& text, const std::string& caption, platform::BoxIcon icon) override;

    void set_status_code(int code) override;
    void set_status_text(const std::string& text) override;
    void set_progress_text(const std::string& text) override;
    void set_speed_text(const std::string& text) override;
    void show_amounts(bool visible) override;
    void set_file_position(std::int64_t position) override;
    void set_file_max(std::int64_t max) override;
    void set_total_position(std::int64_t position) override;
    void set_total_max(std::int64_t max) override;
    std::int64_t total_position() const override;
    std::int64_t total_max() const override;
    void enable_buttons(bool enabled) override;
    void show_taskbar_progress(bool shown) override;
    void set_taskbar_progress(std::uint64_t completed, std::uint64_t total) override;

private:
    // Problems come from the run's threads (the checker threads several at once).
    mutable std::mutex problemsMutex_;
    std::vector<platform::BoxRecord> problems_;
};

}  // namespace testsupport
