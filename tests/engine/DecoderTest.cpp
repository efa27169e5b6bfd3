// The pass's decoder driven directly, chunk by chunk, as libcurl would call it.

#include "DecoderFixture.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "support/SystemErrors.h"

#include <functional>

using namespace testsupport;
namespace fs = std::filesystem;
using decodertest::Copy;
using decodertest::Decoder;

TEST_F(Decoder, ThreeCopiesInOneChunk)
{
    fs::create_directories(dir / "sub");
    const std::vector<Copy> copies{{"a.txt", "alpha"}, {"sub\\b.bin", NoiseBytes(200000, 1)}, {"c.txt", "gamma"}};
    Start(copies);
    const std::string answer = Answer(copies);
    EXPECT_EQ(Feed(answer), answer.size());
    EXPECT_EQ(End().kind, AnswerVerdict::Kind::done);
    EXPECT_EQ(run->pass.current, 3u);  // on the end marker
    EXPECT_EQ(run->meter.amount(), static_cast<std::int64_t>(answer.size()));
    EXPECT_EQ(ReadFile(dir / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dir / "sub/b.bin"), copies[1].content);
    EXPECT_EQ(ReadFile(dir / "c.txt"), "gamma");
    EXPECT_TRUE(Strays({"a.txt", "sub/b.bin", "c.txt"}).empty());
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
    EXPECT_EQ(h.lblStatus.Caption(), "Downloading c.txt");
    EXPECT_EQ(h.lblStatus.Tag, kStatusDownloading);
}

TEST_F(Decoder, ChunksSplitAnywhereGiveTheSameFiles)
{
    const std::vector<Copy> copies{{"one", NoiseBytes(70000, 2)}, {"two", "second"}};
    Start(copies);
    const std::string answer = Answer(copies);
    const std::size_t firstEnd = Bzip2(copies[0].content).size();
    // The first chunk ends exactly at the end of the first copy: the next one starts with the
    // next chunk.
    EXPECT_EQ(Feed(answer.substr(0, firstEnd)), firstEnd);
    for (std::size_t at = firstEnd; at < answer.size(); at += 7)
        ASSERT_EQ(Feed(answer.substr(at, 7)), std::min<std::size_t>(7, answer.size() - at));
    EXPECT_EQ(End().kind, AnswerVerdict::Kind::done);
    EXPECT_EQ(run->pass.current, 2u);
    EXPECT_EQ(ReadFile(dir / "one"), copies[0].content);
    EXPECT_EQ(ReadFile(dir / "two"), "second");
}

TEST_F(Decoder, ServerTextInsteadOfData)
{
    Start({{"a.txt", "alpha"}});
    EXPECT_EQ(Feed("Missing a.txt.bz2"), 0u);
    AnswerVerdict verdict = End(false);
    EXPECT_EQ(verdict.kind, AnswerVerdict::Kind::serverText);
    EXPECT_EQ(verdict.text, "Missing a.txt.bz2");
    // The amounts follow the network: the text came too. The pass counts only delivered copies
    // once the answer is over (the Run rows).
    EXPECT_EQ(run->meter.amount(), 17);
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
    EXPECT_FALSE(fs::exists(dir / "a.txt"));

    // After the first copy, a text where the second begins: the first file is in place.
    Start({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    const std::string first = Bzip2("alpha");
    EXPECT_EQ(Feed(first + "Missing b.txt.bz2"), 0u);
    verdict = End(false);
    EXPECT_EQ(verdict.kind, AnswerVerdict::Kind::serverText);
    EXPECT_EQ(verdict.text, "Missing b.txt.bz2");
    EXPECT_EQ(run->meter.amount(), static_cast<std::int64_t>(first.size() + 17));
    EXPECT_EQ(run->pass.current, 1u);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "alpha");
}

TEST_F(Decoder, MismatchedCopyIsReportedAndTheOldCopyKept)
{
    WriteFile(dir / "a.txt", "old good copy");
    Start({{"a.txt", "tampered"}, {"b.txt", "beta"}}, {"a.txt"});
    const std::string answer = Answer({{"a.txt", "tampered"}, {"b.txt", "beta"}});
    EXPECT_EQ(Feed(answer), answer.size());
    EXPECT_EQ(End().kind, AnswerVerdict::Kind::done);  // decoding goes on after a mismatch
    const auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Hashes mismatch!");
    EXPECT_EQ(boxes[0].caption, "a.txt");
    EXPECT_EQ(run->pass.digestFailures, 1);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "old good copy");
    EXPECT_EQ(ReadFile(dir / "b.txt"), "beta");  // the next file is still written
    EXPECT_TRUE(Strays({"a.txt", "b.txt"}).empty());
}

