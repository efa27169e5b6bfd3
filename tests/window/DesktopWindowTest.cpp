// The launcher's window on a real X server with a real window manager and compositor, looked
// at with screenshots and driven with xdotool as a player would.

#include "platform/controls/Image.h"
#include "platform/controls/Label.h"
#include "platform/headless/HeadlessBackend.h"
#include "support/Bytes.h"
#include "support/Desktop.h"
#include "support/FaultServer.h"
#include "support/ServerFolder.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "window/LauncherWindow.h"
#include "window/WindowShape.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace testsupport;
namespace fs = std::filesystem;
using platform::TPngImage;
using namespace launcherwindow;

namespace {

// A point of a button picture that is fully transparent, in the button's coordinates.
std::pair<int, int> TransparentPixel(const TPngImage& picture)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if ((picture.Pixel(x, y) >> 24) == 0)
                return {x, y};
    ADD_FAILURE() << "the picture has no transparent pixel";
    return {0, 0};
}

// The visible controls of the stored layout, where MainFormFG paints over the skin.
constexpr platform::TRect kControls[] = {
    {166, 334, 661, 357}, {722, 89, 760, 113},  {166, 359, 661, 382}, {679, 89, 717, 113},  {273, 216, 327, 280},
    {548, 216, 614, 280}, {461, 380, 661, 395}, {340, 406, 541, 446}, {682, 323, 729, 397}, {254, 322, 661, 337},
    {166, 380, 241, 395}, {363, 216, 423, 280}, {456, 216, 515, 280},
};
// Controls whose look changes by itself: Start's shine and the speed of the transfer just over.
constexpr platform::TRect kChanging[] = {{340, 406, 541, 446}, {166, 380, 241, 395}};

bool InAny(const auto& rects, int x, int y)
{
    for (const platform::TRect& r : rects)
        if (r.Contains(x, y))
            return true;
    return false;
}

// The skin composed over the desktop as a player should see it: blended by a compositor, or
// without one its body opaque and everything else the desktop itself.
std::uint32_t ExpectedSkin(std::uint32_t skin, std::uint32_t desktop, bool composited)
{
    const unsigned a = skin >> 24;
    const bool shown = composited || a >= kBodyAlpha;
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const unsigned premultiplied = shown ? (Channel(skin, shift) * a + 127) / 255 : 0;
        const unsigned under = !shown       ? Channel(desktop, shift)
                               : composited ? Channel(desktop, shift) * (255 - a) / 255
                                            : 0;
        out |= std::min(255u, premultiplied + under) << shift;
    }
    return out;
}

}  // namespace

