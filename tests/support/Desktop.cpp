/*
 * Runs a private X desktop for window tests. The constructor starts Xvfb, reads the display number
 * it picked, opens one Xlib connection, and starts openbox, waiting until it has taken the screen.
 * It then lays a one-colour window under everything and, if asked, starts a compositor. Every
 * later query goes through that one connection, and the outside tools (import, xdotool, the
 * compositor) get DISPLAY through On. StopAll ends the clients before the server, and the
 * destructor relies on it.
 */
#include "support/Desktop.h"

#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

// Reads up to 1<<20 items of a 32-bit property; Xlib hands such items back as longs, hence the
// unsigned long array. It is empty when the property is missing, has another type, or has another
// format.
std::vector<unsigned long> Values32(Display* d, unsigned long window, const char* property, Atom wanted)
{
    std::vector<unsigned long> out;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 1 << 20, False, wanted, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        out.assign(ids, ids + count);
    }
    if (data)
        XFree(data);
    return out;
}

// Window-id lists that the window manager publishes on the root window.
std::vector<unsigned long> WindowList(Display* d, const char* property)
{
    return Values32(d, DefaultRootWindow(d), property, XA_WINDOW);
}

}  // namespace

// `true` means plain xcompmgr, `false` means no compositor.
Desktop::Desktop(bool compositor) : Desktop(Options{.compositor = compositor ? Compositor::Plain : Compositor::Off})
{}

Desktop::Desktop(const Options& options) : options_(options)
{
    // Xvfb picks a free display number itself and writes it to the descriptor given.
    TempDir scratch("vantmoor-desktop");
    const auto numberFile = scratch / "display";
    xvfb_ = SpawnProgram({"Xvfb", "-displayfd", "1", "-screen", "0",
                          std::to_string(options.width) + "x" + std::to_string(options.height) + "x24", "-nolisten",
                          "tcp", "-noreset"},
                         {}, {.out = numberFile.string()});
    // A line is complete only when it ends in a newline, so a partly written number is never
    // taken; the newline is then popped off.
    if (!WaitUntil([&] {
            const std::string text = ReadFile(numberFile);
            return !text.empty() && text.back() == '\n';
        })) {
        Stop(xvfb_);
        throw std::runtime_error("Xvfb did not start");
    }
    std::string number = ReadFile(numberFile);
    number.pop_back();
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        Stop(xvfb_);
        throw std::runtime_error("cannot open the test display " + name_);
    }
    wm_ = SpawnProgram({"openbox", "--sm-disable"}, On(), {});
    // Openbox has taken the screen once it owns the WM_S0 selection and has published its check
    // window.
    if (!WaitUntil(
            [&] { return SelectionOwned("WM_S0") && !WindowList(display_, "_NET_SUPPORTING_WM_CHECK").empty(); })) {
        StopAll();
        throw std::runtime_error("openbox did not start on " + name_);
    }
    MakeDesktopWindow();
    if (options.compositor != Compositor::Off) {
        try {
            // A throwing constructor never runs the destructor, so everything already started is
            // stopped here before the exception goes on.
            StartCompositor();
        } catch (...) {
            StopAll();
            throw;
        }
    }
}