TEST_F(Decoder, BadStreamsFailAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> spoil;
        int status;
        std::size_t filesDone;
    };
    const Case cases[] = {
        {"corrupt block",
         [](const std::string& a) {
             std::string s = a;
             s[s.size() / 2] ^= 0x55;
             s[s.size() / 2 + 1] ^= 0x55;
             return s;
         },
         BZ_DATA_ERROR, 0},
        {"bytes after the last copy", [](const std::string& a) { return a + Bzip2("extra"); }, BZ_PARAM_ERROR, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "a.bin", "old a");
        WriteFile(dir / "b.bin", "old b");
        const std::vector<Copy> copies{{"a.bin", NoiseBytes(300000, 3)}, {"b.bin", NoiseBytes(1000, 4)}};
        Start(copies);
        const std::string answer = c.spoil(Answer(copies));
        const AnswerVerdict verdict = End(Feed(answer) == answer.size());
        EXPECT_EQ(verdict.kind, AnswerVerdict::Kind::bzip2Error);
        EXPECT_EQ(verdict.status, c.status);
        const auto boxes = platform::TakeRecordedBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, "BZ_Error: " + std::to_string(c.status));
        EXPECT_EQ(ReadFile(dir / "a.bin"), c.filesDone >= 1 ? copies[0].content : "old a");
        // A later copy decoded beside the failing one may be in place already, verified.
        const std::string b = ReadFile(dir / "b.bin");
        if (c.filesDone >= 2)
            EXPECT_EQ(b, copies[1].content);
        else
            EXPECT_TRUE(b == "old b" || b == copies[1].content);
        EXPECT_TRUE(Strays({"a.bin", "b.bin"}).empty());
    }
}

TEST_F(Decoder, TargetsThatCannotBeWritten)
{
    // A folder where the first file of a pass belongs: the path (the game folder as the run was
    // given it, then the entry's path with "/") and the system's reason.
    fs::create_directories(dir / "a.txt");
    Start({{"a.txt", "alpha"}});
    EXPECT_EQ(Deliver(Bzip2("alpha"), 1000).kind, AnswerVerdict::Kind::copyFailed);
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, dir.Path().string() + "/a.txt\n" + platform::ErrorText(FolderAsFileError()));
    EXPECT_EQ(boxes[0].caption, std::to_string(FolderAsFileError()));
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);

    // The same for a later file, without icon.
    Start({{"b.txt", "beta"}, {"a.txt", "alpha"}});
    EXPECT_EQ(Deliver(Answer({{"b.txt", "beta"}, {"a.txt", "alpha"}}), 1000).kind, AnswerVerdict::Kind::copyFailed);
    boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, dir.Path().string() + "/a.txt\n" + platform::ErrorText(FolderAsFileError()));
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::None);
    EXPECT_EQ(ReadFile(dir / "b.txt"), "beta");
}

TEST_F(Decoder, RunningExecutableNameIsWrittenAsNew)
{
    const std::string self = fs::path(platform::ExecutablePath()).filename().string();
    Start({{self, "new build"}, {"x", "x"}});
    std::string answer = Answer({{self, "new build"}, {"x", "x"}});
    EXPECT_EQ(Deliver(answer, answer.size()).kind, AnswerVerdict::Kind::done);
    EXPECT_EQ(ReadFile(dir / (self + ".new")), "new build");
    EXPECT_FALSE(fs::exists(dir / self));

    // Only the first entry of a pass gets the rule.
    Start({{"x", "x"}, {self, "later"}});
    answer = Answer({{"x", "x"}, {self, "later"}});
    EXPECT_EQ(Deliver(answer, answer.size()).kind, AnswerVerdict::Kind::done);
    EXPECT_EQ(ReadFile(dir / self), "later");
}

TEST_F(Decoder, ProgressAndSpeedTexts)
{
    EXPECT_EQ(transfer_progress_text(1500000000, 3000000000), "1.5 GB of 3.0 GB (50%)");
    EXPECT_EQ(transfer_progress_text(5000000, 20000000), "5 MB of 20 MB (25%)");
    EXPECT_EQ(transfer_progress_text(5, -1), "0 MB of -0 MB (0%)");

    const std::string content = NoiseBytes(100000, 5);
    Start({{"a", content}});
    const std::string answer = Bzip2(content);
    const std::int64_t second = platform::PerformanceFrequency();
    Feed(answer.substr(0, 1000));
    h.speedStatus.SetCaption("before");
    // 0.4 s after the speed was last shown: it stays.
    run->lastSpeed = platform::PerformanceCounter() - second * 4 / 10;
    Feed(answer.substr(1000, 1000));
    EXPECT_EQ(h.speedStatus.Caption(), "before");
    // More than a second after it: the speed is measured again.
    run->lastSpeed = platform::PerformanceCounter() - second * 2;
    Feed(answer.substr(2000, 1000));
    EXPECT_NE(h.speedStatus.Caption(), "before");
    // The bars count the bytes that came: all of them once the answer has ended.
    Feed(answer.substr(3000));
    EXPECT_EQ(End().kind, AnswerVerdict::Kind::done);
    EXPECT_EQ(h.total_progress.Position(), static_cast<std::int64_t>(answer.size()));
    EXPECT_EQ(h.file_progress.Position(), static_cast<std::int64_t>(answer.size()));
}