TEST_F(LauncherWindow, LooksTheSameOnEveryDesktop)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    const TPngImage skin = SkinPicture("pack.-1");
    using C = Desktop::Compositor;
    struct Row {
        const char* name;  // also of the screenshot written to <build>/docs/
        C compositor;
    };
    const Row rows[] = {
        {"xcompmgr", C::Plain},
        {"no-compositor", C::Off},
        {"xcompmgr-shadows", C::Shadowing},
        {"picom", C::Picom},
        {"picom-example-configuration", C::PicomShadowing},
    };
    // Points of the transparent margin, one beside the top-right control, in the window.
    const std::pair<int, int> margin[] = {{3, 3}, {785, 15}, {400, 596}};
    for (const auto& [x, y] : margin)
        ASSERT_EQ(skin.Pixel(x, y) >> 24, 0u) << x << "," << y;

    std::optional<TPngImage> reference;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desktop desktop({.compositor = row.compositor});
        for (const auto& entry : fs::directory_iterator(game.Path()))
            fs::remove_all(entry.path());
        Start(desktop, nginx.HttpUrl());
        ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
        desktop.Xdotool({"mousemove", "0", "0"});
        const auto windows = Windows(desktop);
        const Desktop::Window& main = windows.first;
        const Desktop::Window& fg = windows.second;
        EXPECT_EQ(main.width, skin.Width());
        EXPECT_EQ(main.height, skin.Height());
        EXPECT_EQ(fg.width, skin.Width());
        EXPECT_EQ(fg.height, skin.Height());

        // Around and under the skin, away from the controls, the screen shows the skin over
        // the desktop and nothing else: no halo, no box, no shadow of the compositor's. The
        // compositor may fade the windows in: the screen is read until it settles.
        const bool composited = row.compositor != C::Off;
        TPngImage shot;
        int worst = 0, worstX = 0, worstY = 0, compared = 0;
        auto compare = [&] {
            shot = desktop.Screenshot();
            worst = compared = 0;
            for (int y = -20; y < skin.Height() + 20; y += 2)
                for (int x = -20; x < skin.Width() + 20; x += 2) {
                    if (InAny(kControls, x, y) || main.x + x < 0 || main.y + y < 0 || main.x + x >= shot.Width() ||
                        main.y + y >= shot.Height())
                        continue;
                    const bool onSkin = x >= 0 && y >= 0 && x < skin.Width() && y < skin.Height();
                    const std::uint32_t expected =
                        onSkin ? ExpectedSkin(skin.Pixel(x, y), Desktop::kColour, composited) : Desktop::kColour;
                    const int d = Distance(shot.Pixel(main.x + x, main.y + y), expected);
                    ++compared;
                    if (d > worst) {
                        worst = d;
                        worstX = x;
                        worstY = y;
                    }
                }
            return worst <= 3;
        };
        EXPECT_TRUE(WaitUntil(compare)) << "worst difference " << worst << " at " << worstX << "," << worstY;
        EXPECT_GT(compared, 100000);

        // The controls look as they do on the first desktop.
        if (!reference) {
            reference = shot;
        } else {
            // Read again until it settles: a compositor may still be fading or dimming a window.
            int differing = 0;
            EXPECT_TRUE(WaitUntil([&] {
                shot = desktop.Screenshot();
                differing = 0;
                for (const platform::TRect& r : kControls)
                    for (int y = r.Top; y < r.Bottom; ++y)
                        for (int x = r.Left; x < r.Right; ++x)
                            differing +=
                                !InAny(kChanging, x, y) && Distance(shot.Pixel(main.x + x, main.y + y),
                                                                    reference->Pixel(main.x + x, main.y + y)) > 3;
                return differing == 0;
            })) << differing
                << " pixels of the controls differ";
        }
        // What a player sees, with a margin of the desktop around it.
        TPngImage crop;
        crop.CreateBlank(false, skin.Width() + 80, skin.Height() + 80);
        for (int y = 0; y < crop.Height(); ++y)
            for (int x = 0; x < crop.Width(); ++x) {
                const int sx = main.x - 40 + x, sy = main.y - 40 + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < shot.Width() && sy < shot.Height();
                crop.SetPixel(x, y, 0xFF000000 | (inside ? shot.Pixel(sx, sy) : Desktop::kColour));
            }
        fs::create_directories(fs::path(VANTMOOR_BINARY_DIR) / "docs");
        crop.SaveToFile(
            (fs::path(VANTMOOR_BINARY_DIR) / "docs" / ("desktop-" + std::string(row.name) + ".png")).string());

        // A press on the transparent margin reaches the desktop beneath and moves nothing.
        for (const auto& [x, y] : margin) {
            const int before = desktop.DesktopClicks();
            desktop.Xdotool({"mousemove", std::to_string(main.x + x), std::to_string(main.y + y), "click", "1"});
            EXPECT_TRUE(WaitUntil([&] { return desktop.DesktopClicks() > before; })) << x << "," << y;
        }
        const auto [main2, fg2] = Windows(desktop);
        EXPECT_EQ(main2.x, main.x);
        EXPECT_EQ(main2.y, main.y);

        // CloseBtn ends the launcher with exit code 0.
        ASSERT_TRUE(WaitExit(std::chrono::seconds(0)) == std::nullopt);
        desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
        EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
    }
}

