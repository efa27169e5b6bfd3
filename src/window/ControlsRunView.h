#pragma once
// The window's controls as the view of an update run: the status line keeps the status code in
// its Tag, the amounts and speed labels are shown and hidden together, the bars take positions
// and maxima, and the taskbar shows the run's progress when the window has obtained one.

#include "Units/RunView.h"
#include "platform/controls/Label.h"
#include "platform/controls/Taskbar.h"
#include "skin/ALProgressBar.h"
#include "skin/ImgBtn.h"

class ControlsRunView : public RunView {
public:
    struct Controls {
        platform::TLabel& lblStatus;
        platform::TLabel& downloadStatus;
        platform::TLabel& speedStatus;
        TALProgressBar& file_progress;
        TALProgressBar& total_progress;
        TImgBtn& StartBtn;
        TImgBtn& FullCheckBtn;
    };

    // `taskbar` is read on every call: the window may obtain its interface after a run started.
    ControlsRunView(const Controls& controls, platform::TTaskbarProgress*& taskbar);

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
    Controls c_;
    platform::TTaskbarProgress*& taskbar_;
};
