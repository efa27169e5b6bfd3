// The launcher among the desktop's programs: the game it starts, the browser its links open,
// the shortcut it leaves on the desktop, its progress on the task button and its news view, on a
// private desktop with a private session (home, XDG folders, session bus).

#include "support/Desktop.h"
#include "support/DesktopSession.h"
#include "support/FaultServer.h"
#include "support/TestServer.h"
#include "window/LauncherWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

using namespace launcherwindow;

// Runs once per row: the launcher is copied into a subfolder of the game folder and started, and
// its start button is clicked once the first run has ended. With a recording game present the
// launcher exits with 0 and the script's output shows how the game was started. Without one, a
// warning box is recorded and the launcher stays until it is closed.
TEST_F(LauncherWindow, StartRunsTheGameAsItStandsAndCloses)
{
    // One published file is enough for the first run to end and write data.dat, which Ready()
    // waits for.
    Publish({{"data/a.txt", "a"}});
    TestServer nginx(server.Path());
    Desktop desktop;
    // The game writes down how it was started: its path, its argument count, its working
    // folder, its process, its session and the display backend it was told to use.
    const std::string recordingGame = "#!/bin/sh\nd=$(dirname \"$0\")\n"
                                      "printf '%s\\n' \"$0\" \"$#\" \"$PWD\" \"$$\" \"$(cut -d' ' -f6 /proc/$$/stat)\""
                                      " \"${GDK_BACKEND-unset}\""
                                      " > \"$d/started.part\" && mv \"$d/started.part\" \"$d/started\"\n";
    // `game` chooses whether the recording script is written as game.bin in the row's folder;
    // `folder` lies below the game folder.
    struct Row {
        const char* what;
        std::string folder;
        bool game;
    };
    // This folder name holds characters a shell would expand, quote or split, so the recorded path
    // only matches if the game's path reached it unchanged.
    const Row rows[] = {
        {"a folder with blanks, shell characters and Arabic letters",
         "game $(id) 'q' \"d\" ;&|*? \u062f\u0644\u064a\u0644", true},
        {"no game at its path", "missing", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(game / "data.dat");
        const fs::path folder = game / row.folder;
        if (row.game) {
            // The script must be executable for the launcher to run it; a failed chmod would show
            // up later as the missing-game case.
            WriteFile(folder / "game.bin", recordingGame);
            ASSERT_EQ(::chmod((folder / "game.bin").c_str(), 0755), 0);
        }
        // Start stamps "--run-target game.bin" into the launcher, copied to game/folder, while its
        // working folder stays the game folder itself.
        Start(desktop, nginx.HttpUrl(), {.folder = row.folder});
        ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
        const auto windows = Windows(desktop);
        // windows.first is MainForm, the lower window of the pair; the click offsets below are
        // taken from its top-left corner.
        const Desktop::Window& main = windows.first;
        // The button takes clicks once the run has ended.
        if (!row.game) {
            // No game: a box names where it was looked for, and the launcher stays.
            const std::string box =
                "[warning] Vantmoor: The game is not installed yet: " + (folder / "game.bin").string();
            // The click is repeated inside WaitUntil because the button only takes clicks once the
            // run has ended; each attempt gives the error log one second to show the box.
            ASSERT_TRUE(WaitUntil([&] {
                desktop.Xdotool(
                    {"mousemove", std::to_string(main.x + 440), std::to_string(main.y + 426), "click", "1"});
                return WaitUntil([&] { return Errors().find(box) != std::string::npos; }, std::chrono::seconds(1));
            })) << Errors();
            // With a zero limit a nullopt means no exit was seen, so the launcher is still running
            // after the box.
            EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt) << "the launcher stays open";
            // (741, 101) in MainForm is where every test clicks to close the launcher.
            desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
            EXPECT_EQ(WaitExit(), std::optional<int>(0)) << "the update itself went well";
            // The checks below read the file only the recording script writes.
            continue;
        }
        std::optional<int> code;
        // Same retry as above, but here success is the launcher's own exit, seen within one second
        // of a click.
        ASSERT_TRUE(WaitUntil([&] {
            desktop.Xdotool({"mousemove", std::to_string(main.x + 440), std::to_string(main.y + 426), "click", "1"});
            code = WaitExit(std::chrono::seconds(1));
            return code.has_value();
        })) << Errors();
        EXPECT_EQ(code, std::optional<int>(0));
        // The script writes started.part and then renames it, so once started exists it holds all
        // six lines.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "started"); }));
        std::istringstream lines(ReadFile(folder / "started"));
        // Read in the script's order: $0, $#, $PWD, $$, field 6 of /proc/$$/stat, and GDK_BACKEND
        // or the word unset.
        std::string path, count, cwd, pid, session, backend;
        std::getline(lines, path);
        std::getline(lines, count);
        std::getline(lines, cwd);
        std::getline(lines, pid);
        std::getline(lines, session);
        std::getline(lines, backend);
        EXPECT_EQ(path, (folder / "game.bin").string());
        // "0": the game gets no arguments.
        EXPECT_EQ(count, "0");
        // The recorded working folder is the game folder, not game/folder where game.bin lies.
        EXPECT_EQ(fs::path(cwd), game.Path()) << "the launcher's current folder stays the game's";
        // Field 6 of /proc/<pid>/stat is the session id; it equals the script's own pid only when
        // the game leads its own session.
        EXPECT_EQ(session, pid) << "the game leads a session of its own";
        EXPECT_EQ(backend, "unset") << "the backend the launcher chose for itself is not passed on";
    }
}