void Desktop::MakeDesktopWindow()
{
    // A window of one colour over the whole screen, below every other, that no window manager
    // handles: what a player sees around a window, and what a press that passes through a
    // window reaches.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = kColour;
    a.event_mask = ButtonPressMask;
    const int screen = DefaultScreen(display_);
    desktopWindow_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, DisplayWidth(display_, screen),
                                   DisplayHeight(display_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapWindow(display_, desktopWindow_);
    // Lowered beneath every other window; the wait below checks that the server actually paints
    // it, by reading pixel (0,0) back as kColour.
    XLowerWindow(display_, desktopWindow_);
    XSync(display_, False);
    if (!WaitUntil([&] { return PixelAt(0, 0) == kColour; })) {
        StopAll();
        throw std::runtime_error("the desktop window did not show on " + name_);
    }
}

// XSync first so that presses the server has already sent sit in the queue. Each press is then
// taken off the queue and added to a count that carries over between calls.
int Desktop::DesktopClicks()
{
    XSync(display_, False);
    XEvent e;
    while (XCheckWindowEvent(display_, desktopWindow_, ButtonPressMask, &e))
        ++desktopClicks_;
    return desktopClicks_;
}

Desktop::~Desktop()
{
    StopAll();
}

// The compositor and openbox go first, while the server they talk to still runs, then the
// connection, then Xvfb. Repeat calls do nothing, since pids become -1 and the display null.
void Desktop::StopAll()
{
    Stop(compositor_);
    Stop(wm_);
    if (display_)
        XCloseDisplay(display_);
    display_ = nullptr;
    Stop(xvfb_);
}

void Desktop::Stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    // Asked first; a part that does not end in time (openbox, now and then, while a client
    // still holds its windows) is killed.
    ::kill(pid, SIGTERM);
    // Five seconds to end after SIGTERM; after a SIGKILL the wait blocks until the process is
    // reaped.
    if (!WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

ProcessOptions Desktop::On(ProcessOptions options) const
{
    options.setEnv.push_back("DISPLAY=" + name_);
    // Removing DISPLAY from the unset list keeps a caller's list, such as
    // DesktopSession::UnsetEnv, from cancelling the value set here.
    std::erase(options.unsetEnv, std::string("DISPLAY"));
    return options;
}

bool Desktop::SelectionOwned(const char* atom) const
{
    return XGetSelectionOwner(display_, XInternAtom(display_, atom, False)) != None;
}

bool Desktop::Composited() const
{
    // The compositing-manager selection for screen 0, which a running compositor owns.
    return SelectionOwned("_NET_WM_CM_S0");
}

void Desktop::StartCompositor()
{
    // A compositor already running is kept as is. Off falls through to xcompmgr, so a desktop
    // built without one can still start one later.
    if (compositor_ > 0)
        return;
    std::vector<std::string> argv;
    switch (options_.compositor) {
    case Compositor::Off:
    case Compositor::Plain:
        argv = {"xcompmgr"};
        break;
    case Compositor::Shadowing:
        argv = {"xcompmgr", "-c"};
        break;
    case Compositor::Picom:
        // An empty file: picom's built-in settings, whatever the machine's user has.
        argv = {"picom", "--config", "/dev/null"};
        break;
    case Compositor::PicomShadowing: {
        // As shipped, but without vsync, which a virtual screen does not have: picom would
        // not start.
        const std::string example = "/usr/share/doc/picom/examples/picom.sample.conf";
        std::string config = ReadFile(example);
        const auto vsync = config.find("\nvsync = true;");
        if (config.empty() || vsync == std::string::npos)
            throw std::runtime_error("picom's example configuration is missing or has no vsync line: " + example);
        // 14 is the length of "\nvsync = true;", the newline included.
        config.replace(vsync, 14, "\nvsync = false;");
        // The scratch_ member lives as long as the desktop, so the file stays while picom reads
        // it.
        WriteFile(scratch_ / "picom.conf", config);
        argv = {"picom", "--config", (scratch_ / "picom.conf").string()};
        break;
    }
    }
    compositor_ = SpawnProgram(argv, On(), {});
    // A compositor that fails its set-up may own the selection for a moment before it ends.
    const bool composited = WaitUntil([&] { return Composited(); });
    // A compositor that has already exited is reaped here, and -1 then makes Stop skip it.
    if (::waitpid(compositor_, nullptr, WNOHANG) == compositor_)
        compositor_ = -1;
    if (!composited || compositor_ < 0) {
        Stop(compositor_);
        throw std::runtime_error(argv.front() + " did not start on " + name_);
    }
}

void Desktop::StopCompositor()
{
    Stop(compositor_);
    // Returns only once the selection is free, so tests see an uncomposited screen.
    if (!WaitUntil([&] { return !Composited(); }))
        throw std::runtime_error("the compositor's selection stayed owned on " + name_);
}

platform::TPngImage Desktop::Screenshot() const
{
    TempDir scratch("vantmoor-shot");
    const auto file = scratch / "screen.png";
    // ImageMagick's import grabs the root window; the png24 prefix asks for a 24-bit PNG.
    const auto r = RunProgram({"import", "-window", "root", "png24:" + file.string()}, On());
    if (r.exitCode != 0)
        throw std::runtime_error("import failed: " + r.err);
    platform::TPngImage image;
    image.LoadFromFile(file.string());
    return image;
}

std::uint32_t Desktop::PixelAt(int x, int y) const
{
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives 0, the same value as a black pixel.
    if (!image)
        return 0;
    const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void Desktop::Xdotool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = RunProgram(argv, On());
    if (r.exitCode != 0)
        throw std::runtime_error("xdotool failed: " + r.err);
}

std::vector<unsigned long> Desktop::Property32(unsigned long window, const char* name) const
{
    return Values32(display_, window, name, AnyPropertyType);
}

// Walks the window manager's stacking list. Windows without a class hint, of another class, or
// whose attributes cannot be read are skipped.
std::vector<Desktop::Window> Desktop::Windows(const std::string& wmClass) const
{
    std::vector<Window> out;
    for (unsigned long id : WindowList(display_, "_NET_CLIENT_LIST_STACKING")) {
        XClassHint hint{};
        if (!XGetClassHint(display_, id, &hint))
            continue;
        const bool ours = hint.res_class && wmClass == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (!ours)
            continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, id, &a))
            continue;
        Window w;
        w.id = id;
        ::Window child;
        // Translating the window's origin to the root gives its place on the screen, whatever
        // frame openbox put around it.
        XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &w.x, &w.y, &child);
        w.width = a.width;
        w.height = a.height;
        w.viewable = a.map_state == IsViewable;
        char* title = nullptr;
        // The title stays empty when the window has no WM_NAME.
        if (XFetchName(display_, id, &title) && title) {
            w.title = title;
            XFree(title);
        }
        out.push_back(w);
    }
    return out;
}

}  // namespace testsupport
