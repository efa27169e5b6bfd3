#pragma once
// A private X desktop for window tests: Xvfb on a display number of its own, the openbox window
// manager and, when asked, the xcompmgr compositor, started for the test and stopped with it.
// Tests look at it with screenshots and act on it with xdotool, as a player would.

#include "platform/graphics/PngImage.h"
#include "support/Subprocess.h"

#include <sys/types.h>

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

class Desktop {
public:
    // Throws std::runtime_error when a part does not come up.
    explicit Desktop(bool compositor = true);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // ":N"
    const std::string& Name() const { return name_; }
    // Options for a program started on this desktop (DISPLAY set, the rest as given).
    ProcessOptions On(ProcessOptions options = {}) const;

    // Starts or stops the compositor; returns once the screen is (or is no longer) composited.
    void StartCompositor();
    void StopCompositor();
    bool Composited() const;

    // The whole screen as it is shown.
    platform::TPngImage Screenshot() const;
    // One pixel of the screen, 0xRRGGBB; cheap enough to be read in a tight loop.
    std::uint32_t PixelAt(int x, int y) const;
    // Runs xdotool with the arguments; throws when it fails.
    void Xdotool(const std::vector<std::string>& args) const;

    struct Window {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0;  // on the screen
        bool viewable = false;
        std::string title;
    };
    // Top-level client windows whose WM_CLASS is `wmClass`, in stacking order (bottom first).
    std::vector<Window> Windows(const std::string& wmClass) const;

private:
    void Stop(pid_t& pid);
    void StopAll();
    bool SelectionOwned(const char* atom) const;

    std::string name_;
    pid_t xvfb_ = -1, wm_ = -1, compositor_ = -1;
    Display* display_ = nullptr;
};

}  // namespace testsupport
