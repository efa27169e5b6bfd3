// The launcher program in a terminal, end to end: a game folder published with the publisher,
// served by nginx + PHP-FPM, a launcher stamped with the server's address, run in the game folder.

#include "support/Bytes.h"
#include "support/FaultServer.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <bit>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A game as admins publish them: nested folders, a name with a space and non-ASCII letters,
// a file over 9 MiB, many small files, a critical and a once file.
std::map<std::string, std::string> SampleGame()
{
    std::map<std::string, std::string> files{
        {"game.bin", "#!/bin/sh\necho game\n"},
        {"data/maps/first map.dat", NoiseBytes(400000, 21)},
        {"data/Donn\xC3\xA9"
         "es/\xD9\x85\xD9\x84\xD9\x81.txt",
         "arabic and french"},
        {"data/huge.pak", NoiseBytes(9 * 1024 * 1024 + 400000, 22)},
        {"config/settings.ini", "volume=5\n"},
        {"anticheat.dll", "guard v1"},
    };
    for (int i = 0; i < 120; ++i)
        files["sounds/s" + std::to_string(i) + ".wav"] =
            "sound " + std::to_string(i) + NoiseBytes(100 + i * 7, 100 + i);
    return files;
}

class TerminalLauncher : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [path, content] : SampleGame())
            WriteFile(source / path, content);
        Publish();
        fs::create_directories(game.Path());
    }

    void Publish()
    {
        const auto r = RunProgram({BuiltProgram("publish"), source.Path().string(), server.Path().string(),
                                   "--critical", "*.dll", "--once", "config/*"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // A launcher stamped for `address`, placed in the game folder (or in `folder`).
    std::string Stamp(const std::string& address, const fs::path& folder = {})
    {
        const fs::path launcher = (folder.empty() ? game.Path() : folder) / LauncherUnderTest::FileName();
        fs::copy_file(LauncherUnderTest::Program(), launcher, fs::copy_options::overwrite_existing);
        const auto r = RunProgram({BuiltProgram("stamp"), launcher.string(), "--address", address, "--run-target",
                                   "game.bin", "--no-shortcut"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return launcher.string();
    }

    ProcessResult Launch(const std::string& launcher, const fs::path& cwd = {})
    {
        ProcessResult r = RunProgram(LauncherUnderTest::Command(launcher), {.cwd = cwd.empty() ? game.Path() : cwd});
        // A Windows program's text output ends its lines with CR LF.
        for (std::string* text : {&r.out, &r.err})
            std::erase(*text, '\r');
        return r;
    }

    // Publishes, as the launcher's own build, a second build of the launcher (another spare
    // text, so its digest differs). Returns its path.
    fs::path PublishSecondBuild(const std::string& address)
    {
        const fs::path folder = source.Path().parent_path() / (source.Path().filename().string() + "-launcher");
        fs::create_directories(folder);
        fs::path v2 = Stamp(address, folder);
        EXPECT_EQ(RunProgram({BuiltProgram("stamp"), v2.string(), "--address", address, "--run-target", "game.bin",
                              "--no-shortcut", "--spare-text", "build 2"})
                      .exitCode,
                  0);
        const auto published = RunProgram({BuiltProgram("publish"), source.Path().string(), server.Path().string(),
                                           "--critical", "*.dll", "--once", "config/*", "--self", v2.string()});
        EXPECT_EQ(published.exitCode, 0) << published.err;
        return v2;
    }

    TempDir source{"vantmoor-source"};
    TempDir server{"vantmoor-server"};
    TempDir game{"vantmoor-game"};
};

}  // namespace

TEST_F(TerminalLauncher, UpdatesThenChecksQuicklyThenFetchesOnlyTheChange)
{
    TestServer nginx(server.Path());
    const std::string launcher = Stamp(nginx.HttpUrl());

    auto r = Launch(launcher);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "Downloading updates list");
    EXPECT_EQ(lines[1], "Checking files, please wait...");
    // The big file comes first, its path written with the separator of the launcher's system.
    EXPECT_EQ(lines[2], LauncherUnderTest::Windows() ? "Downloading data\\huge.pak" : "Downloading data/huge.pak");
    EXPECT_EQ(lines.back(), "You may start the game");
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" MB of "), std::string::npos);
    for (const auto& [path, content] : SampleGame())
        EXPECT_EQ(Md5Hex(ReadFile(game / path)), Md5Hex(content)) << path;
    EXPECT_EQ(ReadFile(game / "data.dat").size(), 8u);

    nginx.ClearRequests();
    r = Launch(launcher);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"Downloading updates list", "Checking files, please wait...",
                                                      "All files are up to date"}));
    EXPECT_EQ(nginx.Requests(), std::vector<std::string>{"GET /files.xml 200"});

    // The admin changes one file and publishes again.
    WriteFile(source / "data/maps/first map.dat", "a new map");
    Publish();
    nginx.ClearRequests();
    r = Launch(launcher);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(game / "data/maps/first map.dat"), "a new map");
    EXPECT_EQ(nginx.Requests(), (std::vector<std::string>{"GET /files.xml 200", "POST /download.php 200"}));
}