TEST_F(LauncherWindow, PressesDragBothWindowsOrClickTheButton)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    Start(desktop, nginx.HttpUrl());
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();

    const auto [closeX, closeY] = TransparentPixel(SkinPicture("CloseBtn.UpPict"));
    struct Gesture {
        const char* where;
        int x, y;  // in the window
    };
    const Gesture drags[] = {
        {"the status line", 420, 329},
        {"the file bar", 300, 345},
        {"the total bar", 500, 370},
        {"the skin outside the controls", 80, 480},
        {"a transparent pixel of CloseBtn", 722 + closeX, 89 + closeY},
    };
    int dx = 37, dy = 23;
    for (const Gesture& g : drags) {
        SCOPED_TRACE(g.where);
        const auto windows = Windows(desktop);
        const Desktop::Window& main = windows.first;
        const int px = main.x + g.x, py = main.y + g.y;
        desktop.Xdotool({"mousemove", std::to_string(px), std::to_string(py), "mousedown", "1"});
        // The window takes the pointer when it sees the press; from then on it follows the
        // pointer, which is moved until the windows have come along.
        const bool followed = WaitUntil([&] {
            desktop.Xdotool({"mousemove", std::to_string(px + dx - 1), std::to_string(py + dy)});
            desktop.Xdotool({"mousemove", std::to_string(px + dx), std::to_string(py + dy)});
            // Both windows move while the button is still down.
            const auto w = desktop.Windows(kWindowClass);
            return w.size() == 2 && w[0].x == main.x + dx && w[0].y == main.y + dy && w[1].x == w[0].x &&
                   w[1].y == w[0].y;
        });
        desktop.Xdotool({"mouseup", "1"});
        EXPECT_TRUE(followed) << "from " << main.x << "," << main.y;
        EXPECT_TRUE(WaitUntil([&] {
            const auto w = desktop.Windows(kWindowClass);
            return w.size() == 2 && w[0].x == main.x + dx && w[0].y == main.y + dy && w[1].x == w[0].x &&
                   w[1].y == w[0].y;
        })) << "from "
            << main.x << "," << main.y;
        // Back and forth, away from the screen's edges, where the window manager resists.
        dx = -dx;
        dy = -dy;
    }
    EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt) << "a drag clicked CloseBtn";

    // A press and a release on MinBtn clicks it: both windows go, nothing moved; restoring
    // MainForm brings both back, MainFormFG above.
    const auto [main, fg] = Windows(desktop);
    desktop.Xdotool({"mousemove", std::to_string(main.x + 698), std::to_string(main.y + 101), "click", "1"});
    ASSERT_TRUE(WaitUntil([&] {
        const auto w = desktop.Windows(kWindowClass);
        return w.size() == 2 && !w[0].viewable && !w[1].viewable;
    }));
    desktop.Xdotool({"windowactivate", std::to_string(main.id)});
    ASSERT_TRUE(WaitUntil([&] { return Shown(desktop); }));
    const auto [main2, fg2] = Windows(desktop);
    EXPECT_EQ(main2.id, main.id);
    EXPECT_EQ(fg2.id, fg.id);
    EXPECT_EQ(main2.x, main.x);
    EXPECT_EQ(main2.y, main.y);
}

