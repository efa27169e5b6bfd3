/*
 * Passes each RunView call straight to one of the window's controls. It keeps references to the
 * controls and to the window's taskbar pointer, so nothing is cached here and the totals read back
 * are the bar's own.
 */
#include "window/ControlsRunView.h"

ControlsRunView::ControlsRunView(const Controls& controls, platform::TTaskbarProgress*& taskbar)
    : c_(controls),
      taskbar_(taskbar)
{}

void ControlsRunView::set_status_code(int code)
{
    // The code is stored on the label itself rather than in this object.
    c_.lblStatus.Tag = code;
}
void ControlsRunView::set_status_text(const std::string& text)
{
    c_.lblStatus.SetCaption(text);
}
void ControlsRunView::set_progress_text(const std::string& text)
{
    c_.downloadStatus.SetCaption(text);
}
void ControlsRunView::set_speed_text(const std::string& text)
{
    c_.speedStatus.SetCaption(text);
}

void ControlsRunView::show_amounts(bool visible)
{
    c_.downloadStatus.SetVisible(visible);
    c_.speedStatus.SetVisible(visible);
}

void ControlsRunView::set_file_position(std::int64_t position)
{
    c_.file_progress.SetPosition(position);
}
void ControlsRunView::set_file_max(std::int64_t max)
{
    c_.file_progress.SetMax(max);
}
void ControlsRunView::set_total_position(std::int64_t position)
{
    c_.total_progress.SetPosition(position);
}
void ControlsRunView::set_total_max(std::int64_t max)
{
    c_.total_progress.SetMax(max);
}
std::int64_t ControlsRunView::total_position() const
{
    return c_.total_progress.Position();
}
std::int64_t ControlsRunView::total_max() const
{
    return c_.total_progress.Max();
}

void ControlsRunView::enable_buttons(bool enabled)
{
    // Both buttons change together; through TImgBtn::SetEnabled each also moves to its resting or
    // disabled look.
    c_.StartBtn.SetEnabled(enabled);
    c_.FullCheckBtn.SetEnabled(enabled);
}

void ControlsRunView::show_taskbar_progress(bool shown)
{
    // Until there is a taskbar interface, both taskbar calls do nothing.
    if (taskbar_)
        taskbar_->SetProgressState(shown ? platform::TaskbarState::Normal : platform::TaskbarState::NoProgress);
}

void ControlsRunView::set_taskbar_progress(std::uint64_t completed, std::uint64_t total)
{
    if (taskbar_)
        taskbar_->SetProgressValue(completed, total);
}