TEST_F(TerminalLauncher, FailuresEndWithCodeTwoOrOne)
{
    TestServer nginx(server.Path());
    {
        // An unstamped launcher: the settings box, exit code 1.
        const fs::path bare = game / ("bare" + fs::path(LauncherUnderTest::FileName()).extension().string());
        fs::copy_file(LauncherUnderTest::Program(), bare);
        const auto r = Launch(bare.string());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("[error] Error: No settings. Please use Stampel.exe"), std::string::npos) << r.err;
    }
    {
        // The server is away: the box, then exit code 2 with the failure status.
        const auto r = Launch(Stamp("http://127.0.0.1:1/"));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("[error] Unable to download...: "), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.out).back(), "Could not update files");
    }
    {
        // A copy that does not match its digest (the whole game fetched, one copy tampered
        // with): the box, exit code 2, and the player's own copy of that file kept.
        const std::string copy = ReadFile(server / "anticheat.dll.bz2");
        WriteFile(server / "anticheat.dll.bz2", Bzip2("guard v0"));
        WriteFile(game / "anticheat.dll", "the player's copy");
        const auto r = Launch(Stamp(nginx.HttpUrl()));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("Hashes mismatch!"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(game / "anticheat.dll"), "the player's copy");
        EXPECT_EQ(ReadFile(game / "config/settings.ini"), "volume=5\n");
        EXPECT_FALSE(fs::exists(game / "data.dat"));
        WriteFile(server / "anticheat.dll.bz2", copy);
        fs::remove_all(game.Path());
        fs::create_directories(game.Path());
    }
    {
        // A copy the server lacks: the pass fails and the program ends at once.
        fs::remove(server / "config/settings.ini.bz2");
        const auto r = Launch(Stamp(nginx.HttpUrl()));
        EXPECT_EQ(r.exitCode, 2);
        const std::string path = LauncherUnderTest::Windows() ? "config\\settings.ini" : "config/settings.ini";
        EXPECT_NE(r.err.find("[error] Unable to download...: " + path + "\\nPath is case-sensitive"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(game / "data.dat"));
    }
}

TEST_F(TerminalLauncher, ServerTextNeverActsOnTheTerminal)
{
    // A path holding the one-byte form of "ESC [" (CSI, U+009B), whose copy the server lacks:
    // the status line and the "Missing" box both carry it.
    const std::string csi = "\xC2\x9B";
    WriteFile(server / "files.xml",
              "<files><normal path=\"x" + csi + "2J.txt\" size=\"20\" hash=\"" + Md5Hex("x") + "\" /></files>");
    TestServer nginx(server.Path());
    const auto r = Launch(Stamp(nginx.HttpUrl()));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("Downloading x\\x9b2J.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[error] Unable to download...: x\\x9b2J.txt\\n"), std::string::npos) << r.err;
    for (const std::string& output : {r.out, r.err}) {
        EXPECT_EQ(output.find(csi), std::string::npos) << output;
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    }
}

