#pragma once
// A stamped launcher in a game folder of its own, started on a private desktop as a player
// would start it, and ended with the test.

#include "support/Bytes.h"
#include "support/Desktop.h"
#include "support/DesktopSession.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <map>
#include <optional>

namespace launcherwindow {

using namespace testsupport;
namespace fs = std::filesystem;
using platform::TPngImage;

inline constexpr const char* kWindowClass = "vantmoor-launcher";

inline TPngImage SkinPicture(const std::string& name)
{
    TPngImage image;
    image.LoadFromFile((fs::path(VANTMOOR_BINARY_DIR) / "skin" / (name + ".png")).string());
    return image;
}

inline int Channel(std::uint32_t argb, int shift)
{
    return (argb >> shift) & 0xFF;
}

// The largest difference of one colour channel between two pixels.
inline int Distance(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
    return d;
}

// A stamped launcher in its own game folder, started on a desktop and ended with the test.
class LauncherWindow : public ::testing::Test {
protected:
    void Publish(const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, content] : files)
            WriteFile(source / path, content);
        const auto r = RunProgram({BuiltProgram("publish"), source.Path().string(), server.Path().string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    struct StartOptions {
        // Changes the stamped launcher's bundle (rcbundle arguments after the executable).
        std::vector<std::string> bundle;
        std::vector<std::string> env;
        bool waitShown = true;
        // Where the launcher lies below the game folder, which stays its working folder;
        // empty: in the game folder itself.
        std::string folder;
        // More stamp arguments; the launcher is stamped without a shortcut unless `shortcut`.
        std::vector<std::string> stamp;
        bool shortcut = false;
    };

    void Start(Desktop& desktop, const std::string& address) { Start(desktop, address, StartOptions{}); }
    void Start(Desktop& desktop, const std::string& address, const StartOptions& options)
    {
        launcher = game / options.folder / "launcher";
        fs::create_directories(launcher.parent_path());
        fs::copy_file(BuiltProgram("launcher"), launcher, fs::copy_options::overwrite_existing);
        std::vector<std::string> stamp{BuiltProgram("stamp"), launcher.string(), "--address", address,
                                       "--run-target",        "game.bin"};
        if (!options.shortcut)
            stamp.push_back("--no-shortcut");
        stamp.insert(stamp.end(), options.stamp.begin(), options.stamp.end());
        const auto r = RunProgram(stamp);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (!options.bundle.empty()) {
            std::vector<std::string> argv{BuiltProgram("rcbundle"), launcher.string()};
            argv.insert(argv.end(), options.bundle.begin(), options.bundle.end());
            const auto changed = RunProgram(argv);
            ASSERT_EQ(changed.exitCode, 0) << changed.err;
        }
        // Never the machine's own session bus: a test that wants one brings its own.
        pid = SpawnProgram(
            {launcher.string()},
            desktop.On({.cwd = game.Path(), .unsetEnv = DesktopSession::UnsetEnv(), .setEnv = options.env}),
            {.out = (logs / "out").string(), .err = (logs / "err").string()});
        if (options.waitShown) {
            ASSERT_TRUE(WaitUntil([&] { return Shown(desktop); }, std::chrono::seconds(60))) << Errors();
        }
    }

    // MainForm and MainFormFG: the two windows of the launcher's class that lie over each other
    // with the same width, in stacking order. A box of the launcher's (same class, its own size)
    // may be on the screen too, even before the two windows are: a run can fail at once. Heights
    // are not compared: a window that has just been mapped is one pixel taller for a moment.
    std::optional<std::pair<Desktop::Window, Desktop::Window>> LauncherPair(const Desktop& desktop) const
    {
        const auto w = desktop.Windows(kWindowClass);
        for (std::size_t i = 0; i < w.size(); ++i)
            for (std::size_t j = i + 1; j < w.size(); ++j)
                if (w[i].x == w[j].x && w[i].y == w[j].y && w[i].width == w[j].width)
                    return std::make_pair(w[i], w[j]);
        return std::nullopt;
    }

    // Both windows are on the screen, one over the other.
    bool Shown(const Desktop& desktop) const
    {
        const auto pair = LauncherPair(desktop);
        return pair && pair->first.viewable && pair->second.viewable;
    }

    // MainForm, then MainFormFG above it.
    std::pair<Desktop::Window, Desktop::Window> Windows(const Desktop& desktop) const
    {
        const auto pair = LauncherPair(desktop);
        EXPECT_TRUE(pair.has_value()) << "the launcher's two windows are not on the screen";
        return pair.value_or(std::pair<Desktop::Window, Desktop::Window>{});
    }

    // The first run has ended well: data.dat is written beside the run target.
    bool Ready() const { return fs::exists(launcher.parent_path() / "data.dat"); }

    // The process's exit code once it ended by itself within the deadline; nothing otherwise.
    std::optional<int> WaitExit(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        int status = 0;
        if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit))
            return std::nullopt;
        pid = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    std::string Errors() const { return ReadFile(logs / "err"); }

    // The pixels of `r` (in the window's coordinates) as the screen shows them now, as a string
    // that compares equal while the area looks the same.
    static std::string ScreenArea(const Desktop& desktop, const Desktop::Window& window, const platform::TRect& r)
    {
        const platform::TPngImage shot = desktop.Screenshot();
        std::string pixels;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const std::uint32_t p = shot.Pixel(window.x + x, window.y + y);
                pixels.append(reinterpret_cast<const char*>(&p), sizeof p);
            }
        return pixels;
    }

    void TearDown() override
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    TempDir source{"vantmoor-source"};
    TempDir server{"vantmoor-server"};
    TempDir game{"vantmoor-game"};
    TempDir logs{"vantmoor-logs"};
    fs::path launcher = game / "launcher";
    pid_t pid = -1;
};

inline std::map<std::string, std::string> SmallGame()
{
    return {{"game.bin", "#!/bin/sh\n"}, {"data/world.pak", NoiseBytes(2000000, 5)}, {"data/a.txt", "a"}};
}

}  // namespace launcherwindow