TEST_F(LauncherWindow, HoverAndTheStartAnimationShow)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    Start(desktop, nginx.HttpUrl());
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    const auto windows = Windows(desktop);
    const Desktop::Window& main = windows.first;
    // The rectangle of a control on the screen, as a string of its pixels.
    auto area = [&](int left, int top, int width, int height) {
        return ScreenArea(desktop, main, {left, top, left + width, top + height});
    };

    // The enabled Start button animates by itself.
    const std::string start = area(340, 406, 201, 40);
    EXPECT_TRUE(WaitUntil([&] { return area(340, 406, 201, 40) != start; }));

    // The pointer over WebsiteBtn shows its over look; leaving brings the up look back.
    desktop.Xdotool({"mousemove", std::to_string(main.x + 80), std::to_string(main.y + 480)});
    const std::string up = area(273, 216, 54, 64);
    desktop.Xdotool({"mousemove", std::to_string(main.x + 300), std::to_string(main.y + 250)});
    EXPECT_TRUE(WaitUntil([&] { return area(273, 216, 54, 64) != up; }));
    desktop.Xdotool({"mousemove", std::to_string(main.x + 80), std::to_string(main.y + 480)});
    EXPECT_TRUE(WaitUntil([&] { return area(273, 216, 54, 64) == up; }));
}

TEST_F(LauncherWindow, CloseDuringADownloadEndsAtOnceKeepingTheLastGoodCopy)
{
    const std::string oldCopy = NoiseBytes(300000, 7), newCopy = NoiseBytes(3000000, 8);
    const std::vector<Published> files{{.path = "data\\world.pak", .content = newCopy, .timestamp = 5.0}};
    const std::string copy = Copies(files).at(0);
    // The server sends half the new copy, then nothing more.
    FaultServer stalling([&](const FaultServer::Request& request) {
        if (request.target == "/files.xml")
            return FaultServer::Reply{FaultServer::Ok(ManifestXml(files))};
        const std::string reply = FaultServer::Ok(copy);
        return FaultServer::Reply{
            .bytes = reply, .cutAfter = reply.size() - copy.size() / 2, .end = FaultServer::Reply::End::Stall};
    });
    WriteFile(game / "data/world.pak", oldCopy);
    Desktop desktop;
    Start(desktop, stalling.Url());
    ASSERT_TRUE(WaitUntil([&] {
        // The copy is asked for (on its own or in a batch) and half of it has been sent.
        for (const auto& r : stalling.Requests())
            if (r.target != "/files.xml")
                return true;
        return false;
    })) << Errors();
    const auto [main, fg] = Windows(desktop);
    desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
    EXPECT_EQ(ReadFile(game / "data/world.pak"), oldCopy);
    EXPECT_FALSE(fs::exists(game / "data.dat"));
}

TEST_F(LauncherWindow, StartupFailuresEndWithCodeOne)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    WriteFile(logs / "not-a-font", "no font here");
    std::string strings = ReadFile(fs::path(VANTMOOR_SOURCE_DIR) / "resources/strings.txt");
    strings.replace(strings.find("0 \"NotoKufiArabic|"), 17, "0 \"");
    WriteFile(logs / "strings.txt", strings);
    // Text 0 names the font's resource before its "|": without one it names none.
    std::string noBar = ReadFile(fs::path(VANTMOOR_SOURCE_DIR) / "resources/strings.txt");
    noBar.replace(noBar.find("|Noto Kufi Arabic\""), 18, "\"");
    WriteFile(logs / "strings-no-bar.txt", noBar);
    struct Case {
        const char* what;
        std::vector<std::string> bundle;
        const char* caption;  // of the box shown first; null: none
        const char* text = "Failure";
        std::function<void()> plant = [] {};  // what is in the game folder before the start
    };
    const Case cases[] = {
        {"no settings", {"--remove", "64832"}, "Error", "No settings. Please use Stampel.exe"},
        {"no image pack", {"--remove", "1"}, nullptr},
        {"no font resource", {"--remove", "NotoKufiArabic"}, "FindResource"},
        {"text 0 without a resource name", {"--strings", (logs / "strings.txt").string()}, "FindResource"},
        {"text 0 without a bar", {"--strings", (logs / "strings-no-bar.txt").string()}, "FindResource"},
        {"a resource that is no font",
         {"--rcdata", "NotoKufiArabic=" + (logs / "not-a-font").string()},
         "AddFontMemResourceEx"},
        {"a folder where the lock belongs",
         {},
         "Vantmoor",
         "Cannot lock the game folder with",
         [&] {
             // The earlier rows' launchers left the lock file.
             fs::remove(game / "launcher.lock");
             fs::create_directory(game / "launcher.lock");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        Start(desktop, nginx.HttpUrl(), {.bundle = c.bundle, .waitShown = false});
        if (!c.caption) {
            EXPECT_EQ(WaitExit(), std::optional<int>(1)) << Errors();
            EXPECT_EQ(Errors(), "");
            continue;
        }
        std::string line = "[error] ";
        line.append(c.caption).append(": ").append(c.text);
        ASSERT_TRUE(WaitUntil([&] { return Errors().find(line) != std::string::npos; })) << Errors();
        // The box waits for the player; once it is closed the launcher ends.
        EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt);
        std::optional<Desktop::Window> box;
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& w : desktop.Windows(kWindowClass))
                if (w.title == c.caption && w.viewable)
                    box = w;
            return box.has_value();
        }));
        // No window of the launcher's own came up with the box when the settings are missing.
        if (std::string(c.what) == "no settings") {
            EXPECT_EQ(desktop.Windows(kWindowClass).size(), 1u);
        }
        // Its only button, OK, spans the bottom of the box.
        desktop.Xdotool({"mousemove", std::to_string(box->x + box->width / 2),
                         std::to_string(box->y + box->height - 12), "click", "1"});
        EXPECT_EQ(WaitExit(), std::optional<int>(1)) << Errors();
    }
}

