// The decoder's rows that need what only POSIX systems have: a program running from a file,
// symbolic links planted in the game folder, pipes, sockets and files whose reads fail.

#include "DecoderFixture.h"
#include "support/Subprocess.h"

#include <csignal>
#include <cstring>

#include <sys/wait.h>

using namespace testsupport;
namespace fs = std::filesystem;
using decodertest::Decoder;

TEST_F(Decoder, TargetInUse)
{
    // A program running from the first file: the "file in use" box.
    fs::copy_file("/bin/sleep", dir / "a.txt");
    const pid_t running = SpawnProgram({(dir / "a.txt").string(), "60"}, {}, {});
    Start({{"a.txt", "alpha"}});
    EXPECT_EQ(Deliver(Bzip2("alpha"), 1000).kind, AnswerVerdict::Kind::copyFailed);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    const auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("FILE IN USE!\n\n", 0), 0u);
    EXPECT_EQ(boxes[0].caption, std::to_string(ETXTBSY));
}

TEST_F(Decoder, PlantedLinkIsReplacedNotFollowed)
{
    TempDir outside;
    WriteFile(outside / "victim", "precious");
    fs::create_symlink(outside / "victim", dir / "a.txt");
    Start({{"a.txt", "alpha"}});
    const std::string answer = Bzip2("alpha");
    EXPECT_EQ(Deliver(answer, answer.size()).kind, AnswerVerdict::Kind::done);
    EXPECT_FALSE(fs::is_symlink(dir / "a.txt"));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(outside / "victim"), "precious");
}

TEST(FileMd5, WhatCannotBeReadWholeIsAFailure)
{
    QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    TempDir dir;
    const std::pair<OddFile, int> cases[] = {
        {OddFile::Folder, EISDIR},
        {OddFile::ReadFails, EIO},
        {OddFile::Pipe, EINVAL},  // and no wait for a writer
        {OddFile::Socket, ENXIO},
    };
    for (const auto& [kind, error] : cases) {
        SCOPED_TRACE(error);
        const auto path = dir / ("odd" + std::to_string(error));
        MakeOddFile(path, kind);
        Digest d{};
        EXPECT_FALSE(file_md5(path.string(), d));
        const auto boxes = platform::TakeRecordedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, path.string());
        EXPECT_EQ(boxes[0].caption, std::to_string(error));
    }
}