// A copy of /bin/sleep runs as game.bin for 60 seconds before the launcher starts; clicking start
// then gives an info box instead of a second copy, and closing the box ends the launcher with 0.
TEST_F(LauncherWindow, StartDoesNotStartARunningGameTwice)
{
    Publish({{"data/a.txt", "a"}});
    TestServer nginx(server.Path());
    Desktop desktop;
    // Copying sleep under the run target's name makes the running process's /proc/<pid>/exe
    // resolve to game/game.bin, which is how copies are counted at the end.
    fs::copy_file("/bin/sleep", game / "game.bin");
    const pid_t running = SpawnProgram({(game / "game.bin").string(), "60"}, {}, {});
    Start(desktop, nginx.HttpUrl());
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    const auto windows = Windows(desktop);
    const Desktop::Window& main = windows.first;
    // Boxes are read from the launcher's error log by their kind, title and text.
    const std::string box = "[info] Vantmoor: The game is already running.";
    ASSERT_TRUE(WaitUntil([&] {
        desktop.Xdotool({"mousemove", std::to_string(main.x + 440), std::to_string(main.y + 426), "click", "1"});
        return WaitUntil([&] { return Errors().find(box) != std::string::npos; }, std::chrono::seconds(1));
    })) << Errors();
    // Once the box is closed, the launcher closes as it does after starting the game.
    std::optional<Desktop::Window> shown;
    // The box is told from the two main windows by its width: same class and title, but a width
    // other than MainForm's.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& w : desktop.Windows(kWindowClass))
            if (w.title == "Vantmoor" && w.viewable && w.width != main.width)
                shown = w;
        return shown.has_value();
    }));
    // Clicks at the middle of the box, 12 pixels above its lower edge, to close it.
    desktop.Xdotool({"mousemove", std::to_string(shown->x + shown->width / 2),
                     std::to_string(shown->y + shown->height - 12), "click", "1"});
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
    int runningCopies = 0;
    // With the error_code overload, an entry that is not a readable process yields an empty path,
    // which never equals the game's path and adds 0.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        runningCopies += fs::read_symlink(entry.path() / "exe", ec) == game / "game.bin";
    }
    // Only the copy the test spawned: the launcher started none.
    EXPECT_EQ(runningCopies, 1);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

// The four link buttons are clicked in turn; the private session records each address the desktop
// was asked to open, and the launcher stays open afterwards.
TEST_F(LauncherWindow, LinkButtonsHandTheirAddressesToTheDesktop)
{
    Publish({{"data/a.txt", "a"}});
    TestServer nginx(server.Path());
    Desktop desktop;
    DesktopSession session;
    // The stamped address carries a query and a shell substitution, so it must reach the desktop
    // character for character.
    const std::string stamped = nginx.HttpUrl() + "site?a=1&b=$(id)";
    Start(desktop, nginx.HttpUrl(), {.env = session.Env(), .stamp = {"--link", "website=" + stamped}});
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    const auto [main, fg] = Windows(desktop);
    struct Row {
        const char* button;
        int x, y;  // in the window
        std::string address;
    };
    const Row rows[] = {
        {"WebsiteBtn (stamped)", 300, 248, stamped},
        {"FbBtn", 581, 248, "https://www.facebook.com/vantmoor"},
        {"LbBtn", 393, 248, "https://vantmoor.example.org/discord/"},
        {"YTBtn", 485, 248, "https://vantmoor.example.org/youtube/"},
    };
    // The list grows by one per click, so each step compares the whole sequence in order: an extra
    // or repeated opening fails.
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        desktop.Xdotool({"mousemove", std::to_string(main.x + row.x), std::to_string(main.y + row.y), "click", "1"});
        expected.push_back(row.address);
        // Waits for at least as many openings as clicks, then demands exact equality, so a late
        // extra still shows.
        EXPECT_TRUE(WaitUntil([&] { return session.Opened().size() >= expected.size(); })) << Errors();
        EXPECT_EQ(session.Opened(), expected);
    }
    EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt) << "the launcher stays open";
}