TEST_F(LauncherWindow, LabelsUseTheEmbeddedFontWhereTheSystemHasNone)
{
    // The launcher's fontconfig knows DejaVu Sans alone, so whatever the labels cannot find
    // falls back to it. The embedded font's glyphs are digits and Arabic (its Latin letters
    // come from the fallback), so the amounts of a download that stopped halfway tell the
    // families apart: the same amounts are drawn once by a launcher whose text 0 names the
    // embedded family, once by one whose text 0 names DejaVu Sans.
    fs::create_directories(logs / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", logs / "fonts/DejaVuSans.ttf");
    WriteFile(logs / "fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                  (logs / "fonts").string() + "</dir><cachedir>" + (logs / "font-cache").string() +
                  "</cachedir></fontconfig>\n");
    std::string strings = ReadFile(fs::path(VANTMOOR_SOURCE_DIR) / "resources/strings.txt");
    strings.replace(strings.find("|Noto Kufi Arabic\""), 18, "|DejaVu Sans\"");
    WriteFile(logs / "strings.txt", strings);

    const std::string copyBytes = NoiseBytes(3000000, 9);
    const std::vector<Published> files{{.path = "data\\world.pak", .content = copyBytes, .timestamp = 5.0}};
    const std::string copy = Copies(files).at(0);
    FaultServer stalling([&](const FaultServer::Request& request) {
        if (request.target == "/files.xml")
            return FaultServer::Reply{FaultServer::Ok(ManifestXml(files))};
        const std::string reply = FaultServer::Ok(copy);
        return FaultServer::Reply{
            .bytes = reply, .cutAfter = reply.size() - copy.size() / 2, .end = FaultServer::Reply::End::Stall};
    });
    Desktop desktop;
    const platform::TRect amounts{461, 380, 661, 395};
    // The amounts label once the transfer has stopped, as its pixels.
    auto shownAmounts = [&](const std::vector<std::string>& bundle) {
        Start(desktop, stalling.Url(),
              {.bundle = bundle, .env = {"FONTCONFIG_FILE=" + (logs / "fonts.conf").string()}});
        const auto windows = Windows(desktop);
        const Desktop::Window& main = windows.first;
        const Desktop::Window& fg = windows.second;
        std::string pixels, last;
        // The label settles once the half copy has arrived.
        EXPECT_TRUE(WaitUntil([&] {
            const TPngImage shot = desktop.Screenshot();
            pixels.clear();
            for (int y = amounts.Top; y < amounts.Bottom; ++y)
                for (int x = amounts.Left; x < amounts.Right; ++x) {
                    const std::uint32_t p = shot.Pixel(fg.x + x, fg.y + y);
                    pixels.append(reinterpret_cast<const char*>(&p), sizeof p);
                }
            const bool settled = pixels == last && stalling.Requests().size() >= 2;
            last = pixels;
            return settled;
        })) << Errors();
        desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
        EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
        fs::remove_all(game / "data");
        return pixels;
    };
    const std::string embedded = shownAmounts({});
    const std::string fallback = shownAmounts({"--strings", (logs / "strings.txt").string()});
    ASSERT_EQ(embedded.size(), fallback.size());
    int differing = 0, ink = 0;
    for (std::size_t i = 0; i < embedded.size(); i += 4) {
        differing += embedded.compare(i, 4, fallback, i, 4) != 0;
        ink += embedded.compare(i, 4, embedded, 0, 4) != 0;
    }
    EXPECT_GT(ink, 50) << "no amounts on the screen";
    EXPECT_GT(differing, 50) << "the amounts look the same in both families";
}

TEST_F(LauncherWindow, TerminalOnRequestAndHelp)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    fs::copy_file(BuiltProgram("launcher"), game / "launcher");
    ASSERT_EQ(RunProgram({BuiltProgram("stamp"), (game / "launcher").string(), "--address", nginx.HttpUrl(),
                          "--run-target", "game.bin", "--no-shortcut"})
                  .exitCode,
              0);
    const auto help = RunProgram({(game / "launcher").string(), "--help"}, desktop.On());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--terminal"), std::string::npos) << help.out;
    const auto wrong = RunProgram({(game / "launcher").string(), "--window"}, desktop.On());
    EXPECT_EQ(wrong.exitCode, 2);
    // With a display there, --terminal still runs the update in the terminal, no window shown.
    const auto r = RunProgram({(game / "launcher").string(), "--terminal"}, desktop.On({.cwd = game.Path()}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("You may start the game\n"), std::string::npos) << r.out;
    EXPECT_TRUE(desktop.Windows(kWindowClass).empty());
}

namespace {

// Properties of a window as xprop prints them.
std::string WindowProperties(const Desktop& desktop, unsigned long window, const std::vector<std::string>& names)
{
    std::vector<std::string> argv{"xprop", "-display", desktop.Name(), "-id", std::to_string(window)};
    argv.insert(argv.end(), names.begin(), names.end());
    return RunProgram(argv).out;
}

}  // namespace

TEST_F(LauncherWindow, BoxesBlockNeitherTheWindowNorCloseAndAFailedRunEndsWithCodeTwo)
{
    Publish(SmallGame());
    // The server lacks one of the copies its manifest lists.
    for (const auto& entry : fs::recursive_directory_iterator(server.Path()))
        if (entry.path().filename().string().rfind("a.txt", 0) == 0)
            fs::remove(entry.path());
    TestServer nginx(server.Path());
    Desktop desktop;
    std::pair<Desktop::Window, Desktop::Window> windows;
    auto click = [&](int x, int y) {
        desktop.Xdotool(
            {"mousemove", std::to_string(windows.first.x + x), std::to_string(windows.first.y + y), "click", "1"});
    };
    // Waits for the box whose line holds `line` (pressing Start meanwhile when asked); it must be
    // a plain dialog: one that asks to be moved and closed only (the Motif functions, which
    // openbox reads for all but minimising) and that the window manager lets nobody maximise
    // or resize.
    auto boxShown = [&](const std::string& line, bool pressStart) {
        EXPECT_TRUE(WaitUntil([&] {
            if (pressStart)
                click(440, 426);
            return WaitUntil([&] { return Errors().find(line) != std::string::npos; }, std::chrono::seconds(1));
        })) << Errors();
        std::optional<Desktop::Window> box;
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& w : desktop.Windows(kWindowClass))
                if (w.viewable && w.id != windows.first.id && w.id != windows.second.id)
                    box = w;
            return box.has_value();
        }));
        if (!box)
            return Desktop::Window{};
        std::string properties;
        EXPECT_TRUE(WaitUntil([&] {
            properties = WindowProperties(desktop, box->id,
                                          {"_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE"});
            return properties.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
        })) << properties;
        EXPECT_EQ(properties.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << properties;
        EXPECT_EQ(properties.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << properties;
        // Flags (functions and decorations given), then the functions: move and close alone.
        EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24,"), std::string::npos) << properties;
        EXPECT_NE(properties.find("= _NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << properties;
        return *box;
    };
    // Whether both launcher windows are on the screen (true) or both minimised (false).
    auto launcherShown = [&](bool shown) {
        int matching = 0;
        for (const auto& w : desktop.Windows(kWindowClass))
            matching += (w.id == windows.first.id || w.id == windows.second.id) && w.viewable == shown;
        return matching == 2;
    };

    // No server: the run's own box waits for the player, and the window goes on taking the
    // pointer: MinBtn minimises it, the box staying.
    Start(desktop, "http://127.0.0.1:1/");
    windows = Windows(desktop);
    const Desktop::Window failed = boxShown("[error] Unable to download...: ", false);
    click(698, 101);
    EXPECT_TRUE(WaitUntil([&] { return launcherShown(false); })) << Errors();
    desktop.Xdotool({"windowactivate", std::to_string(windows.first.id)});
    ASSERT_TRUE(WaitUntil([&] { return launcherShown(true); }));
    // Once it is answered the run ends; Start finds no game and says where it looked, and
    // Close, with that box open, ends the launcher with the failed update's code.
    desktop.Xdotool({"mousemove", std::to_string(failed.x + failed.width / 2),
                     std::to_string(failed.y + failed.height - 12), "click", "1"});
    boxShown("[warning] Vantmoor: The game is not installed yet: " + (game / "game.bin").string(), true);
    EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt) << "the launcher stays open";
    click(741, 101);
    EXPECT_EQ(WaitExit(), std::optional<int>(2)) << Errors();

    // A copy the server lacks: Close ends the launcher while the run's box is open.
    Start(desktop, nginx.HttpUrl());
    windows = Windows(desktop);
    boxShown("a.txt\\nPath is case-sensitive - try to correct it.", false);
    click(741, 101);
    EXPECT_TRUE(WaitExit().has_value()) << Errors();
}

TEST_F(LauncherWindow, KeyboardTabShowsTheFocusEscapeMinimisesEnterStarts)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    Start(desktop, nginx.HttpUrl());
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    const auto windows = Windows(desktop);
    const Desktop::Window& main = windows.first;
    const Desktop::Window& fg = windows.second;
    auto area = [&](const platform::TRect& r) { return ScreenArea(desktop, main, r); };
    // The pointer rests on the skin, away from every button, so no hover look interferes.
    desktop.Xdotool({"mousemove", std::to_string(main.x + 80), std::to_string(main.y + 480)});
    const platform::TRect close{722, 89, 760, 113}, minimise{679, 89, 717, 113};
    const std::string closeBefore = area(close), minimiseBefore = area(minimise);
    auto key = [&](const char* name) {
        desktop.Xdotool({"windowfocus", "--sync", std::to_string(fg.id)});
        desktop.Xdotool({"key", name});
    };

    // Tab shows the focus on the first button, the next Tab moves it on.
    key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return area(close) != closeBefore; })) << "no focus ring on CloseBtn";
    EXPECT_EQ(area(minimise), minimiseBefore);
    // For the eye: <build>/docs/window-focus.png.
    fs::create_directories(fs::path(VANTMOOR_BINARY_DIR) / "docs");
    desktop.Screenshot().SaveToFile((fs::path(VANTMOOR_BINARY_DIR) / "docs/window-focus.png").string());
    key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return area(minimise) != minimiseBefore && area(close) == closeBefore; }));
    key("shift+Tab");
    EXPECT_TRUE(WaitUntil([&] { return area(close) != closeBefore && area(minimise) == minimiseBefore; }));

    // Escape minimises both windows; the launcher goes on.
    key("Escape");
    ASSERT_TRUE(WaitUntil([&] {
        const auto w = desktop.Windows(kWindowClass);
        return w.size() == 2 && !w[0].viewable && !w[1].viewable;
    }));
    EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt);
    desktop.Xdotool({"windowactivate", std::to_string(main.id)});
    ASSERT_TRUE(WaitUntil([&] { return Shown(desktop); }));

    // Enter starts the game, whichever button has the focus, and the launcher closes.
    key("Return");
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
}