TEST_F(TerminalLauncher, ReplacesItselfWithThePublishedBuildWhichThenUpdatesTheGame)
{
    TestServer nginx(server.Path());
    const std::string v1 = Stamp(nginx.HttpUrl());
    const fs::path v2 = PublishSecondBuild(nginx.HttpUrl());

    const auto r = Launch(v1);
    // It ends by itself: the script waits for that before it would ask.
    EXPECT_EQ(r.exitCode, 0) << r.signal << r.err;
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{"Downloading updates list", "Downloading " + LauncherUnderTest::FileName()}));
    // The script swaps the builds and starts version 2, which finds itself current and updates the game.
    const std::string script = LauncherUnderTest::UpdateScript();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / "data.dat") && !fs::exists(game / script); },
                          std::chrono::seconds(60)));
    const std::string launcher = LauncherUnderTest::FileName();
    EXPECT_EQ(Md5Hex(ReadFile(game / launcher)), Md5Hex(ReadFile(v2)));
    EXPECT_FALSE(fs::exists(game / (launcher + ".new")));
    for (const auto& [path, content] : SampleGame())
        EXPECT_EQ(Md5Hex(ReadFile(game / path)), Md5Hex(content)) << path;
    fs::remove_all(v2.parent_path());
}

TEST_F(TerminalLauncher, CurrentBuildIsNotFetchedAgain)
{
    TestServer nginx(server.Path());
    const std::string launcher = Stamp(nginx.HttpUrl());
    ASSERT_EQ(RunProgram({BuiltProgram("publish"), source.Path().string(), server.Path().string(), "--self", launcher})
                  .exitCode,
              0);
    const auto r = Launch(launcher);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "You may start the game");
    for (const auto& request : nginx.Requests())
        EXPECT_EQ(request.find(LauncherUnderTest::FileName() + ".bz2"), std::string::npos) << request;
}

namespace {

// Every entry below `dir`: relative path -> content ("<folder>" for folders, "<link TARGET>" for
// links, "<other>" for what cannot be read without waiting, such as a pipe).
std::map<std::string, std::string> Tree(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string& entry = out[fs::relative(e.path(), dir).string()];
        if (e.is_symlink())
            entry = "<link " + fs::read_symlink(e.path()).string() + ">";
        else if (e.is_directory())
            entry = "<folder>";
        else
            entry = e.is_regular_file() ? ReadFile(e.path()) : "<other>";
    }
    return out;
}

}  // namespace

TEST_F(TerminalLauncher, SameFilesWhateverTheWorkingFolder)
{
    TestServer nginx(server.Path());
    for (const bool selfUpdate : {false, true}) {
        SCOPED_TRACE(selfUpdate ? "self-update, then the new build updates" : "update");
        if (selfUpdate)
            PublishSecondBuild(nginx.HttpUrl());
        TempDir own{"vantmoor-own"}, other{"vantmoor-other"}, elsewhere{"vantmoor-cwd"};
        for (const fs::path& folder : {own.Path(), other.Path()}) {
            const auto r = Launch(Stamp(nginx.HttpUrl(), folder), folder == own.Path() ? folder : elsewhere.Path());
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            // The new build runs after the old one has ended; its run ends with data.dat.
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return fs::exists(folder / "data.dat") && !fs::exists(folder / LauncherUnderTest::UpdateScript());
                },
                std::chrono::seconds(60)));
        }
        EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
        const auto expected = Tree(own.Path());
        EXPECT_EQ(Tree(other.Path()), expected);
        for (const auto& [path, content] : SampleGame())
            EXPECT_EQ(Md5Hex(expected.at(path)), Md5Hex(content)) << path;
    }
}