// The shortcut is written on the first start, restored in content and mode on the next, and not
// written when stamped without one.
TEST_F(LauncherWindow, ShortcutOnTheDesktopRewrittenAtEveryStart)
{
    Publish({{"data/a.txt", "a"}});
    TestServer nginx(server.Path());
    Desktop desktop;
    DesktopSession session;
    // The folder holds a double quote, a dollar sign and a percent sign, each of which the desktop
    // entry's Exec key must escape.
    const std::string folder = "with \"quotes\" $HOME 100%";
    const fs::path shortcut = session.DesktopFolder() / "Vantmoor Test.desktop";
    const fs::path icon = session.DataHome() / "icons/hicolor/128x128/apps/vantmoor-launcher.png";
    // The lambda's `shortcut` parameter hides the path of the same name; each start waits for the
    // windows, clicks close and expects exit code 0.
    auto startAndClose = [&](const std::vector<std::string>& stamp, bool shortcut) {
        Start(desktop, nginx.HttpUrl(), {.env = session.Env(), .folder = folder, .stamp = stamp, .shortcut = shortcut});
        const auto [main, fg] = Windows(desktop);
        desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
        EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
    };

    startAndClose({"--shortcut", "Vantmoor Test"}, true);
    const std::string launcherPath = (game / folder / "launcher").string();
    const std::string first = ReadFile(shortcut);
    // In Exec the quoted path escapes `"` as `\\"`, `$` as `\\$` and `%` as `%%`, as the C++
    // literal spells out; Path= holds the same folder unescaped, with a trailing slash.
    EXPECT_EQ(first, "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.0\n"
                     "Name=Vantmoor Test\n"
                     "Comment=Play Vantmoor\n"
                     "Exec=\"" +
                         game.Path().string() + "/with \\\\\"quotes\\\\\" \\\\$HOME 100%%/launcher\"\n" +
                         "Path=" + (game / folder).string() + "/\n" + "Icon=" + icon.string() + "\n" +
                         "Terminal=false\n"
                         "StartupWMClass=vantmoor-launcher\n");
    // The desktop's own validator must accept the written file.
    const auto validated = RunProgram({"desktop-file-validate", shortcut.string()});
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    struct stat st {};
    ASSERT_EQ(::stat(shortcut.c_str(), &st), 0);
    // All three execute bits are set on the shortcut.
    EXPECT_EQ(st.st_mode & 0111, 0111u);
    // The icon installed under the session's data home is byte for byte the built skin's launcher
    // icon.
    EXPECT_EQ(ReadFile(icon), ReadFile(fs::path(VANTMOOR_BINARY_DIR) / "skin/launcher.icon.png"));

    // The next start writes it again, whatever became of it.
    WriteFile(shortcut, "[Desktop Entry]\nType=Link\n");
    ::chmod(shortcut.c_str(), 0600);
    // The file was overwritten with other content and mode 0600; this start must bring back both
    // the first text and the execute bits.
    startAndClose({"--shortcut", "Vantmoor Test"}, true);
    EXPECT_EQ(ReadFile(shortcut), first);
    ASSERT_EQ(::stat(shortcut.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u);

    // Switched off: nothing on the desktop.
    startAndClose({"--shortcut", "Other"}, false);
    // Stamped with --no-shortcut, the name given to --shortcut leaves no file behind.
    EXPECT_FALSE(fs::exists(session.DesktopFolder() / "Other.desktop"));
}

namespace {

// The launcher-entry updates a monitor of the session bus saw, in order: whether the progress
// was visible, and its value.
std::vector<std::pair<bool, double>> LauncherEntryUpdates(const std::string& monitored, const std::string& app)
{
    // Each match starts a block that runs to the next line beginning with signal or method; blocks
    // naming another application are skipped, and from the rest the double after the progress key
    // and the boolean after progress-visible are read.
    std::vector<std::pair<bool, double>> updates;
    std::size_t at = 0;
    while ((at = monitored.find("interface=com.canonical.Unity.LauncherEntry; member=Update", at)) !=
           std::string::npos) {
        // npos is the largest size_t, so min picks the nearer boundary that exists, and npos only
        // if neither does.
        const std::size_t end = std::min(monitored.find("\nsignal ", at), monitored.find("\nmethod ", at));
        const std::string block = monitored.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The next search starts at this block's end; after a skipped last block `at` is npos and
        // the find ends the loop.
        at = end;
        if (block.find("string \"" + app + "\"") == std::string::npos)
            continue;
        // Searching for the quoted "progress" key does not match "progress-visible", since a quote
        // must follow the word.
        const std::size_t progress = block.find("double ", block.find("string \"progress\""));
        const std::size_t visible = block.find("boolean ", block.find("string \"progress-visible\""));
        if (progress == std::string::npos || visible == std::string::npos)
            continue;
        // visible + 8 skips "boolean " and progress + 7 skips "double "; stod reads the leading
        // number, e.g. "0.5\n" gives 0.5.
        updates.emplace_back(block.compare(visible + 8, 4, "true") == 0, std::stod(block.substr(progress + 7)));
        if (end == std::string::npos)
            break;
    }
    return updates;
}

}  // namespace

TEST_F(LauncherWindow, TaskButtonShowsTheDownloadPassOnTheSessionBus)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    DesktopSession session;
    // The monitor watches the private session bus and writes everything it sees to logs/monitor.
    const pid_t monitor =
        SpawnProgram({"dbus-monitor", "--address", session.BusAddress()}, {}, {.out = (logs / "monitor").string()});
    // The launcher starts only once NameLost appears in the monitor's output, so its first signals
    // are not missed.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(logs / "monitor").find("member=NameLost") != std::string::npos; }));
    Start(desktop, nginx.HttpUrl(), {.env = session.Env()});
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    std::vector<std::pair<bool, double>> updates;
    EXPECT_TRUE(WaitUntil([&] {
        updates = LauncherEntryUpdates(ReadFile(logs / "monitor"), "application://Vantmoor.desktop");
        // Three updates with the last one hidden mean the pass is over.
        return updates.size() >= 3 && !updates.back().first;
    })) << ReadFile(logs / "monitor");
    ::kill(monitor, SIGTERM);
    ::waitpid(monitor, nullptr, 0);

    // Hidden from the start, shown through the pass with values that only rise, hidden at
    // the end; nothing shown after that.
    std::string seen;
    for (const auto& [visible, value] : updates)
        seen += (visible ? "shown " : "hidden ") + std::to_string(value) + "\n";
    SCOPED_TRACE(seen);
    ASSERT_FALSE(updates.empty());
    EXPECT_FALSE(updates.front().first);
    // `first` is the index of the first shown update and `last` is one past the run of shown ones
    // that follows it.
    std::size_t first = 0;
    while (first < updates.size() && !updates[first].first)
        ++first;
    std::size_t last = first;
    while (last < updates.size() && updates[last].first)
        ++last;
    // At least two shown updates, so there is a step to compare.
    ASSERT_GE(last - first, 2u) << "too few progress steps";
    for (std::size_t i = first + 1; i < last; ++i)
        EXPECT_GE(updates[i].second, updates[i - 1].second);
    // Besides never falling, the value must have risen between the first and last shown update.
    EXPECT_GT(updates[last - 1].second, updates[first].second);
    // Every update after the shown run stays hidden.
    for (std::size_t i = last; i < updates.size(); ++i)
        EXPECT_FALSE(updates[i].first);
    EXPECT_EQ(Errors(), "");
}

