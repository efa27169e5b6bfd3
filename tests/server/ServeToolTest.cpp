// build/bin/serve run as an admin runs it on a published folder: it serves the folder, batches
// included, and leaves it exactly as it found it, while serving and after it stopped.

#include "server/Http.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

using namespace testsupport;
using servertest::Fetch;
using servertest::FilesField;
namespace fs = std::filesystem;

namespace {

// Every entry below `root` with what it holds: the bytes of a file, the target of a link.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = entry.path().lexically_relative(root).generic_string();
        if (entry.is_symlink())
            entries[rel] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[rel] = "folder";
        else
            entries[rel] = ReadFile(entry.path());
    }
    return entries;
}

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);

// The tool running in the background; stopped with SIGTERM at the latest when the object goes,
// so that it stops its nginx and PHP-FPM too.
class ServeProcess {
public:
    explicit ServeProcess(const fs::path& root)
        : pid_(SpawnProgram({BuiltProgram("serve"), root.string()}, {},
                            {.out = (scratch_ / "out").string(), .err = (scratch_ / "err").string()}))
    {}
    ~ServeProcess() { Stop(); }

    // The lines it printed (HTTP address, HTTPS address, CA file) once it serves; fewer when it
    // ended or did not start in time.
    std::vector<std::string> WaitServing()
    {
        const auto deadline = Clock::now() + kDeadline;
        for (;;) {
            std::vector<std::string> lines;
            std::istringstream in(ReadFile(scratch_ / "out"));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= 3 || Ended() || Clock::now() > deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Asks it to stop; its wait status, killed when it does not end in time.
    int Stop()
    {
        if (!Ended()) {
            ::kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + kDeadline;
            while (!Ended() && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!Ended()) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                ended_ = true;
            }
        }
        return status_;
    }

    std::string Err() const { return ReadFile(scratch_ / "err"); }

private:
    bool Ended()
    {
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_)
            ended_ = true;
        return ended_;
    }

    TempDir scratch_{"vantmoor-serve"};
    pid_t pid_;
    int status_ = 0;
    bool ended_ = false;
};

TEST(ServeTool, ServesAPublishedFolderWithoutWritingIntoIt)
{
    TempDir root("vantmoor-published");
    WriteFile(root / "files.xml", "<files/>");
    WriteFile(root / "data" / "a.bz2", "COPY-A");
    WriteFile(root / "b.bz2", "COPY-B");
    // The folder's own script, as the publisher copied it; serving must neither replace nor remove it.
    WriteFile(root / "download.php", "<?php // the copy this folder was published with\n");
    const auto before = Snapshot(root.Path());

    ServeProcess serve(root.Path());
    const auto lines = serve.WaitServing();
    ASSERT_EQ(lines.size(), 3u) << serve.Err();
    EXPECT_EQ(Fetch(lines[0] + "files.xml").body, "<files/>");
    const auto batch = Fetch(lines[0] + "download.php", {.post = FilesField("data\\a.bz2*b.bz2")});
    EXPECT_EQ(batch.status, 200);
    EXPECT_EQ(batch.body, "COPY-ACOPY-B");
    EXPECT_EQ(Snapshot(root.Path()), before) << "while serving";

    const int status = serve.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << serve.Err();
    EXPECT_EQ(Snapshot(root.Path()), before) << "after it stopped";
}

}  // namespace