TEST(FileMd5, DigestOfAFileAndAMissingFile)
{
    QuietBoxes quiet;
    platform::TakeRecordedBoxes();
    TempDir dir;
    const std::string content = NoiseBytes(200000, 6);
    WriteFile(dir / "f", content);
    Digest d{};
    ASSERT_TRUE(file_md5((dir / "f").string(), d));
    EXPECT_EQ(hash_to_text(d), Md5Hex(content));
    EXPECT_FALSE(file_md5((dir / "nope").string(), d));
    const auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, std::to_string(ENOENT));
}

TEST_F(Decoder, SizesAreHintsTheStreamEndIsTheTruth)
{
    // Copies whose list sizes are wrong end where their streams end, decoded whole or cut into
    // blocks, whatever the chunks; a size of 1 stands for one not known (the launcher's own
    // build may come without one).
    struct Row {
        const char* name;
        std::int64_t error;  // added to every copy's size; 0: the size is 1
        std::int64_t splitThreshold;
        std::size_t chunk;
    };
    // The threshold of the rows decoded whole: no size, however wrong, reaches it.
    constexpr std::int64_t kNeverCut = std::int64_t{1} << 40;
    const Row rows[] = {
        {"too small, whole", -30, kNeverCut, 1000},
        {"too large, whole", 500, kNeverCut, 1000},
        {"too large by more than the copies after it, whole", 1 << 20, kNeverCut, 4096},
        {"unknown, whole", 0, kNeverCut, 777},
        {"too small, in blocks", -30, 1, 1000},
        {"too large, in blocks", 500, 1, 1000},
        {"too small, in blocks, one chunk", -30, 1, 1 << 20},
    };
    const std::vector<Copy> copies{{"a.bin", NoiseBytes(70000, 7)}, {"b.txt", "beta"}, {"c.bin", NoiseBytes(5000, 8)}};
    const std::string answer = Answer(copies);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::string, std::int64_t>> sizes;
        sizes.reserve(copies.size());
        for (const auto& c : copies)
            sizes.emplace_back(c.path,
                               row.error == 0 ? 1 : static_cast<std::int64_t>(Bzip2(c.content).size()) + row.error);
        splitThreshold = row.splitThreshold;
        Start(copies, {}, sizes);
        EXPECT_EQ(Deliver(answer, row.chunk).kind, AnswerVerdict::Kind::done);
        EXPECT_EQ(run->pass.current, 3u);
        for (const auto& c : copies)
            EXPECT_EQ(Md5Hex(ReadFile(dir / c.path)), Md5Hex(c.content)) << c.path;
        EXPECT_TRUE(Strays({"a.bin", "b.txt", "c.bin"}).empty());
        for (const auto& b : platform::TakeRecordedBoxes())
            ADD_FAILURE() << b.caption << ": " << b.text.substr(0, 100);
    }
}

TEST_F(Decoder, AnAnswerThatBringsFarMoreThanTheListIsEnded)
{
    // A copy that goes on far beyond what the list says the pass needs: the decoder stops
    // taking bytes within a small multiple of it, although nothing else fails.
    const std::vector<Copy> copies{{"a.bin", NoiseBytes(3 << 20, 9)}};
    Start(copies, {}, {{"a.bin", 1000}});
    pool->limit_traffic(1000);
    const std::string answer = Answer(copies);
    std::size_t taken = 0;
    for (std::size_t at = 0; at < answer.size(); at += 65536) {
        const std::string part = answer.substr(at, 65536);
        if (Feed(part) != part.size())
            break;
        taken += part.size();
    }
    EXPECT_LE(taken, static_cast<std::size_t>(ParallelDecoder::kTrafficFactor * 1000 + ParallelDecoder::kTrafficSlack));
    EXPECT_EQ(End(false).kind, AnswerVerdict::Kind::tooMuchData);
    EXPECT_FALSE(fs::exists(dir / "a.bin"));
    EXPECT_TRUE(Strays({}).empty());
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
}
