// The window's controls as a run's view: each call lands on the control the window shows it with.

#include "window/ControlsRunView.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The view is declared last, so every control and the taskbar pointer it is built from already
// exist when it is built. It keeps reading `taskbar` later on, so the second test can redirect it.
struct Window {
    platform::TLabel lblStatus, downloadStatus, speedStatus;
    TALProgressBar file_progress, total_progress;
    TImgBtn StartBtn, FullCheckBtn;
    platform::TRecordingTaskbar taskbarImpl;
    platform::TTaskbarProgress* taskbar = &taskbarImpl;
    ControlsRunView view{
        {lblStatus, downloadStatus, speedStatus, file_progress, total_progress, StartBtn, FullCheckBtn}, taskbar};
};

// What the controls show, the taskbar's calls written out ("state 1", "value 3/7").
struct Shown {
    // The defaults are what freshly made controls and an untouched recorder show; the "nothing"
    // case passes only if they match.
    std::int64_t tag = 0;
    std::string status, progress, speed;
    bool progressVisible = true, speedVisible = true;
    std::int64_t filePosition = 0, fileMax = 100, totalPosition = 0, totalMax = 100;
    bool startEnabled = true, checkEnabled = true;
    std::vector<std::string> taskbar;
    // The defaulted comparison checks every field, including the taskbar calls, in order.
    bool operator==(const Shown&) const = default;
};

// Lets gtest print both sides of a failed EXPECT_EQ. Each pair of flags is printed as two adjacent
// digits, e.g. "visible 10" for amounts shown and speed hidden.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    out << "tag " << s.tag << ", status \"" << s.status << "\", progress \"" << s.progress << "\", speed \"" << s.speed
        << "\", visible " << s.progressVisible << s.speedVisible << ", file " << s.filePosition << "/" << s.fileMax
        << ", total " << s.totalPosition << "/" << s.totalMax << ", buttons " << s.startEnabled << s.checkEnabled
        << ", taskbar";
    for (const std::string& call : s.taskbar)
        out << " [" << call << "]";
    return out;
}

Shown Read(const Window& w)
{
    // Aggregate initialisation follows the field order of Shown, so a reordered field would
    // silently misassign here. The taskbar list starts empty and is filled below.
    Shown s{w.lblStatus.Tag,
            w.lblStatus.Caption(),
            w.downloadStatus.Caption(),
            w.speedStatus.Caption(),
            w.downloadStatus.Visible(),
            w.speedStatus.Visible(),
            w.file_progress.Position(),
            w.file_progress.Max(),
            w.total_progress.Position(),
            w.total_progress.Max(),
            w.StartBtn.Enabled(),
            w.FullCheckBtn.Enabled(),
            {}};
    // Each recorded call becomes one string, with the state enum written as an int;
    // set_taskbar_progress(3, 7) gives "value 3/7".
    for (const auto& call : w.taskbarImpl.Calls())
        s.taskbar.push_back(call.isState
                                ? "state " + std::to_string(static_cast<int>(call.state))
                                : "value " + std::to_string(call.completed) + "/" + std::to_string(call.total));
    return s;
}

}  // namespace

TEST(ControlsRunView, EachCallLandsOnItsControl)
{
    // Built the same way Read writes state calls, so the expected and read strings compare equal.
    const std::string normal = "state " + std::to_string(static_cast<int>(platform::TaskbarState::Normal));
    const std::string none = "state " + std::to_string(static_cast<int>(platform::TaskbarState::NoProgress));
    struct Case {
        const char* name;
        std::function<void(ControlsRunView&)> call;
        Shown shown;
    };
    // Each case gives only the fields that differ from the defaults, and its designated
    // initialisers must follow Shown's field order. The hide-then-show and disable-then-enable
    // cases expect {}, so the second call must restore the default.
    const Case cases[] = {
        {"nothing", [](ControlsRunView&) {}, {}},
        {"status code", [](ControlsRunView& v) { v.set_status_code(-4); }, {.tag = -4}},
        {"status text",
         [](ControlsRunView& v) { v.set_status_text("Downloading a.txt"); },
         {.status = "Downloading a.txt"}},
        {"amounts",
         [](ControlsRunView& v) { v.set_progress_text("5 MB of 20 MB (25%)"); },
         {.progress = "5 MB of 20 MB (25%)"}},
        {"speed", [](ControlsRunView& v) { v.set_speed_text("1.0 MB/s"); }, {.speed = "1.0 MB/s"}},
        {"amounts hidden",
         [](ControlsRunView& v) { v.show_amounts(false); },
         {.progressVisible = false, .speedVisible = false}},
        {"amounts hidden and shown", [](ControlsRunView& v) { v.show_amounts(false), v.show_amounts(true); }, {}},
        {"file bar",
         [](ControlsRunView& v) { v.set_file_max(300), v.set_file_position(200); },
         {.filePosition = 200, .fileMax = 300}},
        {"total bar",
         [](ControlsRunView& v) { v.set_total_max(3000), v.set_total_position(2000); },
         {.totalPosition = 2000, .totalMax = 3000}},
        {"buttons disabled",
         [](ControlsRunView& v) { v.enable_buttons(false); },
         {.startEnabled = false, .checkEnabled = false}},
        {"buttons disabled and enabled",
         [](ControlsRunView& v) { v.enable_buttons(false), v.enable_buttons(true); },
         {}},
        {"taskbar shown", [](ControlsRunView& v) { v.show_taskbar_progress(true); }, {.taskbar = {normal}}},
        {"taskbar hidden", [](ControlsRunView& v) { v.show_taskbar_progress(false); }, {.taskbar = {none}}},
        {"taskbar progress", [](ControlsRunView& v) { v.set_taskbar_progress(3, 7); }, {.taskbar = {"value 3/7"}}},
    };
    // A fresh Window per case keeps each case's calls from leaking into the next; SCOPED_TRACE
    // names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        c.call(w.view);
        EXPECT_EQ(Read(w), c.shown);
    }
}

TEST(ControlsRunView, BarsAndTaskbarAsTheyNowStand)
{
    Window w;
    // Set on the bar directly, so the view must read the bar's current values rather than remember
    // its own.
    w.total_progress.SetMax(777);
    w.total_progress.SetPosition(5);
    EXPECT_EQ(w.view.total_max(), 777);
    EXPECT_EQ(w.view.total_position(), 5);

    // Without a taskbar nothing is told; one the window obtains later is used from then on.
    w.taskbar = nullptr;
    w.view.show_taskbar_progress(true);
    w.view.set_taskbar_progress(1, 2);
    EXPECT_TRUE(w.taskbarImpl.Calls().empty());
    // Only the call made after the pointer is restored is recorded, so the list holds exactly one
    // entry.
    w.taskbar = &w.taskbarImpl;
    w.view.set_taskbar_progress(1, 2);
    EXPECT_EQ(Read(w).taskbar, std::vector<std::string>{"value 1/2"});
}