// With DesktopSession(false) the run must still end with data.dat written and an empty error log.
TEST_F(LauncherWindow, WithoutASessionBusTheRunGoesOnSilently)
{
    Publish(SmallGame());
    TestServer nginx(server.Path());
    Desktop desktop;
    DesktopSession session(false);
    Start(desktop, nginx.HttpUrl(), {.env = session.Env()});
    ASSERT_TRUE(WaitUntil([&] { return Ready(); }, std::chrono::seconds(60))) << Errors();
    EXPECT_EQ(Errors(), "");
}

namespace {

// Panel1's place with a news page stamped, in the window.
constexpr platform::TRect kNewsArea{356, 62, 668, 202};

// A news page in one colour, with four areas side by side to click: links to a local file, to
// a mail address and to another web page (in another colour), and a button that opens a new
// window.
std::string NewsPage(const std::string& web, const std::string& popup)
{
    // Four areas 78 pixels wide fill 312 pixels, which is kNewsArea's width (668 - 356), and 140
    // pixels is its height (202 - 62); everything is the same green, so only a colour change shows
    // which page is in view.
    return "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:#00ff00}"
           "a,button{position:absolute;top:0;width:78px;height:140px;border:0;margin:0;padding:0;"
           "background:#00ff00}</style></head><body>"
           "<a style='left:0' href='file:///etc/hostname'></a>"
           "<a style='left:78px' href='mailto:news@example.org'></a>"
           "<a style='left:156px' href='" +
           web + "'></a><button style='left:234px' onclick=\"window.open('" + popup + "')\"></button></body></html>";
}

}  // namespace

