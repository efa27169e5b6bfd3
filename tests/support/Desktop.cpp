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

std::vector<unsigned long> WindowList(Display* d, const char* property)
{
    std::vector<unsigned long> out;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, property, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        out.assign(ids, ids + count);
    }
    if (data)
        XFree(data);
    return out;
}

}  // namespace

Desktop::Desktop(bool compositor)
{
    // Xvfb picks a free display number itself and writes it to the descriptor given.
    TempDir scratch("vantmoor-desktop");
    const auto numberFile = scratch / "display";
    xvfb_ = SpawnProgram({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {},
                         {.out = numberFile.string()});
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
    if (!WaitUntil(
            [&] { return SelectionOwned("WM_S0") && !WindowList(display_, "_NET_SUPPORTING_WM_CHECK").empty(); })) {
        StopAll();
        throw std::runtime_error("openbox did not start on " + name_);
    }
    if (compositor)
        StartCompositor();
}

Desktop::~Desktop()
{
    StopAll();
}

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
    if (!WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

ProcessOptions Desktop::On(ProcessOptions options) const
{
    options.setEnv.push_back("DISPLAY=" + name_);
    std::erase(options.unsetEnv, std::string("DISPLAY"));
    return options;
}

bool Desktop::SelectionOwned(const char* atom) const
{
    return XGetSelectionOwner(display_, XInternAtom(display_, atom, False)) != None;
}

bool Desktop::Composited() const
{
    return SelectionOwned("_NET_WM_CM_S0");
}

void Desktop::StartCompositor()
{
    if (compositor_ > 0)
        return;
    compositor_ = SpawnProgram({"xcompmgr"}, On(), {});
    if (!WaitUntil([&] { return Composited(); }))
        throw std::runtime_error("xcompmgr did not start on " + name_);
}

void Desktop::StopCompositor()
{
    Stop(compositor_);
    if (!WaitUntil([&] { return !Composited(); }))
        throw std::runtime_error("the compositor's selection stayed owned on " + name_);
}

platform::TPngImage Desktop::Screenshot() const
{
    TempDir scratch("vantmoor-shot");
    const auto file = scratch / "screen.png";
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
        XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &w.x, &w.y, &child);
        w.width = a.width;
        w.height = a.height;
        w.viewable = a.map_state == IsViewable;
        char* title = nullptr;
        if (XFetchName(display_, id, &title) && title) {
            w.title = title;
            XFree(title);
        }
        out.push_back(w);
    }
    return out;
}

}  // namespace testsupport