TEST_F(TerminalLauncher, SecondLauncherInTheSameFolderTouchesNothing)
{
    // The first launcher waits for an answer that does not come; the second is started meanwhile.
    int answered = 0;
    FaultServer stalling([&](const FaultServer::Request&) {
        if (answered++ > 0)
            return FaultServer::Reply{FaultServer::Ok("<files/>")};
        return FaultServer::Reply{
            .bytes = "", .end = FaultServer::Reply::End::Stall, .stall = std::chrono::seconds(60)};
    });
    const std::string launcher = Stamp(stalling.Url());
    const pid_t first = SpawnProgram(LauncherUnderTest::Command(launcher), {.cwd = game.Path()}, {});
    ASSERT_TRUE(WaitUntil([&] { return !stalling.Requests().empty(); }, std::chrono::seconds(60)));
    const auto before = Tree(game.Path());

    const auto r = Launch(launcher);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("[info] Vantmoor: The launcher is already running."), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(stalling.Requests().size(), 1u);  // the first launcher's only
    EXPECT_EQ(Tree(game.Path()), before);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    // Once the first has gone, a launcher runs again.
    const auto again = Launch(launcher);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Lines(again.out).back(), "All files are up to date");
}

TEST_F(TerminalLauncher, LockThatCannotBeTakenStopsTheLauncherTouchingNothing)
{
    TempDir elsewhere{"vantmoor-elsewhere"};
    const fs::path lock = game / "launcher.lock";
    struct Row {
        const char* what;
        std::function<void()> plant;
        const char* reason;
        bool posixOnly;  // under Wine a link made here reads as what it names
    };
    const Row rows[] = {
        {"a folder", [&] { fs::create_directory(lock); }, "", false},
        {"a link to a file elsewhere",
         [&] {
             WriteFile(elsewhere / "other.lock", "");
             fs::create_symlink(elsewhere / "other.lock", lock);
         },
         "It is a symbolic link.", true},
        {"a link to nothing", [&] { fs::create_symlink(elsewhere / "made-through-the-link", lock); },
         "It is a symbolic link.", true},
        {"a pipe", [&] { MakeOddFile(lock, OddFile::Pipe); }, "It is not a regular file.", true},
    };
    int requests = 0;
    FaultServer counting([&](const FaultServer::Request&) {
        ++requests;
        return FaultServer::Reply{FaultServer::Ok("<files/>")};
    });
    const std::string launcher = Stamp(counting.Url());
    // A temporary copy as a running launcher leaves it: the sweep of a second one must not run.
    WriteFile(game / "sounds/.s1.wav.part-Ab12Cd", "half a copy");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.posixOnly && LauncherUnderTest::Windows())
            continue;
        row.plant();
        const auto before = Tree(game.Path());
        const auto elsewhereBefore = Tree(elsewhere.Path());

        const auto r = Launch(launcher);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("[error] Vantmoor: Cannot lock the game folder with \""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("launcher.lock\". ") + row.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(requests, 0);
        EXPECT_EQ(Tree(game.Path()), before);
        EXPECT_EQ(Tree(elsewhere.Path()), elsewhereBefore);
        fs::remove_all(lock);
    }
}

TEST_F(TerminalLauncher, StopSignalRemovesTheTemporaryCopy)
{
    if (LauncherUnderTest::Windows())
        GTEST_SKIP()
            << "POSIX signals; Windows' console events (Ctrl+C) cannot be sent to a program under Wine from here";
    // Half of the big file arrives, then nothing: the launcher is writing its temporary copy.
    FaultServer stalling([&](const FaultServer::Request& r) {
        FaultServer::Reply reply{FaultServer::Ok(ReadFile(this->server.Path() / r.target.substr(1)))};
        if (r.target == "/data/huge.pak.bz2") {
            reply.cutAfter = reply.bytes.size() / 2;
            reply.end = FaultServer::Reply::End::Stall;
            reply.stall = std::chrono::seconds(60);
        }
        return reply;
    });
    const std::string launcher = Stamp(stalling.Url());
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(game.Path()))
            if (e.path().filename().string().find(".part-") != std::string::npos)
                found.push_back(e.path().string());
        return found;
    };
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const pid_t running = SpawnProgram(LauncherUnderTest::Command(launcher), {.cwd = game.Path()}, {});
        ASSERT_TRUE(WaitUntil([&] { return !temporaries().empty(); }, std::chrono::seconds(60)));
        ::kill(running, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(running, &status, 0), running);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}