TEST_F(LauncherWindow, BothWindowsCarryTheLaunchersIcon)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    Start(desktop, nginx.HttpUrl());
    const TPngImage icon = SkinPicture("launcher.icon");
    const auto [main, fg] = Windows(desktop);
    for (const auto& window : {main, fg}) {
        // Width, height, then the pixels as ARGB, row by row, for every size.
        const std::vector<unsigned long> values = desktop.Property32(window.id, "_NET_WM_ICON");
        ASSERT_EQ(values.size(), 2u + std::size_t(icon.Width()) * icon.Height()) << window.id;
        EXPECT_EQ(values[0], unsigned(icon.Width()));
        EXPECT_EQ(values[1], unsigned(icon.Height()));
        int differing = 0;
        for (int y = 0; y < icon.Height(); ++y)
            for (int x = 0; x < icon.Width(); ++x)
                differing += (values[2 + y * icon.Width() + x] & 0xFFFFFFFF) != icon.Pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(LauncherWindow, AtTwiceTheScaleTextIsDrawnAtTheScreensResolution)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop({.width = 2048, .height = 1536});
    Start(desktop, nginx.HttpUrl(), {.env = {"GDK_SCALE=2"}});
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    desktop.Xdotool({"mousemove", "0", "0"});
    const auto windows = Windows(desktop);
    const Desktop::Window& main = windows.first;
    // The whole window on the screen, twice the skin's size.
    EXPECT_EQ(main.width, 1600);
    EXPECT_EQ(main.height, 1200);
    EXPECT_GE(main.x, 0);
    EXPECT_GE(main.y, 0);
    EXPECT_LE(main.x + main.width, 2048);
    EXPECT_LE(main.y + main.height, 1536);

    // The status line's text. A picture drawn at the form's size and enlarged twice changes
    // smoothly inside every 2 x 2 block of screen pixels (by at most half the difference
    // between two neighbours of the small picture); text laid out at the screen's
    // resolution has edges inside such blocks, light glyph on dark ground.
    const platform::TRect status{254, 322, 661, 337};
    int sharp = 0;
    ASSERT_TRUE(WaitUntil([&] {
        const TPngImage shot = desktop.Screenshot();
        sharp = 0;
        for (int y = status.Top * 2; y < status.Bottom * 2; y += 2)
            for (int x = status.Left * 2; x < status.Right * 2; x += 2) {
                int low = 255, high = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int g = Channel(shot.Pixel(main.x + x + dx, main.y + y + dy), 8);
                        low = std::min(low, g);
                        high = std::max(high, g);
                    }
                sharp += high - low > 120;
            }
        return sharp > 20;
    })) << sharp
        << " sharp blocks";
    desktop.Xdotool({"mousemove", std::to_string(main.x + 2 * 741), std::to_string(main.y + 2 * 101), "click", "1"});
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
}
