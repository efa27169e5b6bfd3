// The permissions a written file ends with: a new one gets its mode as any program's new file
// does (the umask applies), a replaced one keeps its own exactly.

#include "platform/core/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Sets the process's umask for the life of the object.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Writes `target` through OutputFile and commits it.
void WriteThrough(const fs::path& target, bool executable)
{
    platform::OutputFile out;
    ASSERT_EQ(out.Create(target.string(), executable), 0) << target;
    int error = 0;
    ASSERT_EQ(out.Write("bytes", 5, error), 5u);
    ASSERT_EQ(out.Commit(), 0);
}

}  // namespace

TEST(OutputFileMode, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode)
{
    struct Case {
        mode_t umask;
        bool executable;
        int existing;  // the target's mode before, or -1 when there is none
        mode_t expected;
    };
    const Case cases[] = {
        {022, false, -1, 0644}, {022, true, -1, 0755},    {077, false, -1, 0600},
        {077, true, -1, 0700},  {077, false, 0604, 0604}, {022, true, 0640, 0640},
    };
    testsupport::TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << ", existing " << c.existing);
        const fs::path target = dir.Path() / ("file" + std::to_string(index++));
        if (c.existing >= 0) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        ScopedUmask mask(c.umask);
        WriteThrough(target, c.executable);
        EXPECT_EQ(ModeOf(target), c.expected);
    }
}
