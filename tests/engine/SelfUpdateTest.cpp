// The self-update's script, run for real, and the own paths it refuses.

#include "Units/DownloaderThread.h"
#include "Units/SelfUpdate.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Process.h"
#include "support/Bytes.h"
#include "support/QuietBoxes.h"
#include "support/RunHarness.h"
#include "support/ServerFolder.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A process standing in for the old launcher, ending by itself after `seconds`.
pid_t StartSleeper(const char* seconds = "60")
{
    // posix_spawn takes argv as non-const char pointers, so the program path is copied into a
    // writable array; the child gets this process's environment.
    char sleep[] = "/bin/sleep";
    char* argv[] = {sleep, const_cast<char*>(seconds), nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, sleep, nullptr, nullptr, argv, environ);
    return pid;
}

// A "new build" that records where it was started from.
void WriteNewBuild(const fs::path& path)
{
    // When run, the build writes the folder it was started in, which shows whether the update
    // script started it from the game folder; owner_all makes it executable by the owner only.
    WriteFile(path, "#!/bin/sh\npwd > started-by-update\n");
    fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

TEST(SelfUpdate, OwnPathsThatAreRefused)
{
    // Accepted: plain names, names with spaces, a backslash subfolder and non-ASCII letters.
    for (const char* ok : {"Launcher", "My Launcher", "bin\\Launcher", "\xD9\x85\xD9\x84\xD9\x81"})
        EXPECT_TRUE(own_path_allowed(ok)) << ok;
    // Refused: parent-folder steps, rooted or drive paths, shell and batch special characters,
    // quotes, a line break and the empty name.
    for (const char* bad : {"..\\Launcher", "\\Launcher", "/usr/bin/x", "C:\\x", "a&b", "it's", "a\"b", "100%", "a|b",
                            "a<b", "a>b", "a^b", "line\nbreak", ""})
        EXPECT_FALSE(own_path_allowed(bad)) << bad;
    // A single quote closes the quoted text, is escaped and reopens it, so the shell reads the
    // rest, $HOME included, literally.
    EXPECT_EQ(shell_quote("it's $HOME"), "'it'\\''s $HOME'");
}

TEST(SelfUpdate, ScriptSwapsTheExecutablesAndStartsTheNewOne)
{
    struct Case {
        const char* name;
        std::string ownPath;  // manifest form
        // True: the new build sits beside the old launcher as the own path plus ".new" and is
        // renamed over it; false: it is already at the own path.
        bool renameNew;
        bool endsByItself;  // the old launcher closes within the script's wait
    };
    const Case cases[] = {
        {"new build beside the old one", "launcher", true, false},
        {"new build in a subfolder", "bin\\Launcher", false, false},
        {"old launcher ends by itself", "launcher", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top;
        // Spaces, an ampersand and non-ASCII letters in the folder exercise the script's quoting.
        const fs::path folder = top / "My Game & \xD9\x85\xD9\x8A\xD8\xAF\xD8\xA7\xD9\x86";
        fs::create_directories(folder / "bin");
        // The old launcher was started from another folder; the script works in its own.
        ScopedCwd cwd(top.Path());
        WriteFile(folder / "launcher", "old build");
        const std::string own = to_native_path(c.ownPath);
        WriteNewBuild(folder / (c.renameNew ? own + ".new" : own));

        // Half a second ends within the script's wait; sixty seconds outlasts it, so the script
        // must terminate the process itself.
        const pid_t old = StartSleeper(c.endsByItself ? "0.5" : "60");
        UpdateScript script{old,         (folder / "launcher").string(),  c.ownPath,
                            c.renameNew, (folder / "update.sh").string(), folder.string() + "/"};
        write_update_script(script.scriptPath, update_script_text(script));
        // The script is written with read, write and execute for the owner and nothing for anyone
        // else.
        EXPECT_EQ(fs::status(script.scriptPath).permissions() & fs::perms::all, fs::perms::owner_all);
        start_update_script(script.scriptPath);

        int status = 0;
        // The sleeper is this test's child, so it can be reaped here; its status tells a normal
        // exit from a SIGTERM.
        ASSERT_EQ(::waitpid(old, &status, 0), old);
        if (c.endsByItself)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;  // not killed
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        // The new build runs on its own, so the test waits until it has recorded its folder and
        // the script has deleted itself.
        ASSERT_TRUE(
            WaitUntil([&] { return fs::exists(folder / "started-by-update") && !fs::exists(script.scriptPath); }));
        // pwd's output ends with a newline; the new build started in the game folder, not in the
        // test's working folder.
        EXPECT_EQ(ReadFile(folder / "started-by-update"), folder.string() + "\n");
        EXPECT_FALSE(fs::exists(top / "started-by-update"));
        EXPECT_FALSE(fs::exists(folder / (own + ".new")));
        if (c.renameNew) {
            // With renameNew, the old launcher's path now holds the new build's text.
            EXPECT_NE(ReadFile(folder / "launcher").find("started-by-update"), std::string::npos);
        } else {
            // Without renameNew, the old launcher is removed and the new build stays where it was
            // written.
            EXPECT_FALSE(fs::exists(folder / "launcher"));
            EXPECT_TRUE(fs::exists(folder / own));
        }
    }
}

TEST(SelfUpdate, ScriptIsWrittenFreshNeverThroughAPlantedLink)
{
    TempDir dir;
    WriteFile(dir / "victim", "precious");
    // update.sh is planted as a link to another file; writing the script must replace the link,
    // not follow it, so the target keeps its content.
    fs::create_symlink(dir / "victim", dir / "update.sh");
    write_update_script((dir / "update.sh").string(), "echo hi\n");
    EXPECT_FALSE(fs::is_symlink(dir / "update.sh"));
    EXPECT_EQ(ReadFile(dir / "update.sh"), "echo hi\n");
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

TEST(SelfUpdate, RefusedOwnPathsFetchNothingAndWriteNoScript)
{
    QuietBoxes quiet;
    TempDir server{"vantmoor-server"}, game{"vantmoor-game"};
    TempDir elsewhere{"vantmoor-cwd"};
    ScopedCwd cwd(elsewhere.Path());
    TestServer nginx(server.Path(), {.php = false});
    // Each path is one the self-update refuses; the ampersand is written as &amp; in the XML
    // attribute so that the manifest stays well-formed.
    for (const std::string own : {"..\\Launcher", "Tom & Jerry", "it's"}) {
        SCOPED_TRACE(own);
        WriteFile(server / "files.xml",
                  ManifestXml({}, "<self path=\"" + (own == "Tom & Jerry" ? "Tom &amp; Jerry" : own) +
                                      "\" size=\"10\" hash=\"" + std::string(32, '0') + "\" />\n"));
        nginx.ClearRequests();
        RunHarness h;
        h.Run(h.Settings(nginx.HttpUrl(), game.Path()));
        const auto boxes = h.TakeProblems();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Unable to download...");
        // The refused path as the player's system writes paths.
        std::string shown = own;
        std::replace(shown.begin(), shown.end(), '\\', platform::kFolderSeparator);
        EXPECT_EQ(boxes[0].text, shown);
        EXPECT_EQ(h.statuses.back(), "Could not update files");
        EXPECT_TRUE(h.StartBtn.Enabled());
        // Only the manifest is requested: the refusal comes before any build is fetched.
        EXPECT_EQ(nginx.Requests(), std::vector<std::string>{"GET /files.xml 200"});
        EXPECT_FALSE(fs::exists(game / "update.sh"));
        // Nothing is written to the working folder either.
        EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
    }
}

TEST(SelfUpdate, BuildThatFailsItsDigestChangesNothing)
{
    QuietBoxes quiet;
    // Boxes recorded earlier are drained so that the two counted below come from this run only.
    platform::TakeRecordedBoxes();
    TempDir server{"vantmoor-server"}, game{"vantmoor-game"};
    fs::create_directories(game / "launcher");
    ScopedCwd cwd(game.Path());
    // The running program's own name: a good build would be written beside it as NAME.new.
    const fs::path executable = platform::ExecutablePath();
    const std::string name = executable.filename().string();
    const std::string before = Md5Hex(ReadFile(executable));
    // The server's copy decompresses to something other than the build whose digest the manifest
    // publishes, so the check must fail.
    WriteFile(server / (name + ".bz2"), Bzip2("a build that is not the published one"));
    WriteFile(server / "files.xml", ManifestXml({}, "<self path=\"" + name + "\" size=\"50\" hash=\"" +
                                                        Md5Hex("the published build") + "\" />\n"));
    TestServer nginx(server.Path(), {.php = false});
    RunHarness h;
    h.Run(h.Settings(nginx.HttpUrl(), game / "launcher"));
    const auto boxes = platform::TakeRecordedBoxes();
    // One box for the mismatch, then one for the failed download.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Hashes mismatch!");
    EXPECT_EQ(boxes[1].caption, "Unable to download...");
    EXPECT_EQ(h.statuses.back(), "Could not update files");
    EXPECT_TRUE(h.StartBtn.Enabled());
    // No .new build or script in the game root (the working folder), the game folder or the test
    // executable's own folder.
    for (const fs::path& folder : {game.Path(), game / "launcher", executable.parent_path()}) {
        EXPECT_FALSE(fs::exists(folder / (name + ".new"))) << folder;
        EXPECT_FALSE(fs::exists(folder / "update.sh")) << folder;
    }
    // The running executable is unchanged.
    EXPECT_EQ(Md5Hex(ReadFile(executable)), before);
    // The game root holds only the launcher folder created above.
    EXPECT_EQ(std::distance(fs::directory_iterator(game.Path()), fs::directory_iterator()), 1);  // only launcher/
}
