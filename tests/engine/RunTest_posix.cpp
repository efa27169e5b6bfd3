// The update run's rows that need what only POSIX systems have: pipes and sockets at a path.

#include "RunFixture.h"
#include "support/ServerFolder.h"
#include "support/TestServer.h"

using namespace testsupport;
using namespace runtest;
namespace fs = std::filesystem;

TEST_F(Run, PipesAndSocketsAtGamePathsAreReplaced)
{
    const std::vector<Published> files{
        {.path = "a.txt", .content = "alpha"},
        {.path = "sub\\pipe.dat", .content = "was a pipe"},
        {.path = "sock", .content = "was a socket"},
    };
    PublishFolder(server.Path(), files);
    MakeOddFile(game / "sub/pipe.dat", OddFile::Pipe);
    MakeOddFile(game / "sock", OddFile::Socket);
    TestServer nginx(server.Path());
    auto h = Update(nginx.HttpUrl());  // nothing saved yet: a full check
    EXPECT_TRUE(boxes.empty()) << boxes[0].caption << ": " << boxes[0].text;
    EXPECT_EQ(h->statuses.back(), kReady);
    for (const auto& [path, content] : {std::pair{"sub/pipe.dat", "was a pipe"}, std::pair{"sock", "was a socket"}}) {
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(game / path))) << path;  // reading a pipe would wait
        EXPECT_EQ(Read(path), content);
    }
}