TEST_F(LauncherWindow, NewsViewShowsItsPageOnceCompleteAndSendsLinksOut)
{
    Publish({{"data/a.txt", "a"}});
    const std::string elsewhere = "<!DOCTYPE html><html><body style='background:#ff0000'></body></html>";
    TestServer nginx(server.Path());
    WriteFile(server / "news/elsewhere.html", elsewhere);
    WriteFile(server / "news/index.html",
              NewsPage(nginx.HttpUrl() + "news/elsewhere.html", nginx.HttpUrl() + "news/popup.html"));
    // A news page that never finishes arriving.
    FaultServer stalling([](const FaultServer::Request&) {
        // A 5000-space page is sent cut 100 bytes short and then stalled, so it never completes.
        const std::string reply = FaultServer::Ok(std::string(5000, ' '), "text/html");
        return FaultServer::Reply{
            .bytes = reply, .cutAfter = reply.size() - 100, .end = FaultServer::Reply::End::Stall};
    });
    Desktop desktop;
    DesktopSession session;
    const TPngImage skin = SkinPicture("pack.-1");
    // The area's centre: cx = (356 + 668) / 2 = 512 and cy = (62 + 202) / 2 = 132, in window
    // coordinates.
    const int cx = (kNewsArea.Left + kNewsArea.Right) / 2, cy = (kNewsArea.Top + kNewsArea.Bottom) / 2;
    auto shownAt = [&](const Desktop::Window& w, int x, int y) { return desktop.PixelAt(w.x + x, w.y + y); };

    // Until its page is complete the view stays hidden: the skin shows in its place.
    Start(desktop, nginx.HttpUrl(), {.env = session.Env(), .stamp = {"--news", stalling.Url() + "news"}});
    // Also waits for the stalling server's request, so the view has started loading before the
    // screen is read.
    ASSERT_TRUE(WaitUntil([&] { return Ready() && !stalling.Requests().empty(); }, std::chrono::seconds(60)))
        << Errors();
    {
        const auto [main, fg] = Windows(desktop);
        // With the page incomplete the centre shows the skin's pixel, alpha masked off, to within
        // 3 per channel.
        EXPECT_LE(Distance(shownAt(fg, cx, cy), skin.Pixel(cx, cy) & 0xFFFFFF), 3);
        desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
        EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
    }

    const std::string news = nginx.HttpUrl() + "news/index.html";
    Start(desktop, nginx.HttpUrl(), {.env = session.Env(), .stamp = {"--news", news}});
    const auto windows = Windows(desktop);
    const Desktop::Window& fg = windows.second;
    // Green shows only after the complete page is drawn in MainFormFG.
    ASSERT_TRUE(WaitUntil([&] { return shownAt(fg, cx, cy) == 0x00FF00; }, std::chrono::seconds(60))) << Errors();
    auto click = [&](int x) {
        desktop.Xdotool({"mousemove", std::to_string(fg.x + x), std::to_string(fg.y + cy), "click", "1"});
    };
    // The links to a file and to a mail address open nothing (the recording handler would take
    // them too); the web link goes to the browser and the view keeps its page.
    click(kNewsArea.Left + 39);
    click(kNewsArea.Left + 117);
    click(kNewsArea.Left + 195);
    ASSERT_TRUE(WaitUntil([&] { return !session.Opened().empty(); })) << Errors();
    // Only the web link was handed to the desktop: the file and mail links opened nothing.
    EXPECT_EQ(session.Opened(), std::vector<std::string>{nginx.HttpUrl() + "news/elsewhere.html"});
    // Still green: the view kept its page instead of showing the red one.
    EXPECT_EQ(shownAt(fg, cx, cy), 0x00FF00u);

    // A new window: none opens, a box gives the view's own address.
    click(kNewsArea.Left + 273);
    // The box's title and text name the address of the view's own page, not the popup's.
    const std::string box = "[info] NewWindow2: " + news;
    ASSERT_TRUE(WaitUntil([&] { return Errors().find(box) != std::string::npos; })) << Errors();
    std::optional<Desktop::Window> shown;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& w : desktop.Windows(kWindowClass))
            if (w.title == "NewWindow2" && w.viewable)
                shown = w;
        return shown.has_value();
    }));
    desktop.Xdotool({"mousemove", std::to_string(shown->x + shown->width / 2),
                     std::to_string(shown->y + shown->height - 12), "click", "1"});
    // After the box is closed only MainForm and MainFormFG remain, so no popup window was opened.
    EXPECT_TRUE(WaitUntil([&] { return desktop.Windows(kWindowClass).size() == 2; }));
    EXPECT_EQ(session.Opened().size(), 1u);
    EXPECT_EQ(shownAt(fg, cx, cy), 0x00FF00u);
    EXPECT_EQ(WaitExit(std::chrono::seconds(0)), std::nullopt);
}

