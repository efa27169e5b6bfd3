#pragma once
// A private X desktop for window tests: Xvfb on a display number of its own, the openbox window
// manager, a plain desktop under every window and, when asked, a compositor (xcompmgr, with or
// without its shadows, or picom), started for the test and stopped with it. Tests look at it
// with screenshots and act on it with xdotool, as a player would.

#include "platform/graphics/PngImage.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

class Desktop {
public:
    enum class Compositor {
        Off,
        // xcompmgr composing alpha, no shadows.
        Plain,
        // xcompmgr -c: soft shadows under windows.
        Shadowing,
        // picom with no configuration of its own.
        Picom,
        // picom with the configuration Debian ships as its example: shadows, fading, dimmed
        // inactive windows.
        PicomShadowing,
    };
    struct Options {
        Compositor compositor = Compositor::Plain;
        int width = 1024, height = 768;
    };
    // The desktop's own colour, 0xRRGGBB, everywhere no window is.
    static constexpr std::uint32_t kColour = 0x3C6E8F;

    // Throws std::runtime_error when a part does not come up.
    explicit Desktop(bool compositor = true);
    explicit Desktop(const Options& options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // ":N"
    const std::string& Name() const { return name_; }
    // Options for a program started on this desktop (DISPLAY set, the rest as given).
    ProcessOptions On(ProcessOptions options = {}) const;

    // Starts or stops the compositor (the options' kind, xcompmgr when that is none); returns
    // once the screen is (or is no longer) composited.
    void StartCompositor();
    void StopCompositor();
    bool Composited() const;

    // The whole screen as it is shown.
    platform::TPngImage Screenshot() const;
    // One pixel of the screen, 0xRRGGBB; cheap enough to be read in a tight loop.
    std::uint32_t PixelAt(int x, int y) const;
    // Presses of a pointer button that reached the desktop itself, below every window.
    int DesktopClicks();
    // Runs xdotool with the arguments; throws when it fails.
    void Xdotool(const std::vector<std::string>& args) const;

    struct Window {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0;  // on the screen
        bool viewable = false;
        std::string title;
    };
    // A property of 32-bit values of a window (CARDINAL, WINDOW...); empty when it has none.
    std::vector<unsigned long> Property32(unsigned long window, const char* name) const;

    // Top-level client windows whose WM_CLASS is `wmClass`, in stacking order (bottom first).
    std::vector<Window> Windows(const std::string& wmClass) const;

private:
    void Stop(pid_t& pid);
    void StopAll();
    bool SelectionOwned(const char* atom) const;

    void MakeDesktopWindow();

    Options options_;
    TempDir scratch_{"vantmoor-desktop"};
    std::string name_;
    pid_t xvfb_ = -1, wm_ = -1, compositor_ = -1;
    Display* display_ = nullptr;
    unsigned long desktopWindow_ = 0;
    int desktopClicks_ = 0;
};

}  // namespace testsupport
