// The decoder's rows in their Windows forms: a file that another program holds without the
// sharing the decoder asks for is Windows' "file in use", and a range locked by another handle
// makes every read of a file fail.

#include "DecoderFixture.h"
#include "support/SystemErrors.h"
#include "support/Wine.h"

#include <windows.h>

#include <functional>

using namespace testsupport;
namespace fs = std::filesystem;
using decodertest::Decoder;

namespace {

// A handle on a file, opened as another program would hold it, closed with the object.
class HeldFile {
public:
    HeldFile(const fs::path& path, DWORD access, DWORD sharing)
        : handle_(::CreateFileW(path.wstring().c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr))
    {
        if (handle_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot hold " + path.string() + ": error " + std::to_string(::GetLastError()));
    }
    ~HeldFile() { ::CloseHandle(handle_); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

TEST_F(Decoder, TargetInUse)
{
    // The first file held by a program that lets others read it but not write it.
    WriteFile(dir / "a.txt", "the game's copy");
    {
        HeldFile held(dir / "a.txt", GENERIC_READ, FILE_SHARE_READ);
        Start({{"a.txt", "alpha"}});
        EXPECT_EQ(Deliver(Bzip2("alpha"), 1000).kind, AnswerVerdict::Kind::copyFailed);
    }
    const auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("FILE IN USE!\n\n", 0), 0u);
    EXPECT_EQ(boxes[0].caption, std::to_string(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "the game's copy");
    EXPECT_TRUE(Strays({"a.txt"}).empty());
}

TEST(FileMd5, WhatCannotBeReadWholeIsAFailure)
{
    QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    TempDir dir;
    struct Case {
        const char* name;
        // Makes the file at the path and holds it as long as the returned object lives.
        std::function<std::unique_ptr<HeldFile>(const fs::path&)> make;
        int error;
    };
    const Case cases[] = {
        {"folder",
         [](const fs::path& path) {
             fs::create_directories(path);
             return nullptr;
         },
         FolderAsFileError()},
        {"held without any sharing: cannot be opened",
         [](const fs::path& path) {
             WriteFile(path, "held");
             return std::make_unique<HeldFile>(path, GENERIC_READ, 0);
         },
         ERROR_SHARING_VIOLATION},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / ("odd" + std::to_string(++n));
        const auto held = c.make(path);
        Digest d{};
        EXPECT_FALSE(file_md5(path.string(), d));
        const auto boxes = platform::TakeRecordedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, path.string());
        EXPECT_EQ(boxes[0].caption, std::to_string(c.error));
    }
}

TEST(FileMd5, LockedRangeIsAReadFailure)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine does not hold other handles to a range locked with LockFileEx";
    QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    TempDir dir;
    const auto path = dir / "locked";
    WriteFile(path, NoiseBytes(100000, 6));
    HeldFile held(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    OVERLAPPED whole{};
    ASSERT_TRUE(::LockFileEx(held.Handle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                             &whole));
    Digest d{};
    EXPECT_FALSE(file_md5(path.string(), d));
    const auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, path.string());
    EXPECT_EQ(boxes[0].caption, std::to_string(ERROR_LOCK_VIOLATION));
}