// Runs on two screen sizes: MainFormFG keeps 800 by 600 over MainForm, both stay on the screen,
// and the close button's skin shows through at its place.
TEST_F(LauncherWindow, NewsPageLeavesTheWindowAsTheSkinOnEveryScreen)
{
    Publish({{"data/a.txt", "a"}});
    TestServer nginx(server.Path());
    WriteFile(server / "news/index.html", "<!DOCTYPE html><html><body style='background:#00ff00'></body></html>");
    const TPngImage closeLook = SkinPicture("CloseBtn.UpPict");
    const int cx = (kNewsArea.Left + kNewsArea.Right) / 2, cy = (kNewsArea.Top + kNewsArea.Bottom) / 2;
    struct Row {
        int width, height;
    };
    const Row rows[] = {{1024, 768}, {1366, 768}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        Desktop desktop({.width = row.width, .height = row.height});
        DesktopSession session;
        Start(desktop, nginx.HttpUrl(),
              {.env = session.Env(), .stamp = {"--news", nginx.HttpUrl() + "news/index.html"}});
        // Moves the pointer to the screen's corner, away from the launcher's controls, before the
        // screen is read.
        desktop.Xdotool({"mousemove", "0", "0"});
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto w = desktop.Windows(kWindowClass);
                // Waits for exactly two windows of the class, with the news page's green at the
                // centre of the second one listed.
                return w.size() == 2 && desktop.PixelAt(w[1].x + cx, w[1].y + cy) == 0x00FF00;
            },
            std::chrono::seconds(60)))
            << Errors();
        // Both windows cover the skin's rectangle, on the screen, one over the other, and the
        // controls sit on their frames.
        const auto [main, fg] = Windows(desktop);
        EXPECT_EQ(fg.width, 800);
        EXPECT_EQ(fg.height, 600);
        EXPECT_EQ(fg.x, main.x);
        EXPECT_EQ(fg.y, main.y);
        EXPECT_GE(main.x, 0);
        EXPECT_GE(main.y, 0);
        EXPECT_LE(main.x + main.width, row.width);
        EXPECT_LE(main.y + main.height, row.height);
        int compared = 0, differing = 0;
        for (int y = 0; y < closeLook.Height(); ++y)
            for (int x = 0; x < closeLook.Width(); ++x)
                if ((closeLook.Pixel(x, y) >> 24) == 0xFF) {
                    ++compared;
                    // The close picture sits at (722, 89) in MainForm; the close click at (741,
                    // 101) falls inside it.
                    differing +=
                        Distance(desktop.PixelAt(main.x + 722 + x, main.y + 89 + y), closeLook.Pixel(x, y)) > 3;
                }
        // More than 100 opaque pixels must have been compared, so an empty comparison cannot pass.
        EXPECT_GT(compared, 100);
        EXPECT_EQ(differing, 0);
        desktop.Xdotool({"mousemove", std::to_string(main.x + 741), std::to_string(main.y + 101), "click", "1"});
        EXPECT_EQ(WaitExit(), std::optional<int>(0)) << Errors();
    }
}
